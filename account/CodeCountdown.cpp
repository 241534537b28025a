/*
 * Counts seconds on a window timer that Start sets and OnTimer stops at zero.
 */
#include "account/CodeCountdown.h"

#include "platform/win/Message.h"

void CodeCountdown::Start(win::HWND hwnd) {
  left_ = 59;
  running_ = true;
  win::SetTimer(hwnd, kTimerId, 1000);
}

bool CodeCountdown::OnTimer(win::HWND hwnd, win::UINT_PTR id) {
  if (id != kTimerId) return false;
  // From 59, the 59th tick reaches 0.
  if (--left_ <= 0) {
    left_ = 0;
    running_ = false;
    win::KillTimer(hwnd, kTimerId);
  }
  return true;
}
