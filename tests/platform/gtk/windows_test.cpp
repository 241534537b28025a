#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "DisplayTestEnv.h"
#include "platform/kit/SHostDialog.h"
#include "platform/win/FileDialog.h"
#include "platform/win/Input.h"
#include "platform/win/Message.h"
#include "tests/support/WaitLimit.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace gtk::test {
namespace {

// Ends a modal dialog from another thread should it still run at the shared bound: a lost click,
// or a loop that runs on, fails its case instead of hanging it.
class DialogGuard {
 public:
  explicit DialogGuard(const std::atomic<win::HWND>& dialog)
      : thread_([this, &dialog] {
          for (const auto end = std::chrono::steady_clock::now() + dravik_test::WaitLimit();
               !done_ && std::chrono::steady_clock::now() < end;)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          if (!done_ && dialog.load()) {
            rescued_ = true;
            win::PostMessage(dialog.load(), win::WM_CLOSE, 0, 0);
          }
        }) {}
  ~DialogGuard() { Stop(); }
  // True when the dialog had to be ended from here.
  bool Stop() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
    return rescued_;
  }

 private:
  std::atomic<bool> done_{false}, rescued_{false};
  std::thread thread_;
};

class WindowsTest : public DisplayTest {
 protected:
  win::HWND Make(win::DWORD exStyle, win::DWORD style, int x, int y, win::HWND owner = nullptr) {
    win::HWND h = win::CreateWindowEx(exStyle, "KindProbe", "Probe", style, x, y, 160, 120, owner);
    made.push_back(h);
    return h;
  }
  void TearDown() override {
    for (auto it = made.rbegin(); it != made.rend(); ++it)
      if (win::IsWindow(*it)) win::DestroyWindow(*it);
    DisplayTest::TearDown();
  }
  GtkWindow* Gtk(win::HWND h) { return GTK_WINDOW(backend->NativeWidget(h)); }
  // A shown pop-up whose presses are listed in `clicked`.
  win::HWND MakeListening(win::DWORD exStyle, int x, int y, int cx, int cy) {
    win::HWND h = win::CreateWindowEx(exStyle, "Z", "", win::WS_POPUP | win::WS_VISIBLE, x, y, cx, cy, nullptr,
                                      [this](win::HWND hw, win::UINT m, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
                                        if (m == win::WM_LBUTTONDOWN) clicked.push_back(hw);
                                        return win::DefWindowProc(hw, m, w, l);
                                      });
    made.push_back(h);
    return h;
  }
  // A shown window that lists its presses in `clicked` and its WM_CLOSEs in `closes`, and does
  // with a close what `onClose` does (the default handling destroys it).
  win::HWND MakeClosable(win::DWORD exStyle, int x, int y, win::HWND owner,
                         std::function<bool(win::HWND)> onClose = nullptr) {
    win::HWND h = win::CreateWindowEx(
        exStyle, "Closable", "", win::WS_POPUP, x, y, 200, 150, owner,
        [this, onClose](win::HWND hw, win::UINT m, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
          if (m == win::WM_LBUTTONDOWN || m == win::WM_LBUTTONDBLCLK) clicked.push_back(hw);
          if (m == win::WM_MOUSEMOVE) pointedAt = hw;
          // A shape of its own over it, as over a link: the display keeps it on the window.
          if (m == win::WM_SETCURSOR) {
            win::SetCursor(win::LoadCursor(win::IDC_HAND));
            return 1;
          }
          if (m == win::WM_CLOSE) {
            closes.push_back(hw);
            if (onClose && onClose(hw)) return 0;
          }
          return win::DefWindowProc(hw, m, w, l);
        });
    made.push_back(h);
    win::ShowWindow(h, exStyle & win::WS_EX_NOACTIVATE ? win::SW_SHOWNA : win::SW_SHOW);
    return h;
  }
  size_t Closes(win::HWND h) const { return static_cast<size_t>(std::count(closes.begin(), closes.end(), h)); }
  // Clicks at p and waits until h took the press.
  bool ClickReaches(win::POINT p, win::HWND h) {
    clicked.clear();
    return ClickAt(p) && backend->WaitForDisplay(
                             [&] { return std::find(clicked.begin(), clicked.end(), h) != clicked.end(); },
                             dravik_test::WaitLimitMs());
  }
  std::vector<win::HWND> made;
  std::vector<win::HWND> clicked;
  std::vector<win::HWND> closes;
  win::HWND pointedAt = nullptr;
};

