// A stand-in started again gives no id of an earlier run again: the client keeps marks and lists
// of notice, alert, account, position and session ids, and a server never gives one twice.
#include "tools/broker/Broker.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "base/AesCipher.h"
#include "base/JsonUtil.h"
#include "base/RequestEnvelope.h"
#include "tools/broker/BrokerState.h"

namespace {

// One run of the stand-in, driven through its API as the client calls it.
struct StandInRun {
  explicit StandInRun(const broker::IdStart& ids, std::int64_t startMs) {
    broker::BrokerOptions o;
    o.seed = 31;
    o.startMs = startMs;
    o.ids = ids;
    b = std::make_unique<broker::Broker>(o);
    EXPECT_TRUE(b->Start());  // its notices are pushed
  }
  Json::Value Call(const std::string& path, Json::Value request = Json::Value(Json::objectValue)) {
    if (!token.empty()) request["tradeToken"] = token;
    const Json::Value outer = ParseJson(b->HandleApi(path, MakeRequestEnvelope(request)));
    return ParseJson(AesDecryptFromBase64(outer["data"].asString()));
  }
  void SignIn(const std::string& name, const std::string& password) {
    Json::Value login;
    login["username"] = name;
    login["password"] = password;
    token.clear();
    const Json::Value r = Call("/api/user/login", login);
    token = r["data"]["tradeToken"].asString();
    ids.insert("token " + token);
    ASSERT_FALSE(token.empty()) << r.toStyledString();
  }
  // The ids one run gives: a registered account's, a sign-in's, an alert's, a pushed notice's and
  // a position's, each of the demo account and of the registered one.
  void GiveIds(const std::string& email) {
    token.clear();
    Json::Value reg;
    reg["username"] = email;
    reg["password"] = "secret1";
    reg["telCode"] = "";
    reg["code"] = "";
    const Json::Value r = Call("/api/user/register", reg);
    ASSERT_TRUE(r["success"].asBool()) << r.toStyledString();
    const std::string uuid = r["data"]["uuid"].asString();
    ids.insert("uuid " + uuid);
    ids.insert("account " + r["data"]["accountNum"].asString());
    for (const auto& [name, password] : {std::pair<std::string, std::string>{email, "secret1"}, {"demo", "demo1234"}}) {
      ASSERT_NO_FATAL_FAILURE(SignIn(name, password));
      std::string price, spec;
      b->WithState([&](broker::Market& m, broker::Book& book) {
        price = broker::Market::Format(m.GetQuote("EURUSD")->bid, 5);
        for (const broker::Spec& s : book.Specs())
          if (s.code == "EURUSD" && spec.empty()) spec = s.id;
      });
      Json::Value alert = ParseJson(R"({"code":"EURUSD","buyType":1,"cycleType":1,"floatPoint":"50"})");
      alert["customizedProfit"] = price;
      const Json::Value added = Call("/api/quotation/reminder/add", alert);
      ASSERT_TRUE(added["success"].asBool()) << added.toStyledString();
      ids.insert("alert " + std::to_string(added["data"]["pid"].asInt64()));
      Json::Value order;
      order["orderNumber"] = 1;
      order["productId"] = spec;
      order["type"] = 1;
      order["stopLoss"] = 0;
      order["stopProfit"] = 0;
      order["voucherIds"] = "";
      const Json::Value bought = Call("/api/trade/positions/create/V2", order);
      ASSERT_TRUE(bought["success"].asBool()) << bought.toStyledString();
      ids.insert("position " + std::to_string(bought["data"]["orderId"].asInt64()));
      Json::Value notice;
      notice["type"] = "notice";
      notice["sendType"] = 4;
      notice["title"] = "kept";
      b->PushNotice(notice, name == "demo" ? std::string("u-100001") : uuid);
      const Json::Value record = Call("/api/mc/select/push", ParseJson(R"({"page":1,"pageSize":20})"))["data"];
      ASSERT_GE(record.size(), 1u);
      ids.insert("notice " + std::to_string(record[0]["id"].asInt64()));
    }
  }
  std::unique_ptr<broker::Broker> b;
  std::string token;
  std::set<std::string> ids;
};

TEST(BrokerRuns, ARunThatFollowsAnotherGivesNoneOfItsIdsAgain) {
  constexpr std::int64_t kStart = 1765500000000;
  struct Case {
    const char* name;
    broker::IdStart first;
    // Where the second run starts, from the first after it gave its ids.
    std::function<broker::IdStart(const broker::Broker&)> next;
  };
  const Case cases[] = {
      {"handed on by a test", broker::IdStart{}, [](const broker::Broker& b) { return b.NextIds(); }},
      {"drawn from the start time, a second later", broker::IdStart::FromClock(kStart),
       [](const broker::Broker&) { return broker::IdStart::FromClock(kStart + 1000); }},
  };
  for (const Case& c : cases) {
    StandInRun first(c.first, kStart);
    ASSERT_NO_FATAL_FAILURE(first.GiveIds("first@example.com")) << c.name;
    StandInRun second(c.next(*first.b), kStart + 1000);
    ASSERT_NO_FATAL_FAILURE(second.GiveIds("second@example.com")) << c.name;
    for (const std::string& id : second.ids) EXPECT_EQ(first.ids.count(id), 0u) << c.name << ": " << id << " again";
    EXPECT_EQ(second.ids.size(), first.ids.size()) << c.name << ": one run gave an id twice";
  }
}

}  // namespace
