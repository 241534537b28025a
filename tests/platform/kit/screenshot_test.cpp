#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "KitTestEnv.h"
#include "platform/gfx/Image.h"
#include "platform/kit/RenderGfx.h"
#include "platform/kit/TestDriver.h"

namespace kit {
namespace {

// The reference window drawn by the kit must match the stored picture within a small
// tolerance (anti-aliasing of text may differ by a few levels between font builds). To renew
// the picture after an intended change: KIT_UPDATE_SCREENSHOTS=1.
TEST(Screenshot, ReferenceWindowMatchesStoredPicture) {
  test::FreshApp();
  TestDriver driver;
  SHostWnd host("LAYOUT:XML_KIT_DEMO");
  ASSERT_NE(driver.Open(host), nullptr);
  const std::string reference = test::DataDir() + "/kit_demo.png";
  const std::string actual = std::string(DRAVIK_BINARY_DIR) + "/kit_demo_actual.png";
  ASSERT_TRUE(TestDriver::SavePng(host, actual));
  if (std::getenv("KIT_UPDATE_SCREENSHOTS")) std::filesystem::copy_file(actual, reference, std::filesystem::copy_options::overwrite_existing);
  auto want = gfx::LoadImageFile(reference);
  auto got = gfx::LoadImageFile(actual);
  ASSERT_TRUE(want) << "missing " << reference;
  ASSERT_TRUE(got);
  std::string why;
  EXPECT_TRUE(gfx::ImagesMatch(want->frames[0].pixels, got->frames[0].pixels, 48, 150, &why))
      << why << " (actual picture: " << actual << ")";
  host.DestroyWindow();
}

// Labels are shaped once and then drawn from a picture: both ways must give the same pixels.
TEST(Screenshot, RepeatedTextDrawsLikeTheFirstTime) {
  test::FreshApp();
  FontDesc font = SApplication::Get().GetDefaultFont();
  auto draw = [&](COLORREF color, uint32_t format, const CRect& box) {
    GfxRenderTarget rt(CSize(120, 30));
    rt.FillSolidRect(CRect(0, 0, 120, 30), RGBA(255, 255, 255));
    rt.DrawText(L"Bid 1.23456", box, format, font, color);
    return rt.Surface().Clone();
  };
  const uint32_t centred = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
  gfx::Surface first = draw(RGBA(0, 0, 0), centred, CRect(0, 0, 120, 30));
  gfx::Surface second = draw(RGBA(0, 0, 0), centred, CRect(0, 0, 120, 30));
  gfx::Surface third = draw(RGBA(0, 0, 0), centred, CRect(0, 0, 120, 30));
  std::string why;
  EXPECT_TRUE(gfx::ImagesMatch(first, second, 40, 12, &why)) << why;
  EXPECT_TRUE(gfx::ImagesMatch(second, third, 0, 0, &why)) << why;
  gfx::Surface red = draw(RGBA(255, 0, 0), centred, CRect(0, 0, 120, 30));
  EXPECT_FALSE(gfx::ImagesMatch(third, red, 40, 12)) << "the colour is part of the picture";
  // Too narrow a box with an ellipsis: shaped for the box, so nothing spills out of it.
  gfx::Surface narrow = draw(RGBA(0, 0, 0), DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS, CRect(0, 0, 40, 30));
  for (int y = 0; y < 30; ++y)
    for (int x = 41; x < 120; ++x) ASSERT_EQ(narrow.GetPixel(x, y), 0xFFFFFFu & 0x00FFFFFF) << x << "," << y;
}

TEST(Screenshot, OffScreenTargetsBlitAndBlend) {
  test::FreshApp();
  auto src = SApplication::Get().GetRenderFactory()->CreateRenderTarget(CSize(20, 20));
  auto dst = SApplication::Get().GetRenderFactory()->CreateRenderTarget(CSize(40, 20));
  src->FillSolidRect(CRect(0, 0, 20, 20), RGBA(255, 0, 0));
  src->FillSolidRect(CRect(10, 0, 20, 20), RGBA(0, 0, 255));
  dst->FillSolidRect(CRect(0, 0, 40, 20), RGBA(255, 255, 255));
  dst->BitBlt(CRect(0, 0, 10, 20), *src, CPoint(10, 0));         // the blue half, copied
  dst->BitBlt(CRect(20, 0, 30, 20), *src, CPoint(0, 0), 128);    // the red half, half blended
  auto& s = static_cast<GfxRenderTarget&>(*dst).Surface();
  EXPECT_EQ(s.GetPixel(5, 5), gfx::RGB(0, 0, 255));
  gfx::COLORREF half = s.GetPixel(25, 5);
  EXPECT_EQ(gfx::GetRValue(half), 255);
  EXPECT_NEAR(gfx::GetGValue(half), 127, 2);
  EXPECT_EQ(s.GetPixel(35, 5), gfx::RGB(255, 255, 255));
  EXPECT_TRUE(dst->Resize(CSize(60, 30)));
  EXPECT_EQ(dst->GetSize(), CSize(60, 30));
}

TEST(Screenshot, StateChangesRepaintOnlyWhatChanged) {
  test::FreshApp();
  TestDriver driver;
  SHostWnd host("LAYOUT:XML_KIT_DEMO");
  ASSERT_NE(driver.Open(host), nullptr);
  host.PaintAll();
  gfx::Surface before = host.GetBackBuffer()->Surface().Clone();
  int paints = host.PaintCount();
  driver.Click(host.FindChildByName("ck_confirm"));
  driver.PumpUntilIdle();
  EXPECT_GT(host.PaintCount(), paints) << "the click repainted";
  gfx::ImageDiff diff = gfx::CompareImages(before, host.GetBackBuffer()->Surface(), 0);
  ASSERT_TRUE(diff.sameSize);
  EXPECT_GT(diff.differingPixels, 0u) << "the check mark went away";
  CRect box = host.FindChildByName("ck_confirm")->GetWindowRect();
  EXPECT_TRUE(box.PtInRect(CPoint(diff.firstX, diff.firstY))) << "nothing outside the check box changed first";
  host.DestroyWindow();
}

}  // namespace
}  // namespace kit
