// The new-user guide's bubbles on a real desktop: one at a time, and only over the window they
// explain while that window is in front: the wallet opened over the main window hides the main
// window's bubble, and closing the wallet brings it back; a dialog's first step stands over it.
#include <cstdlib>
#include <string>

#include "DesktopRoadEnv.h"
#include "tests/e2e/desktop/XWindows.h"
#include "tests/support/StandInBook.h"
#include "tools/broker/Book.h"

namespace e2e {
namespace {

class DesktopGuides : public DesktopRoadEnv {
 protected:
  // The guide bubbles shown now.
  static std::vector<XWindow> Bubbles() {
    std::vector<XWindow> shown;
    for (unsigned long id : ShownWindowsTitled("guild")) {
      const XWindow w = Geometry(id);
      if (w.width > 0) shown.push_back(w);
    }
    return shown;
  }
  // Closes a step (a bubble whose arrow points up) with its x.
  bool ClickStepsX(const XWindow& step) {
    return ClickIn(step, ElementRect("LAYOUT:XML_GUILD_WND", "btn_close", step.width, step.height, {"arrow_top"}));
  }
  static bool Overlap(const XWindow& a, const XWindow& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
  }
  // Where the window manager stacks the window among those it manages (0 at the bottom), or -1.
  static int Stacked(unsigned long id) {
    const std::string list = Output("xprop -root _NET_CLIENT_LIST_STACKING 2>/dev/null");
    int index = 0;
    for (size_t at = list.find("0x"); at != std::string::npos; at = list.find("0x", at + 2), ++index)
      if (std::strtoul(list.c_str() + at, nullptr, 16) == id) return index;
    return -1;
  }
  // The other theme, from the header's theme menu (its first item), once the window shows it.
  void SwitchTheme(const XWindow& main) {
    const ScreenPicture before = Capture(main);
    const kit::CRect skin = ElementRect("LAYOUT:XML_MAIN_WND", "btn_skin", main.width, main.height);
    ASSERT_TRUE(ChooseFromMenu(main, skin, skin.left + 20, skin.bottom + 16)) << "no theme menu";
    EXPECT_TRUE(WaitFor([&] { return Capture(main).Differing(before, 0, 0, main.width, 60) > main.width * 20; }, WaitLimit()))
        << "the theme did not change";
  }
};

TEST_F(DesktopGuides, ABubbleShowsAloneAndOnlyWhileItsWindowIsInFront) {
  StartWindowManager();
  pid_t program = 0;
  const XWindow main = StartSignedIn(program);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Painted(main));

  // A trader with funds who has not ordered yet is shown where to order, and by that one bubble.
  ASSERT_TRUE(WaitFor([] { return !Bubbles().empty(); }, WaitLimit())) << "no guide bubble after the sign-in";
  Capture(main, "first-order-guide");
  size_t most = 0;
  WaitFor([&] {
    most = std::max(most, Bubbles().size());
    return false;
  }, 3s, 100ms);
  EXPECT_EQ(most, 1u) << "bubbles at once";

  // The wallet opens over the main window: the main window's bubble does not stand over it.
  const kit::CRect entry = PaneElementRect(main, "xOrderWnd", "LAYOUT:XML_DLG_ORDER_WND", "my_wallet", {"wnd_benefit"});
  ASSERT_FALSE(entry.IsRectEmpty());
  const XWindow wallet = OpenByClick([&] { return ClickIn(main, entry); }, "My wallet", 600, WaitLimit());
  ASSERT_NE(wallet.id, 0u) << "no wallet on the display, or it was never drawn";
  auto overWallet = [&] {
    for (const XWindow& b : Bubbles())
      if (Overlap(b, wallet)) return true;
    return false;
  };
  EXPECT_TRUE(WaitFor([&] { return Bubbles().empty(); }, WaitLimit())) << "a bubble of the main window stays over the wallet";
  EXPECT_FALSE(WaitFor(overWallet, 2s, 100ms)) << "a bubble comes back over the wallet";
  Capture(wallet, "wallet-in-front");

