// The order panel's side: sign-in and sign-out, the guides, the voucher list and wallet with the
// trial and novice-gift panels, the benefit entries, the recharge tips and the entries to the
// wallet, help and asset-protection pages.
#include <json/value.h>

#include <ctime>

#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "base/NumberUtil.h"
#include "base/TimeUtil.h"
#include "base/UserDataMgr.h"
#include "ctrls/SGuild.h"
#include "ctrls/XGuildWnd.h"
#include "net/CUATracker.h"
#include "net/UserDataRequests.h"
#include "net/XHttpClient.h"
#include "net/XResponse.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SScrollView.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "quote/IGoods.h"
#include "trade/CEntrustDataMgr.h"
#include "trade/CPositionDataMgr.h"
#include "trade/CTrialDlg.h"
#include "trade/OrderReference.h"
#include "trade/OrderTexts.h"
#include "trade/OrderVouchers.h"
#include "trade/XOrderWnd.h"
#include "wallet/WalletData.h"
#include "wallet/XTrailRule.h"
#include "web/CDlgWebView.h"
#include "web/SitePages.h"

namespace {

constexpr char kHelpPage[] = "https://www.dravik.example/tovrapcstatic/how_to_trade.html";
// Over https: a page that may carry the trader's query is never fetched in the clear.
constexpr char kProtectionPage[] = "https://static.dravik.example/activity/withdraw/banner/Asset_guarantee.html";

using ua::Track;

CUserDataMgr& Store() { return CUserDataMgr::GetInstance(); }

// Widens unit by unit without decoding: where wchar_t is 16 bits wide, as on Windows, a surrogate
// pair stays the same two units and the text is unchanged.
std::wstring W(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }

// Tolerates null, so callers pass the result of FindChildByName straight in and a layout lacking
// the control is simply skipped.
void Show(kit::SWindow* w, bool show) {
  if (w) w->SetVisible(show, true);
}

// A missing control counts as unchecked; for the fold boxes below that means unfolded.
bool Checked(const kit::SWindow* w) { return w && w->IsChecked(); }

// Null also when the handle is kept but its window is gone. Callers test the result before handing
// over heap data, which nobody would free otherwise.
win::HWND Main() {
  win::HWND main = AppServices::GetMainHwnd();
  return main && win::IsWindow(main) ? main : nullptr;
}

std::string Today() { return FormatIsoDate(std::time(nullptr)); }

// Reads a scalar member as text whichever way the server typed it: rechargeType 2 and "2" both
// give "2", so the comparisons below need one form only. A missing member, null, an object or an
// array gives the empty string.
std::string JsonText(const Json::Value& v, const char* key) {
  if (!v.isObject() || !v.isMember(key)) return {};
  const Json::Value& m = v[key];
  return m.isString() || m.isNumeric() || m.isBool() ? m.asString() : std::string();
}

}  // namespace

// ---- sign-in and sign-out -------------------------------------------------------------------

void XOrderWnd::OnLoginChanged() {
  // Loads the trader's stored flags before the requests go out, because the replies are applied
  // according to them: UpdateTrialPanel reads both trialPanelClosed_ and showTrialTips_.
  CUserDataMgr& store = Store();
  // Only a stored "1" ends a guide; an empty or other value leaves it due.
  showTrialTips_ = store.GetUserValue("show_trial_tips") != "1";
  showOrderTips_ = store.GetUserValue("show_order_tips") != "1";
  trialPanelClosed_ = store.GetUserValue("close_trial_panel") == "1";
  voucherPopupKey_ = store.GetUserValue("voucher_popup");
  voucherListDigest_.clear();  // the first list after each sign-in is always applied
  win::KillTimer(GetHwnd(), kVoucherTimer);
  // The first tick comes ten seconds from here, so the two requests below fetch the first data
  // directly. They carry no ticket and leave the timer's gate untouched.
  win::SetCoalescableTimer(GetHwnd(), kVoucherTimer, 10000, {}, kTimerBeatMs);
  RequestVoucherList();
  RequestVoucherWallet();
  form_.RequestRebates();
  // This timer runs only while the new-order guide is still due; OnTimer stops it once the guide
  // is finished or an order exists.
  if (showOrderTips_) win::SetCoalescableTimer(GetHwnd(), kOrderTipsTimer, 5000, {}, kTimerBeatMs);
  if (IGoods* goods = form_.Goods()) form_.SetGoods(goods);  // the quote subscription anew
  RequestVoucherPopup();
  Show(FindChildByName("wnd_benefit"), true);
}

