/*
 * Runs a real broker inside the test process and talks to it from outside, over its HTTP paths and
 * its quote and push TCP channels. A request goes out in a signed envelope, and the enciphered
 * answer is unpacked into a JSON object that the tests read. Signing in stores a session token in
 * the fixture, and later requests carry it, so a test of account data has to sign in first. Where
 * a test needs a certain price, time or failure, it reaches past the API into the broker's market,
 * book, state or misbehaviour switches, then checks through the API or a channel what a client
 * would see.
 */
#include "tools/broker/Broker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "base/AesCipher.h"
#include "base/Base64.h"
#include "base/JsonUtil.h"
#include "base/Md5.h"
#include "base/RequestEnvelope.h"
#include "platform/http/Http.h"
#include "platform/tcp/TcpClient.h"
#include "tools/broker/BrokerState.h"
#include "tests/broker/ChannelProbe.h"

using namespace std::chrono_literals;

namespace {

// Holds both layers of an answer, so a test can tell a failed transfer from a refusal. A refusal
// arrives with status 200 and a readable root whose "success" is false; a transfer error, another
// status or an unreadable body leaves root null.
struct Reply {
  http::Response transfer;
  Json::Value root;  // the deciphered reply object; null when there is none
};

// Talks to the broker the way the API client does: envelope in, enciphered "data" out.
class ApiFixture : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so each starts with a fresh broker and
  // an empty token, and no order or account carries over. The fixed seed and start time keep the
  // market the same from run to run.
  void SetUp() override {
    broker::BrokerOptions o;
    o.seed = 5;
    o.startMs = 1765500000000;
    b = std::make_unique<broker::Broker>(o);
    ASSERT_TRUE(b->Start());
  }

  // The request is taken by value, so adding the token here leaves the caller's object as it was
  // and the same object can be posted again. A short timeoutMs lets a test provoke a timeout.
  Reply Post(const std::string& path, Json::Value request = Json::Value(Json::objectValue), int timeoutMs = 3000) {
    // An empty token means the field is left out altogether, which is how a test makes a request
    // without a session. The token goes in before the envelope is made, so it is part of what is
    // signed.
    if (!token.empty()) request["tradeToken"] = token;
    http::Session s;
    s.SetUrl({b->BaseUrl() + path});
    s.SetHeader({{"Content-Type", "application/json"}});
    s.SetTimeout({timeoutMs});
    s.SetBody({MakeRequestEnvelope(request)});
    Reply r;
    r.transfer = s.Post();
    // Two layers are peeled off: the body is plain JSON whose "data" member is Base64 text of the
    // enciphered reply, and that text deciphers to a second JSON object. If a layer is missing,
    // root stays null and the test decides what that means.
    if (!r.transfer.error && r.transfer.status_code == 200) {
      Json::Value outer = ParseJson(r.transfer.text);
      if (outer.isObject() && outer["data"].isString()) r.root = ParseJson(AesDecryptFromBase64(outer["data"].asString()));
    }
    return r;
  }

  // Signs in as the ready-made demo account and keeps the token for every later Post. A failed
  // ASSERT_ leaves just this helper, not the test that called it, so later failures in the same
  // test may stem from here.
  void SignIn() {
    Json::Value login;
    login["username"] = "demo";
    login["password"] = "demo1234";
    Reply r = Post("/api/user/login", login);
    ASSERT_TRUE(r.root["success"].asBool()) << r.transfer.text;
    token = r.root["data"]["tradeToken"].asString();
    ASSERT_FALSE(token.empty());
  }

  // A market order as the client places it: the price first, then the order.
  std::int64_t OpenPosition(const std::string& code, const std::string& productId, int type, const std::string& sl = "",
                            const Json::Value& extra = Json::Value(Json::objectValue)) {
    // The order reuses the price and requestTime of the quote it has just asked for, so the two
    // calls belong together and in this order. The result is the new order's id, which tests use
    // to find the position again.
    Json::Value ask;
    ask["code"] = code;
    ask["buyType"] = type;
    ask["productId"] = productId;
    ask["tradeType"] = 1;
    ask["createPrice"] = "";
    Reply price = Post("/api/trade/ask/price", ask);
    EXPECT_TRUE(price.root["success"].asBool());
    Json::Value order;
    order["orderNumber"] = 1;
    order["productId"] = productId;
    order["type"] = type;
    order["stopProfit"] = "";
    order["stopLoss"] = sl;
    order["deferred"] = 1;
    // The side follows the direction: type 1 takes the "buy" price, and type 2 the "sell" price.
    order["price"] = price.root["data"][type == 1 ? "buy" : "sell"];
    order["requestTime"] = price.root["data"]["requestTime"];
    order["isJuan"] = 0;
    order["voucherIds"] = "";
    // The extra fields are copied last, so they can replace a default set above as well as add new
    // ones such as the copy fields.
    for (const std::string& key : extra.getMemberNames()) order[key] = extra[key];
    Reply created = Post("/api/trade/positions/create/V2", order);
    EXPECT_TRUE(created.root["success"].asBool()) << created.root.toStyledString();
    return created.root["data"]["orderId"].asInt64();
  }

  std::unique_ptr<broker::Broker> b;
  // Empty until SignIn fills it. Clearing it makes Post act like a client without a session,
  // though the broker's own session is not ended by that.
  std::string token;
};

// An alert runs until its expiry and then leaves the list unfired; the first alerts are set
// around the market's start, whenever that is, so none of them comes already a year out of date.
TEST_F(ApiFixture, AlertsLeaveTheListWhenTheyExpireAndTheFirstOnesRunFromTheStart) {
  SignIn();
  // Asks the broker anew at each call and keeps the order of the reply, so the comparisons below
  // check the order of the list as well as its members.
  auto listed = [&] {
    std::vector<int> pids;
    // The reply has a name because the loop walks a reference into it, and the object has to live
    // until the loop ends.
    const Reply reply = Post("/api/quotation/reminder/list");
    for (const Json::Value& a : reply.root["data"]["list"]) pids.push_back(a["pid"].asInt());
    return pids;
  };
  EXPECT_EQ(listed(), (std::vector<int>{13, 12, 11}));
  // The 1500 ms is chosen to fall between one step and two: the alert must survive the first
  // Step(1) and be gone after the second. Changing how far a step moves the clock means changing
  // this figure too. The entry at index 1 is the alert with pid 12.
  b->WithApiState([](broker::BrokerState& s) { s.alerts[1].expirationTime = s.market.NowMs() + 1500; });
  b->Step(1);
  EXPECT_EQ(listed(), (std::vector<int>{13, 12, 11})) << "gone before its time";
  b->Step(1);
  EXPECT_EQ(listed(), (std::vector<int>{13, 11})) << "an expired alert is listed";

  broker::BrokerOptions later;
  // The LL is needed: 365 days of 86,400,000 ms come to 31,536,000,000, which does not fit in a
  // 32-bit int.
  later.startMs = 1765500000000 + 365LL * 86400000;
  // This broker is never started, since its alerts are read straight from its state and no port is
  // needed. Its start lies a year after the fixture's, which shows that alert times follow startMs
  // and not a fixed date.
  broker::Broker year(later);
  year.WithApiState([&](broker::BrokerState& s) {
    ASSERT_EQ(s.alerts.size(), 3u);
    for (const broker::BrokerState::Alert& alert : s.alerts) {
      EXPECT_LT(alert.createTime, later.startMs);
      EXPECT_GT(alert.expirationTime, later.startMs);
    }
  });
}

