// The resend countdown of the account dialogs' code buttons: 59 seconds on timer 1005 of the
// dialog, one tick a second, shown as the number followed by "s".
//
// User-interface thread only; the owner passes its window and kills nothing itself (the timer
// dies with the window).
#pragma once

#include <string>

#include "platform/win/Types.h"

class CodeCountdown {
 public:
  static constexpr win::UINT_PTR kTimerId = 1005;

  // The seconds shown before any countdown ran (the sign-in dialog starts from 59).
  explicit CodeCountdown(int left = 0) : left_(left) {}

  // From 59 again, the window's timer running.
  void Start(win::HWND hwnd);
  // For the window's WM_TIMER: true when id is the countdown's; then one second less, and at 0
  // the timer stops.
  bool OnTimer(win::HWND hwnd, win::UINT_PTR id);

  int Left() const { return left_; }
  // Between Start and the tick that reaches 0.
  bool Running() const { return running_; }
  // "59s".
  std::wstring Label() const { return std::to_wstring(left_) + L"s"; }

 private:
  int left_;
  bool running_ = false;
};
