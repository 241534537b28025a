/*
 * Drives the message loops on a real display with pointer input from outside the program and with
 * messages posted by other threads. The loops block the test's own thread, so what has to happen
 * during them is queued with RunLater beforehand or done by a helper thread. Two tests that could
 * block for good on a lost click also run a watchdog thread, which ends the loop once the wait
 * limit has passed. A WaitForDisplay whose condition is always false serves as a fixed pause that
 * lets late events arrive.
 */
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "DisplayTestEnv.h"
#include "platform/kit/SHostDialog.h"
#include "platform/win/Clock.h"
#include "platform/win/Input.h"
#include "platform/win/Message.h"
#include "tests/support/WaitLimit.h"

namespace gtk::test {
namespace {

using namespace std::chrono_literals;

// User plus system time of the whole process, all threads together, so only the difference of two
// calls says anything. With 1 s and 250000 us of user time and 500000 us of system time it gives
// 1.75.
double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

TEST_F(DisplayTest, RealClickEndsAModalDialogThroughItsOwnLoop) {
  kit::SHostDialog dlg("LAYOUT:XML_KIT_DIALOG");
  // Atomic because the queued step sets it while the timeout thread reads it. It stays null until
  // that step has run.
  std::atomic<win::HWND> hwnd{nullptr};
  driver->RunLater([&] {
    hwnd = dlg.GetHwnd();
    ASSERT_TRUE(WaitDrawn(dlg.GetHwnd()));
    ClickAt(ScreenCenter(dlg.FindChildByName("btn_ok")));  // served by RunModal from here on
  });
  // Should the click be lost, the dialog still ends, and the result says so.
  std::atomic<bool> done{false};
  std::thread timeout([&] {
    // Looks at done every 10 ms, so that the join after DoModal does not last the whole limit.
    for (const auto end = std::chrono::steady_clock::now() + dravik_test::WaitLimit();
         !done && std::chrono::steady_clock::now() < end;)
      std::this_thread::sleep_for(10ms);
    if (!done && hwnd.load()) win::PostMessage(hwnd.load(), win::WM_CLOSE, 0, 0);
  });
  const win::INT_PTR result = dlg.DoModal();
  done = true;
  timeout.join();
  EXPECT_EQ(result, win::IDOK);
  EXPECT_EQ(backend->NativeWindowCount(), 0u);
}

TEST_F(DisplayTest, OwnerOfARunningModalDialogTakesNoClicks) {
  int ownerClicks = 0;
  win::HWND owner = win::CreateWindowEx(0, "ModalOwner", "", win::WS_POPUP | win::WS_VISIBLE, 0, 0, 900, 700, nullptr,
                                        [&](win::HWND hw, win::UINT m, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
                                          if (m == win::WM_LBUTTONDOWN) ++ownerClicks;
                                          return win::DefWindowProc(hw, m, w, l);
                                        });
  ASSERT_TRUE(WaitDrawn(owner));
  kit::SHostDialog dlg("LAYOUT:XML_KIT_DIALOG");
  driver->RunLater([&] {
    ASSERT_TRUE(WaitDrawn(dlg.GetHwnd()));
    ClickAt({20, 20});  // the owner's corner, outside the dialog
    // Runs its full 300 ms. Without the pause a count of 0 could just mean that the click had not
    // arrived yet.
    backend->WaitForDisplay([] { return false; }, 300);
    EXPECT_EQ(ownerClicks, 0) << "the owner took a click while its modal dialog ran";
    EXPECT_TRUE(win::IsWindow(dlg.GetHwnd()));
    ClickAt(ScreenCenter(dlg.FindChildByName("btn_ok")));
  });
  EXPECT_EQ(dlg.DoModal(owner), win::IDOK);
  // The same point as before: now that the dialog has ended, the owner has to count this press.
  ClickAt({20, 20});
  EXPECT_TRUE(backend->WaitForDisplay([&] { return ownerClicks == 1; }, dravik_test::WaitLimitMs())) << "the owner stays deaf after the dialog";
  win::DestroyWindow(owner);
}

TEST_F(DisplayTest, IdleLoopSleepsAndWakesForAPostFromAnotherThread) {
  kit::SHostWnd host("LAYOUT:XML_KIT_DIALOG");
  ASSERT_NE(driver->Open(host), nullptr);
  ASSERT_TRUE(WaitDrawn(host.GetHwnd()));
  // Lets the work of the first frames finish, so that it is not counted as CPU time of the idle
  // loop.
  backend->WaitForDisplay([] { return false; }, 200);
  // Taken on the thread that will run the loop; asked for inside the poster it would name the
  // poster's thread.
  const win::DWORD ui = win::GetCurrentThreadId();
  const double cpuBefore = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  std::thread poster([ui] {
    std::this_thread::sleep_for(1s);
    // Run returns the WM_QUIT's wParam, and 7 cannot be mistaken for an ordinary exit with 0.
    win::PostThreadMessage(ui, win::WM_QUIT, 7, 0);
  });
  win::MessageLoop loop;
  const int code = loop.Run();
  poster.join();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = CpuSeconds() - cpuBefore;
  EXPECT_EQ(code, 7);
  // The post comes after 1 s, which leaves half a second for waking up. A loop that spun instead
  // of sleeping would use about 1 s of CPU and break the next limit.
  EXPECT_LT(wall, 1.5) << "the post did not wake the loop out of the display's wait";
  EXPECT_LT(cpu, 0.2) << "an idle loop used " << cpu << " s of CPU in " << wall << " s";
  host.DestroyWindow();
}

// The timer is due every 10 ms and its handler takes 15 ms, so the next tick is already due when
// the handler returns. The click gets through only if the loop turns to the display between ticks.
TEST_F(DisplayTest, AlwaysDueTimerDoesNotStarveTheDisplay) {
  win::UseManualClock(false);  // a timer that is really always due
  std::atomic<bool> clicked{false};
  win::HWND h = win::CreateWindowEx(0, "BusyProbe", "", win::WS_POPUP | win::WS_VISIBLE, 50, 50, 200, 100, nullptr,
                                    [&](win::HWND hw, win::UINT m, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
                                      if (m == win::WM_TIMER) std::this_thread::sleep_for(15ms);  // longer than its period
                                      if (m == win::WM_LBUTTONUP) {
                                        clicked = true;
                                        win::PostQuitMessage(0);
                                      }
                                      return win::DefWindowProc(hw, m, w, l);
                                    });
  ASSERT_TRUE(WaitDrawn(h));
  win::SetTimer(h, 1, 10);
  std::thread clicker([] {
    std::this_thread::sleep_for(300ms);
    // The middle of the window: 50 + 200 / 2 and 50 + 100 / 2.
    XDo("mousemove 150 100 click 1");
  });
  // The capture calls GetCurrentThreadId on the test's thread, before the guard starts, so the
  // quit goes to the thread that runs the loop.
  std::thread guard([ui = win::GetCurrentThreadId(), &clicked] {
    for (const auto end = std::chrono::steady_clock::now() + dravik_test::WaitLimit();
         !clicked && std::chrono::steady_clock::now() < end;)
      std::this_thread::sleep_for(10ms);
    if (!clicked) win::PostThreadMessage(ui, win::WM_QUIT, 1, 0);
  });
  win::MessageLoop loop;
  loop.Run();
  clicker.join();
  guard.join();
  EXPECT_TRUE(clicked) << "the click never got through between the timer messages";
  win::DestroyWindow(h);
  win::UseManualClock(true);
}

TEST_F(DisplayTest, PointerLeavingTheWindowsGivesMouseLeave) {
  int leaves = 0;
  win::HWND h = win::CreateWindowEx(0, "LeaveProbe", "", win::WS_POPUP | win::WS_VISIBLE, 50, 50, 200, 100, nullptr,
                                    [&](win::HWND hw, win::UINT m, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
                                      if (m == win::WM_MOUSEMOVE) {
                                        // A leave request is used up by the WM_MOUSELEAVE it
                                        // gives, so every move asks again.
                                        win::TRACKMOUSEEVENT tme{win::TME_LEAVE, hw, 0};
                                        win::TrackMouseEvent(&tme);
                                      }
                                      if (m == win::WM_MOUSELEAVE) ++leaves;
                                      return win::DefWindowProc(hw, m, w, l);
                                    });
  ASSERT_TRUE(WaitDrawn(h));
  // Both points lie within the window (50 to 250 across, 50 to 150 down), so moving between them
  // must not count as leaving.
  ASSERT_TRUE(XDo("mousemove 100 100 sleep 0.2 mousemove 120 110"));
  backend->WaitForDisplay([] { return false; }, 200);
  EXPECT_EQ(leaves, 0);
  ASSERT_TRUE(XDo("mousemove 900 700"));
  EXPECT_TRUE(backend->WaitForDisplay([&] { return leaves == 1; }, dravik_test::WaitLimitMs())) << "no WM_MOUSELEAVE";
  win::DestroyWindow(h);
}

}  // namespace
}  // namespace gtk::test
