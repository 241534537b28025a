// The main window on a real desktop: maximised and restored by its own buttons under a window
// manager, closed to a notification area and brought back by a second start, searched by typing
// on the chart, and its account pop-up closed by a click elsewhere after a dialog of its own. Real
// X input, pictures read back from the X server.
#include <fcntl.h>

#include <csignal>

#include "DesktopRoadEnv.h"

// After the program's headers: Xlib's macros (True, False, None) would rename their names.
#include <X11/Xlib.h>

namespace e2e {
namespace {

// A notification area for as long as it lives: the screen's system-tray selection held by a
// window of the test's own (the program's icon asks to dock and is left where it is).
class FakeTray {
 public:
  FakeTray() {
    display_ = XOpenDisplay(nullptr);
    if (!display_) return;
    const int screen = DefaultScreen(display_);
    window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, 1, 1, 0, 0, 0);
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
    XSetSelectionOwner(display_, XInternAtom(display_, name.c_str(), False), window_, CurrentTime);
    XSync(display_, False);
  }
  ~FakeTray() {
    if (display_) XCloseDisplay(display_);
  }
  bool Held() const { return display_ != nullptr; }

 private:
  Display* display_ = nullptr;
  Window window_ = 0;
};

class DesktopWindow : public DesktopRoadEnv {
 protected:
  // Whether the trading page shows within the limit: bars on the chart, and the symbol pane's
  // prices (drawn in the rise and fall colours, about 800 pixels for its three rows).
  bool PagesShown(const XWindow& w, std::chrono::milliseconds limit = WaitLimit()) {
    const kit::CRect pane = ElementRect("LAYOUT:XML_MAIN_WND", "xSymbolWnd", w.width, w.height);
    return ChartShowsBars(w, limit) && WaitFor([&] { return CandlePixels(Capture(w), pane) > 500; }, limit);
  }
  // Pure white pixels inside the rectangle: what an unpainted part of the window shows.
  static int WhitePixels(const ScreenPicture& pic, const kit::CRect& rc) {
    int n = 0;
    for (int y = std::max<int>(0, rc.top); y < std::min<int>(rc.bottom, pic.height); ++y)
      for (int x = std::max<int>(0, rc.left); x < std::min<int>(rc.right, pic.width); ++x) n += pic.At(x, y) == 0xFFFFFF;
    return n;
  }
};

TEST_F(DesktopWindow, MaximiseFillsTheScreenAndRestoreGivesTheSizeBack) {
  StartWindowManager();
  if (HasFatalFailure()) return;
  pid_t program = 0;
  const XWindow before = StartSignedIn(program);
  if (HasFatalFailure()) return;
  ASSERT_LT(before.width, 1900) << "the window opens smaller than the screen";
  ASSERT_TRUE(Painted(before));
  const ScreenPicture opened = Capture(before, "opened");

  ASSERT_TRUE(ClickElement(before, "LAYOUT:XML_MAIN_WND", "btn_app_max"));
  XWindow wide;
  ASSERT_TRUE(WaitFor([&] { return (wide = FindWindow("Dravik Speed")).width >= 1900; }, WaitLimit()))
      << "the window did not grow to the screen";
  // The part the window grew into is painted like the rest (dark theme: no white at all).
  const kit::CRect grown(before.width + 10, 60, wide.width - 10, wide.height - 60);
  ScreenPicture shown;
  EXPECT_TRUE(WaitFor([&] { return WhitePixels(shown = Capture(wide), grown) < grown.Width() * grown.Height() / 100; },
                      WaitLimit()))
      << "the area the window grew into stays unpainted";
  Capture(wide, "maximised");
  // Its layout follows: the symbol pane reaches down to the new bottom, over the place where the
  // status bar stood. Compared with the picture from before the maximise: the screen read again
  // now showed the same maximised window and differed only when a price had moved in between.
  const kit::CRect pane = ElementRect("LAYOUT:XML_MAIN_WND", "xSymbolWnd", wide.width, wide.height);
  EXPECT_GT(shown.Differing(opened, pane.left, pane.top, pane.right, pane.bottom), 0);

  // The restore button stands where the maximise button stood.
  ASSERT_TRUE(ClickElement(wide, "LAYOUT:XML_MAIN_WND", "btn_app_max"));
  XWindow back;
  EXPECT_TRUE(WaitFor([&] {
    back = FindWindow("Dravik Speed");
    return std::abs(back.width - before.width) <= 2 && std::abs(back.height - before.height) <= 2;
  }, WaitLimit())) << "restore left the window at " << back.width << "x" << back.height << ", it was " << before.width << "x"
           << before.height;
  Capture(back, "restored");
  QuitBySigningOut(back, program);
}

// Minimised with its own button and brought back through the desktop (the window manager, as a
// task bar does), the window shows its pages again, not an empty body under the header. Told by
// what the pages show, not by a picture from before the minimise: the sign-in fills the pages
// reply by reply, and such a picture taken early differed from any later one.
TEST_F(DesktopWindow, MinimisedAndBroughtBackByTheDesktopTheWindowShowsItsPagesAgain) {
  StartWindowManager();
  if (HasFatalFailure()) return;
  pid_t program = 0;
  const XWindow before = StartSignedIn(program);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(PagesShown(before)) << "the signed-in window never showed its chart and prices";
  Capture(before, "opened");

  ASSERT_TRUE(ClickElement(before, "LAYOUT:XML_MAIN_WND", "btn_app_min"));
  ASSERT_TRUE(WaitFor([&] { return FindWindow("Dravik Speed").id == 0; }, WaitLimit())) << "the window was not minimised";
  ASSERT_TRUE(XDoTool("windowactivate --sync " + std::to_string(before.id)));
  XWindow back;
  ASSERT_TRUE(WaitFor([&] { return (back = FindWindow("Dravik Speed")).id != 0; }, WaitLimit())) << "the window did not come back";
  EXPECT_TRUE(PagesShown(back)) << "brought back, the window shows no chart or no prices";
  Capture(back, "brought-back");
  QuitBySigningOut(back, program);
}

// Maximised, minimised and brought back through the desktop, the window comes back filling the
// screen as it left, and its restore button still gives the size it had before the maximise.
TEST_F(DesktopWindow, MaximisedMinimisedAndBroughtBackRestoreGivesTheSizeBeforeTheMaximise) {
  StartWindowManager();
  if (HasFatalFailure()) return;
  pid_t program = 0;
  const XWindow before = StartSignedIn(program);
  if (HasFatalFailure()) return;
  ASSERT_LT(before.width, 1900) << "the window opens smaller than the screen";
  ASSERT_TRUE(Painted(before));
  const ScreenPicture opened = Capture(before, "opened");

  ASSERT_TRUE(ClickElement(before, "LAYOUT:XML_MAIN_WND", "btn_app_max"));
  XWindow wide;
  ASSERT_TRUE(WaitFor([&] { return (wide = FindWindow("Dravik Speed")).width >= 1900; }, WaitLimit()))
      << "the window did not grow to the screen";
  ASSERT_TRUE(Painted(wide));
  Capture(wide, "maximised");
  ASSERT_TRUE(ClickElement(wide, "LAYOUT:XML_MAIN_WND", "btn_app_min"));
  ASSERT_TRUE(WaitFor([&] { return FindWindow("Dravik Speed").id == 0; }, WaitLimit())) << "the window was not minimised";
  ASSERT_TRUE(XDoTool("windowactivate --sync " + std::to_string(wide.id)));
  XWindow back;
  ASSERT_TRUE(WaitFor([&] { return (back = FindWindow("Dravik Speed")).id != 0; }, WaitLimit())) << "the window did not come back";
  EXPECT_GE(back.width, 1900) << "brought back, the maximised window no longer fills the screen";
  // Laid out at that size: painted to its edges, as when it was maximised (dark theme: no white).
  const kit::CRect beyond(before.width + 10, 60, back.width - 10, back.height - 60);
  EXPECT_TRUE(WaitFor([&] { return WhitePixels(Capture(back), beyond) < beyond.Width() * beyond.Height() / 100; }, WaitLimit()))
      << "brought back, the window is laid out smaller than it stands";
  Capture(back, "brought-back");

  // The restore button stands where the maximise button stood.
  ASSERT_TRUE(ClickElement(back, "LAYOUT:XML_MAIN_WND", "btn_app_max"));
  XWindow restored;
  EXPECT_TRUE(WaitFor([&] {
    restored = FindWindow("Dravik Speed");
    return std::abs(restored.width - before.width) <= 2 && std::abs(restored.height - before.height) <= 2;
  }, WaitLimit())) << "restore left the window at " << restored.width << "x" << restored.height << ", it was "
           << before.width << "x" << before.height;
  // Laid out and painted at that size: the window's own buttons stand at its right edge as when
  // it opened (until the program paints, the screen shows the left part of the wide window).
  const kit::CRect min = ElementRect("LAYOUT:XML_MAIN_WND", "btn_app_min", restored.width, restored.height);
  const kit::CRect close = ElementRect("LAYOUT:XML_MAIN_WND", "btn_app_close", restored.width, restored.height);
  const kit::CRect buttons(min.left, min.top, close.right, close.bottom);
  ASSERT_FALSE(buttons.IsRectEmpty());
  EXPECT_TRUE(WaitFor([&] {
    return Capture(restored).Differing(opened, buttons.left, buttons.top, buttons.right, buttons.bottom) == 0;
  }, WaitLimit())) << "the restored window's buttons are not where it opened with them";
  Capture(restored, "restored");
  QuitBySigningOut(restored, program);
}

TEST_F(DesktopWindow, ClosingWithATrayHidesTheWindowAndKeepsTheProgram) {
  pid_t program = 0;
  XWindow main;
  {
    FakeTray tray;
    ASSERT_TRUE(tray.Held());
    main = StartSignedIn(program);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Painted(main));
    Capture(main, "signed-in");
    ASSERT_TRUE(ClickElement(main, "LAYOUT:XML_MAIN_WND", "btn_app_close"));
    ASSERT_TRUE(WaitFor([] { return FindWindow("Dravik Speed").id == 0; }, WaitLimit())) << "closing did not hide the window";
    EXPECT_TRUE(Running(program)) << "with a tray, closing keeps the program running";
  }
}

