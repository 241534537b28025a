/*
 * Opens popup menus on a real display and works them with pointer and keyboard. TrackPopupMenu
 * blocks until the menu closes, so a test first queues its input with RunLater, and that step
 * waits in ShownMenu until the menu is drawn before it acts. The value TrackPopupMenu returns then
 * tells which item was taken.
 */
#include <atomic>
#include <chrono>
#include <thread>

#include "DisplayTestEnv.h"
#include "platform/win/Message.h"
#include "platform/kit/controls/SMenu.h"
#include "tests/support/WaitLimit.h"

namespace gtk::test {
namespace {

// Holds an open host window, a loaded menu and a guard thread that closes the menu if the input
// never ends it.
class RealMenuTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    // A skip in the base SetUp only leaves that function, so it has to be asked for here before
    // the driver is used.
    if (IsSkipped()) return;
    ASSERT_NE(driver->Open(host), nullptr);
    ASSERT_TRUE(WaitDrawn(host.GetHwnd()));
    ASSERT_TRUE(menu.LoadMenu("SMenu:kit_demo"));
    // The user works in the window: it has the keyboard.
    ClickAt(ScreenCenter(host.GetRoot()));
    backend->WaitForDisplay([] { return false; }, 200);
    guard = std::thread([this] {
      for (const auto end = std::chrono::steady_clock::now() + dravik_test::WaitLimit();
           !done && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (!done && menuHwnd.load()) {
        rescued = true;  // the input was lost
        win::PostMessage(menuHwnd.load(), win::WM_CLOSE, 0, 0);
      }
    });
  }
  void TearDown() override {
    EXPECT_FALSE(rescued) << "the menu had to be closed from outside";
    // Set before the join, or the guard would go on until its limit. After a skipped SetUp there
    // is no thread to join.
    done = true;
    if (guard.joinable()) guard.join();
    if (host.GetHwnd()) host.DestroyWindow();
    DisplayTest::TearDown();
  }
  // Searches the newest popup only: once a sub-menu is open, its items are found and not those of
  // its parent. A popup must be open.
  kit::SWindow* Item(int id) { return kit::SMenu::GetActivePopup()->FindChildByID(id); }
  // Waits for the newest open menu to be on the screen.
  kit::SHostWnd* ShownMenu(size_t depth) {
    backend->WaitForDisplay(
        [&] {
          kit::SHostWnd* m = kit::SMenu::GetActivePopup();
          // Noted at every poll, so that the guard has a window to close even if the wanted depth
          // is never reached.
          if (m) menuHwnd = m->GetHwnd();
          return m && Depth() == depth && backend->DrawCount(m->GetHwnd()) > 0;
        },
        5000);
    return kit::SMenu::GetActivePopup();
  }
  // Counts the top-level windows that belong to a kit host, less the test's own: host, menu and
  // sub-menu give 3 - 1 = 2. The host must be open, as the unsigned result would wrap below zero.
  static size_t Depth() {
    size_t n = 0;
    for (win::HWND h : win::GetTopLevelWindows()) n += kit::SHostWnd::FromHwnd(h) != nullptr;
    return n - 1;  // the host
  }
  kit::SHostWnd host{R"(<SOUI size="200,100"><root/></SOUI>)"};
  kit::SMenu menu;
  std::thread guard;
  std::atomic<bool> done{false};
  std::atomic<bool> rescued{false};
  std::atomic<win::HWND> menuHwnd{nullptr};
};

TEST_F(RealMenuTest, ClickChoosesAnItem) {
  driver->RunLater([&] {
    ASSERT_NE(ShownMenu(1), nullptr);
    ClickAt(ScreenCenter(Item(101)));
  });
  EXPECT_EQ(menu.TrackPopupMenu(0, 400, 300, host.GetHwnd()), 101);
  EXPECT_EQ(kit::SMenu::GetActivePopup(), nullptr);
  EXPECT_EQ(backend->NativeWindowCount(), 1u) << "a menu window is left on the screen";
}

TEST_F(RealMenuTest, HoverOpensTheSubMenuAndEscapeFromTheKeyboardCloses) {
  driver->RunLater([&] {
    ASSERT_NE(ShownMenu(1), nullptr);
    const win::POINT p = ScreenCenter(Item(106));
    XDo("mousemove " + std::to_string(p.x) + " " + std::to_string(p.y));
    ASSERT_NE(ShownMenu(2), nullptr) << "no sub-menu on hover";
    // Item 302 is looked up after the second menu is shown, because it belongs to the sub-menu.
    ClickAt(ScreenCenter(Item(302)));
  });
  EXPECT_EQ(menu.TrackPopupMenu(0, 400, 300, host.GetHwnd()), 302);
  driver->RunLater([&] {
    ASSERT_NE(ShownMenu(1), nullptr);
    XDo("key Escape");
  });
  // 0 stands for a menu closed without a choice.
  EXPECT_EQ(menu.TrackPopupMenu(0, 400, 300, host.GetHwnd()), 0);
  EXPECT_EQ(backend->NativeWindowCount(), 1u);
}

// Another program destroys the open menu's window: the desktop never closes a menu, so it stays
// open on the screen and still takes its choice.
TEST_F(RealMenuTest, AMenuDestroyedByAnotherProgramComesBackAndTakesTheChoice) {
  driver->RunLater([&] {
    kit::SHostWnd* shown = ShownMenu(1);
    ASSERT_NE(shown, nullptr);
    const win::HWND h = shown->GetHwnd();
    // The win handle stays the same while the native window is replaced, so the old native id is
    // kept to tell the new window from the destroyed one.
    const unsigned long before = backend->NativeWindowId(h);
    ASSERT_TRUE(DestroyedByAnotherProgram(before));
    ASSERT_TRUE(WaitShownAgain(h, before)) << "the menu is not on the screen again";
    ClickAt(ScreenCenter(Item(101)));
  });
  EXPECT_EQ(menu.TrackPopupMenu(0, 400, 300, host.GetHwnd()), 101);
  EXPECT_EQ(backend->NativeWindowCount(), 1u) << "a menu window is left on the screen";
}

}  // namespace
}  // namespace gtk::test
