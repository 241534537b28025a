// The real display at twice the density: a kit window keeps its size in units, its back buffer
// holds the display's pixels, and the screen shows exactly what the kit painted at that scale,
// pixel for pixel, not a picture of half the pixels stretched.
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/gfx/Image.h"
#include "platform/gfx/Surface.h"
#include "platform/kit/RenderGfx.h"
#include "platform/win/System.h"
#include "tests/platform/gtk/DisplayTestEnv.h"

// GTK keeps some allocations for the process's life (see the display tests).
extern "C" const char* __lsan_default_options() {
  static char option[1024];
  return dravik_test::SuppressionsOption(option, "tests/platform/gtk/data/lsan.supp");
}

namespace gtk::test {
namespace {

class DenseDisplayTest : public DisplayTest {
 protected:
  void SetUp() override {
    setenv("GDK_SCALE", "2", 1);  // before GDK opens the display
    DisplayTest::SetUp();
  }
};

TEST_F(DenseDisplayTest, TheScreenShowsTheWindowAtTheDisplaysOwnPixels) {
  constexpr const char* kLayout = "LAYOUT:XML_KIT_DIALOG";
  gfx::Surface expected;
  {
    auto headless = std::make_shared<win::HeadlessBackend>();
    headless->SetDisplayScale(200);
    win::SetWindowBackend(headless);
    kit::SHostWnd host(kLayout);
    ASSERT_NE(driver->Open(host), nullptr);
    host.PaintAll();
    expected = host.GetBackBuffer()->Surface().Clone();
    host.DestroyWindow();
    win::SetWindowBackend(backend);
  }
  kit::SHostWnd host(kLayout);
  win::HWND h = driver->Open(host);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(win::GetDisplayScale(h), 200) << "GDK's scale did not reach the window";
  ASSERT_TRUE(WaitDrawn(h));
  EXPECT_EQ(host.GetScale(), 200);
  win::RECT rc;
  win::GetClientRect(h, &rc);
  EXPECT_EQ(expected.Width(), 2 * rc.right) << "the window's size in units changed";
  gfx::Surface shown;
  ASSERT_TRUE(backend->ReadScreenPixels(h, &shown));
  std::string why;
  EXPECT_TRUE(gfx::ImagesMatch(expected, shown, 2, 0, &why)) << why;
  std::filesystem::create_directories(std::string(DRAVIK_BINARY_DIR) + "/screens");
  gfx::SavePng(shown, std::string(DRAVIK_BINARY_DIR) + "/screens/gtk_dense_display.png");
  host.DestroyWindow();
}

}  // namespace
}  // namespace gtk::test
