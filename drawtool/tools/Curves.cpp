/*
 * Draws two-point curves and vertical time lines into the figure's sink and decides whether a
 * pixel lies on them. In points_, left/top is point 1 and right/bottom is point 2. The circle, the
 * ellipse and both arc tools answer a hit test by recomputing their shape from those points. The
 * sine line, the parabola and the time lines compare with what the last DrawFigure stored in
 * segments_ or values_, so they must be drawn before they can be hit, and each draw first empties
 * that record.
 */
#include "drawtool/tools/Curves.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "drawtool/DrawToolPainter.h"

namespace {

// The subtraction is done in double, so points far outside the chart cannot overflow int.
double Distance(int x1, int y1, int x2, int y2) { return std::hypot(double(x1) - x2, double(y1) - y2); }

// Within 3 px of the polyline through the recorded points.
bool NearPolyline(const std::vector<gfx::CPoint>& s, int x, int y) {
  // Written as i + 1 < size() because size() - 1 would wrap around on an empty vector; with fewer
  // than two points nothing is hit.
  for (size_t i = 0; i + 1 < s.size(); ++i)
    if (IsNearSegment(s[i].x, s[i].y, s[i + 1].x, s[i + 1].y, x, y)) return true;
  return false;
}

// Within 3 px of one of the vertical lines, whatever y is.
bool NearColumn(const std::vector<int>& xs, int x) {
  return std::any_of(xs.begin(), xs.end(), [x](int xi) { return std::abs(int64_t(x) - xi) <= 3; });
}

}  // namespace

// ---- circle -------------------------------------------------------------------------------------

CCircleTool::CCircleTool() {
  typeName_ = "circle";
  displayName_ = "圆形";
}

void CCircleTool::DrawFigure(FigureContext& fc) {
  const int x1 = points_.left, y1 = points_.top;
  // The fraction of the radius is dropped: points (100,100) and (103,104) give r = 5 and a box
  // from 95 to 105 each way.
  const int r = ClampPixel(static_cast<int64_t>(Distance(x1, y1, points_.right, points_.bottom)));
  fc.sink.Ellipse(gfx::CRect(x1 - r, y1 - r, x1 + r, y1 + r), FigurePen::Pen);
}

bool CCircleTool::HitTestOutline(int x, int y) {
  const double radius = Distance(points_.left, points_.top, points_.right, points_.bottom);
  // Only the ring is hit, not the inside: with a radius of 50, distances of 47 to 53 px from point
  // 1 count.
  return std::abs(Distance(x, y, points_.left, points_.top) - radius) <= 3;
}

// ---- ellipse ------------------------------------------------------------------------------------

CEllipseTool::CEllipseTool() {
  typeName_ = "ellipse";
  displayName_ = "椭圆";
}

void CEllipseTool::DrawFigure(FigureContext& fc) {
  const int x1 = points_.left, y1 = points_.top;
  // The offsets between the points are the half axes, so point 2 is a corner of the bounding box
  // and not on the curve: (100,100) and (140,120) give the box 60,80 to 140,120.
  const int a = std::abs(x1 - points_.right), b = std::abs(y1 - points_.bottom);
  fc.sink.Ellipse(gfx::CRect(x1 - a, y1 - b, x1 + a, y1 + b), FigurePen::Pen);
}

bool CEllipseTool::HitTestOutline(int x, int y) {
  const float a = float(std::abs(int64_t(points_.left) - points_.right));
  const float b = float(std::abs(int64_t(points_.top) - points_.bottom));
  // A flat ellipse has no ratio to scale by: it cannot be hit.
  if (b == 0) return false;
  const double dx = double(x) - points_.left, dy = double(y) - points_.top;
  // Stretching dy by a/b turns the ellipse into a circle of radius a. The tolerance of 1500
  // applies to squared lengths, so its width in pixels depends on a: for a = 100 it covers about
  // 92 to 107 px along the horizontal axis.
  const double scaled = dx * dx + dy * dy * double(a / b) * double(a / b);
  return double(a) * a - 1500 <= scaled && scaled <= double(a) * a + 1500;
}

// ---- arc ----------------------------------------------------------------------------------------

CArcTool::CArcTool() {
  typeName_ = "arc";
  displayName_ = "圆弧";
}

