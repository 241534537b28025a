/*
 * Draws the straight-line tools and the fans that start at point 1. In points_, left/top is point
 * 1 and right/bottom is point 2; each DrawFigure extends or constructs lines from them and sends
 * them to the sink. Drawing also leaves behind what hit testing needs: segment_ for the segment
 * and trend line, ends_ with count_ for the fans. A hit test therefore answers for the last paint,
 * not for points changed since.
 */
#include "drawtool/tools/Lines.h"

#include <cmath>

#include "drawtool/DrawToolPainter.h"

// ---- line ---------------------------------------------------------------------------------------

CLineTool::CLineTool() {
  typeName_ = "line";
  displayName_ = "线段";
}

// Orders the ends by x, whichever way the line was dragged; with equal x, b comes first.
void CLineTool::SetSegment(gfx::CPoint a, gfx::CPoint b) {
  if (a.x < b.x) segment_ = {a, b};
  else segment_ = {b, a};
}

void CLineTool::DrawFigure(FigureContext& fc) {
  const gfx::CPoint p1 = points_.TopLeft(), p2 = points_.BottomRight();
  SetSegment(p1, p2);
  fc.sink.Line(p1, p2, FigurePen::Style);
  // The measurements appear only while the tool is being tracked, not in a normal paint.
  if (fc.tracking && !fc.normal) DrawMeasureText(fc);
}

bool CLineTool::HitTestOutline(int x, int y) {
  return IsNearSegment(segment_[0].x, segment_[0].y, segment_[1].x, segment_[1].y, x, y);
}

// ---- qsline -------------------------------------------------------------------------------------

CQSLineTool::CQSLineTool() {
  typeName_ = "qsline";
  displayName_ = "趋势线";
}

void CQSLineTool::DrawFigure(FigureContext& fc) {
  const int x1 = points_.left, y1 = points_.top;
  const int64_t w = int64_t(points_.right) - x1, h = int64_t(points_.bottom) - y1;
  // These ends, a vertical through the chart, stay in force when both points share a column and
  // the slope would need a division by zero.
  gfx::CPoint a(x1, fc.chart.top), b(x1, fc.chart.bottom);
  if (w != 0) {
    // Follows the slope from point 1 to each side of the chart. For (100,50) and (200,100), side 0
    // gives y = 0 and side 400 gives y = 200.
    a = gfx::CPoint(fc.chart.left, ClampPixel(y1 + MulDiv(fc.chart.left - x1, h, w)));
    b = gfx::CPoint(fc.chart.right, ClampPixel(y1 + MulDiv(fc.chart.right - x1, h, w)));
  }
  SetSegment(a, b);
  fc.sink.Line(a, b, FigurePen::Style);
}

// ---- shexian -------------------------------------------------------------------------------------

CSHEXIANTool::CSHEXIANTool() {
  typeName_ = "shexian";
  displayName_ = "射线";
}

void CSHEXIANTool::DrawFigure(FigureContext& fc) {
  ClearSegments();
  DrawRay(fc, points_.left, points_.top, points_.right, points_.bottom);
}

// ---- chuizhi ------------------------------------------------------------------------------------

CChuiZhiTool::CChuiZhiTool() {
  typeName_ = "chuizhi";
  displayName_ = "垂直线";
}

void CChuiZhiTool::DrawFigure(FigureContext& fc) {
  ClearSegments();
  // Point 1 plays no part in this figure, which is also why only point 2 gets a handle.
  const int x2 = points_.right;
  DrawSegment(fc, x2, fc.chart.top, x2, fc.chart.bottom);
  Label(fc, FormatLabel("%d", Idx(x2)), gfx::CRect(x2, fc.chart.top, fc.chart.right, fc.chart.bottom), 0);
}

void CChuiZhiTool::DrawSelection(gfx::CDC* dc) {
  if (dc && panel_) DrawHandle(dc, points_.right, points_.bottom, size_ + 1);
}

// ---- shuiping -----------------------------------------------------------------------------------

CShuiPingTool::CShuiPingTool() {
  typeName_ = "shuiping";
  displayName_ = "水平线";
}

