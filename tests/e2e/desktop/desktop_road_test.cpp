// The road on a real display: the built program against the stand-in, driven by X input, its
// windows read back from the X server.
#include "DesktopRoadEnv.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

class DesktopRoad : public DesktopRoadEnv {};

TEST_F(DesktopRoad, StartsPaintsTheMainWindowAndASecondStartHandsOver) {
  const pid_t first = Launch();
  ASSERT_GT(first, 0);
  XWindow main = WaitForWindow("Dravik Speed", 1000, 60s);
  ASSERT_NE(main.id, 0u) << "no main window on the display";
  EXPECT_GE(main.height, 600);
  // Painted: the header, the panes and their texts give many colours; a window not drawn yet
  // is one flat colour.
  ScreenPicture shown;
  EXPECT_TRUE(WaitFor([&] { return (shown = Capture(main)).DistinctColours() > 30; }, 20s))
      << "the main window is not painted";
  Capture(main, "main-window");

  // Started again from the same folder: the copy hands over to the running one and ends.
  const pid_t second = Launch();
  ASSERT_GT(second, 0);
  EXPECT_EQ(WaitExit(second, 30s), 0) << "the second copy did not end by itself";
  EXPECT_TRUE(Running(first)) << "the running copy ended";
  EXPECT_EQ(FindWindow("Dravik Speed").id, main.id) << "the main window is gone";
}

TEST_F(DesktopRoad, SignsInWithTheKeyboardWatchesQuotesMoveAndQuitsBySigningOut) {
  const pid_t program = Launch();
  ASSERT_GT(program, 0);
  XWindow main = WaitForWindow("Dravik Speed", 1000, 60s);
  ASSERT_NE(main.id, 0u) << "no main window on the display";
  XWindow login = WaitForWindow("Sign in", 300, 30s);
  ASSERT_NE(login.id, 0u) << "a signed-out start shows no sign-in dialog";
  Capture(login, "sign-in-dialog");

  ASSERT_TRUE(ClickElement(login, "LAYOUT:XML_LOGIN_WND", "et_account"));
  ASSERT_TRUE(Type("demo"));
  ASSERT_TRUE(ClickElement(login, "LAYOUT:XML_LOGIN_WND", "et_pwd"));
  ASSERT_TRUE(Type("demo1234"));
  ASSERT_TRUE(ClickElement(login, "LAYOUT:XML_LOGIN_WND", "bt_login"));
  ASSERT_TRUE(WaitFor([&] { return !broker_->TradeToken().empty(); }, 30s)) << "the stand-in saw no sign-in";
  EXPECT_TRUE(WaitFor([&] { return FindWindow("Sign in").id == 0; }, 10s)) << "the dialog stayed open";
  ASSERT_TRUE(WaitFor([&] { return broker_->QuoteServer().SubscribedCodes().count("BTCUSD") > 0; }, 30s))
      << "the symbol pane asked for no BTCUSD quotes";

  // The market moves by itself: the symbol pane's prices on the screen change with it.
  const kit::CRect pane = ElementRect("LAYOUT:XML_MAIN_WND", "xSymbolWnd", main.width, main.height);
  ASSERT_FALSE(pane.IsRectEmpty());
  const ScreenPicture before = Capture(main, "signed-in");
  ScreenPicture now;
  EXPECT_TRUE(WaitFor([&] {
    now = Capture(main);
    return now.Differing(before, pane.left, pane.top, pane.right, pane.bottom) > 20;
  }, 15s)) << "the prices on the screen stand still";
  Capture(main, "quotes-moved");

  // Quitting: signed out, the sign-in dialog comes back, and closing it ends the program.
  ASSERT_TRUE(ClickElement(main, "LAYOUT:XML_MAIN_WND", "btn_acct"));
  XWindow account = WaitForWindow("Account", 200, 10s);
  ASSERT_NE(account.id, 0u) << "the account window did not open";
  Capture(account, "account-window");
  ASSERT_TRUE(ClickElement(account, "LAYOUT:XML_USER_INFO_WND", "btn_logout"));
  login = WaitForWindow("Sign in", 300, 20s);
  ASSERT_NE(login.id, 0u) << "signing out shows no sign-in dialog";
  Capture(login, "signed-out");
  ASSERT_TRUE(ClickElement(login, "LAYOUT:XML_LOGIN_WND", "bt_close"));
  EXPECT_EQ(WaitExit(program, 30s), 0) << "the program did not end";
  EXPECT_EQ(FindWindow("Dravik Speed").id, 0u) << "a window outlived the program";
}

}  // namespace
}  // namespace e2e