// Takes away what belongs to the trader: timers first so that no new turn begins, then the form's
// state, the pending replies, the panels and the guides. The stored user values are not written
// here.
void XOrderWnd::OnLoggedOut() {
  wanted_ = nullptr;  // the signed-out trader's choice
  win::KillTimer(GetHwnd(), kVoucherTimer);
  win::KillTimer(GetHwnd(), kOrderTipsTimer);
  form_.OnSignedOut();
  // Whether orders may be published is the signed-out trader's: nothing offers it now.
  if (kit::SWindow* pub = FindChildByName("wnd_pub_copy")) pub->SetVisible(false, true);
  copyShown_ = false;
  form_.SetCopyWanted(false);
  balance_.Refresh();
  // Replies of the signed-out user's requests are not applied any more, and the next sign-in's
  // polls do not wait for them.
  sideFlag_ = std::make_shared<nbase::WeakFlag>();
  voucherPoll_.Reset();
  for (const char* name : {"gift_panel", "novice_gift", "trial_panel", "trial_empty_tips", "trial_title"})
    Show(FindChildByName(name), false);
  // With these cleared, a late timer message or tab switch cannot bring a guide back before the
  // next sign-in reads the flags anew.
  showTrialTips_ = showOrderTips_ = trialGuidePending_ = false;
  // Also the steps waiting for their turn: none is the next trader's.
  for (const char* anchor : {"lb_new_order", "lb_trial_title", "balance_text"})
    if (auto* guide = dynamic_cast<SGuild*>(GuideIn(anchor)); guide && guide->IsStepOpen()) guide->HideGuide();
}

// ---- guides ---------------------------------------------------------------------------------

kit::SWindow* XOrderWnd::GuideIn(const char* anchor) const {
  // Each guide is a child named "wnd_guild" of the control it points at, so the anchor's name is
  // enough to find it. Null when either is missing.
  kit::SWindow* a = FindChildByName(anchor);
  return a ? a->FindChildByName("wnd_guild") : nullptr;
}

// Puts one step on the anchor's guide, with this window as target. Callers record a step as seen
// in onNext, not here, so a step that was merely shown, or had no guide control to show it, stays
// due. The optional done tells a waiting step that it is no longer needed.
void XOrderWnd::ShowGuide(const char* anchor, const std::wstring& content, const std::wstring& next,
                          std::function<void()> onNext, std::function<bool()> done) {
  auto* guide = dynamic_cast<SGuild*>(GuideIn(anchor));
  if (!guide) return;
  guide->SetTarget(GetHwnd(), 0);
  guide->ShowGuide(content, next, 0, std::move(onNext), std::move(done));
}

// Type 1 stops before tracking once "show_trial_tips" is "1"; type 3 has no such stored end. The
// type and the pending flag are set before the guide is looked up, because OnMainTabSwitched
// renews the step from them.
void XOrderWnd::ShowTrialGuide(int type) {
  if (type == 1 && Store().GetUserValue("show_trial_tips") == "1") return;
  trialGuideType_ = type;
  Track(type == 1 ? "9_1_1" : "9_1_3");
  trialGuidePending_ = true;
  auto* guide = dynamic_cast<SGuild*>(GuideIn("lb_trial_title"));
  if (!guide) return;
  // Type 1 is shown when not yet on screen, type 3 renews one that is.
  if ((type == 1) == guide->IsGuideVisible()) return;
  if (type == 1) {
    // Only type 1 writes the stored flag. The reminder below just clears the pending state, so it
    // can be given again for another voucher.
    ShowGuide("lb_trial_title", L"8_1", L"5_46", [this] {
      trialGuidePending_ = false;
      Store().SetUserValue("show_trial_tips", "1");
    });
  } else {
    ShowGuide("lb_trial_title", L"8_13", L"5_46", [this] { trialGuidePending_ = false; });
  }
}

// Coming back to page 0 renews a trial step still pending and moves the guides to their anchors;
// any other combination of shown and page hides the guides.
void XOrderWnd::OnMainTabSwitched(win::WPARAM shown, win::LPARAM page) {
  auto* trial = dynamic_cast<SGuild*>(GuideIn("lb_trial_title"));
  auto* order = dynamic_cast<SGuild*>(GuideIn("lb_new_order"));
  if (shown != 0 && page == 0) {
    if (trialGuidePending_ && trial && trial->IsGuideVisible()) {
      // The type is copied into the callback: trialGuideType_ may change while the step is open,
      // and the step must record the type it was shown for.
      const int type = trialGuideType_;
      ShowGuide("lb_trial_title", type == 1 ? L"8_1" : L"8_13", L"5_46", [this, type] {
        trialGuidePending_ = false;
        if (type == 1) Store().SetUserValue("show_trial_tips", "1");
      });
    }
    RepositionGuides();
    return;
  }
  if (trial) trial->HideGuide();
  if (order && order->IsGuideVisible()) order->HideGuide();
}

