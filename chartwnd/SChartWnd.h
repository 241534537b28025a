// SChartWnd: the main chart window ("LAYOUT:XML_WND_MAIN_CHART"). It frames the chart engine's
// K-line block of its "xChartWnd" element and shows in it the instrument selected anywhere in the
// program (WM_SELECT_SYMBOL, wParam the instrument id, through XWnd) at the period the shell
// chooses. The block asks the broker for the bars and follows the live quotes itself; this window
// feeds the optional time strip "wnd_chart_time" (SChartDateTime) from the block's context and
// repaints a compact K-line control of its layout when that asks (WM_KCHART_REDRAW).
//
// Created by the shell's native-window host (class "SChartWnd") or by CreateMainChartWnd; the
// creator owns it. User-interface thread only. An id the catalogue does not know keeps the
// instrument shown. Answers 3027, 3105 (wParam period), 3140, 3156, the wheel (zoom).
#pragma once

#include <string>

#include "chart/ChartContext.h"
#include "ctrls/XWnd.h"

namespace chart {
class CBlockKLine;
class CChartKLineContext;
}
class SChartDateTime;

class SChartWnd : public XWnd, private chart::IChartEventNotify {
 public:
  explicit SChartWnd(std::string layout = "LAYOUT:XML_WND_MAIN_CHART");
  ~SChartWnd() override;

  // Shows the instrument; null keeps the one shown. The same one again reloads its bars.
  void SetGoods(IGoods* goods) override;
  // KLinePeriod: 0 one second ... 8 day, 9 week, 10 month.
  void SetPeriod(int period);
  int GetPeriod() const { return period_; }
  void ZoomIn();
  void ZoomOut();
  // Refreshes the time strip from the block's context.
  void Reload();

  chart::CBlockKLine* GetBlock() const;
  chart::CChartKLineContext* GetContext() const;

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;

 private:
  void OnInit();
  void Attach();
  void Detach();
  void RefreshTimeStrip();
  // IChartEventNotify: bars changed (reply, quote, period).
  void OnDataChanged() override { RefreshTimeStrip(); }
  void OnVisibleRangeChanged() override { RefreshTimeStrip(); }

  int period_ = 2;
  chart::CChartContext* listened_ = nullptr;
};
