// Each account of the stand-in has its own money: a trader who signs in after another sees only
// their own balance, positions, histories, vouchers, alerts and check-in days, and the other's
// book keeps acting (stops) while they are signed out.
#include "tools/broker/Broker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "tests/broker/SignedInRoutes.h"
#include "tools/broker/BrokerState.h"

namespace {

class AccountRoutes : public SignedInRoutes {
 protected:
  AccountRoutes() : SignedInRoutes(23) {}

  // What one account shows of its money, as the client reads it.
  struct Seen {
    std::string balance;
    std::set<std::int64_t> positions;
    int closed = 0, pendingOrders = 0, alerts = 0, checkedIn = 0, creditVouchers = 0;
    std::string generalCredit;
    Json::Value favorites;
  };
  Seen Look() {
    Seen s;
    const Json::Value hold = Call("/api/trade/positions/hold/list")["data"];
    s.balance = hold["balance"].asString();
    for (const Json::Value& p : hold["holdList"]) s.positions.insert(p["orderId"].asInt64());
    s.closed = Call("/api/trade/positions/history/list")["data"]["orderCount"].asInt();
    s.pendingOrders = static_cast<int>(Call("/api/trade/entrust/hold/list")["data"].size());
    s.alerts = static_cast<int>(Call("/api/quotation/reminder/list")["data"]["list"].size());
    const Json::Value signs = Call("/api/user/sign/select");  // kept: the loop reads into it
    for (const Json::Value& day : signs["data"]["modelList"]) s.checkedIn += day["status"].asInt() == 1;
    const Json::Value wallet = Call("/api/user/voucher/wallet/v2")["data"];
    s.creditVouchers = static_cast<int>(wallet["limitCredits"].size());
    s.generalCredit = wallet["normalCredit"]["normalAmount"].asString();
    s.favorites = Call("/api/quotation/favorite/list")["data"];
    return s;
  }
  std::string Spec(const std::string& code) {
    std::string id;
    b->WithState([&](broker::Market&, broker::Book& book) {
      for (const broker::Spec& s : book.Specs())
        if (s.code == code && id.empty()) id = s.id;
    });
    return id;
  }
  std::int64_t Buy(const std::string& code, int stopPoints = 0) {
    Json::Value o;
    o["orderNumber"] = 1;
    o["productId"] = Spec(code);
    o["type"] = 1;
    o["stopLoss"] = stopPoints;
    o["stopProfit"] = stopPoints;
    o["voucherIds"] = "";
    const Json::Value r = Call("/api/trade/positions/create/V2", o);
    EXPECT_TRUE(r["success"].asBool()) << r.toStyledString();
    return r["data"]["orderId"].asInt64();
  }
  void SignOutAndRegister(const std::string& email) {
    token.clear();
    Json::Value reg;
    reg["username"] = email;
    reg["password"] = "secret1";
    reg["telCode"] = "";
    reg["code"] = "";
    const Json::Value r = Call("/api/user/register", reg);
    ASSERT_TRUE(r["success"].asBool()) << r.toStyledString();
    token = r["data"]["tradeToken"].asString();
  }
  void SignInAs(const std::string& name, const std::string& password) {
    token.clear();
    Json::Value login;
    login["username"] = name;
    login["password"] = password;
    token = Call("/api/user/login", login)["data"]["tradeToken"].asString();
    ASSERT_FALSE(token.empty());
  }
};

TEST_F(AccountRoutes, ASecondAccountSeesOnlyItsOwnMoneyAndTheFirstFindsItsOwnAgain) {
  // The demo trader trades, sets an alert, checks in and leaves an order pending.
  const std::int64_t demoPosition = Buy("XAUUSD");
  Json::Value alert;
  alert["code"] = "EURUSD";
  alert["buyType"] = 2;
  alert["cycleType"] = 1;
  alert["customizedProfit"] = "1.20000";
  alert["floatPoint"] = "10";
  ASSERT_TRUE(Call("/api/quotation/reminder/add", alert)["success"].asBool());
  ASSERT_TRUE(Call("/api/user/sign/insert")["success"].asBool());
  Json::Value favorites;
  favorites["products"] = "BTCUSD,";
  Call("/api/quotation/favorite/update", favorites);
  const Seen demo = Look();
  ASSERT_EQ(demo.positions, std::set<std::int64_t>{demoPosition});
  ASSERT_GT(demo.alerts, 0);
  ASSERT_GT(demo.checkedIn, 0);
  ASSERT_GT(demo.creditVouchers, 0);

  SignOutAndRegister("second@example.com");
  const Seen second = Look();
  EXPECT_EQ(second.balance, "10000.00") << "a new account starts with the stand-in's opening balance";
  EXPECT_TRUE(second.positions.empty());
  EXPECT_EQ(second.closed, 0);
  EXPECT_EQ(second.alerts, 0);
  EXPECT_EQ(second.checkedIn, 0);
  EXPECT_EQ(second.creditVouchers, 0);
  EXPECT_EQ(second.generalCredit, "0");
  EXPECT_NE(second.favorites, demo.favorites);

  // The second account's trade is its own, under an id no other account's position has.
  const std::int64_t secondPosition = Buy("EURUSD");
  EXPECT_NE(secondPosition, demoPosition);
  EXPECT_EQ(Look().positions, std::set<std::int64_t>{secondPosition});
  b->WithAccountState("demo", [&](broker::BrokerState& s) {
    ASSERT_EQ(s.book.Positions().size(), 1u);
    EXPECT_EQ(s.book.Positions()[0].id, demoPosition);
  });

  SignInAs("demo", "demo1234");
  const Seen again = Look();
  EXPECT_EQ(again.balance, demo.balance);
  EXPECT_EQ(again.positions, demo.positions);
  EXPECT_EQ(again.alerts, demo.alerts);
  EXPECT_EQ(again.checkedIn, demo.checkedIn);
  EXPECT_EQ(again.creditVouchers, demo.creditVouchers);
  EXPECT_EQ(again.favorites, demo.favorites);

  SignInAs("second@example.com", "secret1");
  EXPECT_EQ(Look().positions, std::set<std::int64_t>{secondPosition});
}

TEST_F(AccountRoutes, ASignedOutAccountsStopsStillCloseItsPositionsAndOnlyItsBalanceMoves) {
  ASSERT_TRUE(b->Start());  // the market's ticks publish to the channels
  int minStop = 0;
  const std::string spec = Spec("EURUSD");
  b->WithState([&](broker::Market&, broker::Book& book) { minStop = book.FindSpec(spec)->minStopPoints; });
  const std::int64_t demoPosition = Buy("EURUSD", minStop);
  SignOutAndRegister("third@example.com");
  const std::string secondBalance = Look().balance;

  bool closed = false;
  for (int i = 0; i < 20000 && !closed; ++i) {
    b->Step();
    b->WithAccountState("demo", [&](broker::BrokerState& s) { closed = s.book.Positions().empty(); });
  }
  ASSERT_TRUE(closed) << "the demo position's stop was never reached";
  EXPECT_EQ(Look().balance, secondBalance);
  EXPECT_EQ(Look().closed, 0);

  SignInAs("demo", "demo1234");
  const Json::Value history = Call("/api/trade/positions/history/list")["data"]["orders"];
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0]["orderId"].asInt64(), demoPosition);
}

}  // namespace
