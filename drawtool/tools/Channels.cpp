/*
 * Turns two or three anchor points into channel, fork, curve and spiral figures. In the
 * three-point tools item 0 holds the first stroke, A in left/top and B in right/bottom, unsorted,
 * so widths and heights may be negative; the bottom right of item 1 is C. DrawLineItem receives
 * the item's index: 0 draws what A and B define, 1 adds what needs C. Sloped parallels go through
 * LineY, which divides by B.x - A.x, so vertical strokes are handled before it is called. The
 * spiral has no items and works from points_ alone.
 */
#include "drawtool/tools/Channels.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "drawtool/DrawToolPainter.h"

namespace {

// y of the line through (px, py) with slope h / w at x, in the integer arithmetic of the tools.
int LineY(int x, int px, int py, int64_t h, int64_t w) { return ClampPixel(int64_t(py) + MulDiv(int64_t(x) - px, h, w)); }

}  // namespace

// ---- newpxx -------------------------------------------------------------------------------------

CNewPXXTool::CNewPXXTool() {
  typeName_ = "newpxx";
  displayName_ = "平行线";
}

// With A on B there is no direction, so nothing is drawn. Level and upright lines run straight
// between the chart's edges; only a real slope goes to DrawFullLine.
void CNewPXXTool::DrawLineAcross(FigureContext& fc, const gfx::CRect& l) {
  if (l.left == l.right && l.top == l.bottom) return;
  if (l.top == l.bottom) DrawSegment(fc, fc.chart.left, l.top, fc.chart.right, l.top);
  else if (l.left == l.right) DrawSegment(fc, l.left, fc.chart.top, l.left, fc.chart.bottom);
  else DrawFullLine(fc, l.left, l.top, l.right, l.bottom);
}

void CNewPXXTool::DrawLineItem(int index, FigureContext& fc) {
  if (!HasItem(index)) return;
  const gfx::CRect& ab = items_[0].points;
  if (index == 0) {
    DrawLineAcross(fc, ab);
    return;
  }
  if (index != 1 || !ItemStarted(1)) return;
  const gfx::CPoint C = items_[1].points.BottomRight();
  // The parallel takes its slope from A-B and its position from C. For A (10,10), B (30,20) and C
  // (40,60) the slope is 10/20, so at x = 0 it passes y = 60 - 20 = 40. An upright A-B has no such
  // slope and gives the upright line through C.
  const int64_t w = int64_t(ab.right) - ab.left, h = int64_t(ab.bottom) - ab.top;
  if (w != 0)
    DrawSegment(fc, fc.chart.left, LineY(fc.chart.left, C.x, C.y, h, w), fc.chart.right,
                LineY(fc.chart.right, C.x, C.y, h, w));
  else
    DrawSegment(fc, C.x, fc.chart.top, C.x, fc.chart.bottom);
}

// ---- pxsbx --------------------------------------------------------------------------------------

CPxsbxTool::CPxsbxTool() {
  typeName_ = "pxsbx";
  displayName_ = "平行四边形";
}

void CPxsbxTool::DrawLineItem(int index, FigureContext& fc) {
  if (!HasItem(index)) return;
  const gfx::CRect& ab = items_[0].points;
  if (index == 0) {
    DrawSegment(fc, ab.left, ab.top, ab.right, ab.bottom);
    return;
  }
  const gfx::CPoint C = items_[1].points.BottomRight();
  // C counts as set only when both its coordinates are above zero; until then A-B stands alone.
  if (index != 1 || C.x <= 0 || C.y <= 0) return;
  // The fourth corner is A moved by C - B: A (10,10), B (50,20), C (60,80) give D (20,70). The
  // three segments below join A-B to close the figure.
  const gfx::CPoint D(ab.left + C.x - ab.right, ab.top + C.y - ab.bottom);
  DrawSegment(fc, ab.right, ab.bottom, C.x, C.y);
  DrawSegment(fc, ab.left, ab.top, D.x, D.y);
  DrawSegment(fc, C.x, C.y, D.x, D.y);
}

// Hits are tried in a fixed order and the first decides: a handle, then the first stroke as item
// 0, then the outline as item 1. StartMove also gets the -1 of a miss.
gfx::CRect CPxsbxTool::GetRect(int x, int y) {
  int active = HandleItem(x, y);
  if (active >= 0) return StartMove(active);
  if (HasItem(0)) {
    const gfx::CRect& ab = items_[0].points;
    if (IsNearSegment(ab.left, ab.top, ab.right, ab.bottom, x, y) ||
        IsNearSegment(ab.right, ab.bottom, ab.right, ab.bottom, x, y))
      active = 0;
  }
  if (active < 0 && HasItem(1) && HitTestOutline(x, y)) active = 1;
  return StartMove(active);
}

