/*
 * Checks pixel surfaces, and the canvas that draws on them, by reading pixels back and comparing
 * them with colours worked out by hand or painted by cairo. A test makes a Surface, attaches a CDC
 * to it by pointer, draws through the CDC and then looks at GetPixel or the raw Bits(). Where a
 * test writes into Bits() itself, it calls MarkDirty before anything else reads the surface. The
 * DC holds no picture of its own, so saving, restoring, resizing or destroying the surface shows
 * up in what later drawing does.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <random>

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
  // Reading single bytes pins the order in memory, which a comparison of whole 32-bit words would
  // not show.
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

  // Growing from 4x3 to 6x5 makes (5, 4) the last valid pixel, which must be black, and (6, 0) the
  // first one past the right edge.
  ASSERT_TRUE(s.Resize(6, 5));
  EXPECT_FALSE(s.HasCopy());
  EXPECT_FALSE(s.RestoreCopy()) << "the copy is gone after a resize";
  EXPECT_EQ(s.GetPixel(5, 4), RGB(0, 0, 0));
  EXPECT_EQ(s.GetPixel(6, 0), CLR_INVALID);
}

TEST(Surface, RefusesImpossibleSizes) {
  // The last size has sides below 40000, but at four bytes a pixel it needs 3.6 billion bytes,
  // more than a signed 32-bit int can count.
  for (auto [w, h] : {std::pair{0, 5}, {5, -1}, {40000, 2}, {30000, 30000}}) {
    Surface s(w, h);
    EXPECT_TRUE(s.IsNull()) << w << "x" << h;
  }
}

TEST(Surface, AlphaPixelsReadBackUnpremultiplied) {
  Surface s(2, 1, PixelFormat::Argb32);
  s.Bits()[0] = 0x80800000u;  // red at half opacity, premultiplied
  s.MarkDirty();
  // Dividing the stored red 0x80 by the alpha 0x80 gives back the full 0xFF. The second pixel was
  // never written and has alpha 0, which must read as 0 rather than be divided by.
  EXPECT_EQ(s.GetPixelA(0, 0), WithAlpha(kRed, 0x80));
  EXPECT_EQ(s.GetPixelA(1, 0), 0u);
}

// Each source pixel carries its own position: red is x * 30 and green y * 30, at most 210. Blue
// stays 0, so no source colour can be mistaken for the white target.
struct Pair {
  Surface src{8, 8}, dst{8, 8};
  // Declared after the surfaces, so the DCs are built once their surfaces exist and are destroyed
  // before them.
  CDC sdc{&src}, ddc{&dst};
  Pair() {
    dst.Fill(RGB(255, 255, 255));
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) sdc.SetPixel(x, y, RGB(x * 30, y * 30, 0));
  }
};

TEST(CanvasBlit, BitBltCopiesAndStaysInsideTheSource) {
  Pair p;
  // Source columns 4 to 6 and rows 5 to 6 land on columns 1 to 3 and rows 1 to 2. So (3, 2) shows
  // source (6, 6), and (4, 1) is the first column left alone.
  ASSERT_TRUE(p.ddc.BitBlt(1, 1, 3, 2, &p.sdc, 4, 5));
  EXPECT_EQ(p.dst.GetPixel(1, 1), RGB(120, 150, 0));
  EXPECT_EQ(p.dst.GetPixel(3, 2), RGB(180, 180, 0));
  EXPECT_EQ(p.dst.GetPixel(4, 1), RGB(255, 255, 255));
  // The part of the source rectangle beyond its surface copies nothing.
  ASSERT_TRUE(p.ddc.BitBlt(5, 5, 4, 4, &p.sdc, 6, 6));
  // Only source pixels (6, 6) to (7, 7) exist, so a 2x2 block is copied. Target (7, 7) would need
  // source (8, 8) and stays white, yet the call succeeds.
  EXPECT_EQ(p.dst.GetPixel(5, 5), RGB(180, 180, 0));
  EXPECT_EQ(p.dst.GetPixel(7, 7), RGB(255, 255, 255));
  EXPECT_FALSE(p.ddc.BitBlt(0, 0, 2, 2, nullptr, 0, 0));
}

TEST(CanvasBlit, OverlappingBlitOnOneSurfaceReadsTheOldPixels) {
  Pair p;
  // Copied in place from left to right, each column would read the one just overwritten, and
  // column 0 would smear over the whole row.
  ASSERT_TRUE(p.sdc.BitBlt(1, 0, 7, 8, &p.sdc, 0, 0));  // scroll right by one
  for (int x = 1; x < 8; ++x) EXPECT_EQ(p.src.GetPixel(x, 3), RGB((x - 1) * 30, 90, 0)) << x;
}

TEST(CanvasBlit, StretchBltAndDrawImageWithAlpha) {
  Pair p;
  // Each source pixel becomes a 2x2 block: (7, 7) comes from source (3, 3) and (0, 1) from (0, 0).
  // The exact colours rule out blending between neighbours.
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

// A picture drawn at its own size is blended straight into the pixels: every byte must be what
// cairo's own painting makes, over opaque and see-through targets, inside a clip of two parts,
// from a moved origin, with sources of every alpha and an opaque one, run off the target's edge.
TEST(CanvasBlit, AnUnscaledPictureBlendsAsCairoPaintsIt) {
  std::mt19937 random(7);
  Surface argb(23, 17, PixelFormat::Argb32), rgb(23, 17, PixelFormat::Rgb32);
  for (Surface* pic : {&argb, &rgb}) {
    uint32_t* bits = pic->Bits();
    for (int i = 0; i < pic->Width() * pic->Height(); ++i) {
      // Premultiplied: no channel above the alpha; fully clear and fully opaque ones too.
      const uint32_t a = i % 7 == 0 ? 0 : i % 5 == 0 ? 255 : random() % 256;
      uint32_t p = a << 24;
      for (int shift : {0, 8, 16}) p |= (a ? random() % (a + 1) : 0) << shift;
      bits[i] = pic->Format() == PixelFormat::Rgb32 ? (p | 0xFF000000u) : p;
    }
    pic->MarkDirty();
  }
  const struct {
    const char* what;
    const Surface* picture;
    PixelFormat target;
  } cases[] = {
      {"see-through picture, opaque target", &argb, PixelFormat::Rgb32},
      {"see-through picture, see-through target", &argb, PixelFormat::Argb32},
      {"opaque picture, opaque target", &rgb, PixelFormat::Rgb32},
      {"opaque picture, see-through target", &rgb, PixelFormat::Argb32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Surface ours(40, 30, c.target), theirs(40, 30, c.target);
    for (Surface* t : {&ours, &theirs}) {
      uint32_t* bits = t->Bits();
      // Seeded anew for each surface, so both start from the same background.
      std::mt19937 again(11);
      for (int i = 0; i < 40 * 30; ++i) {
        const uint32_t a = c.target == PixelFormat::Rgb32 ? 255 : again() % 256;
        uint32_t p = a << 24;
        for (int shift : {0, 8, 16}) p |= (again() % (a + 1)) << shift;
        bits[i] = p;
      }
      t->MarkDirty();
    }
    // The clip leaves out rows 12 to 15. With the origin added, the picture covers columns 23 to
    // 41 and rows 6 to 21, so it crosses that gap, the second part's right edge at 33 and the
    // surface's edge at 40.
    CRgn clip, second;
    clip.CreateRectRgn(0, 0, 40, 12);
    second.CreateRectRgn(5, 16, 33, 30);
    clip.CombineRgn(&clip, &second, RGN_OR);
    const CRect src(2, 1, 21, 17), dst(20, 4, 39, 20);  // logical, from an origin of (3, 2): past the right edge
    {
      CDC dc(&ours);
      dc.SelectClipRgn(&clip);
      dc.SetViewportOrg(3, 2);
      ASSERT_TRUE(dc.DrawImage(*c.picture, dst, &src, 255));
    }
    {
      cairo_t* cr = cairo_create(theirs.Native());
      for (const CRect& r : clip.Rects()) cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
      cairo_clip(cr);
      // Moved only after the region is clipped, so the clip stays in surface pixels while the
      // picture shifts.
      cairo_translate(cr, 3, 2);
      cairo_rectangle(cr, dst.left, dst.top, dst.Width(), dst.Height());
      cairo_clip(cr);
      // The offset is (18, 3), which puts picture pixel (2, 1) on the target's corner (20, 4).
      cairo_set_source_surface(cr, c.picture->Native(), dst.left - src.left, dst.top - src.top);
      cairo_paint(cr);
      cairo_destroy(cr);
    }
    int differing = 0;
    for (int i = 0; i < 40 * 30; ++i) differing += ours.Bits()[i] != theirs.Bits()[i];
    EXPECT_EQ(differing, 0);
  }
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
  // The third argument holds margin widths, not a position. Corners stay 2x2, while the 2-pixel
  // middle of the skin stretches to 16 columns and 12 rows, making (17, 13) the last centre pixel.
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
  // The DC was attached at 4x4. The pixels checked below exist only after the resize, so the DC
  // must not go on using the old size or pixels.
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
