// The program's shell in the running program against the stand-in: the autostart wait and a
// slow start, the tray, the guide bubbles, the periodic refreshes, the status bar's clock, the
// keys over the chart, the page-open command's dialog ending, and a quit that leaves nothing.
#include <dirent.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

#include <filesystem>

#include "AppTestEnv.h"
#include "account/AccountSession.h"
#include "account/AccountWindows.h"
#include "app/CSpalshDlg.h"
#include "app/ShellDialogs.h"
#include "app/XStatusWnd.h"
#include "base/AppMessages.h"
#include "base/TimeUtil.h"
#include "base/UserDataMgr.h"
#include "chart/BlockKLine.h"
#include "chartwnd/SChartWnd.h"
#include "ctrls/SGuild.h"
#include "ctrls/SShellNotifyIcon.h"
#include "ctrls/XGuildWnd.h"
#include "message/XNoviceDlgs.h"
#include "net/XNetClient.h"
#include "platform/gfx/Surface.h"
#include "platform/kit/RenderGfx.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SListView.h"
#include "platform/win/Input.h"
#include "platform/win/NotifyIcon.h"
#include "platform/win/WindowBackend.h"
#include "quicktrade/XDemoAcctDlg.h"
#include "quicktrade/XQuickTradeWnd.h"
#include "tests/net/api_fixture.h"
#include "tests/support/StandInBook.h"
#include "tests/support/WaitLimit.h"
#include "trade/CPositionDataMgr.h"
#include "trade/CQuickPositionDataMgr.h"
#include "wallet/XMsgBoxDeposit.h"

namespace apptest {
namespace {

using namespace std::chrono_literals;

class ShellTest : public AppEnv {
 protected:
  std::vector<std::string> Args(std::vector<std::string> more = {}) const {
    more.insert(more.begin(), (folder_ / "dravik").string());
    return more;
  }
  CDravikApp& StartApp() {
    CDravikApp& app = NewApp();
    EXPECT_EQ(Start(app), 1);
    return app;
  }
  static std::wstring Text(kit::SHostWnd& host, const char* name) {
    kit::SWindow* w = host.FindChildByName(name);
    return w ? w->GetWindowText() : std::wstring(L"<missing>");
  }
};

int ThreadCount() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

// Open files and sockets (the stand-in's event queues and pipes left aside: it runs in this
// process too).
int OpenFiles() {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const std::string target = std::filesystem::read_symlink(e.path(), ec).string();
    if (target.rfind("anon_inode:", 0) != 0 && target.rfind("pipe:", 0) != 0) ++n;
  }
  return n;
}

std::string FileNames() {
  std::string names;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    names += std::filesystem::read_symlink(e.path(), ec).string() + " ";
  }
  return names;
}

TEST_F(ShellTest, AnAutostartWaitsAMinuteWithoutHoldingTheThreadAndAnotherCopyHandsOver) {
  bool served = false, secondEnded = false, waitedOn = false;
  std::function<void()> whenSplash = [&] {
    if (!OpenHost<CSpalshDlg>()) return driver_->RunWhenIdle(whenSplash);
    driver_->Advance(1000ms);  // the splash's one-second start
  };
  driver_->RunLater([&] {
    served = true;  // the waiting copy still runs its messages
    CDravikApp& second = NewApp();
    secondEnded = second.InitInstance(Args({"-restart"})) == 0 && second.GetMainWnd() == nullptr;
    second.ExitInstance();
    driver_->Advance(59s);
    waitedOn = !OpenHost<CSpalshDlg>() && !AppServices::GetMainHwnd();
    driver_->Advance(1s);
    driver_->RunWhenIdle(whenSplash);
  });
  CDravikApp& first = NewApp();
  EXPECT_EQ(first.InitInstance(Args({"-autostart"})), 1) << "the start goes on after the minute";
  EXPECT_TRUE(served) << "the wait keeps the user-interface thread running";
  EXPECT_TRUE(secondEnded) << "a copy started meanwhile finds the first one and ends";
  EXPECT_TRUE(waitedOn) << "nothing starts before the minute is over";
  EXPECT_EQ(first.GetStartMode().mode, "3");
}

TEST_F(ShellTest, ASlowStartKeepsTheSplashTickingUntilTheRepliesCome) {
  // Held until the splash has been watched: a timed hold ran out under load while the watching
  // went on, and the start went on early.
  broker::Misbehaviour slow;
  slow.holdUntilReleased = true;
  slow.delayAfterCall = true;  // counted at the stand-in while its reply is held
  slow.delayPath = "/api/startup/init";
  broker_->SetMisbehaviour(slow);
  std::vector<std::wstring> texts;
  bool stillUp = false;
  std::function<void()> watch = [&] {
    CSpalshDlg* splash = OpenHost<CSpalshDlg>();
    if (!splash) return driver_->RunWhenIdle(watch);
    driver_->Advance(1000ms);  // the requests go out
    ASSERT_TRUE(PumpUntil([&] { return Calls("/api/startup/init") > 0; }));
    for (int i = 0; i < 3; ++i) {
      driver_->Advance(1000ms);
      driver_->PumpUntilIdle();  // inside the splash's loop: its timers run here
      texts.push_back(Text(*splash, "lb_text"));
    }
    stillUp = win::IsWindow(splash->GetHwnd()) && splash->IsInModalLoop();
    broker_->ReleaseHeldReplies();
  };
  driver_->RunWhenIdle(watch);
  CDravikApp& app = NewApp();
  ASSERT_EQ(app.InitInstance(Args()), 1) << "the held replies come and the start goes on";
  EXPECT_TRUE(stillUp) << "the splash waits for the held reply";
  ASSERT_EQ(texts.size(), 3u);
  const std::wstring base = CDravikApp::FormatText(L"5_97");
  for (const std::wstring& t : texts) EXPECT_EQ(t.rfind(base, 0), 0u);
  EXPECT_NE(texts[0], texts[1]) << "the waiting text moves every second";
  EXPECT_NE(texts[1], texts[2]);
  EXPECT_NE(app.GetMainWnd(), nullptr);
}

