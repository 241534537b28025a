// What the main window keeps fresh besides the holdings while a user is signed in: the funds and
// copy-trading state of the account, news of copied orders, and the quick (fixed-amount)
// positions with their quotes and settlement notices.
#include <set>

#include "app/CDravikApp.h"
#include "app/MainMessages.h"
#include "app/QuickPositionDiff.h"
#include "app/XMainWnd.h"
#include "base/AppMessages.h"
#include "base/JsonUtil.h"
#include "base/ReplyModels.h"
#include "base/UserDataMgr.h"
#include "net/UserDataRequests.h"
#include "net/XHttpClient.h"
#include "net/XNetClient.h"
#include "platform/win/Window.h"
#include "trade/CQuickPositionDataMgr.h"

namespace {

QuickPositionMap QuickPositionSnapshot() {
  CQuickPositionDataMgr& store = CQuickPositionDataMgr::Instance();
  QuickPositionMap map;
  for (int64_t id : store.GetIds())
    if (QuickPositionPtr p = store.Find(id)) map[id] = *p;
  return map;
}

}  // namespace

void XMainWnd::RequestAccountInfo(nbase::PollGate::Ticket ticket) {
  const std::pair<int64_t, int64_t> asked{holdingsIssued_.load(), ++accountReadsAsked_};
  XHttpClient::GetInstance().GetAccountInfo(
      weakFlag_, [this, asked, ticket = std::move(ticket)](const XResponse& reply) { OnAccountInfoReply(reply, asked); });
  // The about-you state is known before a deposit offer needs it: a sign-in starts without it,
  // and a trader who answered long ago must not be asked again.
  CUserDataRequests::GetInstance().QueryAboutYouStatus();
}

void XMainWnd::OnAccountInfoReply(const XResponse& reply, std::pair<int64_t, int64_t> asked) {
  if (!reply.IsSuccess()) return;
  CUserDataMgr& store = CUserDataMgr::GetInstance();
  TradeAccount funds;
  // Read before the funds shown (a quick trade's stake still out, say), it would put them back.
  if (asked > fundsShown_ && ReadModel(reply.GetText(), &funds)) {
    store.SetAccountBalance(funds);
    fundsShown_ = asked;
  }
  const std::string masterVoucher = reply.GetDataString("masterVoucher");
  const int copyType = reply.GetDataInt("cowType");
  store.SetCopyLimit(reply.GetDataString("copyLimit"));
  const std::string last = store.GetUserValue("cowType");
  const std::string now = std::to_string(copyType);
  win::PostMessage(m_hWnd, WM_HOLDINGS_UPDATED, 0, 0);
  if (copyType > 0 && now != last) {
    if (CDravikApp* app = CDravikApp::Instance()) app->BroadcastMessage(WM_COPY_RELOAD, 0, 0);
    ShowFollowGuide(copyType, now);
  }
  store.SetCopyType(copyType >= 1);
  store.SetMasterVoucher(masterVoucher);
}

void XMainWnd::CheckCopyOrderLatest(nbase::PollGate::Ticket ticket) {
  XHttpClient::GetInstance().PostAsync(
      "/api/trade/copyorder/latest/check", CUserDataMgr::GetInstance().GetCopyOrderState(), weakFlag_,
      [this, ticket = std::move(ticket)](const XResponse& reply) {
        if (!reply.IsSuccess() || reply.GetText() != "true") return;
        if (MainPage() == 1) {
          if (CDravikApp* app = CDravikApp::Instance()) app->BroadcastMessage(WM_FOLLOW_NOTIFY, 0, 0);
        } else {
          win::PostMessage(m_hWnd, WM_FOLLOW_NOTIFY, 0, 0);
        }
      },
      false);
}

void XMainWnd::RequestOptionHoldings(nbase::PollGate::Ticket ticket) {
  // A refresh posted by the timer just before a sign-out arrives after it.
  CDravikApp* app = CDravikApp::Instance();
  if (!app || !app->IsLoggedIn()) return;
  XHttpClient::GetInstance().PostAsync(
      "/api/option/hold/list", Json::Value(), weakFlag_,
      [this, ticket = std::move(ticket)](const XResponse& reply) { OnOptionHoldingsReply(reply); }, false);
}

void XMainWnd::OnOptionHoldingsReply(const XResponse& reply) {
  if (!reply.IsSuccess()) return;
  const Json::Value data = JsonParse(reply.GetText());
  if (!data.isArray()) return;
  std::vector<PositionHoldModelQuick> list;
  for (const Json::Value& v : data) {
    PositionHoldModelQuick p;
    if (!ReadModel(v, &p)) return;  // an unreadable list changes nothing
    list.push_back(std::move(p));
  }
  CQuickPositionDataMgr& store = CQuickPositionDataMgr::Instance();
  const QuickPositionMap before = QuickPositionSnapshot();
  store.Update(list);
  const QuickPositionMap after = ToQuickPositionMap(list);
  store.Reprice();
  CDravikApp* app = CDravikApp::Instance();
  if (QuickPositionsDiffer(before, after)) {
    win::PostMessage(m_hWnd, WM_RESUBSCRIBE_QUOTES, 0, 0);
    if (app) app->BroadcastMessage(WM_RESUBSCRIBE_QUOTES, 0, 0);
  }
  // A new quick trade took its stake: the funds follow now, not at the next 10-second refresh.
  if (QuickPositionGone(after, before)) RequestAccountInfo();
  if (QuickPositionGone(before, after)) {
    // Only a close marks the quick-trade history as new; sign-in asks for notices too.
    CUserDataMgr::GetInstance().SetOptionNoticeFlag(true);
    win::PostMessage(m_hWnd, WM_REFRESH_OPTION_NOTICES, 0, 0);
    if (app) app->BroadcastMessage(WM_REFRESH_OPTION_NOTICES, 0, 0);
  }
}

void XMainWnd::OnRefreshOptionNotices() {
  CDravikApp* app = CDravikApp::Instance();
  if (!app || !app->IsLoggedIn()) return;
  RequestAccountInfo();
  Json::Value params;
  params["methodVersion"] = 1;
  XHttpClient::GetInstance().PostAsync("/api/option/notify/list", params, weakFlag_,
                                       [this](const XResponse& reply) { OnOptionNoticesReply(reply); }, false);
}

void XMainWnd::OnResubscribeQuotes() {
  std::set<std::string> contracts;
  CQuickPositionDataMgr::Instance().CollectContracts(contracts);
  // Renewing the guard drops the subscriptions of the positions that went.
  quoteGuard_ = std::make_shared<nbase::WeakFlag>();
  if (!contracts.empty()) XNetClient::GetInstance().SubscribeCodes(contracts, quoteGuard_, nullptr);
}

void XMainWnd::UpdateFollowBadge() {
  if (kit::SWindow* mark = FindChildByName("img_new_icon_follow"))
    mark->SetVisible(CUserDataMgr::GetInstance().GetUserValue("followWndClicked") != "1", true);
  if (kit::SWindow* tool = FindChildByName("wnd_tool")) tool->Invalidate();
}
