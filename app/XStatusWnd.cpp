/*
 * Runs a clock and a connection indicator from window timers and broadcasts. OnInit seeds the
 * clock with local time, starts a request through SyncClock and sets a 500 ms tick. Each tick
 * recomputes the time from the pair syncedServerMs_ and syncedAtTick_, then calls UpdateView,
 * which also polls the network client's state. A failed request arms a one-second timer that leads
 * back to SyncClock. The keep-alive timer is independent of the clock: the login broadcast starts
 * it and the logout broadcast kills it.
 */
#include "app/XStatusWnd.h"

#include "app/CDravikApp.h"
#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "base/TimeUtil.h"
#include "net/XHttpClient.h"
#include "net/XNetClient.h"
#include "platform/kit/controls/SImageWnd.h"
#include "platform/win/Clock.h"
#include "platform/win/Message.h"

XStatusWnd::XStatusWnd() : SHostWnd("LAYOUT:XML_STATUS_WND") {
  OnCommand("btn_network", [this] {
    if (XNetClient::GetInstance().GetState() != 3) Reconnect();
  });
}

XStatusWnd::~XStatusWnd() = default;

bool XStatusWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                      win::LRESULT& result) {
  switch (msg) {
    case win::WM_INITDIALOG:
      OnInit();
      // Leaves the switch without a result, so the base class handles the message too.
      break;
    case win::WM_TIMER:
      if (wp == kSyncTimer) {
        // The timer would repeat; SyncClock arms it again only if the next request fails as well.
        win::KillTimer(m_hWnd, kSyncTimer);
        SyncClock();
      } else if (wp == kClockTimer) {
        // From the local clock since the sync: a tick that comes late loses no time.
        serverTimeMs_ = syncedServerMs_ + static_cast<int64_t>(win::GetTickCount64() - syncedAtTick_);
        UpdateView();
      } else if (wp == kKeepAliveTimer) {
        KeepAlive();
      } else {
        break;
      }
      result = 0;
      return true;
    case WM_LOGIN_CHANGED:
      win::SetCoalescableTimer(m_hWnd, kKeepAliveTimer, 3000, {}, kTimerBeatMs);
      result = 0;
      return true;
    case WM_LOGGED_OUT:
      win::KillTimer(m_hWnd, kKeepAliveTimer);
      result = 0;
      return true;
    default:
      break;
  }
  return SHostWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

void XStatusWnd::OnInit() {
  // The clock runs on local time until the server's answers: the connection dot and the time
  // must not wait for a time check that is slow or fails.
  serverTimeMs_ = GetCurrentTimeMs() / 1000 * 1000;
  // The tick handler adds elapsed ticks to this pair: with 1700000000000 here and a tick count of
  // 5000, a tick at 5600 gives 1700000000600.
  syncedServerMs_ = serverTimeMs_;
  syncedAtTick_ = win::GetTickCount64();
  SyncClock();
  UpdateView();
  win::SetCoalescableTimer(m_hWnd, kClockTimer, 500, {}, kTimerBeatMs);
}

void XStatusWnd::SyncClock() {
  // Asked on the client's pool: the clock must never hold up the user-interface thread.
  if (syncing_) return;
  syncing_ = true;
  XHttpClient::GetInstance().PostAsync(
      "/api/check/time", Json::Value(), weakFlag_,
      [this](const XResponse& reply) {
        // Cleared before the success test, or the retry would stop at the guard above.
        syncing_ = false;
        if (!reply.IsSuccess()) {
          win::SetCoalescableTimer(m_hWnd, kSyncTimer, 1000, {}, kTimerBeatMs);
          return;
        }
        const Json::Value data = reply.GetData();
        if (data.isObject() && data.isMember("time") && (data["time"].isIntegral() || data["time"].isString())) {
          // For example, 1700000000 is below the limit and becomes 1700000000000. Text without a
          // leading number gives 0, which leaves the clock's value alone.
          int64_t t = data["time"].isString() ? std::atoll(data["time"].asCString()) : data["time"].asInt64();
          // The server may answer in seconds or milliseconds; the clock runs in milliseconds.
          if (t > 0) serverTimeMs_ = t > 1000000000000LL ? t : t * 1000;
        }
        syncedServerMs_ = serverTimeMs_;
        syncedAtTick_ = win::GetTickCount64();
        UpdateView();
      },
      true);
}

void XStatusWnd::UpdateView() {
  if (kit::SWindow* time = FindChildByName("lb_time")) time->SetWindowText(std::string_view(FormatStatusClock(serverTimeMs_)));
  int state = XNetClient::GetInstance().GetState();
  auto* icon = FindChildByName2<kit::SImageWnd>("img_status");
  // Redraws on a change of state only. Without the icon lastState_ stays as it was, so a later
  // call tries again.
  if (icon && state != lastState_) {
    lastState_ = state;
    // Both tables are indexed by the state, so 0 and 1 look alike; the range test below guards the
    // lookup.
    static const wchar_t* const kTexts[] = {L"5_9", L"5_9", L"5_10", L"5_8"};
    static const int kIcons[] = {0, 0, 1, 2};
    if (state >= 0 && state <= 3) {
      if (kit::SWindow* button = FindChildByName("btn_network")) button->SetWindowText(std::wstring_view(kTexts[state]));
      icon->SetIcon(kIcons[state]);
      UpdateLayout();
      if (GetRoot()) GetRoot()->Invalidate();
    }
  }
}

void XStatusWnd::KeepAlive() {
  if (AppServices::IsExiting()) return;
  XNetClient& quotes = XNetClient::GetInstance();
  if (quotes.GetState() == 1) Reconnect();
  quotes.Ping();
}

void XStatusWnd::Reconnect() {
  XNetClient& quotes = XNetClient::GetInstance();
  quotes.Stop();
  quotes.Connect();
}
