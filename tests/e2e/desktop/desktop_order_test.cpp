// Order entry on a real display, as a trader meets it in the first hour: the built program
// against the stand-in, driven by X input. The side the trader clicks is the side that is
// ordered, paying from margin after a look at the vouchers pays from margin, and paying with
// vouchers pays the fee once, from the vouchers.
#include <algorithm>
#include <cstdlib>
#include <map>

#include "DesktopRoadEnv.h"
#include "base/AesCipher.h"
#include "base/JsonUtil.h"
#include "base/RequestEnvelope.h"
#include "tools/broker/BrokerState.h"

namespace e2e {
namespace {

class DesktopOrder : public DesktopRoadEnv {
 protected:
  // Started and signed in, with the order panel showing its first instrument's prices.
  XWindow StartWithPrices(pid_t& program) {
    const XWindow main = StartSignedIn(program);
    if (main.id == 0) return main;
    EXPECT_TRUE(OrderPanelPriced(main)) << "the order panel shows no price";
    return main;
  }

  std::vector<broker::Position> Positions() {
    std::vector<broker::Position> list;
    broker_->WithState([&](broker::Market&, broker::Book& book) { list = book.Positions(); });
    return list;
  }
  bool WaitForPosition(std::chrono::milliseconds limit) {
    return WaitFor([&] { return !Positions().empty(); }, limit);
  }
  // The stand-in's API as the program calls it, in the program's session.
  Json::Value Api(const std::string& path, Json::Value request = Json::Value(Json::objectValue)) {
    request["tradeToken"] = broker_->TradeToken();
    const Json::Value outer = ParseJson(broker_->HandleApi(path, MakeRequestEnvelope(request)));
    return ParseJson(AesDecryptFromBase64(outer["data"].asString()))["data"];
  }
  // What the wallet offers of each voucher, by wallet id.
  std::map<std::string, double> Offered() {
    std::map<std::string, double> left;
    const Json::Value wallet = Api("/api/user/voucher/wallet/v2");
    for (const Json::Value& v : wallet["limitCredits"])
      if (v["inUseTime"].asInt() != 0) left[v["voucherId"].asString()] = std::atof(v["amount"].asCString());
    left[wallet["normalCredit"]["voucherId"].asString()] = std::atof(wallet["normalCredit"]["normalAmount"].asCString());
    return left;
  }
  double Balance() {
    double balance = 0;
    broker_->WithState([&](broker::Market&, broker::Book& book) { balance = book.GetFunds().balance; });
    return balance;
  }
};

TEST_F(DesktopOrder, BuyInTheChartsBoxOpensTheOrderDialogOnTheBuySide) {
  pid_t program = 0;
  const XWindow main = StartWithPrices(program);
  ASSERT_NE(main.id, 0u);
  if (HasFatalFailure()) return;

  // The chart's trade bar: a sell box at the plot's left, 8 pixels in and 32 down, then a buy
  // box beside it, each 96 by 40.
  const kit::CRect chart = ElementRect("LAYOUT:XML_MAIN_WND", "xChartWnd", main.width, main.height);
  ASSERT_FALSE(chart.IsRectEmpty());
  const kit::CRect buyBox(chart.left + 8 + 98, chart.top + 32, chart.left + 8 + 98 + 96, chart.top + 72);
  ASSERT_TRUE(WaitFor([&] { return Inked(Capture(main), buyBox) > 20; }, WaitLimit())) << "the chart shows no buy box";
  const ScreenPicture before = Capture(main, "chart-trade-bar");
  ASSERT_TRUE(ClickIn(main, buyBox));

  XWindow dialog = WaitForWindow("Order", 400, WaitLimit());
  ASSERT_NE(dialog.id, 0u) << "the buy box opened no order dialog";
  // Painted over the main window: much of its place looks otherwise than before (a window not
  // painted yet shows what lay beneath it; the dialog's own chart and panel can resemble the main
  // window's where they overlap, so not all of it differs).
  const kit::CRect place(dialog.x - main.x, dialog.y - main.y, dialog.x - main.x + dialog.width,
                         dialog.y - main.y + dialog.height);
  EXPECT_TRUE(WaitFor([&] {
    return Capture(main).Differing(before, place.left, place.top, place.right, place.bottom) >
           place.Width() * place.Height() / 4;
  }, WaitLimit())) << "the order dialog is not painted";
  Capture(dialog, "order-dialog-from-buy-box");
  ASSERT_TRUE(ClickElement(dialog, "LAYOUT:XML_TRADE_WND", "btn_submit"));
  ASSERT_TRUE(WaitForPosition(WaitLimit())) << "no position at the stand-in";
  const std::vector<broker::Position> open = Positions();
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open.front().type, broker::kBuy) << "a click on Buy placed a sell";
  EXPECT_TRUE(WaitFor([&] { return FindWindow("Order").id == 0; }, WaitLimit())) << "the dialog stayed after its order";
  QuitBySigningOut(main, program);
}

TEST_F(DesktopOrder, MarginChosenAfterVouchersPaysFromMargin) {
  pid_t program = 0;
  const XWindow main = StartWithPrices(program);
  ASSERT_NE(main.id, 0u);
  if (HasFatalFailure()) return;

  auto panel = [&](const char* name) { return PaneElementRect(main, "xOrderWnd", "LAYOUT:XML_DLG_ORDER_WND", name); };
  const kit::CRect wallet = panel("rd_wallet"), margin = panel("rd_all_margin");
  ASSERT_FALSE(wallet.IsRectEmpty() || margin.IsRectEmpty());
  ASSERT_TRUE(ChooseRadio(main, wallet, margin)) << "the vouchers were not chosen";
  const ScreenPicture vouchers = Capture(main, "vouchers-chosen");
  ASSERT_TRUE(ChooseRadio(main, margin, wallet)) << "the margin was not chosen again";
  const kit::CRect walletMark = RadioMark(wallet);
  EXPECT_TRUE(WaitFor([&] {
    return Capture(main).Differing(vouchers, walletMark.left, walletMark.top, walletMark.right, walletMark.bottom) > 0;
  }, WaitLimit())) << "the vouchers stay chosen beside the margin";
  Capture(main, "margin-chosen-again");

  const double balance = Balance();
  const std::map<std::string, double> offered = Offered();
  ASSERT_TRUE(ClickIn(main, panel("btn_submit")));
  ASSERT_TRUE(WaitForPosition(WaitLimit())) << "no position at the stand-in";
  EXPECT_EQ(Offered(), offered) << "the order was paid with vouchers";
  EXPECT_LT(Balance(), balance) << "the fee was not paid from the balance";
  QuitBySigningOut(main, program);
}

TEST_F(DesktopOrder, VouchersPayTheFeeOnceAndTheWalletAgreesWithTheBook) {
  pid_t program = 0;
  const XWindow main = StartWithPrices(program);
  ASSERT_NE(main.id, 0u);
  if (HasFatalFailure()) return;

  auto panel = [&](const char* name) { return PaneElementRect(main, "xOrderWnd", "LAYOUT:XML_DLG_ORDER_WND", name); };
  const kit::CRect wallet = panel("rd_wallet");
  ASSERT_FALSE(wallet.IsRectEmpty());
  Capture(main, "paying-from-margin");
  ASSERT_TRUE(ChooseRadio(main, wallet, panel("rd_all_margin"))) << "the vouchers were not chosen";
  Capture(main, "paying-with-vouchers");

  const double balance = Balance();
  const std::map<std::string, double> before = Offered();
  ASSERT_TRUE(ClickIn(main, panel("btn_submit")));
  ASSERT_TRUE(WaitForPosition(WaitLimit())) << "no position at the stand-in";
  double fee = 0;
  broker_->WithState([&](broker::Market&, broker::Book& book) {
    const broker::Position& p = book.Positions().front();
    fee = book.FindSpec(p.specId)->feePerUnit * p.volume;
  });
  ASSERT_GT(fee, 0);

  // Paid with vouchers: the balance keeps the fee, and the vouchers gave up the fee, no more.
  EXPECT_NEAR(Balance(), balance, 1e-9) << "the fee was charged to the balance as well";
  const std::map<std::string, double> after = Offered();
  double spent = 0, left = 0;
  for (const auto& [id, amount] : before) spent += amount - (after.count(id) ? after.at(id) : 0);
  for (const auto& [id, amount] : after) left += amount;
  EXPECT_NEAR(spent, fee, 1e-9) << "the vouchers spent are not the fee";

  // The wallet's history and totals and the account's funds tell the same.
  Json::Value page;
  page["page"] = 1;
  page["pageSize"] = 50;
  double used = 0;
  for (const Json::Value& row : Api("/api/user/voucher/used/history", page)) used += std::atof(row["usedAmount"].asCString());
  EXPECT_NEAR(used, fee, 1e-9);
  const Json::Value amounts = Api("/api/user/voucher/amounts");
  EXPECT_NEAR(std::atof(amounts["used"].asCString()), fee, 1e-9);
  EXPECT_NEAR(std::atof(amounts["active"].asCString()), left, 1e-9);
  EXPECT_NEAR(std::atof(Api("/api/user/account/info")["voucherAmount"].asCString()), left, 1e-9);
  Capture(main, "after-the-order");
  QuitBySigningOut(main, program);
}

// The close confirmation of a position follows the market while it is open, as the order
// panel's prices do: the price it names is the one the close would get now.
TEST_F(DesktopOrder, TheCloseConfirmationFollowsTheMarket) {
  broker_->WithState([](broker::Market&, broker::Book& book) {
    for (const broker::Spec& spec : book.Specs())
      if (spec.code == "EURUSD") {
        book.Open(spec.id, broker::kBuy, 1, 0, 0, 0);
        break;
      }
  });
  pid_t program = 0;
  const XWindow main = StartWithPrices(program);
  ASSERT_NE(main.id, 0u);
  if (HasFatalFailure()) return;

  // The row's close button: the second of the operation column's two 54-pixel buttons.
  const kit::CRect ops = PaneElementRect(main, "xPositionWnd", "LAYOUT:XML_XPOSITION", "lv_op");
  ASSERT_FALSE(ops.IsRectEmpty());
  const kit::CRect row(ops.left, ops.top + 30, ops.right, ops.top + 62);
  ASSERT_TRUE(WaitFor([&] { return Inked(Capture(main), row) > 20; }, WaitLimit())) << "no position row";
  Capture(main, "position-row");
  ASSERT_TRUE(ClickAt(main, ops.left + 6 + 54 + 6 + 27, row.top + 16));
  const XWindow box = WaitForWindow("Message", 300, WaitLimit());
  ASSERT_NE(box.id, 0u) << "no close confirmation";
  // Below the caption and above the buttons: the symbol and the price.
  const kit::CRect text(0, 44, box.width, box.height - 64);
  const ScreenPicture first = Capture(box, "close-confirmation");
  EXPECT_TRUE(WaitFor([&] { return Capture(box).Differing(first, text.left, text.top, text.right, text.bottom) > 10; },
                      WaitLimit()))
      << "the confirmation keeps the price of the moment it opened while the market moves";
  Capture(box, "close-confirmation-later");
  ASSERT_TRUE(ClickElement(box, "LAYOUT:XML_MSG_BOX", "btn_close"));
  EXPECT_TRUE(WaitFor([&] { return FindWindow("Message").id == 0; }, WaitLimit()));
  EXPECT_EQ(Positions().size(), 1u) << "closing the confirmation closed the position";
  QuitBySigningOut(main, program);
}

}  // namespace
}  // namespace e2e
