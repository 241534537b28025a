/*
 * Turns keys, wheel, mouse and window messages into changes of the visible bars, the crosshair,
 * the pane heights and the selected range, then asks the base block to repaint. Visible range and
 * crosshair live in the context, so handlers change it first and invalidate after: the whole chart
 * when range or layout moved, only the overlay when crosshair or selection did. A left press
 * chooses one gesture and records it in dragState_ or selectionDrag_; mouse moves carry it on and
 * the release ends it. Context updates arrive through OnUpdated, which is heard only while the
 * block is registered as a listener.
 */
#include "chart/BlockKLine.h"

#include "platform/kit/IToolTip.h"
#include "platform/kit/SApplication.h"

#include <algorithm>
#include <cmath>

#include "base/AppServices.h"
#include "chart/ChartColors.h"
#include "chart/ChartHooks.h"
#include "chart/ChartEx.h"
#include "chart/ChartKLineContext.h"
#include "chart/KLineToolsPanel.h"
#include "drawtool/CDrawToolManager.h"
#include "platform/kit/controls/SMenu.h"
#include "platform/win/Input.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/IGoods.h"

namespace chart {

namespace {

// Sign-in reloads bars, indicators and drawings; sign-out clears the selected range and drops the
// drawings.
constexpr win::UINT WM_SIGNED_IN = 3100;
constexpr win::UINT WM_SIGNED_OUT = 3112;
constexpr win::UINT WM_INDICATOR_OPTIONS_CHANGED = 3194;
// The drawing-tool palette's messages, forwarded by the window that hosts the chart.
constexpr win::UINT WM_DRAWTOOL_COMMAND = 3031;
constexpr win::UINT WM_DRAWTOOL_NOTIFY = 3032;
// The drawing tools: a pending text dropped or kept (wParam: drop), and the theme broadcast.
constexpr win::UINT WM_DRAWTOOL_CANCEL = 1912;
constexpr win::UINT WM_THEME_CHANGED_MSG = 1038;

// The high bit tells that the key is down at this moment; the low bits must be masked off because
// they say something else.
bool CtrlHeld() { return (win::GetAsyncKeyState(win::VK_CONTROL) & 0x8000) != 0; }

}  // namespace

// The tools panel must exist before the tool manager, which keeps working through the raw pointer
// it is given here. The context goes into context_ first, so both already find it in the block.
CBlockKLine::CBlockKLine(bool quickMode, XHttpClient* http, XNetClient* quotes) : quickMode_(quickMode) {
  auto context = std::make_unique<CChartKLineContext>(http, quotes);
  context->SetShowHighLow(1);
  // The end of a visible range is exclusive: 0 to 90 shows bars 0 to 89, which is why other
  // methods use the end less one as the last bar.
  context->SetVisibleRange(0, 90);
  context->SetVisibleCount(90);
  context->SetKLineType(4);
  context->SetHostBlock(this);
  context_ = std::move(context);
  toolsPanel_ = std::make_unique<CKLineToolsPanel>(*this);
  toolManager_ = std::make_unique<CDrawToolManager>(toolsPanel_.get());
}

// The block is taken off the context's listeners before anything is torn down, so no update can
// reach it half destroyed. Panes are owned through raw pointers and deleted here; clearing the
// list keeps later clean-up from meeting them again.
CBlockKLine::~CBlockKLine() {
  if (tip_)
    if (kit::IToolTipFactory* factory = kit::SApplication::Get().GetToolTipFactory()) factory->DestroyToolTip(tip_);
  if (context_) context_->RemoveListener(this);
  toolManager_.reset();
  for (CChartEx* pane : panes_) delete pane;
  panes_.clear();
  mainPane_ = nullptr;
}

// The downcast holds because the constructor stores a CChartKLineContext in context_.
CChartKLineContext* CBlockKLine::GetKLineContext() const { return static_cast<CChartKLineContext*>(context_.get()); }

// Needs the window, which tooltip and context are bound to. Panes left from an earlier run are
// deleted first, so running it again builds a fresh set instead of adding to the old one.
void CBlockKLine::OnInit() {
  if (kit::IToolTipFactory* factory = kit::SApplication::Get().GetToolTipFactory(); factory && !tip_)
    tip_ = factory->CreateToolTip(hwnd_);
  context_->SetOwner(hwnd_);
  context_->AddListener(this);
  for (CChartEx* pane : panes_) delete pane;
  panes_.clear();
  mainPane_ = nullptr;
  // paneCount_ must agree with the panes really held, since SetPaneCount returns at once when the
  // wanted number equals it. It is therefore put back to 1 below when the chart mode allows no
  // second pane.
  paneCount_ = 2;
  CChartEx* main = AddPane(true);
  main->SetWeight(30);
  main->SetIndicator(indicatorNames_[0]);
  if (context_->GetChartMode() == 0) {
    CChartEx* second = AddPane(false);
    second->SetWeight(10);
    second->SetIndicator(indicatorNames_[1]);
  } else {
    paneCount_ = 1;
  }
  LayoutPanes();
  // These layouts show the main pane alone. In a chart mode other than 0 the count is already 1
  // and the call does nothing.
  if (options_.compact || options_.singlePane || options_.fixedCrosshair) SetPaneCount(1);
  SetDisplayOptions(options_);
  if (options_.fixedCrosshair) ShowCrosshair(true);
}

bool CBlockKLine::DrawingToolsEnabled() const { return context_ && context_->IsFullKLineMode(); }

// ---- set-up ------------------------------------------------------------------------------------

bool CBlockKLine::SetGoods(int goodsId) {
  // Returns true only when the instrument really changed; the same id leaves crosshair, marks and
  // results untouched.
  if (goodsId == goodsId_) return false;
  context_->SetShowPrice(0);
  SetMousePoint(false, -1, -1);
  HideStatistics();
  positionMarks_.clear();
  alertMarks_.clear();
  quickMarks_.clear();
  // Results worked out from the old instrument's bars are dropped before the context switches, so
  // they cannot be shown against the new ones.
  for (CChartEx* pane : panes_) {
    pane->DropResult();
    pane->Relayout();
  }
  goodsId_ = goodsId;
  goodsId_ = goodsId;
  context_->SetGoods(goodsId);
  context_->SetCrossIndex(-1);
  context_->SetHoverIndex(-1);
  for (CChartEx* pane : panes_) pane->Reset();
  CBlockChart::Invalidate();
  return true;
}

// Even with an unchanged period this turns the crosshair off, hides the statistics and repaints;
// only a real change resets the zoom to 100 bars and asks for data.
void CBlockKLine::SetPeriod(int period) {
  context_->SetShowPrice(0);
  HideStatistics();
  if (period != context_->GetPeriod()) {
    context_->SetPeriod(period);
    context_->SetVisibleCount(100);
    // A hidden chart asks for nothing here; OnShow requests the bars when it appears.
    if (hwnd_ && win::IsWindowVisible(hwnd_)) StartData();
  }
  context_->SetShowHighLow(period != 0);
  CBlockChart::Invalidate();
}

void CBlockKLine::SetKLineType(short type) {
  GetKLineContext()->SetKLineType(type);
  CBlockChart::Invalidate();
}

void CBlockKLine::SetIndicatorName(int pane, const std::wstring& name) {
  // Six names are remembered whether or not their panes exist. With two panes, a name for index 3
  // is only stored, and SetPaneCount(4) later gives it to the fourth pane.
  if (pane < 0 || pane >= 6) return;
  indicatorNames_[pane] = name;
  if (pane < static_cast<int>(panes_.size())) panes_[pane]->SetIndicator(name);
}

// Adds or removes panes at the bottom until n are left, then hands out the indicators again. With
// n at least 1 the first pane survives a reduction.
void CBlockKLine::SetPaneCount(int n) {
  if (n == paneCount_ || n < 1) return;
  // What the trader chose on a pane's head bar stays with the pane, also across a removal.
  for (size_t i = 0; i < std::min<size_t>(panes_.size(), 6); ++i) {
    const std::wstring shown = panes_[i]->GetIndicatorName();
    if (!shown.empty()) indicatorNames_[i] = shown;
  }
  while (static_cast<int>(panes_.size()) > n) RemovePane(panes_.back());
  // Heights set by dragging a divider are given up here: the first pane returns to weight 30 and
  // the others to 10.
  for (size_t i = 0; i < panes_.size(); ++i) panes_[i]->SetWeight(i == 0 ? 30 : 10);
  while (static_cast<int>(panes_.size()) < n) {
    CChartEx* pane = AddPane(panes_.empty());
    // The new pane is already counted, so a size of 1 means it is the first and gets the main
    // weight.
    pane->SetWeight(panes_.size() == 1 ? 30 : 10);
  }
  for (int i = 0; i < std::min(n, 6); ++i) {
    panes_[i]->SetIndicator(indicatorNames_[i]);
    panes_[i]->Reset();
  }
  paneCount_ = n;
  // The pane clicked last may have just been deleted, so the pointer must not outlive this call.
  clickedPane_ = nullptr;
  LayoutPanes();
  context_->NotifyDataChanged();
  CBlockChart::Invalidate();
}

void CBlockKLine::ShowCrosshair(bool on) {
  context_->SetShowPrice(on ? 1 : 0);
  CBlockChart::Invalidate(false);
}

void CBlockKLine::ZoomIn() {
  context_->ZoomIn();
  CBlockChart::Invalidate();
}

void CBlockKLine::ZoomOut() {
  context_->ZoomOut();
  CBlockChart::Invalidate();
}

// Bars are requested again only with full; indicators and drawings are renewed either way.
void CBlockKLine::Reload(bool full) {
  if (full) context_->RequestBars();
  for (CChartEx* pane : panes_) pane->Recalculate();
  toolManager_->ResetKey();
  toolManager_->RemoveTool(nullptr);
  toolManager_->LoadDrawings();
}

void CBlockKLine::StartData() {
  // Registered before the request, so that not even an immediate answer is missed.
  context_->AddListener(this);
  context_->RequestBars();
}

void CBlockKLine::StopData() {
  // The reverse of StartData: the block stops listening first, so cancelling cannot call back into
  // it.
  context_->RemoveListener(this);
  context_->CancelRequest();
}

void CBlockKLine::LayoutPanes() {
  // Without a window there is no area to divide; SetPaneCount may get here that early.
  if (!hwnd_) return;
  leftMargin_ = marginLeft_;
  rightMargin_ = marginRight_;
  CBlockChart::LayoutPanes();
}

// The listener callback. It uses InvalidateData rather than a full Invalidate, so a new quote
// repaints only what it changed.
void CBlockKLine::OnUpdated() {
  if (context_ && context_->GetChartMode() == 0 && toolManager_) toolManager_->LoadDrawings();
  if (statBox_ && statBox_->IsVisible()) statBox_->Refresh();
  InvalidateData();
}

// ---- keys --------------------------------------------------------------------------------------

void CBlockKLine::MoveCrosshairTo(int cross) {
  // Puts the crosshair on the close of a bar and gives the pointer, anchor and hover state the
  // same place, as if the mouse were there. Callers must set the visible range first, because the
  // x position is computed from it.
  const int y = mainPane_ ? mainPane_->ValueToYClamped(context_->GetClose(cross)) : 0;
  const gfx::CPoint pt(context_->IndexToX(cross), y);
  mousePos_ = pt;
  context_->SetCursorPos(pt);
  context_->SetAnchorPos(pt);
  context_->SetCrossIndex(cross);
  context_->SetHoverIndex(cross);
}

bool CBlockKLine::OnKeyDown(unsigned key, unsigned extra) {
  if (DrawingToolsEnabled() && toolManager_->OnKeyEvent(hwnd_, 5, key)) return true;
  if (!context_) return false;
  const int count = context_->GetBarCount();
  const int visibleCount = context_->GetVisibleCount();
  // Jumps to the first or last screenful, keeping the zoom. With 500 bars and 100 visible, End
  // shows 400 to 500. With only 60 bars the range would start at -40, so nothing moves, yet the
  // key still counts as handled.
  if (CtrlHeld() && (key == win::VK_HOME || key == win::VK_END)) {
    int begin = 0, end = visibleCount;
    if (key == win::VK_END) {
      end = count;
      begin = count - visibleCount;
    }
    if (begin >= 0 && end <= count) {
      context_->SetVisibleRange(begin, end);
      context_->CheckHistory(context_->GetVisibleBegin());
      CBlockChart::Invalidate();
      UpdateNow();
    }
    return true;
  }
  if (key == win::VK_LEFT || key == win::VK_RIGHT) {
    const int step = CtrlHeld() ? 5 : 1;
    int cross = context_->GetCrossIndex();
    int begin = context_->GetVisibleBegin(), end = context_->GetVisibleEnd();
    const int oldEnd = end;
    const bool left = key == win::VK_LEFT;
    // With the crosshair off, the first press brings it in at an edge of the view: Left at the
    // last visible bar, or the last bar held if that comes earlier, Right at the first visible
    // one.
    if (cross == -1 || !context_->GetShowPrice()) {
      cross = left ? (count < end - 1 ? count - 1 : end - 1) : begin;
    } else if (left) {
      if (cross > 0) cross = std::max(cross - step, 0);
    } else if (cross != count - 1) {
      cross = std::min(cross + step, count - 1);
    }
    // A step beyond the view scrolls it by the same step. With 400 to 500 visible of 600 bars and
    // the crosshair on 499, Ctrl+Right gives bar 504, so the range becomes 405 to 505.
    if (cross < begin) end -= step;
    else if (cross > end - 1) end += step;
    end = std::min(end, count);
    begin = std::max(end - visibleCount, 0);
    // After a scroll the crosshair sits on the edge bar. This matters when it was far outside:
    // from bar 100 with 400 to 500 visible, Left shows 399 to 499 and puts it on 399, not 99.
    if (end != oldEnd) cross = left ? begin : end - 1;
    context_->SetShowPrice(1);
    if (end != oldEnd) {
      context_->SetVisibleRange(begin, end);
      context_->CheckHistory(begin);
    }
    MoveCrosshairTo(cross);
    CBlockChart::Invalidate(end != oldEnd);
    return true;
  }
  if (key == win::VK_HOME || key == win::VK_END) {
    // Without Ctrl these keys stay inside the visible range, so only the overlay needs painting.
    const int cross = key == win::VK_HOME ? context_->GetVisibleBegin() : context_->GetVisibleEnd() - 1;
    context_->SetShowPrice(1);
    MoveCrosshairTo(cross);
    CBlockChart::Invalidate(false);
    return true;
  }
  if (key == win::VK_UP) {
    skipMove_ = 1;
    ZoomIn();
    // Painted at once, so that each repeat of a held key is seen instead of waiting for the queue
    // to run empty.
    UpdateNow();
    return true;
  }
  if (key == win::VK_DOWN) {
    skipMove_ = 0;
    ZoomOut();
    UpdateNow();
    return true;
  }
  if (key == win::VK_ESCAPE) {
    if (!context_->GetShowPrice()) return false;
    context_->SetShowPrice(0);
    SetMousePoint(false, -1, -1);
    CBlockChart::Invalidate(false);
    return true;
  }
  if (key == win::VK_SPACE) return true;
  // Keys the chart has no use for go to the parent, with Page Up and Page Down turned into Up and
  // Down. Code 229 becomes Up when extra is 51 and Down otherwise.
  unsigned forwarded = key;
  if (key == 229) forwarded = extra == 51 ? win::VK_UP : win::VK_DOWN;
  else if (key == win::VK_PRIOR) forwarded = win::VK_UP;
  else if (key == win::VK_NEXT) forwarded = win::VK_DOWN;
  win::SendMessage(win::GetParent(hwnd_), WM_CHART_UNHANDLED_KEY, forwarded, 0);
  return false;
}

bool CBlockKLine::OnKeyUp(unsigned key) {
  if (context_->GetChartMode() == 0 && key >= 35 && key <= 40) {
    CBlockChart::Invalidate(false);
    return true;
  }
  return false;
}

bool CBlockKLine::OnWheel(unsigned, int delta, gfx::CPoint) {
  // The delta is read as a signed 16-bit value, so a raw 65416 counts as -120 and zooms out.
  if (static_cast<int16_t>(delta) > 0) ZoomIn();
  else ZoomOut();
  return true;
}

// ---- mouse -------------------------------------------------------------------------------------

int CBlockKLine::DividerAt(gfx::CPoint pt) const {
  // Returns the index of the pane above the divider, or -1. The grip is four pixels high: with a
  // bottom of 300 it covers y 299 to 302. The last pane is left out, so a pane with the next index
  // exists for every hit.
  for (size_t i = 0; i + 1 < panes_.size(); ++i) {
    if (!panes_[i]->IsVisible()) continue;
    const gfx::CRect& r = panes_[i]->GetRect();
    if (pt.x >= r.left && pt.x < r.right && pt.y >= r.bottom - 1 && pt.y < r.bottom + 3) return static_cast<int>(i);
  }
  return -1;
}

// Returns 1 for the begin edge, 2 for the end edge, 3 for the inside and 0 for a miss. Edges catch
// three pixels to either side, and the begin edge wins when both are that near.
int CBlockKLine::SelectionHit(gfx::CPoint pt) const {
  if (selectBegin_ < 0 || selectEnd_ < 0 || !mainPane_) return 0;
  const gfx::CRect& r = mainPane_->GetRect();
  if (pt.y < r.top || pt.y > r.bottom) return 0;
  const int x1 = context_->IndexToX(selectBegin_), x2 = context_->IndexToX(selectEnd_);
  if (std::abs(pt.x - x1) <= 3) return 1;
  if (std::abs(pt.x - x2) <= 3) return 2;
  if (pt.x > x1 && pt.x < x2) return 3;
  return 0;
}

bool CBlockKLine::SelectionDragStep(int x) {
  if (selectionDrag_ <= 0 || selectionPress_.x == -1) return false;
  const double w = context_->GetBarWidth();
  if (w <= 0) return false;
  // Whole bars since the press, added to the range saved then, so rounding does not build up over
  // many moves. At a bar width of 8, 15 pixels give 1 and are ignored as jitter, while 16 give 2.
  const int n = static_cast<int>((x - selectionPress_.x) / w);
  if (std::abs(n) <= 1) return false;
  const int vb = context_->GetVisibleBegin(), ve = context_->GetVisibleEnd();
  if (selectionDrag_ == 1) {
    const int g = n + selectionSaved_[0];
    // The begin stays between the first visible bar and the bar before the end, so the two edges
    // cannot cross.
    selectBegin_ = g < vb ? vb : g >= selectEnd_ ? selectEnd_ - 1 : g;
  } else if (selectionDrag_ == 2) {
    const int g = n + selectionSaved_[1];
    selectEnd_ = g >= ve ? ve - 1 : (g > selectBegin_ ? g : selectBegin_ + 1);
  } else {
    // Moving the whole range keeps its length by shifting both ends back at a limit. With 400 to
    // 500 visible, 405 to 425 moved by -10 gives 395 to 415 and ends as 400 to 420.
    int s = selectionSaved_[0] + n, e = selectionSaved_[1] + n;
    if (s < vb) {
      e += vb - s;
      s = vb;
    }
    if (e > ve - 1) {
      s -= e - (ve - 1);
      e = ve - 1;
    }
    selectBegin_ = s;
    selectEnd_ = e;
  }
  CBlockChart::Invalidate(false);
  UpdateNow();
  return true;
}

void CBlockKLine::OnMouseMove(unsigned flags, int x, int y) {
  const gfx::CPoint pt(x, y);
  mouseInside_ = true;
  // An exact comparison: with Ctrl or Shift held as well, the flags differ and this branch is not
  // taken.
  if (flags == win::MK_LBUTTON) {
    if (toolManager_->IsBusy()) {
      toolManager_->OnMouseEvent(hwnd_, 4, flags, x, y);
      return;
    }
    if (selectionDrag_ > 0) {
      SelectionDragStep(x);
      return;
    }
  }
  const MarkTip tip = MarkHover(pt);
  ShowMarkTip(tip, win::WM_MOUSEMOVE, flags, pt);
  // Over a mark the move ends here, so the crosshair stays where it was.
  if (tip.hit) return;
  if (dragState_ == 1) {
    if (panAnchorX_ == -1) return;
    const double w = context_->GetBarWidth();
    const int n = w > 0 ? static_cast<int>((panAnchorX_ - x) / w) : 0;
    if (std::abs(n) > 1) {
      // The anchor moves only after a step of more than one bar, so slow movements add up until
      // they count. Dragging left gives a positive n and shows later bars: from 300 to 280 at
      // width 8 the range moves on by 2.
      panAnchorX_ = x;
      const int end = context_->GetVisibleEnd() + n, begin = end - context_->GetVisibleCount();
      // A step past either end of the data is refused whole rather than shortened.
      if (begin >= 0 && end <= context_->GetBarCount()) {
        context_->SetVisibleRange(begin, end);
        CBlockChart::Invalidate();
        UpdateNow();
      }
    }
    return;
  }
  if (flags == win::MK_LBUTTON || panes_.empty()) {
    // While a divider is dragged only the overlay follows the mouse; the panes keep their size
    // until the button is released.
    if (dragState_ == 2) {
      mousePos_ = pt;
      CBlockChart::Invalidate(false);
    }
    return;
  }
  if (DividerAt(pt) >= 0) return;
  CBlockChart::OnMouseMove(flags, x, y);
  // Drawing tools: the delete mode's hover mark follows the mouse.
  if (DrawingToolsEnabled()) toolManager_->OnMouseEvent(hwnd_, 4, flags, x, y);
}

// The order of the tests is the priority: trade boxes, marks, drawing tools, panning, dividers,
// the selected range, and last the base block's press with the crosshair toggle. Each one that
// takes the press returns.
void CBlockKLine::OnLButtonDown(unsigned flags, int x, int y) {
  const gfx::CPoint pt(x, y);
  win::SetFocus(hwnd_);
  IGoods* goods = context_->GetGoods();
  if (options_.topBarMode == 1 && options_.tradeButtons && goods && goods->GetTradeFlag()) {
    for (int i = 0; i < 2; ++i) {
      if (tradeButtons_[i].PtInRect(pt)) {
        // The first box sells at the bid, the second buys at the ask (DrawTradeBar).
        if (OrderDialogOpener()) OrderDialogOpener()(hwnd_, goods->GetCode(), i == 1);
        return;
      }
    }
  }
  if (MarkClicks(pt)) return;
  // Posted as a notice to the parent only; the press is still handled here.
  if (options_.compact) win::PostMessage(win::GetParent(hwnd_), win::WM_LBUTTONDOWN, 0, 0);
  if (DrawingToolsEnabled() && toolManager_->OnMouseEvent(hwnd_, 1, flags, x, y)) {
    context_->SetShowPrice(0);
    return;
  }
  clickedPane_ = PaneAt(pt);
  const bool onTimeAxis = timeBar_ && timeBar_->GetRect().PtInRect(pt);
  if (panByAxis_ && ((clickedPane_ && clickedPane_ != mainPane_) || onTimeAxis)) {
    context_->SetShowPrice(0);
    dragState_ = 1;
    // Capture keeps moves and the release coming when the mouse leaves the window, without which
    // the drag would not end.
    win::SetCapture(hwnd_);
    dragStart_ = pt;
    // Snapped to the position of the pressed bar, so steps are counted from the bar and not from
    // the pixel hit.
    panAnchorX_ = context_->IndexToX(context_->XToIndex(x));
    return;
  }
  if (context_->GetChartMode() == 0) {
    const int divider = DividerAt(pt);
    if (divider >= 0) {
      dividerPanes_[0] = panes_[divider];
      dividerPanes_[1] = panes_[divider + 1];
      win::SetCapture(hwnd_);
      dragState_ = 2;
      dragStart_ = pt;
      mousePos_ = pt;
      return;
    }
  }
  dividerPanes_[0] = dividerPanes_[1] = nullptr;
  const int hit = SelectionHit(pt);
  if (hit) {
    context_->SetShowPrice(0);
    selectionDrag_ = hit;
    win::SetCapture(hwnd_);
    selectionPress_ = pt;
    // SelectionDragStep measures every move from these values.
    selectionSaved_[0] = selectBegin_;
    selectionSaved_[1] = selectEnd_;
    return;
  }
  selectionDrag_ = 0;
  // Read before the base handler runs, so the toggle goes by the state the user saw when pressing.
  const bool wasOn = context_->GetShowPrice() != 0;
  CBlockChart::OnLButtonDown(flags, x, y);
  if (clickedPane_ == mainPane_ && options_.clickCrosshair && rangeStart_ < 0) {
    context_->SetShowPrice(wasOn ? 0 : 1);
    // CrossBarAt needs at least one bar. The crosshair takes its x from the bar but keeps the y of
    // the click.
    if (!wasOn && PaneAt(pt) && context_->GetBarCount() > 0) {
      const int idx = CrossBarAt(x);
      context_->SetCrossIndex(idx);
      context_->SetHoverIndex(idx);
      context_->SetCursorPos(pt);
      context_->SetAnchorPos(pt);
      mousePos_ = gfx::CPoint(context_->IndexToX(idx), y);
    }
    CBlockChart::Invalidate(false);
  }
}

// A selection drag just ends, without reaching the tools or the base block; otherwise the tools
// come first, then the divider, the pan and the base handler.
void CBlockKLine::OnLButtonUp(unsigned flags, int x, int y) {
  if (selectionDrag_ == 0) {
    if (toolManager_->OnMouseEvent(hwnd_, 2, flags, x, y)) return;
    if (dragState_ == 2) {
      dragState_ = -1;
      win::ReleaseCapture();
      const int dy = y - dragStart_.y;
      CChartEx* upper = dividerPanes_[0];
      CChartEx* lower = dividerPanes_[1];
      if (upper && lower) {
        int total = 0;
        for (CChartEx* p : panes_) total += p->GetWeight();
        gfx::CRect ur = upper->GetRect(), lr = lower->GetRect();
        // A divider never leaves less than 30 pixels to either pane.
        const int moved = std::clamp(dy, -(ur.Height() - 30), lr.Height() - 30);
        ur.bottom += moved;
        lr.top += moved;
        upper->SetRect(ur);
        lower->SetRect(lr);
        const int area = plotRect_.Height();
        // Turns the dragged heights back into weights so that later layouts keep them, and avoids
        // dividing by a zero height. With weights 30 and 10 on 400 pixels, moving the divider up
        // 100 leaves 200 each, hence 20 and 20.
        if (area > 0) {
          upper->SetWeight(total * ur.Height() / area);
          lower->SetWeight(total * lr.Height() / area);
        }
        for (CChartEx* p : panes_) {
          p->DropResult();
          p->Relayout();
        }
        context_->NotifyDataChanged();
      }
      dividerPanes_[0] = dividerPanes_[1] = nullptr;
      CBlockChart::Invalidate();
      UpdateNow();
      return;
    }
    if (dragState_ == 1) {
      dragState_ = -1;
      win::ReleaseCapture();
      // Left to the end of the pan, so it runs once and not at every step.
      context_->CheckHistory(context_->GetVisibleBegin());
      return;
    }
    CBlockChart::OnLButtonUp(flags, x, y);
    return;
  }
  selectionDrag_ = 0;
  selectionPress_ = gfx::CPoint(-1, -1);
  win::ReleaseCapture();
}

void CBlockKLine::OnDoubleClick(unsigned flags, int x, int y) {
  if (DrawingToolsEnabled() && toolManager_->OnMouseEvent(hwnd_, 3, flags, x, y)) return;
  CBlockChart::OnDoubleClick(flags, x, y);
}

bool CBlockKLine::OnSetCursor() {
  win::POINT p;
  win::GetCursorPos(&p);
  win::ScreenToClient(hwnd_, &p);
  const gfx::CPoint pt(p.x, p.y);
  // Drawing tools: their cursor first; while one is armed or drawn the chart's own stays away.
  if (DrawingToolsEnabled()) {
    const int toolCursor = toolManager_->GetCursor(pt.x, pt.y);
    // The arrow means the tools have no cursor of their own here, so the chart's tests go on.
    if (toolCursor != win::IDC_ARROW) {
      win::SetCursor(win::LoadCursor(toolCursor));
      return true;
    }
    if (toolManager_->IsBusy()) return true;
  }
  // Tested in order of priority, the gesture in progress along with the hover test, so a drag
  // keeps its cursor when the mouse slips off the grip.
  int cursor = 0;
  if (options_.topBarMode == 1 && (tradeButtons_[0].PtInRect(pt) || tradeButtons_[1].PtInRect(pt))) cursor = win::IDC_HAND;
  else if (MarkHover(pt).hand) cursor = win::IDC_HAND;
  else if (dragState_ == 1 || (panByAxis_ && timeBar_ && timeBar_->GetRect().PtInRect(pt))) cursor = win::IDC_SIZEWE;
  else if (dragState_ == 2 || DividerAt(pt) >= 0) cursor = win::IDC_SIZENS;
  else if (selectionDrag_ == 3 || SelectionHit(pt) == 3) cursor = win::IDC_SIZEALL;
  else if (selectionDrag_ > 0 || SelectionHit(pt) > 0) cursor = win::IDC_SIZEWE;
  if (!cursor) return false;
  win::SetCursor(win::LoadCursor(cursor));
  return true;
}

void CBlockKLine::OnTimer(win::UINT_PTR id) {
  if (id == kRetryTimer) {
    // Window timers repeat until killed; this one is meant to fire once per setting.
    win::KillTimer(hwnd_, kRetryTimer);
    context_->RequestBars();
  }
}

void CBlockKLine::OnShow(bool shown) {
  if (shown) {
    context_->RequestBars();
  } else {
    // A hidden chart stops its request and its retry, or the timer would ask for bars again.
    context_->CancelRequest();
    context_->SetShowPrice(0);
    win::KillTimer(hwnd_, kRetryTimer);
  }
}

void CBlockKLine::OnKillFocus() {
  // Released only when this window holds it, so another window's capture is left alone.
  if (win::GetCapture() == hwnd_) win::ReleaseCapture();
  dragState_ = -1;
  win::ClipCursor(nullptr);
  win::PostMessage(win::GetParent(hwnd_), WM_CHART_LOST_FOCUS, 0, 0);
}

bool CBlockKLine::OnChartMessage(win::UINT msg, win::WPARAM wp, win::LPARAM lp, win::LRESULT& result) {
  result = 0;
  switch (msg) {
    case WM_CHART_SET_PERIOD: SetPeriod(static_cast<int>(wp)); return true;
    case WM_CHART_ZOOM_OUT: ZoomOut(); return true;
    case WM_CHART_ZOOM_IN: ZoomIn(); return true;
    case WM_SIGNED_IN: Reload(true); return true;
    case WM_SIGNED_OUT:
      ClearSelection();
      toolManager_->DropDrawings();
      return true;
    case WM_INDICATOR_OPTIONS_CHANGED:
      for (CChartEx* pane : panes_) {
        // Settings are read anew before the calculation that uses them.
        pane->ReloadIndicatorSettings();
        pane->Recalculate();
      }
      return true;
    case WM_SELECT_SYMBOL:
      // Only a zero lParam switches the instrument, but the message counts as handled either way.
      if (lp == 0) SetGoods(static_cast<int>(wp));
      return true;
    case WM_DRAWTOOL_COMMAND:
    case WM_DRAWTOOL_NOTIFY:
      toolManager_->OnToolbarCommand(0, msg, lp);
      return true;
    case WM_THEME_CHANGED_MSG:
      toolManager_->RefreshToolColors();
      // Returns false although the colours were refreshed, so the message is not reported as used
      // up.
      return false;
    case WM_DRAWTOOL_CANCEL:
      result = toolManager_->CancelPending(hwnd_, static_cast<int>(wp));
      return true;
    case win::WM_RBUTTONDBLCLK:
      // A right double-click goes to the tools first and then acts like a left one, but only where
      // clicks control the crosshair.
      if (!toolManager_->OnMouseEvent(hwnd_, 3, 0, win::GET_X_LPARAM(lp), win::GET_Y_LPARAM(lp)) && options_.clickCrosshair)
        OnDoubleClick(0, win::GET_X_LPARAM(lp), win::GET_Y_LPARAM(lp));
      return true;
    default:
      return false;
  }
}

void CBlockKLine::DrawTools(gfx::CDC* dc) {
  if (DrawingToolsEnabled()) toolManager_->Draw(dc);
}

}  // namespace chart
