/*
 * Checks the simulated market and the trading book that runs on it, calling both classes directly
 * with fixed seeds and a fixed clock. The market tests advance time with Step and examine quote
 * records, formatted prices and bars. The book tests set a price with SetBid and then call Tick,
 * so that the book acts on stops, pending orders and the margin level. Prices are whole points, so
 * EURUSD at 1.08500 is 108500 and levels compare exactly, while money is floating point and
 * profits are compared within a tolerance.
 */
#include "tools/broker/Book.h"
#include "tools/broker/Market.h"

#include <gtest/gtest.h>

#include <cmath>

using broker::Book;
using broker::Market;

namespace {
// In milliseconds, and exactly on a minute boundary (1765500000 s = 29425000 * 60). The bar tests
// count minutes from here, so another value could change how many bars a run of ticks crosses.
constexpr std::int64_t kMarketStart = 1765500000000;  // a fixed market clock
}

TEST(Market, SameSeedAndStepsGiveTheSamePrices) {
  Market a(42, kMarketStart), b(42, kMarketStart), other(43, kMarketStart);
  for (int i = 0; i < 250; ++i) {
    a.Step(kMarketStart + i * 1000);
    b.Step(kMarketStart + i * 1000);
    other.Step(kMarketStart + i * 1000);
  }
  // Two seeds may agree on one instrument by chance, so a difference in any one of them is enough.
  bool anyDiffers = false;
  for (const auto& in : a.Instruments()) {
    EXPECT_EQ(a.QuoteRecord(in.code), b.QuoteRecord(in.code));
    EXPECT_EQ(a.KLine(in.code, "min5", 50).back().open, b.KLine(in.code, "min5", 50).back().open);
    anyDiffers |= a.QuoteRecord(in.code) != other.QuoteRecord(in.code);
    const auto* q = a.GetQuote(in.code);
    EXPECT_EQ(q->ask - q->bid, in.spreadPoints) << in.code;
    EXPECT_GT(q->bid, 0) << in.code;
  }
  EXPECT_TRUE(anyDiffers) << "another seed gave the same market";
}

TEST(Market, QuoteRecordHasTheElevenFieldsOfTheChannel) {
  Market m(7, kMarketStart);
  m.Step(kMarketStart + 1000);
  std::string r = m.QuoteRecord("BTCUSD");
  std::vector<std::string> fields;
  std::size_t start = 0;
  // Each pass stores the text before a comma. The last field has no comma after it and is added
  // after the loop, so eleven fields mean ten commas.
  for (std::size_t comma; (comma = r.find(',', start)) != std::string::npos; start = comma + 1)
    fields.push_back(r.substr(start, comma - start));
  fields.push_back(r.substr(start));
  ASSERT_EQ(fields.size(), 11u) << r;
  EXPECT_EQ(fields[0], "DRAVIK");
  EXPECT_EQ(fields[1], "BTCUSD");
  EXPECT_EQ(fields[2], Market::Format(m.GetQuote("BTCUSD")->bid, 2));
  EXPECT_EQ(fields[9], std::to_string(kMarketStart + 1000)) << "time in milliseconds";
  EXPECT_EQ(fields[10], Market::Format(m.GetQuote("BTCUSD")->ask, 2));
  // An unknown code gives an empty record rather than one with blank fields.
  EXPECT_TRUE(m.QuoteRecord("NOPE").empty());
}

// The cases cover zero padding (5 with 2 digits is "0.05"), a sign that must survive a whole part
// of zero (-5 is "-0.05"), and no decimal point at all with 0 digits.
TEST(Market, FormatWritesPointsWithTheInstrumentsDigits) {
  struct Case {
    std::int64_t points;
    int digits;
    const char* text;
  } cases[] = {{108500, 5, "1.08500"}, {5, 2, "0.05"}, {-5, 2, "-0.05"}, {4200000, 2, "42000.00"},
               {380000, 1, "38000.0"}, {7, 0, "7"},     {0, 3, "0.000"}};
  for (const Case& c : cases) EXPECT_EQ(Market::Format(c.points, c.digits), c.text) << c.points << "/" << c.digits;
}

