// The account's money and data on the main road: a quick trade on the real account told the
// same way by the balance, "In quick trades" and the history at every moment of its life and
// after a restart; and a sign-out that leaves nothing of the account in any window.
#include <cmath>
#include <cstdlib>
#include <set>

#include "E2eEnv.h"
#include "account/XLoginDlg.h"
#include "account/XUserWnd.h"
#include "app/ProgramWindows.h"
#include "base/AppMessages.h"
#include "base/UserDataMgr.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/kit/controls/SMCListView.h"
#include "platform/kit/controls/SRealWnd.h"
#include "quicktrade/XDemoAcctDlg.h"
#include "quicktrade/XQuickTradeHistory.h"
#include "quicktrade/XQuickTradePosition.h"
#include "quicktrade/XQuickTradeWnd.h"
#include "tools/broker/BrokerState.h"
#include "trade/HoldingTexts.h"
#include "trade/XEntrustHistoryWnd.h"
#include "trade/XEntrustWnd.h"
#include "trade/XOrderWnd.h"
#include "trade/XPositionHistoryWnd.h"
#include "trade/XPositionWnd.h"

namespace e2e {
namespace {

class AccountRoad : public RoadEnv {
 protected:
  // A shown amount ("$12.50", "-$3.00") as a number; NAN when it is none.
  static double Amount(const std::wstring& text) {
    std::string s = kit::WToUtf8(text);
    const bool negative = s.rfind("-", 0) == 0;
    if (negative) s.erase(0, 1);
    if (s.rfind("$", 0) != 0 || s.size() < 2) return NAN;
    char* end = nullptr;
    const double v = std::strtod(s.c_str() + 1, &end);
    return *end == '\0' ? (negative ? -v : v) : NAN;
  }
  double BookBalance() {
    double v = 0;
    broker_->WithState([&](broker::Market&, broker::Book& book) { v = book.GetFunds().balance; });
    return v;
  }
  std::vector<broker::BrokerState::QuickPosition> QuickOpen() {
    std::vector<broker::BrokerState::QuickPosition> v;
    broker_->WithApiState([&](broker::BrokerState& s) { v = s.quickOpen; });
    return v;
  }
  XQuickTradeWnd* Quick() const { return Pane<XQuickTradeWnd>("xQuickTradeWnd"); }
  template <class T>
  T* QuickPane(const char* name) const {
    XQuickTradeWnd* quick = Quick();
    return quick ? dynamic_cast<T*>(PaneOf(dynamic_cast<kit::SRealWnd*>(quick->FindChildByName(name)))) : nullptr;
  }
  // The quick-trade page on the real account, its history page shown.
  bool OpenQuickOnTheRealAccount() {
    // A trader new to quick trade meets the demo account first.
    const bool intro = CUserDataMgr::GetInstance().GetUserValue("demo_acct_dlg") != "1";
    if (intro) WhenShown<XDemoAcctDlg>([&](XDemoAcctDlg& dlg) { driver_->Click(dlg.FindChildByName("btn_try")); });
    driver_->Click(main_->FindChildByName("btn_quick_trade"));
    if (!AdvanceUntil([&] { return Quick() && win::IsWindowVisible(Quick()->GetHwnd()); })) return false;
    if (intro && !AdvanceUntil([&] { return CUserDataMgr::GetInstance().GetUserValue("demo_acct_dlg") == "1"; }))
      return false;
    auto* account = Quick()->FindChildByName2<kit::SComboBox>("cb_acct");
    if (!account || !driver_->Select(account, 0)) return false;
    driver_->Click(Quick()->FindChildByName("panel_quick_bill")->FindChildByID(102));
    return AdvanceUntil([&] {
      return Quick()->GetOrderPanel().GetProduct().contract == "EURUSD" && QuickPane<XQuickTradeHistory>("xQuickHistory");
    });
  }
  // What the page tells of the real account: the balance, "In quick trades", the open rows and
  // the history's results, newest first.
  struct Told {
    double balance = NAN, inQuickTrades = NAN;
    size_t open = 0;
    std::vector<std::wstring> history;
  };
  Told Page() {
    Told t;
    XQuickTradeWnd* quick = Quick();
    t.balance = Amount(TextOf(quick->FindChildByName("balance")));
    t.inQuickTrades = Amount(TextOf(quick->FindChildByName("wnd_in_trades")->FindChildByName("lb_amt")));
    if (auto* open = QuickPane<XQuickTradePosition>("xQuickPosition")) t.open = open->Rows().size();
    if (auto* history = QuickPane<XQuickTradeHistory>("xQuickHistory"))
      for (int i = 0; i < static_cast<int>(history->RecordIds().size()); ++i)
        t.history.push_back(holding_text::Money(history->Record(i)->profitLoss));
    return t;
  }
  // Moves the program on until the page tells what `want` says; at every step on the way the
  // balance and "In quick trades" must add up to a total the account really had.
  bool Reaches(const Told& want, const std::set<double>& totals, const char* step) {
    int disagreements = 0;
    const bool reached = AdvanceUntil([&] {
      const Told now = Page();
      const double total = now.balance + now.inQuickTrades;
      bool known = std::isnan(total);  // nothing told yet

      for (double t : totals) known |= std::fabs(total - t) < 0.005;
      if (!known && ++disagreements == 1)
        ADD_FAILURE() << step << ": the page shows a balance of " << now.balance << " with " << now.inQuickTrades
                      << " in quick trades, a total the account never had";
      return now.balance == want.balance && now.inQuickTrades == want.inQuickTrades && now.open == want.open &&
             now.history == want.history;
    });
    const Told now = Page();
    EXPECT_TRUE(reached) << step << ": the page shows a balance of " << now.balance << ", " << now.inQuickTrades
                         << " in quick trades, " << now.open << " open, " << now.history.size() << " closed";
    Shot(step);
    return reached;
  }
  // Moves the levels of the open quick position so that the market's next tick closes it: at its
  // take profit when win, else at its stop loss.
  void SettleAtNextTick(bool win) {
    broker_->WithApiState([&](broker::BrokerState& s) {
      for (broker::BrokerState::QuickPosition& p : s.quickOpen) {
        const std::int64_t far = p.buyType == 2 ? 1000000 : -1000000;
        p.stopProfitPoints = win ? p.createPoints - far : p.createPoints + far;
        p.stopLossPoints = win ? p.createPoints - 2 * far : p.createPoints + far;
      }
    });
    broker_->Step(1);
  }
  void Trade(bool up) {
    driver_->Advance(std::chrono::milliseconds(250));  // past the panel's guard against double clicks
    driver_->Click(Quick()->GetOrderPanel().FindChildByName(up ? "btn_buy" : "btn_sell"));
  }
};

TEST_F(AccountRoad, ARealQuickTradeIsToldAlikeByBalanceMarginAndHistoryThroughItsLife) {
  ASSERT_TRUE(StartSignedIn());
  ASSERT_TRUE(OpenQuickOnTheRealAccount());
  const double start = BookBalance();
  // Every total the account has through the road: before, after the win, after the loss.
  const std::set<double> totals{start, start + 42.5, start + 42.5 - 50};
  ASSERT_TRUE(Reaches({start, 0, 0, {}}, totals, "real-account-before"));

  Trade(true);
  ASSERT_TRUE(AdvanceUntil([&] { return QuickOpen().size() == 1; })) << "no quick order reached the stand-in";
  ASSERT_FALSE(QuickOpen().front().demo);
  Reaches({start - 50, 50, 1, {}}, totals, "open");
  for (int i = 0; i < 20; ++i) driver_->Advance(std::chrono::milliseconds(250));
  Reaches({start - 50, 50, 1, {}}, totals, "live");

  SettleAtNextTick(true);
  Reaches({start + 42.5, 0, 0, {L"$42.50"}}, totals, "settled-win");

  Trade(false);
  ASSERT_TRUE(AdvanceUntil([&] { return QuickOpen().size() == 1; }));
  Reaches({start - 7.5, 50, 1, {L"$42.50"}}, totals, "open-again");
  SettleAtNextTick(false);
  Reaches({start - 7.5, 0, 0, {L"-$50.00", L"$42.50"}}, totals, "settled-loss");
  EXPECT_DOUBLE_EQ(BookBalance(), start - 7.5) << "the stand-in booked otherwise";

  // The tray's exit command, then a start that stays signed in.
  win::PostMessage(main_->GetHwnd(), WM_APP_QUIT, 0, 0);
  ASSERT_TRUE(EndProgram());
  ASSERT_TRUE(StartProgram());
  ASSERT_TRUE(PumpUntil([&] { return app_->IsLoggedIn(); }));
  ASSERT_TRUE(OpenQuickOnTheRealAccount());
  Reaches({start - 7.5, 0, 0, {L"-$50.00", L"$42.50"}}, totals, "restarted");
}

// Signed out, no window keeps anything of the account behind the sign-in dialog: the lists, the
// histories, the order panel's button and total, the quick-trade page's figures and lists. The
// next account to sign in sees what the broker holds for it and nothing more.
TEST_F(AccountRoad, SigningOutLeavesNoWindowWithTheAccountsData) {
  // The first account's holdings: a position, a pending order, one of each in the histories, a
  // real quick trade closed.
  broker_->WithState([&](broker::Market& market, broker::Book& book) {
    for (const broker::Spec& spec : book.Specs()) {
      if (spec.code != "EURUSD") continue;
      book.Open(spec.id, broker::kBuy, 1, 0, 0, 0);
      book.Close(book.Open(spec.id, broker::kSell, 1, 0, 0, 0).id);
      book.PlaceOrder(spec.id, broker::kBuy, 1, market.GetQuote("EURUSD")->ask - 500, 0, 0, 0);
      book.CancelOrder(book.PlaceOrder(spec.id, broker::kBuy, 1, market.GetQuote("EURUSD")->ask - 600, 0, 0, 0).id);
      break;
    }
  });
  broker_->WithApiState([](broker::BrokerState& s) {
    broker::BrokerState::QuickPosition closed;
    closed.id = s.nextQuickId++;
    closed.contract = closed.contractName = "EURUSD";
    closed.amount = "50";
    closed.profitLoss = 42.5;
    closed.closeType = 4;
    closed.demo = false;
    s.quickClosed.push_back(closed);
  });
  ASSERT_TRUE(StartSignedIn());
  auto* positions = Pane<XPositionWnd>("xPositionWnd");
  auto* orders = Pane<XEntrustWnd>("xEntrustWnd");
  auto* order = Pane<XOrderWnd>("xOrderWnd");
  ASSERT_TRUE(positions && orders && order);
  // The history pages are made when first shown.
  kit::SWindow* bills = main_->FindChildByName("panel_tab_bill");
  for (int page : {104, 103}) driver_->Click(bills->FindChildByID(page));
  ASSERT_TRUE(AdvanceUntil(
      [&] { return Pane<XPositionHistoryWnd>("xPositionHistoryWnd") && Pane<XEntrustHistoryWnd>("xEntrustHistoryWnd"); }));
  auto* closedPositions = Pane<XPositionHistoryWnd>("xPositionHistoryWnd");
  auto* finishedOrders = Pane<XEntrustHistoryWnd>("xEntrustHistoryWnd");
  kit::SWindow* submit = order->FindChildByName("btn_submit");
  kit::SWindow* total = order->FindChildByName("st_total_cost");
  ASSERT_TRUE(AdvanceUntil([&] {
    return positions->Rows().size() == 1 && orders->Rows().size() == 1 && closedPositions->Records().KeyCount() == 1 &&
           finishedOrders->Records().KeyCount() == 1 && !submit->IsDisabled(true) && TextOf(total) != L"$0";
  })) << "the first account's holdings did not show";
  Shot("first-account");
  ASSERT_TRUE(OpenQuickOnTheRealAccount());
  auto* quickHistory = QuickPane<XQuickTradeHistory>("xQuickHistory");
  ASSERT_TRUE(AdvanceUntil([&] { return quickHistory->RecordIds().size() == 1 && !std::isnan(Page().balance); }));
  const std::wstring placeOrder = TextOf(submit);

  // The second account, and what the broker holds for it: no holdings, a quick trade of its own.
  broker_->WithApiState([](broker::BrokerState& s) {
    broker::BrokerAccount& b = s.accounts["u-200001"];
    b.uuid = "u-200001";
    b.username = "second";
    b.password = "second99";
    b.accountNum = "8000099";
  });
  ASSERT_TRUE(broker_->WithAccountState("second", [](broker::BrokerState& s) {
    broker::BrokerState::QuickPosition closed;
    closed.id = s.nextQuickId++;
    closed.contract = closed.contractName = "EURUSD";
    closed.amount = "50";
    closed.profitLoss = -10;
    closed.closeType = 5;
    closed.demo = false;
    s.quickClosed.push_back(closed);
    s.demoBalance = 500;
  }));
  bool checked = false;
  WhenShown<XUserWnd>([&](XUserWnd& user) {
    WhenShown<XLoginDlg>([&](XLoginDlg& login) {
      checked = true;
      Shot(login, "signed-out");
      Shot("signed-out-behind-the-dialog");
      EXPECT_TRUE(positions->Rows().empty()) << "open positions stay";
      EXPECT_TRUE(orders->Rows().empty()) << "pending orders stay";
      EXPECT_EQ(closedPositions->Records().KeyCount(), 0) << "the position history stays";
      EXPECT_EQ(finishedOrders->Records().KeyCount(), 0) << "the pending-order history stays";
      EXPECT_TRUE(QuickPane<XQuickTradePosition>("xQuickPosition")->Rows().empty()) << "quick positions stay";
      EXPECT_TRUE(quickHistory->RecordIds().empty()) << "the quick-trade history stays";
      EXPECT_TRUE(std::isnan(Page().balance)) << "the quick-trade page keeps the balance "
                                              << kit::WToUtf8(TextOf(Quick()->FindChildByName("balance")));
      EXPECT_EQ(TextOf(Quick()->FindChildByName("demo_balance")), L"$0") << "the demo balance stays";
      EXPECT_TRUE(submit->IsDisabled(true)) << "the order panel still offers \"" << kit::WToUtf8(TextOf(submit)) << "\"";
      EXPECT_NE(TextOf(submit), placeOrder);
      EXPECT_EQ(TextOf(total), L"$0") << "the order panel keeps the total";
      // The box keeps the last account's name: the trader types over it.
      for (const char* field : {"et_account", "et_pwd"}) login.FindChildByName(field)->SetWindowText(L"");
      driver_->Type(login.FindChildByName("et_account"), L"second");
      driver_->Type(login.FindChildByName("et_pwd"), L"second99");
      driver_->Click(login.FindChildByName("bt_login"));
    });
    driver_->Click(user.FindChildByName("btn_logout"));
  });
  driver_->Click(main_->FindChildByName("btn_acct"));
  ASSERT_TRUE(PumpUntil([&] { return checked && app_->IsLoggedIn(); })) << "the second account did not sign in";
  ASSERT_TRUE(OpenQuickOnTheRealAccount());
  EXPECT_TRUE(AdvanceUntil([&] {
    return quickHistory->RecordIds().size() == 1 && Page().history == std::vector<std::wstring>{L"-$10.00"} &&
           TextOf(Quick()->FindChildByName("demo_balance")) == L"$500.00";
  })) << "the quick-trade page does not show the second account's";
  EXPECT_TRUE(positions->Rows().empty() && orders->Rows().empty());
  Shot("second-account");
}

}  // namespace
}  // namespace e2e
