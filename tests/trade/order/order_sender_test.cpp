// The order road against the stand-in: one order reaches the broker once, whatever the trader
// clicks, and an order whose reply was lost is found in the holdings, or told unconfirmed and
// watched, never reported as a plain failure nor as another order's position.
#include "trade/COrderSender.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "net/RequestKinds.h"
#include "platform/win/Clock.h"
#include "tests/net/api_fixture.h"
#include "tests/support/DrivenTimeouts.h"
#include "tests/trade/order/LossyTally.h"
#include "trade/OrderClaims.h"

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
    COrderSender::ForgetOrders();
    relay_->SetFaults(nullptr);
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
      {"refusal lost: the holdings cannot tell it from a late order", lost, true, OrderEnd::kUnconfirmed},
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
    EXPECT_FALSE(sender_->Busy()) << c.name << ": the trader may place the next order";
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

// Forgetting the orders (a sign-out, or a test's end) stops every one, also one still being
// checked: that one is told unconfirmed there and then, and none reads the holdings again nor
// calls back, even once its client has gone.
TEST_F(OrderSenderTest, ForgottenOrdersStopAlsoWhileTheyAreStillBeingChecked) {
  // Lost before the broker: nothing turns up, and it is checked for minutes.
  relay_->SetFaults([](const std::string& path, int) {
    Relay::Fault f;
    f.loseRequest = path == kCreate;
    return f;
  });
  win::UseManualClock(true);
  bool checked = false;
  int told = 0;
  OrderEnd end = OrderEnd::kPlaced;
  ASSERT_TRUE(sender_->Send(
      Market(OrderSide::kBuy),
      [&](const OrderResult& r) {
        ++told;
        end = r.end;
      },
      [&] { checked = true; }, [&](const OrderResult&) { ++told; }));
  const int looks = relay_->Count("/api/trade/entrust/hold/list");
  // Its first look at the holdings is over: the next waits on the clock.
  ASSERT_TRUE(PumpUntil([&] { return checked && relay_->Count("/api/trade/entrust/hold/list") > looks + 1; }));
  PumpFor(100ms);
  ASSERT_EQ(told, 0);
  COrderSender::ForgetOrders();
  EXPECT_EQ(told, 1) << "the order being checked was not told";
  EXPECT_EQ(end, OrderEnd::kUnconfirmed);
  EXPECT_FALSE(sender_->Busy()) << "the next order may not go";
  client_.reset();
  for (int i = 0; i < 40; ++i) {
    win::AdvanceTime(500ms);
    win::PumpPendingMessages();
  }
  EXPECT_EQ(told, 1) << "a forgotten order called back";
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

// ---- a bad network path between the trader and the broker -------------------------------

using Fault = Relay::Fault;

// Forgets the orders when it goes, before what their callbacks write to: declared after it, so
// that a failed assertion leaves no order behind either.
struct ForgetOrdersOnExit {
  ~ForgetOrdersOnExit() { COrderSender::ForgetOrders(); }
};

// One order as the trader placed it and as he was told: done's end, and the later ends when the
// order was told unconfirmed and then turned up (late: the last of them); when it was told
// checking, when executed, and when each later end came.
struct Told {
  OrderTicket ticket;
  int call = -1;  // which call of its order path the relay saw it as; -1: none went out
  int calls = 0;  // how many calls of its order path it made
  std::optional<OrderResult> done, late;
  std::vector<std::pair<OrderEnd, uint64_t>> lates;
  uint64_t checkingAt = 0, executedAt = 0, lateAt = 0;
  // Each time it was told of holdings (its own, or perhaps its own), and which.
  std::vector<std::pair<uint64_t, std::vector<int64_t>>> named;

  void Record(const OrderResult& r) {
    std::vector<int64_t> ids = r.mayBeIds;
    if (r.Executed()) ids.push_back(r.orderId);
    if (!ids.empty()) named.emplace_back(win::ClockNowMs(), std::move(ids));
  }
  // When it was first told a holding among those that may be its own; 0: never.
  uint64_t NamedAt(int64_t holding) const {
    for (const auto& [at, ids] : named)
      if (std::find(ids.begin(), ids.end(), holding) != ids.end()) return at;
    return 0;
  }
};

class OrderPathTest : public OrderSenderTest {
 protected:
  // The client's time-outs run on the driven clock too: on real time a transfer may give up
  // while the relay still holds its call on the driven clock, and then nothing is quiet enough
  // for the clock to move again.
  // The stand-in answers at once: these cases are about when replies are lost, held and late,
  // which the relay sets on the driven clock; the stand-in's own random lateness only stretches
  // each quiet moment the clock waits for, hundreds of them a case.
  void SetUp() override {
    OrderSenderTest::SetUp();
    broker_->SetJitter(false);
    driven_.emplace();
  }
  void TearDown() override {
    driven_.reset();
    OrderSenderTest::TearDown();
  }

  // Sends the order and drives the clock until it was told.
  void Send(Told& order, const std::function<void()>& onChecking = {}) {
    const std::string path = OrderPath(order.ticket);
    const int call = relay_->Count(path);
    ASSERT_TRUE(sender_->Send(order.ticket, DoneOf(order), CheckingOf(order, onChecking), LateOf(order)));
    ASSERT_TRUE(Drive([&] { return order.done.has_value(); }, 10min)) << "the order was never told";
    order.calls = relay_->Count(path) - call;
    if (order.calls > 0) order.call = call;
  }

  // What each order is told, as it is told.
  static COrderSender::Done DoneOf(Told& order) {
    return [&order](const OrderResult& r) {
      order.done = r;
      order.Record(r);
      if (r.Executed()) order.executedAt = win::ClockNowMs();
    };
  }
  static COrderSender::Checking CheckingOf(Told& order, const std::function<void()>& onChecking = {}) {
    return [&order, onChecking] {
      order.checkingAt = win::ClockNowMs();
      if (onChecking) onChecking();
    };
  }
  static COrderSender::Done LateOf(Told& order) {
    return [&order](const OrderResult& r) {
      order.late = r;
      order.lateAt = win::ClockNowMs();
      order.lates.emplace_back(r.end, order.lateAt);
      order.Record(r);
      if (r.Executed()) order.executedAt = order.lateAt;
    };
  }

  // Sends the order from a window's own sender without waiting for it to be told, its call
  // meeting the fault; returns once the call reached the relay, so that each call meets its own.
  void Start(COrderSender& sender, Told& order, Fault fault) {
    const std::string path = OrderPath(order.ticket);
    order.call = relay_->Count(path);
    order.calls = 1;
    relay_->SetFaults([path, call = order.call, fault](const std::string& p, int index) {
      return p == path && index == call ? fault : Fault{};
    });
    ASSERT_TRUE(sender.Send(order.ticket, DoneOf(order), CheckingOf(order), LateOf(order)));
    ASSERT_TRUE(Drive([&] { return relay_->Count(path) > order.call; }, 1min)) << "the order never went out";
  }

  // The same, its own call meeting the fault.
  void Place(Told& order, Fault fault = {}, const std::function<void()>& onChecking = {}) {
    const std::string path = OrderPath(order.ticket);
    const int call = relay_->Count(path);
    relay_->SetFaults([path, call, fault](const std::string& p, int index) {
      return p == path && index == call ? fault : Fault{};
    });
    Send(order, onChecking);
  }

  static const char* OrderPath(const OrderTicket& t) { return t.market ? kCreate : kEntrust; }

  std::optional<DrivenTimeouts> driven_;

  // What the broker made of the order's call: its position or pending order, 0 when it refused
  // it, nothing when the call never reached it; and when it took it.
  std::optional<int64_t> Truth(const Told& order, uint64_t* atMs = nullptr) const {
    if (order.call < 0) return std::nullopt;
    for (const Relay::Passed& p : relay_->PassedCalls(OrderPath(order.ticket)))
      if (p.index == order.call) {
        if (atMs) *atMs = p.atMs;
        return p.reply["success"].asBool() ? p.reply["data"]["orderId"].asInt64() : 0;
      }
    return std::nullopt;
  }

  // What the client reads agrees with the stand-in's book: the balance, the positions and the
  // pending orders it holds, and every position an order was told of (its own, or perhaps its
  // own) is among them.
  void ExpectListsAgreeWithTheBook(const std::vector<Told>& told) {
    std::optional<XResponse> positions, entrusts;
    client_->GetPositionHoldList(flag_, [&](const XResponse& r) { positions = r; });
    client_->GetEntrustHoldList(flag_, [&](const XResponse& r) { entrusts = r; });
    ASSERT_TRUE(Drive([&] { return positions && entrusts; }, 1min));
    ASSERT_TRUE(positions->IsSuccess() && entrusts->IsSuccess());
    std::set<int64_t> listed, booked;
    for (const Json::Value& p : positions->GetDataRef()["holdList"]) listed.insert(p["orderId"].asInt64());
    for (const Json::Value& e : entrusts->GetDataRef()) listed.insert(e["orderId"].asInt64());
    double balance = 0;
    broker_->WithState([&](broker::Market&, broker::Book& book) {
      for (const broker::Position& p : book.Positions()) booked.insert(p.id);
      for (const broker::PendingOrder& o : book.Orders()) booked.insert(o.id);
      balance = book.GetFunds().balance;
    });
    EXPECT_EQ(listed, booked) << "the lists are not the book";
    EXPECT_NEAR(std::stod(positions->GetDataRef()["balance"].asString()), balance, 0.005)
        << "the balance is not the book's";
    for (const Told& t : told) {
      if (!t.ticket.market) continue;  // a pending order told of may have filled since
      const OrderResult& last = t.late ? *t.late : *t.done;
      std::vector<int64_t> toldOf = last.mayBeIds;
      if (last.Executed()) toldOf.push_back(last.orderId);
      for (int64_t id : toldOf)
        EXPECT_TRUE(booked.count(id)) << "told of holding " << id << ", which the book does not hold";
    }
  }

  // How long after the order's holding could first be seen the trader was told it executed:
  // from when the broker opened it, or when its reply was known lost if that came later.
  std::optional<uint64_t> TimeToTell(const Told& order) const {
    uint64_t at = 0;
    if (Truth(order, &at).value_or(0) == 0 || order.executedAt == 0) return std::nullopt;
    if (order.done && order.done->end == OrderEnd::kPlaced) return 0;
    return order.executedAt - std::max(at, order.checkingAt);
  }
};

// A look at the holdings every two seconds while an order is in doubt; the test clock moves a
// quarter second at a time, so a holding is seen at most this long after it appeared.
constexpr uint64_t kRefreshMs = 2000 + 250;

// The lost and late replies the probes met, each told as the broker's book has it, and as soon
// as the holdings show it: (b) crossed two executed orders' positions, (d) told an order that
// never reached the broker placed with the next order's position, minutes late. An order the
// broker never carried out is told so once nothing it could open can still appear (f, g, h, c),
// and a position that appears long after its order's reply was lost is never given to a later
// order of its terms that may not have opened it (e): both are told plainly that it is one of
// theirs. So also when it appears after its order was told not carried out (i): that order is
// told it may have been carried out late, and the other is told in doubt with it. An order left
// in doubt by the next one's position, whose own call lands after its window (j), is no less a
// possible owner of what it opened: neither is told the other's; it is told in doubt as its own
// window ends, not once the next one's has too, and told again with what its call opened.
// Whatever was told, the client's lists agree with the stand-in's book.
TEST_F(OrderPathTest, LateRepliesAreToldAsTheBrokerCarriedThemOut) {
  broker::Quote quote;
  broker_->WithState([&](broker::Market& m, broker::Book&) { quote = *m.GetQuote("EURUSD"); });
  OrderTicket pending = Market(OrderSide::kBuy, 2);
  pending.market = false;
  pending.price = broker::Market::Format(quote.ask, 5);  // fills at the next tick
  pending.offset = "0";
  OrderTicket resting = Market(OrderSide::kSell, 3);
  resting.market = false;
  resting.price = "1.50000";  // far above the market: rests
  resting.offset = "0";
  OrderTicket refused = Market(OrderSide::kBuy, 2);
  refused.stopLoss = "1";  // out of range: the broker refuses it

  struct Expect {
    OrderEnd done;
    std::vector<OrderEnd> lates;  // told after done, in turn
  };
  struct Case {
    const char* name;
    std::vector<OrderTicket> tickets;
    std::function<Fault(int order)> fault;  // on each order's own call
    std::vector<Expect> expect;
    std::function<void()> onChecking;
  };
  Fault reachesLate, reachesLater, reachesAfter45s, reachesAfter135s, reachesAfter150s, lostAfterFiveSeconds,
      lostReply, lostRequest;
  reachesLate.thereMs = 20000;  // the client gave up at 8 s
  reachesLater.thereMs = 25000;
  reachesAfter45s.thereMs = 45000;  // an overloaded broker
  reachesAfter135s.thereMs = 135000;  // after its window, inside the next order's
  reachesAfter150s.thereMs = 150000;  // later than any call is taken to land
  lostAfterFiveSeconds.thereMs = 5000;
  lostAfterFiveSeconds.loseReply = true;
  lostReply.loseReply = true;
  lostRequest.loseRequest = true;
  const Expect notCarriedOut{OrderEnd::kUnconfirmed, {OrderEnd::kNotCarriedOut}};
  const Expect inDoubt{OrderEnd::kUnconfirmed, {OrderEnd::kInDoubt}};
  const Expect inDoubtThenMore{OrderEnd::kUnconfirmed, {OrderEnd::kInDoubt, OrderEnd::kInDoubt}};
  const Expect carriedOutLate{OrderEnd::kUnconfirmed, {OrderEnd::kNotCarriedOut, OrderEnd::kCarriedOutLate}};
  const Case cases[] = {
      {"(a) the order reaches the broker after its time-out",
       {Market(OrderSide::kSell)},
       [&](int) { return reachesLate; },
       {{OrderEnd::kFoundPlaced, {}}},
       {}},
      {"(b) an order reaches the broker late, the next of its terms loses its reply",
       {Market(OrderSide::kBuy, 3), Market(OrderSide::kBuy, 3)},
       [&](int order) { return order == 0 ? reachesLater : lostAfterFiveSeconds; },
       {{OrderEnd::kFoundPlaced, {}}, {OrderEnd::kFoundPlaced, {}}},
       {}},
      {"(c) a refused order while a pending order of the same terms fills",
       {pending, refused},
       [&](int order) { return order == 1 ? lostReply : Fault{}; },
       {{OrderEnd::kPlaced, {}}, notCarriedOut},
       [&] { broker_->WithState([](broker::Market&, broker::Book& book) { book.Tick(); }); }},
      {"(d) an order lost before the broker, the next of its terms carried out without a reply",
       {Market(OrderSide::kSell, 2), Market(OrderSide::kSell, 2)},
       [&](int order) { return order == 0 ? lostRequest : lostReply; },
       {inDoubt, inDoubt},
       {}},
      {"(e) an order held 45 s on its way, the next of its terms lost before the broker",
       {Market(OrderSide::kBuy, 4), Market(OrderSide::kBuy, 4)},
       [&](int order) { return order == 0 ? reachesAfter45s : lostRequest; },
       {inDoubt, inDoubt},
       {}},
      {"(f) a market order lost before the broker", {Market(OrderSide::kSell, 4)}, [&](int) { return lostRequest; },
       {notCarriedOut}, {}},
      {"(g) a pending order lost before the broker", {resting}, [&](int) { return lostRequest; }, {notCarriedOut}, {}},
      {"(h) a refused order whose refusal was lost", {refused}, [&](int) { return lostReply; }, {notCarriedOut}, {}},
      {"(i) an order held 150 s on its way, the next of its terms lost before the broker",
       {Market(OrderSide::kSell, 3), Market(OrderSide::kSell, 3)},
       [&](int order) { return order == 0 ? reachesAfter150s : lostRequest; },
       {carriedOutLate, inDoubt},
       {}},
      {"(j) an order held 135 s on its way, the next of its terms carried out without a reply",
       {Market(OrderSide::kBuy, 1), Market(OrderSide::kBuy, 1)},
       [&](int order) { return order == 0 ? reachesAfter135s : lostReply; },
       {inDoubtThenMore, inDoubt},
       {}},
      {"(j) an order held 150 s on its way, the next of its terms carried out without a reply",
       {Market(OrderSide::kSell, 1), Market(OrderSide::kSell, 1)},
       [&](int order) { return order == 0 ? reachesAfter150s : lostReply; },
       {inDoubtThenMore, inDoubt},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Told> told(c.tickets.size());
    const ForgetOrdersOnExit forget;
    for (size_t i = 0; i < told.size(); ++i) {
      told[i].ticket = c.tickets[i];
      Place(told[i], c.fault(static_cast<int>(i)), c.onChecking);
    }
    // Long enough for every late call to land and every watch to end.
    Drive([] { return false; }, 5min);
    std::set<int64_t> opened;  // what the broker made of this case's calls
    for (const Told& t : told)
      if (Truth(t).value_or(0) != 0) opened.insert(*Truth(t));
    for (size_t i = 0; i < told.size(); ++i) {
      SCOPED_TRACE("order " + std::to_string(i));
      ASSERT_TRUE(told[i].done);
      EXPECT_EQ(told[i].done->end, c.expect[i].done) << told[i].done->errorText;
      std::vector<OrderEnd> lates;
      for (const auto& [end, at] : told[i].lates) {
        lates.push_back(end);
        if (end == OrderEnd::kNotCarriedOut) {
          EXPECT_GE(at, told[i].checkingAt + request_kind::kLateArrivalMs)
              << "told not carried out while its call could still land";
        }
      }
      EXPECT_EQ(lates, c.expect[i].lates);
      // Told what can be told of it at the first look after its own window: an alike order's
      // window, still open, keeps it waiting no longer.
      if (told[i].done->end == OrderEnd::kUnconfirmed && !told[i].lates.empty()) {
        EXPECT_LE(told[i].lates.front().second, told[i].checkingAt + request_kind::kLateArrivalMs + 2 * kRefreshMs)
            << "told nothing but unconfirmed past its window";
      }
      const OrderResult& last = told[i].late ? *told[i].late : *told[i].done;
      const int64_t truth = Truth(told[i]).value_or(0);
      if (last.Executed()) {
        EXPECT_EQ(last.orderId, truth) << "told another order's holding";
        EXPECT_LE(TimeToTell(told[i]).value_or(0), kRefreshMs) << "told late";
      } else if (last.end == OrderEnd::kInDoubt || last.end == OrderEnd::kCarriedOutLate) {
        const std::set<int64_t> mayBe(last.mayBeIds.begin(), last.mayBeIds.end());
        EXPECT_EQ(mayBe, opened) << "the holdings it may own are not the ones its alike orders opened";
        if (last.end == OrderEnd::kInDoubt) {
          EXPECT_EQ(last.alikeSentAt.size(), told.size() - 1) << "the alike orders are not named";
        }
      } else {
        EXPECT_EQ(truth, 0) << "an executed order was never told so";
      }
    }
    ExpectListsAgreeWithTheBook(told);
  }
}

// How long after its holding appeared an order told an end may go on being told what the holdings
// belie: until its next late look, and that look's read.
constexpr uint64_t kLateLookMs = 10000 + kRefreshMs;

// An order told not carried out whose call lands while alike
// orders sent since are in doubt, and stay so past the end of its watch (each new one of their
// positions may be any of theirs, or its own). Its position is told at once as perhaps its own,
// with the others it may be, never left standing as not carried out.
TEST_F(OrderPathTest, AnOrderToldNotCarriedOutIsToldItsPositionWhenItsCallLandsAmongAlikeOrdersInDoubt) {
  const ForgetOrdersOnExit forget;
  std::vector<std::shared_ptr<COrderSender>> windows{sender_, COrderSender::Create(*client_)};
  std::vector<Told> told(6);
  for (Told& t : told) t.ticket = Market(OrderSide::kSell, 2);
  Fault held150s, lostOnItsWay, lostReply;
  held150s.thereMs = 150000;
  lostOnItsWay.loseRequest = true;
  lostReply.loseReply = true;

  Start(*windows[0], told[0], held150s);
  ASSERT_TRUE(Drive([&] { return !told[0].lates.empty(); }, 3min));
  ASSERT_EQ(told[0].lates.front().first, OrderEnd::kNotCarriedOut);
  ASSERT_FALSE(Truth(told[0])) << "its call landed before it was told not carried out";
  // An alike order from another window goes out before the first one's call lands, and is lost
  // on its way; four more, whose replies alone are lost, follow as its window and theirs pass.
  Start(*windows[1], told[1], lostOnItsWay);
  for (size_t i = 2; i < told.size(); ++i) {
    Drive([] { return false; }, 110s);
    std::shared_ptr<COrderSender>& window = windows[i % 2];
    ASSERT_FALSE(window->Busy());
    Start(*window, told[i], lostReply);
  }
  ASSERT_GT(win::ClockNowMs() + request_kind::kLateArrivalMs, told[0].checkingAt + request_kind::kLateWatchMs)
      << "the alike orders are not in doubt past the end of the first one's watch";
  Drive([] { return false; }, std::chrono::milliseconds(request_kind::kLateArrivalMs) + 30s);

  uint64_t landed = 0;
  const int64_t own = Truth(told[0], &landed).value_or(0);
  ASSERT_NE(own, 0) << "its held call was not carried out";
  const uint64_t named = told[0].NamedAt(own);
  ASSERT_NE(named, 0u) << "never told its own position";
  EXPECT_LE(named, landed + kLateLookMs) << "told not carried out for " << (named - landed) / 1000
                                         << " s after its position appeared";
  EXPECT_EQ(told[0].late->end, OrderEnd::kCarriedOutLate);
  LossyTally tally;
  for (const Told& t : told) tally.Count(Truth(t), *t.done, t.late, t.calls, t.checkingAt != 0);
  EXPECT_EQ(tally.wrong, 0) << "an outcome told was not the broker's";
  EXPECT_EQ(tally.untold, 0) << "an executed order was never told so";
  ExpectListsAgreeWithTheBook(told);
}

// An order settled in doubt with an alike order whose position it
// may be, its own call landing after that. It goes on watching, and is told its own position among
// those it may be when it appears; so is the other.
TEST_F(OrderPathTest, AnOrderSettledInDoubtIsToldItsOwnPositionWhenItsCallLandsAfterwards) {
  const ForgetOrdersOnExit forget;
  std::shared_ptr<COrderSender> other = COrderSender::Create(*client_);
  std::vector<Told> told(2);
  for (Told& t : told) t.ticket = Market(OrderSide::kBuy, 3);
  Fault held145s, lostReply;
  held145s.thereMs = 145000;
  lostReply.loseReply = true;
  Told& held = told[0];
  Start(*sender_, held, held145s);
  Start(*other, told[1], lostReply);  // carried out at once: either order's position
  ASSERT_TRUE(Drive([&] { return !held.lates.empty(); }, 3min));
  ASSERT_EQ(held.lates.front().first, OrderEnd::kInDoubt);
  ASSERT_FALSE(Truth(held)) << "its call landed before it was settled in doubt";
  Drive([] { return false; }, 2min);

  uint64_t landed = 0;
  const int64_t own = Truth(held, &landed).value_or(0);
  ASSERT_NE(own, 0) << "its held call was not carried out";
  const int64_t other_ = Truth(told[1]).value_or(0);
  ASSERT_NE(other_, 0);
  for (const Told& t : told) {
    SCOPED_TRACE(&t == &held ? "the held order" : "the other order");
    ASSERT_TRUE(t.late);
    EXPECT_EQ(t.late->end, OrderEnd::kInDoubt);
    EXPECT_EQ(std::set<int64_t>(t.late->mayBeIds.begin(), t.late->mayBeIds.end()), (std::set<int64_t>{other_, own}));
    const uint64_t named = t.NamedAt(own);
    ASSERT_NE(named, 0u) << "never told the held order's position";
    EXPECT_LE(named, landed + kLateLookMs);
  }
  ExpectListsAgreeWithTheBook(told);
}

// Alike orders from two windows whose replies are lost one after another, a minute apart, each
// carried out but the first, which is lost on its way: the first one's window is open when the
// second's position appears, so neither can be told it, and every later position may be any
// earlier order's whose watch is not over (a call held longer still lands). Their group never
// closes while they keep coming; each order is still told what can be told of it by the first look
// after its own window, and never anything the broker's book belies.
TEST_F(OrderPathTest, EachOrderIsToldByTheEndOfItsWindowWhileAlikeLossesKeepComing) {
  const ForgetOrdersOnExit forget;
  std::vector<std::shared_ptr<COrderSender>> windows{sender_, COrderSender::Create(*client_)};
  std::vector<Told> told(12);
  Fault lostOnItsWay, lostReply;
  lostOnItsWay.loseRequest = true;
  lostReply.loseReply = true;
  for (size_t i = 0; i < told.size(); ++i) {
    if (i > 0) Drive([] { return false; }, 60s);
    std::shared_ptr<COrderSender>& window = windows[i % 2];
    ASSERT_FALSE(window->Busy());
    told[i].ticket = Market(OrderSide::kBuy, 2);
    Start(*window, told[i], i == 0 ? lostOnItsWay : lostReply);
  }
  Drive([&] { return std::all_of(told.begin(), told.end(), [](const Told& t) { return !t.lates.empty(); }); },
        std::chrono::milliseconds(request_kind::kLateArrivalMs) + 30s);
  uint64_t longest = 0;
  for (size_t i = 0; i < told.size(); ++i) {
    SCOPED_TRACE("order " + std::to_string(i));
    ASSERT_TRUE(told[i].done);
    ASSERT_NE(told[i].checkingAt, 0u) << "its reply was not lost";
    ASSERT_FALSE(told[i].lates.empty()) << "told nothing but unconfirmed";
    const uint64_t stood = told[i].lates.front().second - told[i].checkingAt;
    longest = std::max(longest, stood);
    EXPECT_LE(stood, request_kind::kLateArrivalMs + 2 * kRefreshMs) << "told nothing but unconfirmed past its window";
    EXPECT_EQ(told[i].lates.front().first, OrderEnd::kInDoubt);
  }
  EXPECT_LT(longest, request_kind::kLateWatchMs) << "told later than its watch promises";
  LossyTally tally;
  for (const Told& t : told) tally.Count(Truth(t), *t.done, t.late, t.calls, t.checkingAt != 0);
  EXPECT_EQ(tally.wrong, 0) << "an outcome told was not the broker's";
  EXPECT_EQ(tally.untold, 0) << "an executed order was never told so";
  ExpectListsAgreeWithTheBook(told);
}

// Orders in doubt at the same time cost the broker one read of the holdings a refresh between
// them, not one each, and each is still told what the broker made of its own call: the lost ones
// not carried out once their calls can no longer land, the late one placed at the first look after
// it landed, the one whose reply alone was lost placed at once. The orders go out together from
// the senders of four windows, each call meeting its own fault.
TEST_F(OrderPathTest, OrdersInDoubtTogetherShareOneHoldingsReadPerRefresh) {
  Fault lostRequest, lostReply, reachesAfter60s;
  lostRequest.loseRequest = true;
  lostReply.loseReply = true;
  reachesAfter60s.thereMs = 60000;
  struct Expect {
    OrderTicket ticket;
    Fault fault;
    OrderEnd done;
    std::vector<OrderEnd> lates;
  };
  const Expect expect[] = {
      {Market(OrderSide::kBuy, 1), lostRequest, OrderEnd::kUnconfirmed, {OrderEnd::kNotCarriedOut}},
      {Market(OrderSide::kSell, 1), lostRequest, OrderEnd::kUnconfirmed, {OrderEnd::kNotCarriedOut}},
      {Market(OrderSide::kBuy, 2), reachesAfter60s, OrderEnd::kUnconfirmed, {OrderEnd::kFoundPlaced}},
      {Market(OrderSide::kSell, 2), lostReply, OrderEnd::kFoundPlaced, {}},
  };
  constexpr size_t kOrders = std::size(expect);
  const int first = relay_->Count(kCreate);
  std::vector<Fault> faults;
  for (const Expect& e : expect) faults.push_back(e.fault);
  relay_->SetFaults([faults, first](const std::string& p, int index) {
    const size_t i = static_cast<size_t>(index - first);
    return p == kCreate && index >= first && i < faults.size() ? faults[i] : Fault{};
  });
  std::vector<Told> told(kOrders);
  std::vector<std::shared_ptr<COrderSender>> senders;
  const ForgetOrdersOnExit forget;
  for (size_t i = 0; i < kOrders; ++i) {
    Told& order = told[i];
    order.ticket = expect[i].ticket;
    order.call = first + static_cast<int>(i);
    senders.push_back(COrderSender::Create(*client_));
    ASSERT_TRUE(senders.back()->Send(
        order.ticket, [&order](const OrderResult& r) { order.done = r; },
        [&order] { order.checkingAt = win::ClockNowMs(); },
        [&order](const OrderResult& r) {
          order.late = r;
          order.lates.emplace_back(r.end, win::ClockNowMs());
        }));
    // One call at a time, so that each meets its own fault.
    ASSERT_TRUE(Drive([&] { return relay_->Count(kCreate) > order.call; }, 1min));
  }
  auto inDoubt = [&] {
    return std::count_if(told.begin(), told.end(), [](const Told& t) {
      return t.checkingAt != 0 && !t.late && !(t.done && t.done->end != OrderEnd::kUnconfirmed);
    });
  };
  ASSERT_TRUE(Drive([&] { return inDoubt() == 3 && told[3].done; }, 1min)) << "the orders were not in doubt together";
  auto reads = [&] {
    int n = 0;
    broker_->WithApiState([&](broker::BrokerState& s) { n = s.calls["/api/trade/positions/hold/list"]; });
    return n;
  };
  const int before = reads();
  const uint64_t from = win::ClockNowMs();
  Drive([] { return false; }, 20s);
  const uint64_t refreshes = (win::ClockNowMs() - from) / 2000;
  ASSERT_EQ(inDoubt(), 3) << "an order was told before the span ended";
  EXPECT_LE(reads() - before, static_cast<int>(refreshes) + 1)
      << "the three orders in doubt read the holdings each for itself over " << refreshes << " refreshes";

  Drive([&] { return told[0].late && told[1].late && told[2].late; }, 5min);
  for (size_t i = 0; i < kOrders; ++i) {
    SCOPED_TRACE("order " + std::to_string(i));
    ASSERT_TRUE(told[i].done);
    EXPECT_EQ(told[i].done->end, expect[i].done);
    std::vector<OrderEnd> lates;
    for (const auto& [end, at] : told[i].lates) lates.push_back(end);
    EXPECT_EQ(lates, expect[i].lates);
    const OrderResult& last = told[i].late ? *told[i].late : *told[i].done;
    if (last.Executed()) {
      EXPECT_EQ(last.orderId, Truth(told[i]).value_or(0)) << "told another order's position";
    }
  }
}

// A trader's session over a path that loses or delays calls on the way there or back: the
// orders' own calls meet a fault one time in `oneIn`, the price and holdings reads one time in
// ten. Every outcome told is the broker's: an order told executed holds the position the broker
// opened for it and no other; one told refused was refused; one told not sent never arrived; one
// told not carried out opened nothing; one told in doubt among alike orders opened one of the
// positions it was told of, or nothing; every order that executed is told so (or in doubt with
// its position); none reaches the broker twice. Unless a read met a fault meanwhile, each is told
// executed at the first look at the holdings after its position appeared.
// One case per seed: each session keeps its own time limit.
class LossyPathTest : public OrderPathTest, public ::testing::WithParamInterface<unsigned> {
 protected:
  // Places `orders` orders of four kinds over the lossy path, faults held up to maxDelayMs;
  // counts what was told against the broker's book.
  LossyTally Session(unsigned seed, int orders, unsigned oneIn, int maxDelayMs) {
    LossyTally tally;
    std::mt19937 random(seed);
    relay_->SetFaults(nullptr);
    std::vector<Told> told(static_cast<size_t>(orders));
    const ForgetOrdersOnExit forget;
    auto readFaults = std::make_shared<std::vector<uint64_t>>();  // when a read met one
    for (int i = 0; i < orders; ++i) {
      Told& order = told[static_cast<size_t>(i)];
      // Four kinds of order, so that orders of the same terms follow each other.
      order.ticket = Market(random() % 2 ? OrderSide::kBuy : OrderSide::kSell, 1 + static_cast<int>(random() % 2));
      const Fault own = RandomFault(random, oneIn, maxDelayMs);
      if (IsFault(own)) ++tally.faulted;
      // Reads meet faults too; the plan is drawn here so that the seed alone decides it.
      std::vector<Fault> reads;
      for (int r = 0; r < 40; ++r) reads.push_back(RandomFault(random, 10, maxDelayMs));
      const std::string path = OrderPath(order.ticket);
      const int call = relay_->Count(path);
      auto next = std::make_shared<size_t>(0);
      relay_->SetFaults([path, call, own, reads, next, readFaults](const std::string& p, int index) {
        if (p == path) return index == call ? own : Fault{};
        const Fault f = *next < reads.size() ? reads[(*next)++] : Fault{};
        if (IsFault(f)) readFaults->push_back(win::ClockNowMs());
        return f;
      });
      broker_->Step(1);  // a second of the broker's clock between orders
      Send(order);
      if (HasFatalFailure()) return tally;
    }
    relay_->SetFaults(nullptr);
    // Every late call lands, and every order in doubt is settled once the last one's request can no
    // longer arrive.
    Drive([] { return false; }, std::chrono::milliseconds(std::max<int>(maxDelayMs, request_kind::kLateArrivalMs)) + 10s);

    for (const Told& o : told) {
      tally.Count(Truth(o), *o.done, o.late, o.calls, o.checkingAt != 0);
      const std::optional<uint64_t> t = TimeToTell(o);
      if (!t || !o.checkingAt) continue;
      uint64_t appeared = 0;
      Truth(o, &appeared);
      const uint64_t from = std::max(appeared, o.checkingAt);
      tally.Timed(*t, std::any_of(readFaults->begin(), readFaults->end(), [&](uint64_t at) {
        return at + Relay::kGiveUpMs >= from && at <= o.executedAt;
      }));
    }
    return tally;
  }
};

// A long run by hand: DRAVIK_LOSSY_ORDERS=700 DRAVIK_LOSSY_SEEDS=1,2,3 order_tests --gtest_filter='*LossyPath*',
// with DRAVIK_LOSSY_DELAY_MS=70000 for calls held up to 70 s.
TEST_P(LossyPathTest, OverALossyPathEveryToldOutcomeIsTheBrokersAndToldAtOnce) {
  const int maxDelayMs = LossyMaxDelayMs(30500);
  {
    const unsigned seed = GetParam();
    SCOPED_TRACE("seed " + std::to_string(seed));
    const LossyTally t = Session(seed, LossyOrders(20), 4, maxDelayMs);
    if (HasFatalFailure()) return;
    std::printf("market orders, seed %u, calls held up to %d ms: %s\n", seed, maxDelayMs, t.Describe().c_str());
    RecordProperty("seed" + std::to_string(seed), t.Describe());
    EXPECT_EQ(t.wrong, 0) << "an outcome told was not the broker's";
    EXPECT_EQ(t.untold, 0) << "an executed order was never told so";
    EXPECT_EQ(t.doubled, 0) << "an order reached the broker twice";
    for (uint64_t ms : t.timeToTell) EXPECT_LE(ms, kRefreshMs) << "told later than the next look at the holdings";
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, LossyPathTest, ::testing::ValuesIn(LossySeeds({11u, 23u, 37u})));

}  // namespace
}  // namespace apitest
