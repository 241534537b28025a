// What the main window shows on its own when the server says so: the recharge offer, the novice
// voucher and gift dialogs with the bill panel's guide, the loss-cashback pop-up, the option
// notices and pushed notices in the notice pop-up; and the deposit box, payment dialog and wallet
// that other windows ask for.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>

#include "app/CDravikApp.h"
#include "app/MainMessages.h"
#include "app/XMainWnd.h"
#include "base/AppMessages.h"
#include "base/NumberUtil.h"
#include "base/StrCoding.h"
#include "base/TimeUtil.h"
#include "base/UserDataMgr.h"
#include "ctrls/SGuild.h"
#include "alarm/CAlarmDataMgr.h"
#include "base/JsonUtil.h"
#include "message/CScrollMsgWnd.h"
#include "message/NoticeLedger.h"
#include "message/XAlertWnd.h"
#include "message/XMailBoxWnd.h"
#include "message/XNoviceDlgs.h"
#include "message/XRechargePopDlg.h"
#include "message/XTaskWnd.h"
#include "net/CUATracker.h"
#include "net/UserDataRequests.h"
#include "net/XHttpClient.h"
#include "platform/kit/Text.h"
#include "platform/win/System.h"
#include "platform/win/Window.h"
#include "wallet/MyWalletWnd.h"
#include "ctrls/PopupUi.h"
#include "wallet/XMsgBoxDeposit.h"
#include "wallet/XPayDlg.h"
#include "wallet/XTradeLossDlg.h"

using popup_ui::Text;

namespace {

constexpr char kRechargePath[] = "/api/startup/select/recharge";

using ua::Track;

double Amount(const std::string& text) {
  double v = 0;
  StringToDouble(text, &v);
  return v;
}

// The trial vouchers and the deposit packages of the voucher-list reply.
std::vector<RegVoucherModel> ReadTrialVouchers(const Json::Value& data) {
  std::vector<RegVoucherModel> list;
  const Json::Value& items = data.isObject() ? data["voucherList"] : Json::Value::nullSingleton();
  if (!items.isArray()) return list;
  for (const Json::Value& e : items) {
    if (!e.isObject()) continue;
    RegVoucherModel v;
    v.voucherId = Utf8ToUtf16(Text(e, "voucherId"));
    v.amount = Utf8ToUtf16(Text(e, "amount"));
    v.remark = Utf8ToUtf16(Text(e, "remark"));
    v.title = Utf8ToUtf16(Text(e, "title"));
    v.link = Utf8ToUtf16(Text(e, "link"));
    v.startTime = popup_ui::Int(e, "startTime");
    v.endTime = popup_ui::Int(e, "endTime");
    v.endTimeText = Utf8ToUtf16(FormatDateTimeNearNow(static_cast<int64_t>(v.endTime)));
    v.status = static_cast<int32_t>(popup_ui::Int(e, "status"));
    v.voucherType = static_cast<int32_t>(popup_ui::Int(e, "voucherType"));
    v.isNewIcon = popup_ui::Int(e, "isNewIcon") == 1;
    v.activeStartTime = popup_ui::Int(e, "activeStartTime");
    v.activeEndTime = popup_ui::Int(e, "activeEndTime");
    list.push_back(std::move(v));
  }
  return list;
}

std::vector<RechargePackage> ReadPackages(const Json::Value& data) {
  std::vector<RechargePackage> list;
  const Json::Value& items = data.isObject() ? data["balances"] : Json::Value::nullSingleton();
  if (!items.isArray()) return list;
  for (const Json::Value& e : items) {
    if (!e.isObject()) continue;
    RechargePackage p;
    p.title = Utf8ToUtf16(Text(e, "title"));
    p.remark = Utf8ToUtf16(Text(e, "remark"));
    p.amount = Utf8ToUtf16(Text(e, "amount"));
    p.rechargeAmount = Text(e, "rechargeAmount");
    p.link = Text(e, "link");
    p.packageId = Text(e, "packageId");
    p.currency = Text(e, "currency");
    p.currencySymbol = Text(e, "currencySymbol");
    p.rechargeSource = Text(e, "rechargeSource");
    list.push_back(std::move(p));
  }
  return list;
}

// The value as "%g" writes it ("120", "12.5").
std::wstring Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return kit::Utf8ToW(text);
}

}  // namespace