// ---- zlx ----------------------------------------------------------------------------------------

CZLXTool::CZLXTool() {
  typeName_ = "zlx";
  displayName_ = "栅栏形线";
}

void CZLXTool::DrawLineItem(int index, FigureContext& fc) {
  if (!HasItem(index)) return;
  const gfx::CRect& ab = items_[0].points;
  if (index == 0) {
    DrawFullLine(fc, ab.left, ab.top, ab.right, ab.bottom);
    return;
  }
  if (index != 1 || !ItemStarted(1)) return;
  const int64_t w = int64_t(ab.right) - ab.left, h = int64_t(ab.bottom) - ab.top;
  // An upright A-B has no y at the chart's left edge to measure the spacing by, so no fence is
  // drawn.
  if (w == 0) return;
  const gfx::CPoint C = items_[1].points.BottomRight();
  const int L = fc.chart.left, R = fc.chart.right, T = fc.chart.top, Bm = fc.chart.bottom;
  const int yLeft = LineY(L, C.x, C.y, h, w), yRight = LineY(R, C.x, C.y, h, w);
  // The spacing is measured down the chart's left edge, between A-B and the parallel through C. If
  // C lies on A-B it is 0, and 1 is used so that the copies still advance.
  int64_t s = std::abs(int64_t(yLeft) - LineY(L, ab.left, ab.top, h, w));
  if (s == 0) s = 1;
  int64_t off = 0, step = s;
  int pass = 0;
  // Draws the parallel shifted by off and answers its left end's y.
  auto line = [&](int64_t o) {
    const int yl = ClampPixel(yLeft + o), yr = ClampPixel(yRight + o);
    DrawSegment(fc, L, yl, R, yr);
    return yl;
  };
  // Every copy moves by at least one pixel, so the chart's height bounds the passes; the count
  // only guards against coordinates far outside it.
  const int64_t limit = 4 * (int64_t(Bm) - T + 2) + 16;
  // Chosen for lines that fall to the right on screen. Both branches start at C's line, step down
  // until a left end is below the chart, then restart one step above C and climb. With left ends
  // at 50, spacing 20 and a chart from 0 to 100, they draw 50, 70, 90, 110, then 30 and 10. This
  // branch draws the line at -10 too before stopping.
  if ((h > 0) == (w > 0) && h != 0) {
    for (int64_t n = 0; n < limit; ++n) {
      const int yl = line(off);
      if (pass == 0 && yl > Bm) {
        step = -s;
        off = -s;
        pass = 1;
      } else {
        off += step;
        if (pass == 1 && yl < T) break;
      }
    }
  } else {
    for (int64_t n = 0; n < limit; ++n) {
      // Tested before drawing, so for level or rising lines the first one whose left end is above
      // the chart is left out.
      if (pass == 1 && ClampPixel(yLeft + off) < T) break;
      const int yl = line(off);
      off += step;
      if (pass == 0 && yl > Bm) {
        step = -s;
        off = -s;
        pass = 1;
      }
    }
  }
}

// ---- ddtd ---------------------------------------------------------------------------------------

CDTDXTool::CDTDXTool() {
  typeName_ = "ddtd";
  displayName_ = "多通道线";
}

void CDTDXTool::DrawLineItem(int index, FigureContext& fc) {
  if (!HasItem(index)) return;
  const gfx::CRect& ab = items_[0].points;
  const int64_t w = int64_t(ab.right) - ab.left, h = int64_t(ab.bottom) - ab.top;
  const int L = fc.chart.left, R = fc.chart.right;
  if (index == 0) {
    // The starting values serve an upright A-B, which runs from top to bottom; any other is
    // carried to the left and right edges instead.
    gfx::CPoint a(ab.left, fc.chart.top), b(ab.right, fc.chart.bottom);
    if (w != 0) {
      a = gfx::CPoint(L, LineY(L, ab.left, ab.top, h, w));
      b = gfx::CPoint(R, LineY(R, ab.left, ab.top, h, w));
    }
    Record(a);
    Record(b);
    fc.sink.Line(a, b, FigurePen::Pen);
    return;
  }
  if (index != 1 || !ItemStarted(1) || w == 0) return;
  const gfx::CPoint C = items_[1].points.BottomRight();
  const int yA = LineY(L, ab.left, ab.top, h, w), yC = LineY(L, C.x, C.y, h, w);
  // A fifth of the gap at the left edge, negative when C's line is above A-B. With A-B at 100 and
  // C's line at 200 the step is 20 and the lines meet the edge at 200, 180, 160, 140 and 120.
  // Integer division leaves any remainder in the gap next to A-B: from 203 the last line is at
  // 123.
  const int g = (yC - yA) / 5;
  for (int k = 0; k < 5; ++k) {
    const int shift = C.y - k * g;
    DrawSegment(fc, L, LineY(L, C.x, shift, h, w), R, LineY(R, C.x, shift, h, w));
  }
}

