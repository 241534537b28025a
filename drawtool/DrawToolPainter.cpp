/*
 * Draws lines, outlines and fills on a borrowed device context and does the geometry for hit
 * tests, visibility and regression lines. A DrawToolPainter selects its own pen when made, and its
 * destructor puts back the earlier pen and anti-aliasing state, so it must not outlive the DC. The
 * free functions keep no state between calls.
 */
#include "drawtool/DrawToolPainter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace {

// Lengths alternate between dash and gap, so a pattern needs an even count to repeat in step.
constexpr float kLongDash[] = {4, 3, 4, 3};
constexpr float kShortDash[] = {2, 2, 2, 2};
constexpr float kDashDot[] = {4, 2, 2, 2};
constexpr float kDashDotDot[] = {4, 2, 2, 2, 2, 2};

}  // namespace

// The spans point at constants of static lifetime, so they stay valid after the call.
std::span<const float> DashPattern(int style) {
  switch (style) {
    case 1: return kLongDash;
    case 2: return kShortDash;
    case 3: return kDashDot;
    case 4: return kDashDotDot;
    default: return {};
  }
}

// A null dc is allowed: the pen is still made, and the drawing methods return at once.
DrawToolPainter::DrawToolPainter(gfx::CDC* dc, gfx::COLORREF colour, int width, int style)
    : dc_(dc), oldPen_(nullptr), oldAntialias_(dc ? dc->SetAntialias(true) : false) {
  SetPen(colour, width, style);
}

// The old pen goes back in the body, before the member pen_ is destroyed, so the DC is not left
// holding a dead pen.
DrawToolPainter::~DrawToolPainter() {
  if (!dc_) return;
  if (oldPen_) dc_->SelectObject(oldPen_);
  dc_->SetAntialias(oldAntialias_);
}

void DrawToolPainter::SetPen(gfx::COLORREF colour, int width, int style) {
  pen_.CreateDashPen(colour & 0x00FFFFFFu, static_cast<float>(width) + 0.5f, DashPattern(style));
  if (!dc_) return;
  gfx::CPen* previous = dc_->SelectObject(&pen_);
  // Kept from the first call alone. At a later SetPen the previous pen is pen_ itself, which the
  // destructor must not put back.
  if (!oldPen_) oldPen_ = previous;
}

void DrawToolPainter::DrawLine(int x1, int y1, int x2, int y2) {
  const std::array<gfx::PointF, 2> points{gfx::PointF{float(x1), float(y1)}, gfx::PointF{float(x2), float(y2)}};
  DrawPolyline(points);
}

void DrawToolPainter::DrawPolyline(std::span<const gfx::PointF> points) {
  if (!dc_ || points.size() < 2) return;
  dc_->Polyline(points.data(), static_cast<int>(points.size()));
}

void DrawToolPainter::DrawEllipse(const gfx::CRect& rect) {
  if (!dc_) return;
  // The null brush leaves the inside unpainted, so what lies under the ellipse stays visible.
  gfx::CBrush* oldBrush = static_cast<gfx::CBrush*>(dc_->SelectStockObject(gfx::NULL_BRUSH));
  dc_->Ellipse(gfx::RectF{float(rect.left), float(rect.top), float(rect.Width()), float(rect.Height())});
  dc_->SelectObject(oldBrush);
}

void DrawToolPainter::FillRect(const gfx::CRect& rect, unsigned argb) {
  if (!dc_) return;
  gfx::CBrush brush;
  brush.CreateSolidBrushAlpha(argb);
  dc_->FillRect(rect, &brush);
}

// Finds the foot (fx, fy) of the perpendicular from P on the line through A and B, and uses it if
// it lies between them. For A (0, 0), B (10, 0) and P (5, 3) the foot is (5, 0) and the distance
// 3. For P (14, 3) the foot is at x = 14, beyond B, so the nearer end counts: sqrt(16 + 9) = 5.
double PointToSegmentDistance(int ax, int ay, int bx, int by, int px, int py) {
  const double g = double(px - ax) * (px - ax) + double(py - ay) * (py - ay);
  // Without this a segment of no length would make the divisor o zero.
  if (ax == bx && ay == by) return std::sqrt(g);
  const double h = by - ay, d = bx - ax;
  const double l = double(ax) * by - double(bx) * ay;
  const double m = double(px) * d + double(py) * h;
  const double o = h * h + d * d;
  const double fx = (h * l + d * m) / o;
  // The product is negative between the ends and zero at an end; zero must pass, since on a
  // vertical segment fx equals both ax and bx.
  if ((fx - bx) * (fx - ax) <= 0) {
    const double fy = (h * m - d * l) / o;
    if ((fy - by) * (fy - ay) <= 0) return std::sqrt((px - fx) * (px - fx) + (py - fy) * (py - fy));
  }
  const double toB = std::sqrt(double(px - bx) * (px - bx) + double(py - by) * (py - by));
  return std::min(std::sqrt(g), toB);
}