// Shows the balance guide when the account has a balance text, the gift's stored "gift_status_3"
// is "1" and the guide was not finished before. The amount shown is the free margin, not the
// balance tested here.
void XOrderWnd::OnNoviceGiftChanged() {
  const TradeAccount account = Store().GetAccountBalance();
  if (account.balance.empty() || Store().GetUserValue("show_balance_tips") == "1" ||
      Store().GetUserValue("gift_status_3") != "1")
    return;
  ShowBalanceGuide(account.freeMargin);
}

// Renews the text of a balance guide already on screen from the stored "balance_amount"; it never
// opens one that is not visible, and an empty amount changes nothing.
void XOrderWnd::ReshowBalanceGuide() {
  const std::string amount = Store().GetUserValue("balance_amount");
  auto* guide = dynamic_cast<SGuild*>(GuideIn("balance_text"));
  if (amount.empty() || Store().GetUserValue("show_balance_tips") == "1" || !guide || !guide->IsGuideVisible()) return;
  ShowBalanceGuide(amount);
}

// The amount comes as plain UTF-8 text and gets its dollar sign here: "25.00" is put into the
// sentence as "$25.00". The guide counts as done only when its button is pressed.
void XOrderWnd::ShowBalanceGuide(const std::string& amount) {
  ShowGuide("balance_text", order_text::Format(L"8_16", {kit::Utf8ToW("$" + amount)}), L"5_46", [] {
    Track("9_6_6");
    Store().SetUserValue("show_balance_tips", "1");
  });
}

// Sent rather than posted, so the guides have handled the move by the time this returns.
void XOrderWnd::RepositionGuides() {
  for (const char* anchor : {"lb_new_order", "lb_trial_title", "balance_text"})
    if (kit::SWindow* guide = GuideIn(anchor)) guide->SSendMessage(WM_REPOSITION_POPUPS);
}

void XOrderWnd::ShowGuidesWithPanel(bool show) {
  // The guide decides: its step goes with the panel and comes back with it.
  for (const char* anchor : {"lb_trial_title", "lb_new_order", "balance_text"})
    if (auto* guide = dynamic_cast<SGuild*>(GuideIn(anchor))) guide->SSendMessage(win::WM_SHOWWINDOW, show ? 1 : 0);
}

// ---- voucher list, wallet, pop-up -------------------------------------------------------------

void XOrderWnd::RequestVoucherList(nbase::PollGate::Ticket ticket) {
  // The callback holds the ticket without reading it: its lifetime marks the request as
  // unanswered, and it ends when the callback is destroyed, whether the reply was applied or
  // dropped. Taking it out of the capture would let the timer pile up requests behind a slow
  // server.
  nbase::WeakFlagGuard guard = sideFlag_;
  XHttpClient::GetInstance().GetVoucherList(
      guard, [this, ticket = std::move(ticket)](const XResponse& reply) { OnVoucherList(reply); });
}

void XOrderWnd::RequestVoucherWallet(nbase::PollGate::Ticket ticket) {
  // The wallet window's reply: order entry and the wallet read one set of voucher records.
  nbase::WeakFlagGuard guard = sideFlag_;
  XHttpClient::GetInstance().PostAsync(
      "/api/user/voucher/wallet/v2", Json::Value(), guard,
      [this, ticket = std::move(ticket)](const XResponse& reply) { OnVoucherWallet(reply); }, false);
}

void XOrderWnd::RequestVoucherPopup() {
  // On the workers: the panel never waits for the server.
  nbase::WeakFlagGuard guard = sideFlag_;
  XHttpClient::GetInstance().PostAsync(
      "/api/user/voucher/popup", Json::Value(), guard,
      [this](const XResponse& reply) {
        // A failed request leaves the text and key of the last good reply in place for the rules
        // dialog.
        if (!reply.IsSuccess()) return;
        const Json::Value data = reply.GetData();
        voucherPopupText_ = kit::Utf8ToW(JsonText(data, "content"));
        voucherPopupKey_ = JsonText(data, "code");
        // The key is stored only once the server says the offer was received. While
        // "voucher_popup" is empty, OpenBenefit puts the rules dialog before the trial order.
        if (data.isObject() && data.get("receive", false).asBool()) Store().SetUserValue("voucher_popup", voucherPopupKey_);
      },
      false);
}