// No notification area on this desktop: a hidden window could never be reached again.
TEST_F(DesktopWindow, ClosingWithoutATrayEndsTheProgram) {
  StartWindowManager();
  if (HasFatalFailure()) return;
  pid_t program = 0;
  const XWindow main = StartSignedIn(program);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(ClickElement(main, "LAYOUT:XML_MAIN_WND", "btn_app_close"));
  EXPECT_EQ(WaitExit(program, WaitLimit()), 0) << "without a tray, closing left the program running out of reach";
}

TEST_F(DesktopWindow, ASecondStartBringsBackTheWindowHiddenToTheTray) {
  StartWindowManager();
  if (HasFatalFailure()) return;
  pid_t program = 0;
  FakeTray tray;
  ASSERT_TRUE(tray.Held());
  const XWindow main = StartSignedIn(program);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(ClickElement(main, "LAYOUT:XML_MAIN_WND", "btn_app_close"));
  ASSERT_TRUE(WaitFor([] { return FindWindow("Dravik Speed").id == 0; }, WaitLimit())) << "closing did not hide the window";

  // Started again, the copy hands over to the running one, which shows its window again.
  const pid_t second = Launch();
  ASSERT_GT(second, 0);
  EXPECT_EQ(WaitExit(second, WaitLimit()), 0) << "the second copy did not end by itself";
  XWindow back;
  EXPECT_TRUE(WaitFor([&] { return (back = FindWindow("Dravik Speed")).id != 0; }, WaitLimit()))
      << "a second start did not bring the hidden window back";
  if (back.id != 0) {
    EXPECT_TRUE(Painted(back, WaitLimit())) << "the window came back unpainted";
    Capture(back, "shown-again");
    QuitBySigningOut(back, program);
  }
}

