// Which order in doubt a holding belongs to: only the one order whose window meets the time the
// holding appeared; never a guess between alike orders.
#include "trade/OrderClaims.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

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

  OrderClaims claims_;
};

TEST_F(OrderClaimsTest, AHoldingIsAnOrdersOnlyWhenNoOtherOrderInDoubtCouldHaveOpenedIt) {
  struct Case {
    const char* name;
    std::function<void(OrderClaims&, uint64_t* a, uint64_t* b)> turn;  // b: 0 when one order
    std::vector<int64_t> listed;
    int64_t a, b;          // what each may claim
    bool aDoubtful = false;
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
      {"the phantom: the first order's window had ended when the next one's holding appeared",
       [&](OrderClaims&, uint64_t* a, uint64_t* b) {
         *a = Lost(8s);
         win::AdvanceTime(31s);
         Read({});
         *b = Lost(8s);
         Read({kP});
       },
       {kP}, 0, kP},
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    claims_.Clear();
    uint64_t a = 0, b = 0;
    c.turn(claims_, &a, &b);
    std::vector<Holding> listed;
    for (int64_t id : c.listed) listed.push_back({id, 0});
    bool doubtful = false;
    EXPECT_EQ(claims_.Choose(a, listed, false, &doubtful), c.a);
    EXPECT_EQ(doubtful, c.aDoubtful);
    if (b) {
      EXPECT_EQ(claims_.Choose(b, listed, false), c.b);
    }
  }
}

TEST_F(OrderClaimsTest, AClaimedHoldingIsNoOtherOrdersAndLeavesTheRestToTheOthers) {
  const uint64_t a = Lost(8s);
  const uint64_t b = Lost(8s);
  Read({kP});
  EXPECT_EQ(claims_.Choose(b, {{kP, 0}}, false), 0) << "either order could have opened it";
  claims_.Close(a);  // the first was refused after all
  EXPECT_EQ(claims_.Choose(b, {{kP, 0}}, false), kP);
  claims_.Close(b, kP);
  EXPECT_TRUE(claims_.Claimed(kP, false));
  const uint64_t c = Lost(1s);
  Read({kP});
  bool doubtful = true;
  EXPECT_EQ(claims_.Choose(c, {{kP, 0}}, false, &doubtful), 0);
  EXPECT_FALSE(doubtful);
}

}  // namespace
