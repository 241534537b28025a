/*
 * Runs the gift box from the first request to the confirm button. WM_INITDIALOG shows the loading
 * state and asks for the offer; the reply is kept in offer_, which the texts, the clock and the
 * confirm step read. While an offer has time left, one timer counts it down; at its end a second
 * timer leads back to the request.
 */
#include "wallet/XMsgBoxDeposit.h"

#include <cstdio>

#include "base/AppMessages.h"
#include "base/NumberUtil.h"
#include "base/UserDataMgr.h"
#include "net/XHttpClient.h"
#include "platform/kit/SWindow.h"
#include "platform/win/Window.h"
#include "ctrls/PopupUi.h"

using popup_ui::Text;
using popup_ui::Tr;
using popup_ui::W;

namespace {

double Amount(const std::string& text) {
  double v = 0;
  // A text that is no number counts as 0, so the sum on the button still shows the other amount.
  return StringToDouble(text, &v) ? v : 0;
}

}  // namespace

XMsgBoxDeposit::XMsgBoxDeposit(int mode) : XDlg("LAYOUT:XML_MSG_BOX_DEPOSIT"), mode_(mode) {
  OnCommand("btn_ok", [this] { OnConfirm(); });
}

bool XMsgBoxDeposit::ProcessWindowMessage(win::HWND, win::UINT msg, win::WPARAM wp, win::LPARAM, win::LRESULT&) {
  if (msg == win::WM_INITDIALOG) OnInitDialog();
  if (msg == win::WM_TIMER && (wp == kCountdownTimer || wp == kAskAgainTimer)) {
    OnTimer(static_cast<unsigned>(wp));
    return true;
  }
  // The kind is read as the window goes, so the one tracked is that of the last offer held.
  if (msg == win::WM_DESTROY) {
    const std::string kind = Kind();
    popup_ui::Track("2_9_2", kind);
  }
  return false;
}

std::string XMsgBoxDeposit::Kind() const {
  const std::string kind = Text(offer_, "rechargeType", "0");
  // A missing or unknown type becomes "0", so the callers have four cases to handle and no more.
  return kind == "1" || kind == "2" || kind == "3" ? kind : "0";
}

void XMsgBoxDeposit::OnInitDialog() {
  weak_ = std::make_shared<nbase::WeakFlag>();
  // Stays disabled until RequestGift finds that no promotion runs or a reply comes, whether it
  // succeeded or failed.
  if (kit::SWindow* ok = FindChildByName("btn_ok")) ok->EnableWindow(false, true);
  const bool titled = mode_ == 1;
  if (titled) SetChildText("msgTitle", Tr(L"5_100"));
  popup_ui::Show(GetRoot(), "lb_info", titled);
  popup_ui::Show(GetRoot(), "img_icon", titled);
  popup_ui::Show(GetRoot(), "wnd_loading", true);
  popup_ui::Show(GetRoot(), "wnd_info", false);
  ShowClockRow(false);
  popup_ui::FitHeight(*this);
  RequestGift();
}

void XMsgBoxDeposit::RequestGift() {
  CUserDataMgr& store = CUserDataMgr::GetInstance();
  const Json::Value config = store.GetRechargeConfig();
  if (Text(store.GetRechargeGift(), "rechargeType") == "-1") {
    // No promotion runs: the box offers the deposit page at once.
    popup_ui::Show(GetRoot(), "wnd_loading", false);
    if (kit::SWindow* ok = FindChildByName("btn_ok")) ok->EnableWindow(true, true);
    FillView();
    return;
  }
  Json::Value params(Json::objectValue);
  params["rechargeVersionNo"] = 5;
  params["currency"] = Text(config, "currency");
  params["countryId"] = Text(config, "countryId");
  params["type"] = popup_ui::Int(config, "aboutYouStatus") != 0 ? 2 : 1;
  // A new flag replaces the one of the request before, so a late reply to that one is dropped and
  // cannot overwrite the newer offer.
  weak_ = std::make_shared<nbase::WeakFlag>();
  XHttpClient::GetInstance().PostAsync("/api/recharge/pop/gift", params, weak_,
                                       [this](const XResponse& r) { OnGiftReply(r); }, false);
}

void XMsgBoxDeposit::OnGiftReply(const XResponse& reply) {
  // A failed request keeps the offer shown before (at first none).
  if (reply.IsSuccess()) offer_ = reply.GetData();
  popup_ui::Show(GetRoot(), "wnd_loading", false);
  if (kit::SWindow* ok = FindChildByName("btn_ok")) ok->EnableWindow(true, true);
  FillView();
}