// The list is polled, so a reply whose text has the digest of the last one applied is dropped
// before any parsing; the panels are touched only when something changed.
void XOrderWnd::OnVoucherList(const XResponse& reply) {
  if (!reply.IsSuccess() || reply.GetTextMd5() == voucherListDigest_) return;
  voucherListDigest_ = reply.GetTextMd5();
  const Json::Value data = reply.GetData();
  // The store is filled first because UpdateTrialPanel reads the list back from it, not from this
  // reply.
  Store().SetVoucherList(order_voucher::ReadRegVouchers(data));
  UpdateTrialPanel();
  // For a newly registered trader whose "gift_status" is "1" the gift panel is left as it stands.
  if (Store().IsNewlyRegistered() && Store().GetUserValue("gift_status") == "1") return;
  RechargePackage gift;
  // The flag follows each applied list, while the stored gift is replaced only by a new offer.
  // OnGiftActionClick therefore tests the flag and does not rely on a gift being in the store.
  giftOffered_ = order_voucher::ReadNoviceGift(data, &gift);
  if (giftOffered_) Store().SetNoviceGift(gift);
  UpdateGiftPanel();
}

void XOrderWnd::OnVoucherWallet(const XResponse& reply) {
  if (!reply.IsSuccess() || reply.GetTextMd5() == walletDigest_) return;
  // Noted before the reply is read: one that turns out empty or unreadable is not parsed again at
  // each poll, only when its text changes.
  walletDigest_ = reply.GetTextMd5();
  const Json::Value data = reply.GetData();
  // Null, {} and [] say nothing about vouchers here and leave the present ones standing.
  if (data.isNull() || ((data.isObject() || data.isArray()) && data.empty())) return;
  WalletContents wallet;
  // A reply that cannot be read whole leaves the vouchers the panel has.
  if (!wallet_data::Read(data, &wallet)) return;
  // Store before form, so that the form finds the new vouchers when it is told of the change.
  Store().SetCreditVoucherList(wallet.CreditList());
  form_.OnVouchersChanged();
}

// ---- trial panel --------------------------------------------------------------------------

void XOrderWnd::UpdateTrialPanel() {
  // Once closed by the trader the panel stays away whatever the list brings; the flag is set by
  // OnCloseTrialClick and read again from the store at sign-in.
  if (trialPanelClosed_) return;
  const std::vector<RegVoucherModel> list = Store().GetVoucherList();
  kit::SWindow* panel = FindChildByName("trial_panel");
  kit::SWindow* emptyTips = FindChildByName("trial_empty_tips");
  kit::SWindow* title = FindChildByName("trial_title");
  if (list.empty()) {
    Show(panel, false), Show(emptyTips, false), Show(title, false);
    return;
  }
  // Starts true and is refuted by the first voucher that is not in status 2, 3 or 6: statuses 2,
  // 3, 6 keep it true, while 2, 1 make it false. OnTrialFoldClick uses the result later.
  trialAllUsed_ = true;
  for (const RegVoucherModel& v : list)
    if (v.status != 2 && v.status != 3 && v.status != 6) trialAllUsed_ = false;
  // Tracked only when the panel goes from hidden to shown at this point, not for each changed list
  // while it is open.
  if (panel && !panel->IsVisible()) {
    Track(trialAllUsed_ ? "8_1_2" : "8_1_1");
    Show(panel, true);
  }
  kit::SWindow* fold = FindChildByName("ck_trial");
  // The close button and the fold box replace each other: the panel can be closed for good only
  // when no voucher in it is left to use.
  Show(FindChildByName("btn_close_trial"), trialAllUsed_);
  Show(fold, !trialAllUsed_);
  const bool showEmpty = trialAllUsed_ && !Checked(fold);
  if (trialAllUsed_) Show(emptyTips, showEmpty);
  if (panel) {
    const char* items[] = {"trail_item_1", "trail_item_2", "trail_item_3"};
    // The layout has three items. Two vouchers fill the first two and hide the third; from a
    // fourth voucher on, the list is not shown.
    for (size_t i = 0; i < 3; ++i) {
      kit::SWindow* item = panel->FindChildByName(items[i]);
      if (!item) continue;
      Show(item, i < list.size());
      if (i < list.size()) FillTrialItem(item, list[i]);
    }
  }
  // This label also carries the trial guide, so while the empty tips replace it no guide is
  // started below.
  Show(FindChildByName("lb_trial_title"), !showEmpty);
  // The fold has the last word: a panel made visible above for a new list is hidden again here
  // when the trader has it folded.
  Show(panel, !Checked(fold));
  if (title && !title->IsVisible() && !Checked(fold)) Show(title, true);
  // The trial guide invites a trial order: with no voucher left to try one with (the trial order
  // used, the others used or expired or not yet valid) there is nothing to invite to.
  bool trialUsable = false;
  // Only status 1 can be tried: statuses 2 and 5 give false, 3 and 1 give true.
  for (const RegVoucherModel& v : list) trialUsable = trialUsable || v.status == 1;
  if (showTrialTips_ && !showEmpty && trialUsable) {
    ShowTrialGuide(1);
    // Posted, so the guide is moved after this update has returned, with the items and labels
    // already shown or hidden.
    win::PostMessage(GetHwnd(), WM_REPOSITION_POPUPS, 0, 0);
  }
}

