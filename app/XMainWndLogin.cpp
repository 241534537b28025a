// Sign-in and sign-out in the main window, the language switch and "dump.info".
#include <atomic>
#include <cstdint>
#include <mutex>

#include "alarm/CAlarmDataMgr.h"
#include "app/CDravikApp.h"
#include "app/MainMessages.h"
#include "app/XMainWnd.h"
#include "chart/ChartEx.h"
#include "web/CDlgWebView.h"
#include "base/AesCipher.h"
#include "base/AppMessages.h"
#include "base/FileUtil.h"
#include "base/JsonUtil.h"
#include "base/UserDataMgr.h"
#include "drawtool/CDrawToolData.h"
#include "net/CUATracker.h"
#include "net/XHttpClient.h"
#include "net/XNetClient.h"
#include "net/XPushClient.h"
#include "message/NoticeLedger.h"
#include "platform/win/Clock.h"
#include "platform/win/ThreadPool.h"
#include "platform/win/Window.h"
#include "quote/CGoodsManagerNew.h"
#include "base/StrCoding.h"
#include "quote/GoodsFieldId.h"
#include "quote/GoodsModels.h"
#include "quote/IGoods.h"
#include "quote/QuoteShell.h"
#include "trade/CEntrustDataMgr.h"
#include "quicktrade/CQuickOrderSender.h"
#include "trade/COrderSender.h"
#include "trade/CPositionDataMgr.h"
#include "trade/CQuickPositionDataMgr.h"
#include "trade/XWndPopHistory.h"

void XMainWnd::OnLoginChanged() {
  CDravikApp* app = CDravikApp::Instance();
  ResetChartDisplayOptions();
  lastPositionCount_ = -1;
  lastOrderCount_ = -1;
  currentGoods_ = nullptr;
  // Replies to what the previous sign-in asked are dropped.
  weakFlag_ = std::make_shared<nbase::WeakFlag>();
  quoteGuard_ = std::make_shared<nbase::WeakFlag>();
  helplineAsked_ = false;
  helplineWanted_ = HelplinePage::kNone;
  signInDataApplied_ = false;
  welfareWanted_.reset();
  // The new sign-in's polls do not wait for what the previous one asked.
  holdingsPoll_.Reset();
  accountPoll_.Reset();
  optionPoll_.Reset();
  CUserDataMgr& store = CUserDataMgr::GetInstance();
  if (app) app->ApplySavedLanguage();
  store.SetSignInInfo(Json::Value());
  if (app) CDrawToolData::GetInstance()->LoadIndex(app->GetUserDataDirA());
  std::vector<IGoods*> all;
  CGoodsManagerNew::GetInstance().GetGoodsList(all, 0);
  for (IGoods* g : all) g->SetFavorite(false);
  if (app) app->ApplySavedTheme();
  store.ResetTaskLists();
  CAlarmDataMgr::GetInstance().Clear();
  win::SetTimer(m_hWnd, kHoldingsTimer, 200);
  holdingsEvery5s_ = false;
  CUATracker::GetInstance().ReportLogin();
  XNetClient::GetInstance().Connect();
  XPushClient::GetInstance().Connect();
  // What came for the account while nobody of its was here is read once the channel is up.
  if (notices_) notices_->SignIn(store.GetAccount().uuid, XPushClient::GetInstance().AcceptedConnects());
  RequestSignInData();
  StartHoldingsSession();
  RequestHoldings();
  RefreshAccount();
  store.SetRechargeConfig(Json::Value());
  store.SetCreditVoucherList({});
  store.SetVoucherList({});
  win::KillTimer(m_hWnd, kAccountTimer);
  win::SetCoalescableTimer(m_hWnd, kAccountTimer, 10000, {}, kTimerBeatMs);
  win::KillTimer(m_hWnd, kPumpTimer);
  win::SetCoalescableTimer(m_hWnd, kPumpTimer, 250, {}, kTimerBeatMs);
  // The pump drains the replies of the polls. Not on a clock that tests drive: there a beat
  // comes only when the test moves the clock, and a test waits for a reply, not for a beat.
  XHttpClient::GetInstance().SetBeat(!win::IsManualClock());
  win::SetCoalescableTimer(m_hWnd, kUpdateCheckTimer, 10000, {}, kTimerBeatMs);
  win::SetCoalescableTimer(m_hWnd, kOptionTimer, 1000, {}, kTimerBeatMs);
  SetAvatar("");
  WriteDumpInfo();
  OnSignedInPopups();
  if (app) {
    app->BroadcastMessage(WM_COPY_RELOAD, 0, 0);
    app->BroadcastMessage(WM_ALERTS_CHANGED, 0, 0);
  }
  win::PostMessage(m_hWnd, WM_ALERTS_CHANGED, 0, 0);
  for (win::HWND bills : {m_hWnd, popHistory_ ? popHistory_->GetHwnd() : nullptr})
    if (bills) {
      win::PostMessage(bills, WM_BILL_NEW_MARK, 1, 1);
      win::PostMessage(bills, WM_BILL_NEW_MARK, 2, 1);
    }
  win::PostMessage(m_hWnd, WM_REFRESH_OPTION_NOTICES, 0, 0);
  if (app) {
    app->SetLoggedIn(true);
    app->BroadcastMessage(WM_LOGIN_CHANGED, 0, 0);
  }
  if (GetRoot()) GetRoot()->SSendMessage(WM_LOGIN_CHANGED, 0, 0);
  // Any text, "0" included, asks for bars; only an empty setting means candles.
  chart::CChartEx::OhlcBars() = !store.GetUserValue("OHLC").empty();
  LoadWebTabs();
  CUATracker::GetInstance().Track("1_2_35", "");
  SetKLineMaximized(false);
  ApplyHideRight();
  // Every sign-in starts on the positions tab.
  if (kit::SWindow* tabs = FindChildByName("panel_tab_bill"))
    if (kit::SWindow* positions = tabs->FindChildByID(101)) {
      positions->SetCheck(true);
      positions->FireCommand();
    }
  const std::string uuid = store.GetAccount().uuid;
  if (uuid != lastAccount_) {
    // Another account: its predecessor's positions must not show until the first reload.
    CPositionDataMgr::Instance().Clear();
    positionCount_ = 0;
    lastAccount_ = uuid;
  }
  if (app) app->SetRiseFallColors(store.GetUserValue("rise_fall_color") == "1", true);
}

