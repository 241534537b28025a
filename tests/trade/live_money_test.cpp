// The account's money at the quotes held now: the floating profit is what the position rows
// tell at those quotes (a voucher-funded loss as nothing, a position the catalogue cannot price
// at the broker's figure), and equity, free margin and margin ratio move with it.
#include <gtest/gtest.h>

#include "base/UserDataMgr.h"
#include "tests/trade/TradeTestGoods.h"
#include "trade/CPositionDataMgr.h"
#include "trade/CTradeCatalogMgr.h"
#include "trade/LiveMoney.h"

namespace {

PositionHoldModelV2 Held(int64_t id, const char* code, const char* type, const char* open, const char* yk,
                         const char* units, const char* brokerProfit) {
  PositionHoldModelV2 p;
  p.orderId = id;
  p.code = code;
  p.type = type;
  p.createPrice = open;
  p.yk = yk;
  p.orderNumber = units;
  p.realTimeProfitLoss = brokerProfit;
  return p;
}

TradeSymbol Symbol(const char* code, const char* onePip) {
  TradeSymbol s;
  s.code = code;
  s.onePip = onePip;
  return s;
}

class LiveMoney : public ::testing::Test {
 protected:
  void SetUp() override {
    AddTestGoods(701, "LMEUR", "1.10150", "1.10170");
    AddTestGoods(702, "LMXAU", "2000.50", "2001.00");
    AddTestGoods(703, "LMGBP", "1.29880", "1.29900");
    CTradeCatalogMgr::Instance().SetTradeSymbols(
        {Symbol("LMEUR", "0.0001"), Symbol("LMXAU", "0.01"), Symbol("LMGBP", "0.0001")});
    PositionHoldModelV2 voucherLoss = Held(2, "LMXAU", "2", "2000.00", "1", "3", "-12.00");
    voucherLoss.voucherType = 1;
    CPositionDataMgr::Instance().Update({
        Held(1, "LMEUR", "1", "1.10000", "10", "2", "280.00"),  // 15 points up, 2 units of 10: 300.00
        voucherLoss,                                            // 100 points against: the row shows $0.00
        Held(3, "LMGBP", "2", "1.30000", "1", "1", "9.00"),     // sold 10 points above the ask: 10.00
        Held(4, "LMNONE", "1", "1.00000", "1", "1", "7.50"),    // no quote: the broker's 7.50 stays
        Held(5, "LMEUR", "1", "1.10000", "10", "1", "-"),       // the broker has no figure: none
    });
  }
  void TearDown() override {
    CPositionDataMgr::Instance().Clear();
    CTradeCatalogMgr::Instance().SetTradeSymbols({});
    CUserDataMgr::GetInstance().SetAccountBalance(TradeAccount{});
  }
};

TEST_F(LiveMoney, TheFundsAreTheRowsAtTheQuotesNow) {
  struct Case {
    const char* what;
    TradeAccount broker;
    TradeAccount expected;
  };
  TradeAccount broker;
  broker.balance = "10000.00";
  broker.plAmount = "250.00";
  broker.equity = "10250.00";
  broker.freeMargin = "9250.00";
  broker.useMargin = "1000.00";
  broker.marginRatio = "1025.00";
  broker.voucherAmount = "5";
  broker.quickMargin = "20.00";
  TradeAccount live = broker;
  live.plAmount = "317.50";
  live.equity = "10317.50";
  live.freeMargin = "9317.50";
  live.marginRatio = "1031.75";

  TradeAccount noMargin = broker;
  noMargin.useMargin = "0.00";
  noMargin.marginRatio = "0.00";
  TradeAccount noMarginLive = live;
  noMarginLive.useMargin = "0.00";
  noMarginLive.marginRatio = "0.00";

  // A broker whose free margin counts more than equity less margin keeps that difference.
  TradeAccount held = broker;
  held.freeMargin = "9000.00";
  TradeAccount heldLive = live;
  heldLive.freeMargin = "9067.50";

  TradeAccount signedOut;
  signedOut.equity = "1.00";
  const Case cases[] = {
      {"the rows' sum, and what moves with it", broker, live},
      {"no margin used: no ratio to move", noMargin, noMarginLive},
      {"free margin moves by the equity's change", held, heldLive},
      {"no balance: the record as stored", signedOut, signedOut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CUserDataMgr::GetInstance().SetAccountBalance(c.broker);
    const TradeAccount now = live_money::AccountNow();
    EXPECT_EQ(now.plAmount, c.expected.plAmount);
    EXPECT_EQ(now.equity, c.expected.equity);
    EXPECT_EQ(now.freeMargin, c.expected.freeMargin);
    EXPECT_EQ(now.marginRatio, c.expected.marginRatio);
    EXPECT_EQ(now.balance, c.expected.balance);
    EXPECT_EQ(now.useMargin, c.expected.useMargin);
    EXPECT_EQ(now.voucherAmount, c.expected.voucherAmount);
    EXPECT_EQ(now.quickMargin, c.expected.quickMargin);
  }
}

TEST_F(LiveMoney, ALossMakesTheEquityFallBelowTheBalance) {
  CGoodsManagerNew::GetInstance().FindGoodsA("LMEUR")->SetValue("1.09900", GoodsFieldId::kBid);
  TradeAccount broker;
  broker.balance = "100.00";
  broker.equity = "100.00";
  CUserDataMgr::GetInstance().SetAccountBalance(broker);
  // 10 points down on 2 units of 10: -200.00; the sold pair 10.00; 7.50 unpriced.
  const TradeAccount now = live_money::AccountNow();
  EXPECT_EQ(now.plAmount, "-182.50");
  EXPECT_EQ(now.equity, "-82.50");
  CGoodsManagerNew::GetInstance().FindGoodsA("LMEUR")->SetValue("1.10150", GoodsFieldId::kBid);
}

}  // namespace
