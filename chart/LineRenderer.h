// How an indicator line is drawn. While every visible point has a pixel column of its own the
// line is one anti-aliased stroke through them; once several points share a column it becomes
// one vertical span per column (from the lowest to the highest value the stroke reaches there,
// joined to its neighbours), so a paint costs what the line covers on screen, not the number of
// bars it holds. Pure drawing, any thread that owns the canvas.
#pragma once

#include <span>
#include <vector>

#include "platform/gfx/Canvas.h"

namespace chart {

// Stroked lines are drawn in strips of this many pixel columns, each strip clipped and stroked
// through the points that reach into it, so that a pixel depends only on the points near it:
// repainting a few strips then draws the pixels a full repaint draws.
inline constexpr int kLineStrip = 128;
// How far a stroke's joins and anti-aliased edges reach past its points.
inline constexpr int kStrokeReach = 8;
// The left edge of the strip holding pixel column x.
int StripStart(int x);

// The centre line's reach inside pixel column x (point coordinates, top <= bottom).
struct ColumnSpan {
  int x = 0;
  float top = 0, bottom = 0;
};

// The spans of a polyline whose points run left to right, one per column from the first
// point's to the last's (a column no segment reaches has top > bottom); empty for fewer than
// two points.
std::vector<ColumnSpan> ColumnSpans(std::span<const gfx::PointF> points);

// True when some two neighbouring points fall into the same pixel column.
bool SharesColumns(std::span<const gfx::PointF> points);

// A 1-pixel line through points running left to right, in the pen-free colour given.
void DrawSeriesLine(gfx::CDC* dc, std::span<const gfx::PointF> points, gfx::COLORREF color);

// A stick of pixel rows [top, bottom) from column x on.
struct ColumnStick {
  int x = 0;
  int top = 0, bottom = 0;
  gfx::COLORREF color = 0;
};

// Sticks `thick` columns wide in bar order, the picture of filling them one by one in that
// order. The sticks of one column (thousands of bars in view) usually all reach one row (the
// zero line): then they are drawn newest first, each only where no newer one is, so every
// pixel is written once.
void DrawColumnSticks(gfx::CDC* dc, std::span<const ColumnStick> sticks, int thick);

}  // namespace chart