void XOrderWnd::FillTrialItem(kit::SWindow* item, const RegVoucherModel& v) {
  if (kit::SWindow* title = item->FindChildByName("lb_title")) {
    title->SetWindowText(W(v.remark));
    title->SetToolTipText(W(v.remark));
  }
  if (kit::SWindow* time = item->FindChildByName("lb_time")) {
    const std::wstring text = order_text::Format(L"order_trial_expiry", {W(v.endTimeText)});
    time->SetWindowText(text);
    time->SetToolTipText(text);
  }
  if (kit::SWindow* amount = item->FindChildByName("lb_amt")) amount->SetWindowText(L"$" + W(v.amount));
  kit::SWindow* use = item->FindChildByName("bt_use");
  if (use) {
    // The voucher's period of validity, start to end. The tip chosen by status further down
    // replaces it, except for status 5.
    use->SetToolTipText(order_text::Format(L"3_27", {kit::Utf8ToW(FormatDateTimeNearNow(static_cast<int64_t>(v.startTime))),
                                                      kit::Utf8ToW(FormatDateTimeNearNow(static_cast<int64_t>(v.endTime)))}));
  }
  Show(item->FindChildByName("img_new"), v.isNewIcon);
  kit::SWindow* amount = item->FindChildByName("lb_amt");
  // By status: 1 usable, 2 and 100 used, 3 and 6 expired, 4 a position open on it, 5 not yet.
  struct Look {
    const char* amountColor;
    bool enabled;
    const wchar_t* text;
    const wchar_t* tip;
  };
  Look look{};
  switch (v.status) {
    case 1: look = {"@color/warning", true, L"7_4", L"7_4"}; break;
    case 2:
    case 100: look = {"@color/text_muted", false, L"7_5", L"7_8"}; break;
    case 3:
    case 6: look = {"@color/text_disabled", false, L"3_107", L"3_107"}; break;
    case 4: look = {"@color/accent", true, L"7_6", L"7_6"}; break;
    // No tip of its own: the button keeps the period set above, which tells the trader from when
    // the voucher can be used.
    case 5: look = {"@color/warning", false, L"7_4", nullptr}; break;
    // An unknown status leaves the button's state and the colours as they were; the title, expiry,
    // amount and new-mark are already filled in.
    default: return;
  }
  if (amount) amount->SetAttribute("colorText", look.amountColor);
  if (!use) return;
  use->EnableWindow(look.enabled, true);
  use->SetAttribute("skin", look.enabled ? "skn_btn_primary" : "skn_btn_secondary");
  use->SetAttribute("colorText", look.enabled ? "@color/text_on_accent" : "@color/text_muted");
  use->SetWindowText(look.text);
  if (look.tip) use->SetToolTipText(order_text::Tr(look.tip));
}

// A checked box means folded. The panel follows the box, and the empty tips appear with it only
// when all vouchers are used up.
void XOrderWnd::OnTrialFoldClick() {
  kit::SWindow* fold = FindChildByName("ck_trial");
  Show(FindChildByName("btn_close_trial"), false);
  Show(fold, true);
  Show(FindChildByName("trial_title"), true);
  Show(FindChildByName("trial_panel"), !Checked(fold));
  Show(FindChildByName("trial_empty_tips"), trialAllUsed_ && !Checked(fold));
}

void XOrderWnd::OnCloseTrialClick() {
  Track("8_1_11");
  // The member stops the next list from opening the panel again in this session, the stored value
  // does so after the next sign-in.
  trialPanelClosed_ = true;
  Store().SetUserValue("close_trial_panel", "1");
  for (const char* name : {"trial_panel", "trial_empty_tips", "trial_title"}) Show(FindChildByName(name), false);
}

// Shows the rules with the text and key last fetched by RequestVoucherPopup. The dialog's result
// does not matter here, unlike in OpenBenefit, where it decides whether the trial order opens.
void XOrderWnd::OnTrialRuleClick() {
  XTrailRule rules(voucherPopupText_, voucherPopupKey_);
  rules.DoModal(Main());
}

// ---- novice gift ----------------------------------------------------------------------------

