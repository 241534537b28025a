// The follow panel of the copy-trading page ("LAYOUT:WND_FOLLOW_PANEL"): the instrument filter
// "cb_fl_code" (first item "2_47", then the name of every trade symbol), the tip
// "wnd_copy_tips" that announces new copy orders, and the copy-order list "xCopyTradeWnd".
// Least form: it answers what the main window relies on. The broadcast 3128 (the copy state
// changed or a user signed in) hides the tip; 4079 (the trade symbols were reloaded) refills
// the filter. The list itself, which 3128 restarts, comes with the copy-trading subsystem.
//
// Created by the native-window host, which registers it for broadcasts, sends WM_INITDIALOG and
// destroys it with the page. User-interface thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/kit/SHostWnd.h"

class XDocumentaryWnd : public kit::SHostWnd {
 public:
  // The names of the trade symbols in their order; order entry's catalogue lies above this
  // library, so the shell hands them in.
  using SymbolNames = std::function<std::vector<std::string>()>;
  explicit XDocumentaryWnd(SymbolNames symbolNames);

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;

 private:
  void FillCodes();

  SymbolNames symbolNames_;
};
