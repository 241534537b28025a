/*
 * Pins down how the win layer behaves as a windowing system: message order, geometry, stacking,
 * activation, capture, painting, and what a display backend is told. Most cases drive a LogWindow,
 * whose log collects the messages it receives and whose handler can answer one first. A handler
 * that returns true has dealt with the message and leaves its result in the LRESULT pointer, while
 * false lets normal processing go on. Cases about destruction or subclassing call CreateWindowEx
 * with their own procedure instead. Windows, focus and the backend are shared by the process, so
 * the order of calls inside a case matters.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "platform/win/WindowBackend.h"
#include "tests/platform/win/TestWindows.h"

using namespace win;
using wintest::LogWindow;

namespace {

TEST(Window, CreationSendsCreateSizeMoveAndAFailedCreateLeavesNoWindow) {
  LogWindow w;
  ASSERT_TRUE(w.Create(nullptr, WS_POPUP | WS_VISIBLE, 0, RECT{10, 20, 110, 70}));
  // The check is fatal because the indexed reads below would run past the end of a shorter log.
  ASSERT_GE(w.log.size(), 4u);
  EXPECT_EQ(w.log[0], WM_NCCREATE);
  EXPECT_EQ(w.log[1], WM_CREATE);
  EXPECT_EQ(w.log[2], WM_SIZE);
  EXPECT_EQ(w.log[3], WM_MOVE);
  EXPECT_EQ(w.Count(WM_SHOWWINDOW), 1u) << "WS_VISIBLE shows it";
  EXPECT_TRUE(IsWindowVisible(w.hwnd));

  LogWindow refused;
  refused.handler = [](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
    // Only WM_CREATE is answered here. The -1 makes the creation fail, yet WM_NCDESTROY still
    // arrives once, so a procedure that frees its data there also does so for a refused window.
    if (m != WM_CREATE) return false;
    *r = -1;
    return true;
  };
  EXPECT_EQ(refused.Create(), nullptr);
  EXPECT_EQ(refused.Count(WM_NCDESTROY), 1u);
  EXPECT_EQ(CreateWindowEx(0, "", "", WS_CHILD, 0, 0, 1, 1, nullptr, {}), nullptr) << "a child needs a parent";
}

TEST(Window, DestroyOrderOwnedFirstThenDestroyParentFirstThenNcDestroyChildrenFirst) {
  std::vector<std::string> events;
  auto logger = [&](const std::string& name) {
    // The name is captured by value because the returned procedure outlives the logger call that
    // received it. The events vector is shared by reference so that all the windows write into one
    // sequence.
    return [&events, name](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
      if (m == WM_DESTROY) events.push_back(name + ":destroy");
      if (m == WM_NCDESTROY) {
        events.push_back(name + ":ncdestroy");
        EXPECT_TRUE(IsWindow(h)) << "still a window during its final message";
      }
      return DefWindowProc(h, m, wp, lp);
    };
  };
  HWND top = CreateWindowEx(0, "", "", WS_POPUP, 0, 0, 10, 10, nullptr, logger("top"));
  HWND child = CreateWindowEx(0, "", "", WS_CHILD, 0, 0, 5, 5, top, logger("child"));
  HWND grand = CreateWindowEx(0, "", "", WS_CHILD, 0, 0, 2, 2, child, logger("grand"));
  // The same argument means owner for a WS_POPUP window and parent for a WS_CHILD one. This window
  // therefore goes down with top without being part of its child tree.
  HWND owned = CreateWindowEx(0, "", "", WS_POPUP, 0, 0, 5, 5, top, logger("owned"));
  ASSERT_TRUE(top && child && grand && owned);
  EXPECT_EQ(GetWindow(owned, GW_OWNER), top);
  EXPECT_EQ(GetParent(grand), child);
  ASSERT_TRUE(DestroyWindow(top));
  // The owned window goes completely, with both its messages, before top hears anything.
  // WM_DESTROY then runs down the tree from top to grand, and WM_NCDESTROY comes back up, so a
  // parent's final message follows those of its children.
  EXPECT_EQ(events, (std::vector<std::string>{"owned:destroy", "owned:ncdestroy", "top:destroy", "child:destroy",
                                              "grand:destroy", "grand:ncdestroy", "child:ncdestroy",
                                              "top:ncdestroy"}));
  for (HWND h : {top, child, grand, owned}) EXPECT_FALSE(IsWindow(h));
  // The handle is already dead, so a second destroy reports failure instead of sending the
  // messages again.
  EXPECT_FALSE(DestroyWindow(top));
}

TEST(Window, DestroyFromInsideItsOwnProcedureIsSafe) {
  bool afterDestroy = false;
  HWND h = CreateWindowEx(0, "", "", WS_POPUP, 0, 0, 10, 10, nullptr, [&](HWND hh, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_USER) {
      DestroyWindow(hh);
      // The procedure goes on running after its window has gone, so the callable and its captures
      // must stay alive until it returns. Its result of 1 must still reach the SendMessage caller.
      afterDestroy = !IsWindow(hh);
      return 1;
    }
    return DefWindowProc(hh, m, wp, lp);
  });
  EXPECT_EQ(SendMessage(h, WM_USER, 0, 0), 1);
  EXPECT_TRUE(afterDestroy);
}

TEST(Window, DestroyIsRefusedFromAnotherThread) {
  LogWindow w;
  ASSERT_TRUE(w.Create());
  // Starts as TRUE so that the check below passes only if the call really returned FALSE. The join
  // comes before the read, so the two threads never touch the variable at once.
  BOOL result = TRUE;
  std::thread([&] { result = DestroyWindow(w.hwnd); }).join();
  EXPECT_FALSE(result);
  EXPECT_TRUE(IsWindow(w.hwnd));
}

TEST(Subclass, NewestRunsFirstAndDefSubclassProcWalksDownToTheWindowProcedure) {
  std::vector<std::string> order;
  HWND h = CreateWindowEx(0, "", "", WS_POPUP, 0, 0, 10, 10, nullptr, [&](HWND hh, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_USER) {
      order.push_back("proc");
      return static_cast<LRESULT>(wp);
    }
    return DefWindowProc(hh, m, wp, lp);
  });
  // The last argument of SetWindowSubclass, 1 here, is the id that the procedure receives as its
  // UINT_PTR and that RemoveWindowSubclass looks up.
  ASSERT_TRUE(SetWindowSubclass(h, [&](HWND hh, UINT m, WPARAM wp, LPARAM lp, UINT_PTR) -> LRESULT {
    if (m == WM_USER) order.push_back("first");
    return DefSubclassProc(hh, m, wp + 1, lp);  // may change the parameters on the way
  }, 1));
  ASSERT_TRUE(SetWindowSubclass(h, [&](HWND hh, UINT m, WPARAM wp, LPARAM lp, UINT_PTR id) -> LRESULT {
    if (m == WM_USER) {
      order.push_back("second");
      EXPECT_EQ(id, 2u);
      // Returning without DefSubclassProc ends the chain, so neither the older subclass nor the
      // window procedure sees this message.
      if (wp == 100) return -1;  // swallowed
    }
    return DefSubclassProc(hh, m, wp, lp);
  }, 2));
  // The second subclass passes 10 on unchanged, the first makes it 11, and the window procedure
  // returns the 11, which travels back up as the result.
  EXPECT_EQ(SendMessage(h, WM_USER, 10, 0), 11);
  EXPECT_EQ(order, (std::vector<std::string>{"second", "first", "proc"}));
  order.clear();
  EXPECT_EQ(SendMessage(h, WM_USER, 100, 0), -1);
  EXPECT_EQ(order, (std::vector<std::string>{"second"}));
  order.clear();
  ASSERT_TRUE(RemoveWindowSubclass(h, 2));
  EXPECT_FALSE(RemoveWindowSubclass(h, 2));
  // With subclass 2 gone nothing stops the 100, so it reaches the first subclass, becomes 101 and
  // is returned by the window procedure.
  EXPECT_EQ(SendMessage(h, WM_USER, 100, 0), 101);
  EXPECT_EQ(order, (std::vector<std::string>{"first", "proc"}));
  // Destroyed while order still exists, because the window procedure and the subclass hold it by
  // reference.
  DestroyWindow(h);
}

TEST(Geometry, ChildRectanglesAreRelativeToTheParentsClientArea) {
  LogWindow top, child, grand;
  ASSERT_TRUE(top.Create(nullptr, WS_POPUP, 0, RECT{100, 200, 500, 600}));
  ASSERT_TRUE(child.Create(top.hwnd, WS_CHILD, 0, RECT{10, 20, 110, 70}));
  ASSERT_TRUE(grand.Create(child.hwnd, WS_CHILD, 0, RECT{-5, 5, 15, 25}));
  RECT r{};
  ASSERT_TRUE(GetWindowRect(grand.hwnd, &r));
  // The origins add up through the chain: 100 + 10 - 5 = 105 across and 200 + 20 + 5 = 225 down.
  // The size stays 20 by 20, and a negative offset is not clamped to the parent.
  EXPECT_EQ(r, (RECT{105, 225, 125, 245}));
  ASSERT_TRUE(GetClientRect(grand.hwnd, &r));
  EXPECT_EQ(r, (RECT{0, 0, 20, 20}));
  POINT p{1, 2};
  ClientToScreen(grand.hwnd, &p);
  EXPECT_EQ(p, (POINT{106, 227}));
  ScreenToClient(child.hwnd, &p);
  // The child's client area starts at (110, 220) on the screen, so (106, 227) becomes (-4, 7).
  // Points outside the client area are valid and may be negative.
  EXPECT_EQ(p, (POINT{-4, 7}));
  POINT pts[1] = {{0, 0}};
  MapWindowPoints(grand.hwnd, top.hwnd, pts, 1);
  // Only the difference of the two origins counts: (105, 225) less (100, 200).
  EXPECT_EQ(pts[0], (POINT{5, 25}));
  MoveWindow(top.hwnd, 0, 0, 400, 400, TRUE);
  GetWindowRect(grand.hwnd, &r);
  EXPECT_EQ(r, (RECT{5, 25, 25, 45})) << "children move with their parent";
}

TEST(Geometry, WindowPosChangingMayRewriteTheProposedPosition) {
  LogWindow w;
  std::vector<UINT> sizeMoves;
  // Returning false after editing the WINDOWPOS matters: the message goes on as usual, and the
  // changed values are what the move then uses.
  w.handler = [&](HWND, UINT m, WPARAM, LPARAM lp, LRESULT*) {
    if (m == WM_WINDOWPOSCHANGING) {
      auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
      pos->x = std::max(pos->x, 0);  // keep it on screen
    }
    if (m == WM_MOVE || m == WM_SIZE) sizeMoves.push_back(m);
    return false;
  };
  ASSERT_TRUE(w.Create());
  // Creation sends its own WM_SIZE and WM_MOVE, which would otherwise be counted with those of the
  // move below.
  sizeMoves.clear();
  SetWindowPos(w.hwnd, nullptr, -50, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT r{};
  GetWindowRect(w.hwnd, &r);
  // The handler raised x from -50 to 0, and y is taken as asked. SWP_NOSIZE ignores the zero width
  // and height, so the window keeps its 100 by 50 and gets no WM_SIZE.
  EXPECT_EQ(r, (RECT{0, 30, 100, 80}));
  EXPECT_EQ(sizeMoves, (std::vector<UINT>{WM_MOVE}));
  w.log.clear();
  SetWindowPos(w.hwnd, nullptr, -50, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSENDCHANGING);
  GetWindowRect(w.hwnd, &r);
  EXPECT_EQ(r.left, -50) << "SWP_NOSENDCHANGING skips the hook";
  EXPECT_EQ(w.Count(WM_WINDOWPOSCHANGING), 0u);
  EXPECT_EQ(w.Count(WM_WINDOWPOSCHANGED), 1u);
}

TEST(ZOrder, TopmostWindowsStayAboveAndOwnedWindowsAboveTheirOwner) {
  LogWindow a, b, tip, owned;
  ASSERT_TRUE(a.Create());
  ASSERT_TRUE(tip.Create(nullptr, WS_POPUP, WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW));
  ASSERT_TRUE(b.Create());
  ASSERT_TRUE(owned.Create(a.hwnd));
  auto order = [] {
    std::vector<HWND> out;
    for (HWND h : GetTopLevelWindows()) out.push_back(h);
    return out;
  };
  // Index from the top of the stack, 0 being the frontmost window. A handle that is not in the
  // list gives the list's length, not an error.
  auto pos = [&](HWND h) {
    auto o = order();
    return std::find(o.begin(), o.end(), h) - o.begin();
  };
  EXPECT_EQ(pos(tip.hwnd), 0) << "a new ordinary window goes below the topmost band";
  EXPECT_LT(pos(owned.hwnd), pos(a.hwnd));
  BringWindowToTop(a.hwnd);
  EXPECT_EQ(pos(tip.hwnd), 0);
  EXPECT_LT(pos(owned.hwnd), pos(a.hwnd)) << "raising the owner raises what it owns";
  EXPECT_LT(pos(a.hwnd), pos(b.hwnd));
  SetWindowPos(b.hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // Within the topmost band the window set last goes in front, so b passes tip.
  EXPECT_EQ(pos(b.hwnd), 0);
  EXPECT_TRUE(GetWindowLongPtr(b.hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
  SetWindowPos(b.hwnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // Leaving the band puts b at the head of the ordinary windows, directly under tip, rather than
  // back where it was before.
  EXPECT_EQ(pos(b.hwnd), 1);
  SetWindowPos(a.hwnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(pos(a.hwnd), static_cast<long>(order().size()) - 1);
}

TEST(ShowAndEnable, VisibilityFollowsParentsAndMessagesComeOncePerChange) {
  LogWindow top, child;
  ASSERT_TRUE(top.Create());
  ASSERT_TRUE(child.Create(top.hwnd, WS_CHILD | WS_VISIBLE));
  EXPECT_FALSE(IsWindowVisible(child.hwnd)) << "hidden parent";
  // ShowWindow returns whether the window was visible before, not whether it worked. The first
  // call therefore gives FALSE and the repeat gives TRUE without another WM_SHOWWINDOW.
  EXPECT_FALSE(ShowWindow(top.hwnd, SW_SHOWNA));
  EXPECT_TRUE(IsWindowVisible(child.hwnd));
  EXPECT_TRUE(ShowWindow(top.hwnd, SW_SHOWNA));
  EXPECT_EQ(top.Count(WM_SHOWWINDOW), 1u);
  EXPECT_TRUE(ShowWindow(top.hwnd, SW_HIDE));
  EXPECT_FALSE(ShowWindow(top.hwnd, SW_HIDE));
  EXPECT_EQ(top.Count(WM_SHOWWINDOW), 2u);
  // EnableWindow returns whether the window was disabled before, so the first call gives FALSE and
  // the second, which changes nothing, gives TRUE.
  EXPECT_FALSE(EnableWindow(top.hwnd, FALSE));
  EXPECT_TRUE(EnableWindow(top.hwnd, FALSE));
  EXPECT_EQ(top.Count(WM_ENABLE), 1u);
  EXPECT_FALSE(IsWindowEnabled(top.hwnd));
  EXPECT_TRUE(EnableWindow(top.hwnd, TRUE));
}

// A restore from minimised gives back the window as it was before the minimise: maximised when
// it was (the desktop shows it so), and the normal rectangle once restored from there.
TEST(ShowAndEnable, MinimiseMaximiseAndRestoreKeepTheNormalRectangle) {
  const RECT normal{10, 10, 210, 110};
  // Taken from the backend so that the maximised cases hold for whatever work area it reports.
  const RECT work = GetWindowBackend()->GetWorkArea();
  struct Case {
    const char* name;
    std::vector<int> commands;
    bool zoomed;
    RECT rect;
    std::vector<WPARAM> sizes;
  };
  // Each row gives the ShowWindow commands, the expected end state and the WM_SIZE kinds on the
  // way. A command that changes nothing sends no WM_SIZE: the row that minimises twice has seven
  // commands but six sizes.
  const Case cases[] = {
      {"normal, minimised, restored", {SW_MINIMIZE, SW_RESTORE}, false, normal, {SIZE_MINIMIZED, SIZE_RESTORED}},
      {"maximised, minimised, restored",
       {SW_MAXIMIZE, SW_MINIMIZE, SW_RESTORE},
       true,
       work,
       {SIZE_MAXIMIZED, SIZE_MINIMIZED, SIZE_MAXIMIZED}},
      {"maximised, minimised, restored twice",
       {SW_MAXIMIZE, SW_MINIMIZE, SW_RESTORE, SW_RESTORE},
       false,
       normal,
       {SIZE_MAXIMIZED, SIZE_MINIMIZED, SIZE_MAXIMIZED, SIZE_RESTORED}},
      {"maximised, minimised twice, restored, maximised again, restored",
       {SW_MAXIMIZE, SW_MINIMIZE, SW_MINIMIZE, SW_RESTORE, SW_RESTORE, SW_MAXIMIZE, SW_RESTORE},
       false,
       normal,
       {SIZE_MAXIMIZED, SIZE_MINIMIZED, SIZE_MAXIMIZED, SIZE_RESTORED, SIZE_MAXIMIZED, SIZE_RESTORED}},
      {"maximised, minimised, shown normal", {SW_MAXIMIZE, SW_MINIMIZE, SW_SHOWNORMAL}, false, normal,
       {SIZE_MAXIMIZED, SIZE_MINIMIZED, SIZE_RESTORED}},
      {"maximised, restored, minimised, restored", {SW_MAXIMIZE, SW_RESTORE, SW_MINIMIZE, SW_RESTORE}, false, normal,
       {SIZE_MAXIMIZED, SIZE_RESTORED, SIZE_MINIMIZED, SIZE_RESTORED}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogWindow w;
    std::vector<WPARAM> sizes;
    w.handler = [&](HWND, UINT m, WPARAM wp, LPARAM, LRESULT*) {
      if (m == WM_SIZE) sizes.push_back(wp);
      return false;
    };
    ASSERT_TRUE(w.Create(nullptr, WS_POPUP, 0, normal));
    ShowWindow(w.hwnd, SW_SHOW);
    // Drops what creation and the first show sent, so that only the commands of the case are
    // compared.
    sizes.clear();
    for (int command : c.commands) ShowWindow(w.hwnd, command);
    EXPECT_FALSE(IsIconic(w.hwnd));
    EXPECT_EQ(IsZoomed(w.hwnd) != 0, c.zoomed);
    RECT r{};
    GetWindowRect(w.hwnd, &r);
    EXPECT_EQ(r, c.rect);
    EXPECT_EQ(sizes, c.sizes);
  }
}

TEST(Focus, KillAndSetFocusNameEachOtherAndActivationFollows) {
  LogWindow a, b, edit;
  std::vector<std::pair<UINT, WPARAM>> events;
  auto track = [&](HWND, UINT m, WPARAM wp, LPARAM, LRESULT*) {
    if (m == WM_SETFOCUS || m == WM_KILLFOCUS || m == WM_ACTIVATE) events.emplace_back(m, wp);
    return false;
  };
  a.handler = track;
  edit.handler = track;
  ASSERT_TRUE(a.Create(nullptr, WS_POPUP | WS_VISIBLE));
  ASSERT_TRUE(edit.Create(a.hwnd, WS_CHILD | WS_VISIBLE));
  ASSERT_TRUE(b.Create(nullptr, WS_POPUP | WS_VISIBLE));
  EXPECT_EQ(GetActiveWindow(), b.hwnd);
  // From here events holds messages of a and edit only, since b has no handler. A stray
  // WM_SETFOCUS to a would show up, which is why exactly two entries are required below.
  events.clear();
  SetFocus(edit.hwnd);
  EXPECT_EQ(GetFocus(), edit.hwnd);
  EXPECT_EQ(GetActiveWindow(), a.hwnd) << "focusing a child activates its top-level window";
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].first, WM_ACTIVATE);
  // The low word holds the activation state, while the high word of WM_ACTIVATE tells whether the
  // window is minimised.
  EXPECT_EQ(LOWORD(events[0].second), WA_ACTIVE);
  // The focus goes straight to edit, and wParam names b, the window that lost it.
  EXPECT_EQ(events[1], (std::pair<UINT, WPARAM>{WM_SETFOCUS, reinterpret_cast<WPARAM>(b.hwnd)}));
  events.clear();
  SetFocus(b.hwnd);
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0].first, WM_ACTIVATE);
  EXPECT_EQ(events[0].second, WA_INACTIVE);
  EXPECT_EQ(events[1], (std::pair<UINT, WPARAM>{WM_KILLFOCUS, reinterpret_cast<WPARAM>(b.hwnd)}))
      << "WM_KILLFOCUS carries the window receiving the focus";
}

TEST(Focus, ForegroundRaisesAndLastActivePopupFindsTheOpenDialog) {
  LogWindow main, popup, other;
  ASSERT_TRUE(main.Create(nullptr, WS_POPUP | WS_VISIBLE));
  ASSERT_TRUE(popup.Create(main.hwnd, WS_POPUP | WS_VISIBLE));
  ASSERT_TRUE(other.Create(nullptr, WS_POPUP | WS_VISIBLE));
  // The window shown last, other, is active by now, but the answer concerns main alone: the most
  // recently active window among main and its pop-ups.
  EXPECT_EQ(GetLastActivePopup(main.hwnd), popup.hwnd);
  SetForegroundWindow(main.hwnd);
  EXPECT_EQ(GetForegroundWindow(), main.hwnd);
  EXPECT_EQ(GetTopLevelWindows().front(), popup.hwnd) << "the owned pop-up stays above its owner";
  DestroyWindow(popup.hwnd);
  // With no pop-up left, the owner itself is the answer rather than null.
  EXPECT_EQ(GetLastActivePopup(main.hwnd), main.hwnd);
}

// A window that goes hands the activation to its owner; an owner that never takes it (the order
// panel floating over the main window, owner of its guide bubbles) hands it on to its own.
TEST(Focus, AHiddenWindowLeavesTheActivationToTheFirstOwnerThatTakesIt) {
  LogWindow main, panel, bubble;
  ASSERT_TRUE(main.Create(nullptr, WS_POPUP | WS_VISIBLE));
  // WS_EX_NOACTIVATE makes this the link in the owner chain that must be passed over: bubble
  // belongs to panel, and panel to main.
  ASSERT_TRUE(panel.Create(main.hwnd, WS_POPUP | WS_VISIBLE, WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW));
  ASSERT_TRUE(bubble.Create(panel.hwnd, WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW));
  SetActiveWindow(bubble.hwnd);
  ASSERT_EQ(GetActiveWindow(), bubble.hwnd);
  ShowWindow(bubble.hwnd, SW_HIDE);
  EXPECT_EQ(GetActiveWindow(), main.hwnd) << "the activation stayed with a window that never takes it";

  // The plain case for comparison: the direct owner can be activated, so it gets the activation at
  // once.
  LogWindow dialog;
  ASSERT_TRUE(dialog.Create(main.hwnd, WS_POPUP | WS_VISIBLE));
  ASSERT_EQ(GetActiveWindow(), dialog.hwnd);
  ShowWindow(dialog.hwnd, SW_HIDE);
  EXPECT_EQ(GetActiveWindow(), main.hwnd);
}

TEST(Capture, ChangingHandsTellsTheLoser) {
  LogWindow a, b;
  ASSERT_TRUE(a.Create());
  ASSERT_TRUE(b.Create());
  // SetCapture returns the previous holder, which is null when nobody had the capture.
  EXPECT_EQ(SetCapture(a.hwnd), nullptr);
  EXPECT_EQ(SetCapture(b.hwnd), a.hwnd);
  EXPECT_EQ(a.Count(WM_CAPTURECHANGED), 1u);
  EXPECT_EQ(GetCapture(), b.hwnd);
  DestroyWindow(b.hwnd);
  EXPECT_EQ(GetCapture(), nullptr) << "a destroyed window gives the capture up";
  SetCapture(a.hwnd);
  ReleaseCapture();
  // An explicit release notifies the holder just as a takeover does, which brings the count from 1
  // to 2.
  EXPECT_EQ(a.Count(WM_CAPTURECHANGED), 2u);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST(Paint, InvalidationsCoalesceIntoOnePaintAndComeFromAnyThread) {
  LogWindow w;
  RECT painted{};
  w.handler = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m != WM_PAINT) return false;
    PAINTSTRUCT ps;
    // BeginPaint reports the gathered area in rcPaint and validates it, so the window stops asking
    // for paint after this one message.
    BeginPaint(h, &ps);
    painted = ps.rcPaint;
    EndPaint(h, &ps);
    return true;
  };
  ASSERT_TRUE(w.Create(nullptr, WS_POPUP | WS_VISIBLE, 0, RECT{0, 0, 200, 100}));
  // The first paint of a newly shown window must be out of the way before the counting starts.
  PumpPendingMessages();
  w.log.clear();
  RECT r1{10, 10, 20, 20}, r2{50, 5, 60, 15};
  InvalidateRect(w.hwnd, &r1, FALSE);
  // Only the invalidation happens on the other thread. The painting itself waits for the pump on
  // this one, and the join makes sure both areas are recorded by then.
  std::thread([&] { InvalidateRect(w.hwnd, &r2, FALSE); }).join();
  PumpPendingMessages();
  EXPECT_EQ(w.Count(WM_PAINT), 1u);
  // The smallest rectangle around both areas: left 10 and bottom 20 come from r1, top 5 and right
  // 60 from r2.
  EXPECT_EQ(painted, (RECT{10, 5, 60, 20}));
  ShowWindow(w.hwnd, SW_HIDE);
  InvalidateRect(w.hwnd, nullptr, TRUE);
  PumpPendingMessages();
  EXPECT_EQ(w.Count(WM_PAINT), 1u) << "hidden windows do not paint";
  ShowWindow(w.hwnd, SW_SHOWNA);
  UpdateWindow(w.hwnd);
  EXPECT_EQ(w.Count(WM_PAINT), 2u) << "UpdateWindow paints at once";
  // Nothing is left to handle, so the paint made by UpdateWindow is not repeated from the queue.
  EXPECT_EQ(PumpPendingMessages(), 0);
}

TEST(Paint, AHandlerThatDoesNotValidateIsNotPaintedForever) {
  LogWindow w;
  // Claims WM_PAINT without calling BeginPaint, so the handler itself never validates the area.
  w.handler = [](HWND, UINT m, WPARAM, LPARAM, LRESULT*) { return m == WM_PAINT; };
  ASSERT_TRUE(w.Create(nullptr, WS_POPUP | WS_VISIBLE));
  // The bound leaves room for other messages of a new window. The point is that the pump comes to
  // an end at all.
  EXPECT_LT(PumpPendingMessages(), 10);
}

TEST(Relations, ParentsOwnersAndLookups) {
  LogWindow top, child, msgOnly;
  ASSERT_TRUE(top.Create(nullptr, WS_POPUP, 0, RECT{0, 0, 10, 10}, "DravikSpeedApp"));
  ASSERT_TRUE(child.Create(top.hwnd, WS_CHILD, 0, RECT{0, 0, 5, 5}, "UAStat_42"));
  ASSERT_TRUE(msgOnly.Create(HWND_MESSAGE, 0, 0, RECT{}, "xshell_nofity_msg_windows"));
  EXPECT_EQ(FindWindow("", "DravikSpeedApp"), top.hwnd);
  EXPECT_EQ(FindWindow("", "xshell_nofity_msg_windows"), msgOnly.hwnd);
  EXPECT_EQ(FindWindow("", "UAStat_42"), nullptr) << "children are not top-level";
  EXPECT_TRUE(IsChild(top.hwnd, child.hwnd));
  EXPECT_EQ(GetAncestor(child.hwnd, GA_ROOT), top.hwnd);
  EXPECT_EQ(GetChildWindows(top.hwnd), (std::vector<HWND>{child.hwnd}));
  // SetParent returns the former parent, and a null new parent takes the window out of top's tree.
  EXPECT_EQ(SetParent(child.hwnd, nullptr), top.hwnd);
  EXPECT_FALSE(IsChild(top.hwnd, child.hwnd));
  EXPECT_EQ(SetParent(top.hwnd, top.hwnd), nullptr) << "a window cannot be its own parent";
  EXPECT_TRUE(SetWindowText(top.hwnd, "Новый"));
  EXPECT_EQ(GetWindowText(top.hwnd), "Новый");
  SetWindowLongPtr(top.hwnd, GWLP_USERDATA, 1234);
  EXPECT_EQ(GetWindowLongPtr(top.hwnd, GWLP_USERDATA), 1234);
}

TEST(Relations, CenteringUsesTheOwnerOrElseTheWorkArea) {
  LogWindow owner, dlg, lone;
  ASSERT_TRUE(owner.Create(nullptr, WS_POPUP | WS_VISIBLE, 0, RECT{100, 100, 500, 400}));
  ASSERT_TRUE(dlg.Create(owner.hwnd, WS_POPUP, 0, RECT{0, 0, 200, 100}));
  ASSERT_TRUE(lone.Create(nullptr, WS_POPUP, 0, RECT{0, 0, 560, 680}));
  CenterWindow(dlg.hwnd);
  RECT r{};
  GetWindowRect(dlg.hwnd, &r);
  // The owner's centre is (300, 250). Half of the 200 by 100 dialog is taken off each way, giving
  // a top-left corner of (200, 200).
  EXPECT_EQ(r, (RECT{200, 200, 400, 300}));
  CenterWindow(lone.hwnd);
  GetWindowRect(lone.hwnd, &r);
  const RECT work = GetWindowBackend()->GetWorkArea();
  // Half of the free space goes on each side: in an area 1920 by 1040, a window of 560 by 680
  // lands at (680, 180).
  EXPECT_EQ(r.left, (work.right - work.left - 560) / 2);
  EXPECT_EQ(r.top, (work.bottom - work.top - 680) / 2);
}

// Where a window opens: centred over its owner or where the program put it, and always wholly on
// the work area (0, 0, 1920, 1040 here), the top-left corner kept when it is larger.
TEST(Relations, AWindowOpensWhollyInTheWorkArea) {
  const RECT work{0, 0, 1920, 1040};
  // Centring comes first and the clamp second. An owner from -900 to 540 has its centre at -180,
  // so a window 960 wide would start at -660 and is moved to 0. One placed at (1800, 900) with
  // sides of 360 is pulled back to (1560, 680).
  struct Case {
    const char* what;
    RECT owner;  // empty: none
    SIZE size;
    bool placed;
    // Used only when placed is true; otherwise OpeningRect gets a null pointer and centres the
    // window.
    POINT at;
    RECT expected;
  } cases[] = {
      {"centred over its owner", {240, 100, 1680, 940}, {960, 680}, false, {}, {480, 180, 1440, 860}},
      {"no owner: centred on the work area", {}, {400, 200}, false, {}, {760, 420, 1160, 620}},
      {"owner partly off the left edge", {-900, 200, 540, 1040}, {960, 680}, false, {}, {0, 280, 960, 960}},
      {"owner partly below the work area", {300, 700, 1740, 1540}, {500, 400}, false, {}, {770, 640, 1270, 1040}},
      {"owner wholly off the right edge", {2000, 100, 3440, 940}, {540, 256}, false, {}, {1380, 392, 1920, 648}},
      {"placed where it fits stays", {240, 100, 1680, 940}, {540, 256}, true, {300, 400}, {300, 400, 840, 656}},
      {"placed left of the screen", {240, 100, 1680, 940}, {540, 256}, true, {-144, 400}, {0, 400, 540, 656}},
      {"placed past the bottom right", {}, {360, 360}, true, {1800, 900}, {1560, 680, 1920, 1040}},
      {"larger than the work area", {240, 100, 1680, 940}, {2000, 1200}, false, {}, {0, 0, 2000, 1200}},
  };
  for (const Case& c : cases) {
    const RECT r = OpeningRect(c.size, c.placed ? &c.at : nullptr, c.owner, work);
    EXPECT_EQ(r, c.expected) << c.what << ": got " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
}

// The hook a display backend gets.
struct RecordingBackend : HeadlessBackend {
  std::vector<std::string> events;
  void OnCreate(HWND) override { events.push_back("create"); }
  void OnShow(HWND, bool v) override { events.push_back(v ? "show" : "hide"); }
  // Only the left edge is recorded, which is enough to tell the move in the test below from any
  // other.
  void OnMove(HWND, const RECT& r) override { events.push_back("move " + std::to_string(r.left)); }
  void OnDestroy(HWND) override { events.push_back("destroy"); }
};

TEST(Backend, IsToldAboutEveryVisibleChange) {
  // The test keeps its own reference, so the events can still be read after the backend has been
  // taken out.
  auto backend = std::make_shared<RecordingBackend>();
  SetWindowBackend(backend);
  {
    LogWindow w;
    ASSERT_TRUE(w.Create());
    ShowWindow(w.hwnd, SW_SHOWNA);
    SetWindowPos(w.hwnd, nullptr, 7, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    DestroyWindow(w.hwnd);
  }
  // Takes the recorder out again, so that windows of later tests do not report to it.
  SetWindowBackend(nullptr);
  // Destroying a visible window reports it hidden first, so a backend sees hide before destroy
  // without any ShowWindow call.
  EXPECT_EQ(backend->events, (std::vector<std::string>{"create", "show", "move 7", "hide", "destroy"}));
}

}  // namespace
