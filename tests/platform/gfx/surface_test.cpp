#include <gtest/gtest.h>

#include <cstring>

#include "platform/gfx/Canvas.h"
#include "tests/platform/gfx/TestColours.h"
#include "platform/gfx/Surface.h"

namespace gfx {
namespace {

using namespace test_colours;

TEST(Surface, LifecycleAndSavedCopy) {
  Surface s;
  EXPECT_FALSE(s.SaveCopy());
  EXPECT_FALSE(s.Resize(4, 4));
  ASSERT_TRUE(s.Create(4, 3));
  EXPECT_FALSE(s.Create(8, 8)) << "a created surface keeps its size";
  EXPECT_EQ(s.Width(), 4);
  EXPECT_FALSE(s.RestoreCopy()) << "nothing saved yet";

  s.Fill(kRed);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(s.Bits());
  EXPECT_EQ(bytes[0], 0x00);
  EXPECT_EQ(bytes[1], 0x00);
  EXPECT_EQ(bytes[2], 0xFF) << "pixels are blue, green, red, fourth byte";

  ASSERT_TRUE(s.SaveCopy());
  CDC dc(&s);
  dc.FillSolidRect(CRect(0, 0, 2, 2), kBlue);
  EXPECT_EQ(s.GetPixel(1, 1), kBlue);
  ASSERT_TRUE(s.RestoreCopy());
  EXPECT_EQ(s.GetPixel(1, 1), kRed);

  ASSERT_TRUE(s.Resize(6, 5));
  EXPECT_FALSE(s.HasCopy());
  EXPECT_FALSE(s.RestoreCopy()) << "the copy is gone after a resize";
  EXPECT_EQ(s.GetPixel(5, 4), RGB(0, 0, 0));
  EXPECT_EQ(s.GetPixel(6, 0), CLR_INVALID);
}

TEST(Surface, RefusesImpossibleSizes) {
  for (auto [w, h] : {std::pair{0, 5}, {5, -1}, {40000, 2}, {30000, 30000}}) {
    Surface s(w, h);
    EXPECT_TRUE(s.IsNull()) << w << "x" << h;
  }
}

TEST(Surface, AlphaPixelsReadBackUnpremultiplied) {
  Surface s(2, 1, PixelFormat::Argb32);
  s.Bits()[0] = 0x80800000u;  // red at half opacity, premultiplied
  s.MarkDirty();
  EXPECT_EQ(s.GetPixelA(0, 0), WithAlpha(kRed, 0x80));
  EXPECT_EQ(s.GetPixelA(1, 0), 0u);
}

struct Pair {
  Surface src{8, 8}, dst{8, 8};
  CDC sdc{&src}, ddc{&dst};
  Pair() {
    dst.Fill(RGB(255, 255, 255));
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) sdc.SetPixel(x, y, RGB(x * 30, y * 30, 0));
  }
};

TEST(CanvasBlit, BitBltCopiesAndStaysInsideTheSource) {
  Pair p;
  ASSERT_TRUE(p.ddc.BitBlt(1, 1, 3, 2, &p.sdc, 4, 5));
  EXPECT_EQ(p.dst.GetPixel(1, 1), RGB(120, 150, 0));
  EXPECT_EQ(p.dst.GetPixel(3, 2), RGB(180, 180, 0));
  EXPECT_EQ(p.dst.GetPixel(4, 1), RGB(255, 255, 255));
  // The part of the source rectangle beyond its surface copies nothing.
  ASSERT_TRUE(p.ddc.BitBlt(5, 5, 4, 4, &p.sdc, 6, 6));
  EXPECT_EQ(p.dst.GetPixel(5, 5), RGB(180, 180, 0));
  EXPECT_EQ(p.dst.GetPixel(7, 7), RGB(255, 255, 255));
  EXPECT_FALSE(p.ddc.BitBlt(0, 0, 2, 2, nullptr, 0, 0));
}

TEST(CanvasBlit, OverlappingBlitOnOneSurfaceReadsTheOldPixels) {
  Pair p;
  ASSERT_TRUE(p.sdc.BitBlt(1, 0, 7, 8, &p.sdc, 0, 0));  // scroll right by one
  for (int x = 1; x < 8; ++x) EXPECT_EQ(p.src.GetPixel(x, 3), RGB((x - 1) * 30, 90, 0)) << x;
}

TEST(CanvasBlit, StretchBltAndDrawImageWithAlpha) {
  Pair p;
  ASSERT_TRUE(p.ddc.StretchBlt(0, 0, 8, 8, &p.sdc, 0, 0, 4, 4));
  EXPECT_EQ(p.dst.GetPixel(7, 7), RGB(90, 90, 0));
  EXPECT_EQ(p.dst.GetPixel(0, 1), RGB(0, 0, 0));

  Surface img(2, 2, PixelFormat::Argb32);
  img.Fill(kBlue);
  Surface canvas(4, 4);
  canvas.Fill(RGB(255, 255, 255));
  CDC dc(&canvas);
  ASSERT_TRUE(dc.DrawImage(img, CRect(0, 0, 4, 4), nullptr, 128));
  const COLORREF c = canvas.GetPixel(2, 2);
  EXPECT_NEAR(GetRValue(c), 127, 2);
  EXPECT_EQ(GetBValue(c), 255);
}

TEST(CanvasBlit, NinePartKeepsCornersAndStretchesTheRest) {
  // 6x6 skin: 2-pixel red corners, green edges, blue centre.
  Surface skin(6, 6, PixelFormat::Argb32);
  {
    CDC s(&skin);
    s.FillSolidRect(CRect(0, 0, 6, 6), kGreen);
    s.FillSolidRect(CRect(2, 2, 4, 4), kBlue);
    for (CPoint c : {CPoint(0, 0), CPoint(4, 0), CPoint(0, 4), CPoint(4, 4)}) s.FillSolidRect(c.x, c.y, 2, 2, kRed);
  }
  Surface out(20, 16);
  out.Fill(RGB(255, 255, 255));
  CDC dc(&out);
  ASSERT_TRUE(dc.DrawNinePart(skin, CRect(0, 0, 6, 6), CRect(2, 2, 2, 2), CRect(0, 0, 20, 16)));
  for (CPoint c : {CPoint(0, 0), CPoint(1, 1), CPoint(18, 0), CPoint(19, 15), CPoint(0, 14)})
    EXPECT_EQ(out.GetPixel(c.x, c.y), kRed) << c.x << "," << c.y;
  for (CPoint e : {CPoint(2, 0), CPoint(10, 1), CPoint(17, 15), CPoint(0, 8), CPoint(19, 2)})
    EXPECT_EQ(out.GetPixel(e.x, e.y), kGreen) << e.x << "," << e.y;
  for (CPoint m : {CPoint(2, 2), CPoint(10, 8), CPoint(17, 13)}) EXPECT_EQ(out.GetPixel(m.x, m.y), kBlue) << m.x << "," << m.y;
  EXPECT_FALSE(dc.DrawNinePart(skin, CRect(0, 0, 7, 6), CRect(2, 2, 2, 2), CRect(0, 0, 20, 16)))
      << "a source outside the image is refused";
  // A target smaller than the corners shrinks them instead of overlapping.
  Surface tiny(3, 3);
  CDC tdc(&tiny);
  ASSERT_TRUE(tdc.DrawNinePart(skin, CRect(0, 0, 6, 6), CRect(2, 2, 2, 2), CRect(0, 0, 3, 3)));
  EXPECT_EQ(tiny.GetPixel(0, 0), kRed);
  EXPECT_EQ(tiny.GetPixel(2, 2), kRed);
}

}  // namespace
}  // namespace gfx

namespace gfx {
namespace {

TEST(Surface, DrawingFollowsAResizeOrDestroyUnderTheDc) {
  Surface s(4, 4);
  CDC dc(&s);
  dc.FillSolidRect(CRect(0, 0, 4, 4), RGB(1, 2, 3));
  ASSERT_TRUE(s.Resize(40, 30));
  dc.FillSolidRect(CRect(0, 0, 40, 30), RGB(9, 9, 9));
  CPen pen(PS_SOLID, 1, RGB(255, 0, 0));
  dc.SelectObject(&pen);
  dc.MoveTo(0, 29);
  dc.LineTo(40, 29);
  EXPECT_EQ(s.GetPixel(39, 29), RGB(255, 0, 0));
  EXPECT_EQ(s.GetPixel(39, 0), RGB(9, 9, 9));
  s.Destroy();
  dc.FillSolidRect(CRect(0, 0, 40, 30), RGB(9, 9, 9));  // nothing to draw on, and no crash
  EXPECT_FALSE(dc.LineTo(0, 0));
}

}  // namespace
}  // namespace gfx
