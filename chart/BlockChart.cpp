#include "chart/BlockChart.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "base/AppServices.h"
#include "chart/BarText.h"
#include "chart/ChartColors.h"
#include "chart/ChartHooks.h"
#include "chart/ChartEx.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/WindowSurface.h"
#include "platform/kit/controls/SMenu.h"
#include "platform/win/Clock.h"
#include "platform/win/Input.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "quote/IGoods.h"

namespace chart {

namespace {

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

}  // namespace

CBlockChart::CBlockChart() = default;

CBlockChart::~CBlockChart() {
  alive_.reset();
  statBox_.reset();
  if (hwnd_ && win::IsWindow(hwnd_)) {
    gfx::UnregisterWindowSurface(hwnd_);
    win::HWND h = hwnd_;
    hwnd_ = nullptr;
    // When its parent is being destroyed the window outlives this object for a moment and
    // still receives its destroy messages: they must not reach the object.
    win::SetWindowProc(h, win::DefWindowProc);
    win::DestroyWindow(h);
  }
  for (CChartEx* pane : panes_) delete pane;
  panes_.clear();
}

win::HWND CBlockChart::Create(win::HWND parent, const gfx::CRect& rect) {
  hwnd_ = win::CreateWindowEx(0, "", "DravikChart", win::WS_CHILD | win::WS_CLIPSIBLINGS | win::WS_CLIPCHILDREN,
                              rect.left, rect.top, rect.Width(), rect.Height(), parent,
                              [this, alive = std::weak_ptr<int>(alive_)](win::HWND h, win::UINT msg, win::WPARAM wp,
                                                                          win::LPARAM lp) {
                                // A parent's destruction may reach the window after the block is gone.
                                if (alive.expired()) return win::DefWindowProc(h, msg, wp, lp);
                                return WindowProc(msg, wp, lp);
                              });
  if (!hwnd_) return nullptr;
  gfx::RegisterWindowSurface(hwnd_, &canvas_);
  win::SendMessage(hwnd_, win::WM_INITDIALOG, 0, 0);
  win::RECT rc;
  win::GetClientRect(hwnd_, &rc);
  OnSize(rc.right, rc.bottom);
  win::ShowWindow(hwnd_, win::SW_SHOW);
  return hwnd_;
}

void CBlockChart::SetChartMode(short mode) {
  if (context_) context_->SetChartMode(mode);
}

void CBlockChart::SetDisplayOptions(const ChartDisplayOptions& options) {
  options_ = options;
  if (context_) context_->SetShowPrice(options_.clickCrosshair && options_.fixedCrosshair ? 1 : context_->GetShowPrice());
  if (mainPane_) mainPane_->SetShowOutputs(options_.mainPaneFlag != 0);
  Invalidate();
}

CChartEx* CBlockChart::AddPane(bool isMain) {
  auto* pane = new CChartEx(isMain ? 1 : 0, context_.get(), hwnd_);
  const bool titles =
      !(options_.mainHeadBar == 0 && options_.tradeButtons == 0 && options_.compact == 0 && options_.singlePane == 0) &&
      !options_.compact;
  pane->SetShowTitle(titles ? 1 : 0);
  if (titles && hwnd_) pane->CreateHead();
  if (isMain) {
    mainPane_ = pane;
    pane->SetShowOutputs(options_.mainPaneFlag != 0);
  }
  panes_.push_back(pane);
  return pane;
}

void CBlockChart::RemovePane(CChartEx* pane) {
  auto it = std::find(panes_.begin(), panes_.end(), pane);
  if (it == panes_.end()) return;
  panes_.erase(it);
  if (mainPane_ == pane) mainPane_ = nullptr;
  delete pane;
}

void CBlockChart::SetMousePoint(bool keep, int x, int y) {
  mousePos_ = gfx::CPoint(x, y);
  if (!keep && context_) {
    context_->SetShowPrice(0);
    context_->SetCrossIndex(-1);
    context_->SetCursorPos({-1, -1});
    context_->SetAnchorPos({-1, -1});
  }
}

// ---- layout ------------------------------------------------------------------------------------

gfx::CRect CBlockChart::GetChartRect() const {
  win::RECT rc{};
  if (hwnd_) win::GetClientRect(hwnd_, &rc);
  gfx::CRect r(rc);
  if (timeAxisShown_) r.bottom -= 20;
  return r;
}

void CBlockChart::LayoutPanes() {
  if (!hwnd_ || !context_) return;
  plotRect_ = GetChartRect();
  int total = 0;
  for (CChartEx* p : panes_) total += p->GetWeight();
  int y = plotRect_.top;
  const int height = plotRect_.Height();
  for (size_t j = 0; j < panes_.size(); ++j) {
    const bool last = j + 1 == panes_.size();
    const int bottom = last ? plotRect_.bottom - 1 : (total > 0 ? height * panes_[j]->GetWeight() / total + y : y);
    panes_[j]->SetRect(gfx::CRect(plotRect_.left, y, plotRect_.right, bottom));
    panes_[j]->SetMargins(leftMargin_, rightMargin_);
    panes_[j]->SetVisible(true);
    y = bottom + 1;
  }
  plotRect_.left += leftMargin_;
  plotRect_.right -= rightMargin_;
  context_->SetPlotRect(plotRect_);
}

void CBlockChart::OnSize(int cx, int cy) {
  if (cx <= 0 || cy <= 0 || !hwnd_) return;
  if (canvas_.IsNull()) canvas_.Create(cx, cy);
  else canvas_.Resize(cx, cy);
  LayoutPanes();
  if (timeBar_) {
    timeBar_->SetRect(gfx::CRect(plotRect_.left, plotRect_.bottom, plotRect_.right,
                                 plotRect_.bottom + (context_ && context_->GetChartMode() == 0 ? timeAxisHeight_ : 20)));
    timeBar_->SetVisible(timeAxisShown_);
  }
  for (CChartEx* p : panes_) p->CalcRange();
  Invalidate();
}

// ---- painting ----------------------------------------------------------------------------------

void CBlockChart::Invalidate(bool full) {
  if (full) staticDirty_ = true;
  overlayDirty_ = true;
  if (hwnd_) win::InvalidateRect(hwnd_, nullptr, win::FALSE);
}

bool CBlockChart::AnyPaneCalculating() const {
  for (CChartEx* pane : panes_)
    if (pane->IsCalculating()) return true;
  return false;
}

namespace {

// Posted to itself: the panes hear of a change after the block, and only then ask for their results.
constexpr win::UINT WM_CHART_DATA_CHANGED = win::WM_USER + 0x3A2;

}  // namespace

void CBlockChart::InvalidateData() {
  if (dataPosted_ || !hwnd_) return;
  dataPosted_ = true;
  win::PostMessage(hwnd_, WM_CHART_DATA_CHANGED, 0, 0);
}

void CBlockChart::OnDataChangedMessage() {
  dataPosted_ = false;
  // The bars are painted with the lines calculated over them, in one repaint.
  if (AnyPaneCalculating()) {
    if (!dataDeferred_) deferredAt_ = win::GetTickCount();
    dataDeferred_ = true;
    return;
  }
  PlanTick();
}

bool CBlockChart::TickArea(std::vector<gfx::CRect>* statics, std::vector<gfx::CRect>* overlay) {
  if (staticDirty_ || canvas_.IsNull() || static_.IsNull() || !context_ || plotRect_.IsRectEmpty()) return false;
  for (CChartEx* pane : panes_) {
    if (!pane->IsVisible()) continue;
    const int first = pane->FirstChangeSincePaint();
    if (first < 0) return false;
    if (const gfx::CRect band = pane->GetTitleBand(); !band.IsRectEmpty()) overlay->push_back(band);
    const int last = std::min(context_->GetVisibleEnd(), context_->GetBarCount()) - 1;
    if (first > last) continue;
    // The columns of the changed bars and of the segment into the first of them, which starts
    // at the bar before, as far as a bar's drawing reaches: a pixel's colour depends only on
    // what is drawn near it, so these columns drawn again come out as a full repaint draws them.
    const int from = std::max(first - 1, context_->GetVisibleBegin());
    const int reach = pane->BarReach();
    const gfx::CRect& r = pane->GetRect();
    const int left = std::max(context_->IndexToX(from) - reach, 0);
    const int right = std::min(context_->IndexToX(last) + reach + 1, canvas_.Width());
    // And only the rows the bars and values moved in.
    int top = r.top, bottom = r.bottom + 1;
    if (int t, b; pane->ChangedRows(from, last, &t, &b)) {
      top = std::max(top, t);
      bottom = std::min(bottom, b);
    }
    if (left < right && top < bottom) statics->push_back(gfx::CRect(left, top, right, bottom));
  }
  LiveAreas(overlay);
  return true;
}

void CBlockChart::PlanTick() {
  dataDeferred_ = false;
  if (!hwnd_) return;
  std::vector<gfx::CRect> area;
  if (!TickArea(&area, &area)) {
    Invalidate(true);
    return;
  }
  // Invalid parts that no tick asked for are somebody else's: the overlay is drawn whole then.
  win::RECT pending{};
  if (win::GetUpdateRect(hwnd_, &pending, win::FALSE)) {
    const gfx::CRect p(pending);
    gfx::CRect both;
    if (!tickPending_ || !(both.IntersectRect(p, tickBounds_) && both == p)) overlayDirty_ = true;
  }
  for (const gfx::CRect& r : area) {
    win::RECT rc{r.left, r.top, r.right, r.bottom};
    win::InvalidateRect(hwnd_, &rc, win::FALSE);
  }
  win::RECT bounds{};
  if (win::GetUpdateRect(hwnd_, &bounds, win::FALSE)) {
    tickBounds_ = gfx::CRect(bounds);
  } else {
    // Nothing changed that is drawn, so no paint comes to bring the head bars up to date, and
    // a paint since the answers were asked for may have handed them a pane emptied for one.
    for (CChartEx* pane : panes_)
      if (pane->IsVisible()) pane->RefreshHead();
  }
  tickPending_ = true;
}

void CBlockChart::UpdateNow() {
  if (hwnd_) win::UpdateWindow(hwnd_);
}

bool CBlockChart::SavePng(const std::string& path) {
  staticDirty_ = true;
  gfx::CDC dc(&canvas_);
  OnDraw(&dc);
  return gfx::SavePng(canvas_, path);
}

namespace {

void CopyPixels(const gfx::Surface& from, gfx::Surface& to, const gfx::CRect& r) {
  const uint32_t* src = from.Bits();
  uint32_t* dst = to.Bits();
  if (!src || !dst || from.Width() != to.Width() || from.Height() != to.Height()) return;
  gfx::CRect c;
  if (!c.IntersectRect(r, gfx::CRect(0, 0, to.Width(), to.Height()))) return;
  const size_t w = static_cast<size_t>(to.Width());
  for (int y = c.top; y < c.bottom; ++y)
    std::memcpy(dst + y * w + c.left, src + y * w + c.left, static_cast<size_t>(c.Width()) * sizeof(uint32_t));
  to.MarkDirty();
}

gfx::CRgn RegionOf(const std::vector<gfx::CRect>& rects) {
  gfx::CRgn region;
  region.CreateRectRgn(0, 0, 0, 0);
  for (const gfx::CRect& r : rects) {
    gfx::CRgn part;
    part.CreateRectRgnIndirect(r);
    region.CombineRgn(&region, &part, gfx::RGN_OR);
  }
  return region;
}

}  // namespace

void CBlockChart::OnDraw(gfx::CDC* dc) {
  if (canvas_.IsNull()) return;
  if (static_.Width() != canvas_.Width() || static_.Height() != canvas_.Height()) {
    static_.Destroy();
    static_.Create(canvas_.Width(), canvas_.Height());
    staticDirty_ = true;
  }
  std::vector<gfx::CRect> statics, overlay;
  if (tickPending_ && !staticDirty_) {
    // What changed since the tick was planned may no longer fit it, or the kept base it draws
    // over may no longer be the one a full repaint draws: then all of it is drawn, and shown
    // once more, since only the tick's area was invalid.
    if (TickArea(&statics, &overlay) && BaseKey() == baseKey_ && KeepBase()) {
      RedrawStatic(statics);
    } else {
      staticDirty_ = true;
      if (hwnd_) win::InvalidateRect(hwnd_, nullptr, win::FALSE);
    }
  }
  const bool tick = tickPending_ && !staticDirty_ && !overlayDirty_;
  tickPending_ = false;
  tickBounds_ = gfx::CRect();
  if (tick) {
    PaintTick(dc, statics, overlay);
    return;
  }
  overlayDirty_ = false;
  if (staticDirty_) {
    staticDirty_ = false;
    ++fullPaints_;
    std::vector<double> key = BaseKey();
    if (key == baseKey_ && baseKept_ && base_.Width() == static_.Width() && base_.Height() == static_.Height()) {
      CopyPixels(base_, static_, gfx::CRect(0, 0, static_.Width(), static_.Height()));
    } else if (key == baseKey_ && KeepBase()) {
      // The same base a second time: kept from now on, copied instead of drawn.
      CopyPixels(base_, static_, gfx::CRect(0, 0, static_.Width(), static_.Height()));
    } else {
      // A new base (a scroll, a zoom, a resize) is drawn where it is shown; the kept copy waits
      // until a tick or the next full repaint asks for it, so a scroll pays no copy for it.
      baseKey_ = std::move(key);
      baseKept_ = false;
      ++basePaints_;
      PaintBase(static_);
    }
    gfx::CDC sdc(&static_);
    if (!plotRect_.IsRectEmpty()) DrawData(&sdc);
    for (CChartEx* pane : panes_) pane->NotePainted();
  } else {
    ++overlayPaints_;
  }
  CopyPixels(static_, canvas_, gfx::CRect(0, 0, canvas_.Width(), canvas_.Height()));
  lastPaintedArea_ = static_cast<int64_t>(canvas_.Width()) * canvas_.Height();
  DrawOverlay(dc);
}

void CBlockChart::RedrawStatic(const std::vector<gfx::CRect>& statics) {
  if (!statics.empty()) {
    // The kept base comes back in the changed columns and the data that reaches into them is
    // drawn again over it, clipped to them, so the pixels come out as a full repaint draws them.
    const gfx::CRgn region = RegionOf(statics);
    for (const gfx::CRect& r : region.Rects()) CopyPixels(base_, static_, r);
    gfx::CDC sdc(&static_);
    sdc.SelectClipRgn(&region);
    DrawData(&sdc);
  }
  for (CChartEx* pane : panes_) pane->NotePainted();
}

void CBlockChart::PaintTick(gfx::CDC* dc, const std::vector<gfx::CRect>& statics, const std::vector<gfx::CRect>& overlay) {
  ++tickPaints_;
  std::vector<gfx::CRect> all = statics;
  all.insert(all.end(), overlay.begin(), overlay.end());
  const gfx::CRgn region = RegionOf(all);
  lastPaintedArea_ = 0;
  for (const gfx::CRect& r : region.Rects()) {
    CopyPixels(static_, canvas_, r);
    lastPaintedArea_ += static_cast<int64_t>(r.Width()) * r.Height();
  }
  dc->SaveDC();
  dc->SelectClipRgn(&region);
  paintArea_ = &region;
  DrawOverlay(dc);
  paintArea_ = nullptr;
  dc->RestoreDC(-1);
}

bool CBlockChart::InPaint(const gfx::CRect& r) const { return !paintArea_ || paintArea_->RectInRegion(r); }

void CBlockChart::DrawPanes(gfx::CDC* dc) {
  DrawBase(dc);
  DrawData(dc);
}

namespace {

// The top edge of a pane and the edge between its plot and its labels.
void DrawPaneEdges(gfx::CDC* dc, const CChartEx* pane, gfx::CPen* pen) {
  gfx::CPen* old = dc->SelectObject(pen);
  const gfx::CRect& r = pane->GetRect();
  dc->MoveTo(r.left, r.top);
  dc->LineTo(r.right, r.top);
  const int axisRight = pane->GetAxisRect().right;
  dc->MoveTo(axisRight, r.top);
  dc->LineTo(axisRight, r.bottom + 1);
  dc->SelectObject(old);
}

}  // namespace

void CBlockChart::DrawBase(gfx::CDC* dc) {
  gfx::CPen pen(gfx::PS_SOLID, 1, ChartColors::Get().Color("line"));
  for (CChartEx* pane : panes_) {
    if (!pane->IsVisible()) continue;
    pane->DrawBaseLayer(dc);
    DrawPaneEdges(dc, pane, &pen);
  }
  if (timeBar_ && context_) {
    timeBar_->SetLabels(context_->GetAxeX().GetLabels());
    gfx::CPen* old = dc->SelectObject(&pen);
    const gfx::CRect& tr = timeBar_->GetRect();
    dc->MoveTo(tr.left - leftMargin_, tr.top);
    dc->LineTo(tr.right + rightMargin_, tr.top);
    dc->SelectObject(old);
    timeBar_->Draw(dc);
  }
}

void CBlockChart::DrawData(gfx::CDC* dc) {
  gfx::CPen pen(gfx::PS_SOLID, 1, ChartColors::Get().Color("line"));
  for (CChartEx* pane : panes_) {
    if (!pane->IsVisible()) continue;
    pane->DrawDataLayer(dc);
    // The edges stay over whatever reaches them, as they were drawn after the data before.
    DrawPaneEdges(dc, pane, &pen);
  }
  if (timeBar_ && context_) {
    gfx::CPen* old = dc->SelectObject(&pen);
    const gfx::CRect& tr = timeBar_->GetRect();
    dc->MoveTo(tr.left - leftMargin_, tr.top);
    dc->LineTo(tr.right + rightMargin_, tr.top);
    dc->SelectObject(old);
  }
}

std::vector<double> CBlockChart::BaseKey() const {
  std::vector<double> key{double(canvas_.Width()), double(canvas_.Height()), double(plotRect_.left),
                          double(plotRect_.top), double(plotRect_.right), double(plotRect_.bottom),
                          double(leftMargin_), double(rightMargin_), double(ChartColors::Get().Generation())};
  for (const CChartEx* pane : panes_) pane->AppendBaseKey(&key);
  if (timeBar_) {
    const gfx::CRect& tr = timeBar_->GetRect();
    key.insert(key.end(), {double(tr.left), double(tr.top), double(tr.right), double(tr.bottom), double(timeBar_->IsVisible())});
  }
  if (context_) {
    for (const AxisLabel& label : context_->GetAxeX().GetLabels()) {
      key.insert(key.end(), {double(label.x), double(label.kind), double(label.time), double(label.text.size())});
      for (wchar_t ch : label.text) key.push_back(double(ch));
    }
  }
  return key;
}

void CBlockChart::PaintBase(gfx::Surface& target) {
  gfx::CDC dc(&target);
  dc.FillSolidRect(gfx::CRect(0, 0, target.Width(), target.Height()), ChartColors::Get().Color("x_chart_background"));
  if (!plotRect_.IsRectEmpty()) DrawBase(&dc);
}

bool CBlockChart::KeepBase() {
  if (baseKept_ && base_.Width() == canvas_.Width() && base_.Height() == canvas_.Height()) return true;
  if (canvas_.IsNull()) return false;
  if (base_.Width() != canvas_.Width() || base_.Height() != canvas_.Height()) {
    base_.Destroy();
    if (!base_.Create(canvas_.Width(), canvas_.Height())) return false;
  }
  ++keptBasePaints_;
  PaintBase(base_);
  baseKept_ = true;
  return true;
}

void CBlockChart::DrawOverlay(gfx::CDC* dc) {
  for (CChartEx* pane : panes_)
    if (pane->IsVisible()) pane->DrawTopLayer(dc, paintArea_);
  DrawTimeTip(dc);
  if (dragState_ == 2) {
    gfx::CPen pen(gfx::PS_SOLID, 1, ChartColors::Get().Color("color_chart_cross_line"));
    gfx::CPen* old = dc->SelectObject(&pen);
    dc->MoveTo(plotRect_.left, mousePos_.y);
    dc->LineTo(plotRect_.right, mousePos_.y);
    dc->SelectObject(old);
  }
  DrawTools(dc);
  DrawMarks(dc);
  tracker_.Draw(dc);
}

CChartEx* CBlockChart::PaneAt(gfx::CPoint pt) const {
  for (CChartEx* pane : panes_) {
    const gfx::CRect& r = pane->GetRect();
    if (pane->IsVisible() && pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y <= r.bottom) return pane;
  }
  return nullptr;
}

void CBlockChart::DrawTimeTip(gfx::CDC* dc) {
  if (!context_ || !context_->GetShowPrice()) return;
  const ChartColors& colors = ChartColors::Get();
  CChartEx* pane = PaneAt(mousePos_);
  if (pane) pane->DrawPriceTip(dc, context_->GetAnchorPos().y, pane->YToValue(context_->GetAnchorPos().y));
  const int hover = context_->GetHoverIndex();
  if (!pane || hover < 0) return;
  const KData* bar = context_->GetBar(hover);
  if (!bar) return;
  const int period = context_->GetPeriod();
  const std::wstring text = period < 2 ? FormatTimeOfDay(bar->start)
                            : period >= 8 ? FormatIsoDate(bar->start)
                                          : FormatShortTime(bar->start);
  gfx::CFont* oldFont = dc->SelectObject(colors.Font("font_number_12"));
  const int w = dc->GetTextExtent(std::wstring_view(text)).cx + 20;
  win::RECT rc{};
  win::GetClientRect(hwnd_, &rc);
  const int cx = context_->IndexToX(hover);
  int left = cx - w / 2;
  if (left + w > plotRect_.right) left = plotRect_.right - w;
  if (left < plotRect_.left) left = plotRect_.left;
  gfx::CRect box(left, rc.bottom - 20, left + w, rc.bottom - 2);
  CChartEx::DrawBoxRect(dc, box.left, box.top, box.right, box.bottom, colors.Color("tips_background"),
                        colors.Color("line"));
  dc->SetTextColor(colors.Color("title"));
  const int oldMode = dc->SetBkMode(gfx::TRANSPARENT);
  dc->DrawText(std::wstring_view(text), &box, gfx::DT_CENTER | gfx::DT_VCENTER | gfx::DT_SINGLELINE);
  dc->SetBkMode(oldMode);
  dc->SelectObject(oldFont);
}

// ---- mouse -------------------------------------------------------------------------------------

void CBlockChart::OnMouseMove(unsigned, int x, int y) {
  if (!context_) return;
  const gfx::CPoint pt(x, y);
  if (!context_->GetShowPrice()) {
    mousePos_ = pt;
    context_->SetHoverIndex(context_->XToIndex(x));
    context_->SetCursorPos(pt);
    context_->SetAnchorPos(pt);
    Invalidate(false);
    return;
  }
  if (PaneAt(pt)) {
    if (!(pt == mousePos_) && !skipMove_) {
      const int idx = context_->XToIndex(x);
      if (idx != context_->GetCrossIndex() || y != mousePos_.y) mousePos_ = gfx::CPoint(context_->IndexToX(idx), y);
      context_->SetHoverIndex(idx);
      context_->SetAnchorPos(mousePos_);
      if (!context_->GetCrossLocked()) {
        context_->SetCursorPos(mousePos_);
        context_->SetCrossIndex(idx);
      }
    }
    Invalidate(false);
    skipMove_ = 0;
    return;
  }
  if (context_->GetCrossIndex() >= 0 && !context_->GetCrossLocked()) context_->SetCrossIndex(-1);
  context_->SetHoverIndex(-1);
  context_->SetAnchorPos({-1, -1});
  Invalidate(false);
}

bool CBlockChart::TrackRange(gfx::CPoint pt, int* first, int* last) {
  CChartEx* pane = PaneAt(pt);
  if (!pane) return false;
  gfx::CRect area = pane->GetAxisRect();
  const int lastVisible = std::min(context_->GetVisibleEnd(), context_->GetBarCount()) - 1;
  if (lastVisible < 0) return false;
  area.right = std::min<int>(area.right, context_->IndexToX(lastVisible) + static_cast<int>(context_->GetBarWidth() / 2));
  if (area.IsRectEmpty() || area.right < pt.x) return false;
  tracker_.SetBounds(area);
  tracker_.SetColor(ChartColors::Get().Color("color_chart_stat_line"));
  tracker_.SetOwner([this] {
    Invalidate(false);
    UpdateNow();
  });
  tracker_.TrackNew(hwnd_, pt);
  tracker_.SetOwner(nullptr);
  gfx::CPoint a, b;
  tracker_.GetPoints(&a, &b);
  tracker_.SetPoints({0, 0}, {0, 0});
  const int left = std::min(a.x, b.x), right = std::max(a.x, b.x);
  int start = context_->XToIndex(left);
  int end = right > context_->IndexToX(lastVisible) ? lastVisible : context_->XToIndex(right);
  if (start < 0 || end < 0 || start == end || std::abs(b.x - a.x) <= context_->GetBarWidth() + 1) return false;
  start = std::max(start, context_->GetVisibleBegin());
  *first = start;
  *last = end;
  return true;
}

void CBlockChart::OnRangeCommand(int command, int first, int last, gfx::CPoint menuPt) {
  if (command == 111) {
    context_->SetVisibleCount(last - first + 1);
    context_->SetVisibleRange(first, last + 1);
  } else if (command == 112) {
    selectBegin_ = first;
    selectEnd_ = last;
    Invalidate();
    win::POINT sp{menuPt.x, menuPt.y};
    win::ClientToScreen(hwnd_, &sp);
    ShowStatistics(sp.x, sp.y);
    return;
  }
  Invalidate();
}

void CBlockChart::ShowStatistics(int x, int y) {
  if (!statBox_ && ChartHooks::Get().makeStatBox) statBox_ = ChartHooks::Get().makeStatBox(this);
  if (statBox_) statBox_->SetBlock(this, x, y);
}

void CBlockChart::HideStatistics() {
  ClearSelection();
  if (statBox_) statBox_->Hide();
}

void CBlockChart::OnLButtonDown(unsigned, int x, int y) {
  if (!context_) return;
  win::PostMessage(win::GetParent(hwnd_), WM_CHART_BLOCK_CLICK, reinterpret_cast<win::WPARAM>(this),
                   context_->GetGoodsId());
  rangeStart_ = -1;
  if (context_->GetChartMode() != 0 || context_->GetPeriod() == 0) return;
  int first = -1, last = -1;
  if (!TrackRange(gfx::CPoint(x, y), &first, &last)) {
    Invalidate(false);
    return;
  }
  rangeStart_ = first;
  rangeEnd_ = last;
  if (last > first) {
    kit::SMenu menu;
    if (menu.LoadMenu("SMenu:kline_rect")) {
      win::POINT sp{x + 8, y + 12};
      win::ClientToScreen(hwnd_, &sp);
      const int command = menu.TrackPopupMenu(kit::TPM_RETURNCMD, sp.x, sp.y, hwnd_);
      OnRangeCommand(command, first, last, gfx::CPoint(x + 8, y + 12));
    }
  }
  Invalidate(false);
}

void CBlockChart::OnLButtonUp(unsigned, int, int) {
  rangeEnd_ = -1;
  if (capturing_) {
    capturing_ = false;
    win::ReleaseCapture();
    win::ClipCursor(nullptr);
  }
}

int CBlockChart::CrossBarAt(int x) const {
  int idx = context_->XToIndex(x);
  // Beside the plot (a price label, the pane's edge) the nearest bar on screen, not the first bar
  // of the data, far out of sight.
  if (idx < 0)
    idx = x < plotRect_.left ? context_->GetVisibleBegin()
                             : std::min(context_->GetVisibleEnd(), context_->GetBarCount()) - 1;
  return std::clamp(idx, context_->GetDataBegin(), context_->GetBarCount() - 1);
}

void CBlockChart::OnDoubleClick(unsigned, int x, int y) {
  win::SetFocus(hwnd_);
  if (openOnDoubleClick_) {
    win::PostMessage(AppServices::GetMainHwnd(), WM_SHOW_SYMBOL_CHART, goodsId_, 0);
    return;
  }
  if (!context_) return;
  const bool allowed = options_.clickCrosshair || options_.mainPaneFlag || options_.showPositions || options_.showAlerts;
  if (!allowed || context_->GetShowPrice() || context_->GetBarCount() == 0) return;
  context_->SetShowPrice(1);
  if (PaneAt(gfx::CPoint(x, y))) {
    const int idx = CrossBarAt(x);
    context_->SetCrossIndex(idx);
    context_->SetHoverIndex(idx);
    context_->SetCursorPos({x, y});
    context_->SetAnchorPos({x, y});
    mousePos_ = gfx::CPoint(context_->IndexToX(idx), y);
  }
  Invalidate(false);
}

// ---- statistics --------------------------------------------------------------------------------

bool CBlockChart::SetSelectBegin(int i) {
  if (!context_) return false;
  if (i < context_->GetVisibleBegin()) {
    if (i < context_->GetDataBegin()) return false;
    selectBegin_ = i;
    context_->SetVisibleCount(context_->GetVisibleCount() + 1);
    context_->SetVisibleRange(i, context_->GetVisibleEnd());
  } else {
    if (i >= selectEnd_) return false;
    selectBegin_ = i;
  }
  Invalidate();
  return true;
}

bool CBlockChart::SetSelectEnd(int i) {
  if (!context_) return false;
  if (i < context_->GetVisibleEnd() - 1) {
    if (selectBegin_ >= i) return false;
    selectEnd_ = i;
  } else {
    if (i >= context_->GetBarCount()) return false;
    selectEnd_ = i;
    context_->SetVisibleCount(context_->GetVisibleCount() + 1);
    context_->SetVisibleRange(context_->GetVisibleBegin(), i + 1);
  }
  Invalidate();
  return true;
}

void CBlockChart::ClearSelection() {
  selectBegin_ = selectEnd_ = -1;
  Invalidate(false);
}

namespace {

bool InData(const CChartContext* c, int i) { return c && i >= c->GetDataBegin() && i < c->GetBarCount(); }

}  // namespace

CBlockChart::ColoredText CBlockChart::GetSelectBeginText() const {
  if (!InData(context_.get(), selectBegin_)) return {};
  const KData* bar = context_->GetBar(selectBegin_);
  return {Wide(FormatPrice(bar->open, bar->decimals)), ColorOf(*bar, bar->open)};
}

CBlockChart::ColoredText CBlockChart::GetSelectEndText() const {
  if (!InData(context_.get(), selectEnd_)) return {};
  const KData* bar = context_->GetBar(selectEnd_);
  return {Wide(FormatPrice(bar->close, bar->decimals)), ColorOf(*bar, bar->close)};
}

namespace {

// Highest high and lowest low of bars first..last, both included, seeded from the first bar.
void RangeOf(const CChartContext* c, int first, int last, double* high, double* low) {
  *high = c->GetHigh(first);
  *low = c->GetLow(first);
  for (int i = first + 1; i <= last; ++i) {
    *high = std::max(*high, c->GetHigh(i));
    *low = std::min(*low, c->GetLow(i));
  }
}

CBlockChart::ColoredText Percent(double p) {
  if (std::isnan(p) || std::isinf(p)) return {L"--", kColorEq};
  if (std::fabs(p) < 1e-7) return {L"0.00%", kColorEq};
  char buf[64];
  const double a = std::fabs(p);
  std::snprintf(buf, sizeof buf, a < 0.0001 ? "%.5f%%" : a < 0.001 ? "%.4f%%" : a < 0.01 ? "%.3f%%" : "%.2f%%", p);
  return {Wide(buf), p > 0 ? kColorUp : kColorDown};
}

}  // namespace

CBlockChart::ColoredText CBlockChart::GetSelectHighText() const {
  if (!InData(context_.get(), selectBegin_) || !InData(context_.get(), selectEnd_)) return {};
  double high, low;
  RangeOf(context_.get(), selectBegin_, selectEnd_, &high, &low);
  const KData* first = context_->GetBar(selectBegin_);
  return {Wide(FormatPrice(high, first->decimals)), ColorOf(*first, high)};
}

CBlockChart::ColoredText CBlockChart::GetSelectLowText() const {
  if (!InData(context_.get(), selectBegin_) || !InData(context_.get(), selectEnd_)) return {};
  double high, low;
  RangeOf(context_.get(), selectBegin_, selectEnd_, &high, &low);
  const KData* first = context_->GetBar(selectBegin_);
  return {Wide(FormatPrice(low, first->decimals)), ColorOf(*first, low)};
}

CBlockChart::ColoredText CBlockChart::GetSelectChangeText() const {
  if (!InData(context_.get(), selectBegin_) || !InData(context_.get(), selectEnd_)) return {};
  const double prev = context_->GetBar(selectBegin_)->prevClose;
  if (prev == 0) return {L"--", kColorEq};
  return Percent((context_->GetClose(selectEnd_) - context_->GetClose(selectBegin_)) * 100 / prev);
}

CBlockChart::ColoredText CBlockChart::GetSelectAmplitudeText() const {
  if (!InData(context_.get(), selectBegin_) || !InData(context_.get(), selectEnd_)) return {};
  const double prev = context_->GetBar(selectBegin_)->prevClose;
  if (prev == 0) return {L"--", kColorEq};
  double high, low;
  RangeOf(context_.get(), selectBegin_, selectEnd_, &high, &low);
  return Percent((high - low) * 100 / prev);
}

// ---- messages ----------------------------------------------------------------------------------

win::LRESULT CBlockChart::WindowProc(win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  win::LRESULT result = 0;
  if (OnChartMessage(msg, wp, lp, result)) return result;
  switch (msg) {
    case win::WM_INITDIALOG:
      if (context_) timeBar_ = std::make_unique<CChartTimeBar>(context_.get());
      OnInit();
      return 0;
    case win::WM_SIZE:
      OnSize(win::LOWORD(lp), win::HIWORD(lp));
      return 0;
    case win::WM_ERASEBKGND:
      return 1;
    case win::WM_PAINT: {
      win::PAINTSTRUCT ps;
      win::BeginPaint(hwnd_, &ps);
      gfx::CDC dc(&canvas_);
      OnDraw(&dc);
      win::EndPaint(hwnd_, &ps);
      return 0;
    }
    case win::WM_MOUSEMOVE:
      OnMouseMove(static_cast<unsigned>(wp), win::GET_X_LPARAM(lp), win::GET_Y_LPARAM(lp));
      return 0;
    case win::WM_LBUTTONDOWN:
      OnLButtonDown(static_cast<unsigned>(wp), win::GET_X_LPARAM(lp), win::GET_Y_LPARAM(lp));
      return 0;
    case win::WM_LBUTTONUP:
      OnLButtonUp(static_cast<unsigned>(wp), win::GET_X_LPARAM(lp), win::GET_Y_LPARAM(lp));
      return 0;
    case win::WM_LBUTTONDBLCLK:
      OnDoubleClick(static_cast<unsigned>(wp), win::GET_X_LPARAM(lp), win::GET_Y_LPARAM(lp));
      return 0;
    case win::WM_RBUTTONDOWN:
      OnRButtonDown(win::GET_X_LPARAM(lp), win::GET_Y_LPARAM(lp));
      return 0;
    case win::WM_MOUSEWHEEL: {
      win::POINT p{win::GET_X_LPARAM(lp), win::GET_Y_LPARAM(lp)};
      win::ScreenToClient(hwnd_, &p);
      OnWheel(win::LOWORD(wp), static_cast<int16_t>(win::HIWORD(wp)), gfx::CPoint(p.x, p.y));
      return 0;
    }
    case win::WM_KEYDOWN:
      if (OnKeyDown(static_cast<unsigned>(wp), 0)) return 0;
      break;
    case win::WM_KEYUP:
      if (OnKeyUp(static_cast<unsigned>(wp))) return 0;
      break;
    case win::WM_SETCURSOR:
      if (OnSetCursor()) return 1;
      break;
    case win::WM_TIMER:
      OnTimer(wp);
      return 0;
    case win::WM_SHOWWINDOW:
      OnShow(wp != 0);
      break;
    case win::WM_KILLFOCUS:
      OnKillFocus();
      break;
    case WM_CHART_DATA_CHANGED:
      OnDataChangedMessage();
      return 0;
    case WM_CHART_CALC_DONE: {
      // One message per answer, and the first may have taken in the others' answers too.
      bool took = false;
      for (CChartEx* pane : panes_) took |= pane->OnCalcDone();
      if (!took && !dataDeferred_) return 0;
      // A pane still calculating holds the repaint back, but a slow formula never starves it.
      constexpr uint32_t kLongestWait = 250;
      if (AnyPaneCalculating() && win::GetTickCount() - deferredAt_ < kLongestWait) {
        if (!dataDeferred_) deferredAt_ = win::GetTickCount();
        dataDeferred_ = true;
        return 0;
      }
      PlanTick();
      return 0;
    }
    case WM_SELECT_SYMBOL:
      if (lp == 0) {
        // handled by the derived block's SetGoods
      }
      break;
    case win::WM_DESTROY:
      gfx::UnregisterWindowSurface(hwnd_);
      break;
    default:
      break;
  }
  return win::DefWindowProc(hwnd_, msg, wp, lp);
}

}  // namespace chart
