// What the stand-in offers a newcomer is true of what it books: the tasks move with the trades and
// deposits booked, and no offer names a fee the orders are not charged.
#include "tools/broker/Broker.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cmath>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "base/JsonUtil.h"
#include "tests/broker/SignedInRoutes.h"

namespace {

constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;

class OfferRoutes : public SignedInRoutes {
 protected:
  OfferRoutes() : SignedInRoutes(17) {}

  std::string SpecOf(const std::string& code, double lots) {
    std::string id;
    b->WithState([&](broker::Market&, broker::Book& book) {
      for (const broker::Spec& s : book.Specs())
        if (s.code == code && std::abs(s.lots - lots) < 1e-9) id = s.id;
    });
    return id;
  }
  Json::Value MarketOrder(const std::string& code) {
    Json::Value o;
    o["orderNumber"] = 1;
    o["productId"] = SpecOf(code, 0.01);
    o["type"] = 1;
    o["stopProfit"] = "";
    o["stopLoss"] = "";
    o["deferred"] = 1;
    o["isJuan"] = 0;
    o["voucherIds"] = "";
    return Call("/api/trade/positions/create/V2", o);
  }
  // A buy pending at the ask of now, which the book's next look at the market fills.
  void PendingOrderFilled() {
    Json::Value ask;
    ask["code"] = "EURUSD";
    const std::string price = Call("/api/trade/ask/price", ask)["data"]["buy"].asString();
    Json::Value o;
    o["orderNumber"] = 1;
    o["productId"] = SpecOf("EURUSD", 0.01);
    o["type"] = 1;
    o["price"] = price;
    ASSERT_TRUE(Call("/api/trade/entrust/create", o)["success"].asBool());
    b->WithState([](broker::Market&, broker::Book& book) { book.Tick(); });
    ASSERT_EQ(Call("/api/trade/entrust/hold/list")["data"].size(), 0u) << "the order filled";
  }
  void TrialOrder() {
    Json::Value o;
    o["orderNumber"] = 1;
    o["productId"] = SpecOf("EURUSD", 0.01);
    o["type"] = 2;
    o["voucherIds"].append("TV-100");
    ASSERT_TRUE(Call("/api/trade/positions/regvoucher/create", o)["success"].asBool());
  }
  Json::Value Task(int type, const std::string& id) {
    Json::Value req;
    req["taskType"] = type;
    const Json::Value reply = Call("/api/user/task/select/type", req);
    for (const Json::Value& t : reply["data"]["infoList"])
      if (t["id"].asString() == id) return t;
    ADD_FAILURE() << "no task " << id;
    return Json::Value();
  }
  bool RedDot(int type) {
    const Json::Value reply = Call("/api/user/task/select/title");
    for (const Json::Value& tab : reply["data"])
      if (tab["taskType"].asInt() == type) return tab["showRedDot"].asBool();
    ADD_FAILURE() << "no tab of type " << type;
    return false;
  }
  bool Claim(const std::string& id) {
    Json::Value req;
    req["taskId"] = id;
    return Call("/api/user/task/insert/reward", req)["success"].asBool();
  }
};

// The daily trade count follows every position the book opens, however it was opened; reaching
// its target makes the reward claimable, and it never counts past the target.
TEST_F(OfferRoutes, TheDailyTradeCountMovesWithTheTradesBookedAndIsDoneAtItsTarget) {
  struct Step {
    const char* what;
    std::function<void()> act;
    const char* done;
    const char* status;
    bool redDot;
  };
  const Step steps[] = {
      {"the day as the stand-in starts it", [] {}, "1", "1", false},
      {"a market order", [this] { ASSERT_TRUE(MarketOrder("EURUSD")["success"].asBool()); }, "2", "1", false},
      {"a pending order the market fills", [this] { PendingOrderFilled(); }, "3", "0", true},
      {"a trial order past the target", [this] { TrialOrder(); }, "3", "0", true},
      {"the reward claimed", [this] { ASSERT_TRUE(Claim("T-11")); }, "3", "2", false},
      {"a trade after the claim", [this] { ASSERT_TRUE(MarketOrder("XAUUSD")["success"].asBool()); }, "3", "2", false},
  };
  for (const Step& s : steps) {
    s.act();
    const Json::Value t = Task(1, "T-11");
    EXPECT_EQ(t["completedValue"].asString(), s.done) << s.what;
    EXPECT_EQ(t["completeValue"].asString(), "3") << s.what;
    EXPECT_EQ(t["taskStatus"].asString(), s.status) << s.what;
    EXPECT_EQ(RedDot(1), s.redDot) << s.what;
  }
}

// "Today" is the market's day: at the next one the count starts again, whatever was claimed or
// is still held from the day before.
TEST_F(OfferRoutes, ANewMarketDayStartsTheDailyTradeCountAgain) {
  ASSERT_TRUE(MarketOrder("EURUSD")["success"].asBool());
  ASSERT_TRUE(MarketOrder("EURUSD")["success"].asBool());
  ASSERT_TRUE(Claim("T-11"));
  EXPECT_EQ(Task(1, "T-11")["taskStatus"].asString(), "2");

  b->WithState([](broker::Market& m, broker::Book&) { m.Step(m.NowMs() + kDayMs); });
  Json::Value t = Task(1, "T-11");
  EXPECT_EQ(t["completedValue"].asString(), "0") << "yesterday's positions, still held, are not today's trades";
  EXPECT_EQ(t["taskStatus"].asString(), "1");

  ASSERT_TRUE(MarketOrder("EURUSD")["success"].asBool());
  t = Task(1, "T-11");
  EXPECT_EQ(t["completedValue"].asString(), "1");
  EXPECT_EQ(t["taskStatus"].asString(), "1");
  EXPECT_EQ(Task(1, "T-12")["taskStatus"].asString(), "2") << "the day's check-in is not the trade count's";
}

// The deposit task is done by a deposit paid, not by one started or cancelled, and once its
// reward is received a later deposit does not offer it again.
TEST_F(OfferRoutes, ADepositPaidMakesTheFirstDepositTaskClaimable) {
  ASSERT_TRUE(b->Start());
  httplib::Client http("127.0.0.1", b->ApiPort());
  auto pay = [&](const char* result) {
    Json::Value req;
    req["amount"] = "100";
    req["currency"] = "USD";
    req["methodId"] = "1";
    const Json::Value reply = Call("/api/recharge/pay", req);
    ASSERT_TRUE(reply["success"].asBool()) << reply.toStyledString();
    const std::string url = reply["data"]["url"].asString();
    const std::string id = url.substr(url.find("id=") + 3);
    auto done = http.Get("/pay/done?id=" + id + "&result=" + result);
    ASSERT_TRUE(done && done->status == 200);
  };
  struct Step {
    const char* what;
    std::function<void()> act;
    const char* status;
    bool redDot;
  };
  const Step steps[] = {
      {"before any deposit", [] {}, "1", true},
      {"a payment started and cancelled", [&] { pay("cancelled"); }, "1", true},
      {"a payment started, not yet paid",
       [&] {
         Json::Value req;
         req["amount"] = "50";
         req["methodId"] = "2";
         ASSERT_TRUE(Call("/api/recharge/pay", req)["success"].asBool());
       },
       "1", true},
      {"a deposit paid", [&] { pay("paid"); }, "0", true},
      {"the reward claimed", [&] { ASSERT_TRUE(Claim("T-3")); }, "2", true},
      {"a second deposit", [&] { pay("paid"); }, "2", true},
  };
  for (const Step& s : steps) {
    s.act();
    EXPECT_EQ(Task(0, "T-3")["taskStatus"].asString(), s.status) << s.what;
    EXPECT_EQ(RedDot(0), s.redDot) << s.what << " (the profile's reward waits all along)";
  }
  b->Stop();
}

// Every offer that speaks of fees on an instrument names the fee its orders are booked with: none
// says there is none while the order pays one.
TEST_F(OfferRoutes, NoOfferNamesAFeeTheOrdersAreNotBookedWith) {
  ASSERT_TRUE(b->Start());
  httplib::Client http("127.0.0.1", b->ApiPort());
  std::vector<std::pair<std::string, std::string>> offers;  // (where, words)
  const Json::Value banners = Call("/api/activity/banner/list");
  for (const Json::Value& banner : banners["data"])
    offers.emplace_back("banner", banner["title"].asString());
  for (const char* page : {"/pages/banner", "/pages/trading-week"}) {
    auto got = http.Get(page);
    ASSERT_TRUE(got && got->status == 200) << page;
    offers.emplace_back(page, got->body);
  }

  const Json::Value placed = MarketOrder("XAUUSD");
  ASSERT_TRUE(placed["success"].asBool()) << placed.toStyledString();
  std::string fee;
  const Json::Value hold = Call("/api/trade/positions/hold/list");
  for (const Json::Value& p : hold["data"]["holdList"])
    if (p["orderId"].asInt64() == placed["data"]["orderId"].asInt64()) fee = p["fee"].asString();
  ASSERT_NE(fee, "0.00") << "the smallest gold order pays a fee";

  const std::regex none(R"re(\b(zero|no|free of)\s+fees?\b|\bfee-free\b|\bpays? no\s+fee)re", std::regex::icase);
  const std::regex gold(R"re(gold|XAUUSD)re", std::regex::icase);
  const std::regex amount(R"re(\$([0-9]+\.[0-9]{2}))re");
  for (const auto& [where, words] : offers) {
    std::smatch promise;
    EXPECT_FALSE(std::regex_search(words, promise, none)) << where << " says \"" << promise.str(0) << "\"";
    if (!std::regex_search(words, gold) || words.find("fee") == std::string::npos) continue;
    for (std::sregex_iterator it(words.begin(), words.end(), amount), end; it != end; ++it)
      EXPECT_EQ((*it)[1].str(), fee) << where << " names a gold fee the order is not booked with";
  }
  b->Stop();
}

}  // namespace