// No sign-in comes first: a client needs these addresses before it has a session. The ports are
// compared as text because the reply sends them as strings, and both are read from the running
// broker instead of being fixed numbers.
TEST_F(ApiFixture, StartupNamesTheChannelServers) {
  Reply r = Post("/api/startup/init");
  ASSERT_EQ(r.transfer.status_code, 200);
  ASSERT_TRUE(r.root["success"].asBool());
  EXPECT_EQ(r.root["errorCode"].asString(), "0");
  const Json::Value& d = r.root["data"];
  EXPECT_EQ(d["config"]["ipList"][0]["port"].asString(), std::to_string(b->QuotePort()));
  EXPECT_EQ(d["winPushConfig"]["ipList"][0]["port"].asString(), std::to_string(b->PushPort()));
  EXPECT_EQ(d["config"]["ipList"][0]["ip"].asString(), "127.0.0.1");
  EXPECT_FALSE(d["config"]["k"].asString().empty());

  Reply symbols = Post("/api/quotation/symbol/list");
  // The symbols arrive in groups, so the flag is gathered with |= over all of them; a plain
  // assignment would keep just the answer for the last item.
  bool sawBtc = false;
  for (const auto& group : symbols.root["data"])
    for (const auto& item : group["codeList"]) sawBtc |= item["code"].asString() == "BTCUSD";
  EXPECT_TRUE(sawBtc);
}

// Post always signs correctly, so this test builds the envelope itself and hands it to HandleApi
// without going through HTTP. The false signature is still a well-formed MD5 text, so the refusal
// must come from the mismatch and not from the format. The refusal itself comes back enciphered
// like any other reply.
TEST_F(ApiFixture, EnvelopeWithABadSignatureIsRefused) {
  Json::Value request;
  request["x"] = 1;
  Json::Value env = ParseJson(MakeRequestEnvelope(request));
  env["sign"] = Md5Hex("something else");
  Json::Value reply = ParseJson(AesDecryptFromBase64(
      JsonGetString(ParseJson(b->HandleApi("/api/startup/init", JsonToString(env))), "data")));
  EXPECT_FALSE(reply["success"].asBool());
  EXPECT_EQ(reply["errorCode"].asString(), "00002");
}

// The order matters here: the first request has to go out while token is still empty. The wrong
// password is posted directly instead of through SignIn, which would treat the refusal as a
// failure of the test.
TEST_F(ApiFixture, SignInGatesTheAccountAndWrongPasswordsAreRefused) {
  Reply before = Post("/api/trade/positions/hold/list");
  EXPECT_FALSE(before.root["success"].asBool());
  EXPECT_EQ(before.root["errorCode"].asString(), "00018") << "a request without a session must ask to sign in";

  Json::Value wrong;
  wrong["username"] = "demo";
  wrong["password"] = "guess";
  EXPECT_EQ(Post("/api/user/login", wrong).root["errorCode"].asString(), "10103");

  SignIn();
  Reply hold = Post("/api/trade/positions/hold/list");
  ASSERT_TRUE(hold.root["success"].asBool());
  EXPECT_EQ(hold.root["data"]["balance"].asString(), "10000.00");
  EXPECT_TRUE(hold.root["data"]["holdList"].isArray());
}

// Follows one position through its whole life: opened, listed, closed, and found again in the
// history under the same order id.
TEST_F(ApiFixture, PositionsOpenShowInTheHoldListAndCloseIntoHistory) {
  SignIn();
  std::int64_t id = OpenPosition("BTCUSD", "1082", 1);  // buy 0.1 BTC
  Reply hold = Post("/api/trade/positions/hold/list");
  ASSERT_EQ(hold.root["data"]["holdList"].size(), 1u);
  const Json::Value& p = hold.root["data"]["holdList"][0];
  EXPECT_EQ(p["orderId"].asInt64(), id);
  EXPECT_EQ(p["code"].asString(), "BTCUSD");
  EXPECT_EQ(p["isSell"].asInt64(), 0);
  EXPECT_NE(hold.root["data"]["useMargin"].asString(), "0.00");
  // Copied into a string of its own now, because after the close the position is no longer in the
  // hold list and the history record has to be compared with this value.
  const std::string unitPrice = p["unitPrice"].asString();

  Json::Value close;
  close["orderId"] = Json::Int64(id);
  close["allClose"] = 1;
  close["methodVersion"] = 1;
  ASSERT_TRUE(Post("/api/trade/positions/close/V2", close).root["success"].asBool());
  EXPECT_EQ(Post("/api/trade/positions/hold/list").root["data"]["holdList"].size(), 0u);
  // Asks for the newest records without a starting point: startId 0 sets no limit, the empty code
  // does not narrow the instrument, and listType 0 takes both buys and sells.
  Json::Value q;
  q["code"] = "";
  q["pageSize"] = 30;
  q["startType"] = -1;
  q["startId"] = 0;
  q["listType"] = 0;
  Reply history = Post("/api/trade/positions/history/list", q);
  ASSERT_EQ(history.root["data"]["orders"].size(), 1u);
  EXPECT_EQ(history.root["data"]["orders"][0]["orderId"].asInt64(), id);
  EXPECT_EQ(history.root["data"]["orders"][0]["productPrice"].asString(), unitPrice)
      << "the closed record's unit price is the contract's price per lot the holdings showed";
}