  // The wallet closed, the main window is in front again, and its step is where it was.
  ASSERT_TRUE(ClickElement(wallet, "LAYOUT:XML_MYWALLET_WND", "wnd_close"));
  ASSERT_TRUE(WaitFor([&] { return FindWindow("My wallet").id == 0; }, WaitLimit())) << "the wallet stayed";
  EXPECT_TRUE(WaitFor([] { return Bubbles().size() == 1; }, WaitLimit())) << "the step did not come back with its window";
  Capture(main, "guide-back");
  QuitBySigningOut(main, program);
}

// The trial order's first step is seen at once, over the window it explains: shown as the dialog
// was set up, before the dialog came on the screen, it was stacked under the dialog and hidden
// there for half a minute.
TEST_F(DesktopGuides, TheTrialOrdersFirstStepStandsOverTheTrialOrder) {
  StartWindowManager();
  pid_t program = 0;
  const XWindow main = StartSignedIn(program);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Painted(main));
  // The trial vouchers lie below the order form: the trader folds the form to reach them.
  ASSERT_TRUE(OrderPanelPriced(main)) << "the order panel shows no price";
  ASSERT_TRUE(ClickIn(main, PaneElementRect(main, "xOrderWnd", "LAYOUT:XML_DLG_ORDER_WND", "ck_order")));
  const kit::CRect pane = ElementRect("LAYOUT:XML_MAIN_WND", "xOrderWnd", main.width, main.height);
  kit::CRect use = ElementRect("LAYOUT:XML_DLG_ORDER_WND", "bt_use", pane.Width(), pane.Height(),
                               {"wnd_benefit", "trial_title", "trial_panel"}, {"wnd_order"});
  ASSERT_FALSE(use.IsRectEmpty());
  use.OffsetRect(pane.left, pane.top);
  XWindow trial;
  for (int click = 0; click < 3 && !trial.id; ++click) {
    // The first trial asks the trader to read its rules.
    const XWindow rules = OpenByClick([&] { return ClickIn(main, use); }, "Trial order rules", 300, WaitLimit());
    if (!rules.id) continue;
    trial = OpenByClick([&] { return ClickElement(rules, "LAYOUT:XML_TRIAL_RULE", "bt_ok"); }, "Trial order", 600, WaitLimit());
  }
  ASSERT_NE(trial.id, 0u) << "no trial order on the display";

  XWindow step;
  auto overTrial = [&] {
    for (const XWindow& b : Bubbles())
      if (Overlap(b, trial)) step = b;
    return step.id != 0 && Stacked(step.id) > Stacked(trial.id);
  };
  EXPECT_TRUE(WaitFor(overTrial, WaitLimit())) << "the step stands under the trial order (bubble " << step.id << " at "
                                       << Stacked(step.id) << ", trial order at " << Stacked(trial.id) << ")";
  Capture(trial, "trial-first-step");
  ASSERT_TRUE(ClickElement(trial, "LAYOUT:XML_TRIAL_DLG", "btn_close"));
  ASSERT_TRUE(WaitFor([] { return FindWindow("Trial order").id == 0; }, WaitLimit())) << "the trial order stayed";
  QuitBySigningOut(main, program);
}

// A window of the program over the main window keeps the main window's bubble away also once
// the main window is the active one again (as after a trial order, which hands the activation
// back to it): the positions step stood over the wallet.
TEST_F(DesktopGuides, NoBubbleStandsOverAWindowOfTheProgramThatCoversItsOwn) {
  teststandin::OpenPositionAtBroker(*broker_, "EURUSD");
  StartWindowManager();
  pid_t program = 0;
  const XWindow main = StartSignedIn(program);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitFor([] { return Bubbles().size() == 1; }, WaitLimit())) << "no positions step after the sign-in";
  Capture(main, "positions-step");

  const kit::CRect entry = PaneElementRect(main, "xOrderWnd", "LAYOUT:XML_DLG_ORDER_WND", "my_wallet", {"wnd_benefit"});
  ASSERT_FALSE(entry.IsRectEmpty());
  const XWindow wallet = OpenByClick([&] { return ClickIn(main, entry); }, "My wallet", 600, WaitLimit());
  ASSERT_NE(wallet.id, 0u) << "no wallet on the display, or it was never drawn";
  auto overWallet = [&] {
    for (const XWindow& b : Bubbles())
      if (Overlap(b, wallet)) return true;
    return false;
  };
  ASSERT_TRUE(WaitFor([&] { return Bubbles().empty(); }, WaitLimit())) << "a bubble of the main window stays over the wallet";

  // The main window is the trader's again (a click on its chart, beside the wallet): the wallet,
  // a window of its own, still stands over it.
  const kit::CRect chart = ElementRect("LAYOUT:XML_MAIN_WND", "xChartWnd", main.width, main.height);
  const int x = wallet.x - main.x > chart.left + 60 ? chart.left + 30 : chart.right - 30;
  ASSERT_TRUE(ClickAt(main, x, chart.top + 40));
  ASSERT_TRUE(WaitFor([&] { return ActiveWindow() == main.id; }, WaitLimit())) << "the main window was not activated";
  ASSERT_NE(FindWindow("My wallet").id, 0u) << "the wallet closed with the click beside it";
  EXPECT_FALSE(WaitFor(overWallet, 3s, 100ms)) << "the positions step came back over the wallet";
  Capture(main, "main-active-wallet-open");

  ASSERT_TRUE(ClickElement(wallet, "LAYOUT:XML_MYWALLET_WND", "wnd_close"));
  ASSERT_TRUE(WaitFor([&] { return FindWindow("My wallet").id == 0; }, WaitLimit())) << "the wallet stayed";
  EXPECT_TRUE(WaitFor([] { return Bubbles().size() == 1; }, WaitLimit())) << "the step did not come back with the window";
  QuitBySigningOut(main, program);
}