void XOrderWnd::UpdateGiftPanel() {
  kit::SWindow* panel = FindChildByName("gift_panel");
  // The offer steers the panel's visibility only while no "gift_status" is stored. The item's
  // texts below are refreshed in either case from the stored gift, whether or not one is offered
  // now.
  if (Store().GetUserValue("gift_status").empty() && panel) {
    // An offered gift is shown unfolded, so the fold box is cleared along with showing the panel.
    if (giftOffered_)
      if (kit::SWindow* fold = FindChildByName("ck_gift")) fold->SetCheck(false);
    Show(panel, giftOffered_);
    Show(FindChildByName("novice_gift"), giftOffered_);
  }
  kit::SWindow* item = FindChildByName("gift_item");
  if (!item) return;
  const RechargePackage gift = Store().GetNoviceGift();
  for (auto [name, text] : {std::pair{"lb_title", W(gift.title)}, std::pair{"lb_info", W(gift.remark)}}) {
    if (kit::SWindow* label = item->FindChildByName(name)) {
      label->SetWindowText(text);
      label->SetToolTipText(text);
    }
  }
  if (kit::SWindow* amount = item->FindChildByName("lb_amt")) amount->SetWindowText(order_text::Format(L"7_22", {W(gift.amount)}));
}

void XOrderWnd::OnGiftFoldClick() { Show(FindChildByName("gift_panel"), !Checked(FindChildByName("ck_gift"))); }

void XOrderWnd::OnGiftActionClick() {
  Track("8_5_2");
  if (!giftOffered_) return;  // only a gift of type 3 is ever stored as offered
  const RechargePackage gift = Store().GetNoviceGift();
  win::HWND main = Main();
  // Payment opens only when the trader's "about you" status is set; otherwise the profile page
  // comes first and the status is asked for again, so that a later click can go on to the payment.
  if (Store().GetAboutYouStatus()) {
    auto* pay = new Json::Value(Json::objectValue);
    (*pay)["amount"] = gift.rechargeAmount;
    (*pay)["currency"] = gift.currency;
    (*pay)["packageId"] = gift.packageId;
    (*pay)["rechargeSource"] = gift.rechargeSource;
    // The main window owns the request from here on.
    if (main) {
      // After this call the request must be neither read nor deleted here. The send returns once
      // the main window has handled the message, and only then is the voucher list asked for
      // again.
      win::SendMessage(main, WM_OPEN_PAY_DIALOG, 0, reinterpret_cast<win::LPARAM>(pay));
    } else {
      delete pay;
    }
    RequestVoucherList();
    return;
  }
  if (main) win::SendMessage(main, WM_OPEN_PROFILE_DOCUMENT, 0, 0);
  CUserDataRequests::GetInstance().QueryAboutYouStatus();
}

// ---- benefit entries ------------------------------------------------------------------------

void XOrderWnd::OnBenefitEntry(int id) {
  // The three buttons map to the list by position: 702 gives index 1, the second voucher.
  if (id < 701 || id > 703) return;
  const size_t index = static_cast<size_t>(id - 701);
  // A copy on purpose to keep: entry refers into it while OpenBenefit runs modal dialogs, and a
  // voucher reply handled meanwhile may replace the store's list.
  const std::vector<RegVoucherModel> list = Store().GetVoucherList();
  if (index >= list.size()) return;
  const RegVoucherModel& entry = list[index];
  const bool usable = entry.status == 1;
  if (index == 0 && usable) Track("8_1_3");
  if (index == 1) Track(usable ? "8_1_4" : "8_1_6");
  if (index == 2) Track(usable ? "8_1_5" : "8_1_7");
  OpenBenefit(entry, false);
}

void XOrderWnd::OpenBenefitByType(int kind) {
  if (kind < 0 || kind > 2) return;
  RegVoucherModel entry;
  // The loop does not stop at a match, so of several vouchers of this type the last in the list is
  // taken.
  for (const RegVoucherModel& v : Store().GetVoucherList())
    if (v.voucherType == kind) entry = v;
  const bool usable = entry.status == 1;
  if (kind == 0 && usable) Track("22_1_3");
  if (kind == 1) Track(usable ? "22_1_4" : "22_1_6");
  if (kind == 2) Track(usable ? "22_1_5" : "22_1_7");
  OpenBenefit(entry, true);
}