TEST(Market, KLineBarsAreAlignedOrderedAndEndAtTheCurrentBid) {
  Market m(9, kMarketStart);
  for (int i = 0; i < 10; ++i) m.Step(kMarketStart + i * 1000);
  for (const char* period : {"sec1", "sec5", "min1", "min5", "min15", "min30", "min60", "hr4", "day", "week", "month"}) {
    auto bars = m.KLine("XAUUSD", period, 120);
    std::int64_t secs = Market::PeriodSeconds(period);
    ASSERT_EQ(bars.size(), 120u) << period;
    EXPECT_EQ(bars.back().close, m.GetQuote("XAUUSD")->bid) << period;
    // Bar times are in seconds and the clock is in milliseconds, hence the division. A bar
    // includes its start but not its end, so the newest one satisfies start <= now < end.
    EXPECT_LE(bars.back().start, m.NowMs() / 1000) << period;
    EXPECT_GT(bars.back().end, m.NowMs() / 1000) << period;
    for (std::size_t i = 0; i < bars.size(); ++i) {
      const auto& b = bars[i];
      EXPECT_EQ(b.end - b.start, secs) << period;
      EXPECT_GE(b.high, std::max(b.open, b.close)) << period << " bar " << i;
      EXPECT_LE(b.low, std::min(b.open, b.close)) << period << " bar " << i;
      EXPECT_GT(b.low, 0) << period;
      if (i > 0) {
        // No gaps in time or price: each bar starts where the one before ended and opens at its
        // close.
        EXPECT_EQ(b.start, bars[i - 1].end) << period << ": bars must follow each other";
        EXPECT_EQ(b.open, bars[i - 1].close) << period;
      }
    }
  }
  EXPECT_TRUE(m.KLine("XAUUSD", "min2", 10).empty());
  EXPECT_TRUE(m.KLine("NOPE", "day", 10).empty());
}

TEST(Market, KLineHistoryStaysThePastAndGrowsWithTheTicks) {
  Market m(9, kMarketStart);
  m.Step(kMarketStart);
  const auto first = m.KLine("XAUUSD", "min1", 50);
  ASSERT_EQ(first.size(), 50u);
  // Ticks within the minute, then across two minute boundaries.
  for (int i = 1; i <= 150; ++i) m.Step(kMarketStart + i * 1000);
  // Two more than the first request, to match the two new bars. Index i then means the same minute
  // in both lists.
  const auto later = m.KLine("XAUUSD", "min1", 52);
  ASSERT_EQ(later.size(), 52u);
  const std::int64_t bid = m.GetQuote("XAUUSD")->bid;
  EXPECT_EQ(later.back().close, bid) << "the newest bar closes at the bid";
  EXPECT_EQ(later.back().start, first.back().start + 2 * 60) << "two minutes passed, two bars more";
  // Leaves out the last bar of the first request: it was still live then, so its high, low and
  // close could change. Only its open is compared, below.
  for (std::size_t i = 0; i + 1 < first.size(); ++i) {
    const auto& a = first[i];
    const auto& b = later[i];
    EXPECT_TRUE(a.start == b.start && a.open == b.open && a.high == b.high && a.low == b.low && a.close == b.close)
        << "past bar " << i << " changed between two requests";
  }
  EXPECT_EQ(later[49].open, first[49].open) << "the bar that was live keeps its open";
  // Asking for more than ever served adds older bars before the same ones.
  const auto longer = m.KLine("XAUUSD", "min1", 300);
  ASSERT_EQ(longer.size(), 300u);
  // Both lists end at the same bar, so the 52 newest of 300 begin at index 248. Index 247 is the
  // older bar before them and must close where they open.
  EXPECT_EQ(longer[300 - 52].start, later.front().start);
  EXPECT_EQ(longer[300 - 52].close, later.front().close);
  EXPECT_EQ(longer[300 - 53].close, later.front().open);
  // Serving the longer history must not alter what a shorter request returns.
  EXPECT_EQ(m.KLine("XAUUSD", "min1", 52).front().open, later.front().open);
}