TEST_F(WindowsTest, StylesBecomeTheRealWindowsKindAndRelations) {
  win::HWND main = Make(0, win::WS_POPUP | win::WS_VISIBLE, 10, 10);
  struct Case {
    const char* what;
    win::DWORD exStyle;
    bool owned;
    GtkWindowType type;
    GdkWindowTypeHint hint;
    bool acceptsFocus;
    bool inTaskbar;
  } cases[] = {
      {"plain pop-up", 0, false, GTK_WINDOW_TOPLEVEL, GDK_WINDOW_TYPE_HINT_NORMAL, true, true},
      {"owned pop-up", 0, true, GTK_WINDOW_TOPLEVEL, GDK_WINDOW_TYPE_HINT_NORMAL, true, false},
      {"tool window", win::WS_EX_TOOLWINDOW, true, GTK_WINDOW_TOPLEVEL, GDK_WINDOW_TYPE_HINT_UTILITY, true, false},
      {"topmost tool", win::WS_EX_TOOLWINDOW | win::WS_EX_TOPMOST, false, GTK_WINDOW_TOPLEVEL,
       GDK_WINDOW_TYPE_HINT_UTILITY, true, false},
      {"menu or drop-down list", win::WS_EX_TOOLWINDOW | win::WS_EX_TOPMOST, true, GTK_WINDOW_POPUP,
       GDK_WINDOW_TYPE_HINT_UTILITY, true, false},
      {"no-activate tip", win::WS_EX_NOACTIVATE | win::WS_EX_TOPMOST, true, GTK_WINDOW_POPUP,
       GDK_WINDOW_TYPE_HINT_NORMAL, false, false},
      {"click-through drop mark", win::WS_EX_TRANSPARENT | win::WS_EX_TOPMOST, true, GTK_WINDOW_POPUP,
       GDK_WINDOW_TYPE_HINT_NORMAL, true, false},
  };
  for (const Case& c : cases) {
    win::HWND h = Make(c.exStyle, win::WS_POPUP, 300, 300, c.owned ? main : nullptr);
    GtkWindow* w = Gtk(h);
    ASSERT_NE(w, nullptr) << c.what;
    GtkWindowType type;
    g_object_get(w, "type", &type, nullptr);
    EXPECT_EQ(type, c.type) << c.what;
    if (c.type == GTK_WINDOW_TOPLEVEL) {
      EXPECT_EQ(gtk_window_get_type_hint(w), c.hint) << c.what;
    }
    EXPECT_EQ(gtk_window_get_accept_focus(w), c.acceptsFocus) << c.what;
    EXPECT_EQ(!gtk_window_get_skip_taskbar_hint(w), c.inTaskbar) << c.what;
    EXPECT_EQ(gtk_window_get_transient_for(w), c.owned ? Gtk(main) : nullptr) << c.what;
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(w))) << c.what << ": shown before ShowWindow";
    win::ShowWindow(h, win::SW_SHOWNA);
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(w))) << c.what;
    win::ShowWindow(h, win::SW_HIDE);
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(w))) << c.what;
  }
  // Child and message-only windows have no real window of their own.
  win::HWND child = Make(0, win::WS_CHILD | win::WS_VISIBLE, 5, 5, main);
  win::HWND messageOnly = Make(0, 0, 0, 0, win::HWND_MESSAGE);
  EXPECT_EQ(backend->NativeWidget(child), nullptr);
  EXPECT_EQ(backend->NativeWidget(messageOnly), nullptr);
  // A pop-up owned by a child window (the welfare pane's gift) belongs to the child's window:
  // a tool window that belonged to none would be kept above every window of the program, a
  // torn-off browser window too.
  win::HWND gift = Make(win::WS_EX_TOOLWINDOW, win::WS_POPUP, 300, 300, child);
  EXPECT_EQ(gtk_window_get_transient_for(Gtk(gift)), Gtk(main));
  // A guide bubble of the order panel that floats over the chart outside the window manager:
  // transient for the panel, it would belong to no window the manager knows of.
  win::HWND panel = Make(win::WS_EX_NOACTIVATE | win::WS_EX_TOOLWINDOW, win::WS_POPUP, 300, 300, main);
  win::HWND bubble = Make(win::WS_EX_TOOLWINDOW | win::WS_EX_LAYERED, win::WS_POPUP, 300, 300, panel);
  EXPECT_EQ(gtk_window_get_transient_for(Gtk(bubble)), Gtk(main));
}

