// A rubber band dragged with the mouse: the chart block uses it for the interval selection. A
// drag runs its own message loop while the button is held, keeps the points inside the bounds
// and asks its owner to redraw its top drawing as they move. Esc or the right button cancel
// and restore the points from before the drag. User-interface thread only.
#pragma once

#include <functional>

#include "platform/gfx/Canvas.h"
#include "platform/win/Types.h"

namespace chart {

void NormalizeRect(gfx::CRect& rect);

class CTrackRect {
 public:
  CTrackRect() { SetDefaults(); }
  CTrackRect(gfx::CPoint first, gfx::CPoint second) : first_(first), second_(second) { SetDefaults(); }

  void SetDefaults();
  void SetPoints(gfx::CPoint first, gfx::CPoint second) {
    first_ = first;
    second_ = second;
  }
  void GetPoints(gfx::CPoint* first, gfx::CPoint* second) const {
    *first = first_;
    *second = second_;
  }
  void SetBounds(const gfx::CRect& bounds) {
    bounds_ = bounds;
    NormalizeRect(bounds_);
  }
  void SetColor(gfx::COLORREF color) { color_ = color; }
  // Redraws the owner's top drawing (the tracker included) while the points move.
  void SetOwner(std::function<void()> redraw) { owner_ = std::move(redraw); }

  // Dotted outline through the two points; nothing when they are equal.
  void Draw(gfx::CDC* dc) const;
  // 0 first handle, 2 second handle, 8 the segment between them, -1 nothing.
  int HitTest(gfx::CPoint p) const;
  gfx::CRect GetHandleRect(int which) const;
  bool IsInside(gfx::CPoint a, gfx::CPoint b) const;
  bool IsValid() const { return IsInside(first_, second_); }

  bool Track(win::HWND hwnd, gfx::CPoint p) { return TrackHandle(hwnd, p, HitTest(p)); }
  bool TrackNew(win::HWND hwnd, gfx::CPoint p) {
    first_ = second_ = p;
    return TrackHandle(hwnd, p, 2);
  }
  // True when the drag ended without being cancelled.
  bool TrackHandle(win::HWND hwnd, gfx::CPoint p, int code);

 private:
  gfx::CPoint first_;
  gfx::CPoint second_;
  int penWidth_ = 1;
  gfx::COLORREF color_ = 0xFFFFFF;
  int handleWidth_ = 8;
  int handleHeight_ = 8;
  int tolerance_ = 10;
  gfx::CRect bounds_;
  std::function<void()> owner_;
};

}  // namespace chart