// Maximised on a large screen, the positions step's bubble stands on the positions tab: its dot
// on the tab, not on the chart's lowest pane above it.
TEST_F(DesktopGuides, ThePositionsStepPointsAtItsTabInAMaximisedWindow) {
  teststandin::OpenPositionAtBroker(*broker_, "EURUSD");
  StartWindowManager();
  pid_t program = 0;
  const XWindow opened = StartSignedIn(program);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitFor([] { return Bubbles().size() == 1; }, WaitLimit())) << "no positions step after the sign-in";
  ASSERT_TRUE(ClickElement(opened, "LAYOUT:XML_MAIN_WND", "btn_app_max"));
  XWindow main;
  ASSERT_TRUE(WaitFor([&] { return (main = FindWindow("Dravik Speed")).width >= 1900; }, WaitLimit()));
  const kit::CRect tabs = ElementRect("LAYOUT:XML_MAIN_WND", "panel_tab_bill", main.width, main.height);
  ASSERT_FALSE(tabs.IsRectEmpty());
  // The dot stands at the tip of the arrow under a bubble above its anchor.
  XWindow bubble;
  auto dotOnTab = [&] {
    const auto shown = Bubbles();
    if (shown.size() != 1) return false;
    bubble = shown.front();
    const int dotX = bubble.x - main.x + bubble.width / 2, dotY = bubble.y - main.y + bubble.height - 17;
    return dotX >= tabs.left && dotX < tabs.left + 120 && dotY >= tabs.top && dotY < tabs.bottom;
  };
  EXPECT_TRUE(WaitFor(dotOnTab, WaitLimit())) << "the dot is not on the positions tab (" << tabs.left << "," << tabs.top << "-"
                                      << tabs.bottom << "): bubble at " << bubble.x - main.x << "," << bubble.y - main.y
                                      << " " << bubble.width << "x" << bubble.height;
  // Pictures of the step once the window has drawn what it grew into, in both themes.
  const int farX = main.width - 20, farY = main.height - 60;
  WaitFor([&] { return Capture(main).At(farX, farY) != 0xFFFFFF; }, WaitLimit());
  Capture(main, "maximised-positions-step");
  SwitchTheme(main);
  Capture(main, "maximised-positions-step-white");
  QuitBySigningOut(main, program);
}