// ---- adlycx -------------------------------------------------------------------------------------

CADLYCXTool::CADLYCXTool() {
  typeName_ = "adlycx";
  displayName_ = "安德鲁音叉线";
}

void CADLYCXTool::DrawLineItem(int index, FigureContext& fc) {
  if (!HasItem(index)) return;
  ClearSegments();
  const gfx::CRect& ab = items_[0].points;
  const gfx::CPoint A = ab.TopLeft(), B = ab.BottomRight();
  if (index == 0) {
    fc.sink.Line(A, B, FigurePen::Pen);
    return;
  }
  if (index != 1 || !ItemStarted(1)) return;
  const gfx::CPoint C = items_[1].points.BottomRight();
  Record(A);
  Record(B);
  // d and e are quarter steps from B to C, e counted upwards. For B (100,200) and C (180,120) both
  // are 20, and M, two steps along, is the middle (140,160).
  const int d = (C.x - B.x) / 4, e = (B.y - C.y) / 4;
  const gfx::CPoint M(B.x + 2 * d, B.y - 2 * e);
  DrawRay(fc, A.x, A.y, M.x, M.y);
  // The prongs start on the line through B and C, one quarter step apart, and run parallel to A-M.
  // In the same example f = 0 starts at (60,240), f = 2 at B, f = 6 at C and f = 8 at (220,80). f
  // = 4 is M itself, already covered by the median.
  for (int f = 0; f <= 8; ++f) {
    if (f == 4) continue;
    const gfx::CPoint S(B.x + (f - 2) * d, B.y - (f - 2) * e);
    DrawRay(fc, S.x, S.y, S.x + M.x - A.x, S.y + M.y - A.y);
  }
  // The dotted handle joins the starts of the outermost prongs, f = 0 and f = 8, so it reaches
  // half of B-C beyond either end.
  fc.sink.Line(gfx::CPoint(B.x - 2 * d, B.y + 2 * e), gfx::CPoint(B.x + 6 * d, B.y - 6 * e), FigurePen::Dot);
  fc.sink.Line(B, C, FigurePen::Pen);
}

// ---- sdqx ---------------------------------------------------------------------------------------

CSDQXTool::CSDQXTool() {
  typeName_ = "sdqx";
  displayName_ = "三点曲线";
}

void CSDQXTool::DrawLineItem(int index, FigureContext& fc) {
  if (!HasItem(index)) return;
  const gfx::CRect& ab = items_[0].points;
  if (index == 0) {
    // A-B is only a guide here, not part of the curve, and is left out when fc.normal is set.
    if (!fc.normal) fc.sink.Line(ab.TopLeft(), ab.BottomRight(), FigurePen::Pen);
    return;
  }
  if (index != 1 || !ItemStarted(1)) return;
  const int L = fc.chart.left, Bm = fc.chart.bottom;
  const gfx::CPoint C = items_[1].points.BottomRight();
  // The fit uses x from the chart's left edge and y upwards from its bottom; the lambda below
  // turns results back into screen points.
  const double xA = ab.left - L, yA = Bm - ab.top, xB = ab.right - L, yB = Bm - ab.bottom, xC = C.x - L,
               yC = Bm - C.y;
  // The common denominator, equal to (xA - xB)(xB - xC)(xA - xC).
  const double D = xA * xA * xB + xB * xB * xC + xC * xC * xA - xC * xC * xB - xB * xB * xA - xA * xA * xC;
  // Two points in one column: no parabola passes through all three.
  if (D == 0) return;
  // Coefficients of y = ax² + bx + c through the three points. For (0,0), (10,10) and (20,0), D is
  // -2000 and they come out as a = -0.1, b = 2, c = 0.
  const double a = (yA * xB + yB * xC + yC * xA - yC * xB - yB * xA - yA * xC) / D;
  const double b = -(yC * xA * xA - xB * xB * (yC - yA) - yB * (xA * xA - xC * xC) - yA * xC * xC) / D;
  const double c = (yA * xB * xB * xC + yB * xC * xC * xA + yC * xA * xA * xB - yC * xB * xB * xA - yB * xA * xA * xC -
                    yA * xC * xC * xB) /
                   D;
  auto at = [&](int x) {
    // Nearly aligned columns can make y enormous, and converting a double beyond the integer's
    // range is undefined, hence the clamp before the cast.
    const double y = a * x * x + b * x + c;
    return gfx::CPoint(L + x, ClampPixel(Bm - static_cast<int64_t>(std::clamp(y, -1e9, 1e9))));
  };
  // Columns left of the chart are not drawn; the curve starts two pixels outside it.
  std::vector<gfx::CPoint> curve;
  // The curve starts at whichever of A and B is further left and extends to the right, up to a
  // fixed column counted from the chart's left edge. When B is the left one it is built from right
  // to left.
  if (ab.left > ab.right) {
    for (int x = 1024; x >= std::max(static_cast<int>(xB), -2); --x) curve.push_back(at(x));
    // The recording loop below skips the first point. Doubling it here gets the outermost point
    // recorded, as the leading A does in the other branch. The list is empty when B lies beyond
    // column 1024.
    if (!curve.empty()) curve.insert(curve.begin(), curve.front());
  } else {
    curve.push_back(ab.TopLeft());
    for (int x = std::max(static_cast<int>(xA), -2); x <= 1023; ++x) curve.push_back(at(x));
  }
  for (size_t i = 1; i < curve.size(); ++i) Record(curve[i]);
  fc.sink.Polyline(curve, FigurePen::Pen);
}

