// One horizontal pane of a chart block: the main pane shows the price bars, every further pane
// one indicator. A pane owns two value axes (prices, indicator values), computes their ranges
// from the visible bars and its last indicator result, asks the calculation service for its
// indicator over the context's bars and paints itself through its layers (background, indicator,
// top).
//
// Threads: everything on the user-interface thread, except the calculation's callbacks, which
// only copy the result into the pane's shared calculation state under its mutex and post
// WM_CHART_CALC_DONE to the host window; the host then calls OnCalcDone, so the ranges are
// always computed on the user-interface thread while nothing changes the context.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/UserDataModels.h"
#include "chart/Axe.h"
#include "chart/ChartContext.h"
#include "platform/gfx/Canvas.h"
#include "platform/win/Types.h"

class CKLineSet;
class CPZIndicator;
class CResultSet;

namespace chart {

class CLayer;
class CLayerTop;
class IPaneHead;

// Posted to the host window when a pane's calculation has delivered (wParam, lParam 0).
inline constexpr win::UINT WM_CHART_CALC_DONE = win::WM_USER + 0x3A1;

class CChartEx : public IChartEventNotify {
 public:
  CChartEx(int isMain, CChartContext* context, win::HWND host);
  ~CChartEx() override;
  CChartEx(const CChartEx&) = delete;
  CChartEx& operator=(const CChartEx&) = delete;

  // ---- context notifications --------------------------------------------------------------
  // The host hears of the same change (OnUpdated) and decides what to repaint.
  void OnDataChanged() override { Refresh(); }
  void OnGoodsChanged() override { ClearResult(); }
  // Ranges, a calculation request and a repaint.
  void Update();
  // Ranges and a calculation request when the bars or the view moved on.
  void Refresh();
  void ClearResult();

  // ---- layout -----------------------------------------------------------------------------
  void SetRect(const gfx::CRect& rect);
  const gfx::CRect& GetRect() const { return rect_; }
  // The plot rectangle: the pane less the title band and the label columns.
  const gfx::CRect& GetAxisRect() const { return axis1_.GetRect(); }
  void SetMargins(int left, int right);
  int GetLeftMargin() const { return marginLeft_; }
  int GetRightMargin() const { return marginRight_; }
  void Relayout();
  void SetShowTitle(int show) { showTitle_ = show; }
  int GetTitleHeight() const { return titleHeight_; }
  // Whether the main pane draws its indicator's lines (and fits its scale and values to them).
  void SetShowOutputs(bool show);
  void SetWeight(int weight) { weight_ = weight; }
  int GetWeight() const { return weight_; }
  void SetVisible(bool visible) { visible_ = visible; }
  bool IsVisible() const { return visible_; }
  bool IsMainPane() const { return isMain_ != 0; }

  // ---- indicator --------------------------------------------------------------------------
  // Chooses the indicator by name and loads the user's settings of it; the same name again
  // does nothing.
  void SetIndicator(const std::wstring& name);
  const std::wstring& GetIndicatorName() const { return name_; }
  // The parameters and line styles the pane draws with (empty lists: the formula's own).
  IndicatorSettingsModel GetIndicatorSettings() const { return settings_; }
  // Takes the settings (saved for the user with save) and recalculates.
  void SetIndicatorSettings(const IndicatorSettingsModel& settings, bool save);
  // The stored settings again (after the server's copy arrived), then a recalculation.
  void ReloadIndicatorSettings();
  // The head bar, made through the chart hooks when the block shows pane titles.
  void CreateHead();
  IPaneHead* GetHead() const { return head_.get(); }
  CPZIndicator* GetIndicator() const;
  bool IsOverlayIndicator() const;
  // Drops the result and asks again.
  void Recalculate();
  // Cancels what is in flight (a new owner token) and frees the result.
  void DropResult();
  // Scale values and result back to their reset state.
  void Reset() { ResetResult(); }
  int RequestCalc();
  // How often the pane has built its bar set from scratch (a tick updates it in place).
  uint64_t GetFullBuildCount() const { return fullBuilds_; }
  // True from a request until the pane has taken in the answer to its latest one.
  bool IsCalculating() const { return taken_ < asked_; }
  // On the user-interface thread after WM_CHART_CALC_DONE: takes in the result that arrived
  // and fits the scale to it, so that lines are never painted against another result's range.
  // The host repaints; false when there was no answer to take in.
  bool OnCalcDone();
  void ReleaseCalcData();
  // Labels of the indicator's lines at a bar ("MA1=1.23450↑"), one per line in line order; a
  // line without a value at the bar keeps its place with an empty text.
  void GetLineLabels(std::vector<std::wstring>& out, int index) const;
  // The kept result's output names and series at a bar, for tests and tips.
  bool GetOutputValue(const std::string& line, int index, double* value);