TEST_F(WindowsTest, ClicksActivateWindowsButNotANoActivatePopup) {
  win::HWND a = Make(0, win::WS_POPUP | win::WS_VISIBLE, 100, 100);
  win::HWND b = Make(0, win::WS_POPUP | win::WS_VISIBLE, 400, 100);
  win::HWND tip = Make(win::WS_EX_NOACTIVATE | win::WS_EX_TOPMOST, win::WS_POPUP, 700, 100, a);
  win::ShowWindow(tip, win::SW_SHOWNA);
  ASSERT_TRUE(WaitDrawn(a));
  ASSERT_TRUE(WaitDrawn(b));
  ASSERT_TRUE(WaitDrawn(tip));
  ASSERT_TRUE(ClickAt({450, 150}));
  EXPECT_TRUE(backend->WaitForDisplay([&] { return win::GetActiveWindow() == b; }, dravik_test::WaitLimitMs()));
  ASSERT_TRUE(ClickAt({150, 150}));
  EXPECT_TRUE(backend->WaitForDisplay([&] { return win::GetActiveWindow() == a; }, dravik_test::WaitLimitMs()));
  ASSERT_TRUE(ClickAt({750, 150}));
  backend->WaitForDisplay([] { return false; }, 300);
  EXPECT_EQ(win::GetActiveWindow(), a) << "the no-activate pop-up took the activation";
  // Another program's window takes the focus: ours is no longer active.
  GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_move(GTK_WINDOW(other), 100, 600);
  gtk_widget_show(other);
  ASSERT_TRUE(XDo("mousemove 150 650"));
  gtk_window_present(GTK_WINDOW(other));
  EXPECT_TRUE(backend->WaitForDisplay([&] { return win::GetActiveWindow() == nullptr; }, dravik_test::WaitLimitMs()))
      << "still active after the focus went elsewhere";
  gtk_widget_destroy(other);
}

TEST_F(WindowsTest, TheRealStackingFollowsTheCoresZOrder) {
  win::HWND a = MakeListening(0, 100, 100, 200, 200);
  win::HWND b = MakeListening(0, 200, 200, 200, 200);
  ASSERT_TRUE(WaitDrawn(a));
  ASSERT_TRUE(WaitDrawn(b));
  for (win::HWND top : {a, b, a}) {
    win::BringWindowToTop(top);
    backend->WaitForDisplay([] { return false; }, 100);
    clicked.clear();
    ASSERT_TRUE(ClickAt({250, 250}));  // where they overlap
    ASSERT_TRUE(backend->WaitForDisplay([&] { return !clicked.empty(); }, dravik_test::WaitLimitMs()));
    EXPECT_EQ(clicked.front(), top) << "the click went to the window the core keeps below";
    backend->WaitForDisplay([] { return false; }, 450);  // no double click next time
  }
}

// A window manager raises the window it focuses over everything it knows; our topmost pop-ups
// outside it (a dragged tab's picture) must come back above, as the core keeps them.
TEST_F(WindowsTest, ATopmostPopupStaysAboveAWindowTheDisplayRaisesAndFocuses) {
  ASSERT_TRUE(XDo("mousemove 1800 1000"));
  win::HWND a = MakeListening(0, 100, 100, 200, 200);
  win::HWND b = MakeListening(0, 500, 100, 200, 200);
  win::HWND pop = MakeListening(win::WS_EX_NOACTIVATE | win::WS_EX_TOPMOST, 150, 150, 100, 100);
  for (win::HWND h : made) ASSERT_TRUE(WaitDrawn(h));
  gtk_window_present(Gtk(b));
  ASSERT_TRUE(backend->WaitForDisplay([&] { return gtk_window_is_active(Gtk(b)); }, dravik_test::WaitLimitMs()));

  // What a window manager does when the user activates a: raise it to the top, then focus it.
  gdk_window_raise(gtk_widget_get_window(GTK_WIDGET(Gtk(a))));
  gtk_window_present(Gtk(a));
  ASSERT_TRUE(backend->WaitForDisplay([&] { return gtk_window_is_active(Gtk(a)); }, dravik_test::WaitLimitMs()));
  backend->WaitForDisplay([] { return false; }, 100);
  ASSERT_TRUE(ClickAt({200, 200}));  // where a and the pop-up overlap
  ASSERT_TRUE(backend->WaitForDisplay([&] { return !clicked.empty(); }, dravik_test::WaitLimitMs()));
  EXPECT_EQ(clicked.front(), pop) << "the raised window covers the topmost pop-up";
}