// Opens one position in each direction from the same market and checks which side of the quote
// each one took. The price is asked for once beforehand, and nothing here moves the market until
// both are open, so their opening prices must equal that quote exactly.
TEST_F(ApiFixture, DirectionOneBuysAtTheAskAndTwoSellsAtTheBid) {
  SignIn();
  Json::Value ask;
  ask["code"] = "EURUSD";
  Json::Value price = Post("/api/trade/ask/price", ask).root["data"];
  const std::int64_t buyId = OpenPosition("EURUSD", "1011", 1);
  const std::int64_t sellId = OpenPosition("EURUSD", "1011", 2);
  // Keyed by order id, so the checks below do not depend on the order in which the broker lists
  // the positions.
  std::map<std::int64_t, Json::Value> held;
  Reply hold = Post("/api/trade/positions/hold/list");
  for (const auto& p : hold.root["data"]["holdList"]) held[p["orderId"].asInt64()] = p;
  ASSERT_EQ(held.size(), 2u);
  EXPECT_GT(std::stod(price["buy"].asString()), std::stod(price["sell"].asString())) << "buy is the ask, above the bid";
  EXPECT_EQ(held[buyId]["createPrice"], price["buy"]);
  EXPECT_EQ(held[buyId]["type"], "1");
  EXPECT_EQ(held[buyId]["isSell"], 0);
  EXPECT_EQ(held[sellId]["createPrice"], price["sell"]);
  EXPECT_EQ(held[sellId]["type"], "2");
  EXPECT_EQ(held[sellId]["isSell"], 1);

  // The price rises: the buy gains, the sell loses.
  b->WithState([](broker::Market& m, broker::Book&) { m.SetBid("EURUSD", m.GetQuote("EURUSD")->bid + 500); });
  Reply risen = Post("/api/trade/positions/hold/list");
  ASSERT_EQ(risen.root["data"]["holdList"].size(), 2u);
  for (const auto& p : risen.root["data"]["holdList"]) {
    double profit = std::stod(p["realTimeProfitLoss"].asString());
    if (p["orderId"].asInt64() == buyId) EXPECT_GT(profit, 0) << "a buy profits when the price rises";
    else EXPECT_LT(profit, 0) << "a sell loses when the price rises";
  }

  // A pending buy shows the ask as its market price.
  Json::Value entrust;
  entrust["orderNumber"] = 1;
  entrust["productId"] = "1011";
  entrust["type"] = 1;
  // Chosen well under the EURUSD market, so the order stays pending instead of filling and counts
  // as a limit order.
  entrust["price"] = "1.00000";
  entrust["stopLoss"] = "";
  entrust["stopProfit"] = "";
  ASSERT_TRUE(Post("/api/trade/entrust/create", entrust).root["success"].asBool());
  Json::Value pendings = Post("/api/trade/entrust/hold/list").root["data"];
  ASSERT_EQ(pendings.size(), 1u);
  EXPECT_EQ(pendings[0]["realTimePrice"], pendings[0]["buy"]);
  EXPECT_EQ(pendings[0]["orderType"], 1) << "a buy below the market is a limit order";

  // The buy is closed first and the sell second, so the sell is the newer record. That is why the
  // expected ids for listType 0 below start with sellId.
  for (std::int64_t id : {buyId, sellId}) {
    Json::Value close;
    close["orderId"] = Json::Int64(id);
    close["allClose"] = 1;
    ASSERT_TRUE(Post("/api/trade/positions/close/V2", close).root["success"].asBool());
  }
  // listType selects the direction: 0 lists both, 1 only buys, 2 only sells. The ids are given in
  // the order the history must return them, newest first.
  struct Case {
    int listType;
    std::vector<std::int64_t> ids;
  } cases[] = {{0, {sellId, buyId}}, {1, {buyId}}, {2, {sellId}}};
  for (const Case& c : cases) {
    Json::Value q;
    q["code"] = "";
    q["pageSize"] = 30;
    q["startId"] = 0;
    q["listType"] = c.listType;
    std::vector<std::int64_t> ids;
    Reply history = Post("/api/trade/positions/history/list", q);
    for (const auto& o : history.root["data"]["orders"]) {
      ids.push_back(o["orderId"].asInt64());
      double profit = std::stod(o["profitLoss"].asString());
      // Compares two truths instead of writing two branches: for the buy the profit must be above
      // zero, and for the sell it must not be.
      EXPECT_EQ(profit > 0, o["orderId"].asInt64() == buyId) << "closed after the rise: only the buy gained";
    }
    EXPECT_EQ(ids, c.ids) << "listType " << c.listType;
  }
}

// Saved values are read back twice, once through the API and once from the broker directly, which
// shows that what was stored is the text that was sent and not just an echo in the reply.
TEST_F(ApiFixture, UserValuesAndRechargeOffersBelongToTheAccount) {
  SignIn();
  Json::Value key;
  key["optKey"] = "SMA";
  Reply none = Post("/api/user/value/list", key);
  ASSERT_TRUE(none.root["success"].asBool());
  EXPECT_TRUE(none.root["data"].isArray());
  EXPECT_EQ(none.root["data"].size(), 0u) << "nothing saved yet";

  Json::Value add = key;
  add["optData"] = R"({"name":"SMA"})";
  ASSERT_TRUE(Post("/api/user/value/add", add).root["success"].asBool());
  Json::Value list = Post("/api/user/value/list", key).root["data"];
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["optKey"], "SMA");
  EXPECT_EQ(list[0]["optData"], R"({"name":"SMA"})");
  EXPECT_EQ(b->UserValue("SMA"), R"({"name":"SMA"})");
  // Post still adds the token to this empty request, so the refusal is about the missing fields
  // and not about the session.
  EXPECT_EQ(Post("/api/user/value/add", Json::Value(Json::objectValue)).root["errorCode"], "40002");

  broker::RechargeState state;
  state.aboutYouStatus = 1;
  state.currency = "EUR";
  // Zero stands for no country here. The test asks isMember because reading a missing key would
  // give a null value, which says less clearly that the field was left out.
  state.countryId = 0;
  state.giftType = "-1";
  b->SetRecharge(state);
  Json::Value config = Post("/api/user/ay/status/select").root["data"];
  EXPECT_EQ(config["aboutYouStatus"], 1);
  EXPECT_EQ(config["currency"], "EUR");
  EXPECT_FALSE(config.isMember("countryId")) << "an account without a country sends none";
  EXPECT_EQ(Post("/api/recharge/pop/gift/cycle").root["data"]["rechargeType"], "-1");

  Json::Value currency;
  currency["currency"] = "EUR";
  Reply types = Post("/api/recharge/type/list", currency);
  ASSERT_TRUE(types.root["success"].asBool());
  EXPECT_GT(types.root["data"].size(), 0u);
  currency["currency"] = "";
  EXPECT_EQ(Post("/api/recharge/type/list", currency).root["errorCode"], "40001");

  // From here on Post sends no token. The add request is complete, and /api/user/value/add
  // accepted it above, so the missing session is what makes the broker answer 00018 now.
  token.clear();
  for (const char* path : {"/api/user/value/list", "/api/user/value/add", "/api/user/ay/status/select",
                           "/api/recharge/pop/gift/cycle", "/api/recharge/type/list"})
    EXPECT_EQ(Post(path, add).root["errorCode"], "00018") << path << " needs a session";
}

