// The K-line pop-up of a copy order ("LAYOUT:XML_FOLLOW_KLINE"): the order's instrument in a
// small chart with a line at the order's open price, its code in "x_kline_code" and the period
// choice "cb_period" (from M1 to W1, day first). It hides as soon as the focus leaves it for
// anything but its chart; the chart keeps its period from one order to the next.
//
// The copy-order list and the trader detail each own one as a member: created hidden as an owned
// tool pop-up, placed and shown under a card's code, destroyed with the owner. User-interface
// thread only. Messages answered: WM_INITDIALOG, WM_KILLFOCUS, 3123 (the chart lost the mouse).
#pragma once

#include <string>

#include "platform/kit/SHostWnd.h"

class IGoods;
namespace chart {
class CBlockKLine;
}

class XChartPopWnd : public kit::SHostWnd {
 public:
  XChartPopWnd();

  // The hidden pop-up owned by owner, initialised; false when it cannot be made.
  bool CreatePopup(win::HWND owner);
  // Shows the order: the chart switches to the instrument and marks the open price in the
  // direction's colour (1 buy, 2 sell). A null instrument leaves everything as it was.
  void SetOrder(IGoods* goods, const std::string& openPrice, int direction);
  IGoods* GetGoods() const { return goods_; }
  // The embedded chart; null before the pop-up's window exists.
  chart::CBlockKLine* Chart() const;

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;

 private:
  void OnInitDialog();
  void OnPeriodChosen();

  IGoods* goods_ = nullptr;
};
