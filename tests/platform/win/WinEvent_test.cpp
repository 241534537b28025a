// Change notices: what a window-event hook is told of the thread's top-level windows, and the
// work area's change as the desktop tells it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "platform/win/Message.h"
#include "platform/win/System.h"
#include "platform/win/Window.h"
#include "platform/win/WindowBackend.h"
#include "tests/platform/win/TestWindows.h"

using namespace win;
using wintest::LogWindow;

namespace {

// One notice as the hook received it. Comparing two vectors of these checks the events, the
// windows and their order together.
struct Told {
  DWORD event;
  HWND hwnd;
  bool operator==(const Told&) const = default;
};

// Keeps a hook set for the length of each test. Notices pile up in told_ until Take is called, so
// a test calls Take once after its set-up to drop the notices that creating and showing windows
// caused.
class WinEventTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hook_ = SetWinEventHook([this](DWORD event, HWND hwnd) { told_.push_back({event, hwnd}); });
    ASSERT_NE(hook_, 0);
  }
  // The hook's callback holds this, so it has to be removed before the fixture is destroyed. A
  // test may already have unhooked it; the result is ignored here for that reason.
  void TearDown() override { UnhookWinEvent(hook_); }
  // Hands over what was gathered and leaves told_ empty, so the next call returns only what came
  // in between.
  std::vector<Told> Take() { return std::exchange(told_, {}); }

  HWINEVENTHOOK hook_ = 0;
  std::vector<Told> told_;
};

TEST_F(WinEventTest, EachChangeToATopLevelWindowIsToldOnceAfterIt) {
  LogWindow a, b;
  ASSERT_TRUE(a.Create(nullptr, WS_POPUP, 0, RECT{0, 0, 100, 50}));
  ASSERT_TRUE(b.Create(nullptr, WS_POPUP, 0, RECT{200, 0, 300, 50}));
  // SW_SHOWNA shows without activating, which leaves the foreground change to the "activated"
  // case.
  ShowWindow(a.hwnd, SW_SHOWNA);
  ShowWindow(b.hwnd, SW_SHOWNA);
  Take();
  struct Case {
    const char* name;
    std::function<void()> change;
    std::vector<Told> told;
  };
  // The cases share two windows and run in order, each from the state the last one left. The
  // second move to 5,6 is silent only because the first put the window there, "raised" needs b to
  // start above a, and "shown" needs b hidden just before.
  const Case cases[] = {
      {"moved", [&] { SetWindowPos(a.hwnd, nullptr, 5, 6, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE); },
       {{EVENT_OBJECT_LOCATIONCHANGE, a.hwnd}}},
      {"sized", [&] { SetWindowPos(a.hwnd, nullptr, 0, 0, 120, 60, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE); },
       {{EVENT_OBJECT_LOCATIONCHANGE, a.hwnd}}},
      {"placed where it is: nothing",
       [&] { SetWindowPos(a.hwnd, nullptr, 5, 6, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE); }, {}},
      {"raised", [&] { SetWindowPos(a.hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE); },
       {{EVENT_OBJECT_REORDER, a.hwnd}}},
      {"raised while on top: nothing",
       [&] { SetWindowPos(a.hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE); }, {}},
      {"hidden", [&] { ShowWindow(b.hwnd, SW_HIDE); }, {{EVENT_OBJECT_HIDE, b.hwnd}}},
      {"shown", [&] { ShowWindow(b.hwnd, SW_SHOWNA); }, {{EVENT_OBJECT_SHOW, b.hwnd}}},
      {"disabled", [&] { EnableWindow(a.hwnd, FALSE); }, {{EVENT_OBJECT_STATECHANGE, a.hwnd}}},
      {"enabled", [&] { EnableWindow(a.hwnd, TRUE); }, {{EVENT_OBJECT_STATECHANGE, a.hwnd}}},
      {"activated", [&] { SetActiveWindow(b.hwnd); }, {{EVENT_SYSTEM_FOREGROUND, b.hwnd}}},
      {"minimised", [&] { ShowWindow(a.hwnd, SW_SHOWMINNOACTIVE); }, {{EVENT_OBJECT_LOCATIONCHANGE, a.hwnd}}},
      {"deactivated: none is active", [&] { SetActiveWindow(nullptr); }, {{EVENT_SYSTEM_FOREGROUND, nullptr}}},
  };
  for (const Case& c : cases) {
    c.change();
    const std::vector<Told> told = Take();
    // Comparing the sizes first makes a failure print both counts, which the true-or-false check
    // below cannot do.
    EXPECT_EQ(told.size(), c.told.size()) << c.name;
    if (told.size() == c.told.size()) {
      EXPECT_TRUE(told == c.told) << c.name;
    }
  }
  // Going away, a shown window is told hidden.
  const HWND gone = b.hwnd;
  // The "shown" case left b visible and the last case left no window active, so the hide is the
  // only notice expected.
  DestroyWindow(b.hwnd);
  EXPECT_TRUE(Take() == (std::vector<Told>{{EVENT_OBJECT_HIDE, gone}}));
}

