// The order road against the stand-in: one order reaches the broker once, whatever the trader
// clicks, and an order whose reply was lost is found (or not) in the holdings, never reported
// as a plain failure.
#include "trade/COrderSender.h"

#include "platform/win/Clock.h"
#include "tests/net/api_fixture.h"

namespace apitest {
namespace {

using namespace std::chrono_literals;

constexpr char kCreate[] = "/api/trade/positions/create/V2";
constexpr char kEntrust[] = "/api/trade/entrust/create";

class OrderSenderTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    SignIn();
    sender_ = COrderSender::Create(*client_);
  }
  void TearDown() override {
    win::UseManualClock(false);
    sender_.reset();
    ApiTest::TearDown();
  }

  static OrderTicket Market(OrderSide side, int volume = 1, std::string productId = "1011") {
    OrderTicket t;
    t.code = "EURUSD";
    t.side = side;
    t.productId = std::move(productId);
    t.price = "1.08500";
    t.volume = volume;
    return t;
  }

  struct Run {
    bool done = false;
    bool checked = false;
    OrderResult result;
  };
  // Sends the ticket and waits for its end; the driven clock, when on, moves through the checks.
  Run Send(const OrderTicket& t) {
    Run run;
    EXPECT_TRUE(sender_->Send(
        t, [&](const OrderResult& r) { run.done = true, run.result = r; }, [&] { run.checked = true; }));
    EXPECT_TRUE(PumpUntil([&] {
      if (win::IsManualClock() && run.checked) win::AdvanceTime(1000ms);
      return run.done;
    }))
        << "the order never ended";
    return run;
  }

  std::vector<broker::Position> Positions() {
    std::vector<broker::Position> list;
    broker_->WithState([&](broker::Market&, broker::Book& book) { list = book.Positions(); });
    return list;
  }

  std::shared_ptr<COrderSender> sender_;
};

TEST_F(OrderSenderTest, ASecondSendWhileTheFirstIsUnderWayIsRefusedAndNothingIsSentTwice) {
  bool done = false;
  OrderResult result;
  ASSERT_TRUE(sender_->Send(Market(OrderSide::kBuy), [&](const OrderResult& r) { done = true, result = r; }));
  EXPECT_FALSE(sender_->Send(Market(OrderSide::kBuy), [](const OrderResult&) { ADD_FAILURE() << "second order"; }))
      << "a double click placed a second order";
  ASSERT_TRUE(PumpUntil([&] { return done; }));
  EXPECT_EQ(result.end, OrderEnd::kPlaced);
  EXPECT_FALSE(sender_->Busy());
  EXPECT_EQ(relay_->Count(kCreate), 1);
  ASSERT_EQ(Positions().size(), 1u);
  EXPECT_EQ(Positions()[0].id, result.orderId);
}

TEST_F(OrderSenderTest, BuyOpensAtTheAskAndSellAtTheBidWithTheirStops) {
  for (OrderSide side : {OrderSide::kBuy, OrderSide::kSell}) {
    OrderTicket t = Market(side);
    t.stopLoss = "40";
    t.stopProfit = "60";
    broker::Quote quote;
    broker_->WithState([&](broker::Market& m, broker::Book&) { quote = *m.GetQuote("EURUSD"); });
    Run run = Send(t);
    ASSERT_EQ(run.result.end, OrderEnd::kPlaced) << run.result.errorText;
    const broker::Position p = Positions().back();
    EXPECT_EQ(relay_->Last(kCreate)["type"], static_cast<int>(side));
    EXPECT_EQ(p.type, side == OrderSide::kBuy ? broker::kBuy : broker::kSell);
    EXPECT_EQ(p.openPoints, side == OrderSide::kBuy ? quote.ask : quote.bid) << "opened at the wrong side's price";
    const int below = side == OrderSide::kBuy ? -1 : 1;
    EXPECT_EQ(p.stopLossLevel, p.openPoints + below * 40);
    EXPECT_EQ(p.stopProfitLevel, p.openPoints - below * 60);
  }
}

TEST_F(OrderSenderTest, RefusalsArriveWithTheBrokersTextAndAreNotRetried) {
  struct Case {
    const char* name;
    OrderTicket ticket;
    std::function<void()> arrange;
    int32_t code;
    const char* text;
  };
  OrderTicket tooBig = Market(OrderSide::kBuy, 200, "1013");
  OrderTicket badStop = Market(OrderSide::kSell);
  badStop.stopLoss = "1";
  OrderTicket pending = Market(OrderSide::kBuy);
  pending.market = false;
  pending.price = "1.00000";
  pending.offset = "0";
  const Case cases[] = {
      {"insufficient margin", tooBig, [] {}, 20005, "Insufficient free margin"},
      {"invalid stop", badStop, [] {}, 20004, "Stop-loss or take-profit out of range"},
      {"closed market", Market(OrderSide::kBuy), [&] { broker_->SetMarketClosed("EURUSD", true); }, 30012,
       "The market is closed"},
      {"closed market, pending order", pending, [] {}, 30012, "The market is closed"},
  };
  for (const Case& c : cases) {
    c.arrange();
    const int before = broker_->OrderCalls();
    Run run = Send(c.ticket);
    EXPECT_EQ(run.result.end, OrderEnd::kRefused) << c.name;
    EXPECT_EQ(run.result.errorCode, c.code) << c.name;
    EXPECT_EQ(run.result.errorText, c.text) << c.name;
    EXPECT_FALSE(run.checked) << c.name << ": a refusal is an answer, nothing to check";
    EXPECT_EQ(broker_->OrderCalls(), before + 1) << c.name;
  }
  EXPECT_TRUE(Positions().empty());
}

