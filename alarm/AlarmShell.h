// What the alert windows need of the layers above this library: order entry's trading reference
// data and the shell's broadcast set. The shell installs the hooks at start-up (tests install
// their own). A hook that is not installed answers "unknown" or does nothing.
//
// User-interface thread only.
#pragma once

#include <functional>
#include <string>

#include "platform/win/Types.h"

class AlarmShell {
 public:
  static AlarmShell& Get();

  // Decimals of the product's prices (those of its price step); -1 unknown.
  std::function<int(const std::string& code)> priceDecimals;
  // The size of one pip of the trade symbol; 0 unknown.
  std::function<double(const std::string& code)> onePip;

  // Adds a window to the shell's broadcasts (on true) or removes it.
  std::function<void(win::HWND hwnd, bool on)> registerWindow;

  int PriceDecimals(const std::string& code) const { return priceDecimals ? priceDecimals(code) : -1; }
  double OnePip(const std::string& code) const { return onePip ? onePip(code) : 0; }
  void RegisterWindow(win::HWND hwnd, bool on) const {
    if (registerWindow) registerWindow(hwnd, on);
  }
};
