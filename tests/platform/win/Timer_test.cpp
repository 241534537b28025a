#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <map>
#include <set>
#include <vector>
#include <thread>

#include "platform/win/Clock.h"
#include "platform/win/Message.h"
#include "platform/win/System.h"
#include "platform/win/Window.h"
#include "tests/platform/win/TestWindows.h"
#include "tests/support/WaitLimit.h"

using namespace win;
using namespace std::chrono_literals;
using wintest::LogWindow;

namespace {

class ManualClock : public ::testing::Test {
 protected:
  void SetUp() override { UseManualClock(true); }
  void TearDown() override { UseManualClock(false); }
};

TEST_F(ManualClock, TenSecondsOfTimersWithoutSleeping) {
  std::map<UINT_PTR, int> fired;
  LogWindow w;
  w.handler = [&](HWND, UINT m, WPARAM wp, LPARAM, LRESULT*) {
    if (m == WM_TIMER) ++fired[wp];
    return m == WM_TIMER;
  };
  ASSERT_TRUE(w.Create());
  // The ids and periods of the main window, the tooltip and the status bar.
  ASSERT_EQ(SetTimer(w.hwnd, 1001, 250), 1001u);
  ASSERT_EQ(SetTimer(w.hwnd, 13, 1000), 13u);
  ASSERT_EQ(SetTimer(w.hwnd, 1, 50), 1u);
  ASSERT_EQ(SetTimer(w.hwnd, 5, 3000), 5u);
  const auto realStart = std::chrono::steady_clock::now();
  for (int step = 0; step < 1000; ++step) {
    AdvanceTime(10ms);
    PumpPendingMessages();
  }
  EXPECT_EQ(fired[1001], 40);
  EXPECT_EQ(fired[13], 10);
  EXPECT_EQ(fired[1], 200);
  EXPECT_EQ(fired[5], 3);
  EXPECT_LT(std::chrono::steady_clock::now() - realStart, 5s) << "driven time must not sleep";
}

// The program's periodic timers (the 250 ms pump, the status clock, the polls, the keep-alive),
// armed at moments of their own: each wake-up of the thread serves all that are due, and each
// keeps its period.
TEST_F(ManualClock, CoalescableTimersDueTogetherFireInOneWakeUpAndKeepTheirPeriods) {
  struct Case {
    UINT_PTR id;
    UINT period;
    int armedAfterMs;  // armed this long after the first
  };
  const Case cases[] = {{1001, 250, 0}, {2, 500, 130}, {13, 1000, 70},
                        {5, 3000, 410}, {11, 5000, 1190}, {12, 10000, 20}};
  std::map<UINT_PTR, std::vector<uint64_t>> fired;
  LogWindow w;
  w.handler = [&](HWND, UINT m, WPARAM wp, LPARAM, LRESULT*) {
    if (m == WM_TIMER) fired[wp].push_back(GetTickCount64());
    return m == WM_TIMER;
  };
  ASSERT_TRUE(w.Create());
  std::map<UINT_PTR, uint64_t> armed;
  for (int ms = 0; ms <= 30000; ms += 10) {
    for (const Case& c : cases) {
      if (c.armedAfterMs == ms) {
        ASSERT_EQ(SetCoalescableTimer(w.hwnd, c.id, c.period, {}, 250), c.id);
        armed[c.id] = GetTickCount64();
      }
    }
    PumpPendingMessages();
    AdvanceTime(10ms);
  }
  PumpPendingMessages();
  std::set<uint64_t> wakeUps;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::vector<uint64_t>& times = fired[c.id];
    ASSERT_GE(times.size(), 2u);
    EXPECT_GE(times.front(), armed[c.id] + c.period) << "never early";
    // Late by less than the tolerance (and the 10 ms steps of this clock).
    EXPECT_LT(times.front(), armed[c.id] + c.period + 250 + 10);
    for (size_t i = 1; i < times.size(); ++i) EXPECT_EQ(times[i] - times[i - 1], c.period) << "its period holds";
    EXPECT_NEAR(static_cast<double>(times.size()), (30000.0 - c.armedAfterMs) / c.period, 1.0);
    wakeUps.insert(times.begin(), times.end());
  }
  // Every firing of the others falls on one of the pump's.
  EXPECT_EQ(wakeUps.size(), fired[1001].size()) << "the thread woke apart from the pump";
}