TEST_F(WindowsTest, MinimiseTakesTheWindowOffTheScreenAndRestoreBringsItBack) {
  win::HWND h = Make(0, win::WS_POPUP | win::WS_VISIBLE, 100, 100);
  ASSERT_TRUE(WaitDrawn(h));
  GtkWidget* w = GTK_WIDGET(Gtk(h));
  win::ShowWindow(h, win::SW_MINIMIZE);
  ASSERT_TRUE(win::IsIconic(h));
  // Without a window manager (this test's X server) there is no task bar to keep it in.
  EXPECT_FALSE(gtk_widget_get_visible(w)) << "a minimised window stayed on the screen";
  const int draws = backend->DrawCount(h);
  win::ShowWindow(h, win::SW_RESTORE);
  EXPECT_TRUE(gtk_widget_get_visible(w));
  EXPECT_TRUE(WaitDrawn(h, draws)) << "the restored window was not drawn again";
}

TEST_F(WindowsTest, TheKeyboardFollowsTheCoresActivationOnShow) {
  ASSERT_TRUE(XDo("mousemove 1800 1000"));  // away from the windows: no focus by pointer
  win::HWND a = Make(0, win::WS_POPUP, 100, 100);
  win::HWND b = Make(0, win::WS_POPUP, 400, 100);
  win::ShowWindow(a, win::SW_SHOW);
  EXPECT_TRUE(backend->WaitForDisplay([&] { return gtk_window_is_active(Gtk(a)); }, dravik_test::WaitLimitMs())) << "SW_SHOW left it without the keyboard";
  win::ShowWindow(b, win::SW_SHOWNA);
  ASSERT_TRUE(WaitDrawn(b));
  backend->WaitForDisplay([] { return false; }, 200);
  EXPECT_EQ(win::GetActiveWindow(), a);
  EXPECT_TRUE(gtk_window_is_active(Gtk(a))) << "SW_SHOWNA took the keyboard";
  EXPECT_FALSE(gtk_window_is_active(Gtk(b)));
}

TEST_F(WindowsTest, MovesGoBothWays) {
  win::HWND h = Make(0, win::WS_POPUP | win::WS_VISIBLE, 100, 100);
  ASSERT_TRUE(WaitDrawn(h));
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(Gtk(h)));
  // The program moves and sizes its window: the real one follows.
  win::SetWindowPos(h, nullptr, 300, 250, 240, 180, win::SWP_NOZORDER);
  int x = 0, y = 0;
  EXPECT_TRUE(backend->WaitForDisplay(
      [&] {
        gdk_window_get_origin(gw, &x, &y);
        return x == 300 && y == 250 && gdk_window_get_width(gw) == 240 && gdk_window_get_height(gw) == 180;
      },
      5000))
      << "real window at " << x << "," << y;
  // The window manager (or the user) moves the real window: the core learns the new place.
  gtk_window_move(Gtk(h), 500, 400);
  win::RECT r{};
  EXPECT_TRUE(backend->WaitForDisplay(
      [&] {
        win::GetWindowRect(h, &r);
        return r.left == 500 && r.top == 400;
      },
      5000))
      << "core rectangle " << r.left << "," << r.top;
  EXPECT_EQ(r.right - r.left, 240);
  // Input is placed by the real window's place.
  std::vector<win::LPARAM> downs;
  win::SetWindowProc(h, [&](win::HWND hw, win::UINT m, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
    if (m == win::WM_LBUTTONDOWN) downs.push_back(l);
    return win::DefWindowProc(hw, m, w, l);
  });
  ASSERT_TRUE(ClickAt({510, 420}));
  ASSERT_TRUE(backend->WaitForDisplay([&] { return !downs.empty(); }, dravik_test::WaitLimitMs()));
  EXPECT_EQ(win::GET_X_LPARAM(downs[0]), 10);
  EXPECT_EQ(win::GET_Y_LPARAM(downs[0]), 20);
}

