// The K-line chart window every chart area embeds: a CBlockChart with a CChartKLineContext,
// a price pane and indicator panes, the trade bar and value box, the chart menu, position and
// alert markers, and the keyboard, wheel and drag input (crosshair, scrolling, zoom, pane
// dividers, interval selection).
//
// Threads: user-interface thread only. Created by its embedding window (see ChartApi.h for the
// usual set-up), which owns it; it owns its context, panes and drawing-tool manager.
// Messages answered: 3105 (wParam period), 3106 zoom out, 3107 zoom in, 3100 sign-in (reload),
// 3112 sign-out, 3194 recalculate, 3027 (wParam instrument id) show it, WM_TIMER 1 (retry).
// Messages sent: 3198 (wParam key) to the parent for keys it does not handle, 3123 to the
// parent on losing the focus, 3120 / 3135 / 3132 / 3196 / 4078 to the main window from the
// markers and the menu.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chart/BlockChart.h"

class CDrawToolManager;
class XHttpClient;
class XNetClient;
struct AlarmItem;

namespace kit {
class SMenu;
class IToolTip;
}

namespace chart {

class CChartKLineContext;

// A position as the chart marks it.
struct ChartPosition {
  int64_t orderId = 0;
  int64_t createTime = 0;
  std::string code;
  std::string createPrice;
  std::string type;  // "1" buy, "2" sell
  std::wstring label;
};

// A quick-trade position as the chart marks it.
struct ChartQuickPosition {
  int64_t id = 0;
  std::string contract;
  double createPrice = 0;
  int64_t createTime = 0;  // seconds, or milliseconds when above 10^10
  int buyType = 1;
  double stopLossPrice = 0;
  double stopProfitPrice = 0;
  std::string amount;  // the position's amount, as the server wrote it
  bool aboutClose = false;
  std::wstring label;  // made by the chart: "$" and the amount, then the closing mark
};

inline constexpr win::UINT WM_CHART_SET_PERIOD = 3105;
inline constexpr win::UINT WM_CHART_ZOOM_OUT = 3106;
inline constexpr win::UINT WM_CHART_ZOOM_IN = 3107;
inline constexpr win::UINT WM_CHART_UNHANDLED_KEY = 3198;
inline constexpr win::UINT WM_CHART_LOST_FOCUS = 3123;
inline constexpr win::UINT WM_CLOSE_POSITION = 3120;
inline constexpr win::UINT WM_DELETE_ALERT = 3135;
inline constexpr win::UINT WM_OPEN_ALERT_PANEL = 3132;
inline constexpr win::UINT WM_CHART_PERIOD_CHOSEN = 3196;
inline constexpr win::UINT WM_CHART_PANES_CHOSEN = 4078;

// Opens the order dialog (order entry) for a code on the side of the box the trader clicked,
// modal over the chart window. The side travels as what it is, not as a number that each end
// might count its own way.
using OrderDialogOpenerFn = std::function<void(win::HWND parent, const std::string& code, bool buy)>;
OrderDialogOpenerFn& OrderDialogOpener();

class CKLineToolsPanel;

class CBlockKLine : public CBlockChart, public IChartEventNotify {
 public:
  // quickMode: the quick-trade mini chart (no chart menu). Null clients take the program's.
  explicit CBlockKLine(bool quickMode = false, XHttpClient* http = nullptr, XNetClient* quotes = nullptr);
  ~CBlockKLine() override;

  CChartKLineContext* GetKLineContext() const;
  // Switches the instrument; false when it is already shown.
  bool SetGoods(int goodsId);
  int GetGoodsId() const { return goodsId_; }
  void SetPeriod(int period);
  void SetKLineType(short type);
  void SetPaneCount(int n);
  int GetPaneCount() const { return paneCount_; }
  void SetIndicatorName(int pane, const std::wstring& name);
  void ShowCrosshair(bool on);
  void SetDBClickToChart(bool on) { SetOpenOnDoubleClick(on); }
  void ZoomIn();
  void ZoomOut();
  void Reload(bool full);