// The task centre's newcomer step explains its tasks without lying over them: it stood under the
// tab, over the first tasks.
TEST_F(DesktopGuides, TheTaskCentresStepLeavesItsTasksInSight) {
  StartWindowManager();
  pid_t program = 0;
  const XWindow main = StartSignedIn(program);
  if (HasFatalFailure()) return;
  const XWindow tasks =
      OpenByClick([&] { return ClickElement(main, "LAYOUT:XML_MAIN_WND", "task_btn"); }, "Tasks", 300, WaitLimit());
  ASSERT_NE(tasks.id, 0u) << "no task centre on the display";
  XWindow bubble;
  ASSERT_TRUE(WaitFor([&] {
    for (const XWindow& b : Bubbles())
      if (b.x < tasks.x + tasks.width && tasks.x < b.x + b.width) bubble = b;
    return bubble.id != 0;
  }, WaitLimit())) << "no newcomer step by the task centre";
  Capture(main, "task-centre-step");
  // The tasks fill the window down to its last few lines.
  EXPECT_GE(bubble.y, tasks.y + tasks.height - 40)
      << "the step lies over the tasks: bubble at " << bubble.x << "," << bubble.y << ", tasks " << tasks.x << ","
      << tasks.y << " " << tasks.width << "x" << tasks.height;
  // Its dot still on the window it explains.
  EXPECT_LT(bubble.y + 17, tasks.y + tasks.height);
  // In the other theme, opened again. The click on the theme button gives the main window the
  // focus, and the task centre ends as it loses the focus, when the window manager has got to
  // it: possibly after the theme has changed. Opened before that, the new task centre went with
  // the focus given late; the old one, found still shown, went a moment later.
  SwitchTheme(main);
  ASSERT_TRUE(WaitForFocus(main)) << "the main window did not get the focus back";
  ASSERT_TRUE(WaitFor([] { return FindWindow("Tasks").id == 0; }, WaitLimit())) << "the task centre stayed without the focus";
  const XWindow again =
      OpenByClick([&] { return ClickElement(main, "LAYOUT:XML_MAIN_WND", "task_btn"); }, "Tasks", 300, WaitLimit());
  ASSERT_NE(again.id, 0u) << "the task centre did not open again";
  EXPECT_TRUE(WaitFor([&] {
    for (const XWindow& b : Bubbles())
      if (b.y >= again.y + again.height - 40 && b.x < again.x + again.width && again.x < b.x + b.width) return true;
    return false;
  }, WaitLimit())) << "the step did not come back under the tasks";
  Capture(main, "task-centre-step-white");
  QuitBySigningOut(main, program);
}

// The quick-trade order panel floats over the chart outside the window manager. The bubbles of
// its steps belong to the main window: declared transient for it (they were transient for the
// panel, a window the manager does not know, and could be stacked apart from the main window),
// standing over it with the dot right under the control each explains; and the step of the quick
// trades, closed there with its x, does not come back beside the bill after a trade.
TEST_F(DesktopGuides, TheQuickTradeOrderPanelsStepsStandOverTheMainWindow) {
  StartWindowManager();
  pid_t program = 0;
  const XWindow main = StartSignedIn(program);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Painted(main));
  const XWindow panel = OpenDemoQuickTrade(main);
  if (!panel.id) return;

  // Each step right under its control, which its dot leaves clickable: the dot tops the bubble, at
  // the tip of its arrow.
  auto expectStep = [&](const char* control, const char* shot) {
    const kit::CRect rc = ElementRect("LAYOUT:XML_DLG_QUICK_TRADE", control, panel.width, panel.height, {"wnd_prc"});
    kit::CRect on(rc.left, rc.bottom, rc.right, rc.bottom + 34);
    on.OffsetRect(panel.x, panel.y);
    XWindow bubble;
    int dotX = 0, dotY = 0;
    auto placed = [&] {
      const auto shown = Bubbles();
      if (shown.size() != 1) return false;
      bubble = shown.front();
      dotX = bubble.x + bubble.width / 2, dotY = bubble.y + 17;
      return TransientFor(bubble.id) == main.id && Stacked(bubble.id) > Stacked(main.id) && on.PtInRect({dotX, dotY});
    };
    EXPECT_TRUE(WaitFor(placed, WaitLimit())) << control << "'s step: bubble " << bubble.id << " transient for "
                                      << TransientFor(bubble.id) << " (main window " << main.id << "), stacked at "
                                      << Stacked(bubble.id) << " (main window at " << Stacked(main.id) << "), dot at "
                                      << dotX << "," << dotY << ", under the control at " << on.left << "," << on.top << "-"
                                      << on.right << "," << on.bottom;
    Capture(main, shot);
    return bubble;
  };
  expectStep("ck_expand", "close-prices-button-step");
  ASSERT_TRUE(ClickElement(panel, "LAYOUT:XML_DLG_QUICK_TRADE", "ck_expand"));
  expectStep("close_price", "close-prices-step");
  // The main window raised by the window manager (a click on its chart) keeps the step over it.
  const kit::CRect chart = ElementRect("LAYOUT:XML_MAIN_WND", "tb_main", main.width, main.height);
  ASSERT_TRUE(ClickAt(main, chart.right - 60, chart.top + 120));
  ASSERT_TRUE(WaitFor([&] { return ActiveWindow() == main.id; }, WaitLimit())) << "the main window was not activated";
  SwitchTheme(main);
  const XWindow step = expectStep("close_price", "close-prices-step-white");
  ASSERT_NE(step.id, 0u);

  // Closed with its x; then a trade, whose position the bill shows.
  ASSERT_TRUE(ClickStepsX(step));
  ASSERT_TRUE(WaitFor([&] {
    for (const XWindow& b : Bubbles())
      if (b.id == step.id) return false;
    return true;
  }, WaitLimit())) << "the x did not close the step";
  // The account's step follows it, under the account (left of the bill).
  const kit::CRect bill = PaneElementRect(main, "tb_main", "LAYOUT:XML_QUICK_TRADE", "wnd_bill");
  const XWindow billOnScreen{0, main.x + bill.left, main.y + bill.top, bill.Width(), bill.Height()};
  auto besideTheBill = [&] {
    for (const XWindow& b : Bubbles())
      if (Overlap(b, billOnScreen)) return true;
    return false;
  };
  const ScreenPicture before = Capture(main);
  ASSERT_TRUE(ClickElement(panel, "LAYOUT:XML_DLG_QUICK_TRADE", "btn_buy"));
  ASSERT_TRUE(WaitFor([&] {
    bool held = false;
    broker_->WithApiState([&](broker::BrokerState& s) {
      // Its levels far off, so that the stand-in's market does not close it while the bill shows it.
      for (broker::BrokerState::QuickPosition& p : s.quickOpen) {
        p.stopLossPoints = p.createPoints - 5000;
        p.stopProfitPoints = p.createPoints + 5000;
        held = true;
      }
    });
    return held;
  }, WaitLimit())) << "no quick position at the stand-in";
  EXPECT_TRUE(WaitFor([&] { return Capture(main).Differing(before, bill.left, bill.top, bill.right, bill.bottom) > 800; }, WaitLimit()))
      << "no position row in the bill";
  EXPECT_FALSE(WaitFor(besideTheBill, 3s, 100ms)) << "the closed step came back beside the bill";
  Capture(main, "quick-trade-after-the-step");
  QuitBySigningOut(main, program);
}

