// The quick-trade records in a window of their own ("LAYOUT:XML_QUICK_TRADE_POP_HISTORY"): the open
// quick positions (tab 101, with their count) and the quick-trade history (tab 102, with a mark
// while newly closed trades wait unseen), each a list whose element name ends with "xpop".
// The window's title names the list shown.
//
// Threads: user-interface thread only. Ownership: a member of XQuickTradeWnd, which creates its
// window as a hidden pop-up of its own, shows it on 3155 and hides and destroys it with itself.
// Messages answered: WM_INITDIALOG, 3157 (positions changed: the count), 3161 (trades closed: the
// mark), 3164 (the history was seen: no mark). Posted to the owner: 3164 (wParam 102) when the
// history tab is shown.
#pragma once

#include "platform/kit/SHostWnd.h"

class XQuickTradePopHistory : public kit::SHostWnd {
 public:
  XQuickTradePopHistory();
  ~XQuickTradePopHistory() override;

  void SetOwnerHwnd(win::HWND owner) { owner_ = owner; }
  // The account kind whose positions the positions tab counts.
  // The account kind whose positions the tab counts; the count follows at once.
  void SetDemo(bool demo);
  bool IsDemo() const { return demo_; }
  // Checks the tab (101 or 102) and shows its page, as a click on it does.
  void SelectTab(int id);
  void UpdateTabTitles(int id);
  bool IsNewMarkShown() const;

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
  void OnLanguageChanged() override;

 private:
  void OnTabClicked(int id);
  void SetCountTitle();
  kit::SWindow* Tab(int id) const;

  win::HWND owner_ = nullptr;
  bool demo_ = false;
};