TEST_F(ShellTest, ClosingWhileSignedOutHidesToTheTrayWhichBringsTheWindowBackAndQuits) {
  CDravikApp& app = StartApp();
  XMainWnd* main = app.GetMainWnd();
  const win::HWND hwnd = main->GetHwnd();
  auto* tray = main->FindChildByName2<SShellNotifyIcon>("tray");
  ASSERT_NE(tray, nullptr);
  bool hidden = false, back = false;
  WhenSignInOpens([&](XLoginDlg&) {
    ASSERT_EQ(win::GetNotifyIcons().size(), 1u) << "the program shows its tray icon";
    win::SendMessage(hwnd, win::WM_CLOSE, 0, 0);
    hidden = !win::IsWindowVisible(hwnd) && win::IsWindow(hwnd);
    win::PostMessage(tray->GetNotifyHwnd(), WM_TRAY_ICON_NOTIFY, kTrayIconId, win::WM_LBUTTONDOWN);
    back = PumpUntil([&] { return win::IsWindowVisible(hwnd) != 0; });
    win::PostMessage(tray->GetNotifyHwnd(), win::WM_COMMAND, 601, 0);  // the tray menu's quit
  });
  ASSERT_TRUE(PumpUntil([&] { return !win::IsWindow(hwnd); })) << "the tray's quit ends the program";
  EXPECT_TRUE(hidden) << "with no closing choice stored, closing hides the window";
  EXPECT_TRUE(back) << "a click on the tray icon brings it back";
  app.ExitInstance();
  EXPECT_TRUE(win::GetNotifyIcons().empty()) << "the icon goes with the program";
}

TEST_F(ShellTest, WithoutATrayClosingQuitsAndAHiddenWindowComesBackToASecondStart) {
  auto headless = std::dynamic_pointer_cast<win::HeadlessBackend>(win::GetWindowBackend());
  ASSERT_NE(headless, nullptr);
  CDravikApp& app = StartApp();
  const win::HWND hwnd = app.GetMainWnd()->GetHwnd();
  EXPECT_EQ(win::GetWindowIconSize(hwnd), (win::SIZE{32, 32})) << "the main window carries the program's logo";
  bool back = false;
  WhenSignInOpens([&](XLoginDlg&) {
    // Hidden to the tray, a second start of the program brings the window back.
    win::SendMessage(hwnd, win::WM_CLOSE, 0, 0);
    ASSERT_FALSE(win::IsWindowVisible(hwnd));
    win::PostMessage(win::HWND_BROADCAST, CDravikApp::HandOverMessage(), 0, 0);
    back = PumpUntil([&] { return win::IsWindowVisible(hwnd) != 0; });
    // A desktop without a notification area: the window cannot hide out of reach.
    headless->SetTrayAvailable(false);
    win::PostMessage(hwnd, win::WM_CLOSE, 0, 0);
  });
  const bool ended = PumpUntil([&] { return !win::IsWindow(hwnd); });
  headless->SetTrayAvailable(true);
  EXPECT_TRUE(back) << "the second start left the window hidden";
  EXPECT_TRUE(ended) << "closing without a tray hid the window instead of quitting";
  app.ExitInstance();
}

// The program itself started again from this copy's folder, without a display; its pid or -1.
pid_t StartProgramAgain(const std::filesystem::path& folder) {
  const std::filesystem::path program = folder / "dravik";
  std::error_code ec;
  std::filesystem::create_hard_link(DRAVIK_PROGRAM, program, ec);
  if (ec) std::filesystem::copy_file(DRAVIK_PROGRAM, program, ec);
  std::vector<std::string> env = ProgramCopyEnvironment(folder);
  std::vector<char*> envp;
  for (std::string& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string path = program.string();
  char* argv[] = {path.data(), nullptr};
  pid_t pid = -1;
  return posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, envp.data()) == 0 ? pid : -1;
}

TEST_F(ShellTest, TheProgramStartedAgainBringsBackTheWindowHiddenToTheTray) {
  CDravikApp& app = StartApp();
  const win::HWND hwnd = app.GetMainWnd()->GetHwnd();
  bool back = false;
  int status = -1;
  WhenSignInOpens([&](XLoginDlg& dlg) {
    win::SendMessage(hwnd, win::WM_CLOSE, 0, 0);
    ASSERT_FALSE(win::IsWindowVisible(hwnd));
    const pid_t second = StartProgramAgain(folder_);
    ASSERT_GT(second, 0);
    back = PumpUntil([&] { return win::IsWindowVisible(hwnd) != 0; }, dravik_test::WaitLimit());
    waitpid(second, &status, 0);
    driver_->Click(dlg.FindChildByName("bt_close"));
  });
  ASSERT_TRUE(PumpUntil([&] { return !win::IsWindow(hwnd); }));
  EXPECT_TRUE(back) << "the second copy ended without handing over to this one";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second copy did not end by itself";
  app.ExitInstance();
}

TEST_F(ShellTest, GuideBubblesFollowTheServerAndTheHoldingsAndSignOutHidesThem) {
  teststandin::OpenPositionAtBroker(*broker_, "EURUSD");
  CDravikApp& app = StartApp();
  XMainWnd& main = *app.GetMainWnd();
  ASSERT_TRUE(SignInThroughDialog(app));
  SGuild* positions = PositionsGuide(main);
  SGuild* deposit = GuideIn(main.FindChildByName("skn_bt_deposit"));
  ASSERT_TRUE(positions && deposit);

  // The first reload finds the position while the copy-trading page is up: the guide waits.
  driver_->Click(main.FindChildByName("btn_follow"));
  driver_->Advance(200ms);
  ASSERT_TRUE(PumpUntil([&] { return main.HoldingsGeneration() > 0; }));
  EXPECT_FALSE(positions->IsGuideVisible());
  driver_->Click(main.FindChildByName("btn_trade"));
  ASSERT_TRUE(PumpUntil([&] { return positions->IsGuideVisible(); })) << "back on trading, the position is explained";
  Json::Value depositNotice;
  depositNotice["type"] = "notice";
  depositNotice["sendType"] = 69;
  // One bubble at a time: the deposit hint waits for the positions guide the trader is reading.
  for (int push = 0; push < 8; ++push) {
    broker_->PushNotice(depositNotice);
    driver_->Advance(250ms);
    PumpUntil([] { return false; }, 50ms);
    EXPECT_FALSE(deposit->IsGuideVisible()) << "two bubbles at once";
  }
  std::filesystem::create_directories(std::filesystem::path(DRAVIK_BINARY_DIR) / "screens");
  kit::TestDriver::SavePng(*positions->GetBubble(), std::string(DRAVIK_BINARY_DIR) + "/screens/app_guide_positions.png");

  // Gone through once, the positions guide stays away; the deposit hint comes in its turn.
  driver_->Click(positions->GetBubble()->FindChildByName("next_step"));
  EXPECT_EQ(CUserDataMgr::GetInstance().GetUserValue("position_tips"), "1");
  ASSERT_TRUE(PumpUntil([&] {
    driver_->Advance(250ms);
    return deposit->IsGuideVisible();
  })) << "the server's deposit hint points at the deposit button once the positions guide is gone";
  kit::TestDriver::SavePng(*deposit->GetBubble(), std::string(DRAVIK_BINARY_DIR) + "/screens/app_guide_deposit.png");
  const int64_t applied = main.HoldingsGeneration();
  NextHoldingsReload(main);
  ASSERT_TRUE(PumpUntil([&] { return main.HoldingsGeneration() > applied; }));
  EXPECT_FALSE(positions->IsGuideVisible());

  bool allHidden = false;
  WhenSignInOpens([&](XLoginDlg& dlg) {
    allHidden = !deposit->IsGuideVisible() && !XGuildWnd::OpenBubbles().empty();
    for (win::HWND h : XGuildWnd::OpenBubbles()) allHidden = allHidden && !win::IsWindowVisible(h);
    driver_->Click(dlg.FindChildByName("bt_close"));
  });
  SignOut();
  driver_->PumpUntilIdle();
  EXPECT_TRUE(allHidden) << "signing out hides every bubble";
}

