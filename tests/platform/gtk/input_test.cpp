#include <chrono>
#include <functional>
#include <vector>

#include "DisplayTestEnv.h"
#include "platform/win/Input.h"
#include "platform/win/Message.h"
#include "tests/support/WaitLimit.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace gtk::test {
namespace {

struct Seen {
  win::HWND hwnd;
  win::UINT msg;
  win::WPARAM wp;
  win::LPARAM lp;
};

// Plain core windows (no kit) that write down the mouse messages they get.
class InputTest : public DisplayTest {
 protected:
  win::HWND Make(win::DWORD style, int x, int y, int cx, int cy, win::HWND parent = nullptr) {
    win::HWND h = win::CreateWindowEx(0, "InputProbe", "", style, x, y, cx, cy, parent,
                                      [this](win::HWND hw, win::UINT m, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
                                        if ((m >= win::WM_MOUSEFIRST && m <= win::WM_MOUSELAST) || m == win::WM_CAPTURECHANGED)
                                          seen.push_back({hw, m, w, l});
                                        return win::DefWindowProc(hw, m, w, l);
                                      });
    windows.push_back(h);
    return h;
  }
  void TearDown() override {
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
      if (win::IsWindow(*it)) win::DestroyWindow(*it);
    }
    DisplayTest::TearDown();
  }
  // The messages other than moves, once the display is quiet.
  std::vector<Seen> Clicks(size_t atLeast) {
    backend->WaitForDisplay([&] { return Count() >= atLeast; }, dravik_test::WaitLimitMs());
    backend->WaitForDisplay([] { return false; }, 100);
    std::vector<Seen> out;
    for (auto& s : seen)
      if (s.msg != win::WM_MOUSEMOVE) out.push_back(s);
    return out;
  }
  size_t Count() const {
    size_t n = 0;
    for (auto& s : seen) n += s.msg != win::WM_MOUSEMOVE;
    return n;
  }
  bool Shown(win::HWND h) { return WaitDrawn(h); }

  std::vector<Seen> seen;
  std::vector<win::HWND> windows;
};

TEST_F(InputTest, ButtonsDoubleClickAndWheelArriveAsTheCoresMessages) {
  win::HWND h = Make(win::WS_POPUP | win::WS_VISIBLE, 100, 100, 200, 150);
  ASSERT_TRUE(Shown(h));
  struct Case {
    const char* xdo;
    std::vector<win::UINT> expected;
  } cases[] = {
      {"click 1", {win::WM_LBUTTONDOWN, win::WM_LBUTTONUP}},
      {"click --repeat 2 --delay 60 1",
       {win::WM_LBUTTONDOWN, win::WM_LBUTTONUP, win::WM_LBUTTONDBLCLK, win::WM_LBUTTONUP}},
      // A third quick click starts a new pair, as on the platform.
      {"click --repeat 3 --delay 60 1",
       {win::WM_LBUTTONDOWN, win::WM_LBUTTONUP, win::WM_LBUTTONDBLCLK, win::WM_LBUTTONUP, win::WM_LBUTTONDOWN,
        win::WM_LBUTTONUP}},
      {"click 3", {win::WM_RBUTTONDOWN, win::WM_RBUTTONUP}},
      {"click 2", {win::WM_MBUTTONDOWN, win::WM_MBUTTONUP}},
      {"click 4", {win::WM_MOUSEWHEEL}},
      {"click 5", {win::WM_MOUSEWHEEL}},
  };
  for (const Case& c : cases) {
    seen.clear();
    ASSERT_TRUE(XDo("mousemove 150 160 sleep 0.5 " + std::string(c.xdo)));
    std::vector<win::UINT> got;
    for (auto& s : Clicks(c.expected.size())) got.push_back(s.msg);
    EXPECT_EQ(got, c.expected) << c.xdo;
  }
  // Details of the packing: the button held in wParam, client point in lParam; the wheel's
  // delta and screen point.
  seen.clear();
  ASSERT_TRUE(XDo("mousemove 150 160 click 1 click 4 click 5"));
  auto got = Clicks(4);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].wp & win::MK_LBUTTON, win::MK_LBUTTON);
  EXPECT_EQ(win::GET_X_LPARAM(got[0].lp), 50);
  EXPECT_EQ(win::GET_Y_LPARAM(got[0].lp), 60);
  EXPECT_EQ(got[1].wp & win::MK_LBUTTON, 0u);
  EXPECT_EQ(win::GET_WHEEL_DELTA_WPARAM(got[2].wp), win::WHEEL_DELTA);
  EXPECT_EQ(win::GET_WHEEL_DELTA_WPARAM(got[3].wp), -win::WHEEL_DELTA);
  EXPECT_EQ(win::GET_X_LPARAM(got[2].lp), 150);
  EXPECT_EQ(win::GET_Y_LPARAM(got[2].lp), 160);
}

