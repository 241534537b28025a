/*
 * Fits a straight line to the closes between two chosen bars and draws it, its bands and their
 * rays in several combinations; the last tool boxes the bar range and sums it up in text.
 * FitPoints comes first in each regression figure: it fills fit_ and moves both points onto the
 * line, and BandLine, DrawBand and Extend build on those. The hit tests fit nothing anew: they
 * read the lines and rays left by the last draw, and repeat its sign tests on fit_ to learn which
 * bands exist.
 */
#include "drawtool/tools/Regression.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "drawtool/DrawToolPainter.h"

// ---- xxhgline -----------------------------------------------------------------------------------

CXXHGLineTool::CXXHGLineTool() {
  typeName_ = "xxhgline";
  displayName_ = "线性回归";
}

// fit is written only on success; a bad range or a missing panel leaves it as it was. above is the
// largest distance of a high over the line and below the lowest of a low, measured vertically in
// price: a line through 10, 12, 14 with highs 11, 15, 14.5 gives above = 3.
bool CXXHGLineTool::CalcRegression(int first, int last, RegressionFit& fit) {
  if (!panel_ || first > last || !panel_->IsBarRangeValid(first, last)) return false;
  const int n = last - first + 1;
  std::vector<double> closes(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) closes[static_cast<size_t>(k)] = panel_->GetBarClose(first + k);
  RegressionFit out;
  LinearRegressionEnds(closes.data(), n, &out.start, &out.end);
  // One bar has no slope, and the general case would divide by last - first, here 0.
  if (n == 1) {
    out.above = panel_->GetBarHigh(first) - out.start;
    out.below = panel_->GetBarLow(first) - out.start;
  } else {
    for (int k = 0; k < n; ++k) {
      const double line = out.start + (out.end - out.start) * k / (last - first);
      const double above = panel_->GetBarHigh(first + k) - line, below = panel_->GetBarLow(first + k) - line;
      out.above = k == 0 ? above : std::max(out.above, above);
      out.below = k == 0 ? below : std::min(out.below, below);
    }
  }
  fit = out;
  return true;
}

bool CXXHGLineTool::FitPoints(FigureContext& fc, bool rangeLines, FigurePen rangePen) {
  int first = Idx(points_.left), last = Idx(points_.right);
  // Kept in the order of the points, before the exchange.
  first_ = first;
  last_ = last;
  const bool exchanged = last < first;
  if (exchanged) std::swap(first, last);
  if (!CalcRegression(first, last, fit_)) return false;
  // The fit runs from point 1's bar to point 2's, whichever lies left.
  if (exchanged) std::swap(fit_.start, fit_.end);
  if (rangeLines && !fc.normal) {
    fc.sink.Line(gfx::CPoint(points_.left, fc.chart.top), gfx::CPoint(points_.left, fc.chart.bottom), rangePen);
    fc.sink.Line(gfx::CPoint(points_.right, fc.chart.top), gfx::CPoint(points_.right, fc.chart.bottom), rangePen);
  }
  // The points take the heights of the line on each successful fit, so only their x positions
  // steer the figure.
  points_.top = ClampPixel(YPos(fit_.start));
  points_.bottom = ClampPixel(YPos(fit_.end));
  return true;
}

void CXXHGLineTool::DrawFigure(FigureContext& fc) {
  if (FitPoints(fc, true, FigurePen::Pen)) CLineTool::DrawFigure(fc);
}

std::array<gfx::CPoint, 2> CXXHGLineTool::BandLine(double offset) const {
  const gfx::CPoint a(points_.left, ClampPixel(YPos(fit_.start + offset)));
  const gfx::CPoint b(points_.right, ClampPixel(YPos(fit_.end + offset)));
  // Ordered left to right, because Extend continues from line[1] and refuses a line that doesn't
  // run rightward.
  return a.x <= b.x ? std::array<gfx::CPoint, 2>{a, b} : std::array<gfx::CPoint, 2>{b, a};
}

// ---- hgdline ------------------------------------------------------------------------------------

CHGDLineTool::CHGDLineTool() {
  typeName_ = "hgdline";
  displayName_ = "回归带";
}

void CHGDLineTool::DrawBand(FigureContext& fc) {
  // If no high rises above the line there is no upper band. upper_ then keeps its old points,
  // which is why the hit tests check the sign again before they read it; lower_ works the same
  // way.
  if (fit_.above > 0) {
    upper_ = BandLine(fit_.above);
    fc.sink.Line(upper_[0], upper_[1], FigurePen::Style);
  }
  if (fit_.below < 0) {
    lower_ = BandLine(fit_.below);
    fc.sink.Line(lower_[0], lower_[1], FigurePen::Style);
  }
}