  // ---- ranges and mapping -----------------------------------------------------------------
  void CalcRange();
  double GetPriceMax() const { return priceMax_; }
  double GetPriceMin() const { return priceMin_; }
  double GetIndicatorMax() const { return indMax_; }
  double GetIndicatorMin() const { return indMin_; }
  int GetHighIndex() const { return highIndex_; }
  int GetLowIndex() const { return lowIndex_; }
  int ValueToY(double value) const { return static_cast<int>(axis1_.ValueToPos(value, false)); }
  int ValueToYClamped(double value) const { return static_cast<int>(axis1_.ValueToPos(value, true)); }
  double YToValue(int y) const;
  std::string GetValueFormat() const;
  CAxeY& GetPriceAxis() { return axis1_; }
  CAxeY& GetValueAxis() { return axis2_; }
  std::wstring FormatValue(double value) const;

  // ---- painting ---------------------------------------------------------------------------
  // Both layers: the base (axis, grid, title band: what scale and layout decide), then the data
  // (bars and indicator results) over it.
  void DrawLayers(gfx::CDC* dc);
  void DrawBaseLayer(gfx::CDC* dc);
  void DrawDataLayer(gfx::CDC* dc);
  // Everything the base layer is drawn from, appended to key (PaneChanges.cpp).
  void AppendBaseKey(std::vector<double>* key) const;
  // The top layer over a kept picture; `area`, when given, is all the paint shows anew, and
  // what lies wholly outside it is not drawn.
  void DrawTopLayer(gfx::CDC* dc, const gfx::CRgn* area = nullptr);
  // What the pane drew last, for a repaint of only what changed since (PaneChanges.cpp).
  // NotePainted after every paint of the pane's static picture. FirstChangeSincePaint: the
  // first bar whose drawing may differ now, the visible end when none does, -1 when the pane
  // must be repainted whole (another scale, view, layout or result shape).
  void NotePainted();
  int FirstChangeSincePaint() const;
  // How far the drawing of one bar reaches either side of its column, in pixels, as painted
  // last: the candle's body, a line's joins and anti-aliased edges, a dot or a stick's pen.
  int BarReach() const;
  // The rows that what was painted and what would be painted now differ in, for the bars from
  // `from` to `last`: the bars' wicks, the lines' values and the sticks' zero lines, old and
  // new, widened by BarReach. Right after FirstChangeSincePaint; false when the pane draws
  // something it cannot tell the rows of.
  bool ChangedRows(int from, int last, int* top, int* bottom) const;
  // What of the title band the pane paints itself (no head bar) differs from what it drew
  // last: from the first label whose text or colour changed on; empty when none did.
  gfx::CRect GetTitleBand() const;
  // Hands the head bar the values at the crosshair's bar (the newest without it), as every
  // paint does, for a change that paints nothing. Without a head bar it does nothing.
  void RefreshHead();
  void DrawPriceTip(gfx::CDC* dc, int y, double value);
  // Called by the layers.
  void DrawBackground(gfx::CDC* dc);
  void DrawAxis(gfx::CDC* dc);
  void UpdateHeadLabels(gfx::CDC* dc, int index);
  void DrawMain(gfx::CDC* dc);
  void DrawCross(gfx::CDC* dc, int x, int y);
  // The process-wide choice of OHLC bars instead of candles (not for one-second charts).
  static bool& OhlcBars();
  static void DrawBoxRect(gfx::CDC* dc, int l, int t, int r, int b, gfx::COLORREF fill, gfx::COLORREF frame);
  CChartContext* GetContext() const { return context_; }
  win::HWND GetHostWnd() const { return host_; }

