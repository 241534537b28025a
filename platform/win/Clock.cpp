#include "platform/win/Clock.h"

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace win {
namespace {

using SteadyClock = std::chrono::steady_clock;

struct ClockState {
  std::mutex mutex;  // serialises mode switches and the listener list
  const SteadyClock::time_point start = SteadyClock::now();
  // Added to the real elapsed time, so switching between modes never moves time back.
  std::atomic<int64_t> realOffsetNs{0};
  std::atomic<bool> manual{false};
  std::atomic<int64_t> manualNs{0};
  std::map<int, std::function<void()>> listeners;
  int nextListener = 1;
};

ClockState& State() {
  static ClockState* state = new ClockState;  // outlives every thread that may read it
  return *state;
}

int64_t RealNs(ClockState& s) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now() - s.start).count() +
         s.realOffsetNs.load(std::memory_order_acquire);
}

int64_t NowNs() {
  ClockState& s = State();
  if (s.manual.load(std::memory_order_acquire)) return s.manualNs.load(std::memory_order_acquire);
  return RealNs(s);
}

}  // namespace

uint64_t ClockNowMs() { return static_cast<uint64_t>(NowNs() / 1000000); }

int64_t WallClockMs() {
  ClockState& s = State();
  const int64_t system = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch()).count();
  if (!s.manual.load(std::memory_order_acquire)) return system;
  return system + (s.manualNs.load(std::memory_order_acquire) - RealNs(s)) / 1000000;
}

DWORD GetTickCount() { return static_cast<DWORD>(ClockNowMs()); }
uint64_t GetTickCount64() { return ClockNowMs(); }
DWORD timeGetTime() { return static_cast<DWORD>(ClockNowMs()); }

bool QueryPerformanceCounter(int64_t* count) {
  if (!count) return false;
  *count = NowNs();
  return true;
}

bool QueryPerformanceFrequency(int64_t* frequency) {
  if (!frequency) return false;
  *frequency = 1000000000;
  return true;
}

void UseManualClock(bool manual) {
  ClockState& s = State();
  std::vector<std::function<void()>> toCall;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.manual.load() == manual) return;
    if (manual) {
      s.manualNs.store(RealNs(s));
    } else {
      s.realOffsetNs.fetch_add(s.manualNs.load() - RealNs(s));
    }
    s.manual.store(manual, std::memory_order_release);
    for (auto& [id, fn] : s.listeners) toCall.push_back(fn);
  }
  // Waiters computed their deadlines for the other mode; let them recompute.
  for (auto& fn : toCall) fn();
}

bool IsManualClock() { return State().manual.load(std::memory_order_acquire); }

void AdvanceTime(std::chrono::milliseconds delta) {
  ClockState& s = State();
  std::vector<std::function<void()>> toCall;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.manual.load() || delta.count() <= 0) return;
    s.manualNs.fetch_add(static_cast<int64_t>(delta.count()) * 1000000);
    for (auto& [id, fn] : s.listeners) toCall.push_back(fn);
  }
  for (auto& fn : toCall) fn();
}

int AddClockListener(std::function<void()> onAdvance) {
  ClockState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  int id = s.nextListener++;
  s.listeners.emplace(id, std::move(onAdvance));
  return id;
}

void RemoveClockListener(int id) {
  ClockState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.listeners.erase(id);
}

}  // namespace win
