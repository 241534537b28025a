/*
 * Drags a placed drawing by moving the target itself, while work_, a copy taken at the press, is
 * painted at the old place as a ghost.
 */
#include "drawtool/CSelectTool.h"

CSelectTool::CSelectTool() { typeName_.clear(); }

std::unique_ptr<CDrawTool> CSelectTool::Clone() const {
  auto copy = std::make_unique<CSelectTool>();
  copy->panel_ = panel_;
  copy->target_ = target_;
  copy->mode_ = mode_;
  copy->start_ = start_;
  copy->startRect_ = startRect_;
  return copy;
}

void CSelectTool::DrawSelection(gfx::CDC* dc) {
  if (dc && target_) target_->DrawSelection(dc);
}

void CSelectTool::DrawNormal(gfx::CDC* dc, bool highlight) {
  if (dc && target_) target_->Draw(dc, highlight, mode_ == 2);
}

void CSelectTool::BeginDrag(int x, int y) {
  if (!tracking_ || !target_) return;
  start_ = gfx::CPoint(x, y);
  // GetRect comes before Clone because it may also record the grabbed part in the target, as the
  // triangle does, and the ghost needs that record too.
  startRect_ = target_->GetRect(x, y);
  std::unique_ptr<CDrawTool> copy = target_->Clone();
  work_.reset(static_cast<CBoxTool*>(copy.release()));
}

void CSelectTool::Follow(CBoxTool* tool, int x, int y) const {
  // One point goes straight to the mouse. Otherwise the whole figure shifts by the distance from
  // the press: pressed at x 100 and now at 130, it moves 30.
  if (mode_ == 1 || mode_ == 2) {
    tool->SetPoints(x, y, mode_, startRect_, 0, 0);
    tool->ScreenToData(mode_);
    tool->DataToScreen(mode_);
  } else {
    tool->SetPoints(x, y, mode_, startRect_, x - start_.x, y - start_.y);
    tool->ScreenToData(0);
    tool->DataToScreen(0);
  }
}

void CSelectTool::DragTo(unsigned, int x, int y) {
  if (target_ && work_) Follow(target_, x, y);
}

void CSelectTool::EndDrag() {
  work_.reset();
}

void CSelectTool::DrawTracking(gfx::CDC* dc) {
  if (!dc || !work_ || !panel_) return;
  Follow(work_.get(), start_.x, start_.y);
  work_->Draw(dc, false, mode_ == 2);
}
