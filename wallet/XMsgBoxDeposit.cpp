#include "wallet/XMsgBoxDeposit.h"

#include "base/AppMessages.h"
#include "platform/kit/SWindow.h"
#include "wallet/PopupUi.h"

XMsgBoxDeposit::XMsgBoxDeposit(int mode) : XDlg("LAYOUT:XML_MSG_BOX_DEPOSIT"), mode_(mode) {
  OnCommand("btn_ok", [this] { OnConfirm(); });
}

bool XMsgBoxDeposit::ProcessWindowMessage(win::HWND, win::UINT msg, win::WPARAM, win::LPARAM, win::LRESULT&) {
  if (msg == win::WM_INITDIALOG) OnInitDialog();
  if (msg == win::WM_DESTROY) popup_ui::Track("2_9_2", "0");
  return false;
}

void XMsgBoxDeposit::OnInitDialog() {
  // Without an offer the box shows neither amounts nor a clock.
  for (const char* name : {"wnd_loading", "wnd_info", "wnd_clock"}) popup_ui::Show(GetRoot(), name, false);
  const bool titled = mode_ == 1;
  if (titled) SetChildText("msgTitle", L"5_100");
  popup_ui::Show(GetRoot(), "lb_info", titled);
  popup_ui::Show(GetRoot(), "img_icon", titled);
  if (titled) {
    SetChildText("lb_info", content_);
    popup_ui::Track("2_9_1", "1");
  }
  popup_ui::Track("2_9_1", "0");
  SetChildText("btn_ok", L"5_44");
  popup_ui::FitHeight(*this);
}

void XMsgBoxDeposit::OnConfirm() {
  popup_ui::Track("2_9_3", "0");
  popup_ui::PostToMain(WM_OPEN_ACTIVITY_PAGE, 0, 0);
  EndDialog(1);
}
