// Orders: price first, then the order; never posted twice; every outcome reaches the callback
// on the draining thread.
#include "platform/win/Clock.h"
#include "tests/net/api_fixture.h"
#include "tests/support/DrivenTimeouts.h"

namespace apitest {
namespace {

using namespace std::chrono_literals;

// Starts each test signed in. Requests go through client_ and relay_ to a broker whose book can be
// read, so a test can check what was sent, what came back and what was really traded.
class TradeTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    SignIn();
  }

  // Issues one trading request and waits for its callback; answers the reply's outcome.
  struct Outcome {
    // The defaults describe a callback that never ran: no success, code 0 and a thread id that
    // matches no running thread.
    bool called = false;
    bool success = false;
    int32_t code = 0;
    std::string info;
    std::thread::id thread;
    Json::Value data;
  };
  // `meanwhile` runs after the request is issued (it may time the request out).
  Outcome Run(const std::function<void(XHttpClient::Callback)>& issue, const std::function<void()>& meanwhile = {}) {
    // The request is a parameter: issue gets the callback and hands it to whichever client call it
    // makes. The callback copies what it needs out of the reply into o, which the caller can read
    // after the reply is gone.
    Outcome o;
    issue([&](const XResponse& r) {
      o.called = true;
      o.success = r.IsSuccess();
      o.code = r.GetErrorCode();
      o.info = r.GetErrorInfo();
      o.thread = std::this_thread::get_id();
      o.data = r.GetData();
    });
    // Has to come after issue, since TimeOutCall waits for a call that must already be on its way.
    if (meanwhile) meanwhile();
    EXPECT_TRUE(PumpUntil([&] { return o.called; })) << "the callback never ran";
    return o;
  }

  // With DrivenTimeouts: once the relay has the path's n-th call, moves the clock past the
  // time-out of that attempt.
  void TimeOutCall(const std::string& path, int n, std::chrono::milliseconds timeout) {
    // The clock may move only when the attempt has reached the relay; moved earlier, it would not
    // run out the time of that attempt. The count covers the whole test, so n is 2 for a first
    // retry.
    ASSERT_TRUE(PumpUntil([&] { return relay_->Count(path) == n; })) << path << " call " << n << " never came";
    win::AdvanceTime(timeout);
  }

  // Counts the broker's own positions, so a test need not trust the reply to know whether an order
  // was carried out.
  size_t Positions() {
    size_t n = 0;
    broker_->WithState([&](broker::Market&, broker::Book& book) { n = book.Positions().size(); });
    return n;
  }

  // A complete opening order for one lot of the same product. A null copyId leaves the member out
  // altogether, which differs from sending 0.
  static Json::Value Order(int buyType, Json::Value copyId = Json::Value()) {
    Json::Value o;
    o["code"] = "EURUSD";
    o["buyType"] = buyType;
    o["productId"] = "1011";
    o["createPrice"] = "1.08500";
    o["orderNumber"] = 1;
    o["stopProfit"] = "";
    o["stopLoss"] = "";
    o["isJuan"] = 0;
    o["rebate"] = "0";
    o["voucherIds"] = "";
    if (!copyId.isNull()) o["copyId"] = copyId;
    return o;
  }

  std::string ShowBalanceTips() { return store_->GetUserValue("show_balance_tips"); }
};

TEST_F(TradeTest, OpenAndCloseAPositionAtTheBroker) {
  Outcome open = Run([&](auto cb) { client_->DoCreatePosition(Order(2), flag_, cb); });
  ASSERT_TRUE(open.success) << open.info;
  ASSERT_EQ(Positions(), 1u);
  EXPECT_EQ(ShowBalanceTips(), "1");
  // The close below needs the id the broker gave to this position.
  const int64_t orderId = open.data["orderId"].asInt64();

  Outcome close = Run([&](auto cb) { client_->DoClosePosition(0, orderId, "EURUSD", 2, "1011", "", flag_, cb); });
  EXPECT_TRUE(close.success) << close.info;
  EXPECT_EQ(Positions(), 0u);
  // The callback must run on the thread that pumps, here the test's own, and not on a network
  // thread.
  EXPECT_EQ(close.thread, std::this_thread::get_id());
}

