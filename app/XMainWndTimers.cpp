// The main window's timers, the 250 ms pump with the dispatch of pushed notices, and the
// background loads the timers start.
#include <stdexcept>

#include "app/CDravikApp.h"
#include "app/MainMessages.h"
#include "app/XMainWnd.h"
#include "base/AppMessages.h"
#include "base/JsonUtil.h"
#include "base/ReplyModels.h"
#include "trade/CEntrustDataMgr.h"
#include "trade/CPositionDataMgr.h"
#include "trade/CQuickPositionDataMgr.h"
#include "base/UserDataMgr.h"
#include "net/XHttpClient.h"
#include "net/XImageManager.h"
#include "net/UserDataRequests.h"
#include "net/XNetClient.h"
#include "net/XPushClient.h"
#include "message/NoticeLedger.h"
#include "platform/kit/SLogger.h"
#include "platform/kit/Text.h"
#include "platform/win/ThreadPool.h"
#include "platform/win/Window.h"
#include "quote/QuotePump.h"
#include "web/WebShell.h"

namespace {

constexpr char kPositionsPath[] = "/api/trade/positions/hold/list";
constexpr char kEntrustsPath[] = "/api/trade/entrust/hold/list";

}  // namespace

void XMainWnd::OnTimer(win::UINT_PTR id) {
  switch (id) {
    // The polls stay armed: re-armed after their work they would drift off the beats they share
    // with the pump, and each would wake the thread on its own.
    case kHoldingsTimer:
      // 200 ms after the sign-in, then every 5 s.
      if (!holdingsEvery5s_)
        holdingsEvery5s_ = win::SetCoalescableTimer(m_hWnd, kHoldingsTimer, 5000, {}, kTimerBeatMs) != 0;
      if (auto ticket = holdingsPoll_.Take()) RequestHoldings(std::move(ticket));
      break;
    case kAccountTimer:
      if (auto ticket = accountPoll_.Take()) {
        const XHttpClient::PollScope poll;
        RefreshAccount(ticket);
        CheckCopyOrderLatest(std::move(ticket));
      }
      break;
    case kOptionTimer: {
      const XHttpClient::PollScope poll;
      if (auto ticket = optionPoll_.Take()) RequestOptionHoldings(std::move(ticket));
      CUserDataRequests::GetInstance().RequestRechargeGift();  // one at a time, however slow the server
      break;
    }
    case kDelayedCheckTimer:
      win::KillTimer(m_hWnd, kDelayedCheckTimer);
      win::PostMessage(m_hWnd, WM_DELAYED_CHECK, 0, 0);
      break;
    case kGiftStatusTimer:
      win::KillTimer(m_hWnd, kGiftStatusTimer);
      OpenAccountPopup();
      if (CDravikApp* app = CDravikApp::Instance()) app->BroadcastMessage(WM_SHOW_ACCOUNT_GUIDE, 0, 0);
      break;
    case kPumpTimer:
      Pump();
      break;
    case kUpdateCheckTimer:
      win::KillTimer(m_hWnd, kUpdateCheckTimer);
      CheckForUpdate(false);
      break;
    default:
      break;
  }
}

void XMainWnd::Pump() {
  PumpQuotes();
  XHttpClient::GetInstance().Process();
  XImageManager::GetInstance().Process();
  RefreshQuoteHeader();
  // The quick-trade lists show live profits without polling: they repaint on 3157, while
  // positions are held and once after the last went. With none, every window would be sent
  // it four times a second for nothing.
  CQuickPositionDataMgr& quick = CQuickPositionDataMgr::Instance();
  quick.Reprice();
  const bool held = !quick.Empty();
  if (CDravikApp* app = CDravikApp::Instance(); app && (held || quickHeldAtPump_))
    app->BroadcastMessage(WM_RESUBSCRIBE_QUOTES, 0, 0);
  quickHeldAtPump_ = held;
  DispatchPushes();
}

