// What the stand-in offers a newcomer is true of what it books: the tasks move with the trades,
// deposits and reading they ask for, every deposit offer books the bonus it names, every reward
// received is in the wallet, and no offer names a fee the orders are not charged.
#include "tools/broker/Broker.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/JsonUtil.h"
#include "tests/broker/SignedInRoutes.h"

namespace {

constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;

class OfferRoutes : public SignedInRoutes {
 protected:
  OfferRoutes() : SignedInRoutes(17) {}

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

  // What a paid deposit booked: the balance it added and the bonus vouchers it brought.
  struct Booked {
    double deposit = 0;
    std::vector<std::string> bonuses;
  };
  Booked Booking(const std::function<void()>& pay) {
    double before = 0, after = 0;
    b->WithState([&](broker::Market&, broker::Book& book) { before = book.GetFunds().balance; });
    size_t known = 0;
    b->WithApiState([&](broker::BrokerState& s) { known = s.creditVouchers.size(); });
    pay();
    Booked booked;
    b->WithState([&](broker::Market&, broker::Book& book) { after = book.GetFunds().balance; });
    booked.deposit = after - before;
    b->WithApiState([&](broker::BrokerState& s) {
      for (size_t i = known; i < s.creditVouchers.size(); ++i)
        if (s.creditVouchers[i].title == "Deposit bonus") booked.bonuses.push_back(s.creditVouchers[i].amount);
    });
    return booked;
  }
  // The trader pays on the stand-in's payment page.
  void PayOnCheckout(httplib::Client& http, const std::string& checkout) {
    const std::string marker = "/pay/checkout?id=";
    const size_t at = checkout.find(marker);
    ASSERT_NE(at, std::string::npos) << checkout;
    auto done = http.Get("/pay/done?id=" + checkout.substr(at + marker.size()) + "&result=paid");
    ASSERT_TRUE(done && done->status == 200);
  }
  // A package paid as the payment dialog pays it.
  void PayPackage(httplib::Client& http, const std::string& amount, const std::string& packageId,
                  const std::string& source = "") {
    Json::Value req;
    req["amount"] = amount;
    req["currency"] = "USD";
    req["methodId"] = "1";
    req["packageId"] = packageId;
    req["rechargeSource"] = source;
    const Json::Value reply = Call("/api/recharge/pay", req);
    ASSERT_TRUE(reply["success"].asBool()) << reply.toStyledString();
    PayOnCheckout(http, reply["data"]["url"].asString());
  }
  // An amount chosen on the deposit page and paid: the page names where its payment starts.
  void PayOnDepositPage(httplib::Client& http, const std::string& page, int amount) {
    std::smatch pay;
    ASSERT_TRUE(std::regex_search(page, pay, std::regex(R"re(data-pay="([^"]*)")re"))) << "the page starts no payment";
    auto started = http.Get(Unescape(pay[1].str()) + "&amount=" + std::to_string(amount));
    ASSERT_TRUE(started);
    ASSERT_EQ(started->status, 302) << started->body;
    PayOnCheckout(http, started->get_header_value("Location"));
  }
  static std::string Unescape(std::string text) {
    for (size_t at; (at = text.find("&amp;")) != std::string::npos;) text.replace(at, 5, "&");
    return text;
  }
  // The vouchers the wallet lists that it did not list before the step: (title, amount) each.
  using Vouchers = std::vector<std::pair<std::string, std::string>>;
  Vouchers NewVouchers(const std::function<void()>& step) {
    std::set<std::string> known;
    const Json::Value before = Call("/api/user/voucher/wallet/v2");
    for (const Json::Value& v : before["data"]["limitCredits"]) known.insert(v["voucherId"].asString());
    step();
    Vouchers added;
    const Json::Value after = Call("/api/user/voucher/wallet/v2");
    for (const Json::Value& v : after["data"]["limitCredits"])
      if (!known.count(v["voucherId"].asString())) added.emplace_back(v["title"].asString(), v["amount"].asString());
    return added;
  }
  Json::Value ReceiveGift(std::int64_t id) {
    Json::Value req;
    req["welfareKey"] = "WF-DAY-1";
    req["id"] = static_cast<Json::Int64>(id);
    return Call("/api/welfare/receive/every/day/reward", req);
  }
  std::vector<Json::Value> GiftsOffered() {
    std::vector<Json::Value> gifts;
    const Json::Value reply = Call("/api/user/voucher/list/v2");
    for (const Json::Value& g : reply["data"]["balances"])
      if (g["type"].asInt() == 3) gifts.push_back(g);
    return gifts;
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
  EXPECT_EQ(Task(1, "T-12")["taskStatus"].asString(), "1") << "the day's check-in waits for today's, not for trades";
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

// Each deposit offer, wherever the trader reads it, books the bonus it names when its deposit is
// paid the way that place pays it; a deposit short of the offer's amount earns none.
TEST_F(OfferRoutes, EveryDepositOfferBooksTheBonusItNames) {
  ASSERT_TRUE(b->Start());
  httplib::Client http("127.0.0.1", b->ApiPort());
  const std::regex terms(R"re(Deposit \$([0-9]+),? (?:and )?get \$([0-9]+))re");

  // The order panel's welcome gift, paid through the payment dialog, once.
  std::vector<Json::Value> gifts = GiftsOffered();
  ASSERT_EQ(gifts.size(), 1u);
  const Json::Value gift = gifts[0];
  std::smatch said;
  const std::string remark = gift["remark"].asString();
  ASSERT_TRUE(std::regex_search(remark, said, terms)) << remark;
  EXPECT_EQ(said[1].str(), gift["rechargeAmount"].asString()) << "the gift says the deposit it asks";
  EXPECT_EQ(said[2].str(), gift["amount"].asString()) << "the gift says the bonus it shows";
  Booked booked = Booking([&] {
    PayPackage(http, gift["rechargeAmount"].asString(), gift["packageId"].asString(), gift["rechargeSource"].asString());
  });
  EXPECT_DOUBLE_EQ(booked.deposit, std::stod(said[1].str()));
  EXPECT_EQ(booked.bonuses, std::vector<std::string>{said[2].str()}) << "the welcome gift";
  EXPECT_TRUE(GiftsOffered().empty()) << "a welcome gift taken is offered no more";
  booked = Booking([&] { PayPackage(http, gift["rechargeAmount"].asString(), gift["packageId"].asString()); });
  EXPECT_TRUE(booked.bonuses.empty()) << "the welcome gift is given once";

  // The wallet's offers, each paid through the payment dialog, and one paid short.
  const Json::Value offers = Call("/api/user/voucher/wallet/v2")["data"]["activityCredits"];
  ASSERT_GT(offers.size(), 0u);
  for (const Json::Value& offer : offers) {
    const std::string title = offer["title"].asString();
    ASSERT_TRUE(std::regex_search(title, said, terms)) << title;
    ASSERT_EQ(said[1].str(), offer["amount"].asString()) << title;
    booked = Booking([&] { PayPackage(http, offer["amount"].asString(), offer["packageId"].asString()); });
    EXPECT_EQ(booked.bonuses, std::vector<std::string>{said[2].str()}) << title;
    booked = Booking([&] { PayPackage(http, "1", offer["packageId"].asString()); });
    EXPECT_DOUBLE_EQ(booked.deposit, 1);
    EXPECT_TRUE(booked.bonuses.empty()) << title << ", paid with $1";
  }

  // The welfare centre's deposit bonus, paid on the deposit page its button opens.
  auto benefit = http.Get("/pages/benefit");
  ASSERT_TRUE(benefit && benefit->status == 200);
  const std::string card = benefit->body.substr(benefit->body.find("Deposit bonus"));
  std::vector<std::pair<int, std::string>> promised;  // deposit, bonus
  for (std::sregex_iterator it(card.begin(), card.end(), terms), end; it != end; ++it)
    promised.emplace_back(std::stoi((*it)[1].str()), (*it)[2].str());
  if (std::regex_search(card, said, std::regex(R"re(\$([0-9]+) or more adds ([0-9]+)%)re")))
    promised.emplace_back(std::stoi(said[1].str()), std::to_string(std::stoi(said[1].str()) * std::stoi(said[2].str()) / 100));
  ASSERT_FALSE(promised.empty()) << "the deposit bonus names no terms";
  std::smatch opens;
  ASSERT_TRUE(std::regex_search(card, opens, std::regex(R"re(openTab\('[^']*(/pages/deposit[^']*)'\))re")));
  auto depositPage = http.Get(opens[1].str());
  ASSERT_TRUE(depositPage && depositPage->status == 200);
  for (const auto& promise : promised) {
    const int deposit = promise.first;
    const std::string& bonus = promise.second;
    booked = Booking([&] { PayOnDepositPage(http, depositPage->body, deposit); });
    EXPECT_DOUBLE_EQ(booked.deposit, deposit);
    EXPECT_EQ(booked.bonuses, std::vector<std::string>{bonus}) << "the welfare centre's deposit of $" << deposit;
  }

  // The deposit page shows each amount with the bonus it brings, the package it was opened for
  // first, and books what it shows.
  struct PageCase {
    const char* query;
    int deposit;
    const char* bonus;  // empty: none
  };
  const PageCase pageCases[] = {
      {"?rechargeSource=pc_account", 100, "10"},
      {"?rechargeSource=pc_account", 1000, "75"},
      {"?rechargeSource=pc_wallet&packageId=PKG-W-500", 100, ""},
      {"?rechargeSource=pc_wallet&packageId=PKG-W-500", 500, "75"},
      {"?rechargeSource=pc_wallet&packageId=PKG-W-100", 500, "10"},
  };
  for (const PageCase& c : pageCases) {
    auto page = http.Get(std::string("/tovrapcstatic/deposit.html") + c.query);
    ASSERT_TRUE(page && page->status == 302);
    page = http.Get(page->get_header_value("Location"));
    ASSERT_TRUE(page && page->status == 200) << c.query;
    const std::string shown = "$" + std::to_string(c.deposit) + (*c.bonus ? std::string(" + $") + c.bonus + " bonus" : "") + "<";
    EXPECT_NE(page->body.find(shown), std::string::npos) << c.query << " shows no " << shown;
    booked = Booking([&] { PayOnDepositPage(http, page->body, c.deposit); });
    EXPECT_DOUBLE_EQ(booked.deposit, c.deposit) << c.query;
    EXPECT_EQ(booked.bonuses, *c.bonus ? std::vector<std::string>{c.bonus} : std::vector<std::string>{})
        << c.query << ", $" << c.deposit;
    std::string source;
    b->WithApiState([&](broker::BrokerState& s) { source = s.payments.back().rechargeSource; });
    EXPECT_NE(std::string(c.query).find(source), std::string::npos) << "the payment keeps where it started";
  }
  b->Stop();
}

// The weekly task to read a market analysis is done when the trader opens one of the analyses
// the stand-in serves: not by the list of them, nor by an address that serves none.
TEST_F(OfferRoutes, ReadingAnAnalysisCompletesTheWeeklyReadingTask) {
  ASSERT_TRUE(b->Start());
  httplib::Client http("127.0.0.1", b->ApiPort());
  const auto read = [&](const std::string& path, int status) {
    auto got = http.Get(path);
    ASSERT_TRUE(got);
    ASSERT_EQ(got->status, status) << path;
  };
  const Json::Value list = Call("/api/information/analysis")["data"]["list"];
  ASSERT_GT(list.size(), 0u);
  const std::string url = list[0u]["url"].asString();
  const std::string article = url.substr(url.find("/pages/"));
  const auto sub = [&] {
    const Json::Value weekly = Task(2, "T-21");
    for (const Json::Value& sub : weekly["combinationList"])
      if (sub["id"].asString() == "T-21-4") return sub["taskStatus"].asString();
    ADD_FAILURE() << "no reading task";
    return std::string();
  };
  struct Step {
    const char* what;
    std::function<void()> act;
    const char* status;
  };
  const Step steps[] = {
      {"the list of analyses fetched", [] {}, "1"},
      {"an analysis that does not exist", [&] { read("/pages/analysis/1", 404); }, "1"},
      {"an analysis read", [&] { read(article, 200); }, "0"},
      {"the reward claimed", [&] { ASSERT_TRUE(Claim("T-21-4")); }, "2"},
      {"another analysis read", [&] { read(article, 200); }, "2"},
  };
  for (const Step& s : steps) {
    s.act();
    EXPECT_EQ(sub(), s.status) << s.what;
  }
  b->Stop();
}

// Each reward the stand-in announces is in the wallet once it is received: the amount the reply
// tells, on the account signed in, and once however often it is asked again.
TEST_F(OfferRoutes, EveryRewardReceivedIsInTheWalletOnce) {
  const auto checkIn = [this] { return Call("/api/user/sign/insert"); };
  const auto claim = [this](const char* id) {
    return [this, id] {
      Json::Value req;
      req["taskId"] = id;
      return Call("/api/user/task/insert/reward", req);
    };
  };
  const auto makeUp = [this] {
    Json::Value req;
    req["sort"] = 6;
    req["answer"] = 2;
    return Call("/api/user/sign/insert/answer", req);
  };
  // A cycle at its last day, every day before it checked in but the one given.
  const auto lastDay = [](int missed, int today) {
    return [missed, today](broker::BrokerState& s) {
      for (auto& d : s.signDays) d.status = 1;
      s.signToday = 6;
      s.signDays[6].status = today;
      if (missed >= 0) s.signDays[static_cast<size_t>(missed)].status = 2;
    };
  };
  struct Case {
    const char* what;
    std::function<void(broker::BrokerState&)> setUp;
    std::function<Json::Value()> receive;
    const char* told;  // the reply's "amount"; null: the reply tells none
    Vouchers booked;
    bool againRefused;
  };
  const Case cases[] = {
      {"a check-in", [](broker::BrokerState&) {}, checkIn, "0.5", {{"Check-in credit", "0.50"}}, true},
      {"a check-in the server keeps open", [](broker::BrokerState& s) { s.signStaysOpen = true; }, checkIn, "0.5",
       {{"Check-in credit", "0.50"}}, false},
      {"the seventh day in a row", lastDay(-1, 0), checkIn, "1", {{"Check-in credit", "1.00"}, {"Check-in streak", "5.00"}},
       true},
      {"a missed day made up", [](broker::BrokerState&) {}, makeUp, nullptr, {{"Check-in credit", "0.30"}}, true},
      {"a missed day made up at the end of the cycle", lastDay(5, 1), makeUp, nullptr,
       {{"Check-in credit", "0.80"}, {"Check-in streak", "5.00"}}, true},
      {"a task's reward", [](broker::BrokerState&) {}, claim("T-1"), "2", {{"Task reward", "2.00"}}, true},
      {"a combined task's share", [](broker::BrokerState&) {}, claim("T-21-2"), "0.75", {{"Task reward", "0.75"}}, true},
      {"the daily gift's chosen voucher", [](broker::BrokerState&) {}, [this] { return ReceiveGift(801); }, nullptr,
       {{"Trading voucher", "5.00"}}, true},
      {"the daily gift taken whole", [](broker::BrokerState& s) { s.welfareGift.selectType = 1; },
       [this] { return ReceiveGift(803); }, nullptr, {{"Trading voucher", "5.00"}, {"Fee voucher", "2.00"}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();  // a broker of its own
    b->WithApiState(c.setUp);
    Json::Value reply;
    const Vouchers first = NewVouchers([&] { reply = c.receive(); });
    ASSERT_TRUE(reply["success"].asBool()) << reply.toStyledString();
    EXPECT_EQ(first, c.booked);
    if (c.told) {
      EXPECT_EQ(reply["data"]["amount"].asString(), c.told);
      ASSERT_FALSE(first.empty());
      EXPECT_EQ(std::stod(first[0].second), std::stod(c.told)) << "the reply tells what was booked";
    }
    const Vouchers again = NewVouchers([&] { reply = c.receive(); });
    EXPECT_EQ(!reply["success"].asBool(), c.againRefused) << reply.toStyledString();
    EXPECT_TRUE(again.empty()) << "booked twice";
  }
}

// The task badge shows after "$" what the rewards waiting to be claimed add up to (a combined
// task's waiting shares included), and claiming them all books that much and hides it.
TEST_F(OfferRoutes, TheTaskBadgeIsTheAmountWaitingAndClaimingItAllBooksThatMuch) {
  const auto badge = [this] { return Call("/api/user/task/unReceive/credit")["data"]["taskAmount"].asString(); };
  struct Step {
    const char* what;
    std::function<void()> act;
    const char* badge;
  };
  const Step steps[] = {
      // A profile ($2) and a first trade ($5) done, gold and silver traded (two $0.75 shares).
      {"the demo account as the stand-in starts", [] {}, "8.50"},
      {"today's check-in ($0.50)", [&] { ASSERT_TRUE(Call("/api/user/sign/insert")["success"].asBool()); }, "9.00"},
      {"the profile's reward claimed", [&] { ASSERT_TRUE(Claim("T-1")); }, "7.00"},
      {"a weekly share claimed", [&] { ASSERT_TRUE(Claim("T-21-2")); }, "6.25"},
      {"the day's third trade ($1)", [&] {
         for (int i = 0; i < 2; ++i) ASSERT_TRUE(MarketOrder("EURUSD")["success"].asBool());
       }, "7.25"},
  };
  for (const Step& s : steps) {
    s.act();
    EXPECT_EQ(badge(), s.badge) << s.what;
  }
  // Every reward the task centre offers to claim, claimed.
  double booked = 0;
  const Vouchers vouchers = NewVouchers([&] {
    for (int type : {0, 1, 2}) {
      Json::Value req;
      req["taskType"] = type;
      const Json::Value reply = Call("/api/user/task/select/type", req);
      for (const Json::Value& t : reply["data"]["infoList"]) {
        if (t["taskStatus"].asString() != "0") continue;
        if (t["combinationList"].empty()) {
          EXPECT_TRUE(Claim(t["id"].asString())) << t["id"];
          continue;
        }
        for (const Json::Value& sub : t["combinationList"])
          if (sub["taskStatus"].asString() == "0") {
            EXPECT_TRUE(Claim(sub["id"].asString())) << sub["id"];
          }
      }
    }
  });
  for (const auto& v : vouchers) booked += std::stod(v.second);
  EXPECT_NEAR(booked, 7.25, 1e-9) << "the badge said $7.25 waited";
  EXPECT_EQ(badge(), "0") << "nothing waits: the badge is hidden";
}

// The daily gift's deposit reward is an offer of the account's own in the wallet: paid, it books
// its bonus and leaves; the broker's offers stay.
TEST_F(OfferRoutes, TheDailyGiftsDepositRewardIsAnOfferThatPaysItsBonusOnce) {
  ASSERT_TRUE(b->Start());
  httplib::Client http("127.0.0.1", b->ApiPort());
  const auto offers = [this] {
    std::vector<std::string> titles;
    const Json::Value wallet = Call("/api/user/voucher/wallet/v2");
    for (const Json::Value& o : wallet["data"]["activityCredits"])
      titles.push_back(o["title"].asString() + "|" + o["amount"].asString() + "|" + o["packageId"].asString());
    return titles;
  };
  const std::vector<std::string> before = offers();
  ASSERT_TRUE(ReceiveGift(802)["success"].asBool());
  std::vector<std::string> after = offers();
  ASSERT_EQ(after.size(), before.size() + 1);
  const std::string gifted = after.back();
  EXPECT_EQ(gifted.substr(0, gifted.rfind('|')), "Deposit $100, get $10|100");
  const std::string packageId = gifted.substr(gifted.rfind('|') + 1);
  Booked booked = Booking([&] { PayPackage(http, "100", packageId); });
  EXPECT_EQ(booked.bonuses, std::vector<std::string>{"10"});
  EXPECT_EQ(offers(), before) << "the gift went once paid";
  booked = Booking([&] { PayPackage(http, "100", packageId); });
  EXPECT_TRUE(booked.bonuses.empty()) << "a second deposit named the gift again";
  b->Stop();
}

// The check-in cycle follows the market's days: today moves on each day, a day left open is
// missed, the cycle starts again after its seventh day, and seven days in a row pay the streak's
// voucher. The daily check-in task waits for today's check-in, every day.
TEST_F(OfferRoutes, TheCheckInCycleFollowsTheMarketsDaysAndItsStreakCanBeReached) {
  const auto nextDay = [this] { b->WithState([](broker::Market& m, broker::Book&) { m.Step(m.NowMs() + kDayMs); }); };
  const auto checkIn = [this] { ASSERT_TRUE(Call("/api/user/sign/insert")["success"].asBool()); };
  const auto cycle = [this] {
    std::string statuses;
    int today = -1;
    const Json::Value days = Call("/api/user/sign/select")["data"]["modelList"];
    for (Json::ArrayIndex i = 0; i < days.size(); ++i) {
      statuses += std::to_string(days[i]["status"].asInt());
      if (days[i]["isToday"].asString() == "1") today = static_cast<int>(i);
    }
    return std::make_pair(today, statuses);
  };
  struct Step {
    const char* what;
    std::function<void()> act;
    int today;
    const char* statuses;  // 0 open, 1 checked in, 2 missed
    const char* task;      // the daily check-in task's status
  };
  const Step steps[] = {
      {"the demo account as the stand-in starts", [] {}, 3, "1120000", "1"},
      {"today's check-in", checkIn, 3, "1121000", "0"},
      {"the reward claimed", [this] { ASSERT_TRUE(Claim("T-12")); }, 3, "1121000", "2"},
      {"the next day", nextDay, 4, "1121000", "1"},
      {"a day left open, then the next", nextDay, 5, "1121200", "1"},
      {"checked in, then the last day", [&] {
         checkIn();
         nextDay();
       }, 6, "1121210", "1"},
      {"the last day checked in", checkIn, 6, "1121211", "0"},
      {"a new cycle after the seventh day", nextDay, 0, "0000000", "1"},
  };
  for (const Step& s : steps) {
    s.act();
    EXPECT_EQ(cycle(), std::make_pair(s.today, std::string(s.statuses))) << s.what;
    EXPECT_EQ(Task(1, "T-12")["taskStatus"].asString(), s.task) << s.what;
  }
  const Vouchers week = NewVouchers([&] {
    for (int day = 0; day < 7; ++day) {
      if (day > 0) nextDay();
      checkIn();
    }
  });
  EXPECT_EQ(cycle(), std::make_pair(6, std::string("1111111")));
  const Vouchers streak = {{"Check-in streak", "5.00"}};
  EXPECT_TRUE(std::search(week.begin(), week.end(), streak.begin(), streak.end()) != week.end())
      << "seven days in a row pay the streak's voucher";
  EXPECT_EQ(std::count_if(week.begin(), week.end(), [](const auto& v) { return v.first == "Check-in streak"; }), 1);
}

}  // namespace