void CArcTool::DrawFigure(FigureContext& fc) {
  const int x1 = points_.left, y1 = points_.top, x2 = points_.right, y2 = points_.bottom;
  // The sign of the product picks the centre. At zero or below it is (x1, y2) and the arc ends
  // straight above or below point 1; otherwise it is (x2, y1) and the arc ends level with point 1.
  // Points (100,100) and (140,80) give the centre (100,80) and the end (100,60).
  if (int64_t(x2 - x1) * (y2 - y1) <= 0)
    fc.sink.Arc(gfx::CRect(2 * x1 - x2, y1, x2, 2 * y2 - y1), gfx::CPoint(x1, y1), gfx::CPoint(x1, 2 * y2 - y1),
                FigurePen::Pen);
  else
    fc.sink.Arc(gfx::CRect(x1, 2 * y1 - y2, 2 * x2 - x1, y2), gfx::CPoint(x1, y1), gfx::CPoint(2 * x2 - x1, y1),
                FigurePen::Pen);
}

bool CArcTool::HitTestOutline(int x, int y) {
  const int x1 = points_.left, y1 = points_.top, x2 = points_.right, y2 = points_.bottom;
  const int64_t w = int64_t(x2) - x1, h = int64_t(y2) - y1;
  // Both extents are needed below: w * w is a divisor, and without height there is no curve to
  // measure.
  if (w == 0 || h == 0) return false;
  int cx, cy;
  // This is the same case split as in DrawFigure; the two must change together, or the tested half
  // is no longer the drawn one.
  if (h * w <= 0) {
    // Limits the hit to the half between point 1's column and point 2's, with 3 px to spare at
    // each end; the other case does the same with rows.
    if (w > 0 ? (x < x1 - 3 || x > x2 + 3) : (x < x2 - 3 || x > x1 + 3)) return false;
    cx = x1;
    cy = y2;
  } else {
    if (h > 0 ? (y < y1 - 3 || y > y2 + 3) : (y < y2 - 3 || y > y1 + 3)) return false;
    cx = x2;
    cy = y1;
  }
  const int64_t u = int64_t(x) - cx;
  // At or beyond the ellipse's side columns the root below would be zero or taken of a negative
  // number.
  if (u * u >= w * w) return false;
  // The half height of the ellipse in this column, e = |h| * sqrt(1 - u²/w²): w = 40, |h| = 20 and
  // u = 24 give about 16. The pixel may then be near the upper or the lower edge.
  const float e = std::trunc(std::sqrt((1.0f - float(u * u) / float(w * w)) * float(h * h)));
  const double d = double(cy) - y;
  return std::abs(d + e) <= 3 || std::abs(d - e) <= 3;
}

// ---- f_arc --------------------------------------------------------------------------------------

CF_ArcTool::CF_ArcTool() {
  typeName_ = "f_arc";
  displayName_ = "斐波拉契圆弧";
}

void CF_ArcTool::DrawFigure(FigureContext& fc) {
  const int x1 = points_.left, y1 = points_.top, x2 = points_.right, y2 = points_.bottom;
  fc.sink.Line(gfx::CPoint(x1, y1), gfx::CPoint(x2, y2), FigurePen::Dot);
  const double L = Distance(x1, y1, x2, y2);
  // The ratios are those of the speed-resistance lines, here applied to the distance between the
  // points: a distance of 200 at ratio 0.5 gives a radius of 100.
  for (double ratio : ratios_) {
    const int r = ClampPixel(static_cast<int64_t>(L * ratio));
    const gfx::CRect box(x2 - r, y2 - r, x2 + r, y2 + r);
    // Swapping the start and end points selects the other half circle, so that the arcs open on
    // point 1's side of point 2.
    if (y2 < y1) fc.sink.Arc(box, gfx::CPoint(x2 - r, y2), gfx::CPoint(x2 + r, y2), FigurePen::Pen);
    else fc.sink.Arc(box, gfx::CPoint(x2 + r, y2), gfx::CPoint(x2 - r, y2), FigurePen::Pen);
  }
}

bool CF_ArcTool::HitTestOutline(int x, int y) {
  const int x1 = points_.left, y1 = points_.top, x2 = points_.right, y2 = points_.bottom;
  // Rejects the half plane without arcs, including point 2's own row. Points on one level are
  // treated as if point 1 were above, as in DrawFigure.
  if (y2 < y1 ? y <= y2 : y >= y2) return false;
  const double L = Distance(x1, y1, x2, y2), d = Distance(x, y, x2, y2);
  // The radius is truncated as in DrawFigure, so the 3 px are measured from the drawn circle. The
  // dotted line between the points is not tested.
  return std::any_of(ratios_.begin(), ratios_.end(),
                     [&](double ratio) { return std::abs(d - std::trunc(L * ratio)) <= 3; });
}