// The account pop-up keeps the focus it takes back from its picture dialog (the window manager
// gives it to the main window when the dialog goes, a moment later), and a click elsewhere then
// closes it as it does before any dialog.
TEST_F(DesktopWindow, TheAccountPopUpClosesOnAClickElsewhereAfterItsPictureDialog) {
  StartWindowManager();
  if (HasFatalFailure()) return;
  pid_t program = 0;
  const XWindow main = StartSignedIn(program);
  if (HasFatalFailure()) return;
  const XWindow account =
      OpenByClick([&] { return ClickElement(main, "LAYOUT:XML_MAIN_WND", "btn_acct"); }, "Account", 200, WaitLimit());
  ASSERT_NE(account.id, 0u) << "the account pop-up did not open, or was never drawn";
  const XWindow picture = OpenByClick(
      [&] { return ClickElement(account, "LAYOUT:XML_USER_INFO_WND", "btn_edit_avatar"); }, "Profile picture", 200,
      WaitLimit());
  ASSERT_NE(picture.id, 0u) << "the picture dialog did not open, or was never drawn";
  Capture(picture, "picture-dialog");
  // Its close button (id 2, nameless), where the dialog's layout puts it.
  kit::CRect close;
  {
    kit::SHostDialog host("LAYOUT:XML_MODIFY_PROTRAIT_DLG");
    ASSERT_TRUE(Kit().Open(host));
    win::SetWindowPos(host.GetHwnd(), nullptr, 0, 0, picture.width, picture.height, win::SWP_NOMOVE | win::SWP_NOZORDER);
    host.UpdateLayout();
    if (kit::SWindow* button = host.FindChildByID(2)) close = button->GetWindowRect();
    host.DestroyWindow();
  }
  ASSERT_TRUE(ClickIn(picture, close));
  ASSERT_TRUE(WaitFor([] { return FindWindow("Profile picture").id == 0; }, WaitLimit())) << "the dialog stayed";
  EXPECT_TRUE(WaitForFocus(account)) << "the account pop-up did not get the focus back from its dialog";
  ASSERT_NE(FindWindow("Account").id, 0u) << "the account pop-up closed with its dialog";
  Capture(main, "after-dialog");

  // The empty list of positions, far from the pop-up.
  const XWindow shown = FindWindow("Account");
  const ScreenPicture lastLook = ReadScreen(shown);
  const kit::CRect bills = ElementRect("LAYOUT:XML_MAIN_WND", "tb_his", main.width, main.height);
  ASSERT_TRUE(ClickAt(main, bills.CenterPoint().x, bills.bottom - 20));
  EXPECT_TRUE(WaitFor([] { return FindWindow("Account").id == 0; }, WaitLimit()))
      << "a click on the main window left the account pop-up open";
  // The screen keeps the pop-up's pixels until the main window draws where it stood; the
  // sign-out below opens the same pop-up there again and would find nothing new drawn.
  EXPECT_TRUE(WaitFor([&] { return ReadScreen(shown).Differing(lastLook, 0, 0, shown.width, shown.height) >
                                   shown.width * shown.height / 8; }, WaitLimit()))
      << "the main window never drew where the account pop-up stood";
  Capture(main, "clicked-elsewhere");
  QuitBySigningOut(main, program);
}

