// The host window of one chart: a native child window that owns a chart context, a vertical
// stack of panes and an off-screen canvas. It lays the panes out, paints them double-buffered
// in three layers: the base (background, axes, grid, time strip) is kept until the scale, the
// layout or the colours change; the static chart is the data (bars and lines) drawn over it, and
// kept too, so a mouse move redraws only the crosshair, tips and marks over it and a tick only
// the data where it changed (the newest bars' columns, in the rows their bars and values moved
// in) and of the overlay only what the quote moved (value labels, trade boxes, price line). A
// new base is drawn straight into the static chart (a scroll pays for no copy of it); the kept
// copy is drawn by the first tick or repaint that needs it. It turns mouse gestures into
// crosshair moves, range zoom and range statistics, and answers the statistics box's queries.
// CBlockKLine derives from it.
//
// Threads: user-interface thread only. The block owns its context, panes and window; deleting
// the block destroys the window. Messages posted: 4025 to the parent on each left press
// (wParam the block, lParam the instrument id), 4071 to the main window on a double-click when
// it opens charts that way.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "chart/AxeGrid.h"
#include "chart/ChartContext.h"
#include "chart/TrackRect.h"
#include "platform/gfx/Canvas.h"
#include "platform/win/Types.h"

namespace chart {

class CChartEx;
class IStatBox;

inline constexpr win::UINT WM_CHART_BLOCK_CLICK = 4025;
inline constexpr win::UINT WM_SHOW_SYMBOL_CHART = 4071;
inline constexpr win::UINT WM_SELECT_SYMBOL = 3027;

// How an embedding window wants its chart: two words, then flag bytes.
struct ChartDisplayOptions {
  int32_t topBarMode = 1;
  int32_t secondWord = 4;
  uint8_t clickCrosshair = 1;
  uint8_t mainPaneFlag = 1;
  uint8_t showPositions = 1;
  uint8_t showAlerts = 0;
  uint8_t mainHeadBar = 1;
  uint8_t tradeButtons = 0;
  uint8_t compact = 0;
  uint8_t singlePane = 0;
  uint8_t contextMenu = 0;
  uint8_t popupFlag = 0;
  uint8_t fixedCrosshair = 0;
  uint8_t showStopLossTags = 0;
  uint8_t showTakeProfitTags = 0;
  uint8_t showPriceLine = 0;
  uint8_t showQuickTags = 0;
};

class CBlockChart {
 public:
  CBlockChart();
  virtual ~CBlockChart();
  CBlockChart(const CBlockChart&) = delete;
  CBlockChart& operator=(const CBlockChart&) = delete;

  // Creates the window as a visible child of parent and sends it WM_INITDIALOG.
  win::HWND Create(win::HWND parent, const gfx::CRect& rect);
  win::HWND GetHwnd() const { return hwnd_; }
  CChartContext* GetContext() const { return context_.get(); }

  void SetChartMode(short mode);
  void SetDisplayOptions(const ChartDisplayOptions& options);
  const ChartDisplayOptions& GetDisplayOptions() const { return options_; }
  void SetOpenOnDoubleClick(bool on) { openOnDoubleClick_ = on; }

  CChartEx* AddPane(bool isMain);
  void RemovePane(CChartEx* pane);
  const std::vector<CChartEx*>& GetPanes() const { return panes_; }
  CChartEx* GetMainPane() const { return mainPane_; }
  // Crosshair point; without keep the crosshair goes off.
  void SetMousePoint(bool keep, int x, int y);

  // ---- interval statistics ----------------------------------------------------------------
  int GetSelectBegin() const { return selectBegin_; }
  int GetSelectEnd() const { return selectEnd_; }
  bool SetSelectBegin(int i);
  bool SetSelectEnd(int i);
  void ClearSelection();
  // The statistics box of the selected range near the screen point (made through the chart
  // hooks on first use and kept); Hide clears the range and hides the box.
  void ShowStatistics(int x, int y);
  void HideStatistics();
  IStatBox* GetStatBox() const { return statBox_.get(); }
  // Texts with their colour names, empty outside the data. The end bar is part of the range.
  struct ColoredText {
    std::wstring text;
    std::u16string color;
  };
  // Open of the first bar, close of the last.
  ColoredText GetSelectBeginText() const;
  ColoredText GetSelectEndText() const;
  ColoredText GetSelectHighText() const;
  ColoredText GetSelectLowText() const;
  ColoredText GetSelectChangeText() const;
  ColoredText GetSelectAmplitudeText() const;

  // ---- painting ---------------------------------------------------------------------------
  // Full repaint (the static chart) or only the overlay on the kept static chart.
  void Invalidate(bool full = true);
  // The bars or the indicator results moved on: repaints what they changed once no pane is
  // waiting for its result (the newest bars' columns, the title bands and what the overlay
  // draws from the quote), or the whole chart when the scale or the view changed too.
  void InvalidateData();
  // Paints what is pending into the canvas now.
  void UpdateNow();
  const gfx::Surface& GetCanvas() const { return canvas_; }
  bool SavePng(const std::string& path);
  const gfx::CRect& GetPlotRect() const { return plotRect_; }
  // The time strip under the panes, with the labels of the latest paint; null before creation.
  const CChartTimeBar* GetTimeBar() const { return timeBar_.get(); }
  int FullPaintCount() const { return fullPaints_; }
  int OverlayPaintCount() const { return overlayPaints_; }
  // Paints that redrew only what the data changed, and the pixels the latest paint redrew.
  int TickPaintCount() const { return tickPaints_; }
  // Paints of the base layer: only when what it shows changed.
  int BasePaintCount() const { return basePaints_; }
  // A new base is drawn straight into the static chart; the copy that ticks and later full
  // repaints take it from is drawn once, by the first of them.
  int KeptBasePaintCount() const { return keptBasePaints_; }
  int64_t LastPaintedArea() const { return lastPaintedArea_; }

