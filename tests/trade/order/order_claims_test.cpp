// Which order in doubt a holding belongs to: only the one order that could have opened it, sent
// before it appeared, its window passed or not (a call held longer still lands); never a guess
// between alike orders, however late the holding appears; an order in doubt among alike orders
// is settled once its own call can no longer land, whether theirs can or not.
#include "trade/OrderClaims.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <functional>

#include "net/RequestKinds.h"
#include "platform/win/Clock.h"

namespace {

using namespace std::chrono_literals;

constexpr int64_t kP = 101, kQ = 102;

class OrderClaimsTest : public ::testing::Test {
 protected:
  void SetUp() override { win::UseManualClock(true); }
  void TearDown() override { win::UseManualClock(false); }

  static OrderTerms Alike() {
    OrderTerms t;
    t.code = "EURUSD";
    t.productId = "1011";
    t.side = 2;
    t.volume = 1;
    return t;
  }
  // A read of the positions sent now and answered a moment later.
  void Read(std::set<int64_t> ids) {
    const uint64_t sent = win::ClockNowMs();
    win::AdvanceTime(100ms);
    claims_.Saw(false, sent, win::ClockNowMs(), ids);
  }
  // An order sent now whose reply is lost `after` later.
  uint64_t Lost(std::chrono::milliseconds after, std::set<int64_t> held = {}) {
    const uint64_t order = claims_.Open(Alike(), held, {});
    win::AdvanceTime(after);
    claims_.Lost(order);
    return order;
  }

  // Judged from the holdings listed, read a moment ago.
  Choice Judge(uint64_t order, const std::vector<int64_t>& listed) {
    std::vector<Holding> holdings;
    for (int64_t id : listed) holdings.push_back({id, 0});
    return claims_.Judge(order, holdings, false, win::ClockNowMs() - 100);
  }