// ---- sinline ------------------------------------------------------------------------------------

CSinLineTool::CSinLineTool() {
  typeName_ = "sinline";
  displayName_ = "正弦线";
}

void CSinLineTool::DrawFigure(FigureContext& fc) {
  ClearSegments();
  const int64_t x1 = points_.left, y1 = points_.top, x2 = points_.right, y2 = points_.bottom;
  // Point 2 is an axis crossing and point 1 the nearest extreme, a quarter period away; hence four
  // times the horizontal distance.
  const int64_t P = 4 * std::abs(x1 - x2), A = std::abs(y1 - y2);
  // Both points in one column: a period of no width has no curve.
  if (P == 0) return;
  // Moving the origin by half a period flips the sine, which is needed when x and y run in
  // opposite directions. For (100,80) and (140,50), P = 160 and x0 = 220; at x = 100 the sine is 1
  // and y is 80, point 1's height.
  const int64_t x0 = (x1 - x2) * (y1 - y2) < 0 ? x2 + P / 2 : x2;
  // The wave covers the whole chart, not just the span between the points, and is sampled in every
  // second column.
  for (int x = fc.chart.left; x <= fc.chart.right; x += 2)
    Record(gfx::CPoint(x, ClampPixel(y2 + static_cast<int64_t>(double(A) * std::sin(6.2831854 / double(P) *
                                                                                     double(x - x0))))));
  fc.sink.Polyline(segments_, FigurePen::Pen);
}

bool CSinLineTool::HitTestOutline(int x, int y) { return NearPolyline(segments_, x, y); }

// ---- pwx ----------------------------------------------------------------------------------------

CPWXTool::CPWXTool() {
  typeName_ = "pwx";
  displayName_ = "抛物线";
}

void CPWXTool::DrawFigure(FigureContext& fc) {
  ClearSegments();
  const int x1 = points_.left, y1 = points_.top;
  const double dx = double(points_.right) - x1, dy = double(points_.bottom) - y1;
  // Pixel differences are whole numbers, so this catches exactly zero: no width would divide by
  // zero, no height leaves no curve.
  if (std::abs(dx) < 0.0005 || std::abs(dy) < 0.0005) return;
  // Chosen so that the curve passes through point 2: (100,100) and (110,150) give k = 0.5, and t =
  // 10 adds 50.
  const double k = dy / (dx * dx);
  const int T = fc.chart.top, Bm = fc.chart.bottom;
  std::vector<gfx::CPoint> curve{points_.TopLeft()};
  // Only the branch on point 2's side of the vertex is followed.
  const double step = dx > 0 ? 1 : -1;
  // Each step moves one column; past the chart's sides nothing more can be seen.
  for (double t = 0; std::abs(t) < (1 << 16); t += step) {
    const int x = ClampPixel(x1 + static_cast<int64_t>(t));
    // The offset is limited while still a double, because casting one beyond the range of int64_t
    // is undefined.
    const int y = ClampPixel(y1 + static_cast<int64_t>(std::clamp(k * t * t, -1e9, 1e9)));
    const bool inHeight = y > T && y < Bm;
    // Leftward, x <= x1 holds throughout, so the curve ends once it leaves the chart's height.
    // Rightward, it may leave the height and still runs on to the right side.
    if ((x >= fc.chart.right && !inHeight) || (x <= x1 && !inHeight)) break;
    // One column past either side is still accepted, so the stroke reaches the chart's border.
    if (x > fc.chart.right + 1 || x < fc.chart.left - 1) break;
    curve.push_back(gfx::CPoint(x, y));
    Record(gfx::CPoint(x, y));
  }
  fc.sink.Polyline(curve, FigurePen::Pen);
}

// ---- periodline ---------------------------------------------------------------------------------

CPeriodLineTool::CPeriodLineTool() {
  typeName_ = "periodline";
  displayName_ = "周期线";
  // values_ holds the x of drawn lines here, not level fractions; while it is empty nothing can be
  // hit.
  values_.clear();
}

