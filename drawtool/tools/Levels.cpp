/*
 * Draws horizontal price levels at fixed fractions of the height between two points. The
 * constructors fill a table, and one DrawFigure serves all permille tools while the two ratio
 * tools each have their own. A draw walks the table, turns each fraction into a pixel row, draws
 * the line and queues a label with the price of that row; the labels are shown once all lines are
 * known.
 */
#include "drawtool/tools/Levels.h"

#include <algorithm>
#include <cstdlib>

// ---- goldline, bdline, bfbline ------------------------------------------------------------------

CGoldLineTool::CGoldLineTool() {
  typeName_ = "goldline";
  displayName_ = "黄金分割线";
  values_ = {0, 191, 382, 500, 618, 1000};
}

CBDLineTool::CBDLineTool() {
  typeName_ = "bdline";
  displayName_ = "波段线";
  values_ = {0, 250, 333, 500, 1000};
}

CBFBLineTool::CBFBLineTool() {
  typeName_ = "bfbline";
  displayName_ = "百分比线";
  values_ = {0, 125, 250, 333, 375, 500, 625, 667, 750, 875, 1000};
}

bool CGoldLineTool::IsValid() const { return std::abs(int64_t(points_.bottom) - points_.top) > 5; }

void CGoldLineTool::DrawFigure(FigureContext& fc) {
  const int y1 = points_.top;
  const int64_t height = int64_t(points_.bottom) - y1;
  // The labels stand where the trader drew the tool, not at the chart's edge, where the trade
  // boxes and position marks sit.
  LevelLabels labels(fc);
  std::vector<gfx::CPoint> lines;
  const int x = std::max<int>(std::min(points_.left, points_.right), fc.chart.left);
  for (int m : values_) {
    // Point 1 is 0 and point 2 is 1000: from y = 200 up to y = 100, level 382 lies at about 162.
    const int y = ClampPixel(y1 + MulDiv(height, m, 1000));
    lines.insert(lines.end(), {gfx::CPoint(fc.chart.left, y), gfx::CPoint(fc.chart.right, y)});
    // The levels at the two points get the solid style and no label; those between are dashed and
    // labelled.
    fc.sink.Line(lines[lines.size() - 2], lines.back(), m % 1000 == 0 ? FigurePen::Style : FigurePen::StyleDash);
    if (m % 1000 != 0)
      labels.Add(FormatLabel("%.01f%%(", double(float(m) / 10.0f)) + PriceText(Price(y)) + L")", x, y,
                 colour_ & 0x00FFFFFFu);
  }
  labels.Show(lines);
}

// The lines span the chart, so only y matters. The rows are recomputed from the points, and no
// earlier draw is needed.
bool CGoldLineTool::HitTestOutline(int, int y) {
  const int y1 = points_.top;
  const int64_t height = int64_t(points_.bottom) - y1;
  for (int m : values_)
    if (std::abs(int64_t(y1) + MulDiv(m, height, 1000) - y) <= 3) return true;
  return false;
}

// ---- hjfgx_a, hjfgx_b ---------------------------------------------------------------------------

CHJFGX_ATool::CHJFGX_ATool() {
  typeName_ = "hjfgx_a";
  displayName_ = "黄金分割线A";
  ratios_ = {0.618, 0.5, 0.382, 1.382, 1.5, 1.618};
}

void CHJFGX_ATool::LevelLabel(LevelLabels& labels, double ratio, int y) {
  labels.Add(FormatLabel("%.03f%%(", ratio) + PriceText(Price(y)) + L")", points_.left, y);
}

void CHJFGX_ATool::DrawFigure(FigureContext& fc) {
  ClearSegments();
  const int x1 = points_.left, y1 = points_.top, x2 = points_.right, y2 = points_.bottom;
  DrawSegment(fc, x1, y2, x2, y2);
  LevelLabels labels(fc);
  for (double r : ratios_) {
    // The offset is reckoned from point 2, and the cast truncates toward zero. With y1 = 100 and
    // y2 = 200, ratio 1.618 gives 200 + 62 = 262 and 0.618 gives 200 - 37 = 163.
    const int y = ClampPixel(y2 + static_cast<int64_t>(double(y2 - y1) * (r - 1.0) + 0.5));
    DrawSegment(fc, x1, y, x2, y);
    LevelLabel(labels, r, y);
  }
  labels.Show(segments_);
}

CHJFGX_BTool::CHJFGX_BTool() {
  typeName_ = "hjfgx_b";
  displayName_ = "黄金分割线B";
}

void CHJFGX_BTool::DrawFigure(FigureContext& fc) {
  ClearSegments();
  const int x1 = points_.left, y1 = points_.top, x2 = points_.right, y2 = points_.bottom;
  DrawSegment(fc, x1, y1, x2, y1);
  DrawSegment(fc, x1, y2, x2, y2);
  LevelLabels labels(fc);
  for (double r : ratios_) {
    // Reckoned from point 1, ratio 0.618 between 100 and 200 gives 100 + 62 = 162.
    const int y = ClampPixel(y1 + static_cast<int64_t>(double(y2 - y1) * r + 0.5));
    DrawSegment(fc, x1, y, x2, y);
    LevelLabel(labels, r, y);
  }
  labels.Show(segments_);
}