TEST_F(ManualClock, ACoalescableTimerThatFellBehindFiresOnceAndKeepsItsPhase) {
  int fired = 0;
  LogWindow w;
  w.handler = [&](HWND, UINT m, WPARAM, LPARAM, LRESULT*) { return m == WM_TIMER && ++fired; };
  ASSERT_TRUE(w.Create());
  const uint64_t armed = GetTickCount64();
  SetCoalescableTimer(w.hwnd, 7, 1000, {}, 250);
  const uint64_t due = (armed + 1000 + 249) / 250 * 250;  // its first firing, on the grid
  AdvanceTime(3500ms);  // a long handler elsewhere held the thread
  PumpPendingMessages();
  EXPECT_EQ(fired, 1) << "not once per period missed";
  // Next on its phase: three periods after it was first due, not a period after it came.
  AdvanceTime(std::chrono::milliseconds(due + 3000 - 1 - GetTickCount64()));
  PumpPendingMessages();
  EXPECT_EQ(fired, 1);
  AdvanceTime(1ms);
  PumpPendingMessages();
  EXPECT_EQ(fired, 2);
  AdvanceTime(999ms);
  PumpPendingMessages();
  EXPECT_EQ(fired, 2);
  AdvanceTime(1ms);
  PumpPendingMessages();
  EXPECT_EQ(fired, 3);
}

TEST_F(ManualClock, ATimerThatFellBehindFiresOnceNotOncePerPeriod) {
  int fired = 0;
  LogWindow w;
  w.handler = [&](HWND, UINT m, WPARAM, LPARAM, LRESULT*) { return m == WM_TIMER && ++fired; };
  ASSERT_TRUE(w.Create());
  SetTimer(w.hwnd, 7, 100);
  AdvanceTime(1000ms);
  PumpPendingMessages();
  EXPECT_EQ(fired, 1);
  AdvanceTime(99ms);
  PumpPendingMessages();
  EXPECT_EQ(fired, 1) << "re-armed from when it fired";
  AdvanceTime(1ms);
  PumpPendingMessages();
  EXPECT_EQ(fired, 2);
}

TEST_F(ManualClock, OneShotKilledInItsHandlerAndRearmedTimerStartsOver) {
  int oneShot = 0, periodic = 0;
  LogWindow w;
  w.handler = [&](HWND h, UINT m, WPARAM wp, LPARAM, LRESULT*) {
    if (m != WM_TIMER) return false;
    if (wp == 14) {
      ++oneShot;
      KillTimer(h, 14);
    } else {
      ++periodic;
    }
    return true;
  };
  ASSERT_TRUE(w.Create());
  SetTimer(w.hwnd, 14, 2000);
  SetTimer(w.hwnd, 12, 1000);
  AdvanceTime(900ms);
  SetTimer(w.hwnd, 12, 1000);  // same id: re-armed, the 900 ms are forgotten
  AdvanceTime(900ms);
  PumpPendingMessages();
  EXPECT_EQ(periodic, 0);
  for (int i = 0; i < 10; ++i) {
    AdvanceTime(1000ms);
    PumpPendingMessages();
  }
  EXPECT_EQ(oneShot, 1);
  EXPECT_EQ(periodic, 10);
  EXPECT_TRUE(KillTimer(w.hwnd, 12));
  EXPECT_FALSE(KillTimer(w.hwnd, 12));
}

TEST_F(ManualClock, DestroyingAWindowKillsItsTimers) {
  LogWindow w;
  ASSERT_TRUE(w.Create());
  SetTimer(w.hwnd, 1, 10);
  DestroyWindow(w.hwnd);
  AdvanceTime(100ms);
  EXPECT_EQ(PumpPendingMessages(), 0);
  EXPECT_EQ(SetTimer(w.hwnd, 1, 10), 0u) << "no timer for a gone window";
}

TEST_F(ManualClock, ThreadTimerWithAProcedureGetsItsOwnId) {
  int calls = 0;
  const UINT_PTR a = SetTimer(nullptr, 0, 100, [&](HWND h, UINT m, UINT_PTR, DWORD) {
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(m, WM_TIMER);
    ++calls;
  });
  const UINT_PTR b = SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR, DWORD) {});
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);
  AdvanceTime(100ms);
  PumpPendingMessages();
  EXPECT_EQ(calls, 1);
  KillTimer(nullptr, a);
  KillTimer(nullptr, b);
}

