/*
 * Shows the given rule text, or a translated default when it is empty, with one button. Whether a
 * code came along decides both the button's caption and whether a press sends a report. The box
 * ends at once on a press, without waiting for the report's reply.
 */
#include "wallet/XTrailRule.h"

#include "base/UserDataMgr.h"
#include "net/WeakFlag.h"
#include "net/XHttpClient.h"
#include "platform/kit/SWindow.h"
#include "ctrls/PopupUi.h"

namespace {

// Reports outlive the box that sent them; they end with the program.
nbase::WeakFlagGuard ReportGuard() {
  static const nbase::WeakFlagPtr flag = std::make_shared<nbase::WeakFlag>();
  return flag;
}

}  // namespace

XTrailRule::XTrailRule(std::wstring text, std::string code)
    : XDlg("LAYOUT:XML_TRIAL_RULE"), text_(std::move(text)), code_(std::move(code)) {
  OnCommand("bt_ok", [this] { Confirm(); });
}

bool XTrailRule::ProcessWindowMessage(win::HWND, win::UINT msg, win::WPARAM, win::LPARAM, win::LRESULT&) {
  if (msg == win::WM_INITDIALOG) {
    popup_ui::RegisterWindow(m_hWnd);
    SetChildText("lb_trial_rule", text_.empty() ? popup_ui::Tr(L"7_30") : text_);
    SetChildText("bt_ok", popup_ui::Tr(code_.empty() ? L"5_46" : L"7_17"));
  }
  return false;
}

void XTrailRule::OnFinalMessage(win::HWND hwnd) {
  popup_ui::UnregisterWindow(hwnd);
  XDlg::OnFinalMessage(hwnd);
}

void XTrailRule::Confirm() {
  if (!code_.empty()) {
    Json::Value params(Json::objectValue);
    params["code"] = code_;
    const std::string uuid = CUserDataMgr::GetInstance().GetAccount().uuid;
    // The reply handler captures copies and never the box, which may be gone by then. The uuid
    // taken at the press is compared with the account present at the reply: confirmed under A and
    // answered under B, nothing is stored.
    XHttpClient::GetInstance().PostAsync(
        "/api/user/voucher/popup/insert", params, ReportGuard(),
        [code = code_, uuid](const XResponse& reply) {
          CUserDataMgr& store = CUserDataMgr::GetInstance();
          if (reply.IsSuccess() && store.GetAccount().uuid == uuid) store.SetUserValue("voucher_popup", code);
        },
        false);
  }
  EndDialog(1);
}