TEST_F(InputTest, ClickOnAChildWindowGoesToTheChildInItsOwnCoordinates) {
  win::HWND top = Make(win::WS_POPUP | win::WS_VISIBLE, 300, 200, 300, 200);
  win::HWND child = Make(win::WS_CHILD | win::WS_VISIBLE, 100, 50, 80, 60, top);
  ASSERT_TRUE(Shown(top));
  ASSERT_TRUE(XDo("mousemove 410 270 click 1"));  // (10, 20) inside the child
  auto got = Clicks(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].hwnd, child);
  EXPECT_EQ(win::GET_X_LPARAM(got[0].lp), 10);
  EXPECT_EQ(win::GET_Y_LPARAM(got[0].lp), 20);
  seen.clear();
  ASSERT_TRUE(XDo("mousemove 310 210 click 1"));
  got = Clicks(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].hwnd, top);
}

TEST_F(InputTest, CaptureKeepsTheDragWhenThePointerLeavesTheWindow) {
  win::HWND h = win::CreateWindowEx(
      0, "CaptureProbe", "", win::WS_POPUP | win::WS_VISIBLE, 100, 100, 200, 150, nullptr,
      [this](win::HWND hw, win::UINT m, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
        if (m == win::WM_LBUTTONDOWN) win::SetCapture(hw);
        if (m == win::WM_LBUTTONUP) win::ReleaseCapture();
        if (m >= win::WM_MOUSEFIRST && m <= win::WM_MOUSELAST) seen.push_back({hw, m, w, l});
        return win::DefWindowProc(hw, m, w, l);
      });
  windows.push_back(h);
  ASSERT_TRUE(Shown(h));
  ASSERT_TRUE(XDo("mousemove 150 150 mousedown 1"));
  ASSERT_TRUE(backend->WaitForDisplay([&] { return win::GetCapture() == h; }, dravik_test::WaitLimitMs()));
  backend->WaitForDisplay([] { return false; }, 100);  // the grab is on the display now
  ASSERT_TRUE(XDo("mousemove 600 500 mouseup 1"));
  ASSERT_TRUE(backend->WaitForDisplay([&] { return !seen.empty() && seen.back().msg == win::WM_LBUTTONUP; }, dravik_test::WaitLimitMs()))
      << "the release outside the window was lost";
  EXPECT_EQ(win::GET_X_LPARAM(seen.back().lp), 500);  // client coordinates beyond the window
  EXPECT_EQ(win::GET_Y_LPARAM(seen.back().lp), 400);
  EXPECT_EQ(win::GetCapture(), nullptr);
}