TEST_F(TradeTest, OrderCarriesThePriceOfItsSideAndTheServersRequestTime) {
  for (int buyType : {1, 2}) {
    Outcome o = Run([&](auto cb) { client_->DoCreatePosition(Order(buyType), flag_, cb); });
    ASSERT_TRUE(o.success) << o.info;
    Json::Value ask = relay_->Last("/api/trade/ask/price");
    // The price request says what the price is for: 1 when opening and 2 when closing, as checked
    // further down.
    EXPECT_EQ(ask["tradeType"], 1);
    EXPECT_EQ(ask["buyType"], buyType);
    EXPECT_EQ(ask["code"], "EURUSD");
    Json::Value order = relay_->Last("/api/trade/positions/create/V2");
    EXPECT_EQ(order["deferred"], 1);
    EXPECT_EQ(order["type"], buyType);
    EXPECT_TRUE(order["requestTime"].isIntegral());
    // The relay asks the broker again for the same prices (the market did not move).
    XResponse price = client_->PostToServer("/api/trade/ask/price", ask, 0);
    // Type 1 must be sent with "buy" and type 2 with "sell". The order holds the price as text, so
    // it must equal the quoted text exactly.
    EXPECT_EQ(order["price"], price.GetDataString(buyType == 1 ? "buy" : "sell")) << buyType;
    EXPECT_EQ(o.data["createPrice"], order["price"]) << "the broker fills type 1 at the ask, type 2 at the bid";

    Outcome c = Run([&](auto cb) {
      client_->DoClosePosition(1, o.data["orderId"].asInt64(), "EURUSD", buyType, "1011", "", flag_, cb);
    });
    ASSERT_TRUE(c.success) << c.info;
    ask = relay_->Last("/api/trade/ask/price");
    EXPECT_EQ(ask["tradeType"], 2);
    Json::Value close = relay_->Last("/api/trade/positions/close/V2");
    EXPECT_EQ(close["methodVersion"], 1);
    EXPECT_EQ(close["allClose"], 1);
    EXPECT_EQ(close["orderId"].asInt64(), o.data["orderId"].asInt64());
    // Closing takes the same side of the quote as opening did, and the price fetched above still
    // holds because the market has not moved.
    EXPECT_EQ(close["price"], price.GetDataString(buyType == 1 ? "buy" : "sell"));
  }
}

// Copy id 1 marks the trader's own order and is sent as copyIsSelf 1, copyId 0, isCopy 0. Another
// id, such as 57, is sent as copyIsSelf 0, copyId 57, isCopy 1. Both ways of opening a position
// must agree on this.
TEST_F(TradeTest, CopyRuleOfBothOpeningForms) {
  struct Case {
    const char* name;
    Json::Value copyId;  // first form
    uint64_t typed;      // second form
    Json::Value copyIsSelf, sentCopyId, isCopy;
    // False only for id 0, where the typed form leaves the three copy members out instead of
    // sending them empty.
    bool typedHasCopyMembers;
  };
  const Case cases[] = {
      {"own order", 1, 1, 1, 0, 0, true},
      {"another trader's", 57, 57, 0, 57, 1, true},
      {"another trader's beyond 32 bits", Json::UInt64(9000000000ULL), 9000000000ULL, 0, Json::UInt64(9000000000ULL), 1,
       true},
      // No copy: the first form still says "copyId" 0, with the copy flags empty.
      {"no copy", 0, 0, Json::Value(), 0, Json::Value(), false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Run([&](auto cb) { client_->DoCreatePosition(Order(2, c.copyId), flag_, cb); }).success) << c.name;
    Json::Value order = relay_->Last("/api/trade/positions/create/V2");
    EXPECT_EQ(order["copyIsSelf"], c.copyIsSelf) << c.name;
    // Checked apart from the number because a null also reads as 0. The numbers are compared
    // through asUInt64 since JsonCpp treats a signed and an unsigned value as different even when
    // they are equal.
    EXPECT_EQ(order["copyId"].isNull(), c.sentCopyId.isNull()) << c.name;
    EXPECT_EQ(order["copyId"].asUInt64(), c.sentCopyId.asUInt64()) << c.name;
    EXPECT_EQ(order["isCopy"], c.isCopy) << c.name;
    for (const char* key : {"copyIsSelf", "copyId", "isCopy"}) EXPECT_TRUE(order.isMember(key)) << c.name << ": " << key;
    EXPECT_TRUE(order.isMember("rebate")) << c.name;

    ASSERT_TRUE(Run([&](auto cb) {
                  client_->DoCreatePosition("EURUSD", 2, "1011", "", 1, "", "", 0, "", c.typed, flag_, cb);
                }).success)
        << c.name;
    order = relay_->Last("/api/trade/positions/create/V2");
    EXPECT_FALSE(order.isMember("rebate"));
    // Membership is asked before the members are read, because operator[] on a changeable JsonCpp
    // value adds a missing member as null.
    EXPECT_EQ(order.isMember("copyIsSelf"), c.typedHasCopyMembers) << c.name;
    if (c.typedHasCopyMembers) {
      EXPECT_EQ(order["copyIsSelf"], c.copyIsSelf) << c.name;
      EXPECT_EQ(order["copyId"].asUInt64(), c.sentCopyId.asUInt64()) << c.name;
      EXPECT_EQ(order["isCopy"], c.isCopy) << c.name;
    }
  }
  // A 64-bit copy id is sent in full by the typed forms.
  Run([&](auto cb) {
    client_->DoCreateEntrust(1, "1011", 2, "", "", "1.00000", "0", 9000000000ULL, flag_, cb);
  });
  EXPECT_EQ(relay_->Last("/api/trade/entrust/create")["copyId"].asUInt64(), 9000000000ULL);
}

