// The real stacking under a window manager, as on a trader's desktop: our pop-ups outside it (a
// floating order panel) keep the core's Z-order against the windows it stacks (a dialog over them),
// a window another program destroys comes back where it stood, and a pop-up keeps the focus it
// takes back from its dialog.
#include <fcntl.h>

#include <chrono>
#include <thread>
#include <vector>

#include "DisplayTestEnv.h"
#include "tests/support/Spawn.h"
#include "platform/win/Message.h"
#include "tests/support/WaitLimit.h"

#include <gtk/gtk.h>

// After the program's headers: Xlib's macros (None, True) would rename their names.
#include <gdk/gdkx.h>

namespace gtk::test {
namespace {

class StackingUnderWindowManager : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    manager_ = ::test::Spawn({"openbox"});
    ASSERT_GT(manager_, 0);
    // Running once it has taken the screen's window-manager selection.
    const bool running = backend->WaitForDisplay(
        [] { return std::system("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'") == 0; },
        10000);
    ASSERT_TRUE(running) << "openbox did not start (scripts/install-deps.sh installs it)";
  }
  void TearDown() override {
    for (auto it = made.rbegin(); it != made.rend(); ++it)
      if (win::IsWindow(*it)) win::DestroyWindow(*it);
    if (manager_ > 0) {
      kill(manager_, SIGTERM);
      waitpid(manager_, nullptr, 0);
    }
    DisplayTest::TearDown();
  }
  // A pop-up whose presses are listed in `clicked`.
  win::HWND Make(win::DWORD exStyle, win::RECT r, win::HWND owner) {
    win::HWND h = win::CreateWindowEx(exStyle, "Z", "", win::WS_POPUP, r.left, r.top, r.right - r.left,
                                      r.bottom - r.top, owner,
                                      [this](win::HWND hw, win::UINT m, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
                                        if (m == win::WM_LBUTTONDOWN) clicked.push_back(hw);
                                        return win::DefWindowProc(hw, m, w, l);
                                      });
    made.push_back(h);
    return h;
  }
  // The window that takes a press at the screen point.
  win::HWND TopAt(win::POINT p) {
    clicked.clear();
    if (!ClickAt(p)) return nullptr;
    backend->WaitForDisplay([&] { return !clicked.empty(); }, dravik_test::WaitLimitMs());
    backend->WaitForDisplay([] { return false; }, 450);  // no double click next time
    return clicked.empty() ? nullptr : clicked.front();
  }
  void Settle() { backend->WaitForDisplay([] { return false; }, 300); }

  pid_t manager_ = -1;
  std::vector<win::HWND> made;
  std::vector<win::HWND> clicked;
  std::vector<win::HWND> lostKeyboard;
};

TEST_F(StackingUnderWindowManager, AWindowOpenedOverAFloatingPanelCoversIt) {
  const win::HWND main = Make(0, {100, 100, 900, 700}, nullptr);
  win::ShowWindow(main, win::SW_SHOW);
  ASSERT_TRUE(WaitDrawn(main));
  // The quick-trade order panel: owned, never active, floating over the main window.
  const win::HWND panel = Make(win::WS_EX_NOACTIVATE | win::WS_EX_TOOLWINDOW, {300, 500, 700, 580}, main);
  win::ShowWindow(panel, win::SW_SHOWNA);
  ASSERT_TRUE(WaitDrawn(panel));
  Settle();
  const win::POINT overlap{500, 540};
  ASSERT_EQ(TopAt(overlap), panel) << "the panel does not float over its main window";

  // A dialog (the demo top-up) opened over the panel: it is on top, its button is reachable.
  const win::HWND dialog = Make(0, {350, 450, 650, 650}, main);
  win::ShowWindow(dialog, win::SW_SHOW);
  ASSERT_TRUE(WaitDrawn(dialog));
  Settle();
  EXPECT_EQ(TopAt(overlap), dialog) << "the panel paints over the dialog opened above it";
  win::DestroyWindow(dialog);
  Settle();
  EXPECT_EQ(TopAt(overlap), panel) << "the panel went under its main window with the dialog";

  // A page window the trader leaves open (the deposit page), then the main window clicked: the
  // page stays over the panel, as the core keeps it.
  const win::HWND page = Make(0, {350, 450, 650, 650}, main);
  win::ShowWindow(page, win::SW_SHOW);
  ASSERT_TRUE(WaitDrawn(page));
  Settle();
  EXPECT_EQ(TopAt(overlap), page);
  EXPECT_EQ(TopAt({150, 150}), main);
  Settle();
  EXPECT_EQ(TopAt(overlap), page) << "the panel came over the page with a click on the main window";
}

