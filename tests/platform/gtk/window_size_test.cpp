// Sizes on a real display: every size change the program makes (maximise, restore) is laid
// out and painted over the whole window, and a window's smallest size holds for the display too.
#include "DisplayTestEnv.h"
#include "platform/gfx/Surface.h"
#include "platform/kit/RenderGfx.h"
#include "tests/support/WaitLimit.h"

#include <gtk/gtk.h>

namespace gtk::test {
namespace {

constexpr const char* kGreen = R"(<SOUI size="300,200"><root colorBkgnd="#00C000"/></SOUI>)";

// Counts the pixels of one colour in a rectangle whose right and bottom edges are left out. The
// rectangle is clipped to the surface, so a surface that is too small gives a lower count, not a
// read outside it. The mask drops the top byte: 0xFF00C000 counts as 0x00C000.
int PixelsOf(const gfx::Surface& s, gfx::COLORREF rgb, int left, int top, int right, int bottom) {
  int n = 0;
  for (int y = std::max(0, top); y < std::min(bottom, s.Height()); ++y)
    for (int x = std::max(0, left); x < std::min(right, s.Width()); ++x) n += (s.GetPixel(x, y) & 0xFFFFFF) == rgb;
  return n;
}

TEST_F(DisplayTest, MaximiseAndRestorePaintTheWholeWindowAtItsNewSize) {
  kit::SHostWnd host(kGreen);
  const win::HWND h = driver->Open(host);
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(WaitDrawn(h));
  const win::RECT work = backend->GetWorkArea();
  // Taken before the maximise, so that a draw made inside ShowWindow already counts as a new one.
  int draws = backend->DrawCount(h);
  win::ShowWindow(h, win::SW_MAXIMIZE);
  gfx::Surface shown;
  // The area beyond the old 300 x 200 in both directions: a work area of 1000 x 800 gives 700 *
  // 600 = 420000 pixels, and every one must be green.
  const int grownArea = (work.right - work.left - 300) * (work.bottom - work.top - 200);
  EXPECT_TRUE(backend->WaitForDisplay(
      [&] {
        // The order matters: ReadScreenPixels fills the surface that the size and colour checks
        // then use.
        return backend->DrawCount(h) > draws && backend->ReadScreenPixels(h, &shown) &&
               shown.Width() == work.right - work.left &&
               PixelsOf(shown, 0x00C000, 300, 200, shown.Width(), shown.Height()) == grownArea;
      },
      5000))
      << "the grown part of the maximised window is not painted (" << shown.Width() << "x" << shown.Height() << ")";
  EXPECT_EQ(host.GetRoot()->GetWindowRect().Width(), work.right - work.left) << "laid out at the new size";
  draws = backend->DrawCount(h);
  win::ShowWindow(h, win::SW_RESTORE);
  EXPECT_TRUE(backend->WaitForDisplay(
      [&] { return backend->ReadScreenPixels(h, &shown) && shown.Width() == 300 && shown.Height() == 200; }, dravik_test::WaitLimitMs()))
      << "restore left the real window at " << shown.Width() << "x" << shown.Height();
  EXPECT_EQ(host.GetRoot()->GetWindowRect().Width(), 300);
  host.DestroyWindow();
}

TEST_F(DisplayTest, TheDisplayKeepsAWindowToItsSmallestSize) {
  // The opening size lies above the smallest one, so the 100 x 80 asked for later breaks the limit
  // in both directions.
  kit::SHostWnd host(R"(<SOUI size="300,200" minsize="250,150"><root colorBkgnd="#00C000"/></SOUI>)");
  const win::HWND h = driver->Open(host);
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(WaitDrawn(h));
  // The user (or the window manager) makes the real window smaller than allowed.
  GtkWindow* w = GTK_WINDOW(backend->NativeWidget(h));
  gtk_window_resize(w, 100, 80);
  // The condition never holds, so this runs the display for the full 300 ms and gives a wrong
  // shrink time to show itself.
  backend->WaitForDisplay([] { return false; }, 300);
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w));
  EXPECT_GE(gdk_window_get_width(gw), 250);
  EXPECT_GE(gdk_window_get_height(gw), 150);
  // The program's own rectangle is checked besides the real window's, since a size reported back
  // by the display could shrink it too.
  win::RECT r{};
  win::GetWindowRect(h, &r);
  EXPECT_GE(r.right - r.left, 250);
  EXPECT_GE(r.bottom - r.top, 150);
  host.DestroyWindow();
}

}  // namespace
}  // namespace gtk::test