// The period is a signed count of bars, negative when point 2 lies left of point 1.
void CPeriodLineTool::ScreenToData(int which) {
  CBoxTool::ScreenToData(which);
  period_ = static_cast<int16_t>(Idx(points_.right) - Idx(points_.left));
}

void CPeriodLineTool::DataToScreen(int which) {
  CBoxTool::DataToScreen(which);
  // Point 2's column follows from point 1's bar, so the spacing survives a change of bar width:
  // bar 40 with a period of 5 puts point 2 at bar 45.
  points_.right = ClampPixel(BarX(Idx(points_.left) + period_));
}

bool CPeriodLineTool::SaveJson(Json::Value& obj) const {
  if (!CBoxTool::SaveJson(obj)) return false;
  obj["prd"] = period_;
  return true;
}

bool CPeriodLineTool::LoadJson(const Json::Value& obj) {
  if (!CBoxTool::LoadJson(obj)) return false;
  // A missing or non-integer entry leaves the period as it was and does not fail the load.
  if (obj["prd"].isInt()) period_ = static_cast<int16_t>(obj["prd"].asInt());
  return true;
}

bool CPeriodLineTool::Bars(int* a, int* b) const {
  *a = static_cast<int16_t>(Idx(points_.left));
  *b = static_cast<int16_t>(*a + period_);
  if (*a < 0 || *b < 0) return false;
  // A negative period is turned round, so callers get a <= b: bar 40 with period -5 yields 35 and
  // 40, and the lines then start at 35.
  if (*b < *a) std::swap(*a, *b);
  return true;
}

void CPeriodLineTool::PeriodCount(FigureContext& fc, int x, int period) {
  const std::wstring text = FormatLabel("%d", period);
  const gfx::CSize size = fc.sink.MeasureText(text);
  // The box ends 2 px left of the line and 2 px above the chart's bottom: at x = 100 a text 20 px
  // wide takes 78 to 98.
  measureRect_.SetRect(x - size.cx - 2, fc.chart.bottom - size.cy - 2, x - 2, fc.chart.bottom - 2);
  fc.sink.Text(text, measureRect_, gfx::DT_SINGLELINE | gfx::DT_VCENTER | gfx::DT_CENTER, colour_ & 0x00FFFFFFu);
}

void CPeriodLineTool::DrawFigure(FigureContext& fc) {
  values_.clear();
  int a = 0, b = 0;
  if (!Bars(&a, &b)) return;
  // A period of zero bars would never move the loop below forward.
  if (a == b) {
    measureRect_.SetRectEmpty();
    return;
  }
  const int T = fc.chart.top, Bm = fc.chart.bottom, R = fc.chart.right;
  const int P = b - a;
  int last = fc.chart.left;
  // One line per period up to the right side; every period is at least one bar wide.
  for (int i = a, n = 0; values_.size() < 100000; i += P, n += P) {
    const int x = BarX(i);
    if (x >= R) break;
    fc.sink.Line(gfx::CPoint(x, T), gfx::CPoint(x, Bm), FigurePen::Pen);
    values_.push_back(x);
    // The line is drawn in any case, but its bar count only if it starts more than 2 px after the
    // previous label's end. After a label ending at 130, the next needs x = 133 or more.
    if (x > last + 2) {
      const std::wstring label = FormatLabel("%d", n);
      fc.sink.Text(label, gfx::CRect(x, T, R, Bm), gfx::DT_SINGLELINE | gfx::DT_BOTTOM, colour_ & 0x00FFFFFFu);
      last = x + fc.sink.MeasureText(label).cx;
    }
    if (i == a && fc.tracking && points_.left < points_.right) PeriodCount(fc, x, P);
  }
}

bool CPeriodLineTool::HitTestOutline(int x, int) { return NearColumn(values_, x); }

// ---- f_sjzq -------------------------------------------------------------------------------------

CF_SJZQTool::CF_SJZQTool() {
  typeName_ = "f_sjzq";
  displayName_ = "斐波拉契时间周期";
}

