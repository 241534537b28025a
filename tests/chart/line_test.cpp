// Indicator lines drawn per pixel column where bars share columns: the picture stays the full
// stroke's to within a pixel, and lines with a column per point are the full stroke, strip by strip.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "chart/LineRenderer.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Surface.h"

namespace {

constexpr int kW = 160, kH = 100;

// Points at `perColumn` points a pixel column from x = 10, values from f; a false `keep`
// leaves a point out, as the chart leaves out bars without a value.
std::vector<gfx::PointF> Series(int count, int perColumn, const std::function<float(int)>& f,
                                const std::function<bool(int)>& keep = [](int) { return true; }) {
  std::vector<gfx::PointF> points;
  for (int i = 0; i < count; ++i)
    if (keep(i)) points.push_back({static_cast<float>(10 + i / perColumn), f(i)});
  return points;
}

void Clear(gfx::Surface& s) {
  gfx::CDC dc(&s);
  dc.FillSolidRect(gfx::CRect(0, 0, kW, kH), 0xFFFFFF);
}

// The chart's own stroke, as lines were drawn before columns.
void FullStroke(gfx::Surface& s, const std::vector<gfx::PointF>& points) {
  gfx::CDC dc(&s);
  dc.SetAntialias(true);
  gfx::CPen pen(gfx::PS_SOLID, 1, 0);
  dc.SelectObject(&pen);
  dc.Polyline(points.data(), static_cast<int>(points.size()));
}

// The same stroke with bevelled joins: where a dense line turns back inside a column, mitred
// joins grow spikes of several pixels that belong to no value, so the comparison leaves them out.
void BevelStroke(gfx::Surface& s, const std::vector<gfx::PointF>& points) {
  gfx::CDC dc(&s);
  dc.SetAntialias(true);
  cairo_t* cr = dc.Native();
  cairo_set_line_width(cr, 1);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_BEVEL);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_move_to(cr, points[0].X + 0.5, points[0].Y + 0.5);
  for (const gfx::PointF& p : points) cairo_line_to(cr, p.X + 0.5, p.Y + 0.5);
  cairo_stroke(cr);
}

void Drawn(gfx::Surface& s, const std::vector<gfx::PointF>& points) {
  gfx::CDC dc(&s);
  chart::DrawSeriesLine(&dc, points, 0);
}

// A pixel the line clearly covers (a third of it or more).
bool Ink(const gfx::Surface& s, int x, int y) {
  if (x < 0 || y < 0 || x >= kW || y >= kH) return false;
  return (s.GetPixel(x, y) & 0xFF) < 170;
}

bool InkNear(const gfx::Surface& s, int x, int y) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (Ink(s, x + dx, y + dy)) return true;
  return false;
}

// The first pixel of `a` with no pixel of `b` within one pixel, or "".
std::string Stray(const gfx::Surface& a, const gfx::Surface& b) {
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (Ink(a, x, y) && !InkNear(b, x, y)) return std::to_string(x) + "," + std::to_string(y);
  return "";
}

TEST(SeriesLine, DenseLinesMatchTheFullStrokeWithinOnePixel) {
  struct Case {
    const char* name;
    std::vector<gfx::PointF> points;
  };
  const Case cases[] = {
      {"flat", Series(600, 5, [](int) { return 50.0f; })},
      {"flat at a fraction", Series(600, 5, [](int) { return 40.4f; })},
      {"one spike", Series(600, 5, [](int i) { return i == 301 ? 5.0f : 60.0f; })},
      {"spike down at the last point", Series(600, 5, [](int i) { return i == 599 ? 95.0f : 30.0f; })},
      {"sawtooth within a column", Series(600, 5, [](int i) { return i % 2 ? 20.0f : 80.0f; })},
      {"sawtooth across columns", Series(600, 4, [](int i) { return 10.0f + static_cast<float>(i % 37) * 2.2f; })},
      {"wave", Series(1200, 9, [](int i) { return 50.0f + 40.0f * std::sin(i / 60.0f); })},
      {"steep ramp", Series(300, 3, [](int i) { return 95.0f - static_cast<float>(i) * 0.3f; })},
      {"gaps", Series(600, 5, [](int i) { return 50.0f + 30.0f * std::sin(i / 25.0f); },
                      [](int i) { return (i / 40) % 3 != 1; })},
      {"single points between gaps", Series(280, 2, [](int i) { return i % 3 ? 25.0f : 75.0f; },
                                            [](int i) { return i % 7 == 0 || i % 7 == 1; })},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(chart::SharesColumns(c.points)) << c.name;
    gfx::Surface stroke(kW, kH), columns(kW, kH);
    Clear(stroke);
    Clear(columns);
    BevelStroke(stroke, c.points);
    Drawn(columns, c.points);
    EXPECT_EQ(Stray(stroke, columns), "") << c.name << ": the full stroke covers a pixel the columns miss";
    EXPECT_EQ(Stray(columns, stroke), "") << c.name << ": the columns cover a pixel the full stroke leaves";
    // No column between the first point and the last is left blank.
    for (int x = static_cast<int>(c.points.front().X); x <= static_cast<int>(c.points.back().X); ++x) {
      bool any = false;
      for (int y = 0; y < kH && !any; ++y) any = Ink(columns, x, y);
      EXPECT_TRUE(any) << c.name << ": column " << x << " left blank";
    }
  }
}