// A guide bubble never stands over a modal dialog: the positions guide that the first holdings
// reload brings while the trial vouchers' dialog is up waits until the dialog is gone.
TEST_F(ShellTest, AGuideBubbleWaitsForTheModalDialogInFrontOfIt) {
  teststandin::OpenPositionAtBroker(*broker_, "EURUSD");
  CDravikApp& app = StartApp();
  XMainWnd& main = *app.GetMainWnd();
  ASSERT_TRUE(SignInThroughDialog(app));
  SGuild* positions = PositionsGuide(main);
  ASSERT_NE(positions, nullptr);
  bool hiddenMeanwhile = false, explained = false;
  WhenOpen<XNoviceQuanDlg>([&](XNoviceQuanDlg& dlg) {
    const int64_t before = main.HoldingsGeneration();
    driver_->Advance(std::chrono::milliseconds(5000 + kTimerBeatMs));  // the reload, on a beat of the pump
    explained = PumpUntil([&] { return main.HoldingsGeneration() > before; });
    driver_->Advance(1000ms);
    driver_->PumpUntilIdle();
    hiddenMeanwhile = !positions->IsGuideVisible() && !win::IsWindowVisible(positions->GetBubble()->GetHwnd());
    dlg.EndDialog(2);
  });
  win::PostMessage(main.GetHwnd(), WM_SHOW_GIFT_STATUS, 1, 0);
  driver_->PumpUntilIdle();
  StopWaiting();
  ASSERT_TRUE(explained) << "no holdings reload while the dialog was up";
  EXPECT_TRUE(hiddenMeanwhile) << "the bubble stood over the modal dialog";
  const bool came = PumpUntil([&] {
    driver_->Advance(250ms);
    return positions->IsGuideVisible();
  });
  // What a bubble waits for: an enabled main window, no other window of the program in front and
  // no bubble shown before it.
  std::string why = "main window " + std::string(win::IsWindowEnabled(main.GetHwnd()) ? "enabled" : "disabled");
  if (const win::HWND active = win::GetActiveWindow(); active && active != main.GetHwnd())
    why += ", active: " + win::GetClassName(active) + " \"" + win::GetWindowText(active) + "\"";
  for (win::HWND bubble : XGuildWnd::OpenBubbles())
    if (bubble != positions->GetBubble()->GetHwnd() && win::IsWindowVisible(bubble)) why += ", another bubble shown";
  EXPECT_TRUE(came) << "the bubble did not come once the dialog was gone (" << why << ")";
}

TEST_F(ShellTest, TheFirstOrderGuideGoesWithTheTradingPageAndComesBackWithIt) {
  CDravikApp& app = StartApp();
  XMainWnd& main = *app.GetMainWnd();
  ASSERT_TRUE(SignInThroughDialog(app));
  kit::SHostWnd* order = main.PaneWindow("xOrderWnd");
  ASSERT_NE(order, nullptr);
  SGuild* guide = GuideIn(order->FindChildByName("lb_new_order"));
  ASSERT_NE(guide, nullptr);
  ASSERT_TRUE(PumpUntil([&] {
    driver_->Advance(1000ms);  // timer 202
    return guide->IsGuideVisible();
  })) << "a trader with funds who has not ordered yet is shown where to";
  const win::HWND bubble = guide->GetBubble()->GetHwnd();

  // The quick-trade page tells no one it is in front: the bubble goes with the order panel.
  WhenOpen<XDemoAcctDlg>([&](XDemoAcctDlg& intro) { driver_->Click(ShownButton(intro.GetRoot(), 2)); });
  driver_->Click(main.FindChildByName("btn_quick_trade"));
  driver_->PumpUntilIdle();
  StopWaiting();
  EXPECT_FALSE(win::IsWindowVisible(bubble)) << "the guide stays over the quick-trade page";
  driver_->Advance(6000ms);  // the guide's timer runs on
  driver_->PumpUntilIdle();
  EXPECT_FALSE(win::IsWindowVisible(bubble)) << "the timer shows it over the quick-trade page";

  driver_->Click(main.FindChildByName("btn_trade"));
  driver_->PumpUntilIdle();
  EXPECT_TRUE(win::IsWindowVisible(bubble)) << "back on trading, the step is where it was";
}