bool IsNearSegment(int ax, int ay, int bx, int by, int px, int py) {
  return PointToSegmentDistance(ax, ay, bx, by, px, py) <= 3.0;
}

// The comparisons are strict, so rectangles that merely share an edge do not touch: 0 to 10
// against 10 to 20 fails at 10 < 10. The caller's rect stays normalised afterwards; area is used
// as given.
bool RectTouchesRect(gfx::CRect& rect, const gfx::CRect& area) {
  rect.NormalizeRect();
  return rect.left < area.right && area.left < rect.right && rect.top < area.bottom && area.top < rect.bottom &&
         !rect.IsRectEmpty() && !area.IsRectEmpty();
}

void LinearRegressionEnds(const double* values, int count, double* first, double* last) {
  // The outputs are left untouched here, so the caller must have set them beforehand.
  if (!values || count <= 0) return;
  if (count < 3) {
    *first = values[0];
    *last = values[count - 1];
    return;
  }
  const double n = count;
  double sx = 0, sy = 0, sxy = 0, sxx = 0;
  for (int i = 0; i < count; ++i) {
    const double x = i + 1;
    sx += x;
    sy += values[i];
    sxy += x * values[i];
    sxx += x * x;
  }
  // Slope and intercept of the fit. The values 1, 3, 2 give sx 6, sy 6, sxy 13 and sxx 14, so b =
  // (39 - 36) / (42 - 36) = 0.5 and c = (6 - 3) / 3 = 1; the ends are 1.5 and 2.5.
  const double b = (n * sxy - sx * sy) / (n * sxx - sx * sx);
  const double c = (sy - b * sx) / n;
  *first = b + c;
  *last = b * n + c;
}

void DrawArrowSymbol(gfx::CDC* dc, int x, int y, int shape, gfx::COLORREF colour, double width, double height) {
  if (!dc) return;
  // The outlines are 6 units wide and 6 high, so a width of 9 gives a unit of 3 and a mark 18
  // wide, from x - 9 to x + 9.
  const double sx = std::max(1.0, width / 3), sy = std::max(1.0, height / 3);
  static constexpr int kDiamond[][2] = {{0, 0}, {-3, 3}, {0, 6}, {3, 3}};
  static constexpr int kUp[][2] = {{0, 0}, {-3, 3}, {-1, 3}, {-1, 6}, {1, 6}, {1, 3}, {3, 3}};
  static constexpr int kDown[][2] = {{0, 6}, {3, 3}, {1, 3}, {1, 0}, {-1, 0}, {-1, 3}, {-3, 3}};
  // The signed cast makes a low byte of 0xFF read as -1, the down arrow; higher bytes are ignored,
  // so 256 is a diamond.
  const int8_t kind = static_cast<int8_t>(shape & 0xFF);
  std::span<const int[2]> shapePoints = kind == 0 ? std::span<const int[2]>(kDiamond)
                                        : kind > 0 ? std::span<const int[2]>(kUp)
                                                   : std::span<const int[2]>(kDown);
  // Seven is the point count of the arrows, the longest outlines; a longer one needs a larger
  // array.
  std::array<gfx::CPoint, 7> points;
  size_t n = 0;
  for (const int* p : shapePoints)
    points[n++] = gfx::CPoint(x + static_cast<int>(p[0] * sx), y + static_cast<int>(p[1] * sy));
  gfx::CPen pen(gfx::PS_SOLID, 1, colour & 0x00FFFFFFu);
  gfx::CBrush brush(colour & 0x00FFFFFFu);
  gfx::CPen* oldPen = dc->SelectObject(&pen);
  gfx::CBrush* oldBrush = dc->SelectObject(&brush);
  const int oldMode = dc->SetPolyFillMode(gfx::ALTERNATE);
  dc->Polygon(points.data(), static_cast<int>(n));
  dc->SetPolyFillMode(oldMode);
  // Pen and brush are locals, so the DC must let go of them before they are destroyed.
  dc->SelectObject(oldPen);
  dc->SelectObject(oldBrush);
}