// Another program destroys a guide bubble again and again, each time as soon as it is back,
// before the window manager has placed it: what the display tells of the new window meanwhile is
// its corner of the screen, and the bubble stays where the program keeps it.
TEST_F(StackingUnderWindowManager, ABubbleDestroyedAgainAndAgainStaysWhereItStands) {
  const win::HWND main = Make(0, {100, 100, 900, 700}, nullptr);
  win::ShowWindow(main, win::SW_SHOW);
  ASSERT_TRUE(WaitDrawn(main));
  const win::HWND bubble = Make(win::WS_EX_TOOLWINDOW | win::WS_EX_LAYERED, {500, 150, 800, 226}, main);
  win::ShowWindow(bubble, win::SW_SHOWNA);
  ASSERT_TRUE(WaitDrawn(bubble));
  // Stood where the program put it, as the guide does with its bubble.
  win::SetWindowPos(bubble, nullptr, 500, 150, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
  ASSERT_TRUE(backend->WaitForDisplay(
      [&] {
        int x = 0, y = 0;
        gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(backend->NativeWidget(bubble))), &x, &y);
        return x == 500 && y == 150;
      },
      dravik_test::WaitLimitMs()));
  unsigned long gone = backend->NativeWindowId(bubble);
  for (int again = 0; again < 6; ++again) {
    ASSERT_TRUE(DestroyedByAnotherProgram(gone)) << again;
    ASSERT_TRUE(backend->WaitForDisplay(
        [&] {
          const unsigned long now = backend->NativeWindowId(bubble);
          return now != 0 && now != gone;
        },
        dravik_test::WaitLimitMs()))
        << again;
    gone = backend->NativeWindowId(bubble);
  }
  ASSERT_TRUE(WaitShownAgain(bubble, 0));
  win::RECT r{};
  win::GetWindowRect(bubble, &r);
  EXPECT_EQ(r.left, 500);
  EXPECT_EQ(r.top, 150);
}

// The account pop-up's picture dialog ends and the pop-up, which closes when it loses the
// keyboard, asks for the focus back. The window manager focuses the main window first (the owner
// of the dialog that went), then the pop-up, asking each in turn to take the focus. A program
// that reads all that only once the pop-up has the focus (a loaded machine) keeps the pop-up
// active: what it reads of the main window is older than the pop-up's focus.
TEST_F(StackingUnderWindowManager, APopUpThatTakesTheFocusBackFromADialogKeepsItWhenReadLate) {
  auto focused = [this](win::HWND h) { return gtk_window_is_active(GTK_WINDOW(backend->NativeWidget(h))) != FALSE; };
  const win::HWND main = Make(0, {100, 100, 900, 700}, nullptr);
  win::ShowWindow(main, win::SW_SHOW);
  ASSERT_TRUE(WaitDrawn(main));
  // The window manager is done with its own start: it focused the main window.
  ASSERT_TRUE(backend->WaitForDisplay([&] { return focused(main); }, dravik_test::WaitLimitMs()));
  Settle();
  const win::HWND popup = win::CreateWindowEx(
      win::WS_EX_TOOLWINDOW, "Z", "", win::WS_POPUP, 500, 150, 300, 400, main,
      [this](win::HWND hw, win::UINT m, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
        if (m == win::WM_KILLFOCUS) lostKeyboard.push_back(hw);
        return win::DefWindowProc(hw, m, w, l);
      });
  made.push_back(popup);
  win::ShowWindow(popup, win::SW_SHOW);
  ASSERT_TRUE(WaitDrawn(popup));
  ASSERT_TRUE(backend->WaitForDisplay([&] { return focused(popup); }, dravik_test::WaitLimitMs()));

  // The dialog, owned by the main window as the profile dialogs are, with the pop-up disabled.
  const win::HWND dialog = Make(0, {350, 250, 650, 450}, main);
  win::EnableWindow(popup, 0);
  win::ShowWindow(dialog, win::SW_SHOW);
  ASSERT_TRUE(backend->WaitForDisplay([&] { return focused(dialog); }, dravik_test::WaitLimitMs()));

  win::DestroyWindow(dialog);
  win::EnableWindow(popup, 1);
  win::SetForegroundWindow(popup);
  lostKeyboard.clear();
  gdk_display_flush(gdk_display_get_default());
  // Nothing is read of the display until the window manager has focused the pop-up, as asked of
  // the display over a connection of the test's own.
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  const Window wanted = backend->NativeWindowId(popup);
  auto popupFocused = [&] {
    Window focus = None;
    int revert = 0;
    XGetInputFocus(other, &focus, &revert);
    for (int depth = 0; depth < 8 && focus != None && focus != PointerRoot; ++depth) {
      if (focus == wanted) return true;
      Window root = None, parent = None, *children = nullptr;
      unsigned count = 0;
      if (!XQueryTree(other, focus, &root, &parent, &children, &count)) return false;
      if (children) XFree(children);
      if (parent == root) return false;
      focus = parent;
    }
    return false;
  };
  bool reached = false;
  for (const auto end = std::chrono::steady_clock::now() + dravik_test::WaitLimit();
       !(reached = popupFocused()) && std::chrono::steady_clock::now() < end;)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  XCloseDisplay(other);
  ASSERT_TRUE(reached) << "the window manager never focused the pop-up";
  ASSERT_TRUE(backend->WaitForDisplay([&] { return focused(popup); }, dravik_test::WaitLimitMs()));
  Settle();
  EXPECT_EQ(win::GetActiveWindow(), popup) << "the main window took the activation from the pop-up";
  EXPECT_TRUE(lostKeyboard.empty()) << "the pop-up lost the keyboard to a focus older than its own";
}

}  // namespace
}  // namespace gtk::test