TEST_F(ShellTest, QuickPositionsAreSubscribedAndOneThatGoesAsksForTheNoticesAndMarksTheHistory) {
  auto quick = [](int64_t id, const char* contract) {
    Json::Value p;
    p["id"] = static_cast<Json::Int64>(id);
    p["contract"] = contract;
    p["contractName"] = contract;
    p["buyType"] = 1;
    p["amount"] = "10";
    p["createPrice"] = "1.0";
    p["isTest"] = 0;
    return p;
  };
  broker_->WithApiState([&](broker::BrokerState& s) {
    s.quickPositions.append(quick(1, "XAGUSD"));
    s.quickPositions.append(quick(2, "ETHUSD"));
  });
  CDravikApp& app = StartApp();
  ASSERT_TRUE(SignInThroughDialog(app));
  auto subscribed = [&](const char* code) { return broker_->QuoteServer().SubscribedCodes().count(code) > 0; };
  ASSERT_TRUE(PumpUntil([&] {
    driver_->Advance(1000ms);  // timer 13
    return subscribed("XAGUSD") && subscribed("ETHUSD");
  })) << "the quick positions' prices are asked for";
  ASSERT_TRUE(PumpUntil([&] { return Calls("/api/option/notify/list") > 0; })) << "sign-in asks for the notices once";
  const int notices = Calls("/api/option/notify/list");
  const int polls = Calls("/api/option/hold/list");
  ASSERT_TRUE(PumpUntil([&] {
    driver_->Advance(1000ms);
    return Calls("/api/option/hold/list") >= polls + 2;
  }));
  EXPECT_EQ(Calls("/api/option/notify/list"), notices) << "unchanged positions ask for nothing";
  EXPECT_FALSE(CUserDataMgr::GetInstance().GetOptionNoticeFlag()) << "signing in closes no quick trade";

  broker_->WithApiState([&](broker::BrokerState& s) {
    Json::Value left(Json::arrayValue);
    left.append(quick(1, "XAGUSD"));
    s.quickPositions = left;
  });
  EXPECT_TRUE(PumpUntil([&] {
    driver_->Advance(1000ms);
    return Calls("/api/option/notify/list") > notices;
  })) << "a settled position asks for its notice";
  EXPECT_TRUE(CUserDataMgr::GetInstance().GetOptionNoticeFlag());

  // The quick-trade page marks its history until the trader looks at it.
  XMainWnd& main = *app.GetMainWnd();
  WhenOpen<XDemoAcctDlg>([&](XDemoAcctDlg& intro) { driver_->Click(ShownButton(intro.GetRoot(), 2)); });
  driver_->Click(main.FindChildByName("btn_quick_trade"));
  auto* page = Pane<XQuickTradeWnd>(main, "xQuickTradeWnd");
  ASSERT_NE(page, nullptr);
  driver_->PumpUntilIdle();
  StopWaiting();
  kit::SWindow* mark = page->FindChildByName("img_newCloseOrder");
  ASSERT_NE(mark, nullptr);
  EXPECT_TRUE(mark->IsVisible()) << "a trade closed since the trader last looked";
  driver_->Click(page->FindChildByName("panel_quick_bill")->FindChildByID(102));
  driver_->PumpUntilIdle();
  EXPECT_FALSE(mark->IsVisible());
  EXPECT_FALSE(CUserDataMgr::GetInstance().GetOptionNoticeFlag()) << "looked at: the mark waits for the next close";
}

// The quick-trade lists repaint their live profits at every beat of the pump while positions
// are held; with none left the pump tells them once more and then lets them rest.
TEST_F(ShellTest, TheQuickTradeListsHearOfPricesAtEveryBeatOnlyWhilePositionsAreHeld) {
  broker_->WithApiState([&](broker::BrokerState& s) {
    Json::Value p;
    p["id"] = 1;
    p["contract"] = p["contractName"] = "XAGUSD";
    p["buyType"] = 1;
    p["amount"] = "10";
    p["createPrice"] = "1.0";
    p["isTest"] = 0;
    s.quickPositions.append(p);
  });
  CDravikApp& app = StartApp();
  ASSERT_TRUE(SignInThroughDialog(app));
  CQuickPositionDataMgr& store = CQuickPositionDataMgr::Instance();
  ASSERT_TRUE(PumpUntil([&] {
    driver_->Advance(1000ms);
    return !store.Empty();
  }));
  int heard = 0;
  win::HWND probe = win::CreateWindowEx(0, "QuickListProbe", "", 0, 0, 0, 0, 0, win::HWND_MESSAGE,
                                        [&heard](win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
                                          if (m == WM_RESUBSCRIBE_QUOTES) ++heard;
                                          return win::DefWindowProc(h, m, w, l);
                                        });
  ASSERT_NE(probe, nullptr);
  app.RegisterWindow(probe);
  auto beats = [&](int n) {
    for (int i = 0; i < n; ++i) {
      driver_->Advance(std::chrono::milliseconds(kTimerBeatMs));  // the pump's period
      driver_->PumpUntilIdle();
    }
  };
  beats(4);
  EXPECT_GE(heard, 4) << "held: every beat";

  broker_->WithApiState([&](broker::BrokerState& s) { s.quickPositions = Json::Value(Json::arrayValue); });
  ASSERT_TRUE(PumpUntil([&] {
    driver_->Advance(1000ms);
    return store.Empty();
  }));
  beats(2);  // the beat after the last went
  heard = 0;
  beats(8);
  EXPECT_EQ(heard, 0) << "none held: the lists rest";
  app.UnregisterWindow(probe);
  win::DestroyWindow(probe);
}

// The quick-trade order panel floats centred over the foot of the chart, also when the main
// window was maximised while another page was shown.
TEST_F(ShellTest, TheQuickOrderPanelFloatsOverTheChartAfterTheWindowGrewWhileThePageWasAway) {
  CDravikApp& app = StartApp();
  XMainWnd& main = *app.GetMainWnd();
  ASSERT_TRUE(SignInThroughDialog(app));
  WhenOpen<XDemoAcctDlg>([&](XDemoAcctDlg& intro) { driver_->Click(ShownButton(intro.GetRoot(), 2)); });
  driver_->Click(main.FindChildByName("btn_quick_trade"));
  auto* page = Pane<XQuickTradeWnd>(main, "xQuickTradeWnd");
  ASSERT_NE(page, nullptr);
  driver_->PumpUntilIdle();
  StopWaiting();
  auto overChart = [&]() -> ::testing::AssertionResult {
    win::RECT chart{}, panel{};
    win::GetWindowRect(page->GetChartHwnd(), &chart);
    win::GetWindowRect(page->GetOrderPanel().GetHwnd(), &panel);
    const int left = chart.left + ((chart.right - chart.left) - (panel.right - panel.left)) / 2;
    if (panel.top == chart.bottom - 88 && panel.left == left) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "panel at " << panel.left << "," << panel.top << ", chart " << chart.left
                                         << "," << chart.top << "-" << chart.right << "," << chart.bottom;
  };
  EXPECT_TRUE(overChart());

  driver_->Click(main.FindChildByName("btn_trade"));
  driver_->Click(main.FindChildByName("btn_app_max"));
  driver_->PumpUntilIdle();
  ASSERT_TRUE(win::IsZoomed(main.GetHwnd()));
  driver_->Click(main.FindChildByName("btn_quick_trade"));
  driver_->PumpUntilIdle();
  EXPECT_TRUE(win::IsWindowVisible(page->GetOrderPanel().GetHwnd()));
  EXPECT_TRUE(overChart()) << "maximised";

  driver_->Click(main.FindChildByName("btn_trade"));
  driver_->Click(main.FindChildByName("btn_app_restore"));
  driver_->PumpUntilIdle();
  driver_->Click(main.FindChildByName("btn_quick_trade"));
  driver_->PumpUntilIdle();
  EXPECT_TRUE(overChart()) << "restored";
}