  // ---- markers ----------------------------------------------------------------------------
  void UpdatePositionMarks(const std::vector<ChartPosition>& positions);
  void UpdateAlertLines(const std::vector<AlarmItem>& alerts);
  void UpdateQuickPositionMarks(const std::vector<ChartQuickPosition>& positions);
  void ClearMarks();
  const std::vector<ChartQuickPosition>& QuickPositionMarks() const { return quickMarks_; }
  void SelectQuickPosition(int64_t id) { selectedQuick_ = id; }
  int64_t GetSelectedQuickPosition() const { return selectedQuick_; }
  // Where a quick-trade position's tag (or dot), stop-loss tag and take-profit tag were drawn
  // last; empty rectangles for parts not drawn.
  struct QuickArea {
    int64_t id = 0;
    gfx::CRect tag, stopLoss, stopLossLine, takeProfit, takeProfitLine;
  };
  const std::vector<QuickArea>& QuickAreas() const { return quickAreas_; }
  void SetReferencePrice(const std::string& price, int mode);
  size_t PositionMarkCount() const { return positionMarks_.size(); }
  size_t AlertLineCount() const { return alertMarks_.size(); }
  // The marker selected, -1 none (positions and alerts).
  int64_t SelectedPosition() const;
  int64_t SelectedAlert() const;
  // Where the close or delete button of a selected marker was drawn; empty otherwise.
  gfx::CRect MarkButtonRect(int64_t id) const;
  // Where the sell or buy box of the trade bar was drawn last; empty while none is shown.
  gfx::CRect TradeBoxRect(bool buy) const { return tradeButtons_[buy ? 1 : 0]; }
  // The word the sell or buy box was last drawn with ("Sell", "Buy" in the language of then).
  const std::wstring& TradeBoxLabel(bool buy) const { return tradeLabels_[buy ? 1 : 0]; }
  // Where the ask's price tag was drawn last: only while a down quick trade is marked (it lives on
  // the ask); empty otherwise.
  gfx::CRect AskTagRect() const { return askTag_; }

  // ---- chart menu -------------------------------------------------------------------------
  // Fills the menu for a right press at p; false when no menu opens there.
  bool BuildChartMenu(kit::SMenu& menu, gfx::CPoint p);
  void OnChartMenuCommand(int id);

  // ---- IChartEventNotify ------------------------------------------------------------------
  void OnDataChanged() override {}
  void OnUpdated() override;

  // The drawing tools of this chart (see drawtool/CDrawToolManager.h).
  CDrawToolManager* GetToolManager() const { return toolManager_.get(); }

 protected:
  void OnInit() override;
  void LayoutPanes() override;
  void StartData() override;
  void StopData() override;
  void DrawTools(gfx::CDC* dc) override;
  void DrawMarks(gfx::CDC* dc) override;
  void LiveAreas(std::vector<gfx::CRect>* out) override;
  void OnMouseMove(unsigned flags, int x, int y) override;
  void OnLButtonDown(unsigned flags, int x, int y) override;
  void OnLButtonUp(unsigned flags, int x, int y) override;
  void OnDoubleClick(unsigned flags, int x, int y) override;
  bool OnWheel(unsigned flags, int delta, gfx::CPoint pt) override;
  bool OnKeyDown(unsigned key, unsigned extra) override;
  bool OnKeyUp(unsigned key) override;
  void OnRButtonDown(int x, int y) override;
  void OnTimer(win::UINT_PTR id) override;
  void OnShow(bool shown) override;
  void OnKillFocus() override;
  bool OnSetCursor() override;
  bool OnChartMessage(win::UINT msg, win::WPARAM wp, win::LPARAM lp, win::LRESULT& result) override;

 private:
  struct Mark {
    int64_t id = 0;
    int64_t createTime = 0;
    double price = 0;
    gfx::CRect labelRect;
    gfx::CRect buttonRect;
    bool selected = false;
    int direction = 1;
    int kind = 0;  // 1 alert, 0 position
    std::wstring label;
    std::string code;
  };