bool XMainWnd::HandlePopupMessage(win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  switch (msg) {
    case WM_DELAYED_CHECK:
      XHttpClient::GetInstance().RefreshVoucherList(weakFlag_, [this](const XResponse& r) { OnVoucherListReply(r); });
      return true;
    case WM_SHOW_GIFT_STATUS:
      OnShowGiftStatus(wp);
      return true;
    case WM_NOVICE_GIFT_CHANGED:
      OnNoviceGiftChanged();
      return true;
    case WM_SHOW_TRADE_LOSS:
      OnShowTradeLoss(wp);
      return true;
    case WM_CHECK_RECHARGE_POPUP:
      CheckRechargeOffer();
      return true;
    case WM_OPEN_DEPOSIT:
      OnOpenDeposit(wp, lp);
      return true;
    case WM_OPEN_PAY_DIALOG:
      OnOpenPayDialog(wp, lp);
      return true;
    case WM_OPEN_WALLET:
      MyWalletWnd::Open(m_hWnd);
      return true;
    default:
      return false;
  }
}

// ---- the notice pop-up and the trader's pop-ups ------------------------------------------------

void XMainWnd::CreatePopups() {
  notices_ = std::make_unique<NoticeLedger>();
  notices_->SetDeliver([this](const std::vector<Json::Value>& batch) { DispatchNotices(batch); });
  // An alert the list lost for no reason the client knows may have fired unseen.
  CAlarmDataMgr::GetInstance().SetGoneCallback([this](const std::vector<AlarmItem>& gone,
                                                       const std::set<int32_t>& mayHaveRunOut) {
    std::vector<NoticeLedger::GoneAlert> alerts;
    for (const AlarmItem& a : gone)
      alerts.push_back({a.pid, a.productCode, a.productName, a.customizedProfit, mayHaveRunOut.count(a.pid) > 0});
    if (notices_) notices_->AlertsGone(alerts);
  });
  alertPopup_ = std::make_unique<XAlertWnd>();
  alertPopup_->SetClosedCallback([this] { KeepOpenNotices(); });
  win::HWND popup = alertPopup_->Create(nullptr, win::WS_POPUP | win::WS_CLIPCHILDREN,
                                        win::WS_EX_NOACTIVATE | win::WS_EX_TOOLWINDOW | win::WS_EX_TOPMOST);
  if (!popup) {
    alertPopup_.reset();
    return;
  }
  win::SendMessage(popup, win::WM_INITDIALOG, 0, 0);
  PlaceAlertPopup();
  if (auto* ticker = FindChildByName2<CScrollMsgWnd>("xScrollMsgWnd")) ticker->Refresh();
}

