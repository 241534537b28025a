// The pane put where a subsystem's window is not built yet: an empty child window named after
// its layout element, so the main window's layout keeps its shape and names.
#pragma once

#include <string>

#include "platform/kit/SHostWnd.h"

class XLeastPane : public kit::SHostWnd {
 public:
  XLeastPane(std::string wndClass, std::string name);
  const std::string& WndClass() const { return wndClass_; }

 private:
  std::string wndClass_;
};