TEST_F(ShellTest, NewsOfCopiedOrdersMarksTheFollowButtonAndANewCopyTypeIsExplainedOnce) {
  broker_->WithApiState([](broker::BrokerState& s) {
    s.copyOrderNews = true;
    s.copyType = 2;
  });
  CDravikApp& app = StartApp();
  XMainWnd& main = *app.GetMainWnd();
  ASSERT_TRUE(SignInThroughDialog(app));
  SGuild* follow = GuideIn(main.FindChildByName("btn_follow"));
  ASSERT_NE(follow, nullptr);
  // A bubble that found the main window busy (the sign-in dialog still going) looks again on
  // its own beat, a timer of the program's clock. One bubble shows at a time: with the copy type's
  // reply late, another step (the first order's) may come first, and the trader closes it.
  ASSERT_TRUE(PumpUntil([&] {
    driver_->Advance(100ms);
    for (kit::SHostWnd* h : kit::SApplication::Get().Hosts())
      if (auto* other = dynamic_cast<XGuildWnd*>(h); other && other != follow->GetBubble() && other->GetHwnd() &&
                                                      win::IsWindowVisible(other->GetHwnd()))
        driver_->Click(other->FindChildByName("btn_close"));
    return follow->IsGuideVisible();
  })) << "a copy type first seen is explained; shown:" << ShownHosts();
  EXPECT_EQ(follow->GetBubble()->FindChildByName("lb_content")->GetWindowText(), CDravikApp::FormatText(L"9_38"));
  driver_->Click(follow->GetBubble()->FindChildByName("next_step"));
  EXPECT_EQ(CUserDataMgr::GetInstance().GetUserValue("cowType"), "2");

  kit::SWindow* mark = main.FindChildByName("img_icon_follw_notify");
  const int checks = Calls("/api/trade/copyorder/latest/check");
  NextAccountRefresh(main);  // timer 12: the account again and the copied orders' news
  ASSERT_TRUE(PumpUntil([&] { return mark->IsVisible(); })) << "news of copied orders marks the button";
  EXPECT_GT(Calls("/api/trade/copyorder/latest/check"), checks);
  EXPECT_FALSE(follow->IsGuideVisible()) << "the same copy type is not explained again";
}

TEST_F(ShellTest, AnOlderHoldingsReplyArrivingLateNeverReplacesANewerOne) {
  teststandin::OpenPositionAtBroker(*broker_, "EURUSD");
  CDravikApp& app = StartApp();
  XMainWnd& main = *app.GetMainWnd();
  ASSERT_TRUE(SignInThroughDialog(app));
  driver_->Advance(200ms);
  ASSERT_TRUE(PumpUntil([&] { return main.HoldingsGeneration() > 0; }));
  const int held = CPositionDataMgr::Instance().Count();
  ASSERT_EQ(held, 1);

  // The first reload reads one position and its answer is held on the way back.
  broker::Misbehaviour slow;
  slow.replyDelayMs = 1500;
  slow.delayPath = "/api/trade/positions/hold/list";
  slow.delayAfterCall = true;
  broker_->SetMisbehaviour(slow);
  const int calls = Calls("/api/trade/positions/hold/list");
  win::PostMessage(main.GetHwnd(), WM_REFRESH_ACCOUNT, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return Calls("/api/trade/positions/hold/list") > calls; }));
  // A second position, and a second reload that answers at once.
  broker_->SetMisbehaviour({});
  teststandin::OpenPositionAtBroker(*broker_, "EURUSD");
  win::PostMessage(main.GetHwnd(), WM_REFRESH_ACCOUNT, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return CPositionDataMgr::Instance().Count() == held + 1; }));
  kit::SWindow* lostMark = main.FindChildByName("panel_tab_bill")->FindChildByID(103)->FindChildByName("img_icon_new");
  // The held answer arrives now: it must not take the second position away.
  EXPECT_FALSE(PumpUntil([&] { return CPositionDataMgr::Instance().Count() != held + 1 || lostMark->IsVisible(); }, 3s))
      << "the late answer of the older reload was applied";
}

// Reloads asked one after the other may reach the broker in the other order: the first held on
// its way (a loaded machine, a slow link), the second read at once and its answer late. The one
// asked second then read the holdings before the first did, and its answer must not undo the
// first's: a position opened in between stays listed and is never marked lost.
TEST_F(ShellTest, AReloadAskedLaterButReadEarlierNeverUndoesTheOneReadAfterIt) {
  const std::string positions = "/api/trade/positions/hold/list";
  teststandin::OpenPositionAtBroker(*broker_, "EURUSD");
  apitest::Relay relay(broker_->BaseUrl());
  WriteServerIni("[server]\naddr=" + relay.Url() + "\nkline_addr=" + broker_->BaseUrl() + "\n");
  CDravikApp& app = StartApp();
  XMainWnd& main = *app.GetMainWnd();
  ASSERT_TRUE(SignInThroughDialog(app));
  driver_->Advance(200ms);
  ASSERT_TRUE(PumpUntil([&] { return main.HoldingsGeneration() > 0 && !main.HoldingsReloading(); }));
  ASSERT_TRUE(HttpSettled());
  const int held = CPositionDataMgr::Instance().Count();
  ASSERT_EQ(held, 1);

  // The first reload's read waits on its way; the second's answer comes a second late.
  const int first = relay.Count(positions);
  relay.SetFaults([positions, first](const std::string& path, int index) {
    apitest::Relay::Fault f;
    if (path == positions && index == first + 1) f.backMs = 1000;
    return f;
  });
  relay.Hold(positions);
  main.RequestHoldings();
  ASSERT_TRUE(PumpUntil([&] { return relay.Held() == 1; }));
  relay.Hold("");
  const int read = Calls(positions);
  main.RequestHoldings();
  // The second has read the holdings, or waits for the first.
  ASSERT_TRUE(PumpUntil([&] { return Calls(positions) > read || main.HoldingsReloadWaiting(); }));
  teststandin::OpenPositionAtBroker(*broker_, "EURUSD");
  relay.Release(1);
  ASSERT_TRUE(PumpUntil([&] { return CPositionDataMgr::Instance().Count() == held + 1; }))
      << "the reload that read both positions was not shown";
  ASSERT_TRUE(PumpUntil([&] { return relay.Count(positions) == first + 2 && relay.Delaying() == 1; }));
  driver_->Advance(1000ms);
  ASSERT_TRUE(PumpUntil([&] { return !main.HoldingsReloading() && XHttpClient::GetInstance().SettledForTesting(); }));
  kit::SWindow* lostMark = main.FindChildByName("panel_tab_bill")->FindChildByID(103)->FindChildByName("img_icon_new");
  EXPECT_EQ(CPositionDataMgr::Instance().Count(), held + 1) << "the reload read first undid the one read after it";
  EXPECT_FALSE(lostMark->IsVisible()) << "a position still open was marked lost";
  relay.SetFaults(nullptr);
}

