// The data context of one chart: the instrument and period shown, the bars (oldest first), the
// data and visible index ranges, the zoom (bars on screen), the plot rectangle with its time
// axis, the crosshair and mouse state, and the listeners (panes, compare overlay, block) told
// when any of it changes. CChartKLineContext (ChartKLineContext.h) fills the bars from the
// broker and the quote channel; SetBars hands them in whole.
//
// Threads: user-interface thread only; no lock. Listeners are not owned and must remove
// themselves before they go.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "chart/Axe.h"
#include "platform/gfx/Geometry.h"
#include "platform/win/Types.h"
#include "quote/KData.h"

class IGoods;

namespace chart {

class IChartEventNotify {
 public:
  virtual ~IChartEventNotify() = default;
  virtual void OnDataChanged() = 0;
  virtual void OnVisibleRangeChanged() {}
  virtual void OnDataRangeChanged() {}
  // After every OnDataChanged and OnGoodsChanged.
  virtual void OnUpdated() {}
  // Another instrument is shown: results of the old one are dropped.
  virtual void OnGoodsChanged() {}
};

// One instrument of the compare overlay: its points as (bar time, percent change).
struct CompareSeries {
  struct Point {
    int64_t time = 0;
    double value = 0;
  };
  int32_t goodsId = 0;
  std::vector<Point> points;
};

inline constexpr double kNoRangeHigh = -9999999.0;
inline constexpr double kNoRangeLow = 9999999.0;
// Sent to the owner window by NotifyOwner.
inline constexpr win::UINT WM_CHART_OWNER_NOTIFY = 3140;

class CChartContext {
 public:
  CChartContext();
  virtual ~CChartContext();
  CChartContext(const CChartContext&) = delete;
  CChartContext& operator=(const CChartContext&) = delete;

  // ---- instrument, period, bars -----------------------------------------------------------
  IGoods* GetGoods() const { return goods_; }
  int GetGoodsId() const;
  // Switches the instrument (null id 0): bars cleared, listeners told; nothing when it is shown.
  virtual void SetGoods(int goodsId);
  int GetPeriod() const { return period_; }
  void SetPeriod(int period) { period_ = period; }
  int GetChartMode() const { return chartMode_; }
  void SetChartMode(short mode) { chartMode_ = mode; }
  bool IsFullKLineMode() const { return chartMode_ == 0; }
  // K-line display type: 3 close area, 5 none, 6 hollow candles, others candles.
  virtual int GetKLineType() const { return 0; }
  virtual void RequestBars() {}
  virtual void CancelRequest() {}
  // Replaces the bars by a copy of the list, then refreshes.
  void SetBars(const std::vector<KData>& bars);
  virtual void RefreshFromBars();

  int GetDataBegin() const { return dataBegin_; }
  int GetBarCount() const { return dataEnd_; }
  int GetLoadedCount() const { return static_cast<int>(bars_.size()); }
  int GetHeldCount() const { return barCount_; }
  // Bar i, null out of range; good until the bars next change.
  const KData* GetBar(int i) const;
  const std::vector<KData>& GetBars() const { return bars_; }
  // Moves on whenever a bar changes, is added or the bars are replaced; a view change keeps it.
  uint64_t GetDataGeneration() const { return generation_; }
  // The first bar that may differ from the bars as they were at `generation`: the bar count
  // when none does, -1 when the bars were replaced since (or changed too often since to tell).
  int FirstChangedBarSince(uint64_t generation) const;
  int64_t GetBarTime(int i) const;
  double GetOpen(int i) const;
  double GetHigh(int i) const;
  double GetLow(int i) const;
  double GetClose(int i) const;
  // The bars carry no volume.
  double GetVolume(int) const { return 0.0; }
  // First bar whose end is later than t (index counted with the data begin), -1 when none.
  int TimeToIndex(int64_t t) const;

  // Reference prices of the instrument (previous close, high, low); see RefreshFromBars.
  double GetCurPrice() const { return refPrice_; }
  double GetCurPrice2() const { return refHigh_; }
  double GetCurPrice3() const { return refLow_; }

  // ---- visible range and zoom -------------------------------------------------------------
  int GetVisibleBegin() const { return visibleBegin_; }
  int GetVisibleEnd() const { return visibleEnd_; }
  int GetVisibleCount() const { return static_cast<int>(visibleCount_); }
  void SetVisibleCount(int n) { visibleCount_ = static_cast<unsigned>(n < 0 ? 0 : n); wantedCount_ = n; }
  virtual void SetVisibleRange(int begin, int end);
  void FitVisibleRange();
  virtual void ZoomIn() {}
  virtual void ZoomOut() {}
  void CheckHistory(int first);
  // Bars to leave free on the right, see ChartKLineContext.
  virtual int GetRightMargin() const { return 0; }
  double GetBarWidth() const;