TEST_F(TradeTest, PendingOrderWithoutCopyIdHasNoCopyMembersAndAlwaysSetsTheTip) {
  // The broker answers with HTTP 503, so the order fails without a reply object and the status
  // itself becomes the error code.
  broker::Misbehaviour refused;
  refused.httpStatus = 503;
  broker_->SetMisbehaviour(refused);
  Outcome o = Run([&](auto cb) { client_->DoCreateEntrust(2, "1011", 2, "", "", "1.00000", "0", 0, flag_, cb); });
  EXPECT_FALSE(o.success);
  EXPECT_EQ(o.code, 503);
  EXPECT_EQ(ShowBalanceTips(), "1") << "set even when the order fails";
  Json::Value sent = relay_->Last("/api/trade/entrust/create");
  for (const char* key : {"copyIsSelf", "copyId", "isCopy"}) EXPECT_FALSE(sent.isMember(key)) << key;
  EXPECT_EQ(sent["orderNumber"], 2);
  EXPECT_EQ(sent["price"], "1.00000");
  EXPECT_EQ(sent["offset"], "0");
}

// The order of the issue: an order that timed out may have been executed, so it is never posted
// again; the time-out reaches the caller as a failure.
TEST_F(TradeTest, TimedOutOrdersArePostedOnceAndReportedAsFailures) {
  // With this in place TimeOutCall moves the clock, so the ten-second time-outs need not be waited
  // out.
  DrivenTimeouts driven;
  struct Case {
    const char* name;
    const char* path;
    std::function<void(XHttpClient::Callback)> issue;
  };
  const Case cases[] = {
      {"open", "/api/trade/positions/create/V2", [&](auto cb) { client_->DoCreatePosition(Order(2), flag_, cb); }},
      {"pending order", "/api/trade/entrust/create",
       [&](auto cb) { client_->DoCreateEntrust(1, "1011", 2, "", "", "1.00000", "0", 0, flag_, cb); }},
      {"delete pending order", "/api/trade/entrust/delete", [&](auto cb) { client_->DoCloseEntrust(1, flag_, cb); }},
  };
  for (const Case& c : cases) {
    broker::Misbehaviour slow;  // the broker carries the order out, but its reply comes too late
    // 60 seconds is far beyond the 10 the client waits, so the reply cannot win the race.
    slow.replyDelayMs = 60000;
    slow.delayAfterCall = true;
    slow.delayPath = c.path;
    broker_->SetMisbehaviour(slow);
    // Each case has a path of its own, so its first call is number 1 although the cases share one
    // relay.
    Outcome o = Run(c.issue, [&] { TimeOutCall(c.path, 1, 10s); });
    EXPECT_FALSE(o.success) << c.name;
    // 8 is the transfer's time-out code, the value OPERATION_TIMEDOUT gives in the reply tests.
    EXPECT_EQ(o.code, 8) << c.name;
    EXPECT_EQ(o.thread, std::this_thread::get_id()) << c.name;
    EXPECT_EQ(relay_->Count(c.path), 1) << c.name << " was posted more than once";
  }
  // The broker finishes the one slow open it got: one position, not three.
  broker_->SetMisbehaviour({});
  // Its result is not checked because the next line compares the count and shows the actual number
  // if it is wrong. Of the three cases only the open adds a position.
  PumpUntil([&] { return Positions() == 1; });
  EXPECT_EQ(Positions(), 1u);
}