// A server that stops answering (a link gone quiet, replies that time out) must not make the
// periodic reloads pile up: each poll keeps one request out and skips its turns meanwhile, so
// the waiting requests and what they hold stay as they were, however long it lasts.
TEST_F(ShellTest, AServerThatStopsAnsweringLeavesOneRequestOfEachPollWaiting) {
  CDravikApp& app = StartApp();
  XMainWnd& main = *app.GetMainWnd();
  ASSERT_TRUE(SignInThroughDialog(app));
  ASSERT_TRUE(HttpSettled());
  broker::Misbehaviour quiet;
  quiet.holdUntilReleased = true;  // every path
  broker_->SetMisbehaviour(quiet);
  XHttpClient& http = XHttpClient::GetInstance();
  auto runFor = [&](std::chrono::seconds span) {
    for (auto left = span; left > 0s; left -= 1s) {
      driver_->Advance(1000ms);
      driver_->PumpUntilIdle();
    }
  };
  runFor(60s);
  const int waiting = http.RequestsForTesting();
  const int64_t reloads = main.HoldingsRequested();
  runFor(300s);
  EXPECT_EQ(http.RequestsForTesting(), waiting) << "requests queued behind the unanswered ones";
  EXPECT_EQ(main.HoldingsRequested(), reloads) << "holdings reloads queued behind the unanswered one";

  // Answered again, the polls go on.
  broker_->SetMisbehaviour({});
  broker_->ReleaseHeldReplies();
  ASSERT_TRUE(HttpSettled());
  const int polls = Calls("/api/option/hold/list");
  EXPECT_TRUE(PumpUntil([&] {
    driver_->Advance(1000ms);
    return Calls("/api/option/hold/list") > polls && main.HoldingsRequested() > reloads;
  }));
}

TEST_F(ShellTest, TheStatusClockRunsInMillisecondsWhateverUnitTheServerAnswersIn) {
  CDravikApp& app = StartApp();
  XMainWnd& main = *app.GetMainWnd();
  WhenSignInOpens([&](XLoginDlg& dlg) {
    struct Case {
      const char* name;
      int64_t answer;
    };
    const int64_t ms = 1765500000000;
    for (const Case& c : {Case{"seconds", ms / 1000}, Case{"milliseconds", ms}}) {
      broker_->WithApiState([&](broker::BrokerState& s) { s.fixedTime = c.answer; });
      XStatusWnd bar;
      ASSERT_TRUE(bar.Create(nullptr, win::WS_POPUP, 0, 0, 0, 600, 28));
      win::SendMessage(bar.GetHwnd(), win::WM_INITDIALOG, 0, 0);
      EXPECT_TRUE(PumpUntil([&] { return Text(bar, "lb_time") == kit::Utf8ToW(FormatStatusClock(ms)); })) << c.name;
      driver_->Advance(1000ms);
      driver_->PumpUntilIdle();
      EXPECT_EQ(Text(bar, "lb_time"), kit::Utf8ToW(FormatStatusClock(ms + 1000))) << c.name << ": a second later";
      // The clock ticks twice a second and shows seconds: the bar repaints the time alone, once
      // a second, not the whole bar.
      win::ShowWindow(bar.GetHwnd(), win::SW_SHOWNOACTIVATE);
      driver_->PumpUntilIdle();
      std::vector<kit::CRect> painted;
      kit::SHostWnd::SetPaintObserver([&](win::HWND h, const gfx::Surface&, const kit::CRect& rc) {
        if (h == bar.GetHwnd()) painted.push_back(rc);
      });
      for (int i = 0; i < 6; ++i) {
        driver_->Advance(500ms);
        driver_->PumpUntilIdle();
      }
      kit::SHostWnd::SetPaintObserver(nullptr);
      const kit::CRect clock = bar.FindChildByName("lb_time")->GetWindowRect();
      EXPECT_EQ(painted.size(), 3u) << c.name << ": one paint a second";
      for (const kit::CRect& rc : painted) {
        kit::CRect within;
        within.IntersectRect(rc, clock);
        EXPECT_EQ(within, rc) << c.name << ": a paint of " << rc.Width() << "x" << rc.Height() << " beyond the time";
      }
      bar.DestroyWindow();
    }

    // A slow answer holds nothing up: the window is up with the local time meanwhile.
    broker::Misbehaviour slow;
    slow.replyDelayMs = 1500;
    slow.delayPath = "/api/check/time";
    broker_->SetMisbehaviour(slow);
    {
      XStatusWnd waiting;
      ASSERT_TRUE(waiting.Create(nullptr, win::WS_POPUP, 0, 0, 0, 600, 28));
      win::SendMessage(waiting.GetHwnd(), win::WM_INITDIALOG, 0, 0);
      EXPECT_NE(Text(waiting, "lb_time"), kit::Utf8ToW(FormatStatusClock(ms))) << "the clock is asked without waiting";
      EXPECT_TRUE(PumpUntil([&] { return Text(waiting, "lb_time") == kit::Utf8ToW(FormatStatusClock(ms)); }));
      waiting.DestroyWindow();
    }

    // Refused: the local time shows and the clock is asked again every second.
    broker::Misbehaviour refuse;
    refuse.httpStatus = 503;
    broker_->SetMisbehaviour(refuse);
    XStatusWnd bar;
    ASSERT_TRUE(bar.Create(nullptr, win::WS_POPUP, 0, 0, 0, 600, 28));
    win::SendMessage(bar.GetHwnd(), win::WM_INITDIALOG, 0, 0);
    const std::wstring local = Text(bar, "lb_time");
    EXPECT_NE(local, kit::Utf8ToW(FormatStatusClock(ms)));
    broker_->SetMisbehaviour({});
    EXPECT_TRUE(PumpUntil([&] {
      driver_->Advance(1000ms);
      driver_->PumpUntilIdle();
      return Text(bar, "lb_time").rfind(kit::Utf8ToW(FormatStatusClock(ms)).substr(0, 8), 0) == 0;
    })) << "the retry a second later sets the clock";
    bar.DestroyWindow();

    // Signed out the channel is left alone; the button still connects it.
    auto* status = Pane<XStatusWnd>(main, "xStatusWnd");
    ASSERT_NE(status, nullptr);
    driver_->Advance(6000ms);
    driver_->PumpUntilIdle();
    EXPECT_LT(XNetClient::GetInstance().GetState(), XNetClient::kConnecting) << "no keep-alive while signed out";
    driver_->Click(status->FindChildByName("btn_network"));
    EXPECT_TRUE(PumpUntil([&] { return XNetClient::GetInstance().GetState() == 3; })) << "the button connects";
    EXPECT_TRUE(PumpUntil([&] {
      driver_->Advance(500ms);  // the view follows the channel on the clock's tick
      driver_->PumpUntilIdle();
      return Text(*status, "btn_network") == CDravikApp::FormatText(L"5_8");
    }));
    driver_->Click(dlg.FindChildByName("bt_close"));
  });
  driver_->PumpUntilIdle();
}

