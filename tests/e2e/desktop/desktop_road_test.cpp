// The road on a real display: the built program against the stand-in, driven by X input, its
// windows read back from the X server.
#include "DesktopRoadEnv.h"
#include "tools/broker/BrokerState.h"

namespace e2e {
namespace {

class DesktopRoad : public DesktopRoadEnv {
 protected:
  // Launches the program and waits for its main window on the display.
  XWindow StartProgram(pid_t& program) {
    program = Launch();
    EXPECT_GT(program, 0);
    XWindow main = WaitForWindow("Dravik Speed", 1000, WaitLimit());
    EXPECT_NE(main.id, 0u) << "no main window on the display";
    return main;
  }
  // Waits until more than `share` of the rectangle's pixels differ from `before` on the screen.
  bool Repainted(const XWindow& w, const ScreenPicture& before, const kit::CRect& rc, double share,
                 std::chrono::milliseconds limit) {
    const int wanted = static_cast<int>(rc.Width() * rc.Height() * share);
    return WaitFor([&] { return Capture(w).Differing(before, rc.left, rc.top, rc.right, rc.bottom) > wanted; }, limit);
  }
  // Pixels of the rectangle that changed from or to a price's colour (the rise and fall colours
  // the symbol rows draw their prices in): the quick entries' pictures and badges, which come from
  // the stand-in a moment after the sign-in, have neither.
  static int PricePixelsMoved(const ScreenPicture& now, const ScreenPicture& before, const kit::CRect& rc) {
    auto price = [](uint32_t c) { return c == 0x26A69A || c == 0xEF5350; };
    int n = 0;
    for (int y = std::max(0, int(rc.top)); y < std::min({int(rc.bottom), now.height, before.height}); ++y)
      for (int x = std::max(0, int(rc.left)); x < std::min({int(rc.right), now.width, before.width}); ++x) {
        const uint32_t a = now.At(x, y), b = before.At(x, y);
        n += a != b && (price(a) || price(b));
      }
    return n;
  }
};

TEST_F(DesktopRoad, StartsPaintsTheMainWindowAndASecondStartHandsOver) {
  pid_t first = 0;
  const XWindow main = StartProgram(first);
  ASSERT_NE(main.id, 0u);
  EXPECT_GE(main.height, 600);
  EXPECT_TRUE(Painted(main)) << "the main window is not painted";
  Capture(main, "main-window");

  // Started again from the same folder: the copy hands over to the running one and ends.
  const pid_t second = Launch();
  ASSERT_GT(second, 0);
  EXPECT_EQ(WaitExit(second, WaitLimit()), 0) << "the second copy did not end by itself";
  EXPECT_TRUE(Running(first)) << "the running copy ended";
  EXPECT_EQ(FindWindow("Dravik Speed").id, main.id) << "the main window is gone";
}

TEST_F(DesktopRoad, SignsInWithTheKeyboardWatchesQuotesMoveAndQuitsBySigningOut) {
  pid_t program = 0;
  const XWindow main = StartSignedIn(program);
  if (HasFatalFailure()) return;

  // The market moves by itself: the symbol pane's prices on the screen change with it.
  const kit::CRect pane = ElementRect("LAYOUT:XML_MAIN_WND", "xSymbolWnd", main.width, main.height);
  ASSERT_FALSE(pane.IsRectEmpty());
  const ScreenPicture before = Capture(main, "signed-in");
  ScreenPicture now;
  EXPECT_TRUE(WaitFor([&] {
    now = Capture(main);
    return PricePixelsMoved(now, before, pane) > 20;
  }, WaitLimit())) << "the prices on the screen stand still";
  Capture(main, "quotes-moved");
  QuitBySigningOut(main, program);
}

TEST_F(DesktopRoad, ChartsBtcusdBuysItFromTheOrderPanelAndQuits) {
  pid_t program = 0;
  const XWindow main = StartSignedIn(program);
  if (HasFatalFailure()) return;

  // BTCUSD's row among the favourites (rows under the list's header; the quick-entry strip
  // above the lists is shown once the stand-in's entries are in).
  int row = -1;
  broker_->WithApiState([&](broker::BrokerState& s) {
    const auto at = std::find(s.favorites.begin(), s.favorites.end(), "BTCUSD");
    if (at != s.favorites.end()) row = static_cast<int>(at - s.favorites.begin());
  });
  ASSERT_GE(row, 0) << "BTCUSD is not among the stand-in's favourites";
  const kit::CRect list = PaneElementRect(main, "xSymbolWnd", "LAYOUT:XML_SYMBOL_VIEW", "lv_fav", {"wnd_quick_entry"});
  const kit::CRect chart = ElementRect("LAYOUT:XML_MAIN_WND", "xChartWnd", main.width, main.height);
  ASSERT_FALSE(list.IsRectEmpty() || chart.IsRectEmpty());
  const int headerHeight = 28, rowHeight = 64;
  const kit::CRect btcRow(list.left, list.top + headerHeight + row * rowHeight, list.right,
                          list.top + headerHeight + (row + 1) * rowHeight);

  // The chart shows the first favourite at start; choosing BTCUSD redraws nearly all of it (a
  // price tens of thousands of times higher moves every bar, line and axis label).
  ASSERT_TRUE(Painted(main));
  const ScreenPicture first = Capture(main, "first-favourite-charted");
  ASSERT_TRUE(ClickIn(main, btcRow));
  EXPECT_TRUE(Repainted(main, first, chart, 0.05, WaitLimit())) << "the chart did not change to BTCUSD";
  Capture(main, "btcusd-charted");
  ASSERT_TRUE(OrderPanelPriced(main, &first)) << "the order panel never showed BTCUSD's price";

  // Buy from the order panel: the buy side, then the order button.
  const kit::CRect buy = PaneElementRect(main, "xOrderWnd", "LAYOUT:XML_DLG_ORDER_WND", "rd_mkt_buy");
  const kit::CRect submit = PaneElementRect(main, "xOrderWnd", "LAYOUT:XML_DLG_ORDER_WND", "btn_submit");
  const kit::CRect positions = ElementRect("LAYOUT:XML_MAIN_WND", "xPositionWnd", main.width, main.height);
  ASSERT_FALSE(buy.IsRectEmpty() || submit.IsRectEmpty() || positions.IsRectEmpty());
  ASSERT_TRUE(ClickIn(main, buy));
  const ScreenPicture ready = Capture(main, "buy-ready");
  ASSERT_TRUE(ClickIn(main, submit));
  broker::Position booked;
  int open = 0;
  ASSERT_TRUE(WaitFor([&] {
    broker_->WithState([&](broker::Market&, broker::Book& book) {
      open = static_cast<int>(book.Positions().size());
      if (open == 1) booked = book.Positions().front();
    });
    return open > 0;
  }, WaitLimit())) << "no position at the stand-in";
  EXPECT_EQ(open, 1);
  EXPECT_EQ(broker_->OrderCalls(), 1) << "one click, one order";
  EXPECT_EQ(booked.code, "BTCUSD") << "the order went out for another instrument than the one chosen";
  EXPECT_EQ(booked.type, broker::kBuy);
  // The position's row comes into the list below the chart.
  EXPECT_TRUE(Repainted(main, ready, positions, 0.02, WaitLimit())) << "no position row on the screen";
  Capture(main, "position-row");

  QuitBySigningOut(main, program);
  int after = -1;
  broker_->WithState([&](broker::Market&, broker::Book& book) { after = static_cast<int>(book.Positions().size()); });
  EXPECT_EQ(after, 1) << "quitting touched the position";
}

}  // namespace
}  // namespace e2e
