/*
 * Defines plain value types and constexpr helpers with no shared state. Colours are packed into
 * one integer by RGBA and taken apart by the Get functions. Rectangles are stored as four edges,
 * and sizes, hit tests, overlaps and unions are derived from those edges, so a caller passes right
 * and bottom, not width and height.
 */
#pragma once
// Geometry, colour and result types of the window kit. The kit keeps its own small value types so
// that element code reads like the rest of the kit; they convert to and from the platform's RECT.

#include <cstdint>
#include <string>

namespace kit {

using COLORREF = uint32_t;  // 0xAABBGGRR; alpha 0xFF is opaque
using HRESULT = int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
// The failure codes have the top bit set and so are negative as an int32_t, while S_FALSE is
// positive and counts as a success.
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);

// White with alpha 0, so it differs from opaque white, which is 0xFFFFFFFF.
constexpr COLORREF CR_INVALID = 0x00FFFFFFu;

// Each channel is masked to 8 bits, so 256 becomes 0 instead of spilling into the next channel.
// RGBA(46, 98, 255) gives 0xFFFF622E.
constexpr COLORREF RGBA(unsigned r, unsigned g, unsigned b, unsigned a = 0xFF) {
  return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16) | ((a & 0xFF) << 24);
}
constexpr unsigned GetRValue(COLORREF c) { return c & 0xFF; }
constexpr unsigned GetGValue(COLORREF c) { return (c >> 8) & 0xFF; }
constexpr unsigned GetBValue(COLORREF c) { return (c >> 16) & 0xFF; }
constexpr unsigned GetAValue(COLORREF c) { return (c >> 24) & 0xFF; }

struct CPoint {
  int x = 0, y = 0;
  constexpr CPoint() = default;
  constexpr CPoint(int x_, int y_) : x(x_), y(y_) {}
  constexpr bool operator==(const CPoint&) const = default;
};

struct CSize {
  int cx = 0, cy = 0;
  constexpr CSize() = default;
  constexpr CSize(int w, int h) : cx(w), cy(h) {}
  constexpr bool operator==(const CSize&) const = default;
};

struct CRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  constexpr CRect() = default;
  constexpr CRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
  constexpr int Width() const { return right - left; }
  constexpr int Height() const { return bottom - top; }
  constexpr CSize Size() const { return {Width(), Height()}; }
  constexpr CPoint TopLeft() const { return {left, top}; }
  constexpr bool IsRectEmpty() const { return right <= left || bottom <= top; }
  // Right and bottom are outside: with left 10 and right 20, x = 10 is in and x = 20 is not, so
  // two rectangles sharing an edge never both claim a point.
  constexpr bool PtInRect(CPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  constexpr CPoint CenterPoint() const { return {(left + right) / 2, (top + bottom) / 2}; }
  void OffsetRect(int dx, int dy) { left += dx; right += dx; top += dy; bottom += dy; }
  // The edges move unchecked: a width of 4 deflated by 3 on both sides becomes -2, which
  // IsRectEmpty reports as empty.
  void DeflateRect(int l, int t, int r, int b) { left += l; top += t; right -= r; bottom -= b; }
  // Reads m as four margins, not as a place.
  void DeflateRect(const CRect& m) { DeflateRect(m.left, m.top, m.right, m.bottom); }
  void InflateRect(int dx, int dy) { left -= dx; right += dx; top -= dy; bottom += dy; }
  CRect& IntersectRect(const CRect& a, const CRect& b);
  CRect& UnionRect(const CRect& a, const CRect& b);
  constexpr bool operator==(const CRect&) const = default;
};

// Each edge depends only on the same edge of a and b, so either may be this rectangle. Operands
// that do not overlap give all zeros rather than crossed edges.
inline CRect& CRect::IntersectRect(const CRect& a, const CRect& b) {
  left = a.left > b.left ? a.left : b.left;
  top = a.top > b.top ? a.top : b.top;
  right = a.right < b.right ? a.right : b.right;
  bottom = a.bottom < b.bottom ? a.bottom : b.bottom;
  if (IsRectEmpty()) *this = CRect();
  return *this;
}

inline CRect& CRect::UnionRect(const CRect& a, const CRect& b) {
  // An empty operand is left out, because its edges would still stretch the result: a default
  // CRect would pull it to the origin.
  if (a.IsRectEmpty()) { *this = b; return *this; }
  if (b.IsRectEmpty()) { *this = a; return *this; }
  left = a.left < b.left ? a.left : b.left;
  top = a.top < b.top ? a.top : b.top;
  right = a.right > b.right ? a.right : b.right;
  bottom = a.bottom > b.bottom ? a.bottom : b.bottom;
  return *this;
}

// Element states, also the order of skin frames (normal, hover, pushed, disabled, error).
inline constexpr uint32_t WndState_Normal = 0, WndState_Hover = 1u << 0, WndState_PushDown = 1u << 1,
                         WndState_Check = 1u << 2, WndState_Invisible = 1u << 3, WndState_Disable = 1u << 4;

}  // namespace kit
