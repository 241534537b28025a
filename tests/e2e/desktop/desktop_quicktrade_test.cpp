// The quick-trade page on a real display: the built program against the stand-in, driven by X
// input, its windows read back from the X server.
#include <set>

#include "DesktopRoadEnv.h"
#include "tools/broker/BrokerState.h"

namespace e2e {
namespace {

class DesktopQuickTrade : public DesktopRoadEnv {
 protected:
  // The quick positions the stand-in holds.
  std::vector<broker::BrokerState::QuickPosition> Held() {
    std::vector<broker::BrokerState::QuickPosition> held;
    broker_->WithApiState([&](broker::BrokerState& s) { held = s.quickOpen; });
    return held;
  }
  // Waits until the screen over the rectangle has changed from the picture's.
  bool Changes(const XWindow& w, const ScreenPicture& from, const kit::CRect& rc, int pixels) {
    return WaitFor([&] { return Capture(w).Differing(from, rc.left, rc.top, rc.right, rc.bottom) > pixels; }, WaitLimit());
  }
  // The window once two pictures in a row agree over the rectangle (a repaint under way is over).
  ScreenPicture Settled(const XWindow& w, const kit::CRect& rc) {
    ScreenPicture last;
    EXPECT_TRUE(WaitFor([&] {
      ScreenPicture now = Capture(w);
      const bool same = last.width > 0 && now.Differing(last, rc.left, rc.top, rc.right, rc.bottom) == 0;
      last = std::move(now);
      return same;
    }, WaitLimit()));
    return last;
  }
};

// Choose a product, trade it up on the demo account from the order panel floating over the
// chart, and see the position's row in the page's bill panel; then the same page in the white
// theme.
TEST_F(DesktopQuickTrade, ChoosesAProductTradesItUpOnDemoAndSeesThePositionRow) {
  pid_t program = 0;
  const XWindow main = StartSignedIn(program);
  if (HasFatalFailure()) return;

  // A trader new to quick trade meets the demo account first.
  const XWindow intro = OpenByClick([&] { return ClickElement(main, "LAYOUT:XML_MAIN_WND", "btn_quick_trade"); },
                                    "Demo account", 300, WaitLimit());
  ASSERT_NE(intro.id, 0u) << "no introduction of the demo account, or it was never drawn";
  Capture(intro, "demo-introduction");
  const XWindow panel = TryDemoAccount(intro);
  ASSERT_NE(panel.id, 0u) << "no order panel over the chart";

  // The page fills the main window's page area; on the demo account its product list starts
  // below the demo balance, and its second row is XAUUSD.
  const kit::CRect page = ElementRect("LAYOUT:XML_MAIN_WND", "tb_main", main.width, main.height);
  const std::initializer_list<const char*> demoShown = {"wnd_demo"}, realHidden = {"wnd_balance", "wnd_margin"};
  kit::CRect list = ElementRect("LAYOUT:XML_QUICK_TRADE", "lv_quick_trade", page.Width(), page.Height(), demoShown,
                                realHidden);
  kit::CRect bill = ElementRect("LAYOUT:XML_QUICK_TRADE", "wnd_bill", page.Width(), page.Height());
  ASSERT_FALSE(page.IsRectEmpty() || list.IsRectEmpty() || bill.IsRectEmpty());
  list.OffsetRect(page.left, page.top);
  bill.OffsetRect(page.left, page.top);
  const int headerHeight = 26, rowHeight = 64;
  const kit::CRect goldRow(list.left, list.top + headerHeight + rowHeight, list.right,
                           list.top + headerHeight + 2 * rowHeight);
  ASSERT_TRUE(Painted(main));
  const ScreenPicture first = Capture(main, "quick-trade-page");
  ASSERT_TRUE(ClickIn(main, goldRow));
  EXPECT_TRUE(Changes(main, first, goldRow, goldRow.Width() * goldRow.Height() / 4)) << "the row did not light up";
  const ScreenPicture chosen = Capture(main, "xauusd-chosen");
  Capture(panel, "order-panel");

  // Up on the demo account: one order, one demo position of XAUUSD at the stand-in.
  ASSERT_TRUE(ClickElement(panel, "LAYOUT:XML_DLG_QUICK_TRADE", "btn_buy"));
  ASSERT_TRUE(WaitFor([&] { return !Held().empty(); }, WaitLimit()))
      << "no quick position at the stand-in: the panel's button was not reached";
  const std::vector<broker::BrokerState::QuickPosition> held = Held();
  EXPECT_EQ(held.size(), 1u) << "one click, one order";
  EXPECT_EQ(held.front().contract, "XAUUSD") << "the order went out for another product than the one chosen";
  EXPECT_EQ(held.front().buyType, 2) << "up is type 2";
  EXPECT_TRUE(held.front().demo);
  // Its levels moved far off, so that the stand-in's market does not close it while we look.
  broker_->WithApiState([](broker::BrokerState& s) {
    for (broker::BrokerState::QuickPosition& p : s.quickOpen) {
      p.stopLossPoints = p.createPoints - 5000;
      p.stopProfitPoints = p.createPoints + 5000;
    }
  });
  // The position's row comes into the bill panel.
  EXPECT_TRUE(Changes(main, chosen, bill, 800)) << "no position row on the screen";
  EXPECT_FALSE(Held().empty()) << "the position closed before it was seen";
  Capture(main, "quick-position-row");

  // The white theme, from the header's theme menu (its first item).
  const kit::CRect skin = ElementRect("LAYOUT:XML_MAIN_WND", "btn_skin", main.width, main.height);
  const ScreenPicture dark = Capture(main);
  ASSERT_TRUE(ChooseFromMenu(main, skin, skin.left + 20, skin.bottom + 16)) << "no theme menu";
  EXPECT_TRUE(Changes(main, dark, bill, bill.Width() * bill.Height() / 2)) << "the theme did not change";
  Capture(main, "quick-position-row-white");
  Capture(panel, "order-panel-white");

  QuitBySigningOut(main, program);
}

// On a desktop with a window manager, as a trader's: an up trade on the demo account costs more
// than its balance, the trader tops the demo account up from the offer that follows and trades
// again. The order panel floating over the chart must stay under the top-up dialog: its "Add"
// lies where the panel floats.
TEST_F(DesktopQuickTrade, ADemoOrderShortOfFundsTopsUpTheDemoAccountAndTradesAgain) {
  StartWindowManager();
  if (HasFatalFailure()) return;
  pid_t program = 0;
  const XWindow main = StartSignedIn(program);
  if (HasFatalFailure()) return;
  broker_->WithApiState([](broker::BrokerState& s) { s.demoBalance = 20; });

  const XWindow intro = OpenByClick([&] { return ClickElement(main, "LAYOUT:XML_MAIN_WND", "btn_quick_trade"); },
                                    "Demo account", 300, WaitLimit());
  ASSERT_NE(intro.id, 0u) << "no introduction of the demo account, or it was never drawn";
  Capture(intro, "demo-introduction");
  const XWindow panel = TryDemoAccount(intro);
  ASSERT_NE(panel.id, 0u) << "no order panel over the chart";
  ASSERT_TRUE(Painted(main));
  Capture(main, "quick-trade-page");

  // $50 up on a $20 demo balance: refused, and the top-up is offered.
  ASSERT_TRUE(WaitFor([] { return FindWindow("Demo account").id == 0; }, WaitLimit()));
  // Mapped is not yet drawn: a click before the box has its picture can land before its button.
  const XWindow offer = OpenByClick([&] { return ClickElement(panel, "LAYOUT:XML_DLG_QUICK_TRADE", "btn_buy"); },
                                    "Message", 300, WaitLimit());
  ASSERT_NE(offer.id, 0u) << "no top-up offer after the refused order, or it was never drawn";
  Capture(offer, "top-up-offer");
  EXPECT_TRUE(Held().empty()) << "an order the demo balance cannot pay was booked";
  ASSERT_TRUE(ClickAt(offer, offer.width - 20 - 48, offer.height - 32));  // its one button, "Top up"
  const XWindow topUp = WaitForWindow("Top up the demo account", 300, WaitLimit());
  ASSERT_NE(topUp.id, 0u) << "the offer's button opened no top-up dialog";
  const kit::CRect dialog(topUp.x, topUp.y, topUp.x + topUp.width, topUp.y + topUp.height);
  const kit::CRect floating(panel.x, panel.y, panel.x + panel.width, panel.y + panel.height);
  kit::CRect overlap;
  EXPECT_FALSE(overlap.IntersectRect(dialog, floating).IsRectEmpty()) << "the walk no longer has the panel under the dialog";

  // The suggested $100, then "Add" where the panel floats beneath the dialog.
  const kit::CRect am1 = ElementRect("LAYOUT:XML_ADD_AMOUNT_DLG", "btn_am1", topUp.width, topUp.height,
                                       {"btn_am1", "btn_am2", "btn_am3"});
  const kit::CRect edit = ElementRect("LAYOUT:XML_ADD_AMOUNT_DLG", "edit_amount", topUp.width, topUp.height);
  // The suggested amounts come with the stand-in's reply, their buttons hidden until then; the
  // edit is read as it stands with its hint once they show (read before, the hint drawn late
  // passed for the amount, and Add was clicked with none).
  auto colours = [](const ScreenPicture& pic, const kit::CRect& rc) {
    std::set<uint32_t> seen;
    for (int y = std::max(0, int(rc.top)); y < std::min(int(rc.bottom), pic.height); ++y)
      for (int x = std::max(0, int(rc.left)); x < std::min(int(rc.right), pic.width); ++x) seen.insert(pic.At(x, y));
    return seen.size();
  };
  ScreenPicture empty;
  ASSERT_TRUE(WaitFor([&] {
    empty = Capture(topUp);
    return colours(empty, am1) > 4 && colours(empty, edit) > 4;
  }, WaitLimit())) << "the suggested amounts or the edit's hint never showed";
  // Clicked until the amount shows in the edit.
  ASSERT_TRUE(WaitFor([&] { return ClickIn(topUp, am1) &&
                                   Capture(topUp).Differing(empty, edit.left, edit.top, edit.right, edit.bottom) > 50; },
                      WaitLimit(), 500ms))
      << "the suggested amount did not reach the edit";
  Capture(topUp, "top-up-dialog");
  const kit::CRect add = ElementRect("LAYOUT:XML_ADD_AMOUNT_DLG", "btn_add", topUp.width, topUp.height);
  ASSERT_TRUE(ClickIn(topUp, add));
  ASSERT_TRUE(WaitFor([&] {
    int topUps = 0;
    broker_->WithApiState([&](broker::BrokerState& s) { topUps = s.demoTopUps; });
    return topUps == 1;
  }, WaitLimit())) << "the dialog's Add was not reached: the order panel lay over it";
  EXPECT_TRUE(WaitFor([] { return FindWindow("Top up the demo account").id == 0; }, WaitLimit())) << "the dialog stayed open";
  EXPECT_TRUE(Held().empty()) << "the click on Add reached the order panel beneath";

  // Trading again goes through; the stand-in's book adds up: 20 + 100 - 50.
  ASSERT_TRUE(ClickElement(panel, "LAYOUT:XML_DLG_QUICK_TRADE", "btn_buy"));
  // Read as the position is booked, its levels moved far off so that the market does not close it.
  double balance = 0;
  std::vector<broker::BrokerState::QuickPosition> held;
  ASSERT_TRUE(WaitFor([&] {
    broker_->WithApiState([&](broker::BrokerState& s) {
      held = s.quickOpen;
      balance = s.demoBalance;
      for (broker::BrokerState::QuickPosition& p : s.quickOpen) {
        p.stopLossPoints = p.createPoints - 5000;
        p.stopProfitPoints = p.createPoints + 5000;
      }
    });
    return !held.empty();
  }, WaitLimit())) << "no quick position after the top-up";
  ASSERT_EQ(held.size(), 1u);
  EXPECT_TRUE(held.front().demo);
  EXPECT_DOUBLE_EQ(held.front().stake, 50.0);
  EXPECT_DOUBLE_EQ(balance, 70.0) << "the demo balance is not 20 + 100 - 50";
  Capture(main, "traded-after-top-up");
  QuitBySigningOut(main, program);
}

// The quick-trade page under a window manager with the main window maximised, then restored
// while another page is shown: the order panel floats over the foot of the chart each time, and
// its Up button is the one a click reaches (not the main window, which the window manager
// stacks anew when it fills the screen).
TEST_F(DesktopQuickTrade, TheOrderPanelFloatsOverTheChartOfAMaximisedAndARestoredWindow) {
  StartWindowManager();
  if (HasFatalFailure()) return;
  pid_t program = 0;
  XWindow main = StartSignedIn(program);
  if (HasFatalFailure()) return;
  const XWindow intro = OpenByClick([&] { return ClickElement(main, "LAYOUT:XML_MAIN_WND", "btn_quick_trade"); },
                                    "Demo account", 300, WaitLimit());
  ASSERT_NE(intro.id, 0u) << "no introduction of the demo account, or it was never drawn";
  ASSERT_NE(TryDemoAccount(intro).id, 0u) << "no order panel over the chart";
  ASSERT_TRUE(WaitFor([] { return FindWindow("Demo account").id == 0; }, WaitLimit()));

  // Where the panel belongs in a main window of that size: centred on the chart, its top 88
  // pixels above the chart's foot (the chart fills the work area).
  XWindow panel;
  auto overChart = [&](const XWindow& w) {
    const kit::CRect chart = PaneElementRect(w, "tb_main", "LAYOUT:XML_QUICK_TRADE", "wnd_workarea");
    const int y = w.y + chart.bottom - 88;
    int x = 0;
    return WaitFor([&] {
      panel = FindWindow("Quick trade");
      x = w.x + chart.left + (chart.Width() - panel.width) / 2;
      return panel.id != 0 && std::abs(panel.x - x) <= 2 && std::abs(panel.y - y) <= 2;
    }, WaitLimit());
  };
  // Up from the panel; the position's levels moved far off, so that the market keeps it open.
  auto tradeUp = [&](size_t held) {
    EXPECT_TRUE(ClickElement(panel, "LAYOUT:XML_DLG_QUICK_TRADE", "btn_buy"));
    return WaitFor([&] {
      size_t open = 0;
      broker_->WithApiState([&](broker::BrokerState& s) {
        for (broker::BrokerState::QuickPosition& p : s.quickOpen) {
          p.stopLossPoints = p.createPoints - 5000;
          p.stopProfitPoints = p.createPoints + 5000;
        }
        open = s.quickOpen.size();
      });
      return open == held;
    }, WaitLimit());
  };

  ASSERT_TRUE(ClickElement(main, "LAYOUT:XML_MAIN_WND", "btn_app_max"));
  ASSERT_TRUE(WaitFor([&] { return (main = FindWindow("Dravik Speed")).width >= 1900; }, WaitLimit()))
      << "the window did not grow to the screen";
  ASSERT_TRUE(Painted(main));
  EXPECT_TRUE(overChart(main)) << "the panel is at " << panel.x << "," << panel.y;
  Capture(main, "maximised-quick-trade");
  EXPECT_TRUE(tradeUp(1)) << "no quick position at the stand-in: the panel lies beneath the main window";

  // Restored while the trading page is shown, then back to quick trade.
  ASSERT_TRUE(ClickElement(main, "LAYOUT:XML_MAIN_WND", "btn_trade"));
  ASSERT_TRUE(WaitFor([] { return FindWindow("Quick trade").id == 0; }, WaitLimit())) << "the panel stayed with another page";
  // The restore button stands where the maximise button stood.
  ASSERT_TRUE(ClickElement(main, "LAYOUT:XML_MAIN_WND", "btn_app_max"));
  ASSERT_TRUE(WaitFor([&] { return (main = FindWindow("Dravik Speed")).width < 1900; }, WaitLimit()));
  ASSERT_TRUE(ClickElement(main, "LAYOUT:XML_MAIN_WND", "btn_quick_trade"));
  ASSERT_TRUE(Painted(main));
  EXPECT_TRUE(overChart(main)) << "the panel stayed where the maximised chart was: " << panel.x << "," << panel.y;
  Capture(main, "restored-quick-trade");
  EXPECT_TRUE(tradeUp(2)) << "the second Up was not booked";
  QuitBySigningOut(main, program);
}

// A winning quick trade on the real account, as a trader sees it: its stake leaves the balance
// for "In quick trades" while it runs, the win comes back into the balance when it settles, and
// the balance shown after a restart is the one shown before.
TEST_F(DesktopQuickTrade, ARealQuickTradeWinIsCreditedAndStaysCreditedAfterARestart) {
  pid_t program = 0;
  XWindow main = StartSignedIn(program);
  if (HasFatalFailure()) return;
  const XWindow intro = OpenByClick([&] { return ClickElement(main, "LAYOUT:XML_MAIN_WND", "btn_quick_trade"); },
                                    "Demo account", 300, WaitLimit());
  ASSERT_NE(intro.id, 0u) << "no introduction of the demo account, or it was never drawn";
  const XWindow panel = TryDemoAccount(intro);
  ASSERT_NE(panel.id, 0u) << "no order panel over the chart";

  // Where the real account's figures sit on the page.
  const kit::CRect page = ElementRect("LAYOUT:XML_MAIN_WND", "tb_main", main.width, main.height);
  auto onPage = [&](const char* name) {
    kit::CRect rc = ElementRect("LAYOUT:XML_QUICK_TRADE", name, page.Width(), page.Height(), {"wnd_balance", "wnd_margin"},
                                {"wnd_demo"});
    rc.OffsetRect(page.left, page.top);
    return rc;
  };
  const kit::CRect balance = onPage("wnd_balance"), inTrades = onPage("wnd_in_trades"), account = onPage("cb_acct");
  ASSERT_FALSE(balance.IsRectEmpty() || inTrades.IsRectEmpty() || account.IsRectEmpty());
  ASSERT_TRUE(Painted(main));

  // The real account, from the account box's list: its first row. The list stands over the
  // figures; they are read once it has gone.
  const ScreenPicture demo = Capture(main, "demo-account");
  const kit::CRect list(account.left, account.bottom, account.right, account.bottom + 96);
  const std::vector<unsigned long> popupsBefore = ShownPopups();
  ASSERT_TRUE(ClickIn(main, account));
  ASSERT_TRUE(Changes(main, demo, list, 200)) << "the account box did not open its list";
  const XWindow dropped = NewPopup(popupsBefore);
  ASSERT_TRUE(ClickAt(main, account.left + 40, account.bottom + 24));
  ASSERT_TRUE(WaitFor([&] { return !PopupShown(dropped.id); }, WaitLimit())) << "the account box's list stayed open";
  ASSERT_TRUE(Changes(main, demo, balance, 100)) << "the real account's balance did not come up";
  // The account's figures, from the balance down to what is in quick trades.
  const kit::CRect figures(balance.left, balance.top, balance.right, inTrades.bottom);
  const ScreenPicture before = Settled(main, figures);
  SavePicture(before, "real-account");
  double start = 0;
  broker_->WithState([&](broker::Market&, broker::Book& book) { start = book.GetFunds().balance; });

  // Up on the real account; its levels far off, so that only the test settles it.
  ASSERT_TRUE(ClickElement(panel, "LAYOUT:XML_DLG_QUICK_TRADE", "btn_buy"));
  ASSERT_TRUE(WaitFor([&] { return Held().size() == 1; }, WaitLimit())) << "no quick position at the stand-in";
  ASSERT_FALSE(Held().front().demo) << "the order went to the demo account";
  const double stake = Held().front().stake, payout = Held().front().payout;
  broker_->WithApiState([](broker::BrokerState& s) {
    for (broker::BrokerState::QuickPosition& p : s.quickOpen) {
      p.stopLossPoints = p.createPoints - 5000;
      p.stopProfitPoints = p.createPoints + 5000;
    }
  });
  EXPECT_TRUE(Changes(main, before, inTrades, 20)) << "\"In quick trades\" does not show the stake";
  EXPECT_TRUE(Changes(main, before, balance, 20)) << "the stake did not leave the balance";
  const ScreenPicture open = Settled(main, figures);
  SavePicture(open, "real-trade-open");

  // It wins at the market's next tick.
  broker_->WithApiState([](broker::BrokerState& s) {
    for (broker::BrokerState::QuickPosition& p : s.quickOpen) p.stopProfitPoints = p.createPoints - 5000;
  });
  ASSERT_TRUE(WaitFor([&] { return Held().empty(); }, WaitLimit())) << "the stand-in did not settle it";
  broker_->WithState([&](broker::Market&, broker::Book& book) {
    EXPECT_DOUBLE_EQ(book.GetFunds().balance, start + payout) << "the stand-in booked otherwise";
  });
  // Won: nothing in quick trades, and a balance neither the one before the trade nor the one
  // while it ran, in one picture that stays.
  ScreenPicture won;
  const bool settled = WaitFor([&] {
    const ScreenPicture now = Capture(main);
    const bool same = won.width > 0 && now.Differing(won, figures.left, figures.top, figures.right, figures.bottom) == 0;
    won = now;
    return same && won.Differing(before, inTrades.left, inTrades.top, inTrades.right, inTrades.bottom) == 0 &&
           won.Differing(before, balance.left, balance.top, balance.right, balance.bottom) > 20 &&
           won.Differing(open, balance.left, balance.top, balance.right, balance.bottom) > 20;
  }, WaitLimit());
  SavePicture(won, "real-trade-won");
  EXPECT_TRUE(settled) << "the win of " << payout << " on a stake of " << stake
                       << " is not in the balance shown with nothing in quick trades";
  QuitBySigningOut(main, program);
  if (HasFatalFailure()) return;

  // After a restart the page shows the balance it showed after the win.
  program = Launch();
  ASSERT_GT(program, 0);
  main = WaitForWindow("Dravik Speed", 1000, WaitLimit());
  ASSERT_NE(main.id, 0u);
  // The sign-in box offers the account it remembers: its fields are emptied first.
  const XWindow login = WaitForWindow("Sign in", 300, WaitLimit());
  ASSERT_NE(login.id, 0u);
  for (const char* field : {"et_account", "et_pwd"}) {
    ClickIn(login, ElementRect("LAYOUT:XML_LOGIN_WND", field, login.width, login.height));
    XDoTool("key ctrl+a BackSpace");
  }
  SignInByKeyboard();
  if (HasFatalFailure()) return;
  main = FindWindow("Dravik Speed");
  ASSERT_TRUE(ClickElement(main, "LAYOUT:XML_MAIN_WND", "btn_quick_trade"));
  ScreenPicture restarted;
  EXPECT_TRUE(WaitFor([&] {
    restarted = Capture(main);
    return restarted.Differing(won, figures.left, figures.top, figures.right, figures.bottom) == 0;
  }, WaitLimit())) << "after a restart the figures shown are not the ones shown after the win";
  SavePicture(restarted, "restarted-real-account");
  QuitBySigningOut(main, program);
}

}  // namespace
}  // namespace e2e