// A pressed control keeps the pointer until the release, as a pointer grab gives: the moves and
// the release reach the window holding the capture (a child window here) also over another
// window of ours lying on it, and reach the window the capture is handed to while the button
// stays down (a drag's picture shown at the pointer).
TEST_F(InputTest, APressedChildKeepsThePointerUntilRelease) {
  struct Case {
    const char* name;
    bool handOver;
  } cases[] = {{"over another window", false}, {"handed to a drag window", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seen.clear();
    win::HWND dragWindow = nullptr;
    auto grabbing = [&](win::HWND hw, win::UINT m, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
      if (m >= win::WM_MOUSEFIRST && m <= win::WM_MOUSELAST) seen.push_back({hw, m, w, l});
      if (m == win::WM_LBUTTONDOWN) win::SetCapture(hw);
      if (m == win::WM_LBUTTONUP) win::ReleaseCapture();
      return win::DefWindowProc(hw, m, w, l);
    };
    win::HWND top = Make(win::WS_POPUP | win::WS_VISIBLE, 100, 100, 400, 300);
    win::HWND child = win::CreateWindowEx(
        0, "PressProbe", "", win::WS_CHILD | win::WS_VISIBLE, 10, 10, 100, 30, top,
        [&](win::HWND hw, win::UINT m, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
          // The drag begins on the first move: the control lets go and its picture takes over.
          if (c.handOver && m == win::WM_MOUSEMOVE && !dragWindow && win::GetCapture() == hw) {
            seen.push_back({hw, m, w, l});
            win::ReleaseCapture();
            win::POINT at{};
            win::GetCursorPos(&at);
            dragWindow = win::CreateWindowEx(0, "DragProbe", "", win::WS_POPUP | win::WS_VISIBLE, at.x - 20, at.y - 10,
                                             60, 20, nullptr, grabbing);
            windows.push_back(dragWindow);
            win::SetCapture(dragWindow);
            return 0;
          }
          return grabbing(hw, m, w, l);
        });
    windows.push_back(child);
    // Another window of ours over the lower part of the window, taking pointer input.
    int pageEvents = 0;
    win::HWND cover = win::CreateWindowEx(0, "CoverProbe", "", win::WS_POPUP | win::WS_VISIBLE, 100, 200, 400, 200,
                                          nullptr,
                                          [&](win::HWND hw, win::UINT m, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
                                            if (m >= win::WM_MOUSEFIRST && m <= win::WM_MOUSELAST) ++pageEvents;
                                            return win::DefWindowProc(hw, m, w, l);
                                          });
    windows.push_back(cover);
    // Also when a step fails: nothing may reach this case's locals once it is left.
    struct Finally {
      std::function<void()> run;
      ~Finally() { run(); }
    } cleanUp{[&] {
      for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if (win::IsWindow(*it)) win::DestroyWindow(*it);
      windows.clear();
      backend->WaitForDisplay([] { return false; }, 100);
    }};
    ASSERT_TRUE(Shown(cover));
    ASSERT_TRUE(Shown(top));
    backend->WaitForDisplay([] { return false; }, 100);

    ASSERT_TRUE(XDo("mousemove 130 125 mousedown 1"));
    ASSERT_TRUE(backend->WaitForDisplay([&] { return win::GetCapture() == child; }, dravik_test::WaitLimitMs()));
    backend->WaitForDisplay([] { return false; }, 100);  // the grab is on the display now
    // Over the page, in steps: the move that crosses into it tells only of the crossing.
    ASSERT_TRUE(XDo("mousemove 250 300 mousemove 255 305 mousemove 260 310"));
    ASSERT_TRUE(backend->WaitForDisplay(
        [&] { return !seen.empty() && seen.back().msg == win::WM_MOUSEMOVE && win::GET_Y_LPARAM(seen.back().lp) > 100; },
        5000))
        << "the move over the page did not reach the pressed control";
    if (c.handOver) {
      ASSERT_NE(dragWindow, nullptr);
      backend->WaitForDisplay([] { return false; }, 100);
    }
    ASSERT_TRUE(XDo("mousemove 320 350 mouseup 1"));
    ASSERT_TRUE(backend->WaitForDisplay([&] { return !seen.empty() && seen.back().msg == win::WM_LBUTTONUP; }, dravik_test::WaitLimitMs()))
        << "the release over the page was lost";
    const win::HWND holder = c.handOver ? dragWindow : child;
    EXPECT_EQ(seen.back().hwnd, holder);
    win::POINT at{320, 350};
    win::ScreenToClient(holder, &at);
    EXPECT_EQ(win::GET_X_LPARAM(seen.back().lp), at.x);
    EXPECT_EQ(win::GET_Y_LPARAM(seen.back().lp), at.y);
    EXPECT_EQ(pageEvents, 0) << "the window on top took input meant for the pressed control";
    EXPECT_EQ(win::GetCapture(), nullptr);
  }
}

// A busy program reads what the display queued for it in one go: a click on a toolbar, then a
// press on the chart and a drag off it. The click's consequences come first, as they do when
// the program keeps up: the tool it posted reaches the chart before the chart's press, and the
// moves and the release behind the press go to the chart, which took the capture, not to the
// window they passed over.
TEST_F(InputTest, InputReadInOneBatchFollowsWhatTheInputBeforeItDid) {
  constexpr win::UINT kToolChosen = win::WM_APP + 3;
  win::HWND chart = nullptr;
  win::HWND toolbar = win::CreateWindowEx(
      0, "ToolbarProbe", "", win::WS_POPUP | win::WS_VISIBLE, 100, 100, 100, 100, nullptr,
      [&](win::HWND hw, win::UINT m, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
        if (m == win::WM_LBUTTONUP) win::PostMessage(chart, kToolChosen, 0, 0);
        return win::DefWindowProc(hw, m, w, l);
      });
  windows.push_back(toolbar);
  chart = win::CreateWindowEx(0, "ChartProbe", "", win::WS_POPUP | win::WS_VISIBLE, 300, 100, 200, 100, nullptr,
                              [&](win::HWND hw, win::UINT m, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
                                if (m == kToolChosen || (m >= win::WM_MOUSEFIRST && m <= win::WM_MOUSELAST))
                                  seen.push_back({hw, m, w, l});
                                if (m == win::WM_LBUTTONDOWN) win::SetCapture(hw);
                                if (m == win::WM_LBUTTONUP) win::ReleaseCapture();
                                return win::DefWindowProc(hw, m, w, l);
                              });
  windows.push_back(chart);
  int pageEvents = 0;
  bool pageReleased = false;
  win::HWND page = win::CreateWindowEx(0, "PageProbe", "", win::WS_POPUP | win::WS_VISIBLE, 300, 220, 200, 200, nullptr,
                                       [&](win::HWND hw, win::UINT m, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
                                         if (m >= win::WM_MOUSEFIRST && m <= win::WM_MOUSELAST) ++pageEvents;
                                         pageReleased = pageReleased || m == win::WM_LBUTTONUP;
                                         return win::DefWindowProc(hw, m, w, l);
                                       });
  windows.push_back(page);
  // Also when a step fails: the windows' procedures reach this test's locals.
  struct Finally {
    std::function<void()> run;
    ~Finally() { run(); }
  } cleanUp{[&] {
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
      if (win::IsWindow(*it)) win::DestroyWindow(*it);
    windows.clear();
  }};
  ASSERT_TRUE(Shown(toolbar) && Shown(chart) && Shown(page));
  backend->WaitForDisplay([] { return false; }, 100);
  seen.clear();

  // All of it waits on the display before the program reads any.
  ASSERT_TRUE(XDo("mousemove 150 150 click 1 mousemove 350 150 mousedown 1 mousemove 380 300 mousemove 400 320 "
                  "mouseup 1"));
  // Served as the program's own loop serves the display: only when nothing else is queued.
  const auto end = std::chrono::steady_clock::now() + dravik_test::WaitLimit();
  while (!pageReleased && (seen.empty() || seen.back().msg != win::WM_LBUTTONUP)) {
    ASSERT_LT(std::chrono::steady_clock::now(), end) << "the release never came";
    win::PumpPendingMessages();
    backend->WaitForEvents(10);
  }
  std::vector<win::UINT> order;
  for (const Seen& s : seen)
    if (s.msg != win::WM_MOUSEMOVE) order.push_back(s.msg);
  EXPECT_EQ(order, (std::vector<win::UINT>{kToolChosen, win::WM_LBUTTONDOWN, win::WM_LBUTTONUP}))
      << "the chart's press came before the tool its toolbar chose";
  EXPECT_EQ(win::GET_Y_LPARAM(seen.back().lp), 220) << "the release is in the chart's coordinates";
  EXPECT_EQ(pageEvents, 0) << "the window the drag passed over took the chart's input";
}

TEST_F(InputTest, ClipCursorHoldsTheRealPointerInside) {
  win::HWND h = Make(win::WS_POPUP | win::WS_VISIBLE, 100, 100, 400, 300);
  ASSERT_TRUE(Shown(h));
  win::RECT clip{150, 150, 250, 250};
  win::ClipCursor(&clip);
  ASSERT_TRUE(XDo("mousemove 200 200 sleep 0.2 mousemove 400 350"));
  backend->WaitForDisplay([] { return false; }, 300);
  win::POINT p{};
  win::GetCursorPos(&p);
  EXPECT_LE(p.x, 249);
  EXPECT_LE(p.y, 249);
  // The display's own pointer was brought back too, not only the position the core reports.
  int x = 0, y = 0;
  gdk_device_get_position(gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())), nullptr, &x, &y);
  EXPECT_LE(x, 249);
  EXPECT_LE(y, 249);
  win::ClipCursor(nullptr);
}