// The step of the quick trades stands over the bill it explains, its dot on the lists: it stood
// left of the bill's tabs, over the product list.
TEST_F(DesktopGuides, TheQuickTradesStepStandsOverTheBill) {
  StartWindowManager();
  pid_t program = 0;
  const XWindow main = StartSignedIn(program);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Painted(main));
  const XWindow panel = OpenDemoQuickTrade(main);
  if (!panel.id) return;

  // A trade while the close prices' button step is up: the bill's step waits for it.
  ASSERT_TRUE(WaitFor([] { return Bubbles().size() == 1; }, WaitLimit())) << "no step on the order panel";
  const XWindow first = Bubbles().front();
  ASSERT_TRUE(ClickElement(panel, "LAYOUT:XML_DLG_QUICK_TRADE", "btn_buy"));
  ASSERT_TRUE(WaitFor([&] {
    bool held = false;
    broker_->WithApiState([&](broker::BrokerState& s) { held = !s.quickOpen.empty() || !s.quickClosed.empty(); });
    return held;
  }, WaitLimit())) << "no quick trade at the stand-in";
  ASSERT_TRUE(ClickStepsX(first));

  kit::CRect bill = PaneElementRect(main, "tb_main", "LAYOUT:XML_QUICK_TRADE", "wnd_bill");
  ASSERT_FALSE(bill.IsRectEmpty());
  bill.OffsetRect(main.x, main.y);
  // The dot stands at the tip of the arrow on the right of a bubble left of its anchor; the lists
  // begin under their 36 px filter row.
  XWindow bubble;
  auto overTheBill = [&] {
    const auto shown = Bubbles();
    if (shown.size() != 1 || shown.front().id == first.id) return false;
    bubble = shown.front();
    const int dotX = bubble.x + bubble.width - 17, dotY = bubble.y + bubble.height / 2;
    return bubble.x >= bill.left && bubble.x + bubble.width <= bill.right && bubble.y >= bill.top &&
           bubble.y + bubble.height <= bill.bottom && dotY >= bill.top + 36 && bill.PtInRect({dotX, dotY});
  };
  EXPECT_TRUE(WaitFor(overTheBill, WaitLimit())) << "the step does not stand over the bill (" << bill.left << "," << bill.top
                                         << "-" << bill.right << "," << bill.bottom << "): bubble at " << bubble.x
                                         << "," << bubble.y << " " << bubble.width << "x" << bubble.height;
  Capture(main, "quick-trades-step");
  SwitchTheme(main);
  EXPECT_TRUE(WaitFor(overTheBill, WaitLimit())) << "the step left the bill with the theme";
  Capture(main, "quick-trades-step-white");
  QuitBySigningOut(main, program);
}

}  // namespace
}  // namespace e2e