TEST_F(DesktopWindow, TypingOnTheChartSearchesWithTheLettersInOrder) {
  pid_t program = 0;
  const XWindow main = StartSignedIn(program);
  if (HasFatalFailure()) return;
  ASSERT_EQ(broker_->QuoteServer().SubscribedCodes().count("GBPUSD"), 0u) << "GBPUSD is on screen already";
  const kit::CRect chart = ElementRect("LAYOUT:XML_MAIN_WND", "xChartWnd", main.width, main.height);
  ASSERT_TRUE(ClickIn(main, chart));
  ASSERT_TRUE(Type("gbp"));
  const XWindow search = WaitForWindow("Search", 100, WaitLimit());
  ASSERT_NE(search.id, 0u) << "typing on the chart opened no search";
  Capture(search, "search-typed");
  ASSERT_TRUE(XDoTool("key Return"));
  // Enter chose a row: the box is gone, and what stays subscribed is the chart's, not a row's.
  EXPECT_TRUE(WaitFor([] { return FindWindow("Search").id == 0; }, WaitLimit())) << "Enter did not reach the search box";
  EXPECT_TRUE(WaitFor([&] { return broker_->QuoteServer().SubscribedCodes().count("GBPUSD") > 0; }, WaitLimit()))
      << "\"gbp\" did not find GBPUSD";
  Capture(main, "gbpusd-charted");
  QuitBySigningOut(main, program);
}

}  // namespace
}  // namespace e2e
