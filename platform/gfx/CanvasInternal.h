#pragma once
// Library-internal: the direct pixel writer of the aliased path and access to region internals.

#include <cairo.h>

#include <span>
#include <vector>

#include "platform/gfx/Canvas.h"

namespace gfx {

// Opaque device pixel (0xAARRGGBB) of a colour.
uint32_t DevicePixel(COLORREF c);

// A cosmetic pen's look: a run pattern in pixels (on, off, ...) and the colours of both.
struct LineStyle {
  int count = 0;
  int runs[6] = {};
  int total = 1;
  uint32_t fg = 0, bg = 0;
  bool drawBg = false;
  bool Solid() const { return count == 0; }
  bool On(int64_t i) const;
};

// Writes pixels of a surface inside a set of device clip rectangles.
struct PixelWriter {
  uint32_t* bits = nullptr;
  int width = 0;
  bool opaque = true;  // Rgb32: the fourth byte means nothing
  bool invert = false;  // R2_NOT: invert what is there instead of writing
  const std::vector<CRect>* clip = nullptr;  // device rectangles inside the surface

  bool Inside(int x, int y) const;
  uint32_t Inverted(uint32_t p) const;
  void Put(int x, int y, uint32_t v);
  void Span(int x0, int x1, int y, uint32_t v);  // [x0, x1)
  void Column(int x, int y0, int y1, uint32_t v);  // [y0, y1)
  void Box(const CRect& r, uint32_t v);
  CRect Bounds() const;
  // The platform's line: every pixel from the start up to the end, the end itself only when
  // includeLast. `phase` counts pixels along a polyline so its dashes run on across corners.
  void Line(int x0, int y0, int x1, int y1, bool includeLast, const LineStyle& style, int64_t& phase);
};

// An anti-aliased stroke of `width` (at most 4) through points in logical coordinates, with butt
// ends and mitred joins, written into w's pixels in the opaque device pixel given; `dashes` (on,
// off, ... in pixels, an even count) dash a single segment from its first point. False, having
// drawn nothing, for what it does not draw (dashes over several segments, dashes shorter than a
// pixel in all): cairo draws those.
bool StrokeThin(const PixelWriter& w, const PointF* points, int count, CPoint origin, double width,
                std::span<const double> dashes, uint32_t pixel);

struct CRgn::Impl {
  cairo_region_t* region = nullptr;
  explicit Impl(cairo_region_t* r) : region(r) {}
  ~Impl() { cairo_region_destroy(region); }
};

struct CRgnAccess {
  static cairo_region_t* Region(CRgn& r) { return r.impl_ ? r.impl_->region : nullptr; }
};

inline cairo_region_t* RegionOf(CRgn& r) { return CRgnAccess::Region(r); }

}  // namespace gfx
