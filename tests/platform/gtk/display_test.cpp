/*
 * Runs kit windows and modal dialogs on a real display and checks both directions: what the kit
 * paints reaches the screen, and real clicks, keys and close requests reach the kit. The tests
 * share the fixture's driver, which opens windows, and its backend, which serves the display and
 * reads back pixels. Display work is asynchronous, so a test waits for a window to be drawn before
 * it clicks on it or reads its pixels.
 */
#include <thread>

#include "DisplayTestEnv.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/Surface.h"
#include "platform/kit/RenderGfx.h"
#include "platform/kit/SHostDialog.h"
#include "platform/win/Input.h"
#include "platform/win/Message.h"
#include "tests/support/WaitLimit.h"

#include <gtk/gtk.h>

// GTK keeps some allocations for the process's life; the drawing layer already owns the
// suppression hook, so this program points LeakSanitizer at a file of its own.
extern "C" const char* __lsan_default_options() {
  // Static because the returned pointer is used after this function has returned.
  static char option[1024];
  return dravik_test::SuppressionsOption(option, "tests/platform/gtk/data/lsan.supp");
}

namespace gtk::test {
namespace {

constexpr const char* kLayout = "LAYOUT:XML_KIT_DIALOG";

TEST_F(DisplayTest, WindowFromLayoutAppearsAndTakesARealClick) {
  kit::SHostWnd host(kLayout);
  win::HWND h = driver->Open(host);
  ASSERT_NE(h, nullptr);
  ASSERT_NE(backend->NativeWindowId(h), 0u) << "no real window for the host";
  ASSERT_TRUE(WaitDrawn(h)) << "the window was never drawn";

  std::vector<std::string> commands;
  host.OnEvent(kit::EVT_CMD, "", [&](kit::EventArgs* e) {
    commands.push_back(e->nameFrom);
    return true;
  });
  ASSERT_TRUE(ClickAt(ScreenCenter(host.FindChildByName("btn_custom"))));
  EXPECT_TRUE(backend->WaitForDisplay([&] { return !commands.empty(); }, dravik_test::WaitLimitMs())) << "the click never arrived";
  EXPECT_EQ(commands, std::vector<std::string>{"btn_custom"});

  // A label takes the click but fires nothing.
  ASSERT_TRUE(ClickAt(ScreenCenter(host.FindChildByName("msgTitle"))));
  // A command that must not come cannot be waited for, so the display gets 300 ms to deliver a
  // wrong one. The count then still has to be the 1 left by the button.
  backend->WaitForDisplay([] { return false; }, 300);
  EXPECT_EQ(commands.size(), 1u);
  host.DestroyWindow();
  EXPECT_EQ(backend->NativeWindowCount(), 0u);
}

TEST_F(DisplayTest, RealWindowShowsWhatTheHeadlessRenderingShows) {
  gfx::Surface expected;
  {
    // The same layout is painted without the display to get the reference picture. This host is
    // destroyed before the display backend is put back, so its whole life is spent on the headless
    // one.
    win::SetWindowBackend(nullptr);  // headless
    kit::SHostWnd host(kLayout);
    ASSERT_NE(driver->Open(host), nullptr);
    host.PaintAll();
    // The clone keeps the pixels once this host and its back buffer are gone.
    expected = host.GetBackBuffer()->Surface().Clone();
    host.DestroyWindow();
    win::SetWindowBackend(backend);
  }
  kit::SHostWnd host(kLayout);
  win::HWND h = driver->Open(host);
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(WaitDrawn(h));
  gfx::Surface shown;
  ASSERT_TRUE(backend->ReadScreenPixels(h, &shown));
  std::string why;
  EXPECT_TRUE(gfx::ImagesMatch(expected, shown, 2, 0, &why)) << why;
  // A reason is filled in when the pictures differ, and then the screen's pixels are kept for
  // inspection.
  if (!why.empty()) gfx::SavePng(shown, std::string(DRAVIK_BINARY_DIR) + "/gtk_screenshot_failed.png");
  host.DestroyWindow();
}

TEST_F(DisplayTest, RepaintAfterAChangeReachesTheScreen) {
  kit::SHostWnd host(kLayout);
  win::HWND h = driver->Open(host);
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(WaitDrawn(h));
  kit::SWindow* title = host.FindChildByName("msgTitle");
  gfx::Surface before;
  ASSERT_TRUE(backend->ReadScreenPixels(h, &before));
  // Taken after the first drawing and before the change, so the later wait asks for a new draw and
  // is not satisfied by the old one.
  const int draws = backend->DrawCount(h);
  // Invalidation from a worker thread comes through the main context.
  title->SetWindowText(L"Changed title text");
  // The join blocks the main thread, so the invalidation has to return without waiting for the
  // main loop to run.
  std::thread([h] { win::InvalidateRect(h, nullptr, FALSE); }).join();
  ASSERT_TRUE(WaitDrawn(h, draws));
  gfx::Surface after;
  ASSERT_TRUE(backend->ReadScreenPixels(h, &after));
  // A difference from the old picture shows that the screen changed; the comparison with a fresh
  // paint below shows that it changed to the right content.
  EXPECT_FALSE(gfx::ImagesMatch(before, after, 2)) << "the new text never reached the screen";
  host.PaintAll();
  std::string why;
  EXPECT_TRUE(gfx::ImagesMatch(host.GetBackBuffer()->Surface(), after, 2, 0, &why)) << why;
  host.DestroyWindow();
}

TEST_F(DisplayTest, TypingOnTheRealKeyboardFillsTheFocusedEdit) {
  kit::SHostWnd host(kLayout);
  win::HWND h = driver->Open(host);
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(WaitDrawn(h));
  kit::SWindow* edit = host.FindChildByName("et_input");
  ASSERT_TRUE(ClickAt(ScreenCenter(edit)));
  // Keys go to the focused control, so typing starts only once the click has moved the focus.
  ASSERT_TRUE(backend->WaitForDisplay([&] { return host.GetFocus() == edit; }, dravik_test::WaitLimitMs())) << "the edit took no focus";
  ASSERT_TRUE(XDo("type --delay 30 'Ab1!x'"));
  EXPECT_TRUE(backend->WaitForDisplay([&] { return edit->GetWindowText() == L"Ab1!x"; }, dravik_test::WaitLimitMs()))
      << "edit holds \"" << std::string(edit->GetWindowText().begin(), edit->GetWindowText().end()) << "\"";
  host.DestroyWindow();
}

TEST_F(DisplayTest, ClosingTheRealDialogEndsItsModalLoopWithoutADanglingWindow) {
  kit::SHostDialog dlg(kLayout);
  win::HWND seen = nullptr;
  bool closedAsked = false;
  // Queued beforehand because DoModal does not return until the dialog ends; the callback runs
  // inside its loop, when the dialog has a window.
  driver->RunLater([&] {
    seen = dlg.GetHwnd();
    ASSERT_TRUE(WaitDrawn(seen));
    // What the window manager's close button does.
    gtk_window_close(GTK_WINDOW(backend->NativeWidget(seen)));
    closedAsked = true;  // the modal loop itself must now run the display's close
  });
  const win::INT_PTR result = dlg.DoModal();
  EXPECT_TRUE(closedAsked);
  EXPECT_EQ(result, win::IDCANCEL);
  // The handle was saved while the dialog was open, so it can still be asked about after the
  // window is gone.
  EXPECT_FALSE(win::IsWindow(seen));
  EXPECT_EQ(backend->NativeWidget(seen), nullptr);
  EXPECT_EQ(backend->NativeWindowCount(), 0u);
  // Late display events and invalidations for the gone window find nothing to touch.
  std::thread([seen] { win::InvalidateRect(seen, nullptr, FALSE); }).join();
  backend->WaitForDisplay([] { return false; }, 200);
}

TEST_F(DisplayTest, OwnerDestroyedDuringTheDialogsModalLoopTakesTheDialogAlong) {
  kit::SHostWnd owner(kLayout);
  win::HWND ownerHwnd = driver->Open(owner);
  ASSERT_NE(ownerHwnd, nullptr);
  kit::SHostDialog dlg(kLayout);
  win::HWND dialogHwnd = nullptr;
  driver->RunLater([&] {
    dialogHwnd = dlg.GetHwnd();
    WaitDrawn(dialogHwnd);
    EXPECT_FALSE(win::IsWindowEnabled(ownerHwnd)) << "the owner stays usable under its modal dialog";
    // The user cannot close the disabled owner from the display while the dialog runs.
    gtk_window_close(GTK_WINDOW(backend->NativeWidget(ownerHwnd)));
    // Time for the close request to be handled, so that the owner's survival below means it was
    // refused and not merely still pending.
    backend->WaitForDisplay([] { return false; }, 200);
    EXPECT_TRUE(win::IsWindow(ownerHwnd));
    // Destroying the owner from inside the dialog's loop must also end that loop: DoModal returns
    // IDCANCEL, both handles are dead and no native window remains.
    win::DestroyWindow(ownerHwnd);
  });
  const win::INT_PTR result = dlg.DoModal(ownerHwnd);
  EXPECT_EQ(result, win::IDCANCEL);
  EXPECT_FALSE(win::IsWindow(dialogHwnd));
  EXPECT_FALSE(win::IsWindow(ownerHwnd));
  EXPECT_EQ(backend->NativeWindowCount(), 0u);
  backend->WaitForDisplay([] { return false; }, 200);
}

}  // namespace
}  // namespace gtk::test
