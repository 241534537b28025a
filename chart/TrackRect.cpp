/*
 * Holds a band between two points and lets the mouse move either end or the whole of it. HitTest
 * turns a client point into a code; TrackHandle takes that code, confines the cursor, captures the
 * mouse and pumps messages until release or cancellation. During the drag the points change only
 * when IsInside accepts both, so the band must already be valid on entry.
 */
#include "chart/TrackRect.h"

#include <cmath>

#include "platform/win/Input.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"

namespace chart {

// Each axis is swapped on its own, so two corners given in either order become a rectangle that
// PtInRect can test.
void NormalizeRect(gfx::CRect& r) {
  if (r.right < r.left) std::swap(r.left, r.right);
  if (r.bottom < r.top) std::swap(r.top, r.bottom);
}

// Clears the bounds and the owner too, so call it before SetBounds and SetOwner; the two points
// are left as they are.
void CTrackRect::SetDefaults() {
  penWidth_ = 1;
  color_ = 0xFFFFFF;
  handleWidth_ = handleHeight_ = 8;
  tolerance_ = 10;
  bounds_ = gfx::CRect();
  owner_ = nullptr;
}

void CTrackRect::Draw(gfx::CDC* dc) const {
  if (first_ == second_) return;
  gfx::CPen pen(gfx::PS_DOT, penWidth_, color_);
  gfx::CPen* old = dc->SelectObject(&pen);
  // The first point is repeated as the fifth because Polyline does not close the outline itself.
  const gfx::CPoint pts[5] = {first_, {first_.x, second_.y}, second_, {second_.x, first_.y}, first_};
  dc->Polyline(pts, 5);
  dc->SelectObject(old);
}

// Any index but 0 means the second point: HitTest asks for 1 here yet reports that handle as 2.
gfx::CRect CTrackRect::GetHandleRect(int which) const {
  const gfx::CPoint p = which == 0 ? first_ : second_;
  const int left = p.x - handleWidth_ / 2, top = p.y - handleHeight_ / 2;
  return gfx::CRect(left, top, left + handleWidth_, p.y + handleHeight_ - handleHeight_ / 2);
}

// The handles are tested before the segment, so near an end the drag moves that end and not the
// whole band.
int CTrackRect::HitTest(gfx::CPoint p) const {
  if (GetHandleRect(0).PtInRect(p)) return 0;
  if (GetHandleRect(1).PtInRect(p)) return 2;
  gfx::CRect r(first_.x, first_.y, second_.x, second_.y);
  NormalizeRect(r);
  const gfx::CRect wide(r.left - tolerance_, r.top, r.right + tolerance_, r.bottom);
  const gfx::CRect tall(r.left, r.top - tolerance_, r.right, r.bottom + tolerance_);
  if (!wide.PtInRect(p) && !tall.PtInRect(p)) return -1;
  const double dx = second_.x - first_.x, dy = second_.y - first_.y;
  const double len = std::sqrt(dx * dx + dy * dy);
  if (len == 0) return -1;
  // Projects the point on the segment: along is the distance from first_, across the signed
  // distance to the side. For (0,0) to (30,40), len is 50 and the point (11,23) gives along 25 and
  // across 5, a hit.
  const double along = ((p.x - first_.x) * dx + (p.y - first_.y) * dy) / len;
  const double across = (-(p.x - first_.x) * dy + (p.y - first_.y) * dx) / len;
  return (along >= 0 && along <= len && across >= -tolerance_ && across <= tolerance_) ? 8 : -1;
}

bool CTrackRect::IsInside(gfx::CPoint a, gfx::CPoint b) const {
  if (bounds_.IsRectEmpty()) return true;
  // Bounds include their right and bottom edges: a band may end on the last bar's edge.
  auto in = [&](gfx::CPoint p) {
    return p.x >= bounds_.left && p.x <= bounds_.right && p.y >= bounds_.top && p.y <= bounds_.bottom;
  };
  return in(a) && in(b);
}

bool CTrackRect::TrackHandle(win::HWND hwnd, gfx::CPoint p, int code) {
  if ((code != 0 && code != 2 && code != 8) || !IsValid()) return false;
  gfx::CRect clip;
  if (bounds_.IsRectEmpty()) {
    win::RECT rc;
    win::GetClientRect(hwnd, &rc);
    clip = rc;
  } else if (code == 8) {
    // The cursor may go only where both ends stay within the bounds, whatever the grab offset. On
    // one axis with bounds 0..100, ends at 20 and 60 and a grab at 30, b is 10..110, c is -30..70
    // and the clip 10..70.
    gfx::CRect a = bounds_, b = bounds_, c = bounds_;
    b.OffsetRect(p.x - first_.x, p.y - first_.y);
    c.OffsetRect(p.x - second_.x, p.y - second_.y);
    clip.IntersectRect(a, b);
    clip.IntersectRect(clip, c);
  } else {
    clip = bounds_;
  }
  if (clip.IsRectEmpty()) return false;
  // IsInside accepts the right and bottom edges, while a clip rectangle excludes its own, hence
  // the extra pixel.
  win::POINT tl{clip.left, clip.top}, br{clip.right + 1, clip.bottom + 1};
  win::ClientToScreen(hwnd, &tl);
  win::ClientToScreen(hwnd, &br);
  const win::RECT screenClip{tl.x, tl.y, br.x, br.y};
  win::ClipCursor(&screenClip);
  win::SetCapture(hwnd);
  const gfx::CPoint startFirst = first_, startSecond = second_;
  if (owner_) owner_();
  bool cancelled = false;
  win::MSG msg;
  // Losing the capture also ends the drag, but without setting cancelled: the points reached so
  // far stay and the result is true.
  while (win::GetCapture() == hwnd && win::GetMessage(&msg, nullptr, 0, 0)) {
    if (msg.message == win::WM_MOUSEMOVE || msg.message == win::WM_LBUTTONUP) {
      const gfx::CPoint at(win::GET_X_LPARAM(msg.lParam), win::GET_Y_LPARAM(msg.lParam));
      gfx::CPoint f = first_, s = second_;
      if (code == 0) f = at;
      else if (code == 2) s = at;
      else {
        // Measured from the points at the start, not from the last accepted ones, so refused moves
        // add no drift.
        f = gfx::CPoint(startFirst.x + at.x - p.x, startFirst.y + at.y - p.y);
        s = gfx::CPoint(startSecond.x + at.x - p.x, startSecond.y + at.y - p.y);
      }
      const bool moved = !(f == first_) || !(s == second_);
      if (IsInside(f, s)) {
        first_ = f;
        second_ = s;
      }
      if (moved && owner_) owner_();
      if (msg.message == win::WM_LBUTTONUP) break;
    } else if (msg.message == win::WM_RBUTTONDOWN) {
      cancelled = true;
      break;
    } else if (msg.message == win::WM_KEYDOWN) {
      if (msg.wParam == win::VK_ESCAPE) {
        cancelled = true;
        break;
      }
    } else {
      win::DispatchMessage(&msg);
    }
  }
  // Both the normal and the cancelled exit pass here; a cursor clip left in place would outlive
  // the drag.
  win::ClipCursor(nullptr);
  if (win::GetCapture() == hwnd) win::ReleaseCapture();
  if (cancelled) {
    first_ = startFirst;
    second_ = startSecond;
  }
  return !cancelled;
}

}  // namespace chart
