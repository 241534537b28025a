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
