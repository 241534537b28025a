/*
 * Fills the notice's labels from the three constructor strings when WM_INITDIALOG arrives, then
 * turns button commands into the dialog's result. The strings have no setter, so they must be
 * final when the object is built.
 */
#include "account/XModifyErrorDlg.h"

#include "account/AccountUi.h"
#include "base/AppMessages.h"
#include "platform/kit/Events.h"

XModifyErrorDlg::XModifyErrorDlg(std::wstring title, std::wstring tip, std::wstring message)
    : XDlg("LAYOUT:XML_MODIFY_ERROR_DLG"), title_(std::move(title)), tip_(std::move(tip)), message_(std::move(message)) {}

bool XModifyErrorDlg::ProcessWindowMessage(win::HWND, win::UINT msg, win::WPARAM, win::LPARAM, win::LRESULT& result) {
  if (msg != win::WM_INITDIALOG) return false;
  // A control that the layout lacks is skipped, and the remaining texts are still set.
  auto set = [this](const char* name, const std::wstring& text) {
    if (kit::SWindow* w = FindChildByName(name)) w->SetWindowText(text);
  };
  set("lb_title", title_);
  set("lb_info", title_);
  set("text_tip1", tip_);
  set("text_tip2", message_);
  // The message is the one text that also becomes a tooltip on its label.
  if (kit::SWindow* w = FindChildByName("text_tip2")) w->SetToolTipText(message_);
  result = 0;
  return true;
}

bool XModifyErrorDlg::_HandleEvent(kit::EventArgs* evt) {
  if (evt->id == kit::EVT_CMD && evt->idFrom == 2) {
    EndDialog(8);
    return true;
  }
  if (evt->id == kit::EVT_CMD && evt->nameFrom == "bt_kf") {
    account_ui::Track("25_4_25");
    account_ui::Track("25_5_30");
    account_ui::PostToMain(WM_OPEN_HELP_PAGE);
    EndDialog(1);
    return true;
  }
  return XDlg::_HandleEvent(evt);
}