// Five buys are opened and closed one after another, so ids runs from the oldest at index 0 to the
// newest at index 4, the reverse of the order the history answers in.
TEST_F(ApiFixture, HistoryPagesByPageAndByStartId) {
  SignIn();
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 5; ++i) {
    ids.push_back(OpenPosition("EURUSD", "1011", 1));
    Json::Value close;
    close["orderId"] = Json::Int64(ids.back());
    close["allClose"] = 1;
    Post("/api/trade/positions/close/V2", close);
  }
  auto idsOf = [](const Reply& r) {
    std::vector<std::int64_t> out;
    for (const auto& o : r.root["data"]["orders"]) out.push_back(o["orderId"].asInt64());
    return out;
  };
  // With two records a page the history splits into ids[4], ids[3], then ids[2], ids[1], then
  // ids[0]. Page 2 is the middle pair, and five records make three pages.
  Json::Value page;
  page["code"] = "";
  page["pageSize"] = 2;
  page["listType"] = 0;
  page["page"] = 2;
  Reply second = Post("/api/trade/positions/history/list", page);
  EXPECT_EQ(idsOf(second), (std::vector<std::int64_t>{ids[2], ids[1]})) << "newest first, second page";
  EXPECT_EQ(second.root["data"]["pagerManager"]["totalPage"].asInt(), 3);
  EXPECT_EQ(second.root["data"]["pagerManager"]["totalResults"].asInt(), 5);

  // Without a page number the list continues from startId, and startType -1 goes towards older
  // records. The start record itself is left out: from ids[3] the next two are ids[2] and ids[1].
  Json::Value older;
  older["code"] = "";
  older["pageSize"] = 2;
  older["startType"] = -1;
  older["startId"] = Json::Int64(ids[3]);
  older["listType"] = 0;
  EXPECT_EQ(idsOf(Post("/api/trade/positions/history/list", older)), (std::vector<std::int64_t>{ids[2], ids[1]}));

  // startType 1 goes towards newer records. After ids[1] come ids[2], ids[3] and ids[4]; the page
  // holds the two nearest to the start, so ids[4] is left out, and the pair is still listed newest
  // first.
  Json::Value newer = older;
  newer["startType"] = 1;
  newer["startId"] = Json::Int64(ids[1]);
  EXPECT_EQ(idsOf(Post("/api/trade/positions/history/list", newer)), (std::vector<std::int64_t>{ids[3], ids[2]}))
      << "the records right after the start id";

  Json::Value sells = older;
  sells["listType"] = 2;
  sells["startId"] = 0;
  EXPECT_TRUE(idsOf(Post("/api/trade/positions/history/list", sells)).empty()) << "only buys were made";
}

// Each period must give more than 100 bars, with prices as text and times rising from first to
// last. The check after the loop makes sure that a period outside the accepted ones is refused
// instead of answered with some default.
TEST_F(ApiFixture, KLineAnswersBarsForEveryPeriod) {
  for (const char* period : {"sec1", "min1", "min60", "hr4", "day", "week", "month"}) {
    Json::Value q;
    q["code"] = "XAUUSD";
    q["type"] = period;
    Reply r = Post("/api/quotation/kchat", q);
    ASSERT_TRUE(r.root["success"].asBool()) << period;
    const Json::Value& bars = r.root["data"];
    ASSERT_GT(bars.size(), 100u) << period;
    EXPECT_TRUE(bars[0]["o"].isString());
    EXPECT_LT(bars[0]["u"].asInt64(), bars[bars.size() - 1]["u"].asInt64()) << "oldest first";
  }
  Json::Value bad;
  bad["code"] = "XAUUSD";
  bad["type"] = "min2";
  EXPECT_FALSE(Post("/api/quotation/kchat", bad).root["success"].asBool());
}

// A stand-in for load figures: many instruments beside the fixed ones, long K-lines by default.
TEST_F(ApiFixture, GeneratedInstrumentsAndLongKLinesOnRequest) {
  // The broker from SetUp has to be replaced because its options are fixed when it is built. It is
  // stopped first, since the assignment below builds the new broker before it destroys the old
  // one.
  b->Stop();
  broker::BrokerOptions o;
  o.seed = 5;
  o.startMs = 1765500000000;
  o.extraInstruments = 488;
  o.klineBars = 5000;
  b = std::make_unique<broker::Broker>(o);
  ASSERT_TRUE(b->Start());
  const Reply symbols = Post("/api/quotation/symbol/list");
  size_t listed = 0;
  for (const Json::Value& group : symbols.root["data"]) listed += group["codeList"].size();
  // 488 generated instruments on top of the 12 fixed ones. Adding a fixed instrument to the broker
  // changes this sum.
  EXPECT_EQ(listed, 500u);
  // One fixed instrument and one generated one, so that both kinds are shown to get the long
  // K-line.
  for (const char* code : {"XAUUSD", "SYN488"}) {
    Json::Value q;
    q["code"] = code;
    q["type"] = "min1";
    // Made and written out under the sanitizers on a loaded machine, 5,000 bars take seconds.
    EXPECT_EQ(Post("/api/quotation/kchat", q, 30000).root["data"].size(), 5000u) << code;
    q["count"] = 100;
    EXPECT_EQ(Post("/api/quotation/kchat", q).root["data"].size(), 100u) << code << ": a count asked for still holds";
  }
}

// Goes through the failures a client must cope with, one switch at a time. Each SetMisbehaviour
// replaces the whole set, so the earlier switch is off again: the garbage case gets status 200
// although 502 was set just before it.
TEST_F(ApiFixture, MisbehaviourSwitches) {
  broker::Misbehaviour slow;
  // The delay is far longer than the 300 ms this request waits, so the client gives up first and
  // the error is a timeout.
  slow.replyDelayMs = 1500;
  b->SetMisbehaviour(slow);
  Reply late = Post("/api/startup/init", Json::Value(Json::objectValue), 300);
  EXPECT_EQ(late.transfer.error.code, http::ErrorCode::OPERATION_TIMEDOUT);

  broker::Misbehaviour status;
  status.httpStatus = 502;
  b->SetMisbehaviour(status);
  Reply bad = Post("/api/startup/init");
  EXPECT_EQ(bad.transfer.status_code, 502);
  EXPECT_TRUE(bad.root.isNull());

  broker::Misbehaviour garbage;
  garbage.garbage = true;
  b->SetMisbehaviour(garbage);
  Reply junk = Post("/api/startup/init");
  EXPECT_EQ(junk.transfer.status_code, 200);
  // The transfer itself succeeds here, and it is the body that cannot be parsed. This differs from
  // the 502 before it, where Post does not look at the body at all.
  EXPECT_TRUE(ParseJson(junk.transfer.text).isNull()) << junk.transfer.text;

  broker::Misbehaviour drop;
  drop.dropConnection = true;
  b->SetMisbehaviour(drop);
  Reply dropped = Post("/api/startup/init");
  EXPECT_TRUE(dropped.transfer.error) << "a dropped connection must be a transfer error";

  broker::Misbehaviour refuse;
  refuse.refuseSignIn = true;
  b->SetMisbehaviour(refuse);
  Json::Value login;
  login["username"] = "demo";
  // The name and password are the right ones, so the refusal can come from nothing but the switch.
  login["password"] = "demo1234";
  EXPECT_EQ(Post("/api/user/login", login).root["errorCode"].asString(), "00011");

  // An empty set turns every switch off, and the last request shows that the broker works normally
  // again after all of the failures.
  b->SetMisbehaviour({});
  EXPECT_TRUE(Post("/api/startup/init").root["success"].asBool());
}

