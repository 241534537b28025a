/*
 * Shows one fault text in a modal box whose layout is compiled in, so it needs no layout from the
 * theme. Show builds the box on the stack and runs it, and the text is put in when the dialog
 * initialises.
 */
#include "app/InstallFaultBox.h"

#include "platform/kit/SHostDialog.h"
#include "platform/kit/Text.h"

namespace {

// Inline, with its own colours: the theme's layouts, skins and colours may be the broken files.
constexpr char kLayout[] = R"(<SOUI title="Dravik Speed" width="520" height="240">
  <root layout="vbox" padding="20" interval="10" colorBkgnd="#FFFFFF" colorBorder="#9A9A9A" margin="1,1,1,1">
    <text name="msgTitle" width="480" multiLines="1" colorText="#1A1A1A" font="size:15,weight:700">Dravik Speed cannot start</text>
    <text name="msgContent" width="480" multiLines="1" colorText="#1A1A1A" font="size:13"/>
    <text name="msgHint" width="480" multiLines="1" colorText="#1A1A1A" font="size:13">A file the program was installed with is damaged or missing. Install the program again.</text>
    <window weight="1"/>
    <window height="32" layout="hbox">
      <window weight="1"/>
      <button id="1" name="bt_ok" width="96" colorBkgnd="#E6E6E6" colorText="#1A1A1A">OK</button>
    </window>
  </root>
</SOUI>)";

class FaultBox : public kit::SHostDialog {
 public:
  // Hands the base class the XML itself, where the splash passes a "LAYOUT:" name to be looked up.
  explicit FaultBox(std::string fault) : SHostDialog(kLayout), fault_(std::move(fault)) {}
  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override {
    // The text is set from code and not spliced into the XML, so a path containing "&" or "<"
    // cannot break the layout. The message still goes on to the base class.
    if (msg == win::WM_INITDIALOG)
      if (kit::SWindow* content = FindChildByName("msgContent")) content->SetWindowText(kit::Utf8ToW(fault_));
    return SHostDialog::ProcessWindowMessage(hwnd, msg, wp, lp, result);
  }

 private:
  std::string fault_;
};

}  // namespace

void InstallFaultBox::Show(const std::string& fault) {
  FaultBox box(fault);
  // No owner window is given, so the box does not depend on a main window existing.
  box.DoModal(nullptr);
}