void XMainWnd::DispatchPushes() {
  std::vector<Json::Value> batch;
  uint64_t accepted = 0;
  XPushClient::GetInstance().PopMessages(batch, &accepted);
  if (!notices_) return DispatchNotices(batch);
  notices_->TakePushes(std::move(batch), accepted);
  notices_->Tick();
}

void XMainWnd::DispatchNotices(const std::vector<Json::Value>& batch) {
  const bool copyPageShown = MainPage() == 1;
  bool accountDue = false, optionsDue = false, kind6Due = false;
  CDravikApp* app = CDravikApp::Instance();
  std::vector<Json::Value> listed;
  for (const Json::Value& push : batch) {
    if (!push.isObject()) continue;
    const int kind = JsonGetInt(push, "sendType");
    if (kind == 68) {
      optionsDue = true;
      continue;
    }
    if (kind == 6) kind6Due = true;
    const std::string title = JsonGetString(push, "title");
    const std::string body = JsonGetString(push, "body");
    if (JsonGetInt(push, "pcDlgType") == 2) {
      // Opened with no click: only what the rule for outside addresses lets open inside.
      const std::string url = JsonGetString(push, "url");
      if (!url.empty() && !weburl::OpenOutsideLink(url, /*clicked=*/false, [this](const std::string& page) {
            auto* text = new std::string(page);
            if (!win::PostMessage(m_hWnd, WM_OPEN_WEB_DIALOG, reinterpret_cast<win::WPARAM>(text), 0)) delete text;
          }))
        KIT_LOG(kit::LogLevel::Warn, "push", "a pushed page was refused");
      continue;
    }
    switch (kind) {
      case 4:
      case 39:
        if (!copyPageShown && app) app->BroadcastMessage(WM_PUSH_NOTIFICATION, static_cast<win::WPARAM>(kind), 0);
        break;
      case 69:
        if (!copyPageShown) win::PostMessage(m_hWnd, WM_PUSH_NOTIFICATION, 69, 0);
        break;
      case 72:
        CUserDataMgr::GetInstance().SetUserValue("copy_list_status_click", "0");
        break;
      case 90:
        CUserDataMgr::GetInstance().SetUserValue("wallet_red", "1");
        break;
      case 91:
        if (push.isMember("data") && !push["data"].isNull() && !push["data"].empty()) {
          auto* data = new Json::Value(push["data"]);
          if (!win::PostMessage(m_hWnd, WM_SHOW_TRADE_LOSS, reinterpret_cast<win::WPARAM>(data), 0)) delete data;
        }
        break;
      case 2:
        accountDue = true;
        break;
      default:
        break;
    }
    if (!title.empty() || !body.empty()) listed.push_back(push);
  }
  ShowPushedNotices(listed);
  if (accountDue) RefreshAccount();
  if (optionsDue) {
    win::PostMessage(m_hWnd, WM_REFRESH_OPTION_HOLDINGS, 0, 0);
    win::PostMessage(m_hWnd, WM_REFRESH_OPTION_NOTICES, 0, 0);
  }
  if (kind6Due) {
    win::PostMessage(m_hWnd, WM_POSITION_HISTORY_REFRESH, 0, 0);
    win::PostMessage(m_hWnd, WM_POSITION_HISTORY_NEW, 0, 0);
  }
}