using broker_test::ChannelProbe;
using broker_test::WaitUntil;

TEST_F(ApiFixture, QuoteChannelSendsRecordsOfSubscribedCodesOnly) {
  ChannelProbe probe("dravik-channel-key", "");
  // The client holds a pointer to the probe, so it is declared after it: locals are destroyed in
  // reverse order, and the probe must still be there when the client goes.
  tcp::CTcpClient client(&probe);
  ASSERT_TRUE(client.Start("127.0.0.1", b->QuotePort()));
  // The subscription may only go out once the broker has answered the connect message, and that
  // answer must carry code 0.
  ASSERT_TRUE(probe.WaitFor([&] { return probe.text.find("\"connect\"") != std::string::npos; }));
  EXPECT_NE(probe.text.find("\"code\":0"), std::string::npos) << probe.text;
  client.Send(std::string("{\"p\":{\"codes\":\"DRAVIK|BTCUSD,DRAVIK|EURUSD,\"},\"type\":\"rtc\"}$_"));
  ASSERT_TRUE(probe.WaitFor([&] { return probe.text.find("DRAVIK,EURUSD,") != std::string::npos; }))
      << "a new subscription gets the current records without waiting for a tick";
  // Marks how much text had arrived before the tick. The size is read under the probe's lock
  // because text keeps arriving while the test runs.
  std::size_t before;
  {
    std::lock_guard<std::mutex> l(probe.m);
    before = probe.text.size();
  }
  b->Step();
  ASSERT_TRUE(probe.WaitFor([&] {
    // The search runs from the end, and the last record has to begin at or after the mark. A plain
    // find would stop at the record sent on subscribing and pass without any tick.
    std::size_t at = probe.text.rfind("DRAVIK,EURUSD,");
    return at != std::string::npos && at >= before;
  })) << "a tick sends the records again";
  std::lock_guard<std::mutex> l(probe.m);
  EXPECT_NE(probe.text.find("DRAVIK,BTCUSD,"), std::string::npos);
  EXPECT_EQ(probe.text.find("DRAVIK,XAUUSD,"), std::string::npos) << "not subscribed";
}

// The broker answers a wrong key with code 1 and then closes, so the test waits for the close
// before it looks at the text. The second half runs on the push channel with the right key.
TEST_F(ApiFixture, ChannelRefusesABadAuthAndClosesOnDrop) {
  ChannelProbe wrong("not-the-key", "");
  tcp::CTcpClient bad(&wrong);
  ASSERT_TRUE(bad.Start("127.0.0.1", b->QuotePort()));
  ASSERT_TRUE(wrong.WaitFor([&] { return wrong.closed; }));
  EXPECT_NE(wrong.text.find("\"code\":1"), std::string::npos) << wrong.text;

  ChannelProbe good("dravik-channel-key", ",\"uuid\":\"u-100001\"");
  tcp::CTcpClient client(&good);
  ASSERT_TRUE(client.Start("127.0.0.1", b->PushPort()));
  // Start returning does not mean that the broker has accepted the connection. Without this wait
  // the notice could be pushed while no connection is authenticated, and the test would fail now
  // and then.
  ASSERT_TRUE(WaitUntil([&] { return b->PushServer().AuthenticatedCount() == 1; }));
  Json::Value notice;
  notice["type"] = "notice";
  notice["sendType"] = 1;
  notice["title"] = "Hello";
  notice["message"] = "pushed";
  b->PushNotice(notice);
  ASSERT_TRUE(good.WaitFor([&] { return good.text.find("\"title\":\"Hello\"") != std::string::npos; }));

  // The hex escape \x02 ends at the letter n because n is not a hex digit. If this text is changed
  // to begin with a digit or a letter from a to f, that character would become part of the escape.
  b->PushServer().SendRaw("\x01\x02not a message$_");
  ASSERT_TRUE(good.WaitFor([&] { return good.text.find("not a message$_") != std::string::npos; }));
  EXPECT_FALSE(good.closed) << "garbage is sent, the connection stays";

  b->PushServer().DropConnections();
  EXPECT_TRUE(good.WaitFor([&] { return good.closed; }));
}

TEST_F(ApiFixture, StopLossTriggeredByTheMarketIsPushed) {
  SignIn();
  // The push connection is opened and authenticated before the position exists, so the message
  // about the stop cannot be sent too early to be seen.
  ChannelProbe push("dravik-channel-key", ",\"uuid\":\"u-100001\"");
  tcp::CTcpClient client(&push);
  ASSERT_TRUE(client.Start("127.0.0.1", b->PushPort()));
  ASSERT_TRUE(WaitUntil([&] { return b->PushServer().AuthenticatedCount() == 1; }));
  std::int64_t id = OpenPosition("EURUSD", "1011", 1, "100");  // a buy: its stop-loss is below
  // The stop lies 100 points under the opening price and the bid falls by 500, so the level is
  // passed with room to spare. The Step that follows is what lets the broker act on the new price.
  b->WithState([](broker::Market& m, broker::Book&) { m.SetBid("EURUSD", m.GetQuote("EURUSD")->bid - 500); });
  b->Step();
  ASSERT_TRUE(push.WaitFor([&] { return push.text.find("stop-loss") != std::string::npos; }));
  EXPECT_NE(push.text.find(std::to_string(id)), std::string::npos);
  EXPECT_EQ(Post("/api/trade/positions/hold/list").root["data"]["holdList"].size(), 0u);
}

