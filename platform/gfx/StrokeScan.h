#pragma once
// Library-internal: solid anti-aliased polylines written straight into the pixels, exactly as
// cairo 1.16's image backend strokes them (butt caps, mitred joins falling back to bevels, its
// polygon clipping and its 15-row coverage sampling), without cairo's set-up cost per stroke,
// which is most of what a chart of short strokes spends. Pure computation on the caller's thread.

#include <cstdint>
#include <span>

#include "platform/gfx/Geometry.h"

namespace gfx {

struct ScanTarget {
  uint32_t* bits = nullptr;  // rows top-down, `width` pixels each
  int width = 0, height = 0;
};

// Strokes the polyline through points (logical coordinates; cairo's path runs through their
// pixel centres, so each point is moved by half a pixel, then by `origin` into the device) with
// a pen `lineWidth` wide in the opaque device pixel `pixel`, inside the clip: disjoint device
// rectangles within the target. False, having drawn nothing, where cairo would stroke it another
// way (a path of only horizontal and vertical segments, which cairo draws as boxes, or a stroke
// reaching more than one of the clip's rectangles); the caller then strokes it through cairo.
bool ScanStrokePolyline(const ScanTarget& target, std::span<const PointF> points, CPoint origin, double lineWidth,
                        std::span<const CRect> clip, uint32_t pixel);

}  // namespace gfx
