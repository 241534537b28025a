// Anti-aliased solid polylines are written straight into the pixels; they must be the pixels
// cairo writes for the same stroke, in every case the canvas sends that way: any shape, pen width,
// viewport origin, picture format, a clip of the DC, a clip for the call, or both.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfx/Canvas.h"

namespace gfx {
namespace {

// Size of every surface here. Paint and Compare find a pixel as y * kW + x, so they rely on rows
// without padding.
constexpr int kW = 120, kH = 90;

// One stroke with all its conditions, drawn by both ThroughCanvas and ThroughCairo. A new field
// has to be honoured in both, or the comparison no longer compares like with like.
struct Stroke {
  std::vector<PointF> points;
  float width = 1;  // 1: the cosmetic pen; otherwise a solid float pen
  CPoint origin;
  PixelFormat format = PixelFormat::Rgb32;
  std::vector<CRect> dcClip;  // device rectangles; empty: none
  bool callClip = false;
  CRect clip;  // logical, for the call only
  COLORREF color = RGB(20, 90, 200);
};

// A background of many colours, so that every blend shows.
void Paint(Surface& s) {
  // Alpha is always 255, so the values are valid premultiplied pixels in an Argb32 picture too.
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) s.Bits()[y * kW + x] = 0xFF000000u | ((uint32_t(x) * 2654435761u + uint32_t(y) * 40503u) >> 8);
  s.MarkDirty();
}

void ThroughCanvas(Surface& s, const Stroke& k) {
  CDC dc(&s);
  dc.SetAntialias(true);
  dc.SetViewportOrg(k.origin.x, k.origin.y);
  if (!k.dcClip.empty()) {
    CRgn region;
    // CombineRgn needs an existing region to write to, so an empty one is made first and each
    // rectangle is joined to it.
    region.CreateRectRgn(0, 0, 0, 0);
    for (const CRect& r : k.dcClip) {
      CRgn part;
      part.CreateRectRgnIndirect(r);
      region.CombineRgn(&region, &part, RGN_OR);
    }
    dc.SelectClipRgn(&region);
  }
  CPen pen;
  // Width 1 must go through CreatePen to test the cosmetic pen. An empty dash list makes the other
  // one a solid pen of fractional width.
  if (k.width == 1) pen.CreatePen(PS_SOLID, 1, k.color);
  else pen.CreateDashPen(k.color, k.width, {});
  dc.SelectObject(&pen);
  const int n = static_cast<int>(k.points.size());
  if (k.callClip) dc.Polyline(k.points.data(), n, k.clip);
  else dc.Polyline(k.points.data(), n);
}

void ThroughCairo(Surface& s, const Stroke& k) {
  cairo_t* cr = cairo_create(s.Native());
  if (!k.dcClip.empty()) {
    // All rectangles go into one path before the single clip, which gives their union. Clipping
    // after each one would give their intersection.
    for (const CRect& r : k.dcClip) cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
    cairo_clip(cr);
  }
  cairo_translate(cr, k.origin.x, k.origin.y);
  // The order matters: the DC clip is set in device coordinates before the translation, this one
  // after it because it is logical. cairo intersects the two.
  if (k.callClip) {
    cairo_rectangle(cr, k.clip.left, k.clip.top, k.clip.Width(), k.clip.Height());
    cairo_clip(cr);
  }
  cairo_set_line_width(cr, k.width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  cairo_set_source_rgb(cr, GetRValue(k.color) / 255.0, GetGValue(k.color) / 255.0, GetBValue(k.color) / 255.0);
  // A whole coordinate stands for the centre of a pixel: a line of width 1 at y = 10 runs along
  // 10.5 and fills row 10 exactly, without spreading over two rows. At least one point is
  // required.
  cairo_move_to(cr, k.points[0].X + 0.5, k.points[0].Y + 0.5);
  for (size_t i = 1; i < k.points.size(); ++i) cairo_line_to(cr, k.points[i].X + 0.5, k.points[i].Y + 0.5);
  cairo_stroke(cr);
  cairo_destroy(cr);
  s.MarkDirty();
}

// "" when both ways give the same pixels, else where they first differ.
std::string Compare(const Stroke& k) {
  Surface canvas(kW, kH, k.format), reference(kW, kH, k.format);
  Paint(canvas);
  Paint(reference);
  ThroughCanvas(canvas, k);
  ThroughCairo(reference, k);
  int differ = 0;
  std::string first;
  // Compares whole 32-bit pixels, alpha included. The counter is raised only where pixels differ,
  // and the position is kept when it was still 0, so the first difference is the topmost, then
  // leftmost one.
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (canvas.Bits()[y * kW + x] != reference.Bits()[y * kW + x] && differ++ == 0)
        first = "at " + std::to_string(x) + "," + std::to_string(y);
  return differ ? std::to_string(differ) + " pixels differ, first " + first : "";
}

TEST(ScanStroke, ShapesComeOutAsCairoStrokesThem) {
  struct Case {
    const char* name;
    Stroke stroke;
  };
  // A sine around y = 45 with an added step of 0, 1 or 2, so that the joins are uneven. With 40
  // points, a step of 2.7 and amplitude 30 it runs from x = 5 to 110.3 and stays inside the
  // picture.
  auto wave = [](int n, float step, float amplitude) {
    std::vector<PointF> p;
    for (int i = 0; i < n; ++i)
      p.push_back({5 + i * step, 45 + amplitude * std::sin(i / 3.0f) + static_cast<float>(i % 3)});
    return p;
  };
  auto line = [](std::vector<PointF> points, float width = 1) {
    Stroke k;
    k.points = std::move(points);
    k.width = width;
    return k;
  };
  // This helper and the next ones take a stroke by value and return the changed copy, so that they
  // can be nested in the table below.
  auto moved = [](Stroke k, CPoint origin) {
    k.origin = origin;
    return k;
  };
  auto transparent = [](Stroke k) {
    k.format = PixelFormat::Argb32;
    return k;
  };
  auto dcClip = [](Stroke k, std::vector<CRect> rects) {
    k.dcClip = std::move(rects);
    return k;
  };
  auto callClip = [](Stroke k, CRect clip) {
    k.callClip = true;
    k.clip = clip;
    return k;
  };
  // The sharp turn has an angle of about 2.6 degrees, far beyond cairo's default mitre limit of
  // 10, so its corner is cut off. In the last two-pane case the panes leave row 40 uncovered, so a
  // stroke crossing it must leave that row as painted.
  const Case cases[] = {
      {"indicator line", line(wave(40, 2.7f, 30))},
      {"steep zigzag", line({{10, 5}, {14, 80}, {18, 6}, {22, 84}, {26, 4}})},
      {"sharp turn past the mitre limit", line({{10, 40}, {100, 42}, {12, 44}})},
      {"turning back on itself", line({{20, 20}, {90, 60}, {20, 20}})},
      {"collinear and repeated points", line({{5, 5}, {25, 15}, {45, 25}, {45, 25}, {65, 35}, {64.5f, 70}})},
      {"fractional points", line({{3.3f, 7.7f}, {50.126f, 12.5f}, {80.5f, 66.01f}, {119.9f, 3.25f}})},
      {"reaching far outside", line({{-500, -300}, {60, 45}, {900, 130}})},
      {"a float pen", line(wave(30, 3.5f, 25), 1.5f)},
      {"a wide float pen", line({{10, 10}, {60, 70}, {110, 15}}, 2.5f)},
      {"a thin float pen", line({{10, 80}, {110, 10}}, 0.5f)},
      {"moved origin", moved(line(wave(30, 3.5f, 25)), {7, -5})},
      {"transparent picture", transparent(line(wave(30, 3.5f, 25), 1.5f))},
      {"clipped for the call", callClip(line(wave(40, 2.7f, 30)), {32, 0, 64, kH})},
      {"clipped by the DC", dcClip(moved(line(wave(40, 2.7f, 30)), {2, 3}), {{10, 12, 70, 60}})},
      {"a DC clip of two panes, one reached",
       callClip(dcClip(line({{5, 10}, {60, 30}, {115, 12}}), {{0, 0, kW, 45}, {0, 70, kW, kH}}), {0, 0, 64, kH})},
      {"a DC clip of two panes, both reached",
       callClip(dcClip(line(wave(40, 2.7f, 30)), {{0, 0, kW, 40}, {0, 41, kW, kH}}), {32, 0, 96, kH})},
      {"horizontal and vertical only", line({{10, 10}, {100, 10}, {100, 70}})},
  };
  for (const Case& c : cases) EXPECT_EQ(Compare(c.stroke), "") << c.name;
}

TEST(ScanStroke, RandomStrokesComeOutAsCairoStrokesThem) {
  // The seed is fixed, so the stroke number in a failure message leads back to the same stroke on
  // the next run.
  std::mt19937 rng(20240611);
  // Points may fall up to 20 pixels outside on each side, so many strokes cross the edges of the
  // picture.
  std::uniform_real_distribution<float> x(-20, kW + 20), y(-20, kH + 20);
  const float widths[] = {1, 1.5f, 2.5f, 0.75f};
  for (int i = 0; i < 600; ++i) {
    Stroke k;
    const int n = 2 + static_cast<int>(rng() % 24);
    float along = x(rng);
    for (int j = 0; j < n; ++j) {
      // Three kinds in turn: points anywhere, a chart-like line moving right by 0 to 8 pixels with
      // possible vertical steps, and whole coordinates, where edges fall exactly on pixel borders.
      if (i % 3 == 0) k.points.push_back({x(rng), y(rng)});
      else if (i % 3 == 1) k.points.push_back({along += static_cast<float>(rng() % 9), y(rng)});
      else k.points.push_back({std::round(x(rng)), std::round(y(rng))});
    }
    k.width = widths[rng() % 4];
    if (rng() % 3 == 0) k.origin = CPoint(static_cast<int>(rng() % 9) - 4, static_cast<int>(rng() % 9) - 4);
    if (rng() % 4 == 0) k.format = PixelFormat::Argb32;
    if (rng() % 3 == 0) {
      const int left = static_cast<int>(rng() % kW), top = static_cast<int>(rng() % kH);
      // At least 1 pixel wide and high, so the clip is never empty, though it may reach past the
      // picture.
      k.dcClip.push_back(CRect(left, top, left + 1 + static_cast<int>(rng() % 90), top + 1 + static_cast<int>(rng() % 70)));
    }
    if (rng() % 2) {
      k.callClip = true;
      const int left = static_cast<int>(rng() % kW) - 10;
      // A strip 32 wide that cuts only at its sides: the origin moves by at most 4, so from -5 to
      // kH + 5 it still spans the full height.
      k.clip = CRect(left, -5, left + 32, kH + 5);
    }
    k.color = RGB(rng() % 256, rng() % 256, rng() % 256);
    // Stops at the first stroke that differs, since later ones would likely repeat the same cause.
    ASSERT_EQ(Compare(k), "") << "stroke " << i;
  }
}

}  // namespace
}  // namespace gfx
