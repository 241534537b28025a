#pragma once
// Geometry value types of the drawing layer, shaped like the class library's: CPoint, CSize and
// CRect extend the platform's POINT, SIZE and RECT, so either converts to the other for free.
// A CRect's right and bottom are exclusive. PointF and RectF carry the float coordinates of the
// anti-aliased path. Any struct with left/top/right/bottom (or x/y) converts implicitly, so other
// layers' own rectangle types can be passed straight in.

#include <algorithm>

#include "platform/win/Types.h"

namespace gfx {

using win::BYTE;
using win::COLORREF;  // 0x00BBGGRR
using win::RGB;
using win::GetRValue;
using win::GetGValue;
using win::GetBValue;

// A colour with opacity: 0xAABBGGRR, alpha 255 opaque.
using ACOLORREF = uint32_t;
constexpr ACOLORREF WithAlpha(COLORREF c, BYTE alpha) { return (c & 0x00FFFFFFu) | (uint32_t(alpha) << 24); }
constexpr BYTE GetAValue(ACOLORREF c) { return BYTE(c >> 24); }

struct CPoint : win::POINT {
  constexpr CPoint() = default;
  constexpr CPoint(int x0, int y0) : win::POINT{x0, y0} {}
  template <class P>
    requires requires(const P& p) { p.x; p.y; }
  constexpr CPoint(const P& p) : win::POINT{static_cast<int>(p.x), static_cast<int>(p.y)} {}
  constexpr CPoint operator+(const CPoint& o) const { return {x + o.x, y + o.y}; }
  constexpr CPoint operator-(const CPoint& o) const { return {x - o.x, y - o.y}; }
  void Offset(int dx, int dy) { x += dx; y += dy; }
};

struct CSize : win::SIZE {
  constexpr CSize() = default;
  constexpr CSize(int w, int h) : win::SIZE{w, h} {}
  constexpr CSize(const win::SIZE& s) : win::SIZE(s) {}
};

struct CRect : win::RECT {
  constexpr CRect() = default;
  constexpr CRect(int l, int t, int r, int b) : win::RECT{l, t, r, b} {}
  constexpr CRect(const CPoint& topLeft, const CSize& size)
      : win::RECT{topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy} {}
  template <class R>
    requires requires(const R& r) { r.left; r.top; r.right; r.bottom; }
  constexpr CRect(const R& r)
      : win::RECT{static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right),
                  static_cast<int>(r.bottom)} {}

  constexpr int Width() const { return right - left; }
  constexpr int Height() const { return bottom - top; }
  constexpr CSize Size() const { return {Width(), Height()}; }
  constexpr CPoint TopLeft() const { return {left, top}; }
  constexpr CPoint BottomRight() const { return {right, bottom}; }
  constexpr CPoint CenterPoint() const { return {(left + right) / 2, (top + bottom) / 2}; }
  constexpr bool IsRectEmpty() const { return right <= left || bottom <= top; }
  constexpr bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  constexpr bool PtInRect(const CPoint& p) const {
    return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
  }
  void SetRect(int l, int t, int r, int b) { left = l; top = t; right = r; bottom = b; }
  void SetRectEmpty() { SetRect(0, 0, 0, 0); }
  void NormalizeRect() {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
  }
  void OffsetRect(int dx, int dy) { left += dx; right += dx; top += dy; bottom += dy; }
  void InflateRect(int dx, int dy) { left -= dx; right += dx; top -= dy; bottom += dy; }
  void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
  void DeflateRect(int l, int t, int r, int b) { left += l; top += t; right -= r; bottom -= b; }
  // Empty result (all zero) when the two do not overlap; returns whether they do.
  bool IntersectRect(const CRect& a, const CRect& b) {
    CRect r(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom));
    *this = r.IsRectEmpty() ? CRect() : r;
    return !IsRectEmpty();
  }
  bool UnionRect(const CRect& a, const CRect& b) {
    if (a.IsRectEmpty()) *this = b;
    else if (b.IsRectEmpty()) *this = a;
    else *this = CRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                       std::max(a.bottom, b.bottom));
    return !IsRectEmpty();
  }
};

struct PointF {
  float X = 0, Y = 0;
  constexpr PointF() = default;
  constexpr PointF(float x, float y) : X(x), Y(y) {}
  friend bool operator==(const PointF&, const PointF&) = default;
};

struct RectF {
  float X = 0, Y = 0, Width = 0, Height = 0;
  constexpr RectF() = default;
  constexpr RectF(float x, float y, float w, float h) : X(x), Y(y), Width(w), Height(h) {}
  constexpr RectF(const CRect& r)
      : X(float(r.left)), Y(float(r.top)), Width(float(r.Width())), Height(float(r.Height())) {}
  friend bool operator==(const RectF&, const RectF&) = default;
};

}  // namespace gfx
