// The floating window of the bill pages ("LAYOUT:XML_POP_HISTORY"): open positions, pending
// orders, position history, pending-order history and price alerts on five tabs (ids 101 to
// 105). Tabs 101 and 102 carry the store's counts; the history tabs show a "new" mark when a
// position (or pending order) left the store since the marks were last reset (3152 from the
// main window at sign-in, or choosing the history tab). The window's title names the page shown.
//
// Threads: user-interface thread only. Ownership: the main window creates it hidden at its
// start (owned pop-up, tool window), sends WM_INITDIALOG and destroys it with itself.
// Messages answered: WM_INITDIALOG, 3035, 3034, 3134, 3152. Posted to the main window: 3152
// (1 or 2, 1) when a history tab is chosen.
#pragma once

#include <functional>

#include "platform/kit/SHostWnd.h"

class XWndPopHistory : public kit::SHostWnd {
 public:
  XWndPopHistory();
  ~XWndPopHistory() override;

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
  void OnLanguageChanged() override;

  // Chooses a page by its tab id (101 to 105), as the main window does on 3137.
  void SelectPage(int id);
  // The number of stored price alerts, for tab 105 (set by the shell; 0 without it).
  std::function<int()> alarmCount;
  bool IsNewMarkShown(int tabId) const;

 private:
  void OnInit();
  void OnTabCommand(int id);
  void RefreshTabs(int chosenId);
  void UpdatePositionTab();
  void UpdateEntrustTab();
  void UpdateAlarmTab();
  void OnBillNewMark(win::WPARAM which, win::LPARAM reset);
  void SetCountTab(int id, const wchar_t* textId, int count);
  void SetMark(int id, bool shown);
  kit::SWindow* Tab(int id) const;

  int positionCount_ = -1;  // remembered at the last reset; -1 before the first
  int entrustCount_ = -1;
};
