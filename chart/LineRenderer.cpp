#include "chart/LineRenderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace chart {

namespace {

int ColumnOf(float x) { return static_cast<int>(std::floor(x + 0.5f)); }

}  // namespace

int StripStart(int x) { return x >= 0 ? x / kLineStrip * kLineStrip : -((-x + kLineStrip - 1) / kLineStrip) * kLineStrip; }

namespace {

}  // namespace

bool SharesColumns(std::span<const gfx::PointF> points) {
  for (size_t i = 1; i < points.size(); ++i)
    if (ColumnOf(points[i].X) == ColumnOf(points[i - 1].X)) return true;
  return false;
}

std::vector<ColumnSpan> ColumnSpans(std::span<const gfx::PointF> points) {
  std::vector<ColumnSpan> spans;
  if (points.size() < 2) return spans;
  const int first = ColumnOf(points.front().X), last = ColumnOf(points.back().X);
  if (last < first) return spans;
  // An untouched column reaches nowhere: the first value it gets is both its top and bottom.
  constexpr float kNone = std::numeric_limits<float>::infinity();
  spans.resize(static_cast<size_t>(last - first + 1));
  for (size_t k = 0; k < spans.size(); ++k) spans[k] = {first + static_cast<int>(k), kNone, -kNone};
  auto add = [&](int column, float y) {
    if (column < first || column > last) return;
    ColumnSpan& s = spans[static_cast<size_t>(column - first)];
    s.top = std::min(s.top, y);
    s.bottom = std::max(s.bottom, y);
  };
  add(ColumnOf(points[0].X), points[0].Y);
  for (size_t i = 1; i < points.size(); ++i) {
    const gfx::PointF a = points[i - 1], b = points[i];
    const int ca = ColumnOf(a.X), cb = ColumnOf(b.X);
    add(cb, b.Y);
    if (ca == cb || b.X <= a.X) {
      add(ca, a.Y);
      continue;
    }
    // A segment across columns reaches, in each, the values where it enters and leaves it.
    const float slope = (b.Y - a.Y) / (b.X - a.X);
    for (int c = ca; c <= cb; ++c) {
      const float x0 = std::max(a.X, c - 0.5f), x1 = std::min(b.X, c + 0.5f);
      add(c, a.Y + slope * (x0 - a.X));
      add(c, a.Y + slope * (x1 - a.X));
    }
  }
  return spans;
}

void DrawSeriesLine(gfx::CDC* dc, std::span<const gfx::PointF> points, gfx::COLORREF color) {
  if (points.size() < 2) return;
  const bool aa = dc->SetAntialias(true);
  if (!SharesColumns(points)) {
    gfx::CPen pen(gfx::PS_SOLID, 1, color);
    gfx::CPen* old = dc->SelectObject(&pen);
    gfx::CRect box;
    dc->GetClipBox(&box);
    const int from = std::max(static_cast<int>(std::floor(points.front().X)) - kStrokeReach, box.left);
    const int to = std::min(static_cast<int>(std::ceil(points.back().X)) + kStrokeReach, box.right);
    const size_t n = points.size();
    for (int left = StripStart(from); left < to; left += kLineStrip) {
      const int right = left + kLineStrip;
      // The points within reach of the strip and one more on either side.
      size_t a = 0, b = n - 1;
      while (a + 1 < n && points[a + 1].X < left - kStrokeReach) ++a;
      while (b > a + 1 && points[b - 1].X > right + kStrokeReach) --b;
      dc->Polyline(points.data() + a, static_cast<int>(b - a + 1), gfx::CRect(left, box.top, right, box.bottom));
    }
    dc->SelectObject(old);
  } else {
    // A 1-pixel stroke centred on the pixel centres covers half a pixel either side of its centre line.
    std::vector<gfx::RectF> rects;
    const std::vector<ColumnSpan> spans = ColumnSpans(points);
    rects.reserve(spans.size());
    for (const ColumnSpan& s : spans)
      if (s.top <= s.bottom) rects.emplace_back(static_cast<float>(s.x), s.top, 1.0f, s.bottom - s.top + 1.0f);
    dc->FillRects(rects.data(), static_cast<int>(rects.size()), color);
  }
  dc->SetAntialias(aa);
}

void DrawColumnSticks(gfx::CDC* dc, std::span<const ColumnStick> sticks, int thick) {
  auto fill = [&](const ColumnStick& s, int top, int bottom) {
    if (top < bottom) dc->FillSolidRect(gfx::CRect(s.x, top, s.x + thick, bottom), s.color);
  };
  for (size_t from = 0; from < sticks.size();) {
    size_t to = from + 1;
    while (to < sticks.size() && sticks[to].x == sticks[from].x) ++to;
    // The rows the newer sticks of the column cover: one run while each reaches it.
    int coveredTop = 0, coveredBottom = 0;
    bool joined = true;
    for (size_t k = to; k-- > from && joined;) {
      const ColumnStick& s = sticks[k];
      if (s.top >= s.bottom) continue;
      if (coveredTop >= coveredBottom) {
        fill(s, s.top, s.bottom);
        coveredTop = s.top;
        coveredBottom = s.bottom;
      } else if (s.bottom < coveredTop || s.top > coveredBottom) {
        joined = false;
      } else {
        fill(s, s.top, coveredTop);
        fill(s, coveredBottom, s.bottom);
        coveredTop = std::min(coveredTop, s.top);
        coveredBottom = std::max(coveredBottom, s.bottom);
      }
    }
    // Sticks apart from one another: the column is filled again, oldest first.
    if (!joined)
      for (size_t k = from; k < to; ++k) fill(sticks[k], sticks[k].top, sticks[k].bottom);
    from = to;
  }
}

}  // namespace chart
