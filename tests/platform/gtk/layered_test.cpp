// A see-through window (the guide bubble's kind) on a real display: where it paints nothing the
// window beneath shows, and where it paints half-opaque it is not lightened by the toolkit's own
// window background.
#include <cstdlib>
#include <initializer_list>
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

TEST_F(DisplayTest, ASeeThroughWindowShowsWhatLiesBeneathAndKeepsTheThemesBackgroundUnderItsHalfTones) {
  // A dark theme: its background is what half-opaque pixels stand on.
  kit::SApplication::Get().SetNamedColor("defBkgnd", kit::RGBA(0x0B, 0x0E, 0x14));
  kit::SHostWnd below(R"(<SOUI size="300,200"><root colorBkgnd="#FF0000"/></SOUI>)");
  win::HWND under = driver->Open(below);
  ASSERT_NE(under, nullptr);
  win::SetWindowPos(under, nullptr, 100, 100, 300, 200, win::SWP_NOZORDER | win::SWP_NOACTIVATE);
  ASSERT_TRUE(WaitDrawn(under));

  // Left: a column with nothing painted but a three-quarter opaque square; right: opaque.
  kit::SHostWnd over(R"(<SOUI size="200,100"><root>
      <window pos="0,0,40,40" colorBkgnd="#0000FFC0"/>
      <window pos="100,0,-0,-0" colorBkgnd="#00FF00"/>
    </root></SOUI>)");
  win::HWND h = over.Create(under, win::WS_POPUP, win::WS_EX_TOOLWINDOW | win::WS_EX_LAYERED, 150, 150, 200, 100);
  ASSERT_NE(h, nullptr);
  win::SendMessage(h, win::WM_INITDIALOG, 0, 0);
  win::ShowWindow(h, win::SW_SHOWNOACTIVATE);
  ASSERT_TRUE(WaitDrawn(h));
  backend->WaitForDisplay([] { return false; }, 200);  // the shape reaches the server

  gfx::Surface shown;
  ASSERT_TRUE(backend->ReadScreenPixels(h, &shown));
  EXPECT_EQ(PixelAt(shown, 60, 70), 0xFF0000u) << "nothing painted there: the window beneath shows";
  EXPECT_EQ(PixelAt(shown, 150, 50), 0x00FF00u) << "opaque paint shows as it is";
  if (!gdk_screen_is_composited(gdk_screen_get_default())) {
    // 0xC0 of blue over the theme's background.
    const uint32_t expected = (0x0Bu * 0x3F / 0xFF) << 16 | (0x0Eu * 0x3F / 0xFF) << 8 | (0xC0 + 0x14 * 0x3F / 0xFF);
    EXPECT_TRUE(Near(PixelAt(shown, 20, 20), expected, 3))
        << std::hex << "half-tone shows 0x" << PixelAt(shown, 20, 20) << ", not 0x" << expected;
  }
  over.DestroyWindow();
  below.DestroyWindow();
}

// The shape is read again only where the window is drawn again: a part that grows and shrinks
// (the guide's pulsing dot) takes the window's shape with it both ways, and the rest stays.
TEST_F(DisplayTest, ASeeThroughWindowsShapeFollowsAPartThatGrowsAndShrinks) {
  kit::SHostWnd below(R"(<SOUI size="300,200"><root colorBkgnd="#FF0000"/></SOUI>)");
  win::HWND under = driver->Open(below);
  ASSERT_NE(under, nullptr);
  win::SetWindowPos(under, nullptr, 100, 100, 300, 200, win::SWP_NOZORDER | win::SWP_NOACTIVATE);
  ASSERT_TRUE(WaitDrawn(under));

  kit::SHostWnd over(R"(<SOUI size="200,100"><root>
      <window name="dot" pos="0,0,20,20" colorBkgnd="#0000FF"/>
      <window pos="100,0,-0,-0" colorBkgnd="#00FF00"/>
    </root></SOUI>)");
  win::HWND h = over.Create(under, win::WS_POPUP, win::WS_EX_TOOLWINDOW | win::WS_EX_LAYERED, 150, 150, 200, 100);
  ASSERT_NE(h, nullptr);
  win::SendMessage(h, win::WM_INITDIALOG, 0, 0);
  win::ShowWindow(h, win::SW_SHOWNOACTIVATE);
  ASSERT_TRUE(WaitDrawn(h));
  kit::SWindow* dot = over.FindChildByName("dot");
  ASSERT_NE(dot, nullptr);

  // Whether the window shows these colours at these points, once the display has them.
  auto shows = [&](std::initializer_list<std::tuple<int, int, uint32_t>> points) {
    return backend->WaitForDisplay(
        [&] {
          gfx::Surface shown;
          if (!backend->ReadScreenPixels(h, &shown)) return false;
          for (const auto& [x, y, colour] : points)
            if (PixelAt(shown, x, y) != colour) return false;
          return true;
        },
        5000);
  };
  EXPECT_TRUE(shows({{10, 10, 0x0000FFu}, {30, 30, 0xFF0000u}, {150, 50, 0x00FF00u}}));
  dot->SetAttribute("pos", "0,0,40,40");
  EXPECT_TRUE(shows({{10, 10, 0x0000FFu}, {30, 30, 0x0000FFu}, {150, 50, 0x00FF00u}})) << "grown: the part shows";
  dot->SetAttribute("pos", "0,0,20,20");
  EXPECT_TRUE(shows({{10, 10, 0x0000FFu}, {30, 30, 0xFF0000u}, {150, 50, 0x00FF00u}}))
      << "shrunk: the window beneath shows again";
  over.DestroyWindow();
  below.DestroyWindow();
}

}  // namespace
}  // namespace gtk::test
