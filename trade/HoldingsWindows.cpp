#include "trade/HoldingsWindows.h"

#include "trade/XEntrustHistoryWnd.h"
#include "trade/XPositionHistoryWnd.h"

std::unique_ptr<kit::SHostWnd> CreateHoldingsWindow(const std::string& wndClass) {
  if (wndClass == "XPositionHistoryWnd") return std::make_unique<XPositionHistoryWnd>();
  if (wndClass == "XEntrustHistoryWnd") return std::make_unique<XEntrustHistoryWnd>();
  return nullptr;
}
