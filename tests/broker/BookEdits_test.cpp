// The stand-in's book as the holdings windows change it: stops edited three ways, trailing
// stops, the rollover's swap, pending orders changed and the statuses of finished ones.
#include "tools/broker/Book.h"
#include "tools/broker/Market.h"

#include <gtest/gtest.h>

using broker::Book;
using broker::Market;

namespace {

constexpr std::int64_t kStart = 1765500000000;  // 00:40 UTC: the rollover is 23 h 20 min away
const std::string kEurusdTenth = "1012";        // EURUSD 0.1 lot; stops 24 .. 54250 points

struct EditFixture : ::testing::Test {
  Market market{1, kStart};
  Book book{market, 10000};

  // Needs an open position, since front() on an empty list is undefined. Calling it again after a
  // move or an edit avoids holding a reference to an entry that may have gone.
  const broker::Position& Held() { return book.Positions().front(); }
  std::int64_t Bid() { return market.GetQuote("EURUSD")->bid; }
  // Tick has to follow the new price: it is where the book closes positions whose stops are
  // reached and fills pending orders.
  void MoveBid(std::int64_t bid) {
    market.SetBid("EURUSD", bid);
    book.Tick();
  }
};

TEST_F(EditFixture, StopsAreSetByOpenPriceByCurrentPriceOrByAPriceGiven) {
  // The 12 in the table is the EURUSD spread. A buy opens at the ask and is measured against the
  // bid, so after a rise of 500 the bid is 488 above the open price and a stop 100 below it sits
  // at +388. A sell is measured against the ask: after a fall of 200 that is 188 below the open
  // price, and the stop lands at -88.
  struct Case {
    const char* name;
    int type;            // 1 buy, 2 sell
    std::int64_t drift;  // bid move after opening, before the edit
    int slType, slPoints;
    std::int64_t slPriceFromOpen;  // > 0: the stop given as open + this (sells) or open - this (buys)
    int tpPoints;
    std::int64_t wantSl, wantTp;  // levels relative to the open price; 0 = none
    int wantSlPoints;
  } cases[] = {
      {"buy, by open price", 1, 0, broker::kStopByOpenPrice, 100, 0, 300, -100, 300, 100},
      {"sell, by open price", 2, 0, broker::kStopByOpenPrice, 100, 0, 300, 100, -300, 100},
      {"buy, by current price after a rise", 1, 500, broker::kStopByCurrentPrice, 100, 0, 0, 500 - 12 - 100, 0, 100},
      {"buy, a price given", 1, 0, broker::kStopByCurrentPrice, 0, 70, 0, -70, 0, 70 - 12},
      {"sell, by current price", 2, -200, broker::kStopByCurrentPrice, 100, 0, 0, -200 + 12 + 100, 0, 100},
      {"no stops at all", 1, 0, broker::kStopByOpenPrice, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // A market and book per row keep one row's drift and position out of the next; the fixture's
    // own pair is not used here.
    Market m(1, kStart);
    Book b(m, 10000);
    ASSERT_TRUE(b.Open(kEurusdTenth, c.type, 1, 0, 0, 0).ok) << c.name;
    const broker::Position& p = b.Positions().front();
    const std::int64_t open = p.openPoints;
    m.SetBid("EURUSD", m.GetQuote("EURUSD")->bid + c.drift);
    // A price of 0 means none is given and slPoints decides. A given one lies below the open price
    // for a buy and above it for a sell.
    std::int64_t price = c.slPriceFromOpen ? (c.type == 1 ? open - c.slPriceFromOpen : open + c.slPriceFromOpen) : 0;
    auto r = b.UpdateStops(p.id, c.slType, c.slPoints, price, c.tpPoints, true);
    ASSERT_TRUE(r.ok) << c.name << ": " << r.errorInfo;
    const broker::Position& after = b.Positions().front();
    EXPECT_EQ(after.stopLossLevel ? after.stopLossLevel - open : 0, c.wantSl) << c.name;
    EXPECT_EQ(after.stopProfitLevel ? after.stopProfitLevel - open : 0, c.wantTp) << c.name;
    EXPECT_EQ(after.stopLossPoints, c.wantSlPoints) << c.name;
    EXPECT_EQ(after.slType, c.slType) << c.name;
  }
}

TEST_F(EditFixture, StopsTheMarketHasPassedOrOutOfRangeAreRefusedAndChangeNothing) {
  ASSERT_TRUE(book.Open(kEurusdTenth, broker::kBuy, 1, 200, 300, 0).ok);
  const std::int64_t id = Held().id, open = Held().openPoints;
  // The bid stays 50 points above the stop at open - 200, so the position survives the move and
  // can still be edited.
  MoveBid(open - 150);  // 138 points under water on the bid
  // With the bid at open - 150, a stop at open - 100 has already been passed, whether it is given
  // in points or as a price. 10 points is under the option's minimum of 24.
  struct Case {
    const char* name;
    int slType, sl;
    std::int64_t slPrice;
    int tp;
    const char* code;
  } cases[] = {
      {"stop by open price above the bid", broker::kStopByOpenPrice, 100, 0, 0, "20009"},
      {"stop price above the bid", broker::kStopByCurrentPrice, 0, open - 100, 0, "20009"},
      {"stop nearer than the minimum", broker::kStopByCurrentPrice, 10, 0, 0, "20004"},
      {"unknown stop type", 7, 100, 0, 0, "20010"},
  };
  for (const Case& c : cases) {
    auto r = book.UpdateStops(id, c.slType, c.sl, c.slPrice, c.tp, true);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.errorCode, c.code) << c.name;
    EXPECT_EQ(Held().stopLossLevel, open - 200) << c.name << ": the old stop stays";
    EXPECT_EQ(Held().stopProfitLevel, open + 300) << c.name;
  }
  // A sell's take-profit below a price it is already under.
  ASSERT_TRUE(book.Open(kEurusdTenth, broker::kSell, 1, 0, 0, 0).ok);
  // A copy, not a reference: the next drop takes the bid past the buy's stop, and the list changes
  // when that position closes.
  const broker::Position sell = book.Positions().back();
  MoveBid(Bid() - 400);
  // The ask is now 388 points below the sell's open price (400 less the spread of 12), so a
  // take-profit 100 below the open price has already been passed.
  EXPECT_EQ(book.UpdateStops(sell.id, broker::kStopByOpenPrice, 0, 0, 100, true).errorCode, "20011");
  EXPECT_EQ(book.UpdateStops(999, broker::kStopByOpenPrice, 100, 0, 0, true).errorCode, "20006");
}

TEST_F(EditFixture, TrailingStopFollowsTheBestPriceAndClosesWhenThePriceTurns) {
  ASSERT_TRUE(book.Open(kEurusdTenth, broker::kBuy, 1, 0, 0, 0).ok);
  const std::int64_t id = Held().id;
  ASSERT_TRUE(book.UpdateStops(id, broker::kStopTrailing, 100, 0, 0, true).ok);
  const std::int64_t bid0 = Bid();
  EXPECT_EQ(Held().stopLossLevel, bid0 - 100);
  MoveBid(bid0 + 300);
  EXPECT_EQ(Held().stopLossLevel, bid0 + 200) << "a rise lifts the stop";
  MoveBid(bid0 + 250);
  EXPECT_EQ(Held().stopLossLevel, bid0 + 200) << "a fall does not lower it";
  // This is 10 points past the trailed stop at bid0 + 200, yet the close is booked at the stop's
  // level and not at the price that triggered it.
  MoveBid(bid0 + 190);
  ASSERT_TRUE(book.Positions().empty());
  EXPECT_EQ(book.ClosedPositions().back().closeType, 2);
  EXPECT_EQ(book.ClosedPositions().back().closePoints, bid0 + 200) << "closed at the trailed level";
}

TEST_F(EditFixture, RolloverChargesSwapOvernightAndClosesPositionsNotHeldOvernight) {
  ASSERT_TRUE(book.Open(kEurusdTenth, broker::kBuy, 2, 0, 0, 0).ok);
  ASSERT_TRUE(book.Open(kEurusdTenth, broker::kSell, 1, 0, 0, 0).ok);
  const std::int64_t kept = book.Positions()[0].id, dayOnly = book.Positions()[1].id;
  // The last argument, false, marks the position as not held overnight. The other one is never
  // edited and is carried over, so a new position starts out as held.
  ASSERT_TRUE(book.UpdateStops(dayOnly, broker::kStopByOpenPrice, 0, 0, 0, false).ok);
  const double balance = book.GetFunds().balance;

  // Step is given an absolute time: 23 hours on is 23:40 UTC and 24 hours on is 00:40 the next
  // day, so midnight falls between the two ticks.
  market.Step(kStart + 23 * 3600 * 1000);
  book.Tick();
  EXPECT_EQ(book.Positions().size(), 2u) << "before midnight nothing happens";
  market.Step(kStart + 24 * 3600 * 1000);
  auto events = book.Tick();

  ASSERT_EQ(book.Positions().size(), 1u);
  EXPECT_EQ(Held().id, kept);
  EXPECT_DOUBLE_EQ(Held().swap, -0.6 * 2) << "0.6 per unit of the 0.1-lot option, two units";
  ASSERT_EQ(book.ClosedPositions().size(), 1u);
  EXPECT_EQ(book.ClosedPositions()[0].position.id, dayOnly);
  EXPECT_EQ(book.ClosedPositions()[0].closeType, 5);
  EXPECT_NEAR(book.GetFunds().balance, balance - 1.2 + book.ClosedPositions()[0].profit, 1e-9);
  // The one event reports the closed position; the swap charge raises none.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_NE(events[0].body.find(std::to_string(dayOnly)), std::string::npos);
}

TEST_F(EditFixture, PendingOrderTermsChangeAndItFillsAtTheNewLevelWithItsStops) {
  const std::int64_t ask = market.GetQuote("EURUSD")->ask;
  auto placed = book.PlaceOrder(kEurusdTenth, broker::kBuy, 1, ask - 1000, 0, 0, 0);
  ASSERT_TRUE(placed.ok);
  EXPECT_EQ(book.UpdateOrder(placed.id, "1013", broker::kBuy, 1, 0, 0, 0, 0).errorCode, "20007");
  EXPECT_EQ(book.UpdateOrder(placed.id, "1023", broker::kBuy, 1, ask - 500, 0, 0, 0).errorCode, "20001")
      << "a volume option of another instrument";
  EXPECT_EQ(book.UpdateOrder(placed.id, "1013", broker::kBuy, 201, ask - 500, 0, 0, 0).errorCode, "20003");
  ASSERT_TRUE(book.UpdateOrder(placed.id, "1011", broker::kBuy, 3, ask - 500, 5, 100, 200).ok);
  // Read this reference only before the moves below: once the order fills, it leaves the list.
  const broker::PendingOrder& o = book.Orders().front();
  EXPECT_EQ(o.specId, "1011");
  EXPECT_EQ(o.volume, 3);
  EXPECT_EQ(o.offset, 5);

  MoveBid(Bid() - 400);
  EXPECT_EQ(book.Orders().size(), 1u);
  MoveBid(Bid() - 100);  // the ask reaches the new level
  ASSERT_TRUE(book.Orders().empty());
  ASSERT_EQ(book.Positions().size(), 1u);
  EXPECT_EQ(Held().openPoints, ask - 500);
  EXPECT_EQ(Held().stopLossLevel, ask - 600) << "stops from the level it filled at";
  EXPECT_EQ(Held().stopProfitLevel, ask - 300);
  EXPECT_EQ(book.FinishedOrders().back().status, broker::kOrderFilled);
  EXPECT_EQ(book.FinishedOrders().back().openPoints, ask - 500);
}

TEST_F(EditFixture, AnOrderThatCannotOpenWhenReachedIsFailedWithItsReason) {
  const std::int64_t ask = market.GetQuote("EURUSD")->ask;
  // Five lots of EURUSD fit the free margin when placed; a position of five more taken since
  // leaves too little for them when the price gets there.
  ASSERT_TRUE(book.PlaceOrder("1013", broker::kBuy, 5, ask - 100, 0, 0, 0).ok);
  ASSERT_TRUE(book.Open("1013", broker::kBuy, 5, 0, 0, 0).ok);
  // Brings the ask down to the order's level. The order then leaves the pending list although no
  // position opens from it, and joins the finished ones as failed.
  MoveBid(Bid() - 100);
  ASSERT_TRUE(book.Orders().empty());
  EXPECT_EQ(book.Positions().size(), 1u) << "only the position taken meanwhile";
  EXPECT_EQ(book.FinishedOrders().back().status, broker::kOrderFailed);
  EXPECT_EQ(book.FinishedOrders().back().failReason, "Insufficient free margin");
}

}  // namespace
