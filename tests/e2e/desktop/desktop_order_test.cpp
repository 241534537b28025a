// Order entry on a real display, as a trader meets it in the first hour: the built program
// against the stand-in, driven by X input. The side the trader clicks is the side that is
// ordered, and paying from margin after a look at the vouchers pays from margin.
#include <algorithm>

#include "DesktopRoadEnv.h"
#include "tools/broker/BrokerState.h"

namespace e2e {
namespace {

class DesktopOrder : public DesktopRoadEnv {
 protected:
  // Started and signed in, with the order panel showing its first instrument's prices.
  XWindow StartWithPrices(pid_t& program) {
    const XWindow main = StartSignedIn(program);
    if (main.id == 0) return main;
    const kit::CRect price = PaneElementRect(main, "xOrderWnd", "LAYOUT:XML_DLG_ORDER_WND", "st_buy_price");
    EXPECT_TRUE(WaitFor([&] { return Inked(Capture(main), price) > 20; }, 30s)) << "the order panel shows no price";
    return main;
  }

  // Pixels of the rectangle that differ from its top-left corner's: text drawn on a plain field.
  static int Inked(const ScreenPicture& pic, const kit::CRect& rc) {
    if (pic.width == 0 || rc.IsRectEmpty()) return 0;
    const uint32_t ground = pic.At(rc.left, rc.top);
    int n = 0;
    for (int y = rc.top; y < std::min<int>(rc.bottom, pic.height); ++y)
      for (int x = rc.left; x < std::min<int>(rc.right, pic.width); ++x) n += pic.At(x, y) != ground;
    return n;
  }

  std::vector<broker::Position> Positions() {
    std::vector<broker::Position> list;
    broker_->WithState([&](broker::Market&, broker::Book& book) { list = book.Positions(); });
    return list;
  }
  bool WaitForPosition(std::chrono::milliseconds limit) {
    return WaitFor([&] { return !Positions().empty(); }, limit);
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
  ASSERT_TRUE(WaitFor([&] { return Inked(Capture(main), buyBox) > 20; }, 20s)) << "the chart shows no buy box";
  const ScreenPicture before = Capture(main, "chart-trade-bar");
  ASSERT_TRUE(ClickIn(main, buyBox));

  XWindow dialog = WaitForWindow("Order", 400, 20s);
  ASSERT_NE(dialog.id, 0u) << "the buy box opened no order dialog";
  // Painted over the main window: most of its place looks otherwise than before.
  const kit::CRect place(dialog.x - main.x, dialog.y - main.y, dialog.x - main.x + dialog.width,
                         dialog.y - main.y + dialog.height);
  EXPECT_TRUE(WaitFor([&] {
    return Capture(main).Differing(before, place.left, place.top, place.right, place.bottom) >
           place.Width() * place.Height() / 2;
  }, 20s)) << "the order dialog is not painted";
  Capture(dialog, "order-dialog-from-buy-box");
  ASSERT_TRUE(ClickElement(dialog, "LAYOUT:XML_TRADE_WND", "btn_submit"));
  ASSERT_TRUE(WaitForPosition(20s)) << "no position at the stand-in";
  const std::vector<broker::Position> open = Positions();
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open.front().type, broker::kBuy) << "a click on Buy placed a sell";
  EXPECT_TRUE(WaitFor([&] { return FindWindow("Order").id == 0; }, 10s)) << "the dialog stayed after its order";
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
  // The radio's mark sits at its left edge, 14 pixels square.
  auto mark = [](const kit::CRect& radio) {
    const int top = (radio.top + radio.bottom) / 2 - 7;
    return kit::CRect(radio.left, top, radio.left + 14, top + 14);
  };
  // Waits until the wallet radio's mark is drawn otherwise than in `before`.
  auto walletMarkChanges = [&](const ScreenPicture& before) {
    const kit::CRect m = mark(wallet);
    return WaitFor([&] { return Capture(main).Differing(before, m.left, m.top, m.right, m.bottom) > 0; }, 10s);
  };
  const ScreenPicture marginFirst = Capture(main);
  ASSERT_TRUE(ClickIn(main, mark(wallet)));
  ASSERT_TRUE(walletMarkChanges(marginFirst)) << "the vouchers were not chosen";
  const ScreenPicture vouchers = Capture(main, "vouchers-chosen");
  ASSERT_TRUE(ClickIn(main, mark(margin)));
  ASSERT_TRUE(walletMarkChanges(vouchers)) << "the vouchers stay chosen beside the margin";
  Capture(main, "margin-chosen-again");

  std::string general;
  int usedBefore = 0;
  broker_->WithApiState([&](broker::BrokerState& s) {
    general = s.generalCredit;
    usedBefore = static_cast<int>(std::count_if(s.creditVouchers.begin(), s.creditVouchers.end(),
                                                [](const auto& v) { return v.used; }));
  });
  ASSERT_TRUE(ClickIn(main, panel("btn_submit")));
  ASSERT_TRUE(WaitForPosition(20s)) << "no position at the stand-in";
  broker_->WithApiState([&](broker::BrokerState& s) {
    EXPECT_EQ(s.generalCredit, general) << "the order was paid with the general voucher";
    EXPECT_EQ(std::count_if(s.creditVouchers.begin(), s.creditVouchers.end(), [](const auto& v) { return v.used; }),
              usedBefore)
        << "the order was paid with vouchers";
  });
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
  ASSERT_TRUE(WaitFor([&] { return Inked(Capture(main), row) > 20; }, 30s)) << "no position row";
  Capture(main, "position-row");
  ASSERT_TRUE(ClickAt(main, ops.left + 6 + 54 + 6 + 27, row.top + 16));
  const XWindow box = WaitForWindow("Message", 300, 20s);
  ASSERT_NE(box.id, 0u) << "no close confirmation";
  // Below the caption and above the buttons: the symbol and the price.
  const kit::CRect text(0, 44, box.width, box.height - 64);
  const ScreenPicture first = Capture(box, "close-confirmation");
  EXPECT_TRUE(WaitFor([&] { return Capture(box).Differing(first, text.left, text.top, text.right, text.bottom) > 10; },
                      20s))
      << "the confirmation keeps the price of the moment it opened while the market moves";
  Capture(box, "close-confirmation-later");
  ASSERT_TRUE(ClickElement(box, "LAYOUT:XML_MSG_BOX", "btn_close"));
  EXPECT_TRUE(WaitFor([&] { return FindWindow("Message").id == 0; }, 10s));
  EXPECT_EQ(Positions().size(), 1u) << "closing the confirmation closed the position";
  QuitBySigningOut(main, program);
}

}  // namespace
}  // namespace e2e