void CF_SJZQTool::DrawFigure(FigureContext& fc) {
  values_.clear();
  int a = 0, b = 0;
  if (!Bars(&a, &b)) return;
  if (a == b) {
    measureRect_.SetRectEmpty();
    return;
  }
  const int T = fc.chart.top, Bm = fc.chart.bottom, R = fc.chart.right;
  const int P = b - a;
  auto barAt = [&](double offset) {
    // Rounds to the nearest bar and limits the value before the cast, since the offsets grow
    // quickly.
    return BarX(static_cast<int>(std::clamp(a + std::trunc(P * offset + 0.5), -1e7, 1e7)));
  };
  std::vector<double> ratios{0.382, 0.618, 1.382, 1.618, 2.618};
  // Continues the table with sums of the last two ratios, starting with 4.236 and 6.854, while the
  // bar still falls left of the chart's right side.
  for (double p = 1.618, q = 2.618, c = p + q; ratios.size() < 64 && barAt(c) < R; p = q, q = c, c = p + q)
    ratios.push_back(c);
  const gfx::COLORREF text = colour_ & 0x00FFFFFFu;
  size_t j = 0;
  for (int k = 0; k < 100000; ++k) {
    const int base = a + k * P;
    const int xb = BarX(base);
    if (xb >= R) break;
    if (k <= 2) {
      fc.sink.Line(gfx::CPoint(xb, T), gfx::CPoint(xb, Bm), FigurePen::Pen);
      // Only the solid lines are stored, so the dotted ones do not answer a hit test.
      values_.push_back(xb);
    }
    // Places a ratio within period k by its remainder: with P = 10, 1.382 belongs to k = 1 and
    // lands 4 bars after that base, at a + 14. Because j only moves forward, the table must stay
    // ascending.
    while (j < ratios.size() && ratios[j] - k > 0.1 && ratios[j] - k < 1.0) {
      const int x = BarX(base + static_cast<int>(std::trunc(P * (ratios[j] - k) + 0.5)));
      fc.sink.Line(gfx::CPoint(x, T), gfx::CPoint(x, Bm), FigurePen::Dot);
      if (fc.normal)
        fc.sink.Text(FormatLabel("%.3f", ratios[j]), gfx::CRect(x, T, R, Bm), gfx::DT_SINGLELINE | gfx::DT_BOTTOM, text);
      ++j;
    }
    // The first line shows the period's length instead of 0: with P = 10 the labels read 10, 1, 2.
    if (fc.normal && k <= 2)
      fc.sink.Text(FormatLabel("%d", k == 0 ? P : k), gfx::CRect(xb, T, R, Bm), gfx::DT_SINGLELINE | gfx::DT_BOTTOM,
                   text);
    if (!fc.normal && fc.tracking && points_.left < points_.right && k == 0) PeriodCount(fc, xb, P);
  }
}

// ---- f_perline ----------------------------------------------------------------------------------

CF_PerLineTool::CF_PerLineTool() {
  typeName_ = "f_perline";
  displayName_ = "斐波拉契线";
  values_.clear();
}

void CF_PerLineTool::DrawSelection(gfx::CDC* dc) {
  // Only point 2 gets a handle, because point 1 has no influence on this figure.
  if (dc && panel_) DrawHandle(dc, points_.right, points_.bottom, size_ + 1);
}

void CF_PerLineTool::DrawFigure(FigureContext& fc) {
  values_.clear();
  const int T = fc.chart.top, Bm = fc.chart.bottom, R = fc.chart.right;
  const int i0 = Idx(points_.right);
  int last = points_.right;
  int64_t offset = 0, next = 1, after = 2;
  for (int step = 0; step < 64; ++step) {
    // The sum is capped in 64 bits before it is narrowed, as late Fibonacci offsets exceed int.
    const int x = BarX(static_cast<int>(std::min<int64_t>(i0 + offset, 1 << 24)));
    if (x >= R) break;
    fc.sink.Line(gfx::CPoint(x, T), gfx::CPoint(x, Bm), FigurePen::Pen);
    values_.push_back(x);
    if (fc.normal && x > last + 2) {
      const std::wstring label = FormatLabel("%d", static_cast<int>(offset));
      fc.sink.Text(label, gfx::CRect(x, T, R, Bm), gfx::DT_SINGLELINE | gfx::DT_BOTTOM);
      last = x + fc.sink.MeasureText(label).cx;
    }
    // 0, 1, 2, 3, 5, 8, ...: after 0 and 1 each is the sum of the two before.
    offset = next;
    next = after;
    // Needs the two values already moved on: 0, 1, 2 becomes 1, 2, 3 and then 2, 3, 5.
    after = offset + next;
  }
}

bool CF_PerLineTool::HitTestOutline(int x, int) { return NearColumn(values_, x); }