void XMainWnd::RequestHoldings(nbase::PollGate::Ticket ticket) {
  if (!workerPool_) return;
  // One reload at a time. Two out together may be read by the broker in either order (a worker
  // or a request held up on its way), and the answer of the one asked later could then undo what
  // the other read after it. One asked meanwhile is sent once the reload out has been answered,
  // so that it reads the holdings after it; however many were asked, one goes.
  if (holdingsOut_) {
    holdingsWanted_ = true;
    if (ticket) holdingsWantedTicket_ = std::move(ticket);  // the timer's turns wait for it too
    return;
  }
  holdingsOut_ = true;
  // Each carries its number, and the store keeps a path's reply only when it is newer than the
  // one it holds (a reload of the previous sign-in may still be out).
  const int64_t generation = ++holdingsIssued_;
  holdingsOutNumber_ = generation;
  win::HWND self = m_hWnd;
  workerPool_->enqueue([this, self, generation, ticket = std::move(ticket)] {
    struct Ended {
      win::HWND window;
      int64_t number;
      ~Ended() { win::PostMessage(window, WM_HOLDINGS_RELOADED, static_cast<win::WPARAM>(number), 0); }
    } ended{self, generation};
    XHttpClient& http = XHttpClient::GetInstance();
    auto positions = http.PostToServerAsync(kPositionsPath, Json::Value(), 10000);
    auto entrusts = http.PostToServerAsync(kEntrustsPath, Json::Value(), 20000);
    try {
      XResponse p = positions.get();
      CheckWorkerReply(p);
      if (StoreHoldingsReply(kPositionsPath, generation, p)) win::PostMessage(self, WM_POSITIONS_CHANGED, 0, 0);
      XResponse e = entrusts.get();
      CheckWorkerReply(e);
      if (StoreHoldingsReply(kEntrustsPath, generation, e)) win::PostMessage(self, WM_ENTRUSTS_CHANGED, 0, 0);
    } catch (const std::exception&) {
      // A failed reload changes nothing; the next one tries again.
    }
  });
}

bool XMainWnd::StoreHoldingsReply(const std::string& path, int64_t generation, const XResponse& reply) {
  std::lock_guard<std::mutex> lock(replyLock_);
  int64_t& stored = holdingsStored_[path];
  if (generation < stored || generation < holdingsFloor_) return false;
  stored = generation;
  replyByUrl_[path] = reply;
  return true;
}

void XMainWnd::OnHoldingsReloaded(int64_t number) {
  if (!holdingsOut_ || number != holdingsOutNumber_) return;  // one of a previous sign-in
  holdingsOut_ = false;
  if (!holdingsWanted_) return;
  holdingsWanted_ = false;
  CDravikApp* app = CDravikApp::Instance();
  if (app && app->IsLoggedIn()) RequestHoldings(std::move(holdingsWantedTicket_));
  holdingsWantedTicket_.reset();
}

void XMainWnd::StartHoldingsSession() {
  // A reload still out belongs to the previous sign-in: the new one's first goes at once.
  holdingsOut_ = holdingsWanted_ = false;
  holdingsWantedTicket_.reset();
  std::lock_guard<std::mutex> lock(replyLock_);
  // A reload still on its way from before the sign-in carries the old token: its "sign in
  // again" would sign the new session out, and its holdings may be another account's.
  holdingsFloor_ = holdingsIssued_.load() + 1;
  replyByUrl_.erase(kPositionsPath);
  replyByUrl_.erase(kEntrustsPath);
}

XResponse XMainWnd::TakeHoldingsReply(const std::string& path, int64_t* generation) {
  std::lock_guard<std::mutex> lock(replyLock_);
  *generation = holdingsStored_[path];
  return TakeReplyLocked(path);
}