TEST_F(WinEventTest, ChildWindowsOtherThreadsAndAnUnhookedProcAreNotTold) {
  LogWindow top, child;
  ASSERT_TRUE(top.Create(nullptr, WS_POPUP | WS_VISIBLE));
  ASSERT_TRUE(child.Create(top.hwnd, WS_CHILD | WS_VISIBLE, 0, RECT{0, 0, 10, 10}));
  Take();
  SetWindowPos(child.hwnd, nullptr, 3, 3, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ShowWindow(child.hwnd, SW_HIDE);
  EXPECT_TRUE(Take().empty()) << "a child window's change";

  // Another thread's window is that thread's business.
  std::thread other([] {
    // The window lives and dies inside this thread, so its creation, showing, move and destruction
    // all happen away from the hooking thread.
    LogWindow w;
    w.Create(nullptr, WS_POPUP);
    ShowWindow(w.hwnd, SW_SHOWNA);
    SetWindowPos(w.hwnd, nullptr, 9, 9, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  });
  // Joining first means all of that is over before told_ is read, so an empty result is not just
  // an early look.
  other.join();
  EXPECT_TRUE(Take().empty()) << "another thread's window";

  ASSERT_TRUE(UnhookWinEvent(hook_));
  EXPECT_FALSE(UnhookWinEvent(hook_)) << "unhooked twice";
  SetWindowPos(top.hwnd, nullptr, 30, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_TRUE(Take().empty()) << "an unhooked proc";
  // An empty function gets 0, the same value SetUp takes as a failure to hook.
  EXPECT_EQ(SetWinEventHook({}), 0) << "no proc, no hook";
}

// The desktop's work area changes (a panel came): every top-level window is told, once the
// change is made, and reads the new area.
TEST(WorkArea, AChangeIsPostedToEveryTopLevelWindow) {
  auto backend = std::make_shared<HeadlessBackend>();
  SetWindowBackend(backend);
  // The area's top edge goes from 0 to 32 while the bottom stays at 1040, so the usable height
  // drops from 1040 to 1008.
  const RECT panel{0, 32, 1920, 1040};
  std::vector<RECT> seen;
  // The area is read inside the handler, at delivery, so an entry shows what a window would find
  // when told. Returning false lets DefWindowProc handle the message as well.
  auto handler = [&](HWND, UINT m, WPARAM wp, LPARAM, LRESULT*) {
    if (m == WM_SETTINGCHANGE && wp == SPI_SETWORKAREA) seen.push_back(GetWorkArea());
    return false;
  };
  LogWindow shown, hidden, child;
  shown.handler = hidden.handler = child.handler = handler;
  ASSERT_TRUE(shown.Create(nullptr, WS_POPUP | WS_VISIBLE));
  ASSERT_TRUE(hidden.Create(nullptr, WS_POPUP));
  ASSERT_TRUE(child.Create(shown.hwnd, WS_CHILD | WS_VISIBLE, 0, RECT{0, 0, 10, 10}));
  // This equals the area already in force, so it must post nothing; the pump gives a wrong notice
  // the chance to arrive.
  backend->SetScreen(SIZE{1920, 1080}, RECT{0, 0, 1920, 1040});
  PumpPendingMessages();
  EXPECT_TRUE(seen.empty()) << "the same area again is no change";
  backend->SetScreen(SIZE{1920, 1080}, panel);
  PumpPendingMessages();
  // Two equal entries stand for shown and hidden; a third would mean that the child was told or a
  // window was told twice.
  EXPECT_EQ(seen, (std::vector<RECT>{panel, panel})) << "each top-level window once, shown or not, no child";
  SetWindowBackend(nullptr);
}

}  // namespace