// A usable voucher leads to the trial order, any other to what its type can still offer: type 1 to
// a normal order, type 2 to the activity page, other types to nothing. byType tells a call by kind
// from a click on one of the panel's items.
void XOrderWnd::OpenBenefit(const RegVoucherModel& entry, bool byType) {
  win::HWND main = Main();
  if (entry.status == 1) {
    // While no key is stored the rules come first, and any result but 1 ends the attempt without
    // an order.
    if (Store().GetUserValue("voucher_popup").empty()) {
      XTrailRule rules(voucherPopupText_, voucherPopupKey_);
      if (rules.DoModal(main) != 1) return;
    }
    IGoods* goods = form_.Goods();
    if (!goods) return;
    CTrialDlg trial;
    trial.SetRegVoucher(entry);
    trial.SetProduct(order_ref::GetProduct(goods->GetCode()));
    trial.DoModal(main);
    if (main) win::SetForegroundWindow(main);
    // A call by kind has the refresh handled before it returns. From an item's button it is
    // posted, so that it runs after the click's own handling is over. The activity page below
    // follows the same split.
    if (byType) {
      SendMessageToSelf(WM_VOUCHER_POSITIONS_CLOSED);
    } else {
      win::PostMessage(GetHwnd(), WM_VOUCHER_POSITIONS_CLOSED, 0, 0);
    }
    return;
  }
  if (entry.voucherType == 1 && !byType) {
    ShowGuide("lb_new_order", L"8_14", L"5_46", [this] {
      Store().SetUserValue("show_order_tips", "1");
      showOrderTips_ = false;
    });
    // The voucher was chosen at the panel's foot; the form its guide points at heads the panel.
    if (auto* view = FindChildByName2<kit::SScrollView>("mainView")) view->SetViewOrigin({0, 0});
  } else if (entry.voucherType == 1) {
    if (main) win::SendMessage(main, WM_OPEN_ORDER_DIALOG, 0, 0);
  } else if (entry.voucherType == 2 && main) {
    if (byType) {
      win::SendMessage(main, WM_OPEN_ACTIVITY_PAGE, 7, 0);
    } else {
      win::PostMessage(main, WM_OPEN_ACTIVITY_PAGE, 7, 0);
    }
  }
}

// ---- timers, recharge tips, entries -------------------------------------------------------

void XOrderWnd::OnTimer(unsigned id) {
  if (id == kVoucherTimer) {
    // Both requests share one turn: the first gets a copy of the ticket, the second the original,
    // and the gate opens again when neither callback exists any more.
    if (auto ticket = voucherPoll_.Take()) {
      RequestVoucherList(ticket);
      RequestVoucherWallet(std::move(ticket));
    }
    // Goes out at every tick, also when the gate has skipped the turn.
    AppServices::BroadcastMessage(WM_WALLET_REFRESH, 0, 0);
    return;
  }
  if (id != kOrderTipsTimer || !showOrderTips_) return;
  // A trader who holds a position or a pending order has placed an order already: the guide to
  // the first one is done.
  if (CPositionDataMgr::Instance().Count() > 0 || CEntrustDataMgr::Instance().Count() > 0) {
    Store().SetUserValue("show_order_tips", "1");
    showOrderTips_ = false;
    win::KillTimer(GetHwnd(), kOrderTipsTimer);
    if (auto* guide = dynamic_cast<SGuild*>(GuideIn("lb_new_order")); guide && guide->IsStepOpen()) guide->HideGuide();
    return;
  }
  double balance = 0;
  // A balance that is empty or not a number counts as 0 and so keeps the guide waiting. With the
  // limit below, "2.99" waits for a later tick and "3.00" shows the guide.
  if (!StringToDouble(Store().GetAccountBalance().balance, &balance)) balance = 0;
  auto* guide = dynamic_cast<SGuild*>(GuideIn("lb_new_order"));
  if (balance < 3.0 || !guide || guide->IsStepOpen()) return;
  ShowGuide(
      "lb_new_order", L"8_11", L"5_46",
      [this] {
        Store().SetUserValue("show_order_tips", "1");
        showOrderTips_ = false;
        win::KillTimer(GetHwnd(), kOrderTipsTimer);
      },
      // An order placed while the step waited (behind the order dialog) ends it.
      [] {
        return Store().GetUserValue("show_order_tips") == "1" || CPositionDataMgr::Instance().Count() > 0 ||
               CEntrustDataMgr::Instance().Count() > 0;
      });
}