TEST_F(ManualClock, GetMessageWaitingForATimerWakesWhenTimeIsAdvanced) {
  std::promise<void> timerSet;  // the timer's due time is read from the clock when it is set
  auto result = std::async(std::launch::async, [&] {
    LogWindow w;
    EXPECT_TRUE(w.Create());
    SetTimer(w.hwnd, 3, 5000);
    timerSet.set_value();
    MSG m;
    GetMessage(&m, nullptr, 0, 0);
    return m.message;
  });
  timerSet.get_future().wait();
  EXPECT_EQ(result.wait_for(50ms), std::future_status::timeout);
  AdvanceTime(5000ms);
  ASSERT_EQ(result.wait_for(dravik_test::WaitLimit()), std::future_status::ready);
  EXPECT_EQ(result.get(), WM_TIMER);
}

TEST_F(ManualClock, TickCountsAndCounterMoveExactlyWithTheClock) {
  const DWORD t0 = GetTickCount();
  const uint64_t t64 = GetTickCount64();
  const DWORD tg = timeGetTime();
  int64_t c0 = 0, freq = 0;
  ASSERT_TRUE(QueryPerformanceCounter(&c0));
  ASSERT_TRUE(QueryPerformanceFrequency(&freq));
  std::this_thread::sleep_for(5ms);
  EXPECT_EQ(GetTickCount(), t0) << "the manual clock must not follow real time";
  AdvanceTime(1234ms);
  int64_t c1 = 0;
  QueryPerformanceCounter(&c1);
  EXPECT_EQ(GetTickCount() - t0, 1234u);
  EXPECT_EQ(GetTickCount64() - t64, 1234u);
  EXPECT_EQ(timeGetTime() - tg, 1234u);
  EXPECT_EQ((c1 - c0) * 1000 / freq, 1234);
}

// The time of day follows the driven clock (to the millisecond its two readings may differ by),
// and is the system's again once the clock runs on real time.
TEST_F(ManualClock, TheTimeOfDayMovesWithTheClockAndComesBackToTheSystems) {
  const auto system = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  const int64_t start = WallClockMs();
  // However long the test took to get here since the switch, no minute has gone.
  EXPECT_LE(std::abs(start - system()), 60000) << "switched to the manual clock, the time of day jumped";
  std::this_thread::sleep_for(20ms);
  EXPECT_LE(std::abs(WallClockMs() - start), 1) << "the time of day followed real time, not the clock";
  AdvanceTime(std::chrono::minutes(2));
  EXPECT_LE(std::abs(WallClockMs() - start - 120000), 1);
  UseManualClock(false);
  EXPECT_LE(std::abs(WallClockMs() - system()), 1000) << "back on real time, the time of day stays ahead";
}

TEST_F(ManualClock, SleepReturnsOnlyOnceTimeIsAdvanced) {
  auto slept = std::async(std::launch::async, [] { win::Sleep(100); });
  EXPECT_EQ(slept.wait_for(30ms), std::future_status::timeout);
  AdvanceTime(100ms);
  // A loaded machine may start the sleeper only after that move, and it then sleeps from there.
  if (slept.wait_for(2s) != std::future_status::ready) AdvanceTime(100ms);
  EXPECT_EQ(slept.wait_for(dravik_test::WaitLimit()), std::future_status::ready);
}

TEST(RealClock, SwitchingModesNeverMovesTimeBack) {
  const uint64_t before = GetTickCount64();
  UseManualClock(true);
  AdvanceTime(std::chrono::milliseconds(10000));
  const uint64_t manual = GetTickCount64();
  UseManualClock(false);
  EXPECT_GE(GetTickCount64(), manual);
  EXPECT_GE(manual, before + 10000);
}

TEST(RealClock, TimersFireOnRealTime) {
  int fired = 0;
  LogWindow w;
  w.handler = [&](HWND, UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m == WM_TIMER && ++fired == 3) PostQuitMessage(0);
    return m == WM_TIMER;
  };
  ASSERT_TRUE(w.Create());
  SetTimer(w.hwnd, 1, 20);
  const auto start = std::chrono::steady_clock::now();
  MessageLoop loop;
  loop.Run();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, 55ms);
  EXPECT_LT(elapsed, 5s);
}

}  // namespace
