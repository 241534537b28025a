// A see-through window (the guide bubble's kind) on a real display: where it paints nothing the
// window beneath shows, and where it paints half-opaque it is not lightened by the toolkit's own
// window background.
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <tuple>

#include "DisplayTestEnv.h"
#include "platform/gfx/Surface.h"
#include "platform/win/Message.h"

#include <gtk/gtk.h>

namespace gtk::test {
namespace {

uint32_t PixelAt(const gfx::Surface& s, int x, int y) {
  return s.Bits()[static_cast<size_t>(y) * s.Width() + x] & 0xFFFFFFu;
}

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift : {0, 8, 16})
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance) return false;
  return true;
}

// A red window, and over it at (50, 50) of it a see-through window laid out from `layout`.
class SeeThroughTest : public DisplayTest {
 protected:
  void Open(const char* layout) {
    below_ = std::make_unique<kit::SHostWnd>(R"(<SOUI size="300,200"><root colorBkgnd="#FF0000"/></SOUI>)");
    win::HWND under = driver->Open(*below_);
    ASSERT_NE(under, nullptr);
    win::SetWindowPos(under, nullptr, 100, 100, 300, 200, win::SWP_NOZORDER | win::SWP_NOACTIVATE);
    ASSERT_TRUE(WaitDrawn(under));
    over_ = std::make_unique<kit::SHostWnd>(layout);
    h_ = over_->Create(under, win::WS_POPUP, win::WS_EX_TOOLWINDOW | win::WS_EX_LAYERED, 150, 150, 200, 100);
    ASSERT_NE(h_, nullptr);
    win::SendMessage(h_, win::WM_INITDIALOG, 0, 0);
    win::ShowWindow(h_, win::SW_SHOWNOACTIVATE);
    ASSERT_TRUE(WaitDrawn(h_));
  }
  void TearDown() override {
    if (over_) over_->DestroyWindow();
    if (below_) below_->DestroyWindow();
    DisplayTest::TearDown();
  }

  // Whether the see-through window shows these colours at these points, once the display has
  // them (its shape reaches the X server after its picture).
  bool Shows(std::initializer_list<std::tuple<int, int, uint32_t>> points) {
    return backend->WaitForDisplay(
        [&] {
          if (!backend->ReadScreenPixels(h_, &shown_)) return false;
          for (const auto& [x, y, colour] : points)
            if (PixelAt(shown_, x, y) != colour) return false;
          return true;
        },
        5000);
  }

  std::unique_ptr<kit::SHostWnd> below_, over_;
  win::HWND h_ = nullptr;
  gfx::Surface shown_;  // the last picture Shows read
};

TEST_F(SeeThroughTest, ASeeThroughWindowShowsWhatLiesBeneathAndKeepsTheThemesBackgroundUnderItsHalfTones) {
  // A dark theme: its background is what half-opaque pixels stand on.
  kit::SApplication::Get().SetNamedColor("defBkgnd", kit::RGBA(0x0B, 0x0E, 0x14));
  // Left: a column with nothing painted but a three-quarter opaque square; right: opaque.
  ASSERT_NO_FATAL_FAILURE(Open(R"(<SOUI size="200,100"><root>
      <window pos="0,0,40,40" colorBkgnd="#0000FFC0"/>
      <window pos="100,0,-0,-0" colorBkgnd="#00FF00"/>
    </root></SOUI>)"));
  EXPECT_TRUE(Shows({{60, 70, 0xFF0000u}})) << "nothing painted there: the window beneath shows";
  EXPECT_TRUE(Shows({{150, 50, 0x00FF00u}})) << "opaque paint shows as it is";
  if (!gdk_screen_is_composited(gdk_screen_get_default())) {
    // 0xC0 of blue over the theme's background.
    const uint32_t expected = (0x0Bu * 0x3F / 0xFF) << 16 | (0x0Eu * 0x3F / 0xFF) << 8 | (0xC0 + 0x14 * 0x3F / 0xFF);
    EXPECT_TRUE(Near(PixelAt(shown_, 20, 20), expected, 3))
        << std::hex << "half-tone shows 0x" << PixelAt(shown_, 20, 20) << ", not 0x" << expected;
  }
}

// The shape is read again only where the window is drawn again: a part that grows and shrinks
// (the guide's pulsing dot) takes the window's shape with it both ways, and the rest stays.
TEST_F(SeeThroughTest, ASeeThroughWindowsShapeFollowsAPartThatGrowsAndShrinks) {
  ASSERT_NO_FATAL_FAILURE(Open(R"(<SOUI size="200,100"><root>
      <window name="dot" pos="0,0,20,20" colorBkgnd="#0000FF"/>
      <window pos="100,0,-0,-0" colorBkgnd="#00FF00"/>
    </root></SOUI>)"));
  kit::SWindow* dot = over_->FindChildByName("dot");
  ASSERT_NE(dot, nullptr);
  EXPECT_TRUE(Shows({{10, 10, 0x0000FFu}, {30, 30, 0xFF0000u}, {150, 50, 0x00FF00u}}));
  dot->SetAttribute("pos", "0,0,40,40");
  EXPECT_TRUE(Shows({{10, 10, 0x0000FFu}, {30, 30, 0x0000FFu}, {150, 50, 0x00FF00u}})) << "grown: the part shows";
  dot->SetAttribute("pos", "0,0,20,20");
  EXPECT_TRUE(Shows({{10, 10, 0x0000FFu}, {30, 30, 0xFF0000u}, {150, 50, 0x00FF00u}}))
      << "shrunk: the window beneath shows again";
}

}  // namespace
}  // namespace gtk::test
