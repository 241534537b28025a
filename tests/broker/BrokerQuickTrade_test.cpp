// The stand-in's quick trade: orders on the demo and the real account keep their money apart,
// positions close by themselves at their levels or when they expire, and the history pages.
#include "tools/broker/Broker.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "base/AesCipher.h"
#include "base/JsonUtil.h"
#include "base/RequestEnvelope.h"
#include "tests/broker/SignedInRoutes.h"
#include "tools/broker/BrokerState.h"
#include "tools/broker/Routes.h"

namespace {

class QuickTradeRoutes : public SignedInRoutes {
 protected:
  QuickTradeRoutes() : SignedInRoutes(3) {}

  Json::Value Order(const char* code, const char* amount, int type, bool demo) {
    Json::Value o;
    o["contract"] = code;
    o["amount"] = amount;
    o["type"] = type;
    o["simulation"] = demo ? 1 : 0;
    return Call("/api/option/order/create", o);
  }
  template <class F>
  void With(F f) {
    b->WithApiState([&](broker::BrokerState& s) { f(s); });
  }
  void SetBid(const char* code, std::int64_t points) {
    b->WithState([&](broker::Market& m, broker::Book&) { m.SetBid(code, points); });
  }

  double RealBalance() {
    double balance = 0;
    b->WithState([&](broker::Market&, broker::Book& book) { balance = book.GetFunds().balance; });
    return balance;
  }
  // Closes the open quick positions at the market's next tick: at their take profit when win,
  // else at their stop loss.
  void SettleAll(bool win) {
    With([&](broker::BrokerState& s) {
      for (broker::BrokerState::QuickPosition& p : s.quickOpen) {
        const broker::Quote* q = s.market.GetQuote(p.contract);
        const std::int64_t now = p.buyType == 2 ? q->bid : q->ask, up = p.buyType == 2 ? 1 : -1;
        (win ? p.stopProfitPoints : p.stopLossPoints) = now - (win ? up : -up);
      }
      broker::StepQuickTrade(s);
      ASSERT_TRUE(s.quickOpen.empty());
    });
  }
};

TEST_F(QuickTradeRoutes, DemoAndRealOrdersTakeTheirStakesFromTheirOwnAccount) {
  const double realBefore = RealBalance();
  ASSERT_TRUE(Order("EURUSD", "50", 2, true)["success"].asBool());
  ASSERT_TRUE(Order("EURUSD", "100", 1, false)["success"].asBool());
  double demo = 0;
  With([&](broker::BrokerState& s) { demo = s.demoBalance; });
  EXPECT_EQ(demo, 750);
  EXPECT_EQ(RealBalance(), realBefore - 100);
  EXPECT_EQ(Call("/api/option/user/simulation")["data"]["margin"].asString(), "50.00");
  const Json::Value held = Call("/api/option/hold/list")["data"];
  ASSERT_EQ(held.size(), 2u);
  EXPECT_EQ(held[0]["isTest"].asInt(), 1);
  EXPECT_EQ(held[1]["isTest"].asInt(), 0);
  EXPECT_EQ(held[1]["stopLossAmount"].asString(), "-100.00");
  EXPECT_EQ(held[1]["stopProfitAmount"].asString(), "85.00");

  struct Refusal {
    const char* name;
    const char* code;
    const char* amount;
    int type;
    bool demo;
    const char* errorCode;
  };
  With([](broker::BrokerState& s) { s.demoBalance = 40; });
  const Refusal refusals[] = {
      {"more than the demo balance", "EURUSD", "50", 2, true, "30026"},
      {"an amount not offered", "EURUSD", "75", 2, false, "30030"},
      {"no direction", "EURUSD", "10", 3, false, "30031"},
      {"a product closed for quick trade", "XNGUSD", "10", 2, false, "30012"},
      {"no such product", "ZZZUSD", "10", 2, false, "30001"},
  };
  for (const Refusal& r : refusals) {
    const Json::Value reply = Order(r.code, r.amount, r.type, r.demo);
    EXPECT_FALSE(reply["success"].asBool()) << r.name;
    EXPECT_EQ(reply["errorCode"].asString(), r.errorCode) << r.name;
  }
}

// Up and down positions close at their take profit (stake and payout back), their stop loss
// (nothing back) or at expiry (the stake back at the opening price).
TEST_F(QuickTradeRoutes, PositionsCloseAtTheirLevelsOrWhenTheyExpire) {
  With([](broker::BrokerState& s) { s.quickExpirySeconds = 3; });
  const std::int64_t open = 108500;
  struct Case {
    const char* name;
    int type;
    std::int64_t move;  // bid after opening, points from the opening price
    int closeType;
    double balance;  // demo balance after closing (800 before)
  };
  const Case cases[] = {
      {"up to its take profit", 2, 25, 4, 800 + 42.5},
      {"up to its stop loss", 2, -25, 5, 800 - 50},
      {"down to its take profit", 1, -25, 4, 800 + 42.5},
      {"down to its stop loss", 1, 25, 5, 800 - 50},
      {"expired where it opened", 2, 0, 6, 800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    With([](broker::BrokerState& s) { s.demoBalance = 800; });
    SetBid("EURUSD", open);
    ASSERT_TRUE(Order("EURUSD", "50", c.type, true)["success"].asBool());
    SetBid("EURUSD", open + c.move);
    With([&](broker::BrokerState& s) {
      // The market stands still; its clock moves a second a tick.
      for (int i = 0; i < 4 && !s.quickOpen.empty(); ++i) {
        s.market.Step(s.market.NowMs() + 1000);
        s.market.SetBid("EURUSD", open + c.move);
        broker::StepQuickTrade(s);
      }
      ASSERT_TRUE(s.quickOpen.empty());
      EXPECT_EQ(s.quickClosed.back().closeType, c.closeType);
      EXPECT_DOUBLE_EQ(s.demoBalance, c.balance);
    });
  }
}

// A down position lives on the ask, the price the client shows for it: it opens there, is valued
// there, and its stop acts when the ask reaches it, whatever the bid does.
TEST_F(QuickTradeRoutes, ADownPositionOpensIsValuedAndStoppedOnTheAsk) {
  SetBid("EURUSD", 108500);  // ask 1.08512
  const Json::Value placed = Order("EURUSD", "50", 1, true);
  ASSERT_TRUE(placed["success"].asBool());
  EXPECT_EQ(placed["data"]["createPrice"].asString(), "1.08512");
  struct Tick {
    std::int64_t bid;
    const char* price;  // as the hold list gives it; empty: closed
    const char* changePoint;
    int aboutClose;
  };
  const Tick ticks[] = {
      {108500, "1.08512", "0.0", 0},
      {108505, "1.08517", "-5.0", 0},
      {108517, "1.08529", "-17.0", 1},
      {108520, "", "", 0},  // the ask at the stop (1.08532), the bid 12 points short of it
  };
  for (const Tick& t : ticks) {
    SCOPED_TRACE(t.bid);
    With([&](broker::BrokerState& s) {
      s.market.SetBid("EURUSD", t.bid);
      broker::StepQuickTrade(s);
    });
    const Json::Value held = Call("/api/option/hold/list")["data"];
    if (!*t.price) {
      EXPECT_EQ(held.size(), 0u) << "open with its ask at the stop";
      break;
    }
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0]["stopLossPrice"].asString(), "1.08532");
    EXPECT_EQ(held[0]["currectPrice"].asString(), t.price);
    EXPECT_EQ(held[0]["changePoint"].asString(), t.changePoint);
    EXPECT_EQ(held[0]["aboutClose"].asInt(), t.aboutClose);
  }
  Json::Value demo;
  demo["simulation"] = 1;
  const Json::Value closed = Call("/api/option/history/list", demo)["data"]["orders"];
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0]["closePrice"].asString(), "1.08532") << "settled elsewhere than on its ask";
  EXPECT_EQ(closed[0]["closeType"].asInt(), 5);
  EXPECT_EQ(closed[0]["profitLoss"].asString(), "-50.00");
  EXPECT_EQ(Call("/api/option/user/simulation")["data"]["balance"].asString(), "750.00");
}