void CHGDLineTool::DrawFigure(FigureContext& fc) {
  CXXHGLineTool::DrawFigure(fc);
  DrawBand(fc);
}

bool CHGDLineTool::HitTestOutline(int x, int y) {
  if (CLineTool::HitTestOutline(x, y)) return true;
  if (fit_.above > 0 && IsNearSegment(upper_[0].x, upper_[0].y, upper_[1].x, upper_[1].y, x, y)) return true;
  return fit_.below < 0 && IsNearSegment(lower_[0].x, lower_[0].y, lower_[1].x, lower_[1].y, x, y);
}

// ---- hgsxline -----------------------------------------------------------------------------------

CHGSXLineTool::CHGSXLineTool() {
  typeName_ = "hgsxline";
  displayName_ = "回归射线";
}

bool CHGSXLineTool::Extend(FigureContext& fc, const std::array<gfx::CPoint, 2>& line, int which, FigurePen pen) {
  const gfx::CPoint l = line[0], r = line[1];
  // Cleared first, so that a line that can't be extended leaves no old ray to hit.
  rays_[which] = false;
  if (l.x >= r.x) return false;
  // Continues the slope to the chart's right edge: from (100, 200) through (200, 180) with the
  // edge at 500, y is 300 * -20 / 100 + 180 = 120. The 64-bit operands keep the differences and
  // the final sum from overflowing before the clamp.
  const gfx::CPoint end(fc.chart.right, ClampPixel(MulDiv(int64_t(fc.chart.right) - r.x, int64_t(r.y) - l.y,
                                                          int64_t(r.x) - l.x) + int64_t(r.y)));
  fc.sink.Line(r, end, pen);
  rayStarts_[which] = r;
  rayEnds_[which] = end;
  rays_[which] = true;
  return true;
}

void CHGSXLineTool::DrawFigure(FigureContext& fc) {
  CHGDLineTool::DrawFigure(fc);
  Extend(fc, segment_, 0, FigurePen::Pen);
  if (fit_.above > 0) Extend(fc, upper_, 1, FigurePen::Pen);
  if (fit_.below < 0) Extend(fc, lower_, 2, FigurePen::Pen);
}

bool CHGSXLineTool::RayNear(int which, int x, int y) const {
  return rays_[which] &&
         IsNearSegment(rayStarts_[which].x, rayStarts_[which].y, rayEnds_[which].x, rayEnds_[which].y, x, y);
}

bool CHGSXLineTool::HitTestOutline(int x, int y) {
  return CHGDLineTool::HitTestOutline(x, y) || RayNear(0, x, y) || (fit_.above > 0 && RayNear(1, x, y)) ||
         (fit_.below < 0 && RayNear(2, x, y));
}

// ---- sxtd ---------------------------------------------------------------------------------------

CSXTDTool::CSXTDTool() {
  typeName_ = "sxtd";
  displayName_ = "上下通道";
}

void CSXTDTool::DrawFigure(FigureContext& fc) {
  FitPoints(fc, true, FigurePen::Style);
  // Ray 0 is not extended here, as this channel leaves out the regression line, and a band that
  // vanishes must not keep its ray.
  rays_ = {false, false, false};
  DrawBand(fc);
  if (fit_.above > 0) Extend(fc, upper_, 1, FigurePen::Style);
  if (fit_.below < 0) Extend(fc, lower_, 2, FigurePen::Style);
}

bool CSXTDTool::HitTestOutline(int x, int y) {
  if (fit_.above > 0 &&
      (IsNearSegment(upper_[0].x, upper_[0].y, upper_[1].x, upper_[1].y, x, y) || RayNear(1, x, y)))
    return true;
  return fit_.below < 0 &&
         (IsNearSegment(lower_[0].x, lower_[0].y, lower_[1].x, lower_[1].y, x, y) || RayNear(2, x, y));
}

// ---- xtx ----------------------------------------------------------------------------------------

CXTXTool::CXTXTool() {
  typeName_ = "xtx";
  displayName_ = "箱体形";
}