TEST_F(ShellTest, TheStatusDotShowsTheQuoteChannelsStateInItsColour) {
  CDravikApp& app = StartApp();
  XMainWnd& main = *app.GetMainWnd();
  WhenSignInOpens([&](XLoginDlg& dlg) {
    auto* status = Pane<XStatusWnd>(main, "xStatusWnd");
    ASSERT_NE(status, nullptr);
    kit::SWindow* dot = status->FindChildByName("img_status");
    ASSERT_NE(dot, nullptr);
    auto shown = [&] {
      status->PaintAll();
      const gfx::Surface& s = status->GetBackBuffer()->Surface();
      const kit::CPoint c = dot->GetWindowRect().CenterPoint();
      return s.Bits()[static_cast<size_t>(c.y) * s.Width() + c.x] & 0xFFFFFFu;
    };
    auto colour = [](const char* name) {
      const kit::COLORREF c = kit::SApplication::Get().GetNamedColor(name).value_or(0);
      return (kit::GetRValue(c) << 16) | (kit::GetGValue(c) << 8) | kit::GetBValue(c);
    };
    ASSERT_LT(XNetClient::GetInstance().GetState(), XNetClient::kConnecting);
    EXPECT_EQ(shown(), colour("danger")) << "not connected";
    driver_->Click(status->FindChildByName("btn_network"));
    ASSERT_TRUE(PumpUntil([&] { return XNetClient::GetInstance().GetState() == 3; }));
    // The view follows the channel on the clock's tick (on a beat of the pump).
    driver_->Advance(std::chrono::milliseconds(500 + kTimerBeatMs));
    driver_->PumpUntilIdle();
    EXPECT_EQ(shown(), colour("success")) << "connected";
    driver_->Click(dlg.FindChildByName("bt_close"));
  });
  driver_->PumpUntilIdle();
}

TEST_F(ShellTest, PagingOverTheChartWalksTheSymbolPaneAndOtherKeysReachTheChart) {
  CDravikApp& app = StartApp();
  XMainWnd& main = *app.GetMainWnd();
  ASSERT_TRUE(SignInThroughDialog(app));
  ASSERT_TRUE(PumpUntil([&] { return main.CurrentGoods() != nullptr; }));
  auto* chart = Pane<SChartWnd>(main, "xChartWnd");
  ASSERT_TRUE(chart && chart->GetBlock());
  kit::SHostWnd* symbols = main.PaneWindow("xSymbolWnd");
  auto* list = symbols->FindChildByName2<kit::SListViewBase>("lv_fav");
  ASSERT_NE(list, nullptr);
  driver_->PumpUntilIdle();
  const int before = list->GetSel();
  auto key = [&](win::WPARAM vk) {
    win::MSG m{};
    m.hwnd = chart->GetBlock()->GetHwnd();
    m.message = win::WM_KEYDOWN;
    m.wParam = vk;
    return main.PreTranslateMessage(&m);
  };
  EXPECT_TRUE(key(win::VK_NEXT)) << "page down is taken from the chart";
  EXPECT_EQ(list->GetSel(), before + 1) << "and moves the symbol pane down";
  EXPECT_TRUE(key(win::VK_PRIOR));
  EXPECT_EQ(list->GetSel(), before);
  EXPECT_FALSE(key(win::VK_LEFT)) << "the chart's own keys reach it";
  main.SelectMainPage(1);
  EXPECT_FALSE(key(win::VK_NEXT)) << "on another page the keys are the chart's";
}

TEST_F(ShellTest, ALinkEndsOnlyALiveDialogOfThisProgram) {
  CDravikApp& app = StartApp();
  const win::HWND hwnd = app.GetMainWnd()->GetHwnd();
  int result = -1;
  XMainWnd::SetLoginDialogRunner([&](win::HWND owner, const std::wstring& notice) {
    result = static_cast<int>(RunLoginDialog(owner, notice));
    return result;
  });
  // Every end of the questionnaire opens the deposit box: the test closes it when it is up.
  int depositBoxes = 0;
  std::function<void(int)> closeDepositBox = [&](int tries) {
    for (kit::SHostWnd* h : kit::SApplication::Get().Hosts())
      if (auto* box = dynamic_cast<XMsgBoxDeposit*>(h); box && box->IsInModalLoop()) {
        ++depositBoxes;
        box->EndDialog(2);
        return;
      }
    if (tries > 0) driver_->RunWhenIdle([&, tries] { closeDepositBox(tries - 1); });
  };
  auto link = [&](const char* text, win::LPARAM sender) {
    auto* p = new AppCommandParam;
    p->link = text;
    if (std::string(text).find("name=CZ") != std::string::npos) driver_->RunWhenIdle([&] { closeDepositBox(20); });
    win::PostMessage(hwnd, WM_OPEN_LINK, reinterpret_cast<win::WPARAM>(p), sender);
    driver_->PumpUntilIdle();
  };
  bool keptOthers = false;
  WhenSignInOpens([&](XLoginDlg& dlg) {
    const auto self = reinterpret_cast<win::LPARAM>(dlg.GetHwnd());
    link("showDialog?name=XY&amount=25", self);  // not the questionnaire's end
    link("showDialog?name=CZ&amount=25", reinterpret_cast<win::LPARAM>(hwnd));  // not a dialog
    link("showDialog?name=CZ&amount=25", 0x7777);  // not a window
    keptOthers = dlg.IsInModalLoop() && win::IsWindow(hwnd);
    EXPECT_EQ(CUserDataMgr::GetInstance().GetRechargeConfig()["aboutYouStatus"].asInt(), 1)
        << "the questionnaire counts as done";
    link("showDialog?name=CZ&amount=25", self);
  });
  driver_->PumpUntilIdle();
  EXPECT_TRUE(keptOthers) << "no other window is ended as a dialog";
  EXPECT_EQ(result, 1) << "the page's own dialog ends with 1";
  EXPECT_TRUE(win::IsWindow(hwnd));
  EXPECT_EQ(depositBoxes, 3) << "each questionnaire end asks for the deposit box";
  XMainWnd::SetLoginDialogRunner(nullptr);
}