// The client's copy fields: published for others to copy, a copy of another trader's order, or
// neither. Only the first is "my copy"; a filled pending order keeps what it was placed with.
TEST_F(ApiFixture, OnlyPublishedOrdersAndCopiesCarryTheCopyFlags) {
  SignIn();
  // Each row holds the order's extra fields as JSON text, and beside them the flags a position
  // must show. copyId is 64 bits wide because 9000000000 does not fit in 32.
  struct Case {
    const char* name;
    const char* fields;
    int isSelf;
    std::int64_t copyId;
  } cases[] = {
      {"a plain order", "{}", 0, 0},
      {"an order published for copying", R"({"copyIsSelf":1,"copyId":0,"isCopy":0})", 1, 0},
      {"a copy of another trader's order", R"({"copyIsSelf":0,"copyId":9000000000,"isCopy":1})", 0, 9000000000},
  };
  // Links each market order to the row it was made from, so its flags can be checked by order id.
  // The pointers stay good because the table outlives the map.
  std::map<std::int64_t, const Case*> opened;
  for (const Case& c : cases) opened[OpenPosition("EURUSD", "1011", 1, "", ParseJson(c.fields))] = &c;

  for (const Case& c : cases) {
    Json::Value entrust = ParseJson(c.fields);
    entrust["orderNumber"] = 1;
    entrust["productId"] = "1011";
    entrust["type"] = 1;
    // Placed at the current ask, so the order waits for the market to come to it and the fall of
    // the bid below carries the price through its level.
    entrust["price"] = Post("/api/trade/ask/price", ParseJson(R"({"code":"EURUSD"})")).root["data"]["buy"];
    entrust["offset"] = "3";
    ASSERT_TRUE(Post("/api/trade/entrust/create", entrust).root["success"].asBool()) << c.name;
  }
  for (const Json::Value& o : Post("/api/trade/entrust/hold/list").root["data"])
    EXPECT_EQ(o["offset"], 3) << "the offset the order was placed with";
  // The price falls under the orders' level: all three fill.
  b->WithState([](broker::Market& m, broker::Book& book) {
    m.SetBid("EURUSD", m.GetQuote("EURUSD")->bid - 1000);
    book.Tick();
  });
  ASSERT_EQ(Post("/api/trade/entrust/hold/list").root["data"].size(), 0u);
  Json::Value held = Post("/api/trade/positions/hold/list").root["data"]["holdList"];
  ASSERT_EQ(held.size(), 6u);
  // The first three entries are found by order id. The filled pending orders have ids the test
  // never saw, so these are matched by position: entry 4, for example, belongs to cases[1], the
  // published order.
  for (Json::ArrayIndex i = 0; i < held.size(); ++i) {
    const Json::Value& p = held[i];
    // Market orders first, then the filled pending orders, each in the order of the table.
    const Case& c = i < 3 ? *opened.at(p["orderId"].asInt64()) : cases[i - 3];
    EXPECT_EQ(p["isSelf"], c.isSelf) << c.name << (i < 3 ? "" : ", filled");
    EXPECT_EQ(p["copyId"].asInt64(), c.copyId) << c.name << (i < 3 ? "" : ", filled");
    EXPECT_EQ(p["copyIsClose"], 0) << c.name;
  }
}

// Covers a position's stops first and then a pending order from creation through a change to its
// deletion. Each edit is read back from the list, because the reply to the edit does not show what
// was stored.
TEST_F(ApiFixture, PositionStopsAndPendingOrdersAreEditedThroughTheirPaths) {
  SignIn();
  const std::int64_t id = OpenPosition("EURUSD", "1011", 1);
  Json::Value edit;
  edit["orderId"] = Json::Int64(id);
  edit["stopLoss"] = "150";
  edit["stopProfit"] = "300";
  edit["slType"] = 1;
  edit["deferred"] = 0;
  edit["updateType"] = 0;
  Reply saved = Post("/api/trade/positions/update", edit);
  ASSERT_TRUE(saved.root["success"].asBool()) << saved.root.toStyledString();
  EXPECT_FALSE(saved.root["data"]["msg"].asString().empty());
  Json::Value p = Post("/api/trade/positions/hold/list").root["data"]["holdList"][0];
  // Stops are sent as a distance in points and come back as prices. For a buy opened at 1.10000,
  // 150 points give a stop-loss of 1.09850 and 300 points a take-profit of 1.10300.
  const double open = std::stod(p["createPrice"].asString());
  EXPECT_EQ(p["stopLossPoint"], 150);
  EXPECT_EQ(p["stopProfitPoint"], 300);
  EXPECT_NEAR(std::stod(p["stopLoss"].asString()), open - 0.00150, 1e-9) << "one point is the last digit";
  EXPECT_NEAR(std::stod(p["stopProfit"].asString()), open + 0.00300, 1e-9);
  EXPECT_EQ(p["isDeferred"], 0);

  edit["stopLoss"] = "";
  edit["stopProfit"] = "5";
  Reply refused = Post("/api/trade/positions/update", edit);
  EXPECT_EQ(refused.root["errorCode"], "20004") << "the take-profit is under the minimum";
  // The same object is sent again with both stops empty. The refused edit before it left the
  // position's stops to be removed here.
  edit["stopProfit"] = "";
  ASSERT_TRUE(Post("/api/trade/positions/update", edit).root["success"].asBool());
  p = Post("/api/trade/positions/hold/list").root["data"]["holdList"][0];
  EXPECT_EQ(p["stopLossPoint"], 0) << "empty texts remove both stops";
  EXPECT_EQ(p["stopLoss"], "");

  Json::Value symbols = Post("/api/quotation/trade/symbols").root["data"];
  for (const auto& s : symbols) {
    if (s["code"] == "EURUSD") {
      EXPECT_EQ(s["onePip"], "0.00001");
    }
  }

  Json::Value entrust;
  entrust["orderNumber"] = 1;
  entrust["productId"] = "1011";
  entrust["type"] = 1;
  entrust["price"] = "1.00000";
  entrust["stopLoss"] = "";
  entrust["stopProfit"] = "";
  ASSERT_TRUE(Post("/api/trade/entrust/create", entrust).root["success"].asBool());
  Json::Value order = Post("/api/trade/entrust/hold/list").root["data"][0];
  // Every field differs from the order's first values except the direction. A stop-loss of "0"
  // means none, just like an empty text, so stopLossPoint must be 0 afterwards.
  Json::Value change;
  change["orderId"] = order["orderId"];
  change["orderNumber"] = 4;
  change["productId"] = "1012";
  change["type"] = 1;
  change["stopProfit"] = "400";
  change["stopLoss"] = "0";
  change["price"] = "1.01000";
  change["offset"] = "6";
  ASSERT_TRUE(Post("/api/trade/entrust/update", change).root["success"].asBool());
  order = Post("/api/trade/entrust/hold/list").root["data"][0];
  EXPECT_EQ(order["orderNumber"], 4);
  EXPECT_EQ(order["entrustPrice"], "1.01000");
  EXPECT_EQ(order["offset"], 6);
  EXPECT_EQ(order["stopProfitPoint"], 400);
  EXPECT_EQ(order["stopLossPoint"], 0);
  // No pending order has this id, so the change must be refused and not applied to another order.
  // The real id is still in the order variable, and the deletion below uses it from there.
  change["orderId"] = 1;
  EXPECT_EQ(Post("/api/trade/entrust/update", change).root["errorCode"], "20008");

  Json::Value del;
  del["orderId"] = order["orderId"];
  ASSERT_TRUE(Post("/api/trade/entrust/delete", del).root["success"].asBool());
  // A deleted order leaves the pending list but is kept in the history as cancelled. The same
  // query with another status must then come back empty, which shows that the filter is applied.
  Json::Value query;
  query["code"] = "";
  query["pageSize"] = 30;
  query["listType"] = 0;
  query["page"] = 1;
  query["status"] = 4;  // the status filter's "Cancelled"
  Json::Value history = Post("/api/trade/entrust/history/list", query).root["data"];
  ASSERT_EQ(history["list"].size(), 1u);
  EXPECT_EQ(history["total"], 1);
  EXPECT_EQ(history["list"][0]["statusStr"], "Cancelled");
  EXPECT_GT(history["list"][0]["historyTime"].asInt64(), 0);
  query["status"] = 1;
  EXPECT_EQ(Post("/api/trade/entrust/history/list", query).root["data"]["list"].size(), 0u) << "nothing filled";
}

