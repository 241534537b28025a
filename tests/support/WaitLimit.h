// Test support: how long a test waits for a reply, a notice, a window or a paint before it gives
// up. A bound only ends a case that can no longer pass: on a loaded machine, with the stand-in
// answering late, a reply may take many seconds and still be right, so every fixture and helper
// waits the same generous time (a minute). DRAVIK_TEST_WAIT_S, in whole seconds, sets another
// (shorter to see a hang fail soon, longer on a slow machine); a value that is not a positive
// number of seconds is ignored.
//
// Spans that are themselves what a case checks keep their own short figures: an answer within
// N ms, or a quiet time in which something must not happen.
//
// Any thread may ask; the environment is read once, on the first call.
#pragma once

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace dravik_test {

inline constexpr std::chrono::seconds kDefaultWaitLimit{60};

// The bound of a wait for something that should come: the shared setting or a minute.
inline std::chrono::milliseconds WaitLimit() {
  static const std::chrono::milliseconds limit = [] {
    const char* text = std::getenv("DRAVIK_TEST_WAIT_S");
    if (text == nullptr || *text == 0) return std::chrono::milliseconds(kDefaultWaitLimit);
    char* end = nullptr;
    errno = 0;
    const long seconds = std::strtol(text, &end, 10);
    // A day is far beyond any wait a test means; larger figures are typing slips.
    if (errno != 0 || *end != 0 || seconds <= 0 || seconds > 24 * 3600)
      return std::chrono::milliseconds(kDefaultWaitLimit);
    return std::chrono::milliseconds(std::chrono::seconds(seconds));
  }();
  return limit;
}

// The same in whole milliseconds, for the waits that take a count.
inline int WaitLimitMs() { return static_cast<int>(WaitLimit().count()); }

}  // namespace dravik_test
