/*
 * Makes the holdings pane that matches a window class name, and fills in the callbacks through
 * which the holdings shell opens its edit dialogs.
 */
#include "trade/HoldingsWindows.h"

#include "trade/CEntrustEditDlg.h"
#include "trade/CPositionEditDlg.h"
#include "trade/HoldingsUi.h"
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

void UseHoldingsEditDialogs(std::function<void(win::HWND, bool)> registerWindow) {
  // Get returns a shared shell, so a later call replaces the callbacks set earlier; the default
  // argument leaves registerWindow empty.
  HoldingsShell& shell = HoldingsShell::Get();
  shell.editPosition = RunPositionEdit;
  shell.editOrder = RunEntrustEdit;
  shell.registerWindow = std::move(registerWindow);
}