void CShuiPingTool::DrawFigure(FigureContext& fc) {
  ClearSegments();
  const int y2 = points_.bottom;
  DrawSegment(fc, fc.chart.left, y2, fc.chart.right, y2);
  // The price is shown in every paint, also while the line is highlighted or dragged.
  fc.sink.Text(PriceText(Price(y2)), gfx::CRect(fc.chart.left, y2, fc.chart.right, fc.chart.bottom),
               gfx::DT_SINGLELINE);
}

void CShuiPingTool::DrawSelection(gfx::CDC* dc) {
  if (dc && panel_) DrawHandle(dc, points_.right, points_.bottom, size_ + 1);
}

// ---- jiantou ------------------------------------------------------------------------------------

CJianTouTool::CJianTouTool() {
  typeName_ = "jiantou";
  displayName_ = "箭头线";
}

void CJianTouTool::DrawFigure(FigureContext& fc) {
  const int x1 = points_.left, y1 = points_.top, x2 = points_.right, y2 = points_.bottom;
  // The third point runs 10 px back along x toward point 1 and forms one barb; the line below adds
  // the other along y. An arrow from (0,0) to (50,30) gets barbs to (40,30) and (50,20).
  const gfx::CPoint shaft[3] = {{x1, y1}, {x2, y2}, {x1 > x2 ? x2 + 10 : x2 - 10, y2}};
  fc.sink.Polyline(shaft, FigurePen::Pen);
  fc.sink.Line(gfx::CPoint(x2, y2), gfx::CPoint(x2, y1 > y2 ? y2 + 10 : y2 - 10), FigurePen::Pen);
}

// ---- jxd ----------------------------------------------------------------------------------------

CJXDTool::CJXDTool() {
  typeName_ = "jxd";
  displayName_ = "解消点";
}

void CJXDTool::DrawFigure(FigureContext& fc) {
  ClearSegments();
  const gfx::CPoint p1 = points_.TopLeft(), p2 = points_.BottomRight();
  DrawSegment(fc, p1.x, p1.y, p2.x, p2.y);
  // P is the right-hand point, so dx is never negative. dy is taken upward, against the screen's y
  // axis, which is why it is subtracted again for cy.
  const gfx::CPoint P = p2.x > p1.x ? p2 : p1, Q = p2.x > p1.x ? p1 : p2;
  const double dx = P.x - Q.x, dy = Q.y - P.y;
  // Both points on one pixel: no direction, so no apex.
  if (dx == 0 && dy == 0) return;
  const double kPi = 3.14159265358979323846;
  // atan cannot be given dy / 0, so an upright segment gets its angle directly.
  const double angle = dx == 0 ? (dy > 0 ? kPi / 2 : -kPi / 2) : std::atan(dy / dx);
  const double len = std::sqrt(dx * dx + dy * dy);
  // u runs along the segment and v across it, about -0.366 and 1.366 times its length. This gives
  // 105 degrees at Q, 45 at P and 30 at the apex.
  const double u = (1 - std::sqrt(3.0)) / 2 * len;
  double v = (1 + std::sqrt(3.0)) / 2 * len;
  // Chooses the side of the apex: below a segment that rises to the right, above one that falls or
  // is level. Q (100,100) and P (200,100) put it at (63,-36).
  if (dy > 0) v = -v;
  const int cx = ClampPixel(static_cast<int64_t>(Q.x + u * std::cos(angle) - v * std::sin(angle)));
  const int cy = ClampPixel(static_cast<int64_t>(Q.y - (u * std::sin(angle) + v * std::cos(angle))));
  DrawSegment(fc, Q.x, Q.y, cx, cy);
  DrawSegment(fc, P.x, P.y, cx, cy);
}

// ---- gan ----------------------------------------------------------------------------------------

CGanTool::CGanTool() {
  typeName_ = "gan";
  displayName_ = "甘氏线";
}

void CGanTool::AddEnd(FigureContext& fc, gfx::CPoint end, FigurePen pen) {
  fc.sink.Line(points_.TopLeft(), end, pen);
  // Only ends that fit the array are remembered for hit testing; the line itself is drawn
  // regardless.
  if (count_ < static_cast<int>(ends_.size())) ends_[count_++] = end;
}