// Another program destroys a window of ours: the window hears the close the desktop would
// give it, and the program goes on (the next click on the main window went through lists that
// still held the dead window).
TEST_F(WindowsTest, AWindowDestroyedByAnotherProgramIsClosedAndTheProgramGoesOn) {
  win::HWND main = MakeClosable(0, 100, 100, nullptr);
  ASSERT_TRUE(WaitDrawn(main));
  struct Case {
    const char* what;
    win::DWORD exStyle;
    bool owned;
  } cases[] = {
      {"dialog", 0, true},
      {"browser window of its own", win::WS_EX_APPWINDOW, false},
      {"layered dialog", win::WS_EX_LAYERED, true},
  };
  const size_t natives = backend->NativeWindowCount();
  for (const Case& c : cases) {
    closes.clear();
    win::HWND h = MakeClosable(c.exStyle, 600, 300, c.owned ? main : nullptr);
    ASSERT_TRUE(WaitDrawn(h)) << c.what;
    // The trader's pointer rests on it.
    ASSERT_TRUE(XDo("mousemove 700 350"));
    ASSERT_TRUE(backend->WaitForDisplay([&] { return pointedAt == h; }, dravik_test::WaitLimitMs())) << c.what;
    ASSERT_TRUE(DestroyedByAnotherProgram(backend->NativeWindowId(h))) << c.what;
    // The program moves the window at that moment, before the display has told it of the
    // destruction: the X server answers with an error for the window gone.
    win::SetWindowPos(h, nullptr, 620, 320, 220, 170, win::SWP_NOZORDER | win::SWP_NOACTIVATE);
    gdk_display_sync(gdk_display_get_default());
    EXPECT_TRUE(backend->WaitForDisplay([&] { return !win::IsWindow(h); }, dravik_test::WaitLimitMs()))
        << c.what << ": the window was not told it was closed";
    EXPECT_EQ(Closes(h), 1u) << c.what;
    EXPECT_TRUE(ClickReaches({150, 150}, main)) << c.what << ": the main window took no click after";
    EXPECT_EQ(backend->NativeWindowCount(), natives) << c.what;
  }
}

// A window that outlives its close (a page that keeps its dialog open, a pane hidden to be shown
// again), and one that no close reaches (the owner of a running modal dialog; a tool panel made
// once, a menu, a tip or a floating panel), is on the screen again whenever the program shows it.
TEST_F(WindowsTest, AWindowThatOutlivesItsCloseComesBackOnTheScreen) {
  win::HWND main = MakeClosable(0, 100, 100, nullptr);
  ASSERT_TRUE(WaitDrawn(main));
  struct Case {
    const char* what;
    win::DWORD exStyle;
    std::function<bool(win::HWND)> onClose;
    bool disabled;
    size_t closesTold;
  } cases[] = {
      {"kept open", 0, [](win::HWND) { return true; }, false, 1},
      {"hidden, shown again", 0, [](win::HWND h) { return win::ShowWindow(h, win::SW_HIDE), true; }, false, 1},
      {"disabled", 0, nullptr, true, 0},
      {"tool panel", win::WS_EX_TOOLWINDOW, nullptr, false, 0},
      {"guide bubble", win::WS_EX_TOOLWINDOW | win::WS_EX_LAYERED, nullptr, false, 0},
      {"menu or drop-down list", win::WS_EX_TOOLWINDOW | win::WS_EX_TOPMOST, nullptr, false, 0},
      {"tip", win::WS_EX_NOACTIVATE | win::WS_EX_TOPMOST, nullptr, false, 0},
      {"floating panel", win::WS_EX_NOACTIVATE | win::WS_EX_TOOLWINDOW, nullptr, false, 0},
  };
  for (const Case& c : cases) {
    closes.clear();
    win::HWND h = MakeClosable(c.exStyle, 600, 300, main, c.onClose);
    ASSERT_TRUE(WaitDrawn(h)) << c.what;
    if (c.disabled) win::EnableWindow(h, FALSE);
    const unsigned long before = backend->NativeWindowId(h);
    ASSERT_TRUE(DestroyedByAnotherProgram(before)) << c.what;
    // Told, then on the screen again, or hidden by its close until the program shows it.
    EXPECT_TRUE(backend->WaitForDisplay(
        [&] { return Closes(h) == c.closesTold && (ShownAgain(h, before) || !win::IsWindowVisible(h)); },
        dravik_test::WaitLimitMs()))
        << c.what << ": " << Closes(h) << " closes told";
    if (!win::IsWindowVisible(h)) win::ShowWindow(h, win::SW_SHOW);
    EXPECT_TRUE(WaitShownAgain(h, before)) << c.what << ": not on the screen again";
    EXPECT_EQ(Closes(h), c.closesTold) << c.what;
    win::EnableWindow(h, TRUE);
    EXPECT_TRUE(ClickReaches({700, 350}, h)) << c.what << ": the window back on the screen took no click";
    EXPECT_TRUE(ClickReaches({150, 150}, main)) << c.what;
    win::DestroyWindow(h);
  }
}

