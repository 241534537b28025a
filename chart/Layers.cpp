/*
 * Paints a pane in layers, which delegate to the pane, the context's time axis or the compare
 * overlay. The indicator layer holds the overlay and gives it the pane's axis rectangle, not the
 * layer's own. While series are compared, the overlay replaces the main pane's normal drawing.
 */
#include "chart/Layers.h"

#include "chart/ChartContext.h"
#include "chart/ChartEx.h"
#include "chart/ChartOverlay.h"

namespace chart {

void CLayerBackground::Draw(gfx::CDC* dc) {
  if (pane_) {
    pane_->DrawBackground(dc);
    pane_->DrawAxis(dc);
  }
  if (context_ && pane_) context_->GetAxeX().DrawGrid(dc, pane_->GetAxisRect());
  if (pane_) pane_->UpdateHeadLabels(dc, context_ ? context_->GetCrossIndex() : -1);
}

CLayerIndicator::CLayerIndicator(CChartContext* context, CChartEx* pane)
    : CLayer(context, pane), overlay_(std::make_shared<CCChartOverlay>(context)) {}

CLayerIndicator::~CLayerIndicator() = default;

void CLayerIndicator::Draw(gfx::CDC* dc) {
  if (!pane_) return;
  if (pane_->IsMainPane() && context_ && context_->HasCompareSeries() && overlay_) {
    // Compared first, because SetRect scans all compare points and rebuilds the ticks.
    if (!(overlay_->GetRect() == pane_->GetAxisRect())) overlay_->SetRect(pane_->GetAxisRect());
    overlay_->Draw(dc);
    return;
  }
  pane_->DrawMain(dc);
}

void CLayerIndicator::Refresh() {
  if (overlay_) overlay_->UpdateRange();
}

void CLayerIndicator::SetRect(const gfx::CRect& rect) {
  CLayer::SetRect(rect);
  if (overlay_ && pane_) overlay_->SetRect(pane_->GetAxisRect());
}

void CLayerTop::Draw(gfx::CDC* dc) {
  if (!pane_ || !context_ || rect_.IsRectEmpty()) return;
  if (context_->GetShowPrice()) {
    const int x = context_->IndexToX(context_->GetCrossIndex());
    const int y = context_->GetCursorPos().y;
    // The column comes from the cross's bar, the row from the cursor; a row of -1 draws no cross.
    if (x > pane_->GetAxisRect().left && y != -1 && context_->GetCrossIndex() >= 0) pane_->DrawCross(dc, x, y);
  }
  pane_->UpdateHeadLabels(dc, context_->GetCrossIndex());
}

}  // namespace chart