TEST_F(TradeTest, TimedOutCloseIsPostedOnce) {
  Outcome open = Run([&](auto cb) { client_->DoCreatePosition(Order(2), flag_, cb); });
  ASSERT_TRUE(open.success);
  // Created after the open, which is only preparation and runs on ordinary time.
  DrivenTimeouts driven;
  const std::string path = "/api/trade/positions/close/V2";
  // A held call is still counted by the relay, which is what TimeOutCall waits for, but it gets no
  // answer in time.
  relay_->Hold(path);
  Outcome close = Run(
      [&](auto cb) {
        client_->DoClosePosition(0, open.data["orderId"].asInt64(), "EURUSD", 2, "1011", "", flag_, cb);
      },
      [&] { TimeOutCall(path, 1, 10s); });
  EXPECT_FALSE(close.success);
  EXPECT_EQ(close.code, 8);
  EXPECT_EQ(relay_->Count(path), 1);
}

TEST_F(TradeTest, ThePriceRequestMayBeRetriedButNoOrderFollowsAFailedOne) {
  DrivenTimeouts driven;
  const std::string path = "/api/trade/ask/price";
  relay_->Hold(path);
  // The price attempts wait 8, 7 and 6 seconds.
  Outcome o = Run([&](auto cb) { client_->DoCreatePosition(Order(1), flag_, cb); },
                  [&] {
                    // The waits come out as 9 - 1 = 8, 9 - 2 = 7 and 9 - 3 = 6 seconds. Each round
                    // first waits for its own attempt to arrive, so one step of the clock ends one
                    // attempt.
                    for (int attempt = 1; attempt <= 3; ++attempt)
                      TimeOutCall(path, attempt, std::chrono::seconds(9 - attempt));
                  });
  EXPECT_FALSE(o.success) << "a failed price request still reaches the caller";
  EXPECT_EQ(o.code, 8);
  EXPECT_EQ(relay_->Count(path), 3);
  // A price can be asked for again without harm, but with none received there is nothing to order
  // at, so the whole operation ends here.
  EXPECT_EQ(relay_->Count("/api/trade/positions/create/V2"), 0);
  EXPECT_EQ(ShowBalanceTips(), "") << "untouched when no order was sent";
}