// Another program moves a panel of ours and destroys it before the program has read the move:
// asked of the display, the place of a window gone is no place, and the panel comes back where
// the program last knew it, not in the screen's corner.
TEST_F(WindowsTest, APanelMovedAndDestroyedByAnotherProgramComesBackWhereItWas) {
  win::HWND main = MakeClosable(0, 100, 100, nullptr);
  ASSERT_TRUE(WaitDrawn(main));
  win::HWND panel = MakeClosable(win::WS_EX_TOOLWINDOW, 600, 300, main);
  ASSERT_TRUE(WaitDrawn(panel));
  const unsigned long before = backend->NativeWindowId(panel);
  // Both before the program reads what either caused.
  ASSERT_TRUE(XDo("windowmove " + std::to_string(before) + " 700 400"));
  ASSERT_TRUE(DestroyedByAnotherProgram(before));
  ASSERT_TRUE(WaitShownAgain(panel, before));
  win::RECT r{};
  win::GetWindowRect(panel, &r);
  EXPECT_EQ(r.left, 600);
  EXPECT_EQ(r.top, 300);
  int x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(Gtk(panel))), &x, &y);
  EXPECT_EQ(x, 600);
  EXPECT_EQ(y, 300);
}

// A modal dialog destroyed by another program ends as if it were closed: the program's loop
// does not wait on a window nobody can reach, and its owner takes clicks again.
TEST_F(WindowsTest, AModalDialogDestroyedByAnotherProgramEndsAsClosed) {
  win::HWND main = MakeClosable(0, 100, 100, nullptr);
  ASSERT_TRUE(WaitDrawn(main));
  kit::SHostDialog dlg("LAYOUT:XML_KIT_DIALOG");
  std::atomic<win::HWND> hwnd{nullptr};
  driver->RunLater([&] {
    hwnd = dlg.GetHwnd();
    ASSERT_TRUE(WaitDrawn(dlg.GetHwnd()));
    ASSERT_TRUE(DestroyedByAnotherProgram(backend->NativeWindowId(dlg.GetHwnd())));
  });
  DialogGuard guard(hwnd);
  const win::INT_PTR result = dlg.DoModal(main);
  EXPECT_FALSE(guard.Stop()) << "the dialog's loop ran on after its window was destroyed";
  EXPECT_EQ(result, win::IDCANCEL);
  EXPECT_FALSE(win::IsWindow(hwnd.load()));
  EXPECT_TRUE(ClickReaches({150, 150}, main)) << "the owner takes no clicks after the dialog";
}

// Another program destroys the owner of a running modal dialog: no close reaches it (it takes no
// input), and it comes back under its dialog, which still takes the trader's click.
TEST_F(WindowsTest, TheOwnerOfAModalDialogDestroyedByAnotherProgramComesBackUnderIt) {
  win::HWND owner = MakeClosable(0, 0, 0, nullptr);
  win::SetWindowPos(owner, nullptr, 0, 0, 900, 700, win::SWP_NOZORDER);
  ASSERT_TRUE(WaitDrawn(owner));
  kit::SHostDialog dlg("LAYOUT:XML_KIT_DIALOG");
  std::atomic<win::HWND> hwnd{nullptr};
  driver->RunLater([&] {
    hwnd = dlg.GetHwnd();
    ASSERT_TRUE(WaitDrawn(dlg.GetHwnd()));
    const unsigned long before = backend->NativeWindowId(owner);
    ASSERT_TRUE(DestroyedByAnotherProgram(before));
    ASSERT_TRUE(WaitShownAgain(owner, before)) << "the owner is not on the screen again";
    ClickAt(ScreenCenter(dlg.FindChildByName("btn_ok")));
  });
  DialogGuard guard(hwnd);
  const win::INT_PTR result = dlg.DoModal(owner);
  guard.Stop();
  EXPECT_EQ(result, win::IDOK) << "the click on the dialog was lost: it lay under its owner";
  EXPECT_EQ(Closes(owner), 0u);
  EXPECT_TRUE(ClickReaches({20, 20}, owner)) << "the owner takes no clicks after the dialog";
}