bool CGanTool::DrawMainLine(FigureContext& fc, int* edge, int64_t* d) {
  // Restarts the list, so ends from an earlier paint can no longer be hit.
  count_ = 0;
  const int x1 = points_.left, y1 = points_.top;
  const int64_t w = int64_t(points_.right) - x1, h = int64_t(points_.bottom) - y1;
  // Without width there is no slope to scale: a single line goes to the chart's top or bottom, and
  // edge and d stay unset for the caller.
  if (w == 0) {
    AddEnd(fc, gfx::CPoint(x1, y1 > points_.bottom ? fc.chart.top : fc.chart.bottom), FigurePen::Pen);
    return false;
  }
  *edge = w > 0 ? fc.chart.right : fc.chart.left;
  *d = w > 0 ? MulDiv(int64_t(fc.chart.right) - x1, h, w) : MulDiv(int64_t(x1) - fc.chart.left, h, -w);
  // *d is the height gained on the way to the chart's side and stays unclamped, so callers can
  // scale it. For (100,50), (200,100) and a right side at 400 it is 150, and the line ends at y =
  // 200.
  AddEnd(fc, gfx::CPoint(*edge, ClampPixel(y1 + *d)), FigurePen::Pen);
  return true;
}

void CGanTool::DrawFigure(FigureContext& fc) {
  int edge = 0;
  int64_t d = 0;
  if (DrawMainLine(fc, &edge, &d)) {
    const int y1 = points_.top;
    // Three steeper and three flatter lines fill ends_ up to its seven places. With d = 150 from y
    // = 50, m = 2 ends at 350 and 125.
    for (int m : {2, 4, 8}) {
      AddEnd(fc, gfx::CPoint(edge, ClampPixel(y1 + d * m)), FigurePen::Dot);
      AddEnd(fc, gfx::CPoint(edge, ClampPixel(y1 + d / m)), FigurePen::Dot);
    }
  }
  if (fc.tracking && !fc.normal) DrawMeasureText(fc);
}

bool CGanTool::HitTestOutline(int x, int y) {
  // Entries from count_ onward may be left over from a fuller fan and are not read.
  for (int i = 0; i < count_; ++i)
    if (IsNearSegment(points_.left, points_.top, ends_[i].x, ends_[i].y, x, y)) return true;
  return false;
}

// ---- dcjdline -----------------------------------------------------------------------------------

CDCJDLineTool::CDCJDLineTool() {
  typeName_ = "dcjdline";
  displayName_ = "对称角度线";
  count_ = 3;
}

void CDCJDLineTool::DrawFigure(FigureContext& fc) {
  count_ = 0;
  const int x1 = points_.left, x2 = points_.right, y2 = points_.bottom;
  AddEnd(fc, gfx::CPoint(x2, y2), FigurePen::Pen);
  AddEnd(fc, gfx::CPoint(x1, y2), FigurePen::Pen);
  // Point 2 mirrored in point 1's column: x1 = 100 and x2 = 140 give 60. The doubling is done in
  // 64 bits.
  AddEnd(fc, gfx::CPoint(ClampPixel(2 * int64_t(x1) - x2), y2), FigurePen::Pen);
  if (fc.tracking && !fc.normal) DrawMeasureText(fc);
}

// ---- szline -------------------------------------------------------------------------------------

namespace {
// The ratios as the program has always held them: single precision, widened.
constexpr double Widened(float f) { return static_cast<double>(f); }
}  // namespace

// f_arc inherits these values as radius factors, so a change here moves its arcs too.
CSZTool::CSZTool()
    : ratios_{Widened(0.333f), Widened(0.382f), Widened(0.5f), Widened(0.618f), Widened(0.667f)} {
  typeName_ = "szline";
  displayName_ = "速度阻力线";
}

void CSZTool::DrawFigure(FigureContext& fc) {
  int edge = 0;
  int64_t d = 0;
  if (DrawMainLine(fc, &edge, &d)) {
    // Each ratio scales the 1x1 line's height at the chart's side: d = 150 at 0.5 ends 75 px from
    // point 1's row. A vertical main line has no speed lines.
    for (double r : ratios_)
      AddEnd(fc, gfx::CPoint(edge, ClampPixel(points_.top + static_cast<int64_t>(double(d) * r))), FigurePen::Dot);
  }
  if (fc.tracking && !fc.normal) DrawMeasureText(fc);
}