// A client that gets no answer cannot conclude that nothing happened. The broker carries out the
// close and drops the reply for this one path, so asking for the holdings afterwards is the way to
// learn the outcome.
TEST_F(ApiFixture, AReplyLostOnTheWayBackStillLeavesTheCallDone) {
  SignIn();
  const std::int64_t id = OpenPosition("EURUSD", "1011", 1);
  broker::Misbehaviour m;
  m.loseReplyPath = "/api/trade/positions/close/V2";
  b->SetMisbehaviour(m);
  Json::Value close;
  close["orderId"] = Json::Int64(id);
  close["allClose"] = 1;
  Reply lost = Post("/api/trade/positions/close/V2", close);
  EXPECT_TRUE(lost.root.isNull()) << "no answer came back";
  b->SetMisbehaviour({});
  EXPECT_EQ(Post("/api/trade/positions/hold/list").root["data"]["holdList"].size(), 0u) << "yet the position closed";
}

// --- account ------------------------------------------------------------------------------------

TEST_F(ApiFixture, SignInRefusalsNameTheFieldAtFault) {
  // The last member is the error code expected for the row.
  struct Case {
    const char* username;
    const char* password;
    const char* telCode;
    const char* code;
  };
  // A telCode makes the username a phone number: one with letters in it is malformed, while a
  // proper but unknown one is simply not found. The address in capitals gets the wrong-password
  // code instead of the not-found one, which shows that letter case does not matter in finding the
  // account.
  const Case cases[] = {
      {"nobody@example.com", "demo1234", "", "10042"},
      {"demo", "guess", "", "10103"},
      {"DEMO@EXAMPLE.COM", "wrong1", "", "10103"},
      {"12ab", "demo1234", "44", "10026"},
      {"7700900123", "demo1234", "44", "10042"},
  };
  for (const Case& c : cases) {
    Json::Value login;
    login["username"] = c.username;
    login["password"] = c.password;
    login["telCode"] = c.telCode;
    Reply r = Post("/api/user/login", login);
    EXPECT_FALSE(r.root["success"].asBool()) << c.username;
    EXPECT_EQ(r.root["errorCode"].asString(), c.code) << c.username;
    EXPECT_FALSE(r.root["errorInfo"].asString().empty()) << c.username;
  }
  EXPECT_TRUE(b->TradeToken().empty()) << "a refused sign-in opens no session";
}

// Registering by phone takes two calls: one has a code sent, and the next must repeat that code.
// The test reads the code from the broker, where a user would read it from the message.
TEST_F(ApiFixture, PhoneRegistrationNeedsTheCodeSentAndSignsTheNewAccountIn) {
  Json::Value sms;
  sms["telNum"] = "7700900123";
  sms["telCode"] = "44";
  ASSERT_TRUE(Post("/api/user/register/smscode", sms).root["success"].asBool());
  std::string code = b->SmsCode("register", "44", "7700900123");
  ASSERT_EQ(code.size(), 4u);

  Json::Value reg;
  reg["username"] = "7700900123";
  reg["password"] = "secret1";
  reg["telCode"] = "44";
  // Always a wrong code: if the broker happened to send 1234, 4321 is used instead. The right code
  // is accepted afterwards, so one wrong try does not use it up.
  reg["code"] = code == "1234" ? "4321" : "1234";
  EXPECT_EQ(Post("/api/user/register", reg).root["errorCode"].asString(), "10036");
  reg["code"] = code;
  Reply r = Post("/api/user/register", reg);
  ASSERT_TRUE(r.root["success"].asBool()) << r.root.toStyledString();
  EXPECT_EQ(r.root["data"]["isReg"].asInt(), 1);
  EXPECT_EQ(r.root["data"]["mobileNum"].asString(), "7700900123");
  std::string uuid = r.root["data"]["uuid"].asString();
  EXPECT_NE(uuid, b->Uuid());
  // Registration opens a session by itself, without a separate sign-in. isReg is 1 in this reply
  // and 0 when the same account signs in later.
  EXPECT_EQ(r.root["data"]["tradeToken"].asString(), b->TradeToken());
  EXPECT_EQ(Post("/api/user/register", reg).root["errorCode"].asString(), "10026") << "the number is taken now";

  // The new account signs in by its phone number; the demo account still by its name.
  Json::Value login;
  login["username"] = "7700900123";
  login["password"] = "secret1";
  login["telCode"] = "44";
  Reply again = Post("/api/user/login", login);
  ASSERT_TRUE(again.root["success"].asBool());
  EXPECT_EQ(again.root["data"]["uuid"].asString(), uuid);
  EXPECT_EQ(again.root["data"]["isReg"].asInt(), 0);
  // Nothing above stored a token in the fixture, so this is the first one that Post sends, and the
  // account check has to answer for the demo account.
  SignIn();
  EXPECT_EQ(Post("/api/user/account/exp").root["data"]["uuid"].asString(), b->Uuid());
}

TEST_F(ApiFixture, EmailRegistrationRefusals) {
  struct Case {
    const char* email;
    const char* password;
    const char* code;
  };
  // The rows run in order against one broker. The third and fourth use the same address, so the
  // refused short password must not have created an account, or the last row would find the
  // address taken. An empty telCode marks the name as an e-mail address, and no code is needed for
  // it.
  const Case cases[] = {
      {"not-an-address", "secret1", "10035"},
      {"demo@example.com", "secret1", "10035"},
      {"new@example.com", "short", "10104"},
      {"new@example.com", "secret1", "0"},
  };
  for (const Case& c : cases) {
    Json::Value reg;
    reg["username"] = c.email;
    reg["password"] = c.password;
    reg["telCode"] = "";
    reg["code"] = "";
    EXPECT_EQ(Post("/api/user/register", reg).root["errorCode"].asString(), c.code) << c.email << " " << c.password;
  }
  broker::BrokerAccount a;
  ASSERT_TRUE(b->FindAccount("new@example.com", &a));
  EXPECT_EQ(a.email, "new@example.com");
  EXPECT_EQ(a.emailActive, 0);
}

// The same two paths are asked before and after signing in, so the difference in the answers comes
// from the token alone.
TEST_F(ApiFixture, AccountRecordsNeedTheSessionToken) {
  EXPECT_EQ(Post("/api/user/account/exp").root["errorCode"].asString(), "00018");
  EXPECT_EQ(Post("/api/user/account/point/select").root["errorCode"].asString(), "00018");
  SignIn();
  Reply profile = Post("/api/user/account/point/select");
  ASSERT_TRUE(profile.root["success"].asBool());
  EXPECT_EQ(profile.root["data"]["accountNum"].asString(), "8000001");
  EXPECT_EQ(profile.root["data"]["emailActive"].asInt(), 1);
  EXPECT_EQ(profile.root["data"]["vipLevel"].asString(), "V0");
  Reply check = Post("/api/user/account/exp");
  EXPECT_EQ(check.root["data"]["tradeToken"].asString(), token);
  EXPECT_EQ(check.root["data"]["username"].asString(), "demo");
}