void CXTXTool::DrawFigure(FigureContext& fc) {
  ClearSegments();
  if (!panel_) return;
  const int x1 = points_.left, x2 = points_.right;
  const int left = std::min(x1, x2), right = std::max(x1, x2);
  const int16_t i1 = static_cast<int16_t>(Idx(left)), i2 = static_cast<int16_t>(Idx(right));
  const int n = std::abs(int(i1) - int(i2));
  double hi = panel_->GetBarHigh(i1), lo = panel_->GetBarLow(i1);
  double V = 0, CV = 0, C = 0;
  for (int k = i1; k <= i2; ++k) {
    hi = std::max(hi, panel_->GetBarHigh(k));
    lo = std::min(lo, panel_->GetBarLow(k));
    const double v = panel_->GetBarValue(k), c = panel_->GetBarClose(k);
    V += v;
    // Closes are weighted by the bar's value: 10 and 20 with weights 3 and 1 average 50 / 4 =
    // 12.5, against a plain mean of 15.
    CV += c * v;
    C += c;
  }
  // Undefined quotients (no volume, a zero open or low) stay NaN or infinite and read "-".
  const double W = V != 0 ? CV / V : NAN;
  // The divisor counts both end bars, whereas n counts the steps between them: bars 10 to 14 give
  // n = 4 and a mean of five closes.
  const double A = C / (int(i2) - int(i1) + 1);
  const double open = panel_->GetBarOpen(i1);
  const double change = open != 0 ? (panel_->GetBarClose(i2) - open) / open * 100 : NAN;
  const double amplitude = lo != 0 ? (hi / lo - 1) * 100 : NAN;
  const double turnover = V / 0.1 * 10000;
  const int yH = ClampPixel(YPos(hi)), yL = ClampPixel(YPos(lo)), yA = ClampPixel(YPos(A));
  summary_ = FormatLabel("K数:%d 换:", n) + FormatValue("%.3f%%", turnover) + L" 涨:" +
             FormatValue("%.2f%%", change) + L" 振:" + FormatValue("%.2f%%", amplitude) + L" 权均:" +
             PriceText(W) + L" 均:" + PriceText(A);
  // HitTestOutline relies on this order: points 0 to 3 are the corners, and the average lines
  // follow in pairs.
  for (gfx::CPoint p : {gfx::CPoint(x1, yH), gfx::CPoint(x2, yH), gfx::CPoint(x1, yL), gfx::CPoint(x2, yL)}) Record(p);
  fc.sink.Line(gfx::CPoint(x1, yH), gfx::CPoint(x2, yH), FigurePen::Pen);
  fc.sink.Line(gfx::CPoint(x1, yL), gfx::CPoint(x2, yL), FigurePen::Pen);
  if (fc.normal) {
    // The summary starts under the box's left edge; one too long for the room on the right ends
    // at the chart's edge, and one without room below the box stands above it.
    const gfx::CSize size = fc.sink.MeasureText(summary_);
    // max is outermost, so a text wider than the chart starts at its left edge. In a chart from 0
    // to 500, a 200 px text for a box starting at 400 moves back to 300.
    const int textLeft = std::max<int>(fc.chart.left, std::min<int>(left, fc.chart.right - size.cx));
    const int textTop = yL + size.cy <= fc.chart.bottom ? yL : yH - size.cy;
    fc.sink.Text(summary_, gfx::CRect(textLeft, textTop, fc.chart.right, fc.chart.bottom), gfx::DT_SINGLELINE);
  }
  fc.sink.Line(gfx::CPoint(x1, yH), gfx::CPoint(x1, yL), FigurePen::Pen);
  fc.sink.Line(gfx::CPoint(x2, yH), gfx::CPoint(x2, yL), FigurePen::Pen);
  // The weighted average has no line while the bars carry no volume.
  if (std::isfinite(W)) {
    const int yW = ClampPixel(YPos(W));
    fc.sink.Line(gfx::CPoint(x1, yW), gfx::CPoint(x2, yW), FigurePen::Dot);
    Record(gfx::CPoint(x1, yW));
    Record(gfx::CPoint(x2, yW));
  }
  fc.sink.Line(gfx::CPoint(x1, yA), gfx::CPoint(x2, yA), FigurePen::Dot);
  Record(gfx::CPoint(x1, yA));
  Record(gfx::CPoint(x2, yA));
}

bool CXTXTool::HitTestOutline(int x, int y) {
  const std::vector<gfx::CPoint>& s = segments_;
  // Four corners and the plain average make six points, and the weighted average adds two. Fewer
  // means there is no drawn figure to hit.
  if (s.size() < 6) return false;
  auto near = [&](size_t a, size_t b) { return IsNearSegment(s[a].x, s[a].y, s[b].x, s[b].y, x, y); };
  // Top, bottom, left and right edges, then the average lines.
  if (near(0, 1) || near(2, 3) || near(0, 2) || near(1, 3)) return true;
  for (size_t i = 4; i + 1 < s.size(); i += 2)
    if (near(i, i + 1)) return true;
  return false;
}