  static constexpr std::chrono::milliseconds kWindow{request_kind::kLateArrivalMs};
  OrderClaims claims_;
};

TEST_F(OrderClaimsTest, AHoldingIsAnOrdersOnlyWhenNoOtherOrderInDoubtCouldHaveOpenedIt) {
  struct Case {
    const char* name;
    std::function<void(OrderClaims&, uint64_t* a, uint64_t* b)> turn;  // b: 0 when one order
    std::vector<int64_t> listed;
    int64_t a, b;          // what each may claim
    bool aDoubtful = false;
    bool aSettled = false;  // its own window had passed: told in doubt, whatever the next one's
  };
  const Case cases[] = {
      {"one order, its holding appears",
       [&](OrderClaims&, uint64_t* a, uint64_t*) {
         Read({});
         *a = Lost(8s);
         Read({kP});
       },
       {kP}, kP, 0},
      {"held before the order went out",
       [&](OrderClaims&, uint64_t* a, uint64_t*) {
         Read({kP});
         *a = Lost(8s, {kP});
         Read({kP});
       },
       {kP}, 0, 0},
      {"the first order's window had ended when the next one's holding appeared: its call may still land",
       [&](OrderClaims&, uint64_t* a, uint64_t* b) {
         *a = Lost(8s);
         win::AdvanceTime(kWindow + 1s);
         Read({});
         *b = Lost(8s);
         Read({kP});
       },
       {kP}, 0, 0, true, true},
      {"a holding 45 s after the first's reply was lost, the next alike order in doubt: neither",
       [&](OrderClaims&, uint64_t* a, uint64_t* b) {
         Read({});
         *a = Lost(8s);
         win::AdvanceTime(30s);
         *b = Lost(1s);
         win::AdvanceTime(14s);
         Read({kP});
       },
       {kP}, 0, 0, true},
      {"windows that meet: neither is told the one holding",
       [&](OrderClaims&, uint64_t* a, uint64_t* b) {
         *a = Lost(8s);
         *b = Lost(8s);
         Read({kP});
       },
       {kP}, 0, 0, true},
      {"crossed no more: the later holding can only be the later order's, so the earlier is the first's",
       [&](OrderClaims&, uint64_t* a, uint64_t* b) {
         Read({});
         *a = Lost(8s);
         Read({kP});
         win::AdvanceTime(31s);
         Read({kP});
         *b = Lost(1s);
         Read({kP, kQ});
       },
       {kP, kQ}, kP, kQ},
      {"the first left in doubt by the next one's holding, its own landing after its window: neither",
       [&](OrderClaims&, uint64_t* a, uint64_t* b) {
         Read({});
         *a = Lost(8s);
         win::AdvanceTime(30s);
         *b = Lost(8s);
         Read({kP});
         win::AdvanceTime(kWindow - 35s);  // past the first one's window
         Read({kP});
         win::AdvanceTime(5s);
         Read({kP, kQ});
       },
       {kP, kQ}, 0, 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    claims_.Clear();
    uint64_t a = 0, b = 0;
    c.turn(claims_, &a, &b);
    const Choice first = Judge(a, c.listed);
    EXPECT_EQ(first.id, c.a);
    EXPECT_EQ(first.doubtful, c.aDoubtful);
    EXPECT_EQ(first.settled, c.aSettled) << "settled while its own call could still land, or not once it could not";
    if (b) {
      const Choice second = Judge(b, c.listed);
      EXPECT_EQ(second.id, c.b);
      EXPECT_EQ(second.doubtful, c.b == 0 && c.aDoubtful);
    }
  }
}

TEST_F(OrderClaimsTest, AClaimedHoldingIsNoOtherOrdersAndLeavesTheRestToTheOthers) {
  const uint64_t a = Lost(8s);
  const uint64_t b = Lost(8s);
  Read({kP});
  EXPECT_EQ(Judge(b, {kP}).id, 0) << "either order could have opened it";
  claims_.Close(a);  // the first was refused after all
  EXPECT_EQ(Judge(b, {kP}).id, kP);
  claims_.Close(b, kP);
  EXPECT_TRUE(claims_.Claimed(kP, false));
  const uint64_t c = Lost(1s);
  Read({kP});
  const Choice third = Judge(c, {kP});
  EXPECT_EQ(third.id, 0);
  EXPECT_FALSE(third.doubtful);
}

// Two alike orders, one holding that either may have opened: each is settled once its own call
// can no longer land, told the holding and the other order, also while the other's call may still
// land; the holding is given to no later order. A settled order stays a possible owner: a holding
// that appears later (a call held longer) joins what each may own, until its watch is over.
TEST_F(OrderClaimsTest, EachAlikeOrderIsSettledAsItsOwnWindowEndsAndLaterHoldingsJoinThem) {
  Read({});
  const uint64_t a = Lost(8s);
  win::AdvanceTime(30s);
  const uint64_t b = Lost(1s);
  win::AdvanceTime(14s);
  Read({kP});
  win::AdvanceTime(kWindow - 30s);
  Read({kP});
  const Choice first = Judge(a, {kP});
  ASSERT_TRUE(first.settled) << "its own call can no longer land";
  EXPECT_EQ(first.mayBe, std::vector<int64_t>{kP});
  EXPECT_EQ(first.alikeSentAt.size(), 1u);
  const Choice open = Judge(b, {kP});
  EXPECT_FALSE(open.settled) << "the second order's call may still land";
  EXPECT_TRUE(open.doubtful);
  win::AdvanceTime(31s);
  Read({kP});
  const Choice second = Judge(b, {});
  ASSERT_TRUE(second.settled) << "the other is told at its own next look, whatever it reads";
  EXPECT_EQ(second.mayBe, std::vector<int64_t>{kP});
  EXPECT_EQ(second.alikeSentAt.size(), 1u);
  const uint64_t later = Lost(1s);
  Read({kP});
  const Choice third = Judge(later, {kP});
  EXPECT_EQ(third.id, 0);
  EXPECT_FALSE(third.doubtful) << "a settled holding is nobody else's";

  // One of the settled orders' calls lands after all, while the later order's may still land.
  constexpr int64_t kQ2 = 103;
  Read({kP, kQ2});
  const Choice grown = Judge(a, {kP, kQ2});
  EXPECT_TRUE(grown.settled) << "settled, it is told what joins, while the later order's call may still land";
  EXPECT_EQ(grown.mayBe, (std::vector<int64_t>{kP, kQ2}));
  EXPECT_EQ(grown.alikeSentAt.size(), 2u) << "the later order may own the new holding instead";
  const Choice laterDoubt = Judge(later, {kP, kQ2});
  EXPECT_FALSE(laterDoubt.settled);
  EXPECT_EQ(laterDoubt.mayBe, std::vector<int64_t>{kQ2}) << "told only what it could have opened";
  win::AdvanceTime(kWindow);
  Read({kP, kQ2});
  const Choice settledAgain = Judge(b, {kP, kQ2});
  ASSERT_TRUE(settledAgain.settled);
  EXPECT_EQ(settledAgain.mayBe, (std::vector<int64_t>{kP, kQ2}));
  EXPECT_EQ(settledAgain.alikeSentAt.size(), 2u);

  // Past their watch, what appears is none of theirs.
  win::AdvanceTime(std::chrono::milliseconds(request_kind::kLateWatchMs));
  constexpr int64_t kR = 104;
  Read({kP, kQ2, kR});
  EXPECT_EQ(Judge(a, {kP, kQ2, kR}).mayBe, (std::vector<int64_t>{kP, kQ2}));
  const uint64_t last = Lost(1s);
  constexpr int64_t kS = 105;
  Read({kP, kQ2, kR, kS});
  EXPECT_EQ(Judge(last, {kP, kQ2, kR, kS}).id, kS) << "an order whose watch is over owns nothing new";
}

// Alike orders lost one after another, a minute apart, each carried out: every new position may be
// any earlier one's whose watch is not over (a call held longer still lands), and the first two
// went out before either's position appeared, so nothing tells them apart and their group takes in
// every one that comes. Each order is still settled at the first read after its own window, told
// the positions listed by then and the alike orders that may own them instead: well within the ten
// minutes its watch promises, not once the last of them can no longer land.
TEST_F(OrderClaimsTest, EachOrderIsSettledWithinItsWindowWhileAlikeLossesKeepComing) {
  constexpr auto kReadEvery = 5s;
  constexpr int kMinutes = 15;
  struct Order {
    uint64_t id = 0, lostAt = 0, settledAt = 0;
    Choice told;
  };
  std::vector<Order> orders;
  std::set<int64_t> held;
  int64_t next = 1000;
  auto lose = [&](std::chrono::milliseconds after) {
    Order o;
    o.id = Lost(after, held);
    o.lostAt = win::ClockNowMs();
    orders.push_back(o);
  };
  Read({});
  lose(8s);
  lose(1s);
  for (int second = 0; second < kMinutes * 60; second += static_cast<int>(kReadEvery.count())) {
    if (second > 0 && second % 60 == 0) lose(1s);
    // Each order's position appears a few seconds after it went out.
    while (static_cast<size_t>(next - 1000) < orders.size()) held.insert(next++);
    Read(held);
    const std::vector<int64_t> listed(held.begin(), held.end());
    for (Order& o : orders) {
      if (o.settledAt != 0) continue;
      const Choice c = Judge(o.id, listed);
      ASSERT_EQ(c.id, 0) << "an alike order was given a position another could have opened";
      ASSERT_TRUE(c.doubtful);
      if (c.settled) {
        o.settledAt = win::ClockNowMs();
        o.told = c;
      }
    }
    win::AdvanceTime(kReadEvery);
  }
  ASSERT_GT(orders.size(), 10u);
  EXPECT_FALSE(Judge(orders.back().id, {}).settled) << "the last alike order's call may still land";
  for (size_t i = 0; i < orders.size(); ++i) {
    const Order& o = orders[i];
    SCOPED_TRACE("order " + std::to_string(i));
    if (o.lostAt + request_kind::kLateArrivalMs + 10000 > win::ClockNowMs()) continue;  // not due yet
    ASSERT_NE(o.settledAt, 0u) << "told nothing but unconfirmed for " << (win::ClockNowMs() - o.lostAt) / 1000 << " s";
    EXPECT_LE(o.settledAt - o.lostAt, request_kind::kLateArrivalMs + 10000) << "settled long after its window";
    EXPECT_LT(o.settledAt - o.lostAt, request_kind::kLateWatchMs);
    EXPECT_FALSE(o.told.mayBe.empty());
    EXPECT_FALSE(o.told.alikeSentAt.empty()) << "the alike orders that may own its positions are not named";
  }
}

// A holding that closes while its order is in doubt (a stop, an expired quick trade) was still
// opened by one of them: it is told as theirs, and neither order is told not carried out.
TEST_F(OrderClaimsTest, AHoldingThatClosedWhileItsOrdersWereInDoubtIsStillTheirs) {
  Read({});
  const uint64_t a = Lost(8s);
  const uint64_t b = Lost(1s);
  Read({kP});
  EXPECT_TRUE(Judge(a, {kP}).doubtful);
  win::AdvanceTime(60s);
  Read({});
  EXPECT_TRUE(Judge(a, {}).doubtful) << "closed, it is still one of theirs";
  win::AdvanceTime(kWindow);
  Read({});
  const Choice settled = Judge(b, {});
  ASSERT_TRUE(settled.settled);
  EXPECT_EQ(settled.mayBe, std::vector<int64_t>{kP});
  EXPECT_EQ(Judge(a, {}).mayBe, std::vector<int64_t>{kP});
}

// Alike orders in doubt by the hundred over a long session of reads (a fault run's: a hundred
// orders of one terms in doubt, as many settled or told not carried out before them, a hundred and
// fifty holdings of their terms, a read every half second for minutes): every order looks at every
// read, and a look that worked out every holding's possible owners for itself kept the
// user-interface thread busy for seconds a refresh, so that the reads of the holdings came late
// and then stopped coming. A round of looks stays a matter of milliseconds.
TEST_F(OrderClaimsTest, ARoundOfLooksByManyAlikeOrdersInDoubtStaysQuick) {
  constexpr int kOrders = 100, kHoldings = 150, kReads = 400;
  std::vector<uint64_t> orders;
  std::set<int64_t> held;
  std::vector<int64_t> listed;
  for (int i = 0; i < kOrders; ++i) {
    const uint64_t earlier = Lost(10ms, held);
    Read(held);
    claims_.NotCarriedOut(earlier);
  }
  for (int i = 0; i < kHoldings; ++i) {
    if (i % (kHoldings / kOrders + 1) == 0 && static_cast<int>(orders.size()) < kOrders)
      orders.push_back(Lost(10ms, held));
    held.insert(1000 + i);
    listed.push_back(1000 + i);
    Read(held);
  }
  for (int i = kHoldings; i < kReads; ++i) Read(held);
  const std::clock_t start = std::clock();
  for (uint64_t order : orders) {
    const Choice c = Judge(order, listed);
    ASSERT_EQ(c.id, 0) << "an alike order was given a holding another could have opened";
    ASSERT_TRUE(c.doubtful);
  }
  const double ms = 1000.0 * static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  EXPECT_LT(ms, 1500) << "a round of " << orders.size() << " looks took " << ms << " ms of the processor";
}

}  // namespace
