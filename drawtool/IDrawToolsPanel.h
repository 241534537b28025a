// What the drawing tools ask of the chart they draw on: bar and price coordinates, bar values
// and window facts. A K-line block implements it; the tools never see the chart's own classes.
//
// A bar key is the bar's start time as the server sends it ("u"), kept whole in 64 bits, so that
// millisecond times and times after 2038 find their bar again.
//
// User-interface thread only; every operation answers from the chart's state at the call.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gfx/Geometry.h"
#include "platform/win/Types.h"

class IDrawToolsPanel {
 public:
  virtual ~IDrawToolsPanel() = default;
  // The bar under x: clamped to the loaded bars; -1 without a plot or without bars.
  virtual int XToBarIndex(int x) = 0;
  // The middle of bar `index`; any index, also one outside the bars.
  virtual int BarIndexToX(int index) = 0;
  virtual double YToPrice(int y) = 0;
  virtual int PriceToY(double price) = 0;
  // The key of the bar under x; -1 when XToBarIndex gives -1.
  virtual int64_t XToBarKey(int x) = 0;
  // The middle of the first bar whose key is not below `key`; BarIndexToX(-1) when none is.
  virtual int BarKeyToX(int64_t key) = 0;
  // Values of bar `index`; 0.0 outside the bars.
  virtual double GetBarOpen(int index) = 0;
  virtual double GetBarHigh(int index) = 0;
  virtual double GetBarLow(int index) = 0;
  virtual double GetBarClose(int index) = 0;
  // The bar's volume; the chart's bars carry none, so 0.0.
  virtual double GetBarValue(int index) = 0;
  virtual win::HWND GetHwnd() = 0;
  // The main pane's plot rectangle in the chart window's client coordinates; empty without one.
  virtual gfx::CRect GetChartRect() = 0;
  virtual double GetBarWidth() = 0;
  // The instrument shown; 0 when none.
  virtual int GetGoodsId() = 0;
  // True when first is not before the first loaded bar and last is below the bar count.
  virtual bool IsBarRangeValid(int first, int last) = 0;
  // On: marks a drawing in progress and keeps the mouse inside the plot; off releases both.
  virtual void ClipCursorToChart(bool on) = 0;
  // Tells the main window that a drawing was placed (3031, wParam the chart, lParam 0).
  virtual void NotifyToolbar() = 0;
  // "sec1", "sec5", "min1", "min5", "min15", "min30", "min60", "hr4", "day", "week", "month".
  virtual std::wstring GetPeriodName() = 0;
};