// The real account's money through a quick trade's life, as the account reply, the positions
// reply and the history tell it: the stake leaves the balance for "quickMargin" at the order, and
// the balance plus what is in quick trades always equals the start plus the history's results.
TEST_F(QuickTradeRoutes, TheRealAccountsBalanceQuickMarginAndHistoryAgree) {
  const double start = RealBalance();
  Json::Value real;
  real["simulation"] = 0;
  real["pageSize"] = 20;
  real["page"] = 1;
  struct Step {
    const char* name;
    std::function<void()> act;
    double balance, inQuickTrades;
    std::vector<std::string> history;  // newest first
  };
  const Step steps[] = {
      {"open", [&] { ASSERT_TRUE(Order("EURUSD", "50", 2, false)["success"].asBool()); }, start - 50, 50, {}},
      {"settled with a win", [&] { SettleAll(true); }, start + 42.5, 0, {"42.50"}},
      {"open again", [&] { ASSERT_TRUE(Order("XAUUSD", "25", 1, false)["success"].asBool()); }, start + 17.5, 25,
       {"42.50"}},
      {"settled with a loss", [&] { SettleAll(false); }, start + 17.5, 0, {"-25.00", "42.50"}},
  };
  char text[32];
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    for (const char* path : {"/api/user/account/info/V2", "/api/trade/positions/hold/list"}) {
      const Json::Value funds = Call(path)["data"];
      std::snprintf(text, sizeof text, "%.2f", step.balance);
      EXPECT_EQ(funds["balance"].asString(), text) << path;
      std::snprintf(text, sizeof text, "%.2f", step.inQuickTrades);
      EXPECT_EQ(funds["quickMargin"].asString(), text) << path;
    }
    const Json::Value orders = Call("/api/option/history/list", real)["data"]["orders"];
    ASSERT_EQ(orders.size(), step.history.size());
    for (Json::ArrayIndex i = 0; i < orders.size(); ++i) EXPECT_EQ(orders[i]["profitLoss"].asString(), step.history[i]);
  }
  EXPECT_EQ(Call("/api/option/user/simulation")["data"]["balance"].asString(), "800.00") << "the demo account is apart";
}