void XMainWnd::PlaceAlertPopup() {
  if (!alertPopup_ || !alertPopup_->GetHwnd() || !m_hWnd || win::IsIconic(m_hWnd)) return;
  kit::SWindow* page = FindChildByName("tb_main");
  if (!page) return;
  // At a size change the page is not laid out for the new size yet.
  win::RECT client{};
  win::GetClientRect(m_hWnd, &client);
  if (client.right <= 0 || client.bottom <= 0) return;
  if (GetRoot()) GetRoot()->Move(kit::CRect(0, 0, client.right, client.bottom));
  // Placed on the screen at the work area's corner, it covered Place order on a small screen and
  // stood past a narrowed window's edge.
  kit::CRect room = page->GetWindowRect();
  kit::SWindow* order = FindChildByName("wnd_order");
  if (order && order->IsVisible(true) && !order->GetWindowRect().IsRectEmpty())
    room.right = std::min(room.right, order->GetWindowRect().left);
  win::POINT corner{room.right, room.bottom}, start{room.left, room.top};
  win::ClientToScreen(m_hWnd, &corner);
  win::ClientToScreen(m_hWnd, &start);
  win::RECT own{};
  win::GetWindowRect(alertPopup_->GetHwnd(), &own);
  constexpr int kMargin = 8;
  const int x = std::max<int>(start.x + kMargin, corner.x - kMargin - (own.right - own.left));
  const int y = std::max<int>(start.y + kMargin, corner.y - kMargin - (own.bottom - own.top));
  win::SetWindowPos(alertPopup_->GetHwnd(), nullptr, x, y, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
}

void XMainWnd::DestroyPopups() {
  CAlarmDataMgr::GetInstance().SetGoneCallback(nullptr);
  MyWalletWnd::CloseOpen();
  XMailBoxWnd::CloseOpen();
  XTradeLossDlg::CloseAll();
  if (alertPopup_ && alertPopup_->GetHwnd()) alertPopup_->DestroyWindow();
}

void XMainWnd::OnSignedInPopups() {
  newStockTips_ = false;
  XTaskWnd::CurrentTab() = 0;
  int32_t logins = 0;
  StringToInt(CUserDataMgr::GetInstance().GetUserValue("login_number"), &logins);
  if (logins != 2) CheckRechargeOffer();
  if (auto* ticker = FindChildByName2<CScrollMsgWnd>("xScrollMsgWnd")) ticker->Refresh();
  RestoreOpenNotices();
}

void XMainWnd::OnSignedOutPopups() {
  // Nobody else sees them; the account finds them again at its next sign-in (KeepOpenNotices).
  if (alertPopup_) alertPopup_->ClearMessages();
  // What belongs to the trader who left goes with them.
  MyWalletWnd::CloseOpen();
  XMailBoxWnd::CloseOpen();
  XTradeLossDlg::CloseAll();
  noviceOffersWaiting_.clear();
}

void XMainWnd::ShowPushedNotices(const std::vector<Json::Value>& notices) {
  if (!alertPopup_ || notices.empty()) return;
  alertPopup_->PushMessages(notices);
  KeepOpenNotices();
}

namespace {

constexpr char kOpenNoticesKey[] = "notices_open";

}  // namespace

void XMainWnd::KeepOpenNotices() {
  CDravikApp* app = CDravikApp::Instance();
  if (!alertPopup_ || !app || !app->IsLoggedIn()) return;
  // Kept as they change, so that a quit keeps them as a sign-out does; all of them, as the
  // pop-up holds all until the trader closes them.
  Json::Value open(Json::arrayValue);
  for (const Json::Value& n : ListedPushes()) open.append(n);
  CUserDataMgr::GetInstance().SetUserValue(kOpenNoticesKey, JsonToString(open));
}

void XMainWnd::RestoreOpenNotices() {
  if (!alertPopup_) return;
  // A sign-in over a sign-in finds the pop-up as the last one left it.
  alertPopup_->ClearMessages();
  const Json::Value open = ParseJson(CUserDataMgr::GetInstance().GetUserValue(kOpenNoticesKey));
  if (!open.isArray() || open.empty()) return;
  std::vector<Json::Value> notices;
  for (const Json::Value& n : open)
    if (n.isObject()) notices.push_back(n);
  alertPopup_->PushMessages(notices);
}

std::vector<Json::Value> XMainWnd::ListedPushes() const {
  std::vector<Json::Value> out;
  if (alertPopup_)
    for (const AlertEntry& e : alertPopup_->Entries())
      if (e.kind == AlertEntry::kPushedNotice) out.push_back(e.data);
  return out;
}

int XMainWnd::TaskCentreTab() const { return XTaskWnd::CurrentTab(); }

// ---- recharge offer ----------------------------------------------------------------------------

void XMainWnd::CheckRechargeOffer() {
  XHttpClient::GetInstance().PostAsync(kRechargePath, Json::Value(), weakFlag_,
                                       [this](const XResponse& r) { OnRechargeReply(r); }, false);
}

void XMainWnd::OnRechargeReply(const XResponse& reply) {
  if (!reply.IsSuccess()) return;
  const Json::Value data = reply.GetData();
  RechargeOffer& o = rechargeOffer_;
  o.recharge = Text(data, "recharge", "0");
  o.rechargeAmount = Text(data, "rechargeAmount", "0");
  o.giveAmount = Text(data, "giveAmount", "0");
  o.aboutu = Text(data, "aboutu", "0");
  o.countdown = Text(data, "countdown", "0");
  if (o.recharge == "1") {
    // The trader has deposited: no offer is asked for at later sign-ins.
    CUserDataMgr::GetInstance().SetUserValue("login_number", "2");
    return;
  }
  // An amount that is empty, zero or no number offers nothing ("Deposit $0.00" would be wrong).
  if (Amount(o.rechargeAmount) <= 0) return;
  const std::wstring deposit = CDravikApp::FormatText(L"5_44") + L" $" + kit::Utf8ToW(o.rechargeAmount);
  const std::wstring bonus = CDravikApp::FormatText(L"pop_bonus") + L" $" + kit::Utf8ToW(o.giveAmount);
  const std::wstring button = CDravikApp::FormatText(L"3_122", Number(Amount(o.rechargeAmount) + Amount(o.giveAmount)));
  int64_t remaining = 0;
  StringToInt64(o.countdown, &remaining);
  Track("12_10001_1");
  XRechargePopDlg dlg(L"3_120", L"3_120", L"pop_bonus_rate");
  dlg.SetTexts(deposit, L"+", bonus);
  dlg.SetCountdown(button, remaining);
  dlg.SetPackage(data);
  dlg.DoModal(m_hWnd);
  Track("12_10001_3");
}

// ---- novice gifts ------------------------------------------------------------------------------

void XMainWnd::OnVoucherListReply(const XResponse& reply) {
  if (!reply.IsSuccess()) return;
  const Json::Value data = reply.GetData();
  CUserDataMgr& store = CUserDataMgr::GetInstance();
  const std::vector<RegVoucherModel> vouchers = ReadTrialVouchers(data);
  const std::vector<RechargePackage> packages = ReadPackages(data);
  store.SetTrialVoucherList(vouchers);
  store.SetRechargePackageList(packages);
  if (data.isObject() && data["balances"].isArray())
    for (const Json::Value& b : data["balances"])
      if (popup_ui::Int(b, "type") == 1) store.SetUserValue("balance_amount", Text(b, "amount"));
  if (!vouchers.empty()) win::PostMessage(m_hWnd, WM_SHOW_GIFT_STATUS, 1, 0);
  if (!packages.empty()) win::PostMessage(m_hWnd, WM_SHOW_GIFT_STATUS, 2, 0);
  const std::string finished = Text(data, "finishAyAmount");
  if (!finished.empty() && vouchers.empty() && packages.empty()) {
    store.SetAyFinishAmount(finished);
    win::PostMessage(m_hWnd, WM_SHOW_GIFT_STATUS, 3, 0);
  }
}

void XMainWnd::OnShowGiftStatus(win::WPARAM kind) {
  // Both offers come from one reply: the second would open over the first, inside its modal
  // loop. It waits and opens once the first is closed.
  if ((kind == 1 || kind == 2) && noviceOfferOpen_) {
    if (std::find(noviceOffersWaiting_.begin(), noviceOffersWaiting_.end(), kind) == noviceOffersWaiting_.end())
      noviceOffersWaiting_.push_back(kind);
    return;
  }
  CUserDataMgr& store = CUserDataMgr::GetInstance();
  store.SetUserValue("gift_status_3", "");
  noviceOfferOpen_ = kind == 1 || kind == 2;
  if (kind == 1) {
    Track("8_3_1");
    XNoviceQuanDlg dlg;
    dlg.DoModal(m_hWnd);
    Track("8_3_5");
  } else if (kind == 2) {
    Track("8_4_1");
    newStockTips_ = true;
    store.SetUserValue("gift_status", "1");
    XNoviceGiftDlg dlg;
    dlg.DoModal(m_hWnd);
    Track("8_4_5");
    store.SetUserValue("gift_status", "");
    store.SetUserValue("newStockTips", "1");
    store.SetUserValue("gift_status_3", "1");
  } else if (kind == 3) {
    Track("9_8_1");
    win::SetTimer(m_hWnd, kGiftStatusTimer, 1000);
  }
  store.SetUserValue("gift_status", "");
  noviceOfferOpen_ = false;
  if (!noviceOffersWaiting_.empty() && m_hWnd && win::IsWindow(m_hWnd)) {
    const win::WPARAM next = noviceOffersWaiting_.front();
    noviceOffersWaiting_.erase(noviceOffersWaiting_.begin());
    win::PostMessage(m_hWnd, WM_SHOW_GIFT_STATUS, next, 0);
  }
}

void XMainWnd::OnNoviceGiftChanged() {
  Track("9_6_5");
  Track("9_6_7");
  kit::SWindow* tabs = FindChildByName("panel_tab_bill");
  kit::SWindow* positions = tabs ? tabs->FindChildByID(101) : nullptr;
  auto* guide = positions ? positions->FindChildByName2<SGuild>("wnd_guild") : nullptr;
  if (!guide) return;
  guide->SetTarget(m_hWnd, 1);
  // A new account's gift comes before its first position: the step waits for the reload that
  // brings one (the first-position guide) instead of pointing into an empty list.
  guide->ShowGuide(
      L"8_19", L"", 1,
      [] {
        Track("9_6_8");
        CUserDataMgr::GetInstance().SetUserValue("position_tips", "1");
      },
      NoPositionsToShow);
}

// ---- loss cashback and option notices ----------------------------------------------------------

void XMainWnd::OnShowTradeLoss(win::WPARAM wp) {
  std::unique_ptr<Json::Value> owned(reinterpret_cast<Json::Value*>(wp));
  if (!owned || owned->isNull()) return;
  // A trader who is not looking at the program is not interrupted.
  if (win::IsIconic(m_hWnd) || !win::IsWindowVisible(m_hWnd)) return;
  auto* dlg = new XTradeLossDlg();
  dlg->SetData(*owned);
  if (!popup_ui::CreateOwnedPopup(*dlg, m_hWnd, win::WS_POPUP | win::WS_CLIPCHILDREN, win::WS_EX_TOOLWINDOW)) {
    delete dlg;
    return;
  }
  dlg->CenterWindow(m_hWnd);
  win::ShowWindow(dlg->GetHwnd(), win::SW_SHOW);
}

void XMainWnd::OnOptionNoticesReply(const XResponse& reply) {
  if (!reply.IsSuccess()) return;
  const Json::Value data = reply.GetData();
  if (!data.isArray()) return;
  std::vector<AlertEntry> entries;
  for (const Json::Value& item : data) {
    AlertEntry e;
    e.id = popup_ui::Int(item, "id");
    e.kind = AlertEntry::kOptionResult;
    e.data = item;
    // A notice the pop-up already holds has had its cashback offered.
    const bool queued = alertPopup_ && std::any_of(alertPopup_->Entries().begin(), alertPopup_->Entries().end(),
                                                   [&](const AlertEntry& q) { return q.id == e.id && q.kind == e.kind; });
    const Json::Value& cashback = item.isObject() ? item["compensationModel"] : Json::Value::nullSingleton();
    if (!queued && !cashback.isNull()) {
      auto* copy = new Json::Value(cashback);
      if (!win::PostMessage(m_hWnd, WM_SHOW_TRADE_LOSS, reinterpret_cast<win::WPARAM>(copy), 0)) delete copy;
    }
    entries.push_back(std::move(e));
  }
  if (alertPopup_) alertPopup_->PushAlertEntries(entries);
}

// ---- deposit, payment and wallet ---------------------------------------------------------------

void XMainWnd::OnOpenDeposit(win::WPARAM wp, win::LPARAM lp) {
  std::unique_ptr<std::wstring> content(reinterpret_cast<std::wstring*>(lp));
  CUserDataMgr& store = CUserDataMgr::GetInstance();
  if (wp == 9999 || store.GetAboutYouStatus()) {
    Track("19_3_1");
    XMsgBoxDeposit box(static_cast<int>(wp));
    if (content) box.SetContent(*content);
    box.DoModal(m_hWnd);
    Track("19_5_2");
    return;
  }
  // The questionnaire comes first; its page ends by asking for the deposit box again, which needs
  // the questionnaire's state known by then.
  ShowWebDialog("1_21", store.AddTimestampParam() + "&fromtrade=1&dialogtype=1");
  CUserDataRequests::GetInstance().QueryAboutYouStatus();
}

void XMainWnd::OnOpenPayDialog(win::WPARAM wp, win::LPARAM lp) {
  std::unique_ptr<Json::Value> channels(reinterpret_cast<Json::Value*>(wp));
  std::unique_ptr<Json::Value> package(reinterpret_cast<Json::Value*>(lp));
  Track("7_16_1");
  XPayDlg dlg(channels ? *channels : Json::Value(), package ? *package : Json::Value());
  dlg.DoModal(m_hWnd);
  Track("7_16_2");
}