TEST_F(ShellTest, AThemeIsRecordedOnlyOnceItLoaded) {
  CDravikApp& app = StartApp();
  WhenSignInOpens([&](XLoginDlg& dlg) {
    ASSERT_EQ(app.GetThemeName(), "black");
    EXPECT_EQ(app.GetThemeParam(), "theme=1");
    EXPECT_FALSE(app.SetTheme("nosuch")) << "a theme that does not load";
    EXPECT_EQ(app.GetThemeName(), "black");
    EXPECT_EQ(app.GetThemeParam(), "theme=1") << "pages keep the theme that shows";
    EXPECT_TRUE(app.SetTheme("Black")) << "the same theme in other letters";
    EXPECT_EQ(app.GetThemeParam(), "theme=1");
    EXPECT_TRUE(app.SetTheme("white"));
    EXPECT_EQ(app.GetThemeName(), "white");
    EXPECT_EQ(app.GetThemeParam(), "theme=0");
    driver_->Click(dlg.FindChildByName("bt_close"));
  });
  driver_->PumpUntilIdle();
}

TEST_F(ShellTest, PagesOpenAtTheirAddressesWithThePagesTextEncoded) {
  CDravikApp& app = StartApp();
  const win::HWND hwnd = app.GetMainWnd()->GetHwnd();
  std::vector<std::pair<std::string, std::string>> opened;  // title, address
  XMainWnd::SetWebDialogOpener([&](const std::string& title, const std::string& url) -> win::HWND {
    opened.emplace_back(title, url);
    return nullptr;
  });
  WhenSignInOpens([&](XLoginDlg& dlg) {
    auto open = [&](win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
      opened.clear();
      win::PostMessage(hwnd, msg, wp, lp);
      driver_->PumpUntilIdle();
      return opened.size() == 1 ? opened.front() : std::pair<std::string, std::string>{"", "<none>"};
    };
    const std::string deposit = app.Config().depositUrl;
    EXPECT_EQ(open(WM_OPEN_ACTIVITY_PAGE, 13, reinterpret_cast<win::LPARAM>(new std::wstring(L"p 1&x=2"))),
              std::make_pair(std::string("5_44"), deposit + "pc_tab&packageId=p+1%26x%3D2"));
    EXPECT_EQ(open(WM_OPEN_ACTIVITY_PAGE, 12, 0).second, deposit + "pc_loss");
    const std::string profile = open(WM_OPEN_PROFILE_DOCUMENT, 3, reinterpret_cast<win::LPARAM>(new std::wstring(L"a&b"))).second;
    const std::string tail = "&fromtrade=1&url=zerkit%3A%2F%2FprofileDocument&url=a%26b";
    ASSERT_GE(profile.size(), tail.size());
    EXPECT_EQ(profile.substr(profile.size() - tail.size()), tail) << profile;
    EXPECT_EQ(open(WM_OPEN_WEB_DIALOG, reinterpret_cast<win::WPARAM>(new std::string("https://x.example/p")), 0),
              std::make_pair(std::string("Dravik Speed"), std::string("https://x.example/p")));
    auto* link = new AppCommandParam;
    link->link = "webView:https://x.example/q";
    link->title = "Rules";
    EXPECT_EQ(open(WM_OPEN_LINK, reinterpret_cast<win::WPARAM>(link), 0),
              std::make_pair(std::string("Rules"), std::string("https://x.example/q")));
    driver_->Click(dlg.FindChildByName("bt_close"));
  });
  driver_->PumpUntilIdle();
  XMainWnd::SetWebDialogOpener(nullptr);
}

TEST_F(ShellTest, QuitLeavesNoThreadOrWindowBehindAndTheChoicesAreSaved) {
  // What the process holds without the stand-in, which runs in it too: stopped here, measured,
  // and started afresh for the program.
  broker_->Stop();
  const int threadsBefore = ThreadCount();
  const int filesBefore = OpenFiles();
  ASSERT_TRUE(teststandin::Start(broker_, 7));
  WriteServerIni("[server]\naddr=" + broker_->BaseUrl() + "\nkline_addr=" + broker_->BaseUrl() + "\n");
  {
    CDravikApp& app = StartApp();
    XMainWnd& main = *app.GetMainWnd();
    ASSERT_TRUE(SignInThroughDialog(app));
    driver_->Advance(200ms);
    ASSERT_TRUE(PumpUntil([&] { return main.HoldingsGeneration() > 0; }));
    WhenOpen<XDlgSetting>([&](XDlgSetting& dlg) {
      driver_->Click(dlg.FindChildByName("rd_exit"));
      driver_->Click(ShownButton(dlg.GetRoot(), 1));
    });
    win::SendMessage(main.GetHwnd(), WM_OPEN_SETTINGS, 0, 0);
    const win::HWND hwnd = main.GetHwnd();
    win::PostMessage(hwnd, win::WM_CLOSE, 0, 0);  // with "quit" chosen, closing quits
    ASSERT_TRUE(PumpUntil([&] { return !win::IsWindow(hwnd); }));
    app.ExitInstance();
    apps_.clear();
  }
  broker_->Stop();
  EXPECT_TRUE(win::GetNotifyIcons().empty());
  EXPECT_TRUE(kit::SApplication::Get().Hosts().empty()) << "no window of the program is left";
  // The compact K-line control's render pool (two threads) lives as long as the process.
  constexpr int kChartRenderThreads = 2;
  EXPECT_LE(ThreadCount(), threadsBefore + kChartRenderThreads) << "threads left running";
  // The settings store is the process's own and stays open to its end.
  EXPECT_LE(OpenFiles(), filesBefore + 1) << "files and connections left open: " << FileNames();
  CUserDataMgr reopened;
  reopened.InitAt(ConfigDir().string());
  AccountInfoModel user;  // nobody stays signed in unless the trader ticked the box
  user.uuid = broker_->Uuid();
  reopened.SaveAccount(user, false);
  EXPECT_EQ(reopened.GetUserValue("close_to_tray"), "1") << "the choice is on disk";
}

}  // namespace
}  // namespace apptest