TEST_F(QuickTradeRoutes, TheHistoryPagesNewestFirstAndAnswersNewerRecords) {
  With([](broker::BrokerState& s) {
    for (int i = 0; i < 25; ++i) {
      broker::BrokerState::QuickPosition p;
      p.id = s.nextQuickId++;
      p.contract = p.contractName = "EURUSD";
      p.amount = "10";
      p.demo = i != 3;
      s.quickClosed.push_back(p);
    }
  });
  Json::Value page;
  page["pageSize"] = 10;
  page["page"] = 3;
  page["simulation"] = 1;
  page["contract"] = "";
  const Json::Value third = Call("/api/option/history/list", page)["data"];
  EXPECT_EQ(third["orders"].size(), 4u) << "24 demo records, pages of 10";
  EXPECT_EQ(third["pagerManager"]["totalPage"].asInt(), 3);
  EXPECT_EQ(third["pagerManager"]["currentPage"].asInt(), 3);
  EXPECT_EQ(third["orders"][0]["id"].asInt64(), 700005) << "the real record is not among them";
  Json::Value newer;
  newer["pageSize"] = 10;
  newer["simulation"] = 1;
  newer["contract"] = "";
  newer["startId"] = 700020;
  newer["startType"] = 1;
  const Json::Value fresh = Call("/api/option/history/list", newer)["data"]["orders"];
  ASSERT_EQ(fresh.size(), 5u);
  EXPECT_EQ(fresh[0]["id"].asInt64(), 700025);
  EXPECT_EQ(fresh[4]["id"].asInt64(), 700021);
}

}  // namespace