TEST_F(OrderSenderTest, AFailedPriceRequestReportsItsErrorAndSendsNoOrder) {
  relay_->SetAnswer("/api/trade/ask/price", [](const Json::Value&) {
    Json::Value r;
    r["success"] = false;
    r["errorCode"] = "30001";
    r["errorInfo"] = "No price now";
    return r;
  });
  Run run = Send(Market(OrderSide::kBuy));
  EXPECT_EQ(run.result.end, OrderEnd::kRefused);
  EXPECT_EQ(run.result.errorText, "No price now");
  EXPECT_FALSE(run.checked);
  EXPECT_EQ(relay_->Count(kCreate), 0);
}

// The faults of the way back: the broker carried the call out, the answer never came.
TEST_F(OrderSenderTest, ALostOrDelayedReplyIsCheckedAgainstTheHoldings) {
  client_->SetTimeoutDivisorForTesting(20);  // an order times out after half a second
  struct Case {
    const char* name;
    broker::Misbehaviour way;
    bool closed;  // the broker refused it, but that answer was lost too
    OrderEnd end;
  };
  broker::Misbehaviour lost;
  lost.loseReplyPath = kCreate;
  broker::Misbehaviour slow;
  slow.replyDelayMs = 1500;
  slow.delayPath = kCreate;
  slow.delayAfterCall = true;
  const Case cases[] = {
      {"reply lost", lost, false, OrderEnd::kFoundPlaced},
      {"reply slower than the time-out", slow, false, OrderEnd::kFoundPlaced},
      {"refusal lost", lost, true, OrderEnd::kFoundNotPlaced},
  };
  win::UseManualClock(true);
  for (const Case& c : cases) {
    broker_->SetMisbehaviour(c.way);
    broker_->SetMarketClosed("EURUSD", c.closed);
    const size_t held = Positions().size();
    const int calls = broker_->OrderCalls();
    Run run = Send(Market(OrderSide::kSell));
    EXPECT_TRUE(run.checked) << c.name << ": the trader was not told the outcome is being checked";
    EXPECT_EQ(run.result.end, c.end) << c.name;
    EXPECT_EQ(broker_->OrderCalls(), calls + 1) << c.name << ": the order reached the broker more than once";
    if (c.end == OrderEnd::kFoundPlaced) {
      ASSERT_EQ(Positions().size(), held + 1) << c.name;
      EXPECT_EQ(run.result.orderId, Positions().back().id) << c.name;
      EXPECT_FALSE(run.result.createPrice.empty()) << c.name;
    } else {
      EXPECT_EQ(Positions().size(), held) << c.name;
    }
  }
}

TEST_F(OrderSenderTest, HoldingsThatCannotBeReadLeaveTheOutcomeUnconfirmed) {
  broker::Misbehaviour lost;
  lost.loseReplyPath = kCreate;
  broker_->SetMisbehaviour(lost);
  win::UseManualClock(true);
  Run run;
  ASSERT_TRUE(sender_->Send(
      Market(OrderSide::kBuy), [&](const OrderResult& r) { run.done = true, run.result = r; },
      [&] {
        run.checked = true;
        relay_->SetAnswer("/api/trade/positions/hold/list", [](const Json::Value&) {
          Json::Value r;
          r["success"] = false;
          r["errorCode"] = "50000";
          r["errorInfo"] = "Busy";
          return r;
        });
      }));
  ASSERT_TRUE(PumpUntil([&] {
    if (run.checked) win::AdvanceTime(1000ms);
    return run.done;
  }));
  EXPECT_EQ(run.result.end, OrderEnd::kUnconfirmed);
  EXPECT_EQ(relay_->Count(kCreate), 1);
  EXPECT_EQ(Positions().size(), 1u) << "the order did execute";
}

// A new trader's session: many orders, one reply in four lost on the way back.
TEST_F(OrderSenderTest, EveryOrderOfASessionWithLostRepliesIsKnownToHaveExecuted) {
  broker::Misbehaviour lossy;
  lossy.loseReplyPath = kCreate;
  lossy.loseEvery = 4;
  broker_->SetMisbehaviour(lossy);
  win::UseManualClock(true);
  constexpr int kOrders = 24;
  int failures = 0, checked = 0;
  for (int i = 0; i < kOrders; ++i) {
    Run run = Send(Market(i % 2 ? OrderSide::kSell : OrderSide::kBuy));
    if (!run.result.Executed()) ++failures;
    if (run.checked) ++checked;
  }
  EXPECT_EQ(failures, 0) << "an executed order was reported as failed";
  EXPECT_EQ(checked, kOrders / 4);
  EXPECT_EQ(broker_->OrderCalls(), kOrders);
  EXPECT_EQ(Positions().size(), static_cast<size_t>(kOrders));
}

TEST_F(OrderSenderTest, APendingOrderWhoseReplyWasLostIsFoundAmongThePendingOrders) {
  broker::Misbehaviour lost;
  lost.loseReplyPath = kEntrust;
  broker_->SetMisbehaviour(lost);
  OrderTicket t = Market(OrderSide::kBuy);
  t.market = false;
  t.price = "1.00000";
  t.offset = "0";
  Run run = Send(t);
  EXPECT_EQ(run.result.end, OrderEnd::kFoundPlaced);
  EXPECT_EQ(run.result.createPrice, "1.00000");
  EXPECT_EQ(relay_->Count(kEntrust), 1);
}

}  // namespace
}  // namespace apitest