// Another program destroys the system's file chooser (the avatar's picture is chosen there): the
// choice answers as cancelled, and the chooser, which GTK ended meanwhile, is not ended again.
TEST_F(WindowsTest, AFileChooserDestroyedByAnotherProgramAnswersAsCancelled) {
  struct Watch {
    std::chrono::steady_clock::time_point end = std::chrono::steady_clock::now() + dravik_test::WaitLimit();
    bool destroyed = false;
    bool timedOut = false;
  } watch;
  // The chooser runs a loop of GTK's own: the display's events, and this, go on inside it.
  const guint source = g_timeout_add(
      20,
      [](gpointer data) -> gboolean {
        auto* w = static_cast<Watch*>(data);
        GList* tops = gtk_window_list_toplevels();
        for (GList* it = tops; it; it = it->next) {
          if (!GTK_IS_FILE_CHOOSER_DIALOG(it->data) || !gtk_widget_get_mapped(GTK_WIDGET(it->data))) continue;
          if (std::chrono::steady_clock::now() > w->end) {
            w->timedOut = true;
            gtk_dialog_response(GTK_DIALOG(it->data), GTK_RESPONSE_CANCEL);
          } else if (!w->destroyed) {
            w->destroyed = DestroyedByAnotherProgram(GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(it->data))));
          }
        }
        g_list_free(tops);
        return G_SOURCE_CONTINUE;
      },
      &watch);
  win::OPENFILENAME request;
  request.filter = "Pictures|*.png;*.jpg||";
  EXPECT_FALSE(win::GetOpenFileName(&request));
  g_source_remove(source);
  EXPECT_TRUE(watch.destroyed) << "the chooser was never on the screen";
  EXPECT_FALSE(watch.timedOut) << "the chooser's loop ran on after its window was destroyed";
  EXPECT_TRUE(request.file.empty());
}

// A window placed while hidden and shown a while later, as a guide bubble that waited for its
// turn: the window manager may first show it where the real window was made, at the screen's
// corner, and only then where it was asked. The core took the corner for the window's place once
// the request was older than the display is given to show one, held the bubble there and handed a
// click on it to the window of ours at that point of the corner: the main window's header tab.
TEST_F(WindowsTest, AWindowShownLongAfterItWasPlacedKeepsItsPlace) {
  const win::RECT place{700, 400, 1000, 476};
  std::vector<win::POINT> moves;
  const win::HWND late = win::CreateWindowEx(
      win::WS_EX_TOOLWINDOW, "Z", "", win::WS_POPUP, 0, 0, 0, 0, nullptr,
      [&moves](win::HWND hw, win::UINT m, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
        if (m == win::WM_MOVE) moves.push_back({win::GET_X_LPARAM(l), win::GET_Y_LPARAM(l)});
        return win::DefWindowProc(hw, m, w, l);
      });
  made.push_back(late);
  win::SetWindowPos(late, nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top,
                    win::SWP_NOZORDER | win::SWP_NOACTIVATE);
  // Hidden for longer than the display is given to show a request (two seconds).
  const gint64 placed = g_get_monotonic_time();
  backend->WaitForDisplay([&] { return g_get_monotonic_time() - placed > 3 * G_USEC_PER_SEC; },
                          dravik_test::WaitLimitMs());
  moves.clear();
  win::SetWindowPos(late, nullptr, 0, 0, 0, 0,
                    win::SWP_NOMOVE | win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE | win::SWP_SHOWWINDOW);
  // The display shows the window at a place and says so.
  GtkWindow* real = Gtk(late);
  GdkWindow* top = gtk_widget_get_window(GTK_WIDGET(real));
  auto shownAt = [&](int x, int y) {
    gdk_window_move(top, x, y);
    GdkEvent* e = gdk_event_new(GDK_CONFIGURE);
    e->configure.window = GDK_WINDOW(g_object_ref(top));
    e->configure.x = x;
    e->configure.y = y;
    e->configure.width = place.right - place.left;
    e->configure.height = place.bottom - place.top;
    gboolean handled = FALSE;
    g_signal_emit_by_name(real, "configure-event", e, &handled);
    gdk_event_free(e);
  };
  shownAt(0, 0);
  shownAt(place.left, place.top);
  backend->PumpDisplay();
  win::PumpPendingMessages();
  for (const win::POINT& p : moves) ADD_FAILURE() << "the core moved the window to " << p.x << "," << p.y;
  win::RECT r{};
  win::GetWindowRect(late, &r);
  EXPECT_EQ(r.left, place.left);
  EXPECT_EQ(r.top, place.top);
}