void XMainWnd::OnLoggedOut() {
  CDravikApp* app = CDravikApp::Instance();
  const bool wasSignedIn = app && app->IsLoggedIn();
  if (app) app->SetLoggedIn(false);
  // Replies to what the signed-out account asked are dropped, as at a sign-in: told now, a read
  // of its funds put them back on the panels behind the sign-in dialog.
  weakFlag_ = std::make_shared<nbase::WeakFlag>();
  CloseAllWebDialogs();  // pages of the account that signed out
  helplineWanted_ = HelplinePage::kNone;
  signInDataApplied_ = false;
  welfareWanted_.reset();
  for (const char* name : {"btn_benefit", "btn_hd_1", "btn_hd_2"})
    if (kit::SWindow* b = FindChildByName(name)) b->SetVisible(false, true);
  HideGuides();
  KillSignedInTimers();
  // The account's subscription ends here, with what was queued for it: the next account signs
  // in on a connection of its own, and this one reads what it missed at its next sign-in.
  XPushClient::GetInstance().Stop();
  if (notices_) notices_->SignOut();
  OnSignedOutPopups();
  CUserDataMgr::GetInstance().ResetTaskLists();
  COrderSender::ForgetOrders();
  CQuickOrderSender::ForgetOrders();
  ForgetSignedOutAccount();
  // A sign-out the broker asked for (a new sign-in needed) is told to the windows only here; the
  // account window's own sign-out told them already, and telling twice changes nothing.
  if (wasSignedIn) app->BroadcastMessage(WM_LOGGED_OUT, 1, 0);
}

