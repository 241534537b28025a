// The process clock. Every tick count, timer and time-out of the program reads it, so tests
// can switch it to a manual clock and move time forward without sleeping.
// Thread-safe. The manual clock starts where the real clock stood when it was switched on.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/win/Types.h"

namespace win {

DWORD GetTickCount();      // milliseconds since start, wraps after ~49.7 days
uint64_t GetTickCount64();  // milliseconds since start
DWORD timeGetTime();       // same clock as GetTickCount
// The counter runs in nanoseconds of the process clock.
bool QueryPerformanceCounter(int64_t* count);
bool QueryPerformanceFrequency(int64_t* frequency);

// Switches between the manual (test) clock and real time.
void UseManualClock(bool manual);
bool IsManualClock();
// Moves the manual clock forward and wakes everything waiting on it (message loops
// waiting for a timer, time-outs). Ignored when the clock runs on real time.
void AdvanceTime(std::chrono::milliseconds delta);

// Process time in milliseconds with sub-millisecond precision hidden; same scale as
// GetTickCount64.
uint64_t ClockNowMs();

// The time of day in milliseconds since 1970 (UTC): the system's, moved on by as much as the
// manual clock has been moved past real time, so that texts such as "2 min ago" follow a test's
// clock. Not monotonic: the system's time may be set back.
int64_t WallClockMs();

// Subscription for waiters that must wake when the manual clock moves. Returns an id for
// RemoveClockListener. The callback runs on the thread calling AdvanceTime, without any
// lock of the clock held.
int AddClockListener(std::function<void()> onAdvance);
void RemoveClockListener(int id);

// Waits on cv (lock held) until pred() holds or the process clock reaches deadlineMs;
// answers pred(). Under the manual clock the wait notices AdvanceTime within a few
// milliseconds of real time.
template <class Pred>
bool WaitUntilClock(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                    uint64_t deadlineMs, Pred pred) {
  while (!pred()) {
    const uint64_t now = ClockNowMs();
    if (now >= deadlineMs) return pred();
    const uint64_t slice = IsManualClock() ? 2 : std::min<uint64_t>(deadlineMs - now, 50);
    cv.wait_for(lock, std::chrono::milliseconds(slice));
  }
  return true;
}

}  // namespace win