  bool DrawingToolsEnabled() const;
  void MoveCrosshairTo(int cross);
  int DividerAt(gfx::CPoint pt) const;
  int SelectionHit(gfx::CPoint pt) const;
  bool SelectionDragStep(int x);
  bool MarkClicks(gfx::CPoint pt);
  // What the pointer is over: a marker's label, button or line (hit), with the tooltip it shows
  // there (empty for none) and the area the tip belongs to.
  struct MarkTip {
    bool hit = false;
    std::wstring text;
    gfx::CRect area;
    int64_t id = 0;
    bool hand = false;  // quick-trade markers keep the arrow
  };
  bool QuickMarkClicks(gfx::CPoint pt);
  MarkTip MarkHover(gfx::CPoint pt) const;
  void ShowMarkTip(const MarkTip& tip, win::UINT msg, unsigned flags, gfx::CPoint pt);
  void DrawMarkLines(gfx::CDC* dc, std::vector<Mark>& marks, bool alerts);
  void DrawSelection(gfx::CDC* dc);
  void DrawTradeBar(gfx::CDC* dc);
  void DrawValueBox(gfx::CDC* dc);
  void DrawQuickMarks(gfx::CDC* dc);
  void DrawPriceLine(gfx::CDC* dc);
  // A trade box's price as it is drawn, and where.
  struct ShownPrice {
    std::wstring text;
    gfx::COLORREF color = 0;
    bool operator==(const ShownPrice&) const = default;
  };
  ShownPrice TradePrice(int side) const;
  gfx::CRect TradeValueRect(int side) const;
  void DrawReferenceLine(gfx::CDC* dc);
  // Where the bid's line with its tag and the copied side's live line with its tag go at y.
  gfx::CRect PriceLineArea(int y) const;
  gfx::CRect LivePriceArea(int y) const;
  // The ask's line while a down quick trade is marked: its tag (as wide as a text of `width`
  // beside the bid's at bidY, -1 when that is not drawn) and the area both take.
  bool MarksDownTrade() const;
  void DrawAskLine(gfx::CDC* dc);
  gfx::CRect AskTagArea(int askY, int bidY, int width) const;
  gfx::CRect AskLineArea(int askY, int bidY) const;

  bool quickMode_;
  std::unique_ptr<CKLineToolsPanel> toolsPanel_;
  std::unique_ptr<CDrawToolManager> toolManager_;
  std::wstring indicatorNames_[6] = {L"MA", L"MACD", L"KDJ", L"RSI", L"ATR", L"CCI"};
  int paneCount_ = 0;
  CChartEx* clickedPane_ = nullptr;
  CChartEx* dividerPanes_[2] = {nullptr, nullptr};
  gfx::CPoint dragStart_{-1, -1};
  int panAnchorX_ = -1;
  int selectionDrag_ = 0;
  gfx::CPoint selectionPress_{-1, -1};
  int selectionSaved_[2] = {-1, -1};
  bool panByAxis_ = true;
  int marginLeft_ = 0;
  int marginRight_ = 75;
  int goodsId_ = 0;
  std::string referencePrice_;
  int referenceMode_ = 0;
  int64_t selectedQuick_ = 0;
  std::vector<Mark> positionMarks_;
  std::vector<Mark> alertMarks_;
  std::vector<ChartQuickPosition> quickMarks_;
  std::vector<QuickArea> quickAreas_;
  gfx::CRect tradeButtons_[2];
  ShownPrice tradeShown_[2];  // the prices in them as drawn last
  std::wstring tradeLabels_[2];
  gfx::CRect valueBox_;
  gfx::CRect priceLineDrawn_, livePriceDrawn_;
  gfx::CRect askLineDrawn_, askTag_;
  bool mouseInside_ = false;
  int menuPane_ = -1;
  kit::IToolTip* tip_ = nullptr;  // the markers' tooltip, from the application's factory
};

}  // namespace chart