void XMsgBoxDeposit::FillView() {
  // The icon set here is hidden again below when there is no offer; the body text stays.
  if (mode_ == 1) {
    SetChildText("lb_info", Tr(content_));
    popup_ui::Track("2_9_1", "1");
    SetChildText("img_icon", L"", {}, "skin_icon_success");
  }
  const std::string kind = Kind();
  if (kind == "0") {
    for (const char* name : {"wnd_info", "img_icon"}) popup_ui::Show(GetRoot(), name, false);
    ShowClockRow(false);
    popup_ui::Track("2_9_1", "0");
    SetChildText("btn_ok", Tr(L"5_44"), {}, "_skin.sys.btn");
    popup_ui::FitHeight(*this);
    return;
  }
  const std::string deposit = Text(offer_, "rechargeAmount"), bonus = Text(offer_, "giveAmount"),
                    sign = Text(offer_, "currencySymbol");
  // Milliseconds, as OnTimer takes off 500 at each 500 ms tick: 30000 lasts 60 ticks, or 30
  // seconds.
  remaining_ = popup_ui::Int(offer_, "expireTime");
  popup_ui::Track("2_9_1", kind);
  // Kind "3" has no branch, so its title and rate keep the texts they already have.
  if (kind == "1") {
    SetChildText("lb_t", Tr(L"3_120"));
    SetChildText("giveRate", Tr(L"wallet_gift_rate"));
    SetChildText("lb_credit", L"");
  } else if (kind == "2") {
    SetChildText("lb_t", Tr(L"3_121"));
    SetChildText("giveRate", W(Text(offer_, "giveRate")));
  }
  popup_ui::Show(GetRoot(), "wnd_info", true);
  ShowClockRow(remaining_ > 0);
  ShowClock();
  SetChildText("rechargeAmount", Tr(L"5_44") + L" " + W(sign) + W(deposit));
  SetChildText("giveAmount", Tr(L"wallet_gift_bonus") + L" " + W(sign) + W(bonus));
  char sum[32];
  // "%g" drops needless zeros: 100 and 20.5 give "120.5", 100 and 50 give "150".
  std::snprintf(sum, sizeof sum, "%g", Amount(deposit) + Amount(bonus));
  SetChildText("btn_ok", popup_ui::Format(L"3_122", {W(sum)}), {}, "skn_btn_primary");
  // Stopped first, so that an offer without an end time does not go on with the countdown of the
  // one before.
  win::KillTimer(m_hWnd, kCountdownTimer);
  if (remaining_ > 0) win::SetTimer(m_hWnd, kCountdownTimer, 500);
  popup_ui::FitHeight(*this);
}

void XMsgBoxDeposit::ShowClock() { SetChildText("wnd_clock", popup_ui::Clock(remaining_)); }

void XMsgBoxDeposit::ShowClockRow(bool shown) {
  popup_ui::Show(GetRoot(), "wnd_clock", shown);
  // The clock holds the time alone; the words before it say what the time is.
  popup_ui::Show(GetRoot(), "lb_clock_title", shown);
}

void XMsgBoxDeposit::OnTimer(unsigned id) {
  if (id == kAskAgainTimer) {
    // Window timers repeat, so it is stopped at its first tick; otherwise the offer would be asked
    // for every 5 seconds.
    win::KillTimer(m_hWnd, kAskAgainTimer);
    RequestGift();
    return;
  }
  // From 1000 the ticks show 500, then 0, and the third tick takes the path below. A time that is
  // no multiple of 500 ends under zero, which is why it is set to 0 there.
  if (remaining_ > 0) {
    remaining_ -= 500;
    ShowClock();
    return;
  }
  // The offer has run out: nothing to confirm until it is asked for again.
  remaining_ = 0;
  win::KillTimer(m_hWnd, kCountdownTimer);
  win::SetTimer(m_hWnd, kAskAgainTimer, 5000);
  if (kit::SWindow* ok = FindChildByName("btn_ok")) ok->EnableWindow(false, true);
}

void XMsgBoxDeposit::OnConfirm() {
  const std::string kind = Kind();
  popup_ui::Track("2_9_3", kind);
  if (kind != "0") {
    // On the heap because the posted message is handled after this method has returned. The
    // receiver owns it once the post succeeds; a refused post leaves it to be deleted here.
    auto* package = new Json::Value(Json::objectValue);
    (*package)["amount"] = Text(offer_, "rechargeAmount");
    (*package)["currency"] = Text(offer_, "currency");
    (*package)["packageId"] = Text(offer_, "packageId");
    if (!popup_ui::PostToMain(WM_OPEN_PAY_DIALOG, 0, reinterpret_cast<win::LPARAM>(package))) delete package;
  } else {
    popup_ui::PostToMain(WM_OPEN_ACTIVITY_PAGE, 0, 0);
  }
  EndDialog(1);
}
