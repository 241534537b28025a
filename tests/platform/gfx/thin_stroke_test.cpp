// Thin anti-aliased strokes are written into the pixels by the canvas itself; they must land
// where cairo strokes the same path with the same pen: the same pixels inked, each within a few
// grey levels, whatever the direction, the joins, the dashes, a clip or points far off the
// picture.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/gfx/Canvas.h"

namespace gfx {
namespace {

struct StrokeCase {
  const char* name;
  std::vector<PointF> points;
  float width;  // 0: the one-pixel cosmetic pen
  std::vector<float> dashes;
  CRect clip;  // empty: none
};

constexpr COLORREF kInk = RGB(20, 90, 230);

// The same stroke through cairo, as the canvas drew every such stroke before.
Surface CairoStroke(const StrokeCase& c, PixelFormat format, int w, int h) {
  Surface s(w, h, format);
  if (format == PixelFormat::Rgb32) s.Fill(RGB(250, 250, 250));
  else s.Clear();
  cairo_t* cr = cairo_create(s.Native());
  if (!c.clip.IsRectEmpty()) {
    cairo_rectangle(cr, c.clip.left, c.clip.top, c.clip.Width(), c.clip.Height());
    cairo_clip(cr);
  }
  const double width = c.width > 0 ? c.width : 1.0;
  cairo_set_line_width(cr, width);
  std::vector<double> dashes;
  for (float d : c.dashes) dashes.push_back(d * width);
  cairo_set_dash(cr, dashes.data(), int(dashes.size()), 0);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  cairo_set_source_rgb(cr, GetRValue(kInk) / 255.0, GetGValue(kInk) / 255.0, GetBValue(kInk) / 255.0);
  cairo_move_to(cr, c.points[0].X + 0.5, c.points[0].Y + 0.5);
  for (size_t i = 1; i < c.points.size(); ++i) cairo_line_to(cr, c.points[i].X + 0.5, c.points[i].Y + 0.5);
  cairo_stroke(cr);
  cairo_destroy(cr);
  s.MarkDirty();
  return s;
}

Surface CanvasStroke(const StrokeCase& c, PixelFormat format, int w, int h) {
  Surface s(w, h, format);
  if (format == PixelFormat::Rgb32) s.Fill(RGB(250, 250, 250));
  else s.Clear();
  CDC dc(&s);
  dc.SetAntialias(true);
  CPen pen;
  if (c.width > 0) pen.CreateDashPen(kInk, c.width, c.dashes);
  else pen.CreatePen(PS_SOLID, 1, kInk);
  dc.SelectObject(&pen);
  if (c.clip.IsRectEmpty()) dc.Polyline(c.points.data(), int(c.points.size()));
  else dc.Polyline(c.points.data(), int(c.points.size()), c.clip);
  return s;
}

// Zigzag points as an indicator line draws them: a bar apart, jumping up and down.
std::vector<PointF> Zigzag(int n, float step, float x0) {
  std::vector<PointF> p;
  for (int i = 0; i < n; ++i)
    p.emplace_back(x0 + i * step, float(60 + 40 * std::sin(i / 6.0) + 14 * std::sin(i * 1.7)));
  return p;
}

TEST(ThinStroke, LandsWhereCairoStrokesTheSamePath) {
  const std::vector<StrokeCase> cases = {
      {"horizontal", {{5, 20}, {150, 20}}, 0, {}, {}},
      {"vertical", {{40, 3}, {40, 110}}, 0, {}, {}},
      {"level, short dashes", {{3, 50}, {157, 50}}, 1.5f, {2, 2, 2, 2}, {}},
      {"upright, wide", {{80, 118}, {80, 2}}, 2.5f, {}, {}},
      {"shallow", {{3, 10}, {155, 41}}, 0, {}, {}},
      {"steep", {{30, 2}, {52, 115}}, 1.5f, {}, {}},
      {"diagonal wide", {{150, 5}, {10, 110}}, 2.5f, {}, {}},
      {"zigzag line", Zigzag(30, 5.2f, 2), 0, {}, {}},
      {"dense zigzag", Zigzag(60, 2.5f, 3), 0, {}, {}},
      {"sharp turn", {{10, 100}, {60, 10}, {70, 100}, {140, 95}}, 1.5f, {}, {}},
      {"long dashes", {{4, 8}, {150, 100}}, 1.5f, {4, 3, 4, 3}, {}},
      {"dash dot, backwards", {{150, 30}, {6, 70}}, 2.5f, {4, 2, 2, 2}, {}},
      {"ray far off the picture", {{20, 20}, {4000000, 1500000}}, 1.5f, {2, 2, 2, 2}, {}},
      {"clipped strip", Zigzag(30, 5.2f, 2), 0, {}, CRect(40, 0, 90, 120)},
  };
  for (PixelFormat format : {PixelFormat::Rgb32, PixelFormat::Argb32}) {
    for (const StrokeCase& c : cases) {
      const Surface want = CairoStroke(c, format, 160, 120), got = CanvasStroke(c, format, 160, 120);
      const Surface blank = CairoStroke(StrokeCase{"", {{-50, -50}, {-40, -50}}, 0, {}, {}}, format, 160, 120);
      int inked = 0, apart = 0, worst = 0;
      for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
          const uint32_t a = want.Bits()[y * 160 + x], b = got.Bits()[y * 160 + x];
          const uint32_t bg = blank.Bits()[y * 160 + x];
          inked += a != bg;
          int d = 0;
          for (int shift = 0; shift < 32; shift += 8)
            d = std::max(d, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
          worst = std::max(worst, d);
          apart += d > 24;
        }
      ASSERT_GT(inked, 20) << c.name;
      // Cairo samples coverage 15 times a row; the canvas takes the exact area. Joins on the
      // inner side and the mitre's tip may differ a little more at a pixel or two each.
      EXPECT_LE(apart, inked / 25 + 2) << c.name << (format == PixelFormat::Rgb32 ? " rgb" : " argb") << ": " << apart
                                       << " of " << inked << " pixels apart, worst " << worst;
      EXPECT_LE(worst, 100) << c.name;
    }
  }
}

}  // namespace
}  // namespace gfx
