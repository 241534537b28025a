/*
 * Wraps one slider in a short-lived pop-up that reports each new position through a callback and
 * frees itself after its window is destroyed.
 */
#include "trade/XSliderWnd.h"

#include <utility>

#include "platform/kit/Events.h"
#include "platform/kit/controls/SSliderBar.h"
#include "platform/win/Window.h"

XSliderWnd::XSliderWnd(std::function<void(double)> onValue)
    : SHostWnd("LAYOUT:XML_X_SLIDER_WND"), onValue_(std::move(onValue)) {
  OnEvent(kit::EVT_SLIDER_POS, "sd_value", [this](kit::EventArgs* e) {
    if (onValue_) onValue_(static_cast<kit::EventSliderPos*>(e)->pos);
    return true;
  });
}

void XSliderWnd::SetRange(double minimum, double maximum, double value) {
  // A range given as 5 to 2 becomes 2 to 5.
  if (minimum >= maximum) std::swap(minimum, maximum);
  auto* slider = FindChildByName2<kit::SSliderBar>("sd_value");
  if (!slider) return;
  // The range goes first, so the value is set against the new limits.
  slider->SetRange(minimum, maximum);
  slider->SetValue(value);
}

bool XSliderWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                      win::LRESULT& result) {
  if (msg == win::WM_KILLFOCUS) {
    // Touch no member after this: destroying the window leads to OnFinalMessage, which deletes the
    // object.
    win::DestroyWindow(hwnd);
    result = 0;
    return true;
  }
  if (msg == win::WM_MOUSEWHEEL) {
    if (kit::SWindow* slider = FindChildByName("sd_value")) slider->SSendMessage(msg, wp, lp);
    result = 0;
    return true;
  }
  return false;
}

void XSliderWnd::OnFinalMessage(win::HWND hwnd) {
  SHostWnd::OnFinalMessage(hwnd);
  // Must stay last, and requires an object made with new.
  delete this;
}