 protected:
  virtual void OnInit() {}
  virtual void OnDraw(gfx::CDC* dc);
  // The base layer and the data over it; DrawPanes draws both.
  virtual void DrawPanes(gfx::CDC* dc);
  void DrawBase(gfx::CDC* dc);
  void DrawData(gfx::CDC* dc);
  // What the base layer is drawn from; the kept base is drawn again when it differs.
  std::vector<double> BaseKey() const;
  // The base layer (background, axes, grid, time strip) drawn whole into target.
  void PaintBase(gfx::Surface& target);
  // Makes the kept base (the one of baseKey_) ready for copying; false when it cannot be.
  bool KeepBase();
  virtual void DrawOverlay(gfx::CDC* dc);
  // Whether the paint in progress shows r anew: a tick repaints a few small areas, and what
  // lies wholly outside them, text above all, need not be drawn.
  bool InPaint(const gfx::CRect& r) const;
  virtual void DrawTools(gfx::CDC*) {}
  virtual void DrawMarks(gfx::CDC*) {}
  // Where the overlay draws what a quote changes, as drawn last and as it would be drawn now.
  virtual void LiveAreas(std::vector<gfx::CRect>*) {}
  virtual void LayoutPanes();
  virtual gfx::CRect GetChartRect() const;
  virtual void StartData() {}
  virtual void StopData() {}
  virtual void OnMouseMove(unsigned flags, int x, int y);
  virtual void OnLButtonDown(unsigned flags, int x, int y);
  virtual void OnLButtonUp(unsigned flags, int x, int y);
  virtual void OnDoubleClick(unsigned flags, int x, int y);
  virtual bool OnWheel(unsigned, int, gfx::CPoint) { return false; }
  virtual bool OnKeyDown(unsigned, unsigned) { return false; }
  virtual bool OnKeyUp(unsigned) { return false; }
  virtual void OnRButtonDown(int, int) {}
  virtual void OnSize(int cx, int cy);
  virtual void OnTimer(win::UINT_PTR) {}
  virtual void OnShow(bool) {}
  virtual void OnKillFocus() {}
  virtual bool OnSetCursor() { return false; }
  // Messages of the derived block; true when handled.
  virtual bool OnChartMessage(win::UINT, win::WPARAM, win::LPARAM, win::LRESULT&) { return false; }
  virtual win::LRESULT WindowProc(win::UINT msg, win::WPARAM wp, win::LPARAM lp);
  void DrawTimeTip(gfx::CDC* dc);
  CChartEx* PaneAt(gfx::CPoint pt) const;
  // The bar a click at x puts the crosshair on (at least one bar held).
  int CrossBarAt(int x) const;
  // Rubber band from a press: runs until the button is released; the bar range or false.
  bool TrackRange(gfx::CPoint pt, int* first, int* last);
  bool AnyPaneCalculating() const;
  void OnDataChangedMessage();
  // What the data changed since the last paint: the static chart's columns to draw again and
  // what only the overlay draws anew; false when the whole chart must be repainted.
  bool TickArea(std::vector<gfx::CRect>* statics, std::vector<gfx::CRect>* overlay);
  // Invalidates the tick's area, or the whole chart.
  void PlanTick();
  // The static chart drawn again inside the changed columns.
  void RedrawStatic(const std::vector<gfx::CRect>& statics);
  // The tick's area copied out of the static chart and the overlay drawn again over it.
  void PaintTick(gfx::CDC* dc, const std::vector<gfx::CRect>& statics, const std::vector<gfx::CRect>& overlay);
  void OnRangeCommand(int command, int first, int last, gfx::CPoint menuPt);

  win::HWND hwnd_ = nullptr;
  std::unique_ptr<CChartContext> context_;
  std::vector<CChartEx*> panes_;
  CChartEx* mainPane_ = nullptr;
  ChartDisplayOptions options_;
  gfx::CRect plotRect_;
  int leftMargin_ = 0;
  int rightMargin_ = 0;
  int skipMove_ = 0;
  int dragState_ = -1;
  gfx::CPoint mousePos_{-1, -1};
  bool timeAxisShown_ = true;
  bool openOnDoubleClick_ = false;
  int timeAxisHeight_ = 20;
  int goodsId_ = 0;
  int rangeStart_ = -1, rangeEnd_ = -1;
  int selectBegin_ = -1, selectEnd_ = -1;
  std::unique_ptr<CChartTimeBar> timeBar_;
  CTrackRect tracker_;
  gfx::Surface canvas_;
  gfx::Surface base_;    // background, grid, axes and time strip
  std::vector<double> baseKey_;  // of the base under the static chart
  bool baseKept_ = false;        // base_ holds that base
  gfx::Surface static_;  // the base with bars and lines over it: the canvas less the overlay
  bool staticDirty_ = true;
  bool overlayDirty_ = true;  // the whole overlay, not only where a tick changed it
  bool tickPending_ = false;
  gfx::CRect tickBounds_;     // what the tick areas invalidated since the last paint
  bool dataPosted_ = false;
  bool dataDeferred_ = false;
  uint32_t deferredAt_ = 0;
  int fullPaints_ = 0;
  int overlayPaints_ = 0;
  int tickPaints_ = 0;
  int basePaints_ = 0;
  int keptBasePaints_ = 0;
  int64_t lastPaintedArea_ = 0;
  const gfx::CRgn* paintArea_ = nullptr;  // a tick's area while its overlay is drawn
  bool capturing_ = false;
  std::unique_ptr<IStatBox> statBox_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace chart
