// Anti-aliased straight lines written straight into a DC's pixels: the drawing tools' lines, in
// their width and dash pattern, at a small part of what the general path renderer spends on a
// line across the chart. Coverage is the line's strip of the given width over each pixel's
// centre, with butt ends; dash edges are smoothed the same way. The DC's raster mode R2_NOT
// inverts what lies under the line instead of painting the colour.
//
// Same thread as the DC.
#pragma once

#include <span>

#include "platform/gfx/Canvas.h"

// Strokes the line a-b (logical coordinates, integers at pixel centres); false, drawing
// nothing, when the DC cannot take it this way (no opaque 32-bit surface, a clip of several
// rectangles): the caller then strokes it through the DC.
bool StrokeAaLine(gfx::CDC* dc, gfx::PointF a, gfx::PointF b, gfx::COLORREF colour, float width,
                  std::span<const float> dash);
