// The drawing tools' view of a K-line block (IDrawToolsPanel): bar and price coordinates of the
// block's main pane, its bars, window and instrument. Kept apart from CBlockKLine so that the
// panel's names do not meet the block's own.
//
// User-interface thread only. Owned by its block, which outlives it.
#pragma once

#include "drawtool/IDrawToolsPanel.h"

namespace chart {

class CBlockKLine;

class CKLineToolsPanel : public IDrawToolsPanel {
 public:
  explicit CKLineToolsPanel(CBlockKLine& block) : block_(block) {}

  int XToBarIndex(int x) override;
  int BarIndexToX(int index) override;
  double YToPrice(int y) override;
  int PriceToY(double price) override;
  int64_t XToBarKey(int x) override;
  int BarKeyToX(int64_t key) override;
  double GetBarOpen(int index) override;
  double GetBarHigh(int index) override;
  double GetBarLow(int index) override;
  double GetBarClose(int index) override;
  double GetBarValue(int index) override;
  win::HWND GetHwnd() override;
  gfx::CRect GetChartRect() override;
  double GetBarWidth() override;
  int GetGoodsId() override;
  bool IsBarRangeValid(int first, int last) override;
  void ClipCursorToChart(bool on) override;
  void NotifyToolbar() override;
  std::wstring GetPeriodName() override;

 private:
  CBlockKLine& block_;
};

}  // namespace chart
