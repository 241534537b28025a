// The anti-aliased painter of every drawing tool's lines, and the geometry the tools share.
//
// DrawToolPainter is made on the stack for one drawing step over a CDC: it switches the DC to
// anti-aliasing and to a pen of the tool's colour, width + 0.5 and dash pattern (dash and gap
// lengths in units of the width), and gives both back when it goes. The DC's raster mode is
// kept, so a DC in R2_NOT paints an outline that inverts whatever lies under it.
//
// User-interface thread only; the painter does not own the DC.
#pragma once

#include <span>

#include "platform/gfx/Canvas.h"

// Line styles of the tools: 0 solid, 1 long dashes, 2 short dashes, 3 dash-dot, 4 dash-dot-dot;
// any other value is solid.
std::span<const float> DashPattern(int style);

class DrawToolPainter {
 public:
  DrawToolPainter(gfx::CDC* dc, gfx::COLORREF colour, int width, int style);
  ~DrawToolPainter();
  DrawToolPainter(const DrawToolPainter&) = delete;
  DrawToolPainter& operator=(const DrawToolPainter&) = delete;

  // Replaces the pen: opaque colour (its top byte ignored), width + 0.5, the style's pattern.
  void SetPen(gfx::COLORREF colour, int width, int style);
  void DrawLine(int x1, int y1, int x2, int y2);
  // Nothing for fewer than two points.
  void DrawPolyline(std::span<const gfx::PointF> points);
  void DrawEllipse(const gfx::CRect& rect);
  // argb: alpha in the top byte, then blue, green, red (0xAABBGGRR).
  void FillRect(const gfx::CRect& rect, unsigned argb);

 private:
  gfx::CDC* dc_;
  gfx::CPen pen_;
  gfx::CPen* oldPen_;
  bool oldAntialias_;
};

// Distance from P to the segment AB (to the nearer end where the perpendicular misses it).
double PointToSegmentDistance(int ax, int ay, int bx, int by, int px, int py);
// Within the tools' hit tolerance of 3 pixels.
bool IsNearSegment(int ax, int ay, int bx, int by, int px, int py);
// Normalises rect in place; true when any pixel of it lies in area.
bool RectTouchesRect(gfx::CRect& rect, const gfx::CRect& area);
// Least-squares line through (1, v0) ... (n, v[n-1]): its values at the first and last point;
// the values themselves for fewer than 3. Nothing for an empty series.
void LinearRegressionEnds(const double* values, int count, double* first, double* last);
// A filled mark with its top at (x, y): shape 0 diamond, 1 up arrow, -1 down arrow (low byte's
// sign), scaled by width / 3 and height / 3 (at least 1).
void DrawArrowSymbol(gfx::CDC* dc, int x, int y, int shape, gfx::COLORREF colour, double width, double height);
