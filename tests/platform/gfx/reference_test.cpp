// A small chart scene compared with a stored picture: catches changes in how any of the
// primitives a chart uses lands on pixels. Set DRAVIK_UPDATE_REFERENCES=1 to rewrite the picture
// after an intended change.

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/gfx/Canvas.h"
#include "platform/gfx/Image.h"

namespace gfx {
namespace {

Surface DrawScene() {
  Surface s(160, 100);
  CDC dc(&s);
  dc.FillSolidRect(CRect(0, 0, 160, 100), RGB(20, 22, 30));
  CPen grid(PS_DOT, 1, RGB(70, 70, 90));
  dc.SelectObject(&grid);
  dc.SetBkMode(TRANSPARENT);
  for (int y = 20; y < 100; y += 20) {
    dc.MoveTo(0, y);
    dc.LineTo(160, y);
  }
  CPen up(PS_SOLID, 1, RGB(240, 70, 70)), down(PS_SOLID, 1, RGB(60, 200, 130));
  CBrush upBody(RGB(240, 70, 70)), downBody(RGB(60, 200, 130));
  const int closes[] = {60, 52, 57, 45, 40, 48, 38, 30, 34, 28, 36, 42};
  int open = 64;
  std::vector<PointF> line;
  for (int i = 0; i < 12; ++i) {
    const int x = 6 + i * 12, close = closes[i];
    const bool rising = close < open;  // screen y grows downwards
    dc.SelectObject(rising ? &up : &down);
    dc.SelectObject(rising ? &upBody : &downBody);
    dc.MoveTo(x + 3, std::min(open, close) - 5);
    dc.LineTo(x + 3, std::max(open, close) + 6);
    dc.Rectangle(x, std::min(open, close), x + 7, std::max(open, close) + 1);
    line.emplace_back(float(x + 3), float(close) - 15.f);
    open = close;
  }
  // Close area: translucent gradient under an anti-aliased line.
  dc.SetAntialias(true);
  std::vector<PointF> area = line;
  area.emplace_back(line.back().X, 99.f);
  area.emplace_back(line.front().X, 99.f);
  CBrush fill;
  fill.CreateLinearGradient(PointF(0, 10), WithAlpha(RGB(80, 140, 255), 38), PointF(0, 99), WithAlpha(RGB(80, 140, 255), 0));
  dc.SelectObject(&fill);
  dc.SelectStockObject(NULL_PEN);
  dc.Polygon(area.data(), int(area.size()));
  CPen linePen;
  linePen.CreateDashPen(RGB(80, 140, 255), 1.5f, {});
  dc.SelectObject(&linePen);
  dc.Polyline(line.data(), int(line.size()));
  dc.SetAntialias(false);
  CPen ring(PS_SOLID, 1, RGB(255, 220, 0));
  dc.SelectObject(&ring);
  dc.SelectStockObject(NULL_BRUSH);
  dc.Ellipse(140, 8, 152, 20);
  CFont font;
  font.CreateFont(-11);
  dc.SelectObject(&font);
  dc.SetTextColor(RGB(230, 230, 230));
  CRect label(100, 84, 158, 98);
  dc.DrawText("3521.50", &label, DT_SINGLELINE | DT_RIGHT | DT_VCENTER);
  return s;
}

TEST(Reference, ChartSceneMatchesTheStoredPicture) {
  const std::string path = std::string(DRAVIK_SOURCE_DIR) + "/tests/platform/gfx/data/chart_scene.png";
  const Surface scene = DrawScene();
  if (const char* update = std::getenv("DRAVIK_UPDATE_REFERENCES"); update && *update == '1') {
    ASSERT_TRUE(SavePng(scene, path));
    GTEST_SKIP() << "reference rewritten: " << path;
  }
  std::string error;
  auto stored = LoadImageFile(path, &error);
  ASSERT_TRUE(stored) << error;
  std::string why;
  // Glyph rasterisation may differ slightly between font library versions; shapes must not.
  EXPECT_TRUE(ImagesMatch(stored->frames[0].pixels, scene, 8, 40, &why)) << why;
}

}  // namespace
}  // namespace gfx