TEST_F(ApiFixture, ProfileChangesAndTheirRefusals) {
  SignIn();
  struct Case {
    const char* path;
    Json::Value request;
    const char* code;
  };
  // Builds a flat request whose values are all texts, which keeps each row of the table below on a
  // single line.
  auto req = [](std::initializer_list<std::pair<const char*, const char*>> fields) {
    Json::Value v(Json::objectValue);
    for (auto& [k, val] : fields) v[k] = val;
    return v;
  };
  // Has to be set before the table runs, because the row that changes the e-mail address expects
  // the refusal for an account that may not do so.
  b->EditAccount("demo", [](broker::BrokerAccount& a) { a.emailModify = 0; });
  // The rows share one signed-in account and leave their effects behind: the accepted nickname,
  // the one verification mail and the code sent to the phone are all used after the loop. The
  // second nickname has 31 characters and is refused for its length.
  const Case cases[] = {
      {"/api/user/info/update/nick", req({{"nickName", ""}}), "10050"},
      {"/api/user/info/update/nick", req({{"nickName", "0123456789012345678901234567890"}}), "10050"},
      {"/api/user/info/update/nick", req({{"nickName", "Night owl"}}), "0"},
      {"/api/user/info/bind/email", req({{"email", "second@example.com"}}), "10052"},
      {"/api/user/info/update/email", req({{"email", "x@example.com"}, {"password", "demo1234"}}), "10053"},
      {"/api/user/info/bind/email/vali", req({{"email", "demo@example.com"}}), "0"},
      {"/api/user/info/smscode", req({{"mobile", "12"}, {"telCode", "44"}, {"type", "1"}}), "10026"},
      {"/api/user/info/smscode", req({{"mobile", "7700900456"}, {"telCode", "44"}, {"type", "1"}}), "0"},
      {"/api/user/info/bind/phone", req({{"mobile", "7700900456"}, {"telCode", "44"}, {"code", "0000"}}), "10036"},
      {"/api/user/info/update/avatar", req({{"baseStr", "bm90IGEgcGljdHVyZQ=="}}), "10060"},
  };
  for (const Case& c : cases) {
    Reply r = Post(c.path, c.request);
    EXPECT_EQ(r.root["errorCode"].asString(), c.code) << c.path << " " << c.request.toStyledString();
  }
  broker::BrokerAccount a;
  ASSERT_TRUE(b->FindAccount("demo", &a));
  EXPECT_EQ(a.nickName, "Night owl");
  EXPECT_EQ(b->VerificationMails("demo@example.com"), 1);

  Json::Value bind = req({{"mobile", "7700900456"}, {"telCode", "44"}});
  // Uses the code that the accepted smscode row had sent, so that row must stay in the table. Once
  // the number is bound, the account can also be found by it.
  bind["code"] = b->SmsCode("info", "44", "7700900456");
  ASSERT_TRUE(Post("/api/user/info/bind/phone", bind).root["success"].asBool());
  ASSERT_TRUE(b->FindAccount("7700900456", &a));
  EXPECT_EQ(a.telCode, "44");
}

TEST_F(ApiFixture, AnUploadedAvatarIsServedUnderANewAddress) {
  SignIn();
  // Eight bytes of PNG signature and 15 of filler make the 23 given here. The signature is what
  // makes the upload pass as a picture, and the length must follow if the filler changes.
  const std::string png("\x89PNG\r\n\x1a\nrest-of-picture", 23);
  Json::Value up;
  up["baseStr"] = Base64Encode(png);
  ASSERT_TRUE(Post("/api/user/info/update/avatar", up).root["success"].asBool());
  std::string address = Post("/api/user/account/point/select").root["data"]["avatar"].asString();
  // A search from the end that may start only at position 0 is a test for a prefix: it gives 0 if
  // the address begins this way and npos otherwise.
  ASSERT_EQ(address.rfind(b->BaseUrl() + "/avatar/", 0), 0u) << address;
  // A plain GET is used instead of Post, since the picture is served as raw bytes without an
  // envelope or a token.
  http::Session s;
  s.SetUrl({address});
  http::Response r = s.Get();
  EXPECT_EQ(r.status_code, 200);
  EXPECT_EQ(r.text, png);
}

TEST_F(ApiFixture, ProviderSignInOpensANewAccountOnce) {
  Json::Value list = Post("/api/startup/oauth/list").root["data"];
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["link"].asString(), b->BaseUrl() + "/tovrapcstatic/authlogin/index.html#/?logintype=1");
  Json::Value who;
  who["email"] = "ann@mail.example";
  Reply first = Post("/api/user/google/login", who);
  ASSERT_TRUE(first.root["success"].asBool());
  EXPECT_TRUE(first.root["data"]["isNew"].asBool());
  EXPECT_EQ(first.root["data"]["userinfo"]["username"].asString(), "ann@mail.example");
  // The second sign-in comes through another provider with the same e-mail address. It must find
  // the account opened by the first, so the address and not the provider decides whose account it
  // is.
  Reply second = Post("/api/user/facebook/login", who);
  EXPECT_FALSE(second.root["data"]["isNew"].asBool());
  EXPECT_EQ(second.root["data"]["userinfo"]["uuid"], first.root["data"]["userinfo"]["uuid"]);
}

// A stand-in left ticking for hours keeps its latest market notices, as a mail service does,
// instead of every one it ever wrote.
TEST(BrokerMailbox, AMarketLeftTickingKeepsItsLatestNotices) {
  broker::BrokerOptions options;
  options.seed = 7;
  options.startMs = 1765500000000;
  options.marketNoticesKept = 20;  // 500 unless told: a short market fills it
  broker::Broker b(options);
  ASSERT_TRUE(b.Start());
  // Gathers every notice id ever seen, while kept holds what the mailbox has right now. Looking
  // after each step is what lets written include the notices that are dropped later.
  std::set<std::int64_t> written;
  std::vector<std::int64_t> kept;
  // Stops once 40 notices have been seen, twice what is kept, so at least 20 must have been
  // dropped by then. The limit on steps ends the loop if the market stays too quiet.
  for (int step = 0; step < 20000 && written.size() < 40; ++step) {
    b.Step();
    b.WithApiState([&](broker::BrokerState& s) {
      kept.clear();
      for (const broker::BrokerState::MailItem& m : s.mailbox["quo"]) kept.push_back(m.id);
    });
    written.insert(kept.begin(), kept.end());
  }
  // This has to be an ASSERT_, because the next line steps back 20 places from the end of the set,
  // which is undefined if it holds fewer. The set is sorted, so its last 20 ids are the highest,
  // and the mailbox must hold these in rising order.
  ASSERT_GE(written.size(), 40u) << "the market wrote too few notices to tell";
  EXPECT_EQ(kept, std::vector<std::int64_t>(std::prev(written.end(), 20), written.end()))
      << "not the latest 20 notices";
  b.Stop();
}

}  // namespace