 private:
  void ResetResult();
  void UpdateAxes();
  // Brings the bar set handed to the calculation service up to the context's n bars.
  void FillDataSet(int n);
  int Decimals() const;
  // Price bars.
  bool IsFalling(int i) const;
  void DrawDenseCandles(gfx::CDC* dc, int begin, int end);
  void DrawCandles(gfx::CDC* dc, bool hollow);
  void DrawOhlcBars(gfx::CDC* dc);
  void DrawCloseArea(gfx::CDC* dc);
  void DrawHighLowMarks(gfx::CDC* dc);
  // Indicator results (under the pane mutex).
  void DrawOutputs(gfx::CDC* dc);
  void DrawElements(gfx::CDC* dc);
  bool IsVisibleBar(int i) const;
  // The title band, with the line values at the crosshair's bar (the newest without it).
  struct BandLabel {
    std::wstring text;
    gfx::COLORREF color = 0;
  };
  gfx::CRect TitleBandRect() const;
  int HeadIndex(int index) const;
  void BandLabels(int index, std::vector<BandLabel>* out) const;
  void DrawTitleBand(gfx::CDC* dc, int index);
  void HandHeadLabels(int index);
  // Whether the paint of the top layer in progress shows r anew.
  bool InPaint(const gfx::CRect& r) const;
  int IndY(double v) const { return static_cast<int>(axis2_.ValueToPos(v, true)); }

  CAxeY axis1_;
  CAxeY axis2_;
  int isMain_;
  gfx::CRect rect_;
  double priceMax_ = 1.5, priceMin_ = 0.5;
  double curPrice_[3] = {0, 0, 0};
  double basePrice_ = 1.0;
  double indMax_ = 1.5, indMin_ = 0.5;
  int highIndex_ = -1, lowIndex_ = -1;
  int marginLeft_ = 0, marginRight_ = 0;
  CChartContext* context_;
  int titleHeight_ = 21;
  int showTitle_ = 1;
  bool showOutputs_ = true;
  int weight_ = 10;
  std::wstring name_;
  IndicatorSettingsModel settings_;
  std::unique_ptr<IPaneHead> head_;
  win::HWND host_;
  std::shared_ptr<CLayerTop> top_;
  std::vector<std::shared_ptr<CLayer>> layers_;
  bool visible_ = true;
  std::unique_ptr<CKLineSet> dataSet_;
  std::vector<int64_t> dataTimes_;                 // the set's time list
  uint64_t builtGeneration_ = 0;                   // bar data the set holds
  int builtBegin_ = -1, builtBarCount_ = -1;       // and the context's data range then
  uint64_t fullBuilds_ = 0;
  uint64_t asked_ = 0;  // the number of the latest request
  uint64_t taken_ = 0;  // the latest request whose answer the pane has taken in
  int dataId_ = -1;
  uint64_t requestedGeneration_ = ~0ull;  // bar data of the last request
  int requestedBegin_ = -1, requestedEnd_ = -1;  // and its visible range
  // What the calculation thread may touch; it outlives the pane while a result is in flight.
  struct CalcState;
  // On the calculation thread: hands the answer to request `asked` over to the pane, the
  // result only when its token is still the current one.
  static void Deliver(CalcState& state, const std::weak_ptr<int>& token, const CResultSet* result, uint64_t asked);
  struct CalcState {
    CalcState();
    ~CalcState();
    std::mutex mutex;
    std::unique_ptr<CResultSet> result;            // the kept result, replaced on the UI thread only
    std::unique_ptr<CResultSet> arrived;           // the newest result not yet taken in
    uint64_t answered = 0;                         // the latest request answered
    std::shared_ptr<int> token = std::make_shared<int>(0);  // a new token drops results in flight
    win::HWND host = nullptr;
  };
  std::shared_ptr<CalcState> state_ = std::make_shared<CalcState>();

  // What decides the pane's static picture: scale, view, the visible bars and series.
  struct Painted {
    struct Line {
      int style = 0, thick = 0;
      bool shown = true, number = false;
      gfx::COLORREF color = 0;
      std::vector<float> values;  // the visible bars' values
    };
    std::vector<double> scalars;
    int first = 0;                  // the bar of bars[0]
    std::vector<double> bars;       // high, low, open, close of each bar from `first` on
    std::vector<Line> lines;
    bool elements = false;
  };
  // Under the pane mutex. Reuses out's buffers: a comparison at every paint allocates nothing.
  void Snapshot(Painted& out) const;
  std::unique_ptr<Painted> painted_;
  mutable std::unique_ptr<Painted> now_;  // FirstChangeSincePaint's scratch
  // What the title band shows as drawn last: the labels, where each drawn one starts and where
  // the drawn ones end.
  struct BandShown {
    bool valid = false;
    std::wstring title;
    std::vector<BandLabel> labels;
    std::vector<int> xs;
    int end = 0;
  };
  BandShown bandShown_;
  mutable std::vector<BandLabel> bandScratch_;  // GetTitleBand's
  const gfx::CRgn* paintArea_ = nullptr;         // during DrawTopLayer
};

}  // namespace chart
