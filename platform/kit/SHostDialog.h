#pragma once
// SHostDialog: a host window run in its own modal loop. DoModal creates the window (when needed),
// sends WM_INITDIALOG, shows it centred over its owner and runs the loop; EndDialog ends it with
// a result. The loop object exists from construction, so filters can be added before DoModal.
// A command from an element with id IDOK or IDCANCEL ends the dialog with that id; closing the
// window (WM_CLOSE) or Escape ends it with IDCANCEL.

#include "platform/kit/SHostWnd.h"
#include "platform/win/Message.h"

namespace kit {

// The kit's names for the platform's message loop and filters: a dialog's loop is an
// SMessageLoop, a dialog that filters its loop's messages implements IMessageFilter.
using IMessageFilter = win::IMessageFilter;
using SMessageLoop = win::MessageLoop;

class SHostDialog : public SHostWnd {
 public:
  explicit SHostDialog(std::string layout = {});
  ~SHostDialog() override;

  win::INT_PTR DoModal(win::HWND owner = nullptr);
  bool EndDialog(win::INT_PTR result);
  SMessageLoop* GetMsgLoop() { return &m_loop; }
  bool IsInModalLoop() const { return m_inModal; }

  bool _HandleEvent(EventArgs* evt) override;

 protected:
  void OnClose() override;
  void OnKeyDownHost(unsigned vk, unsigned flags) override;

 private:
  SMessageLoop m_loop;
  bool m_inModal = false;
};

}  // namespace kit