void XMainWnd::OnPositionsChanged() {
  int64_t generation = 0;
  XResponse reply = TakeHoldingsReply(kPositionsPath, &generation);
  CDravikApp* app = CDravikApp::Instance();
  if (!app || !app->IsLoggedIn()) return;
  if (reply.IsSuccess()) {
    Json::Value data = JsonParse(reply.GetText());
    TradeAccount funds;
    // An account read asked after this reload was sent may have shown newer funds already.
    const std::pair<int64_t, int64_t> asked{generation, 0};
    if (asked > fundsShown_ && ReadModel(data, &funds)) {
      fundsShown_ = asked;
      const TradeAccount kept = CUserDataMgr::GetInstance().GetAccountBalance();
      // A reply that tells what is in quick trades is read whole: its balance already lacks
      // those stakes, and the kept figure may be from before the trade.
      if (!data.isMember("quickMargin")) funds.quickMargin = kept.quickMargin;
      funds.voucherAmount = kept.voucherAmount;
      CUserDataMgr::GetInstance().SetAccountBalance(funds);
    }
    CPositionDataMgr& positions = CPositionDataMgr::Instance();
    lastPositionCount_ = positions.Count();
    PositionHoldList hold;
    if (ReadModel(data, &hold)) positions.Update(hold.holdList);
    positionCount_ = positions.Count();
    ++holdingsApplied_;
    app->BroadcastMessage(WM_POSITIONS_CHANGED, 0, 0);
    app->BroadcastMessage(WM_HOLDINGS_UPDATED, 0, 0);
    if (FindChildByName("panel_tab_bill")) ShowPositionsGuide();
    if (lastPositionCount_ >= 0 && positionCount_ < lastPositionCount_) ShowNewMark(103);
    ReportCloseChecks(generation);
    UpdateChartPositionMarks();
    UpdateChartHeadBadges();
  } else if (reply.IsRelogin()) {
    XHttpClient::GetInstance().SetLogin(false);
    CUserDataMgr& store = CUserDataMgr::GetInstance();
    AccountInfoModel account = store.GetAccount();
    if (reply.GetErrorCode() == 20) {
      store.ForgetPassword(store.GetGlobalValue("loginAcct"));
      account.password.clear();
    }
    account.tradeToken.clear();
    store.SaveAccount(account, false);
    reloginNotice_ = kit::Utf8ToW(reply.GetErrorInfo());
    win::PostMessage(m_hWnd, WM_REQUEST_LOGIN, 1, 0);
    return;
  }
  UpdateBillTabTitles(SelectedBillTab());
}

void XMainWnd::OnEntrustsChanged() {
  CDravikApp* app = CDravikApp::Instance();
  if (!app || !app->IsLoggedIn()) return;
  XResponse reply = TakeReply(kEntrustsPath);
  if (reply.IsSuccess()) {
    CEntrustDataMgr& orders = CEntrustDataMgr::Instance();
    lastOrderCount_ = orders.Count();
    Json::Value data = JsonParse(reply.GetText());
    std::vector<EntrustHoldModel> list;
    bool readable = data.isArray();
    if (readable)
      for (const Json::Value& v : data) {
        EntrustHoldModel m;
        if (!ReadModel(v, &m)) {
          readable = false;
          break;
        }
        list.push_back(std::move(m));
      }
    if (readable) orders.Update(list);
    entrustCount_ = orders.Count();
    app->BroadcastMessage(WM_ENTRUSTS_CHANGED, 0, 0);
    if (lastOrderCount_ >= 0 && entrustCount_ < lastOrderCount_) ShowNewMark(104);
  }
  UpdateBillTabTitles(SelectedBillTab());
}

void XMainWnd::ShowNewMark(int tabId) {
  if (kit::SWindow* tabs = FindChildByName("panel_tab_bill"))
    if (kit::SWindow* tab = tabs->FindChildByID(tabId))
      if (kit::SWindow* mark = tab->FindChildByName("img_icon_new")) mark->SetVisible(true, true);
}

void XMainWnd::OnBillNewMark(win::WPARAM wp, win::LPARAM lp) {
  if (wp != 1 && wp != 2) return;
  const int tabId = wp == 1 ? 103 : 104;
  int count = wp == 1 ? positionCount_ : entrustCount_;
  int& previous = wp == 1 ? lastPositionCount_ : lastOrderCount_;
  if (lp == 1 || count < previous)
    if (kit::SWindow* tabs = FindChildByName("panel_tab_bill"))
      if (kit::SWindow* tab = tabs->FindChildByID(tabId))
        if (kit::SWindow* mark = tab->FindChildByName("img_icon_new")) mark->SetVisible(false, true);
  previous = count;
}

void XMainWnd::RefreshAccount(const nbase::PollGate::Ticket& ticket) {
  if (!workerPool_) return;
  XHttpClient::GetInstance().GetAccountPoints(
      weakFlag_, [this, ticket](const XResponse& reply) { OnAccountPointsReply(reply); });
  RequestAccountInfo(ticket);
  RequestAlarmList(ticket);
  RequestTaskCredit(ticket);
  RequestUnreadMail(ticket);
}

