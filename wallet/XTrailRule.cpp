#include "wallet/XTrailRule.h"

#include "base/UserDataMgr.h"
#include "platform/kit/SWindow.h"

XTrailRule::XTrailRule(std::wstring text, std::string code)
    : SHostDialog("LAYOUT:XML_TRAIL_RULE"), text_(std::move(text)), code_(std::move(code)) {
  OnCommand("btn_ok", [this] {
    if (!code_.empty()) CUserDataMgr::GetInstance().SetUserValue("voucher_popup", code_);
    EndDialog(1);
  });
}

bool XTrailRule::ProcessWindowMessage(win::HWND, win::UINT msg, win::WPARAM, win::LPARAM, win::LRESULT&) {
  if (msg == win::WM_INITDIALOG) {
    // Without the server's words the box still names the rules by their text id.
    if (kit::SWindow* rules = FindChildByName("lb_rules")) rules->SetWindowText(text_.empty() ? L"7_30" : text_);
  }
  return false;
}