namespace {

// A fresh market and a book with a balance of 10000 for each test. The market is declared first
// because members are built in declaration order and the book is constructed from it.
struct BookFixture : ::testing::Test {
  Market market{1, kMarketStart};
  Book book{market, 10000};
  // EURUSD: 5 digits, contract 100000, margin 1 %; its second volume option is 0.1 lot.
  const std::string eurusdTenth = "1012";

  // Sets the price first and ticks afterwards, so the book judges its positions and orders at the
  // new bid.
  void MoveBid(std::int64_t bid) {
    market.SetBid("EURUSD", bid);
    book.Tick();
  }
};

TEST_F(BookFixture, BuyOpensAtAskWithMarginAndFeeAndProfitFollowsTheBid) {
  const auto* q = market.GetQuote("EURUSD");
  auto r = book.Open(eurusdTenth, 1, 2, 0, 0, 0);  // direction 1: buy
  ASSERT_TRUE(r.ok) << r.errorInfo;
  EXPECT_EQ(r.pricePoints, q->ask);
  const auto& p = book.Positions().front();
  EXPECT_DOUBLE_EQ(p.lots, 0.2);
  // Lots * contract size * opening price * 1 %: at an ask near 1.085, 0.2 lots tie up about 217.
  EXPECT_NEAR(p.margin, 0.2 * 100000 * (q->ask / 1e5) * 0.01, 1e-9);
  EXPECT_DOUBLE_EQ(p.fee, 2.0);
  EXPECT_DOUBLE_EQ(book.GetFunds().balance, 9998.0) << "the fee is charged at opening";

  MoveBid(p.openPoints + 100);  // 0.00100 above the opening price
  EXPECT_NEAR(book.ProfitOf(book.Positions().front()), 0.2 * 100000 * 0.001, 1e-6);
  auto funds = book.GetFunds();
  // The fee has already left the balance, so equity is that balance plus the floating profit of
  // 0.2 * 100000 * 0.001 = 20.
  EXPECT_NEAR(funds.equity, 9998.0 + 20.0, 1e-6);
  EXPECT_NEAR(funds.freeMargin, funds.equity - funds.usedMargin, 1e-9);

  auto closed = book.Close(r.id);
  ASSERT_TRUE(closed.ok);
  EXPECT_TRUE(book.Positions().empty());
  // Closing moves the floating 20 into the balance and takes no second fee.
  EXPECT_NEAR(book.GetFunds().balance, 9998.0 + 20.0, 1e-6);
  EXPECT_FALSE(book.Close(r.id).ok) << "a position closes once";
}

TEST_F(BookFixture, SellOpensAtTheBidAndProfitsWhenThePriceFalls) {
  // The pointer follows the live quote: q->ask read after MoveBid is the new ask, not the one at
  // opening.
  const auto* q = market.GetQuote("EURUSD");
  auto r = book.Open(eurusdTenth, 2, 1, 0, 0, 0);  // direction 2: sell
  ASSERT_TRUE(r.ok) << r.errorInfo;
  EXPECT_EQ(r.pricePoints, q->bid);
  const std::int64_t open = book.Positions().front().openPoints;
  MoveBid(open - 100);
  EXPECT_EQ(book.ClosingPoints(book.Positions().front()), q->ask) << "a sell closes at the ask";
  // The spread comes off the gain. With 12 points of spread, a bid 100 lower puts the ask 88 below
  // the opening price, which pays 8.80 on 0.1 lot.
  EXPECT_NEAR(book.ProfitOf(book.Positions().front()), 0.1 * 100000 * (open - q->ask) / 1e5, 1e-6);
  EXPECT_GT(book.ProfitOf(book.Positions().front()), 0) << "a falling price pays a sell";
  MoveBid(open + 500);
  EXPECT_LT(book.ProfitOf(book.Positions().front()), 0) << "a rising price costs a sell";
}

TEST_F(BookFixture, StopsCloseAtTheirLevelOnTheSideThatCloses) {
  struct Case {
    const char* name;
    int type;        // 1 buy, 2 sell
    int sl, tp;      // points
    // Each move that should trigger goes past its level even after the spread. A buy opens 12
    // points above the bid, so its take profit lies 312 above the starting bid and 320 reaches it.
    std::int64_t move;  // of the bid, from the bid at opening
    int closeType;   // 0: stays open
    std::int64_t closeOffset;  // close level - open level
  } cases[] = {
      {"buy hits stop-loss", 1, 200, 300, -250, 2, -200},
      {"buy hits take-profit", 1, 200, 300, 320, 3, 300},
      {"buy between stops stays", 1, 200, 300, 100, 0, 0},
      {"sell hits stop-loss", 2, 200, 300, 210, 2, 200},
      {"sell hits take-profit", 2, 200, 300, -320, 3, -300},
      {"sell without stops stays", 2, 0, 0, 5000, 0, 0},
  };
  for (const Case& c : cases) {
    // A new market and book for each case, so no price, balance or position carries over from the
    // one before.
    Market m(1, kMarketStart);
    Book b(m, 10000);
    std::int64_t bid0 = m.GetQuote("EURUSD")->bid;
    auto r = b.Open(eurusdTenth, c.type, 1, c.sl, c.tp, 0);
    ASSERT_TRUE(r.ok) << c.name << ": " << r.errorInfo;
    double balanceAfterFee = b.GetFunds().balance;
    m.SetBid("EURUSD", bid0 + c.move);
    b.Tick();
    if (c.closeType == 0) {
      EXPECT_EQ(b.Positions().size(), 1u) << c.name;
      continue;
    }
    ASSERT_EQ(b.ClosedPositions().size(), 1u) << c.name;
    const auto& closed = b.ClosedPositions().front();
    EXPECT_EQ(closed.closeType, c.closeType) << c.name;
    // The close is booked at the stop level, not at the price that passed it: a buy whose bid
    // falls 250 still closes exactly 200 below its opening.
    EXPECT_EQ(closed.closePoints - closed.position.openPoints, c.closeOffset) << c.name;
    // A sell earns when the price falls, so its sign is reversed: an offset of -300 on 0.1 lot
    // gives +30, and +200 gives -20.
    double expected = (c.type == 1 ? 1 : -1) * c.closeOffset / 1e5 * 0.1 * 100000;
    EXPECT_NEAR(closed.profit, expected, 1e-6) << c.name;
    EXPECT_NEAR(b.GetFunds().balance, balanceAfterFee + expected, 1e-6) << c.name;
  }
}

TEST_F(BookFixture, OrdersOutsideTheRulesAreRefused) {
  struct Case {
    const char* name;
    std::string spec;
    int type, volume, sl;
    const char* code;
  } cases[] = {
      {"unknown product", "9999", 1, 1, 0, "20001"},
      {"bad direction", eurusdTenth, 3, 1, 0, "20002"},
      {"no direction", eurusdTenth, 0, 1, 0, "20002"},
      {"no volume", eurusdTenth, 1, 0, 0, "20003"},
      {"stop too near", eurusdTenth, 2, 1, 1, "20004"},
      {"more than the funds", "1013", 1, 200, 0, "20005"},  // 200 lots of EURUSD
  };
  for (const Case& c : cases) {
    auto r = book.Open(c.spec, c.type, c.volume, c.sl, 0, 0);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.errorCode, c.code) << c.name;
  }
  // The cases share one book, so this also shows that no refusal left a position or a fee behind.
  EXPECT_TRUE(book.Positions().empty());
  EXPECT_DOUBLE_EQ(book.GetFunds().balance, 10000.0) << "a refused order costs nothing";
}

