/*
 * Checks an off-screen canvas and the raw pixel routines that work on 32-bit buffers. The canvas
 * test walks one object through its life, from uncreated to destroyed, so its steps depend on
 * their order. The pixel tests hand small literal buffers to the routines and compare whole
 * results, with sizes chosen to reach both the block loop and the loop for the remainder. Expected
 * values include the effects of truncating integer arithmetic, so a change in rounding shows up
 * here.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ctrls/CDibCanvas.h"
#include "ctrls/PixelOps.h"
#include "platform/win/Types.h"

namespace {

using Pixels = std::vector<uint32_t>;
// The pixel routines take lengths in bytes, not pixels. The type is signed, and a negative length
// is tried further down.
ptrdiff_t Bytes(const Pixels& p) { return static_cast<ptrdiff_t>(p.size() * 4); }

TEST(DibCanvas, LifecycleSavedCopyAndFill) {
  CDibCanvas canvas;
  EXPECT_FALSE(canvas.IsCreated());
  EXPECT_EQ(canvas.GetDC(), nullptr);
  // Before Create, saving and resizing report failure and the getters return null, so callers can
  // test the result.
  EXPECT_FALSE(canvas.SaveCopy());
  EXPECT_FALSE(canvas.Resize(4, 4));
  ASSERT_TRUE(canvas.Create(nullptr, 6, 3));
  EXPECT_FALSE(canvas.Create(nullptr, 10, 10)) << "a second create keeps the canvas";
  EXPECT_EQ(canvas.GetWidth(), 6);
  EXPECT_EQ(canvas.GetHeight(), 3);

  EXPECT_FALSE(canvas.RestoreCopy()) << "nothing saved yet";
  canvas.FillColor(win::RGB(255, 0, 0));
  // Pixels lie in memory as blue, green, red and a fourth byte: a red fill puts 0xFF at offset 2
  // and leaves the fourth byte at 0.
  const auto* bytes = reinterpret_cast<const uint8_t*>(canvas.GetBits());
  EXPECT_EQ(bytes[0], 0x00);
  EXPECT_EQ(bytes[1], 0x00);
  EXPECT_EQ(bytes[2], 0xFF);
  EXPECT_EQ(bytes[3], 0x00);

  // An overlay drawn over the saved picture is taken away by restoring the copy.
  ASSERT_TRUE(canvas.SaveCopy());
  // The rectangle's right and bottom edges are exclusive, so it covers the pixels (1,1) and (2,1).
  canvas.GetDC()->FillSolidRect(gfx::CRect(1, 1, 3, 2), win::RGB(0, 0, 255));
  EXPECT_EQ(canvas.GetSurface()->GetPixel(1, 1), win::RGB(0, 0, 255));
  ASSERT_TRUE(canvas.RestoreCopy());
  EXPECT_EQ(canvas.GetSurface()->GetPixel(1, 1), win::RGB(255, 0, 0));

  ASSERT_TRUE(canvas.Resize(8, 2));
  EXPECT_EQ(canvas.GetWidth(), 8);
  EXPECT_FALSE(canvas.RestoreCopy()) << "a resize drops the copy";

  gfx::CBitmap screen(8, 2);
  gfx::CDC target(&screen);
  canvas.FillColor(win::RGB(0, 200, 0));
  canvas.BitBltTo(&target);
  // The last pixel of the last row is read, which shows that the copy reached the far corner.
  EXPECT_EQ(screen.GetPixel(7, 1), win::RGB(0, 200, 0));

  canvas.Destroy();
  EXPECT_FALSE(canvas.IsCreated());
  EXPECT_EQ(canvas.GetWidth(), 0);
  EXPECT_EQ(canvas.GetBits(), nullptr);
}

// Every per-pixel operation must give the same answer in the vector loop (whole 16-byte blocks)
// and the plain loop (the rest): 5 pixels exercise both.
TEST(PixelOps, BitwiseFillAndKeysOnBothPaths) {
  // Five pixels are 20 bytes: one block of 16 and one pixel left over. The third and fifth values
  // are equal, so the same input passes through both loops.
  const Pixels src = {0x11223344, 0xFF000000, 0x00ABCDEF, 0x80FFFFFF, 0x00ABCDEF};
  struct Case {
    const char* name;
    void (*op)(Pixels&);
    Pixels want;
  };
  // Some results are easy to misread. Toggling alpha also clears the colour: a top byte of 0 gives
  // 0xFF000000, another one gives 0. The colour key ignores the top byte, so 0x77ABCDEF matches
  // 0x00ABCDEF. Grey keeps the top byte and sets the three others to one value.
  const Case cases[] = {
      {"fill", [](Pixels& p) { PixelFill(p.data(), 0xDEADBEEF, Bytes(p)); }, Pixels(5, 0xDEADBEEF)},
      {"xor", [](Pixels& p) { PixelXor(0x000000FF, p.data(), Bytes(p)); },
       {0x112233BB, 0xFF0000FF, 0x00ABCD10, 0x80FFFF00, 0x00ABCD10}},
      {"and", [](Pixels& p) { PixelAnd(0xFF00FF00, p.data(), Bytes(p)); },
       {0x11003300, 0xFF000000, 0x0000CD00, 0x8000FF00, 0x0000CD00}},
      {"or", [](Pixels& p) { PixelOr(0x01000001, p.data(), Bytes(p)); },
       {0x11223345, 0xFF000001, 0x01ABCDEF, 0x81FFFFFF, 0x01ABCDEF}},
      {"toggle alpha", [](Pixels& p) { PixelToggleAlpha(p.data(), Bytes(p)); },
       {0, 0, 0xFF000000, 0, 0xFF000000}},
      {"colour key", [](Pixels& p) { PixelColorKey(p.data(), Bytes(p), 0x77ABCDEF); },
       {0x11223344, 0xFF000000, 0, 0x80FFFFFF, 0}},
      {"grey", [](Pixels& p) { PixelGray(p.data(), Bytes(p)); },
       {0x11333333, 0xFF000000, 0x00CDCDCD, 0x80FFFFFF, 0x00CDCDCD}},
  };
  for (const auto& c : cases) {
    Pixels p = src;
    c.op(p);
    EXPECT_EQ(p, c.want) << c.name;
  }
}

TEST(PixelOps, GreyOfWhiteIsWhiteWhicheverLoopRunsIt) {
  // Four pixels fill one block exactly and a single pixel never fills one, so each buffer runs
  // through one loop alone.
  Pixels block(4, 0x00FFFFFF), single(1, 0x00FFFFFF);
  PixelGray(block.data(), Bytes(block));
  PixelGray(single.data(), Bytes(single));
  EXPECT_EQ(block, Pixels(4, 0x00FFFFFF));
  EXPECT_EQ(single[0], 0x00FFFFFFu);
}

TEST(PixelOps, XorTakesAnyLengthAndOthersIgnoreAPartialPixel) {
  uint8_t bytes[6] = {0, 0, 0, 0, 0, 0};
  // The mask is applied from its low byte upwards and starts again after four bytes, so bytes 4
  // and 5 get 01 and 02.
  PixelXor(0x04030201, bytes, 6);
  EXPECT_EQ(bytes[4], 1);
  EXPECT_EQ(bytes[5], 2);
  uint8_t partial[3] = {9, 9, 9};
  // Three bytes are less than a pixel, and lengths of 0 or below hold none: the routines must
  // leave the buffer alone.
  PixelFill(partial, 0, 3);
  PixelGray(partial, 0);
  PixelFill(partial, 0, -4);
  EXPECT_EQ(partial[0], 9);
}

TEST(PixelOps, HslConversions) {
  // Red sits in the low byte of the input. The result packs hue, saturation and lightness from bit
  // 16 downwards; the lightness is 255 / 2, cut to 127.
  EXPECT_EQ(PixelRgbToHsl(0x0000FF), (0u << 16) | (255u << 8) | 127u) << "pure red";
  EXPECT_EQ(PixelHslToRgb(PixelRgbToHsl(0x0000FF)), 0x0101FDu) << "truncating arithmetic gives 253, 1, 1";
  EXPECT_EQ(PixelHslToRgb(PixelRgbToHsl(0xFFFFFF)), 0xFFFFFFu);
  EXPECT_EQ(PixelHslToRgb(PixelRgbToHsl(0x000000)), 0x000000u);
  EXPECT_EQ(PixelRgbToHsl(0x00FF00) >> 16, 120u) << "pure green";
  EXPECT_EQ(PixelRgbToHsl(0xFF0000) >> 16, 240u) << "pure blue";
}

TEST(PixelOps, AdjustHslSetsTheHueAndScales) {
  const uint32_t green = 0x5500FF00;  // green with a fourth byte that must stay
  struct Case {
    const char* name;
    int hue, sat, light;
    uint32_t wantHue;
  };
  // A hue of 361 gives 0, not 1, so it is no remainder by 360. A negative argument leaves that
  // component as it is.
  const Case cases[] = {
      {"hue 361 wraps to 0", 361, -1, -1, 0},
      {"hue 0 sets 0", 0, -1, -1, 0},
      {"negative keeps the pixel's hue", -1, -1, -1, 120},
      {"hue 240", 240, 256, 256, 240},
  };
  for (const auto& c : cases) {
    uint32_t p = green;
    PixelAdjustHsl(&p, 4, c.hue, c.sat, c.light);
    EXPECT_EQ(PixelRgbToHsl(p & 0xFFFFFF) >> 16, c.wantHue) << c.name;
    EXPECT_EQ(p >> 24, 0x55u) << c.name;
  }
  uint32_t p = 0x00FFFFFF;
  // The scale is in 256ths: 255 * 128 / 256 = 127.5, cut to 0x7F.
  PixelAdjustHsl(&p, 4, -1, -1, 128);  // half the lightness
  EXPECT_EQ(p & 0xFF, 0x7Fu);
}

TEST(PixelOps, RowsScaleAndPremultiply) {
  Pixels p = {1, 2, 3, 4, 5, 6};  // 3 x 2
  PixelMirrorRows(p.data(), 3, 2);
  EXPECT_EQ(p, (Pixels{3, 2, 1, 6, 5, 4}));
  // The flip works on the mirrored buffer: rows {3,2,1} and {6,5,4} change places, and the two
  // steps together reverse the whole buffer.
  PixelFlipRows(p.data(), 3, 2);
  EXPECT_EQ(p, (Pixels{6, 5, 4, 3, 2, 1}));

  const Pixels src = {1, 2, 3, 4};  // 2 x 2
  Pixels big(16);
  PixelScale(src.data(), 2, 2, big.data(), 4, 4);
  EXPECT_EQ(big, (Pixels{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}));
  Pixels small(1);
  // Shrinking picks one source pixel, the top left one, and does not average.
  PixelScale(src.data(), 2, 2, small.data(), 1, 1);
  EXPECT_EQ(small[0], 1u);

  EXPECT_EQ(PixelPremultiply(0x00FFFFFF), 0u);
  EXPECT_EQ(PixelPremultiply(0xFF123456), 0xFF123456u);
  // With alpha 0x80, 255 * 128 / 256 is cut to 0x7F, and 0x80 and 0x40 are halved. An opaque pixel
  // comes back unchanged, although the same sum would turn 0x12 into 0x11.
  EXPECT_EQ(PixelPremultiply(0x80FF8040), 0x807F4020u);
}

}  // namespace