TEST_F(TradeTest, RefusedOrIncompletePriceRepliesSendNoOrder) {
  struct Case {
    const char* name;
    Json::Value reply;
    int32_t code;
  };
  // This is a whole reply object carrying the server's own error, which must reach the caller as
  // 30001. The other cases are successful replies whose data lacks something, and they fail with
  // INTERNAL_ERROR.
  Json::Value refused;
  refused["success"] = false;
  refused["errorCode"] = "30001";
  refused["errorInfo"] = "Unknown instrument";
  Json::Value noPrice = Relay::Ok(Json::Value(Json::objectValue));
  // The orders below are of type 1 and need "buy"; the price of the other side must not be used in
  // its place.
  Json::Value onlySell;
  onlySell["sell"] = "1.1";
  onlySell["requestTime"] = 1;
  Json::Value noTime;
  noTime["buy"] = "1.2";
  noTime["sell"] = "1.1";
  const Case cases[] = {
      {"refused", refused, 30001},
      {"no price", noPrice, static_cast<int>(http::ErrorCode::INTERNAL_ERROR)},
      {"only the other side", Relay::Ok(onlySell), static_cast<int>(http::ErrorCode::INTERNAL_ERROR)},
      {"no request time", Relay::Ok(noTime), static_cast<int>(http::ErrorCode::INTERNAL_ERROR)},
  };
  for (const Case& c : cases) {
    // Replaces the answer of the round before, so the open and the close of one case get the same
    // price reply.
    relay_->SetAnswer("/api/trade/ask/price", [&](const Json::Value&) { return c.reply; });
    Outcome open = Run([&](auto cb) { client_->DoCreatePosition(Order(1), flag_, cb); });
    EXPECT_FALSE(open.success) << c.name;
    EXPECT_EQ(open.code, c.code) << c.name;
    EXPECT_FALSE(open.info.empty()) << c.name;
    // Order id 1 need not exist, because the close must stop at the price reply before it names a
    // position to the broker.
    Outcome close = Run([&](auto cb) { client_->DoClosePosition(0, 1, "EURUSD", 1, "1011", "", flag_, cb); });
    EXPECT_FALSE(close.success) << c.name;
  }
  // Checked once after the loop, so an order sent in one of the cases would show here.
  EXPECT_EQ(relay_->Count("/api/trade/positions/create/V2"), 0);
  EXPECT_EQ(relay_->Count("/api/trade/positions/close/V2"), 0);
  EXPECT_EQ(ShowBalanceTips(), "");
}

TEST_F(TradeTest, PriceDataThatIsNoObjectFailsThroughTheDrain) {
  // The data is a bare text, in which JsonCpp cannot look up a member by name. The failure must
  // still come back as an ordinary callback on the pumping thread.
  relay_->SetAnswer("/api/trade/ask/price", [](const Json::Value&) { return Relay::Ok("1.2345"); });
  Outcome o = Run([&](auto cb) { client_->DoCreatePosition(Order(1), flag_, cb); });
  EXPECT_FALSE(o.success);
  EXPECT_EQ(o.thread, std::this_thread::get_id());
  EXPECT_EQ(relay_->Count("/api/trade/positions/create/V2"), 0);
}

TEST_F(TradeTest, ACopyIdBeyond32BitsInTheFirstFormIsSentWhole) {
  // The low 32 bits of 2 to the power 40 are zero, so an id cut to 32 bits would become 0 and the
  // order would go out as no copy at all.
  Outcome o = Run([&](auto cb) { client_->DoCreatePosition(Order(2, Json::UInt64(1ULL << 40)), flag_, cb); });
  EXPECT_TRUE(o.success) << o.info;
  EXPECT_EQ(relay_->Count("/api/trade/positions/create/V2"), 1);
  EXPECT_EQ(relay_->Last("/api/trade/positions/create/V2")["copyId"].asUInt64(), 1ULL << 40);
  EXPECT_EQ(Positions(), 1u);
}

TEST_F(TradeTest, OwnerGoneDuringThePriceRequestStillPlacesTheOrderButDropsTheReply) {
  broker::Misbehaviour slow;
  // Keeps the price request open long enough for the owner to be released while it is still
  // running.
  slow.replyDelayMs = 200;
  slow.delayPath = "/api/trade/ask/price";
  broker_->SetMisbehaviour(slow);
  const int posted = posted_;
  // Finished replies now wait in the queue, which lets the test look at the broker before the
  // callback is due.
  holdDrain_ = true;
  auto owner = std::make_shared<nbase::WeakFlag>();
  bool called = false;
  client_->DoCreatePosition(Order(2), owner, [&](const XResponse&) { called = true; });
  // Makes sure the price request is under way, so that the owner goes between the price and the
  // order and not before both.
  ASSERT_TRUE(PumpUntil([&] { return relay_->Count("/api/trade/ask/price") == 1; }));
  owner.reset();
  // One more posted reply means that the whole operation has ended, so the order has already been
  // through the broker.
  ASSERT_TRUE(PumpUntil([&] { return posted_ == posted + 1; }));
  EXPECT_EQ(Positions(), 1u) << "the order goes out although its owner is gone";
  // Drains the queue by hand. The owner's flag is gone by now, so the waiting reply must be
  // dropped without its callback.
  client_->Process();
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace apitest