void XMainWnd::ForgetSignedOutAccount() {
  // Nothing of the account that signed out stays on screen behind the sign-in dialog: its
  // funds, vouchers, holdings and alerts go, and the windows showing them redraw empty.
  CUserDataMgr& store = CUserDataMgr::GetInstance();
  // Nobody's drawings are read or written until the next sign-in loads that account's.
  CDrawToolData::GetInstance()->LoadIndex("");
  store.SetAccountBalance(TradeAccount{});
  // Whether and from what amount its orders may be published is the next account read's.
  store.SetCopyType(false);
  store.SetCopyLimit("");
  store.SetMasterVoucher("");
  store.SetCreditVoucherList({});
  store.SetVoucherList({});
  store.SetOptionNoticeFlag(false);
  CPositionDataMgr::Instance().Clear();
  CEntrustDataMgr::Instance().Clear();
  CQuickPositionDataMgr::Instance().Clear();
  CAlarmDataMgr::GetInstance().Clear();
  positionCount_ = entrustCount_ = 0;
  lastPositionCount_ = lastOrderCount_ = -1;
  if (CDravikApp* app = CDravikApp::Instance()) {
    for (win::UINT msg : {WM_POSITIONS_CHANGED, WM_ENTRUSTS_CHANGED, WM_RESUBSCRIBE_QUOTES, WM_HOLDINGS_UPDATED, WM_ALERTS_CHANGED})
      app->BroadcastMessage(msg, 0, 0);
  }
  if (GetRoot()) GetRoot()->SSendMessage(WM_HOLDINGS_UPDATED, 0, 0);
  win::PostMessage(m_hWnd, WM_ALERTS_CHANGED, 0, 0);
  UpdateChartPositionMarks();
  UpdateChartHeadBadges();
  HideAccountBadges();
  UpdateBillTabTitles(SelectedBillTab());
}

void XMainWnd::OnSetLanguage(win::WPARAM index) {
  std::string code = CDravikApp::GetLanguageCode(static_cast<int>(index));
  if (!code.empty() && code != CUserDataMgr::GetInstance().GetLanguage()) ApplyLanguage(code);
}

void XMainWnd::ApplyLanguage(const std::string& code) {
  if (CDravikApp* app = CDravikApp::Instance()) app->SetLanguage(code);
  RequestSignInData();
  RequestHoldings();
  RefreshAccount();
  UpdateBillTabTitles(SelectedBillTab());
  XHttpClient& http = XHttpClient::GetInstance();
  // Instrument names and the country list come in the new language.
  http.GetSymbolList(weakFlag_, [this](const XResponse& r) { OnSymbolListReply(r); });
  http.GetLoginCountryDict(weakFlag_, [](const XResponse& r) {
    std::vector<AreaCodeModel> codes;
    if (r.IsSuccess() && ReadAreaCodeModels(r.GetText(), &codes)) CUserDataMgr::GetInstance().SetAreaCodes(codes);
  });
  RequestHelpline();
  win::PostMessage(m_hWnd, WM_ENTRUSTS_CHANGED, 0, 0);
  win::PostMessage(m_hWnd, WM_POSITIONS_CHANGED, 0, 0);
  UpdateChartPositionMarks();
}

void XMainWnd::OnSymbolListReply(const XResponse& reply) {
  std::vector<ExchangeModel> groups;
  if (!reply.IsSuccess() || !ReadExchangeModels(reply.GetText(), &groups)) return;
  QuoteShell::Get().exchangeGroups = FillCatalog(groups, CGoodsManagerNew::GetInstance());
  if (CDravikApp* app = CDravikApp::Instance()) app->BroadcastMessage(WM_EXCHANGE_GROUPS_RELOADED, 0, 0);
  if (currentGoods_)
    if (kit::SWindow* name = FindChildByName("lb_webName"))
      name->SetWindowText(std::string_view(WideToUtf8(currentGoods_->GetText(GoodsFieldId::kWebName))));
}

void XMainWnd::WriteDumpInfo() {
  CDravikApp* app = CDravikApp::Instance();
  if (!app) return;
  // The envelope's key is in every copy of the program: the file holds no token.
  Json::Value fields = JsonParse(XHttpClient::GetInstance().GetCommonParams());
  if (fields.isObject()) fields.removeMember("tradeToken");
  // Beside the crash dumps, where the reporter looks for it. A worker waits for the disk, not the
  // sign-in; the pool is joined, its queue carried out, before the window goes. Two sign-ins
  // close together may go to both workers: the earlier file is never written over the later.
  static std::atomic<uint64_t> asked{0};
  auto write = [path = app->Files().state + "/dump.info", text = AesEncryptToBase64(JsonToString(fields)),
                number = ++asked] {
    static std::mutex order;
    std::lock_guard lock(order);
    if (number == asked.load()) SaveStringToFile(path, text, /*ownerOnly=*/true);
  };
  if (workerPool_ && !workerPool_->stopped())
    workerPool_->enqueue(std::move(write));
  else
    write();
}
