/*
 * Collects a text about one order and posts it with the order's id. Run fills a dialog on the
 * stack before the modal loop starts, so the order's texts are in place when WM_INITDIALOG writes
 * them to the controls. Send checks and posts the text, and OnSent turns the reply into an end
 * result, an error line or a further wait. The two share sending_, which is set before the post
 * and bars a second one until a reply settles the first.
 */
#include "copytrade/XCopyReasonDlg.h"

#include <json/value.h>

#include "base/UserDataMgr.h"
#include "ctrls/XTipsWnd.h"
#include "net/CUATracker.h"
#include "net/ChangeFate.h"
#include "net/XHttpClient.h"
#include "net/XResponse.h"
#include "platform/kit/Events.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/SWindow.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SEdit.h"

XCopyReasonDlg::XCopyReasonDlg() : XDlg("LAYOUT:XML_COPY_REASON_DLG") {
  OnCommand("bt_ok", [this] { Send(); });
  OnCommandId(2, [this] {
    CUATracker::GetInstance().Track("2_8_1", "");
    EndDialog(2);
  });
  // The error mark follows the text at every change: it is set when the edit becomes empty and
  // cleared once there is text. Other notifications of the edit return false and stay unhandled
  // here.
  OnEvent(kit::EVT_RE_NOTIFY, "et_copy_reason", [this](kit::EventArgs* e) {
    if (static_cast<kit::EventRENotify*>(e)->iNotify != kit::EN_CHANGE) return false;
    if (auto* edit = FindChildByName2<kit::SEdit>("et_copy_reason")) edit->SetErrorState(edit->GetWindowText(true).empty());
    return true;
  });
}

int XCopyReasonDlg::Run(win::HWND owner, uint64_t orderId, const std::wstring& title, const std::wstring& content,
                        const std::wstring& credit) {
  XCopyReasonDlg dlg;
  dlg.SetOrderInfo(orderId, title, content, credit);
  return static_cast<int>(dlg.DoModal(owner));
}

// OnInitDialog copies these texts to the controls once, so a call made after that changes nothing
// on screen.
void XCopyReasonDlg::SetOrderInfo(uint64_t orderId, std::wstring title, std::wstring content, std::wstring credit) {
  orderId_ = orderId;
  title_ = std::move(title);
  content_ = std::move(content);
  credit_ = std::move(credit);
}

bool XCopyReasonDlg::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                          win::LRESULT& result) {
  if (msg == win::WM_INITDIALOG) {
    OnInitDialog();
    return false;
  }
  if (msg == win::WM_CLOSE) {
    CUATracker::GetInstance().Track("2_8_1", "");
    EndDialog(2);
    result = 0;
    return true;
  }
  return XDlg::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

void XCopyReasonDlg::OnInitDialog() {
  // alive_ is null until here. Send is reached from a button of the running dialog, so its post
  // has a flag to carry.
  alive_ = std::make_shared<nbase::WeakFlag>();
  // The heading asks the dialog's question; the order's own title ("Order placed") is its first
  // line, said once.
  if (kit::SWindow* w = FindChildByName("lb_title")) w->SetWindowText(L"9_30");
  if (kit::SWindow* w = FindChildByName("msgTitle")) w->SetWindowText(title_);
  if (kit::SWindow* w = FindChildByName("msgContent")) w->SetWindowText(content_);
  if (kit::SWindow* amount = FindChildByName("lb_credit_amt")) amount->SetWindowText(credit_);
  if (kit::SWindow* credit = FindChildByName("lb_credit")) credit->SetVisible(!credit_.empty(), true);
  if (kit::SWindow* tips = FindChildByName("msgTips")) {
    std::wstring text = kit::SApplication::Get().Translate(L"9_6");
    const std::wstring value = kit::Utf8ToW(CUserDataMgr::GetInstance().GetMasterVoucher());
    // Replaces the first mark only, 7 being the length of "&value&": with the value 5, "Get
    // &value& now" becomes "Get 5 now". A text without the mark is shown as it stands.
    if (size_t at = text.find(L"&value&"); at != std::wstring::npos) text.replace(at, 7, value);
    tips->SetWindowText(text);
    // Without the amount (the account refresh has not brought it) the sentence would have a hole.
    tips->SetVisible(!value.empty(), true);
  }
}

void XCopyReasonDlg::ShowError(const std::wstring& text) {
  if (kit::SWindow* err = FindChildByName("lb_err_text")) {
    err->SetWindowText(text);
    err->SetVisible(!text.empty(), true);
  }
}

void XCopyReasonDlg::Send() {
  // An id of 0 means SetOrderInfo never named an order, so there is nothing to attach a text to.
  if (orderId_ == 0 || sending_) return;
  auto* edit = FindChildByName2<kit::SEdit>("et_copy_reason");
  const std::wstring reason = edit ? edit->GetWindowText(true) : std::wstring();
  if (reason.empty()) {
    if (edit) edit->SetErrorState(true);
    return;
  }
  CUATracker::GetInstance().Track("2_8_2", "");
  Json::Value params(Json::objectValue);
  params["orderId"] = Json::UInt64(orderId_);
  params["reason"] = kit::WToUtf8(reason);
  sending_ = true;
  ShowError(L"");
  if (kit::SWindow* ok = FindChildByName("bt_ok")) ok->EnableWindow(false, true);
  // The reply gets its own copy of the UTF-8 text that was posted, so OnSent compares with what
  // was sent even if the edit has changed since.
  XHttpClient::GetInstance().PostAsync("/api/trade/copyorder/update/reason", params, alive_,
                                       [this, sent = params["reason"].asString()](const XResponse& reply) {
                                         OnSent(reply, sent);
                                       },
                                       false);
}

void XCopyReasonDlg::OnSent(const XResponse& reply, const std::string& reason) {
  // A lost reply: the order read again carries the reason once the server took it.
  const ChangeFate fate = FateOf(reply, [this, &reason](const Json::Value& data) -> std::optional<bool> {
    if (!data.isArray()) return std::nullopt;
    for (const Json::Value& order : data) {
      const Json::Value& id = order["orderId"];
      if (!(id.isIntegral() || id.isString()) || id.asString() != std::to_string(orderId_)) continue;
      return order.get("reason", "").asString() == reason;
    }
    return std::nullopt;
  });
  // Leaves before sending_ or a control is touched, so this outcome changes nothing in the dialog.
  if (fate == ChangeFate::kStillNotCarriedOut) return;
  // The reason may still reach the server: nothing is sent again until the order read later tells.
  sending_ = fate == ChangeFate::kCannotTellYet;
  // Returns with "bt_ok" still disabled, in step with sending_.
  if (sending_) return ShowError(kit::SApplication::Get().Translate(FateTextId(fate)));
  if (reply.IsSuccess() || CarriedOut(fate)) {
    ShowFateTips(fate, L"");
    EndDialog(1);
    return;
  }
  // Told, not swallowed: the trader may send it again.
  ShowError(fate == ChangeFate::kAnswered ? kit::Utf8ToW(reply.GetErrorInfo())
                                          : kit::SApplication::Get().Translate(FateTextId(fate)));
  if (kit::SWindow* ok = FindChildByName("bt_ok")) ok->EnableWindow(true, true);
}