// The press the display gives a window is that window's, also when the core's place for the window
// changed between the press and its handling: the window manager's passing states come as reports
// of its own, one of them taken between the two (the corner a window stood at while it was mapped).
// Handed on at the point of the place before, a click on a guide bubble went to the main window's
// header tab at that point.
TEST_F(WindowsTest, APressStaysWithTheWindowTheDisplayGaveItTo) {
  const win::HWND header = MakeListening(0, 0, 0, 600, 200);
  std::vector<win::LPARAM> bubbleDowns;
  const win::HWND bubble = win::CreateWindowEx(
      win::WS_EX_TOOLWINDOW, "Z", "", win::WS_POPUP | win::WS_VISIBLE, 0, 0, 300, 76, nullptr,
      [&](win::HWND hw, win::UINT m, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
        if (m == win::WM_LBUTTONDOWN) {
          clicked.push_back(hw);
          bubbleDowns.push_back(l);
        }
        return win::DefWindowProc(hw, m, w, l);
      });
  made.push_back(bubble);
  ASSERT_TRUE(WaitDrawn(header));
  ASSERT_TRUE(WaitDrawn(bubble));
  // The display puts the bubble in its place; the core has not read that yet when the press comes.
  const win::POINT place{700, 400};
  GdkWindow* top = gtk_widget_get_window(GTK_WIDGET(Gtk(bubble)));
  gdk_window_move(top, place.x, place.y);
  int x = 0, y = 0;
  const auto end = g_get_monotonic_time() + dravik_test::WaitLimitMs() * gint64{1000};
  while ((gdk_window_get_origin(top, &x, &y), x != place.x || y != place.y) && g_get_monotonic_time() < end)
    g_usleep(1000);
  ASSERT_EQ(x, place.x) << "the display did not move the window";
  GtkWidget* area = gtk_bin_get_child(GTK_BIN(Gtk(bubble)));
  auto button = [&](GdkEventType type) {
    GdkEvent* e = gdk_event_new(type);
    e->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(area)));
    e->button.button = 1;
    e->button.time = gdk_x11_get_server_time(top);
    e->button.x = 234;
    e->button.y = 9;
    e->button.x_root = place.x + 234;
    e->button.y_root = place.y + 9;
    gdk_event_set_device(e, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(top))));
    gboolean handled = FALSE;
    g_signal_emit_by_name(area, type == GDK_BUTTON_PRESS ? "button-press-event" : "button-release-event", e, &handled);
    gdk_event_free(e);
  };
  button(GDK_BUTTON_PRESS);
  // The display's report of the place comes before the press is handled.
  GdkEvent* moved = gdk_event_new(GDK_CONFIGURE);
  moved->configure.window = GDK_WINDOW(g_object_ref(top));
  moved->configure.x = place.x;
  moved->configure.y = place.y;
  moved->configure.width = 300;
  moved->configure.height = 76;
  gboolean handled = FALSE;
  g_signal_emit_by_name(Gtk(bubble), "configure-event", moved, &handled);
  gdk_event_free(moved);
  win::RECT r{};
  win::GetWindowRect(bubble, &r);
  ASSERT_EQ(r.left, place.x) << "the core did not take the display's report";
  button(GDK_BUTTON_RELEASE);
  ASSERT_TRUE(backend->WaitForDisplay([&] { return !clicked.empty(); }, dravik_test::WaitLimitMs())) << "no window took the press";
  EXPECT_EQ(clicked.front(), bubble) << (clicked.front() == header ? "the window under the old place's point took it" : "");
  ASSERT_FALSE(bubbleDowns.empty());
  EXPECT_EQ(win::GET_X_LPARAM(bubbleDowns[0]), 234);
  EXPECT_EQ(win::GET_Y_LPARAM(bubbleDowns[0]), 9);
}

}  // namespace
}  // namespace gtk::test
