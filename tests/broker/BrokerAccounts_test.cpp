// Each account of the stand-in has its own money: a trader who signs in after another sees only
// their own balance, positions, histories, vouchers, alerts, check-in days, tasks, gifts,
// payments, mailbox and settings, a reward is booked to the account that earned it, and the
// other's book keeps acting (stops) while they are signed out.
#include "tools/broker/Broker.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/tcp/TcpClient.h"
#include "tests/broker/ChannelProbe.h"
#include "tests/broker/SignedInRoutes.h"
#include "tools/broker/BrokerState.h"

#include <map>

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
  // published: the trader lets others copy it, as the order panel's box sends it.
  std::int64_t Buy(const std::string& code, int stopPoints = 0, bool published = false) {
    Json::Value o;
    o["orderNumber"] = 1;
    o["productId"] = Spec(code);
    o["type"] = 1;
    o["stopLoss"] = stopPoints;
    o["stopProfit"] = stopPoints;
    o["voucherIds"] = "";
    if (published) {
      o["copyIsSelf"] = 1;
      o["copyId"] = 0;
      o["isCopy"] = 0;
    }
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
  // The vouchers in the signed-in account's wallet: (title, amount) by voucher id.
  std::map<std::string, std::pair<std::string, std::string>> Wallet() {
    std::map<std::string, std::pair<std::string, std::string>> vouchers;
    const Json::Value wallet = Call("/api/user/voucher/wallet/v2");
    for (const Json::Value& v : wallet["data"]["limitCredits"])
      vouchers[v["voucherId"].asString()] = {v["title"].asString(), v["amount"].asString()};
    return vouchers;
  }
  // A payment started through the API; the stand-in's payment page is where it is paid.
  std::string StartPayment(const std::string& amount, const std::string& packageId = "") {
    Json::Value req;
    req["amount"] = amount;
    req["currency"] = "USD";
    req["methodId"] = "1";
    req["packageId"] = packageId;
    const Json::Value reply = Call("/api/recharge/pay", req);
    EXPECT_TRUE(reply["success"].asBool()) << reply.toStyledString();
    const std::string url = reply["data"]["url"].asString();
    return url.substr(url.find("id=") + 3);
  }
  void PayOnPage(const std::string& id) {
    httplib::Client http("127.0.0.1", b->ApiPort());
    auto done = http.Get("/pay/done?id=" + id + "&result=paid");
    ASSERT_TRUE(done && done->status == 200);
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

// What the push sends an account is kept for it by the message centre, whether or not anyone of
// its was connected: a signed-out account's fired alert too, read back after its next sign-in
// with the id its push carried. Each account's notices go to its own connections only.
TEST_F(AccountRoutes, AnAccountsNoticesGoToItsOwnConnectionsAndAreKeptForItsNextSignIn) {
  ASSERT_TRUE(b->Start());
  std::string price;
  b->WithState([&](broker::Market& m, broker::Book&) { price = broker::Market::Format(m.GetQuote("EURUSD")->bid, 5); });
  Json::Value alert = ParseJson(R"({"code":"EURUSD","buyType":1,"cycleType":1,"floatPoint":"50"})");
  alert["customizedProfit"] = price;  // reached at the next tick
  const Json::Value added = Call("/api/quotation/reminder/add", alert);
  ASSERT_TRUE(added["success"].asBool()) << added.toStyledString();
  const int pid = added["data"]["pid"].asInt();
  SignOutAndRegister("notices@example.com");
  std::string second;
  b->WithApiState([&](broker::BrokerState& s) { second = s.sessionUuid; });

  broker_test::ChannelProbe demoPush("dravik-channel-key", ",\"uuid\":\"u-100001\"");
  broker_test::ChannelProbe secondPush("dravik-channel-key", ",\"uuid\":\"" + second + "\"");
  tcp::CTcpClient demoClient(&demoPush), secondClient(&secondPush);
  ASSERT_TRUE(demoClient.Start("127.0.0.1", b->PushPort()));
  ASSERT_TRUE(secondClient.Start("127.0.0.1", b->PushPort()));
  ASSERT_TRUE(broker_test::WaitUntil([&] { return b->PushServer().AuthenticatedCount() == 2; }));

  // The demo alert fires while the second account is signed in.
  bool firing = true;
  for (int i = 0; i < 20000 && firing; ++i) {
    b->Step();
    b->WithAccountState("demo", [&](broker::BrokerState& s) {
      firing = std::any_of(s.alerts.begin(), s.alerts.end(), [&](const auto& a) { return a.pid == pid; });
    });
  }
  ASSERT_FALSE(firing) << "the market never reached the alert";
  Json::Value own;
  own["type"] = "notice";
  own["sendType"] = 4;
  own["title"] = "for the second account";
  b->PushNotice(own, second);
  ASSERT_TRUE(secondPush.WaitFor([&] { return secondPush.text.find("for the second account") != std::string::npos; }));
  ASSERT_TRUE(demoPush.WaitFor([&] { return demoPush.text.find("\"pid\":" + std::to_string(pid)) != std::string::npos; }))
      << "the demo alert's notice goes to the demo connection: " << demoPush.text;
  {
    std::lock_guard<std::mutex> lock(secondPush.m);
    EXPECT_EQ(secondPush.text.find("\"sendType\":3"), std::string::npos) << "another account's alert: " << secondPush.text;
  }
  {
    std::lock_guard<std::mutex> lock(demoPush.m);
    EXPECT_EQ(demoPush.text.find("for the second account"), std::string::npos) << demoPush.text;
  }

  const auto record = [this] { return Call("/api/mc/select/push", ParseJson(R"({"page":1,"pageSize":20})"))["data"]; };
  const Json::Value secondRecord = record();
  ASSERT_EQ(secondRecord.size(), 1u) << secondRecord.toStyledString();
  EXPECT_EQ(secondRecord[0]["title"], "for the second account");
  EXPECT_GT(secondRecord[0]["id"].asInt64(), 0);

  SignInAs("demo", "demo1234");
  const Json::Value demoRecord = record();
  ASSERT_GE(demoRecord.size(), 1u);
  const Json::Value& fired = demoRecord[0];
  EXPECT_EQ(fired["sendType"], 3);
  EXPECT_EQ(fired["data"]["pid"], pid);
  EXPECT_FALSE(fired["title"].asString().empty());
  EXPECT_FALSE(fired["body"].asString().empty());
  std::lock_guard<std::mutex> lock(demoPush.m);
  EXPECT_NE(demoPush.text.find("\"id\":" + std::to_string(fired["id"].asInt64())), std::string::npos)
      << "the push carried the id the record keeps: " << demoPush.text;
  for (const Json::Value& n : demoRecord) EXPECT_NE(n["title"], "for the second account");
  // The fired alert is a market notice of the account's mailbox as well, unread until listed.
  const Json::Value unread = Call("/api/mc/select/unread")["data"];
  EXPECT_GE(unread["quotationCount"].asInt(), 1);
  const Json::Value market = Call("/api/mc/select/quo", ParseJson(R"({"page":1,"pageSize":20})"))["data"];
  ASSERT_GE(market.size(), 1u);
  EXPECT_EQ(market[0]["content"], fired["body"]) << market.toStyledString();
}

// For each family of what an account has, the demo trader acts while a second account waits:
// the demo account sees what it did, the second sees nothing of it, and a reward goes to the
// demo account's wallet once and to no other.
TEST_F(AccountRoutes, WhatOneAccountDoesAndEarnsIsNoneOfAnothers) {
  using Vouchers = std::multiset<std::pair<std::string, std::string>>;
  const auto call = [this](const char* path, const char* request = "{}") { return Call(path, ParseJson(request)); };
  const auto tasks = [this] {
    Json::Value seen;
    for (int type : {0, 1, 2}) {
      Json::Value req;
      req["taskType"] = type;
      const Json::Value reply = Call("/api/user/task/select/type", req);
      for (const Json::Value& t : reply["data"]["infoList"]) {
        seen[t["id"].asString()] = t["taskStatus"];
        for (const Json::Value& sub : t["combinationList"]) seen[sub["id"].asString()] = sub["taskStatus"];
      }
    }
    seen["badge"] = Call("/api/user/task/unReceive/credit")["data"]["taskAmount"];
    return seen;
  };
  const auto balance = [this] { return Call("/api/trade/positions/hold/list")["data"]["balance"]; };
  struct Family {
    const char* what;
    std::function<void()> act;          // by the demo account
    std::function<Json::Value()> look;  // what the signed-in account sees of it
    Vouchers reward;                    // what the act books to the demo account
  };
  const Family families[] = {
      {"a task's reward claimed", [&] { ASSERT_TRUE(call("/api/user/task/insert/reward", R"({"taskId":"T-1"})")["success"].asBool()); },
       tasks, {{"Task reward", "2.00"}}},
      {"a first deposit with its offer", [&] { PayOnPage(StartPayment("100", "PKG-W-100")); },
       [&] {
         Json::Value seen = tasks();
         seen["balance"] = balance();
         return seen;
       },
       {{"Deposit bonus", "10.00"}}},
      {"today's check-in", [&] { ASSERT_TRUE(call("/api/user/sign/insert")["success"].asBool()); },
       [&] {
         Json::Value seen = call("/api/user/sign/select")["data"]["modelList"];
         seen.append(call("/api/user/task/unReceive/credit")["data"]["todaySign"]);
         return seen;
       },
       {{"Check-in credit", "0.50"}}},
      {"today's gift received",
       [&] { ASSERT_TRUE(call("/api/welfare/receive/every/day/reward", R"({"welfareKey":"WF-DAY-1","id":801})")["success"].asBool()); },
       [&] { return call("/api/welfare/select/every/day/gift")["data"]; }, {{"Trading voucher", "5.00"}}},
      {"the welcome gift's package paid", [&] { PayOnPage(StartPayment("100", "PKG-1")); },
       [&] { return call("/api/user/voucher/list/v2")["data"]["balances"]; }, {{"Deposit bonus", "20.00"}}},
      {"the about-you questions answered",
       [&] {
         httplib::Client http("127.0.0.1", b->ApiPort());
         auto done = http.Get("/pages/about-you/done");
         ASSERT_TRUE(done && done->status == 200);
       },
       [&] { return call("/api/user/ay/status/select")["data"]; }, {}},
      {"a trial voucher spent",
       [&] {
         Json::Value o;
         o["orderNumber"] = 1;
         o["productId"] = Spec("EURUSD");
         o["type"] = 1;
         o["voucherIds"].append("TV-100");
         ASSERT_TRUE(Call("/api/trade/positions/regvoucher/create", o)["success"].asBool());
       },
       [&] { return call("/api/user/voucher/list/v2")["data"]["voucherList"]; }, {}},
      {"the trial rules seen", [&] { ASSERT_TRUE(call("/api/user/voucher/popup/insert", R"({"code":"TRIAL-RULES-1"})")["success"].asBool()); },
       [&] { return call("/api/user/voucher/popup")["data"]["receive"]; }, {}},
      {"a price alert set",
       [&] {
         ASSERT_TRUE(call("/api/quotation/reminder/add",
                          R"({"code":"EURUSD","buyType":2,"cycleType":1,"customizedProfit":"1.20000","floatPoint":"10"})")["success"].asBool());
       },
       [&] { return call("/api/quotation/reminder/list")["data"]["list"]; }, {}},
      {"announcements read", [&] { call("/api/mc/select/gg", R"({"page":1,"pageSize":20})"); },
       [&] { return call("/api/mc/select/unread")["data"]; }, {}},
      {"another trader's order copied",
       [&] {
         Json::Value o;
         o["orderNumber"] = 1;
         o["productId"] = Spec("EURUSD");
         o["type"] = 1;
         o["copyId"] = Json::Int64(9000000000);
         o["voucherIds"] = "";
         ASSERT_TRUE(Call("/api/trade/positions/create/V2", o)["success"].asBool());
       },
       [&] {
         Json::Value seen(Json::arrayValue);
         const Json::Value copied = call("/api/trade/copyorder/list", R"({"status":"3"})");
         for (const Json::Value& o : copied["data"]["list"]) seen.append(o["orderId"]);
         return seen;
       },
       {}},
      {"a quick trade on the demo balance",
       [&] { ASSERT_TRUE(call("/api/option/order/create", R"({"contract":"EURUSD","amount":"50","type":2,"simulation":1})")["success"].asBool()); },
       [&] {
         Json::Value seen = call("/api/option/user/simulation")["data"];
         seen["open"] = call("/api/option/hold/list")["data"];
         return seen;
       },
       {}},
      {"a value stored", [&] { ASSERT_TRUE(call("/api/user/value/add", R"({"optKey":"layout","optData":"compact"})")["success"].asBool()); },
       [&] { return call("/api/user/value/list", R"({"optKey":"layout"})")["data"]; }, {}},
  };
  for (const Family& f : families) {
    SCOPED_TRACE(f.what);
    SetUp();  // a broker of its own
    ASSERT_TRUE(b->Start());
    SignOutAndRegister("second@example.com");
    const Json::Value secondBefore = f.look();
    const auto secondWallet = Wallet();
    SignInAs("demo", "demo1234");
    const Json::Value demoBefore = f.look();
    const auto demoWallet = Wallet();
    f.act();
    EXPECT_NE(f.look(), demoBefore) << "the demo account does not see what it did";
    Vouchers booked;
    for (const auto& [id, voucher] : Wallet())
      if (!demoWallet.count(id)) booked.insert(voucher);
    EXPECT_EQ(booked, f.reward) << "booked to the account that earned it";
    SignInAs("second@example.com", "secret1");
    EXPECT_EQ(f.look(), secondBefore) << "the second account sees what the demo account did";
    EXPECT_EQ(Wallet(), secondWallet) << "a reward went to the second account";
    b->Stop();
  }
}

// A payment belongs to the account that started it: its page reporting after another account
// signed in (and started a payment of its own) pays the account it was started by, once.
TEST_F(AccountRoutes, APaymentIsPaidToTheAccountThatStartedItWhoeverIsSignedIn) {
  ASSERT_TRUE(b->Start());
  const std::string demoBalance = Look().balance;
  const std::string demoPayment = StartPayment("100");
  SignOutAndRegister("second@example.com");
  const std::string secondBalance = Look().balance;
  const std::string secondPayment = StartPayment("250");
  EXPECT_NE(secondPayment, demoPayment) << "two accounts' payments share an id";

  PayOnPage(demoPayment);
  PayOnPage(demoPayment);  // the page reloaded
  EXPECT_EQ(Look().balance, secondBalance) << "the demo account's payment paid the second";
  PayOnPage(secondPayment);
  EXPECT_DOUBLE_EQ(std::stod(Look().balance), std::stod(secondBalance) + 250);
  SignInAs("demo", "demo1234");
  EXPECT_DOUBLE_EQ(std::stod(Look().balance), std::stod(demoBalance) + 100);
}

// The copy-trading list holds an account's own orders exactly as it published them: none before
// it books one, none for an order it kept to itself, and each with the figures, reason and state
// of its position; another account sees them as a trader's it may copy.
TEST_F(AccountRoutes, AnAccountsOwnCopyOrdersAreThePositionsItPublished) {
  ASSERT_TRUE(b->Start());  // the market's ticks publish to the channels
  // The cards of the list whose trader is the account, by order id: "code side price status
  // reason" and the profit before fees.
  using Card = std::pair<std::string, double>;
  const auto cardsOf = [this](const std::string& uuid) {
    std::map<std::int64_t, Card> cards;
    const Json::Value list = Call("/api/trade/copyorder/list", ParseJson(R"({"status":"0","pageSize":500})"));
    for (const Json::Value& c : list["data"]["list"])
      if (c["uuid"].asString() == uuid)
        cards[c["orderId"].asInt64()] = {c["productName"].asString() + " " + c["buyType"].asString() + " " +
                                             c["price"].asString() + " " + c["status"].asString() + " " +
                                             c["reason"].asString(),
                                         std::stod(c["orderProfitNoFee"].asString())};
    return cards;
  };
  // The same, as the account's own book tells it.
  const auto booked = [this](std::int64_t id, const std::string& reason) {
    const Json::Value hold = Call("/api/trade/positions/hold/list");
    for (const Json::Value& p : hold["data"]["holdList"])
      if (p["orderId"].asInt64() == id)
        return Card{p["productName"].asString() + " 1 " + p["createPrice"].asString() + " 1 " + reason,
                    std::stod(p["realTimeProfitLoss"].asString())};
    const Json::Value history = Call("/api/trade/positions/history/list");
    for (const Json::Value& p : history["data"]["orders"])
      if (p["orderId"].asInt64() == id)
        return Card{p["productName"].asString() + " 1 " + p["createPrice"].asString() + " 2 " + reason,
                    std::stod(p["profitLoss"].asString())};
    return Card{"not in the book", 0};
  };
  const std::string demo = "u-100001";
  std::int64_t kept = 0, published = 0;
  struct Step {
    const char* what;
    std::function<void()> act;
    const char* reason;  // null: the demo account has no card
  };
  const Step steps[] = {
      {"the demo account as the stand-in starts", [] {}, nullptr},
      {"an order kept to itself", [&] { kept = Buy("EURUSD"); }, nullptr},
      {"an order published for copying", [&] { published = Buy("XAUUSD", 0, true); }, ""},
      {"its reason given", [&] {
         Json::Value req;
         req["orderId"] = static_cast<Json::Int64>(published);
         req["reason"] = "Gold holds its support";
         ASSERT_TRUE(Call("/api/trade/copyorder/update/reason", req)["success"].asBool());
       }, "Gold holds its support"},
      {"the market moved", [&] { b->Step(); }, "Gold holds its support"},
      {"closed", [&] {
         Json::Value req;
         req["orderId"] = static_cast<Json::Int64>(published);
         ASSERT_TRUE(Call("/api/trade/positions/close/V2", req)["success"].asBool());
       }, "Gold holds its support"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    const std::map<std::int64_t, Card> cards = cardsOf(demo);
    if (!step.reason) {
      EXPECT_TRUE(cards.empty()) << ::testing::PrintToString(cards);
      continue;
    }
    ASSERT_EQ(cards.size(), 1u) << ::testing::PrintToString(cards);
    EXPECT_EQ(cards.begin()->first, published) << "the card is not the published position";
    const Card book = booked(published, step.reason);
    EXPECT_EQ(cards.begin()->second.first, book.first);
    EXPECT_NEAR(cards.begin()->second.second, book.second, 0.005) << "the card's profit is not the position's";
  }
  EXPECT_EQ(cardsOf(demo).count(kept), 0u);
  const std::map<std::int64_t, Card> demoCards = cardsOf(demo);

  // A new account has no order of its own, and sees the demo trader's as the demo trader does.
  SignOutAndRegister("copier@example.com");
  std::string second;
  b->WithApiState([&](broker::BrokerState& s) { second = s.accountInPlace; });
  EXPECT_TRUE(cardsOf(second).empty());
  EXPECT_EQ(cardsOf(demo), demoCards);
}

}  // namespace