// A pending order is told at once when the free margin cannot hold it at its level, not left to
// fail unseen when the price gets there.
TEST_F(BookFixture, APendingOrderBeyondTheFreeMarginIsRefusedWhenPlaced) {
  const std::int64_t level = market.GetQuote("EURUSD")->ask - 300;
  struct Case {
    const char* name;
    int volume;
    bool placed;
  } cases[] = {{"within the free margin", 1, true}, {"fifty lots beyond it", 200, false}};
  for (const Case& c : cases) {
    auto r = book.PlaceOrder("1013", 1, c.volume, level, 0, 0, 0);  // units of 1 lot of EURUSD
    EXPECT_EQ(r.ok, c.placed) << c.name;
    if (!c.placed) {
      // Not the code Open gives for the same shortage, which is 20005.
      EXPECT_EQ(r.errorCode, "30026") << c.name;
    }
  }
  ASSERT_EQ(book.Orders().size(), 1u);
  EXPECT_FALSE(book.UpdateOrder(book.Orders().front().id, "1013", 1, 200, level, 0, 0, 0).ok)
      << "a change is held to the same rule";
  // A refused change must leave the order as it was, with its old volume.
  EXPECT_EQ(book.Orders().front().volume, 1);
}

TEST_F(BookFixture, PendingBuyLimitFillsAtItsLevelWhenTheAskComesDown) {
  const auto* q = market.GetQuote("EURUSD");
  std::int64_t level = q->ask - 300;
  auto r = book.PlaceOrder(eurusdTenth, 1, 1, level, 0, 0, 0);
  ASSERT_TRUE(r.ok);
  // The level is 300 below the ask, so a fall of 100 leaves the ask 200 above it.
  MoveBid(q->bid - 100);
  EXPECT_EQ(book.Orders().size(), 1u) << "not reached yet";
  // Subtracting the spread puts the ask exactly on the level: touching it is enough to fill.
  MoveBid(level - (q->ask - q->bid));  // ask == level
  ASSERT_TRUE(book.Orders().empty());
  ASSERT_EQ(book.Positions().size(), 1u);
  EXPECT_EQ(book.Positions().front().openPoints, level);
  ASSERT_EQ(book.FinishedOrders().size(), 1u);
  EXPECT_EQ(book.FinishedOrders().front().status, broker::kOrderFilled);

  auto cancelled = book.PlaceOrder(eurusdTenth, 2, 1, q->bid + 5000, 0, 0, 0);  // sell limit
  ASSERT_TRUE(book.CancelOrder(cancelled.id).ok);
  // A cancelled order is no longer pending, so a second cancel fails.
  EXPECT_FALSE(book.CancelOrder(cancelled.id).ok);
  EXPECT_EQ(book.FinishedOrders().back().status, broker::kOrderCancelled);

  auto far = book.PlaceOrder(eurusdTenth, 2, 1, q->bid + 5000, 0, 0, 0);
  // MoveBid does not advance the clock, so the order's lifetime runs from kMarketStart. The two
  // steps test one second before and one second after its end.
  market.Step(kMarketStart + Book::kOrderLifetimeMs - 1000);
  book.Tick();
  EXPECT_EQ(book.Orders().size(), 1u) << "still within its lifetime";
  market.Step(kMarketStart + Book::kOrderLifetimeMs + 1000);
  book.Tick();
  EXPECT_TRUE(book.Orders().empty());
  EXPECT_EQ(book.FinishedOrders().back().order.id, far.id);
  EXPECT_EQ(book.FinishedOrders().back().status, broker::kOrderExpired);
}

TEST_F(BookFixture, StopOutClosesTheWorstPositionUntilTheMarginLevelRecovers) {
  // Two 1-lot buys: about 2170 of margin on 10000; a fall of 0.046 leaves about 770 of equity.
  auto first = book.Open("1013", 1, 1, 0, 0, 0);
  auto second = book.Open("1013", 1, 1, 0, 0, 0);
  ASSERT_TRUE(first.ok && second.ok);
  std::int64_t bid = market.GetQuote("EURUSD")->bid;
  MoveBid(bid - 1000);
  EXPECT_EQ(book.Positions().size(), 2u) << "a level above 50 % keeps both";
  MoveBid(bid - 4600);
  // Closing one position turns its loss into balance and leaves equity near 770, but halves the
  // margin to about 1085. The level rises from about 35 % to about 71 %, above the 50 % limit, so
  // the second position must stay open.
  ASSERT_EQ(book.ClosedPositions().size(), 1u) << "closing one restores the level";
  EXPECT_EQ(book.ClosedPositions().front().closeType, 4);
  EXPECT_GE(book.GetFunds().marginRatio, Book::kStopOutPercent);
  EXPECT_EQ(book.Positions().size(), 1u);
}

}  // namespace
