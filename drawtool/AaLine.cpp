#include "drawtool/AaLine.h"

#include <algorithm>
#include <cmath>

namespace {

// floor and ceil without a library call (the baseline instruction set has no rounding
// instruction); the values are pixel coordinates, well inside the int range.
inline int FloorInt(float v) {
  const int i = static_cast<int>(v);
  return i - (v < static_cast<float>(i));
}
inline int CeilInt(float v) {
  const int i = static_cast<int>(v);
  return i + (v > static_cast<float>(i));
}

// How much of [s - 0.5, s + 0.5] the dash pattern (lengths on, off, on, ... in pixels) covers.
class DashCover {
 public:
  DashCover(std::span<const float> pattern, float width) {
    for (float run : pattern) {
      if (count_ == 8) break;
      runs_[count_++] = run * width;
    }
    if (count_ % 2) --count_;
    for (int i = 0; i < count_; ++i) {
      period_ += runs_[i];
      if (i % 2 == 0) onPerPeriod_ += runs_[i];
    }
    if (period_ <= 0) count_ = 0;
  }
  bool Solid() const { return count_ == 0; }
  float At(float s) const { return std::clamp(On(s + 0.5f) - On(s - 0.5f), 0.0f, 1.0f); }

 private:
  // The length of "on" from 0 to x.
  float On(float x) const {
    const float cycles = static_cast<float>(FloorInt(x / period_));
    float rest = x - cycles * period_, on = 0;
    for (int i = 0; i < count_ && rest > 0; ++i) {
      const float part = std::min(rest, runs_[i]);
      if (i % 2 == 0) on += part;
      rest -= part;
    }
    return cycles * onPerPeriod_ + on;
  }
  float runs_[8] = {};
  int count_ = 0;
  float period_ = 0;
  float onPerPeriod_ = 0;
};

// One pixel: the colour (or, inverting, the inverse of what lies there) over it at a coverage of
// a / 256. Opaque surfaces keep their fourth byte at 0xFF; premultiplied ones blend it too.
template <bool kInvert, bool kPremultiplied>
inline void Blend(uint32_t& p, unsigned a, unsigned r, unsigned g, unsigned b) {
  const unsigned na = 256 - a;
  const unsigned dr = (p >> 16) & 0xFF, dg = (p >> 8) & 0xFF, db = p & 0xFF;
  const unsigned sr = kInvert ? 255 - dr : r, sg = kInvert ? 255 - dg : g, sb = kInvert ? 255 - db : b;
  unsigned alpha = 0xFF;
  if (kPremultiplied) alpha = (255 * a + (p >> 24) * na) >> 8;
  p = (alpha << 24) | (((sr * a + dr * na) >> 8) << 16) | (((sg * a + dg * na) >> 8) << 8) | ((sb * a + db * na) >> 8);
}

template <bool kInvert, bool kPremultiplied>
void Rasterise(uint32_t* bits, int stride, const gfx::CRect& clip, float x0, float y0, float x1, float y1, float width,
               const DashCover& dashes, unsigned r, unsigned g, unsigned b) {
  const float dx = x1 - x0, dy = y1 - y0;
  const float len = std::sqrt(dx * dx + dy * dy);
  const float ux = dx / len, uy = dy / len;
  const float reach = width / 2 + 0.5f;  // a pixel centre this far from the axis is still touched
  const bool xMajor = std::abs(dx) >= std::abs(dy);
  // Along the major axis m; across it c. For each m the pixels within `reach` of the axis.
  const float a0 = xMajor ? x0 : y0, c0 = xMajor ? y0 : x0;
  const float da = xMajor ? dx : dy, dc = xMajor ? dy : dx;
  const float slope = dc / da;
  const float cosine = std::abs(da) / len;  // the distance from the axis per pixel across
  const float spread = reach / cosine;
  const int lo = xMajor ? clip.left : clip.top, hi = xMajor ? clip.right : clip.bottom;
  const int crossLo = xMajor ? clip.top : clip.left, crossHi = xMajor ? clip.bottom : clip.right;
  const int first = std::max(lo, FloorInt(std::min(a0, a0 + da) - reach));
  const int last = std::min(hi - 1, CeilInt(std::max(a0, a0 + da) + reach));
  const bool solid = dashes.Solid();
  for (int m = first; m <= last; ++m) {
    const float centre = c0 + (m - a0) * slope;
    // Where along the line this column's middle lies: its ends and dashes fade it as a whole.
    const float along = xMajor ? (m - x0) * ux + (centre - y0) * uy : (centre - x0) * ux + (m - y0) * uy;
    float column = 1.0f;
    if (along < 0.5f || along > len - 0.5f) column = std::clamp(std::min(along + 0.5f, len - along + 0.5f), 0.0f, 1.0f);
    if (!solid) column *= dashes.At(along);
    if (column <= 0) continue;
    const int cFirst = std::max(crossLo, CeilInt(centre - spread));
    const int cLast = std::min(crossHi - 1, FloorInt(centre + spread));
    for (int c = cFirst; c <= cLast; ++c) {
      const float cover = std::min(1.0f, reach - std::abs(c - centre) * cosine) * column;
      if (cover <= 0) continue;
      const unsigned alpha = static_cast<unsigned>(cover * 256.0f + 0.5f);
      if (alpha == 0) continue;
      uint32_t& p = xMajor ? bits[static_cast<size_t>(c) * stride + m] : bits[static_cast<size_t>(m) * stride + c];
      Blend<kInvert, kPremultiplied>(p, alpha, r, g, b);
    }
  }
}

}  // namespace

bool StrokeAaLine(gfx::CDC* dc, gfx::PointF a, gfx::PointF b, gfx::COLORREF colour, float width,
                  std::span<const float> dash) {
  gfx::Surface* surface = dc ? dc->GetSurface() : nullptr;
  if (!surface || surface->IsNull()) return false;
  const bool premultiplied = surface->Format() == gfx::PixelFormat::Argb32;
  const bool invert = dc->GetROP2() == gfx::R2_NOT;
  // Inverting has no meaning on a transparent layer.
  if (premultiplied && invert) return false;
  gfx::CRect clip;
  const int kind = dc->GetClipBox(&clip);
  if (kind == gfx::NULLREGION) return true;
  if (kind != gfx::SIMPLEREGION) return false;
  const gfx::CPoint origin = dc->GetViewportOrg();
  clip.OffsetRect(origin.x, origin.y);
  const float x0 = a.X + origin.x, y0 = a.Y + origin.y, x1 = b.X + origin.x, y1 = b.Y + origin.y;
  if ((x0 == x1 && y0 == y1) || width <= 0) return true;
  uint32_t* bits = surface->Bits();
  if (!bits) return false;
  const DashCover dashes(dash, width);
  const unsigned r = gfx::GetRValue(colour), g = gfx::GetGValue(colour), bl = gfx::GetBValue(colour);
  const int stride = surface->Width();
  if (invert) Rasterise<true, false>(bits, stride, clip, x0, y0, x1, y1, width, dashes, r, g, bl);
  else if (premultiplied) Rasterise<false, true>(bits, stride, clip, x0, y0, x1, y1, width, dashes, r, g, bl);
  else Rasterise<false, false>(bits, stride, clip, x0, y0, x1, y1, width, dashes, r, g, bl);
  surface->MarkDirty();
  return true;
}