// The stroke goes strip by strip so that a pixel depends only on the points near it; cairo's
// scan converter handles a pixel row as a whole, so a strip's edge pixels may come out one
// level of grey apart from the single stroke's, never more, and never where it draws no ink.
TEST(SeriesLine, ALineWithAColumnPerPointIsTheFullStrokeInStrips) {
  const std::vector<gfx::PointF> points =
      Series(140, 1, [](int i) { return 50.0f + 35.0f * std::sin(i / 9.0f) + static_cast<float>(i % 3); });
  ASSERT_FALSE(chart::SharesColumns(points));
  gfx::Surface stroke(kW, kH), drawn(kW, kH);
  Clear(stroke);
  Clear(drawn);
  FullStroke(stroke, points);
  Drawn(drawn, points);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const gfx::COLORREF a = drawn.GetPixel(x, y), b = stroke.GetPixel(x, y);
      for (int shift : {0, 8, 16}) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        ASSERT_LE(std::abs(d), 1) << "at " << x << "," << y;
      }
      ASSERT_EQ(b == 0xFFFFFF, a == 0xFFFFFF) << "at " << x << "," << y;
    }
}

// What a live tick relies on: the columns of a few strips, cleared and drawn again through the
// same points, come out as the whole line drew them.
TEST(SeriesLine, StripsDrawnAgainAreThePixelsOfTheWholeLine) {
  constexpr int kWide = 3 * chart::kLineStrip;
  const std::vector<gfx::PointF> points =
      Series(kWide - 20, 1, [](int i) { return 50.0f + 45.0f * std::sin(i / 7.0f) + static_cast<float>(i % 4); });
  ASSERT_FALSE(chart::SharesColumns(points));
  gfx::Surface whole(kWide, kH), again(kWide, kH);
  for (gfx::Surface* s : {&whole, &again}) {
    gfx::CDC dc(s);
    dc.FillSolidRect(gfx::CRect(0, 0, kWide, kH), 0xFFFFFF);
    chart::DrawSeriesLine(&dc, points, 0);
  }
  for (int first = 0; first < kWide; first += chart::kLineStrip) {
    gfx::CDC dc(&again);
    const gfx::CRect window(first, 0, kWide, kH);
    dc.IntersectClipRect(window);
    dc.FillSolidRect(window, 0xFFFFFF);
    chart::DrawSeriesLine(&dc, points, 0);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kWide; ++x)
        ASSERT_EQ(again.GetPixel(x, y), whole.GetPixel(x, y)) << "from " << first << " at " << x << "," << y;
  }
}

TEST(SeriesLine, ColumnSpansReachWhereTheSegmentsEnterAndLeave) {
  // Two points in column 0, then one in column 2: the segment between crosses column 1 whole.
  const std::vector<gfx::PointF> points = {{0, 10}, {0, 20}, {2, 0}};
  const std::vector<chart::ColumnSpan> spans = chart::ColumnSpans(points);
  ASSERT_EQ(spans.size(), 3u);
  const float expected[3][2] = {{10, 20}, {5, 15}, {0, 5}};
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(spans[c].x, c);
    EXPECT_FLOAT_EQ(spans[c].top, expected[c][0]) << "column " << c;
    EXPECT_FLOAT_EQ(spans[c].bottom, expected[c][1]) << "column " << c;
  }
  EXPECT_TRUE(chart::ColumnSpans(std::vector<gfx::PointF>{{3, 4}}).empty());
}

// Sticks that share columns come out as filling them one by one in bar order: the newest stick
// of a column on top, the older ones only where they reach past it.
TEST(ColumnSticks, ThePictureOfFillingThemInBarOrder) {
  const gfx::COLORREF up = 0x2020E0, down = 0x20C020, other = 0xC02020;
  using Sticks = std::vector<chart::ColumnStick>;
  struct Case {
    const char* name;
    int thick;
    Sticks sticks;
  };
  const std::vector<Case> cases = {
      {"older sticks reaching past the newer, both sides of zero", 1,
       {{20, 30, 51, up}, {20, 50, 81, down}, {20, 40, 51, other}, {20, 50, 61, up}, {21, 10, 51, down}}},
      {"a newer stick longer than all older ones", 1, {{30, 45, 51, up}, {30, 40, 51, down}, {30, 5, 51, other}}},
      {"an empty stick among them", 1, {{40, 20, 51, up}, {40, 50, 50, down}, {40, 35, 51, other}}},
      {"sticks that reach no common row", 1, {{50, 10, 20, up}, {50, 40, 60, down}, {50, 15, 45, other}}},
      {"wide sticks overlapping the next column's", 3,
       {{60, 30, 51, up}, {60, 50, 70, down}, {61, 40, 51, other}, {61, 50, 90, up}, {62, 20, 51, down}}},
  };
  for (const Case& c : cases) {
    gfx::Surface want(kW, kH), got(kW, kH);
    Clear(want);
    Clear(got);
    {
      gfx::CDC dc(&want);
      for (const chart::ColumnStick& s : c.sticks)
        if (s.top < s.bottom) dc.FillSolidRect(gfx::CRect(s.x, s.top, s.x + c.thick, s.bottom), s.color);
    }
    {
      gfx::CDC dc(&got);
      chart::DrawColumnSticks(&dc, c.sticks, c.thick);
    }
    int differ = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) differ += want.GetPixel(x, y) != got.GetPixel(x, y);
    EXPECT_EQ(differ, 0) << c.name;
  }
}

}  // namespace
