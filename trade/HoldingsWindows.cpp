#include "trade/HoldingsWindows.h"

#include "trade/XEntrustHistoryWnd.h"
#include "trade/XEntrustWnd.h"
#include "trade/XPositionHistoryWnd.h"
#include "trade/XPositionWnd.h"

std::unique_ptr<kit::SHostWnd> CreateHoldingsWindow(const std::string& wndClass) {
  if (wndClass == "XPositionHistoryWnd") return std::make_unique<XPositionHistoryWnd>();
  if (wndClass == "XEntrustHistoryWnd") return std::make_unique<XEntrustHistoryWnd>();
  if (wndClass == "XPositionWnd") return std::make_unique<XPositionWnd>();
  if (wndClass == "XEntrustWnd") return std::make_unique<XEntrustWnd>();
  return nullptr;
}
