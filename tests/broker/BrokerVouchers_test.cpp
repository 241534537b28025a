// The stand-in's vouchers as money: a market order's fee is paid by the vouchers it names or by
// the balance, never by both, and the vouchers give up only what the fee needs; the wallet, its
// totals, its histories and the account's funds then tell the same figures.
#include "tools/broker/Broker.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/AesCipher.h"
#include "base/JsonUtil.h"
#include "base/RequestEnvelope.h"
#include "tests/broker/SignedInRoutes.h"
#include "tools/broker/BrokerState.h"

namespace {

constexpr char kGeneral[] = "4294967296001";
constexpr char kGold[] = "4294967296007";   // $3, XAUUSD only
constexpr char kForex[] = "4294967296008";  // $2, EURUSD and GBPUSD

class VoucherRoutes : public SignedInRoutes {
 protected:
  VoucherRoutes() : SignedInRoutes(11) {}

  // A market order as the client sends it, paid with the vouchers named (none: from margin).
  Json::Value Order(const std::string& code, int volume, const std::string& vouchers) {
    Json::Value o;
    o["orderNumber"] = volume;
    o["productId"] = SpecOf(code, 1.0);
    o["type"] = 1;
    o["stopProfit"] = "";
    o["stopLoss"] = "";
    o["deferred"] = 1;
    o["isJuan"] = vouchers.empty() ? 0 : 1;
    o["voucherIds"] = vouchers;
    return Call("/api/trade/positions/create/V2", o);
  }
  double Balance() {
    double balance = 0;
    b->WithState([&](broker::Market&, broker::Book& book) { balance = book.GetFunds().balance; });
    return balance;
  }
  // What the wallet offers to pay with now, by wallet id (the general credit included).
  std::map<std::string, std::string> Offered() {
    std::map<std::string, std::string> left;
    const Json::Value wallet = Call("/api/user/voucher/wallet/v2")["data"];
    for (const Json::Value& v : wallet["limitCredits"])
      if (v["inUseTime"].asInt() != 0) left[v["voucherId"].asString()] = v["amount"].asString();
    left[wallet["normalCredit"]["voucherId"].asString()] = wallet["normalCredit"]["normalAmount"].asString();
    return left;
  }
};

TEST_F(VoucherRoutes, TheFeeIsPaidByVouchersOrByTheBalanceNeverBothAndOnlyWhatItNeeds) {
  struct Case {
    const char* name;
    const char* code;
    int volume;  // units of the 1-lot option: $1.50 of fee each
    std::string vouchers;
    bool placed;
    double balanceFalls;
    std::map<std::string, std::string> offeredAfter;
  };
  const Case cases[] = {
      {"the gold voucher pays the fee and keeps the rest; the general credit is not touched", "XAUUSD", 1,
       std::string(kGeneral) + "," + kGold, true, 0, {{kGeneral, "5.00"}, {kGold, "1.50"}, {kForex, "2.00"}}},
      {"a voucher bound to the code goes before the general credit, whatever the order named", "EURUSD", 1,
       std::string(kForex) + "," + kGeneral, true, 0, {{kGeneral, "5.00"}, {kGold, "3.00"}, {kForex, "0.50"}}},
      {"one voucher short of the fee, the next one pays the rest", "XAUUSD", 3, std::string(kGold) + "," + kGeneral,
       true, 0, {{kGeneral, "3.50"}, {kForex, "2.00"}}},
      {"vouchers that do not cover the fee pay nothing, and nor does the balance", "XAUUSD", 3, kGold, false, 0,
       {{kGeneral, "5.00"}, {kGold, "3.00"}, {kForex, "2.00"}}},
      {"without vouchers the balance pays", "XAUUSD", 2, "", true, 3.0,
       {{kGeneral, "5.00"}, {kGold, "3.00"}, {kForex, "2.00"}}},
  };
  for (const Case& c : cases) {
    SetUp();
    const double before = Balance();
    const Json::Value reply = Order(c.code, c.volume, c.vouchers);
    EXPECT_EQ(reply["success"].asBool(), c.placed) << c.name << ": " << reply.toStyledString();
    EXPECT_NEAR(before - Balance(), c.balanceFalls, 1e-9) << c.name;
    EXPECT_EQ(Offered(), c.offeredAfter) << c.name;
  }
}

TEST_F(VoucherRoutes, AfterASpendTheWalletItsTotalsHistoriesAndTheFundsAgree) {
  ASSERT_TRUE(Order("XAUUSD", 1, std::string(kGeneral) + "," + kGold)["success"].asBool());

  // Spendable now: the general credit, what is left of the gold voucher and the forex voucher;
  // the voucher whose validity has not begun is not money yet.
  EXPECT_EQ(Call("/api/user/account/info")["data"]["voucherAmount"].asString(), "8.50");
  const Json::Value amounts = Call("/api/user/voucher/amounts")["data"];
  EXPECT_EQ(amounts["active"].asString(), "8.50");
  EXPECT_EQ(amounts["used"].asString(), "1.50");
  EXPECT_EQ(amounts["expire"].asString(), "0.00");

  // The received history lists what the totals count, the gold voucher with its remainder.
  Json::Value page;
  page["page"] = 1;
  page["pageSize"] = 50;
  page["type"] = 0;
  double received = 0;
  std::string goldLeft;
  const Json::Value rows = Call("/api/user/voucher/receive/history", page)["data"];
  for (const Json::Value& row : rows) {
    received += std::strtod(row["amount"].asCString(), nullptr);
    if (row["type"].asString() == "Gold voucher") goldLeft = row["availableAmount"].asString();
  }
  EXPECT_DOUBLE_EQ(received, 8.50 + 1.50) << "total received is what is listed";
  EXPECT_EQ(goldLeft, "1.50");

  const Json::Value used = Call("/api/user/voucher/used/history", page)["data"];
  ASSERT_EQ(used.size(), 1u) << "one voucher paid";
  EXPECT_EQ(used[0u]["usedAmount"].asString(), "1.50");
  EXPECT_EQ(used[0u]["contactCode"].asString(), "XAUUSD");

  // Vouchers paid its fee, and that costs the trader nothing; the position itself is the
  // trader's, so it is not marked as a voucher's.
  const Json::Value hold = Call("/api/trade/positions/hold/list")["data"]["holdList"][0u];
  EXPECT_EQ(hold["isJuan"].asInt(), 0);
  EXPECT_EQ(hold["voucherType"].asInt(), 0);
  EXPECT_EQ(hold["fee"].asString(), "1.50");
  EXPECT_EQ(hold["plFeeAmount"].asString(), hold["realTimeProfitLoss"].asString());
}

// Whoever bore a loss, the history and the balance say the same: a position whose fee vouchers
// paid loses the trader's money and is not marked as a voucher's; a trial order that a
// registration voucher paid for is marked, and its loss leaves the balance alone.
TEST_F(VoucherRoutes, AClosedLossIsTheTradersUnlessAVoucherPaidForThePosition) {
  struct Case {
    const char* name;
    bool trial;  // a registration voucher's trial order, else a market order whose fee vouchers pay
    const char* isJuan;
  };
  const Case cases[] = {{"fee paid by vouchers", false, "0"}, {"trial order on a voucher", true, "1"}};
  for (const Case& c : cases) {
    SetUp();
    const double before = Balance();
    Json::Value reply;
    if (c.trial) {
      Json::Value o;
      o["productId"] = SpecOf("XAUUSD", 1.0);
      o["type"] = 1;
      o["orderNumber"] = 1;
      o["voucherIds"].append("TV-100");
      reply = Call("/api/trade/positions/regvoucher/create", o);
    } else {
      reply = Order("XAUUSD", 1, std::string(kGeneral) + "," + kGold);
    }
    ASSERT_TRUE(reply["success"].asBool()) << c.name << ": " << reply.toStyledString();
    EXPECT_NEAR(Balance(), before, 1e-9) << c.name << ": the balance paid a fee";
    const Json::Value held = Call("/api/trade/positions/hold/list")["data"];
    ASSERT_EQ(held["holdList"].size(), 1u) << c.name;
    // A buy closes at the bid: at once, it has lost the spread.
    const double floating = std::stod(held["holdList"][0u]["realTimeProfitLoss"].asString());
    ASSERT_LT(floating, 0) << c.name;
    EXPECT_EQ(held["plAmount"].asString(), c.trial ? "0.00" : held["holdList"][0u]["realTimeProfitLoss"].asString())
        << c.name << ": the account's floating result";

    Json::Value close;
    close["orderId"] = reply["data"]["orderId"];
    const Json::Value closed = Call("/api/trade/positions/close/V2", close)["data"];
    const double lost = before - Balance();
    const Json::Value history = Call("/api/trade/positions/history/list")["data"];
    ASSERT_EQ(history["orders"].size(), 1u) << c.name;
    const Json::Value& row = history["orders"][0u];
    EXPECT_EQ(row["isJuan"].asString(), c.isJuan) << c.name;
    const double result = std::stod(row["profitLoss"].asString());
    EXPECT_LT(result, 0) << c.name << ": the record keeps what the market did";
    EXPECT_NEAR(lost, c.trial ? 0 : -result, 0.005) << c.name << ": the balance and the history disagree";
    EXPECT_NEAR(std::stod(history["profitLoss"].asString()), -lost, 0.005) << c.name << ": the list's total";
    EXPECT_NEAR(std::stod(closed["profitLoss"].asString()), -lost, 0.005) << c.name << ": the close reply";
  }
}

}  // namespace
