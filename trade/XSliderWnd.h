// The pop-up slider of a stop-loss or take-profit edit ("LAYOUT:XML_X_SLIDER_WND", slider
// "sd_value"): moving it hands the new position to the value handler; the wheel moves it wherever
// the pointer is over the pop-up. It closes when it loses the keyboard focus and deletes itself
// once its window is gone.
//
// User-interface thread only. Made with new by its owner, which keeps no pointer to it.
#pragma once

#include <functional>

#include "platform/kit/SHostWnd.h"

class XSliderWnd : public kit::SHostWnd {
 public:
  explicit XSliderWnd(std::function<void(double)> onValue);

  // Minimum and maximum are swapped when given the wrong way round.
  void SetRange(double minimum, double maximum, double value);

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
  void OnFinalMessage(win::HWND hwnd) override;

 private:
  std::function<void(double)> onValue_;
};