TEST_F(InputTest, CursorShapeReachesTheWindowUnderThePointer) {
  win::HWND h = win::CreateWindowEx(0, "CursorProbe", "", win::WS_POPUP | win::WS_VISIBLE, 100, 100, 200, 150, nullptr,
                                    [](win::HWND hw, win::UINT m, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
                                      if (m == win::WM_SETCURSOR) {
                                        win::SetCursor(win::LoadCursor(win::IDC_SIZENS));
                                        return 1;
                                      }
                                      return win::DefWindowProc(hw, m, w, l);
                                    });
  windows.push_back(h);
  ASSERT_TRUE(Shown(h));
  // The window holds the drawing area.
  GdkWindow* area = gtk_widget_get_window(gtk_bin_get_child(GTK_BIN(backend->NativeWidget(h))));
  GdkCursor* expected = gdk_cursor_new_from_name(gdk_window_get_display(area), "ns-resize");
  ASSERT_NE(expected, nullptr);
  ASSERT_TRUE(XDo("mousemove 150 150"));
  // Named cursors of one display compare by their X cursor. The window may show the default
  // cursor before the pointer's move reaches it.
  const auto shown = [&] {
    GdkCursor* c = gdk_window_get_cursor(area);
    return c ? gdk_x11_cursor_get_xcursor(c) : 0;
  };
  EXPECT_TRUE(backend->WaitForDisplay([&] { return shown() == gdk_x11_cursor_get_xcursor(expected); }, dravik_test::WaitLimitMs()))
      << "the window shows X cursor " << shown() << ", not the sizing one";
  g_object_unref(expected);
}

TEST_F(InputTest, WorkAreaAndClipboardComeFromTheDisplay) {
  const win::SIZE screen = win::GetWindowBackend()->GetScreenSize();
  EXPECT_EQ(screen, (win::SIZE{1920, 1080}));
  const win::RECT work = win::GetWindowBackend()->GetWorkArea();
  EXPECT_EQ(work, (win::RECT{0, 0, 1920, 1080})) << "a bare X server has no panels";
  ASSERT_TRUE(win::SetClipboardText("Preis 1.234,50 \xE2\x82\xAC"));
  std::string text;
  ASSERT_TRUE(win::GetClipboardText(&text));
  EXPECT_EQ(text, "Preis 1.234,50 \xE2\x82\xAC");
}

}  // namespace
}  // namespace gtk::test
