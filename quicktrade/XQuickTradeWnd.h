// The quick-trade page ("LAYOUT:XML_QUICK_TRADE"). Least form: the instrument line and the
// quick-trade mini chart "xQuickChartWnd" (a K-line block in its quick variant, one-second
// bars), which the main window focuses when the page is chosen. The chart shows the instrument
// chosen in the program (WM_SELECT_SYMBOL); the product list, order panel and quick positions
// come with the quick-trade subsystem.
//
// Created by the native-window host, which registers it for broadcasts, sends WM_INITDIALOG and
// destroys it with the page. User-interface thread only.
#pragma once

#include "platform/kit/SHostWnd.h"

class IGoods;

class XQuickTradeWnd : public kit::SHostWnd {
 public:
  // The chart starts with first (null: nothing until an instrument is chosen).
  explicit XQuickTradeWnd(IGoods* first = nullptr);

  void SetGoods(IGoods* goods);
  IGoods* GetGoods() const { return goods_; }
  // The mini chart's native window; null before the page was laid out.
  win::HWND GetChartHwnd();

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;

 private:
  void ShowGoods();

  IGoods* goods_;
};