// ---- dslx ---------------------------------------------------------------------------------------

CDSLXTool::CDSLXTool() {
  typeName_ = "dslx";
  displayName_ = "对数螺旋线";
}

void CDSLXTool::DrawFigure(FigureContext& fc) {
  // The second point is the centre; the first sets the size and the starting direction.
  DrawLogSpiral(fc, points_.left, points_.top, points_.right, points_.bottom);
}

void CDSLXTool::DrawLogSpiral(FigureContext& fc, int x1, int y1, int x2, int y2) {
  constexpr double kPi = 3.1415926, kE = 2.718281828;
  auto rad = [](double angle) { return angle / 180 * kPi; };
  ClearSegments();
  const int64_t dx = int64_t(x1) - x2, dy = int64_t(y1) - y2;
  const double d = std::sqrt(double(dx * dx + dy * dy));
  const double r = d / 2;
  // Both points in one place give no radius, and the logarithm below needs one above zero.
  if (r > -0.00001 && r < 0.00001) return;
  // The spiral is radius = e^(angle / 9), with the angle in radians. This solves it for the angle
  // where the radius is r, half the distance between the points: r = 100 gives about 2375 degrees.
  double angle = std::log(r) / std::log(kE) * 9 / kPi * 180;
  auto at = [&](double g) { return std::pair{x2 + std::cos(rad(g)) * r, y2 + std::sin(rad(g)) * r}; };
  auto dist = [&](std::pair<double, double> p) { return std::hypot(p.first - x1, p.second - y1); };
  const double m = dist(at(angle));
  // m can reach three times r, where the arc sine has no value: the correction then stops at
  // its largest, a quarter turn.
  const int phi = static_cast<int>(std::asin(std::clamp(m / 2 / r, -1.0, 1.0)) / kPi * 360);
  const double a1 = dist(at(angle - phi)), a2 = dist(at(angle + phi));
  // Of the two turns by phi, the one that ends nearer point 1 is taken; equal distances leave the
  // angle unchanged.
  if (a2 > a1) angle -= phi;
  if (a1 > a2) angle += phi;
  const gfx::CPoint centre(x2, y2);
  std::vector<gfx::CPoint> points{centre};
  Record(centre);
  // Past the chart's farthest corner the spiral only grows away from it.
  const gfx::CRect& c = fc.chart;
  double reach = 0;
  for (gfx::CPoint corner : {c.TopLeft(), c.BottomRight(), gfx::CPoint(c.left, c.bottom), gfx::CPoint(c.right, c.top)})
    reach = std::max(reach, std::hypot(double(corner.x - x2), double(corner.y - y2)));
  // Half-degree steps keep the polyline smooth. The radius roughly doubles with each full turn, so
  // the stop at the chart's reach usually comes well before the angle limit, where it would be
  // about 29,000 pixels.
  for (angle += 0.5; angle < 5300; angle += 0.5) {
    const double radius = std::pow(kE, rad(angle) / 9);
    const gfx::CPoint p(ClampPixel(x2 + static_cast<int64_t>(std::cos(rad(angle)) * radius)),
                        ClampPixel(y2 + static_cast<int64_t>(std::sin(rad(angle)) * radius)));
    points.push_back(p);
    Record(p);
    if (radius > reach + 16) break;
  }
  fc.sink.Polyline(points, FigurePen::Pen);
}
