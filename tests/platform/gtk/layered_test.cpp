// A see-through window (the guide bubble's kind) on a real display: where it paints nothing the
// window beneath shows, and where it paints half-opaque it is not lightened by the toolkit's own
// window background. Windows that stand over another (a dialog, a see-through window) show all
// they draw also where the windows' visual is not the root's.
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <tuple>

#include "DisplayTestEnv.h"
#include "platform/gfx/Surface.h"
#include "platform/kit/RenderGfx.h"
#include "platform/win/Message.h"

// After the test framework: Xlib's macros (None, Bool) would rename its identifiers.
#include <X11/Xatom.h>
#include <gdk/gdkx.h>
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

// GL, once used on a display, leaves the visuals it chose on the root window (GDK_VISUALS): a
// depth-24 one other than the root's and a depth-32 one. Every later GTK program takes its
// windows' visuals from there, this one too, GL or not (its web pages' processes use GL and
// leave them). Named here as GL names them, before this process opens the display.
class ForeignVisualsTest : public SeeThroughTest {
 protected:
  void SetUp() override {
    if (!DisplayAvailable()) GTEST_SKIP() << "no display (DISPLAY is not set)";
    if (!GetDisplayBackend()) {
      ASSERT_NO_FATAL_FAILURE(NameVisuals());
    }
    SeeThroughTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    GdkScreen* screen = gdk_screen_get_default();
    system_ = static_cast<long>(gdk_x11_visual_get_xvisual(gdk_screen_get_system_visual(screen))->visualid);
    if (system_ == static_cast<long>(XVisualIDFromVisual(gdk_x11_screen_get_xscreen(screen)->root_visual)))
      GTEST_SKIP() << "the display was opened before the visuals could be named";
  }
  void TearDown() override {
    SeeThroughTest::TearDown();
    if (named_) {
      gdk_property_delete(gdk_get_default_root_window(), gdk_atom_intern_static_string("GDK_VISUALS"));
      gdk_display_flush(gdk_display_get_default());
    }
  }

  // Unless the root names visuals already, names a depth-24 visual other than the root's and a
  // depth-32 one, then opens the display.
  void NameVisuals() {
    const bool privateDisplay = UsePrivateDisplay();
    // Held until GTK has its own connection: an X server whose last client leaves starts over,
    // and forgets the root's properties with it.
    Display* x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    const Window root = DefaultRootWindow(x);
    const Atom atom = XInternAtom(x, "GDK_VISUALS", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const bool named = XGetWindowProperty(x, root, atom, 0, 2, False, XA_INTEGER, &type, &format, &items, &after,
                                          &data) == Success &&
                       data && items == 2;
    if (data) XFree(data);
    if (!named) {
      XVisualInfo want{};
      want.screen = DefaultScreen(x);
      want.c_class = TrueColor;
      int count = 0;
      XVisualInfo* visuals = XGetVisualInfo(x, VisualScreenMask | VisualClassMask, &want, &count);
      const VisualID rootVisual = XVisualIDFromVisual(DefaultVisual(x, DefaultScreen(x)));
      long ids[2] = {0, 0};
      for (int i = 0; i < count; ++i) {
        if (visuals[i].depth == 24 && visuals[i].visualid != rootVisual) ids[0] = static_cast<long>(visuals[i].visualid);
        if (visuals[i].depth == 32) ids[1] = static_cast<long>(visuals[i].visualid);
      }
      if (visuals) XFree(visuals);
      if (ids[0] && ids[1]) {
        XChangeProperty(x, root, atom, XA_INTEGER, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(ids), 2);
        XSync(x, False);
        named_ = !privateDisplay;  // taken off a shared display again
      }
    }
    const bool opened = UseDisplayBackend();
    XCloseDisplay(x);
    ASSERT_TRUE(opened) << "the display could not be opened";
  }

  // The real window's visual, as the display has it.
  static long VisualOf(GtkBackend& backend, win::HWND h) {
    auto* widget = static_cast<GtkWidget*>(backend.NativeWidget(h));
    GdkWindow* gw = widget ? gtk_widget_get_window(widget) : nullptr;
    return gw ? static_cast<long>(gdk_x11_visual_get_xvisual(gdk_window_get_visual(gw))->visualid) : 0;
  }

  // Whether the screen shows every pixel that the host's picture holds opaque as it is drawn:
  // its room, its texts, its buttons. How many differ is kept for the message.
  bool ShowsWhatItDrew(kit::SHostWnd& host) {
    const win::HWND h = host.GetHwnd();
    return backend->WaitForDisplay(
        [&] {
          const gfx::Surface& drawn = host.GetBackBuffer()->Surface();
          if (!backend->ReadScreenPixels(h, &shown_) || shown_.Width() != drawn.Width() ||
              shown_.Height() != drawn.Height())
            return false;
          const bool hasAlpha = drawn.Format() == gfx::PixelFormat::Argb32;
          differing_ = 0;
          for (int y = 0; y < drawn.Height(); ++y)
            for (int x = 0; x < drawn.Width(); ++x) {
              const uint32_t d = drawn.Bits()[static_cast<size_t>(y) * drawn.Width() + x];
              if (hasAlpha && (d >> 24) != 0xFF) continue;
              differing_ += !Near(d & 0xFFFFFFu, PixelAt(shown_, x, y), 2);
            }
          return differing_ == 0;
        },
        dravik_test::WaitLimitMs());
  }

  long system_ = 0;  // the visual the windows get
  bool named_ = false;
  int differing_ = 0;
};

TEST_F(ForeignVisualsTest, ADialogOverItsOwnerShowsItsRoomAndTexts) {
  below_ = std::make_unique<kit::SHostWnd>(R"(<SOUI size="300,200"><root colorBkgnd="#FF0000"/></SOUI>)");
  win::HWND under = driver->Open(*below_);
  ASSERT_NE(under, nullptr);
  win::SetWindowPos(under, nullptr, 100, 100, 500, 400, win::SWP_NOZORDER | win::SWP_NOACTIVATE);
  ASSERT_TRUE(WaitDrawn(under));
  over_ = std::make_unique<kit::SHostWnd>("LAYOUT:XML_KIT_DIALOG");
  h_ = over_->Create(under, win::WS_POPUP, 0, 150, 150, 320, 180);
  ASSERT_NE(h_, nullptr);
  win::SendMessage(h_, win::WM_INITDIALOG, 0, 0);
  win::ShowWindow(h_, win::SW_SHOW);
  ASSERT_TRUE(WaitDrawn(h_));
  ASSERT_EQ(VisualOf(*backend, h_), system_) << "the window does not have the visual the root names";
  EXPECT_TRUE(ShowsWhatItDrew(*over_)) << differing_ << " pixels of the dialog's picture do not show";
}

TEST_F(ForeignVisualsTest, ASeeThroughWindowShowsItsPartsAndWhatLiesBeneathTheRest) {
  ASSERT_NO_FATAL_FAILURE(Open(R"(<SOUI size="200,100"><root>
      <window pos="100,0,-0,-0" colorBkgnd="#1B2A49">
        <text pos="8,8,-8,-8" colorText="#F0F0F0">Place your order</text>
      </window>
    </root></SOUI>)"));
  ASSERT_EQ(VisualOf(*backend, h_), system_) << "the window does not have the visual the root names";
  EXPECT_TRUE(ShowsWhatItDrew(*over_)) << differing_ << " pixels of the window's picture do not show";
  EXPECT_TRUE(Shows({{20, 50, 0xFF0000u}})) << "nothing painted there: the window beneath shows";
}

}  // namespace
}  // namespace gtk::test