void XOrderWnd::RefreshNoticeAndChargeTips() {
  const TradeAccount account = Store().GetAccountBalance();
  kit::SWindow* notice = FindChildByName("lb_notice");
  // The margin notice needs a warning from the account and the account part unfolded, that is
  // "ck_acct" unchecked.
  const bool warn = account.marginRatioWarn != 0 && !Checked(FindChildByName("ck_acct"));
  // Acts only on a change, so the frequent refreshes do not lay the funds panel out again each
  // time.
  if (notice && notice->IsVisible() != warn) {
    notice->SetVisible(warn, true);
    if (kit::SWindow* funds = FindChildByName("x_panel_balance")) funds->RequestRelayout();
  }
  const Json::Value record = Store().GetRechargeGift();
  const std::string type = JsonText(record, "rechargeType");
  // The tip is due for types 2 and 3 unless it was closed today. Each type has its own key:
  // closing type "2" stores the day under "2ntf_charge_time", which leaves type "3" due, and type
  // "2" returns when the date changes. A margin warning takes precedence over both.
  const bool due = !warn && (type == "2" || type == "3") && Store().GetUserValue(type + "ntf_charge_time") != Today() &&
                   !record.isNull();
  if (due) {
    const std::string sign = JsonText(record, "currencySymbol");
    if (kit::SWindow* dep = FindChildByName("lb_c_dep"))
      dep->SetWindowText(order_text::Format(L"14_14", {kit::Utf8ToW(sign + JsonText(record, "rechargeAmount"))}));
    if (kit::SWindow* bonus = FindChildByName("lb_c_bounds"))
      bonus->SetWindowText(order_text::Format(L"14_15", {kit::Utf8ToW(sign + JsonText(record, "giveAmount"))}));
  }
  // The tips and the quick line take turns: exactly one of the two is meant to show, here and in
  // CloseChargeTips.
  Show(FindChildByName("wnd_charge_tips"), due);
  Show(FindChildByName("wnd_line_quick"), !due);
}

void XOrderWnd::CloseChargeTips() {
  Show(FindChildByName("wnd_charge_tips"), false);
  Show(FindChildByName("wnd_line_quick"), true);
  // The type is read from the record anew because the key must match the one
  // RefreshNoticeAndChargeTips compares with today's date.
  const std::string type = JsonText(Store().GetRechargeGift(), "rechargeType");
  Store().SetUserValue(type + "ntf_charge_time", Today());
}

void XOrderWnd::OnDepositClick() {
  CloseChargeTips();
  Track("7_1_2");
  Track("7_3_1");
  if (win::HWND main = Main()) win::PostMessage(main, WM_OPEN_ACTIVITY_PAGE, 1, 0);
}

void XOrderWnd::OnChargeTitleClick() {
  CloseChargeTips();
  Track("7_1_2");
  Track("7_3_1");
  win::HWND main = Main();
  if (!main) return;
  // Still the record the tip was made from: closing the tip stores only the day and leaves the
  // record alone.
  const Json::Value record = Store().GetRechargeGift();
  const std::string type = JsonText(record, "rechargeType");
  if (type != "2" && type != "3") {
    win::PostMessage(main, WM_OPEN_ACTIVITY_PAGE, 1, 0);
    return;
  }
  auto* pay = new Json::Value(Json::objectValue);
  (*pay)["amount"] = JsonText(record, "rechargeAmount");
  (*pay)["currency"] = JsonText(record, "currency");
  (*pay)["voucherId"] = JsonText(record, "packageId");
  // A successful post hands the request to the main window, so it must not be touched afterwards;
  // a failed one leaves it here to be freed.
  if (!win::PostMessage(main, WM_OPEN_PAY_DIALOG, 0, reinterpret_cast<win::LPARAM>(pay))) delete pay;
}

void XOrderWnd::OnMyWalletClick() {
  Track("21_1_3");
  Show(FindChildByName("img_icon_head_red"), false);
  win::HWND main = Main();
  if (!main) return;
  // Allocated because the post returns before the main window reads it. The same rule of ownership
  // holds: the receiver's after a successful post, freed here after a failed one.
  auto* param = new AppCommandParam;
  param->link = "mywallet";
  if (!win::PostMessage(main, WM_OPEN_LINK, reinterpret_cast<win::WPARAM>(param), reinterpret_cast<win::LPARAM>(this)))
    delete param;
}

void XOrderWnd::OnHelpClick() {
  Track("8_1_8");
  ShowWebDialog(order_text::Tr(L"5_29"), kit::Utf8ToW(web::SitePage(kHelpPage)));
}

void XOrderWnd::OnProtectionClick() {
  Track("21_1_1");
  // Null when no dialog was opened; there is then nothing to size.
  if (CDlgWebView* dlg = ShowWebDialog(order_text::Tr(L"3_138"), kit::Utf8ToW(web::SitePage(kProtectionPage)))) {
    win::RECT rc{};
    win::GetWindowRect(dlg->GetHwnd(), &rc);
    // The size is set before centring, since the centred position depends on it; the old corner
    // serves only as a stopover.
    win::SetWindowPos(dlg->GetHwnd(), nullptr, rc.left, rc.top, 560, 680, win::SWP_NOZORDER | win::SWP_NOACTIVATE);
    dlg->CenterWindow();
  }
}
