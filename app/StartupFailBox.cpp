/*
 * Puts the server's error text into a modal box and turns the button that closes it into a yes or
 * no for the caller.
 */
#include "app/StartupFailBox.h"

#include "platform/kit/SHostDialog.h"

namespace {

class FailBox : public kit::SHostDialog {
 public:
  explicit FailBox(std::string error) : SHostDialog("LAYOUT:XML_STARTUP_FAIL"), error_(std::move(error)) {}
  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override {
    // error_ waits as the box's own copy until WM_INITDIALOG; a layout without "msgDetail" shows
    // the box without the detail.
    if (msg == win::WM_INITDIALOG)
      if (kit::SWindow* detail = FindChildByName("msgDetail")) detail->SetWindowText(error_);
    return SHostDialog::ProcessWindowMessage(hwnd, msg, wp, lp, result);
  }

 private:
  std::string error_;
};

}  // namespace

bool StartupFailBox::Ask(win::HWND owner, const std::string& serverError) {
  FailBox box(serverError);
  // Every result other than IDOK counts as not trying again.
  return box.DoModal(owner) == win::IDOK;
}