  // ---- coordinates ------------------------------------------------------------------------
  // Stores the plot rectangle and lays out the time labels.
  void SetPlotRect(const gfx::CRect& rect);
  const gfx::CRect& GetPlotRect() const { return plotRect_; }
  int IndexToX(int i) const { return IndexToX(i, GetBarWidth()); }  // centre of bar i, kept inside the plot
  // The same with GetBarWidth() given: a paint's loops over thousands of bars work it out once.
  int IndexToX(int i, double barWidth) const {
    int x;
    if (period_ == 0) {
      x = plotRect_.left + static_cast<int>((i - visibleBegin_) * barWidth) + 1;
      if (x >= plotRect_.right) x = plotRect_.right - 1;
      else if (x < plotRect_.left) x = plotRect_.left;
    } else {
      x = plotRect_.left + static_cast<int>(barWidth * ((i - visibleBegin_) + 0.5)) + 1;
      if (x >= plotRect_.right) x = plotRect_.right;
      else if (x < plotRect_.left) x = plotRect_.left;
    }
    return x;
  }
  int DataIndexToX(int i) const;  // unclamped (drawing tools)
  int XToIndex(int x) const;      // visible bar under x, -1 none
  int XToDataIndex(int x) const;  // any held bar, clamped
  int GetTimeAtX(int x) const;
  int GetXAtTime(int64_t t) const { return DataIndexToX(TimeToIndex(t)); }
  CAxeX& GetAxeX() { return axeX_; }

  // ---- crosshair and mouse ----------------------------------------------------------------
  int GetCrossIndex() const { return crossIndex_; }
  void SetCrossIndex(int i);
  int GetHoverIndex() const { return hoverIndex_; }
  void SetHoverIndex(int i) { hoverIndex_ = i; }
  gfx::CPoint GetCursorPos() const { return cursorPos_; }
  void SetCursorPos(gfx::CPoint p) { cursorPos_ = p; }
  gfx::CPoint GetAnchorPos() const { return anchorPos_; }
  void SetAnchorPos(gfx::CPoint p) { anchorPos_ = p; }
  int GetShowPrice() const { return showPrice_; }
  void SetShowPrice(int on);
  int GetCrossLocked() const { return crossLocked_; }
  int GetDrawing() const { return drawing_; }
  void SetDrawing(int drawing) { drawing_ = drawing; }
  int GetShowHighLow() const { return showHighLow_; }
  void SetShowHighLow(int on) { showHighLow_ = on; }

  // ---- compare overlay and price-range overrides ------------------------------------------
  std::vector<CompareSeries>& GetCompareList() { return compareSeries_; }
  bool HasCompareSeries() const { return !compareSeries_.empty(); }
  double GetRangeHigh() const { return rangeHigh_; }
  double GetRangeLow() const { return rangeLow_; }
  void SetExtraRange(double high, double low) {
    rangeHigh_ = high;
    rangeLow_ = low;
  }

  // ---- listeners and owner ----------------------------------------------------------------
  void AddListener(IChartEventNotify* listener);
  void RemoveListener(IChartEventNotify* listener);
  // Time labels again, then OnDataChanged and OnUpdated of every listener.
  void NotifyDataChanged();
  void SetOwner(win::HWND owner) { owner_ = owner; }
  win::HWND GetOwner() const { return owner_; }
  void NotifyOwner();

 protected:
  void SetGoodsPointer(IGoods* goods) { goods_ = goods; }
  template <class F>
  void ForEachListener(F f) {
    const auto copy = listeners_;  // a listener may remove itself
    for (IChartEventNotify* l : copy) f(l);
  }

  int chartMode_ = 4;
  int period_ = 2;
  int dataBegin_ = 0;
  int dataEnd_ = 0;
  int barCount_ = 0;
  int visibleBegin_ = 0;
  int visibleEnd_ = 0;
  unsigned visibleCount_ = 0;
  int wantedCount_ = 0;
  IGoods* goods_ = nullptr;
  gfx::CRect plotRect_;
  CAxeX axeX_;
  std::vector<IChartEventNotify*> listeners_;
  double refPrice_ = 0.0;
  double refHigh_ = 1.0;
  double refLow_ = 0.5;
  int showPrice_ = 0;
  int crossIndex_ = -1;
  gfx::CPoint cursorPos_{-1, -1};
  gfx::CPoint anchorPos_{-1, -1};
  int hoverIndex_ = -1;
  int showHighLow_ = 0;
  int crossLocked_ = 0;
  int drawing_ = 0;
  std::vector<CompareSeries> compareSeries_;
  std::vector<KData> bars_;
  uint64_t generation_ = 0;
  // Set before RefreshFromBars when only the bars from this index on changed (a live quote);
  // otherwise the refresh counts as a replacement of the bars.
  int tailFrom_ = -1;
  double rangeHigh_ = kNoRangeHigh;
  double rangeLow_ = kNoRangeLow;
  win::HWND owner_ = nullptr;

 private:
  void NoteBarsChanged();

  // What the time labels were made from: a live quote moves the newest bar's prices, never a
  // time, and leaves them as they are.
  std::vector<double> LabelKey() const;
  std::vector<double> labeledKey_;
  uint64_t labeledGeneration_ = ~0ull;
  uint64_t replacedGeneration_ = 0;
  // (generation, first changed bar) of the changes since the last replacement, the latest few.
  std::deque<std::pair<uint64_t, int>> tailChanges_;
};

}  // namespace chart
