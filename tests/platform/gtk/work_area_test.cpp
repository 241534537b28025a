// The work area on a real desktop: kept as the window manager last said it was (asked at every
// placement, a read from the display was a round trip each time), and told to the program's
// windows when a panel comes or goes.
#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <vector>

#include "DisplayTestEnv.h"
#include "platform/win/Message.h"
#include "platform/win/System.h"
#include "tests/support/Spawn.h"
#include "tests/support/WaitLimit.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace gtk::test {
namespace {

class WorkAreaUnderWindowManager : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    manager_ = ::test::Spawn({"openbox"});
    ASSERT_GT(manager_, 0);
    ASSERT_TRUE(backend->WaitForDisplay(
        [] { return std::system("xprop -root _NET_WORKAREA 2>/dev/null | grep -q CARDINAL") == 0; }, dravik_test::WaitLimitMs()))
        << "openbox did not start (scripts/install-deps.sh installs it)";
    x_ = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    window_ = win::CreateWindowEx(0, "W", "", win::WS_POPUP, 0, 0, 10, 10, nullptr,
                                  [this](win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
                                    if (m == win::WM_SETTINGCHANGE && w == win::SPI_SETWORKAREA)
                                      told_.push_back(win::GetWorkArea());
                                    return win::DefWindowProc(h, m, w, l);
                                  });
    // What the window manager said at its start.
    backend->WaitForDisplay([] { return win::GetWorkArea().bottom == 1080; }, dravik_test::WaitLimitMs());
    told_.clear();
  }
  void TearDown() override {
    if (panel_) XDestroyWindow(x_, panel_);
    if (win::IsWindow(window_)) win::DestroyWindow(window_);
    if (manager_ > 0) {
      kill(manager_, SIGTERM);
      waitpid(manager_, nullptr, 0);
    }
    DisplayTest::TearDown();
  }
  // A dock reserving `top` pixels at the screen's top, as a desktop's panel does.
  void ShowPanel(long top) {
    const Window root = DefaultRootWindow(x_);
    panel_ = XCreateSimpleWindow(x_, root, 0, 0, 1920, static_cast<unsigned>(top), 0, 0, 0);
    const Atom dock = XInternAtom(x_, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(x_, panel_, XInternAtom(x_, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&dock), 1);
    const long strut[4] = {0, 0, top, 0};
    XChangeProperty(x_, panel_, XInternAtom(x_, "_NET_WM_STRUT", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(strut), 4);
    XMapWindow(x_, panel_);
    XFlush(x_);
  }

  pid_t manager_ = -1;
  Display* x_ = nullptr;
  Window panel_ = 0;
  win::HWND window_ = nullptr;
  std::vector<win::RECT> told_;
};

TEST_F(WorkAreaUnderWindowManager, TheWorkAreaIsKeptUntilTheDesktopSaysItChanged) {
  ASSERT_EQ(win::GetWorkArea(), (win::RECT{0, 0, 1920, 1080}));
  const unsigned long before = XNextRequest(x_);
  for (int i = 0; i < 100; ++i) win::GetWorkArea();
  EXPECT_EQ(XNextRequest(x_) - before, 0ul) << "asking for the work area asked the display";

  // A panel comes: the window manager takes its room from the work area, and the program's
  // windows are told, reading the new area then.
  ShowPanel(40);
  const win::RECT below{0, 40, 1920, 1080};
  EXPECT_TRUE(backend->WaitForDisplay([&] { return !told_.empty() && told_.back() == below; }, dravik_test::WaitLimitMs()))
      << "the panel's room was not told (work area now " << win::GetWorkArea().top << ")";
  EXPECT_EQ(win::GetWorkArea(), below);

  // It goes: the whole screen again.
  XDestroyWindow(x_, panel_);
  panel_ = 0;
  XFlush(x_);
  EXPECT_TRUE(backend->WaitForDisplay([&] { return told_.back() == (win::RECT{0, 0, 1920, 1080}); }, dravik_test::WaitLimitMs()))
      << "the panel's going was not told";
}

}  // namespace
}  // namespace gtk::test
