// CSelectTool moves a placed drawing: the manager points it at the tool pressed on (the target)
// with the hit code as its mode (1 point 1, 2 point 2, otherwise the whole figure) and feeds it
// the mouse like a tool being placed. The target follows the mouse, snapped to its bars, while a
// ghost of it stays at its old place until the button is released.
//
// User-interface thread. Owned by the manager; the target belongs to the manager's list and is
// never deleted here.
#pragma once

#include <memory>

#include "drawtool/CDrawTool.h"

class CSelectTool : public CDrawTool {
 public:
  CSelectTool();
  std::unique_ptr<CDrawTool> Clone() const override;

  CBoxTool* GetTarget() const { return target_; }
  void SetTarget(CBoxTool* target) { target_ = target; }
  int GetMode() const { return mode_; }
  void SetMode(int mode) { mode_ = mode; }
  // A drag is under way (the ghost exists).
  bool IsDragging() const { return work_ != nullptr; }

  void DrawSelection(gfx::CDC* dc) override;
  void DrawNormal(gfx::CDC* dc, bool highlight) override;
  void DrawTracking(gfx::CDC* dc) override;
  bool IsLocked() const override { return target_ && target_->IsLocked(); }
  void BeginDrag(int x, int y) override;
  void DragTo(unsigned flags, int x, int y) override;
  void EndDrag() override;

 private:
  // Sets tool as a drag of the target to (x, y) would.
  void Follow(CBoxTool* tool, int x, int y) const;

  CBoxTool* target_ = nullptr;
  std::unique_ptr<CBoxTool> work_;
  int mode_ = 0;
  gfx::CPoint start_;
  gfx::CRect startRect_;
};
