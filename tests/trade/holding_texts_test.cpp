// Display texts: the money rule, dashes for absent values, stops shown only with a distance,
// voucher losses and the quick positions' outcome amount.
#include <gtest/gtest.h>

#include "tests/quote/QuoteWindowEnv.h"
#include "trade/CTradeCatalogMgr.h"
#include "trade/HoldingTexts.h"

namespace {

using namespace holding_text;

TEST(HoldingTexts, MoneyRule) {
  struct Case {
    const char* text;
    const wchar_t* money;
    const wchar_t* orDash;
  } cases[] = {
      {"12.5", L"$12.5", L"$12.5"}, {"-12.5", L"-$12.5", L"-$12.5"}, {"0", L"$0", L"$0"},
      {"-0.5", L"-$0.5", L"-$0.5"}, {"", L"$", L"-"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Money(c.text), c.money) << c.text;
    EXPECT_EQ(MoneyOrDash(c.text), c.orDash) << c.text;
  }
  TradeAccount a;
  EXPECT_EQ(BalanceText(a), L"$");
  EXPECT_EQ(QuickMarginText(a), L"$0");
  a.marginRatio = "35.2";
  EXPECT_EQ(MarginRatioText(a), L"35.2%");
}

TEST(HoldingTexts, PositionProfitAndStops) {
  PositionHoldModelV2 p;
  p.realTimeProfitLoss = "-3.20";
  EXPECT_EQ(ProfitLossText(p), L"-$3.20");
  EXPECT_FALSE(IsVoucherLoss(p));
  p.voucherType = 1;
  EXPECT_EQ(ProfitLossText(p), L"$0.00") << "a voucher-funded loss is not the trader's";
  EXPECT_TRUE(IsVoucherLoss(p));
  p.realTimeProfitLoss = "-";
  EXPECT_EQ(ProfitLossText(p), L"-");
  p.realTimeProfitLoss = "4.10";
  EXPECT_EQ(ProfitLossText(p), L"$4.10");

  p.stopLoss = "1.1900";
  p.stopLossPoint = 0;
  EXPECT_EQ(StopLossText(p), L"-") << "no distance: no stop, whatever the price text";
  p.stopLossPoint = 100;
  EXPECT_EQ(StopLossText(p), L"1.1900");
  p.deferred = "";
  EXPECT_EQ(DeferredText(p), L"-");
  p.fee = "-1";
  EXPECT_EQ(FeeText(p), L"$-1") << "fees take the plain dollar prefix";
  p.type = "1";
  EXPECT_EQ(TypeText(p), L"3_4") << "the broker's type 1 is a buy";
  p.type = "2";
  EXPECT_EQ(TypeText(p), L"3_5");
}

TEST(HoldingTexts, QuickOutcomeFollowsTheMoneyRule) {
  struct Case {
    const char* changePoint;
    const char* loss;
    const char* profit;
    const wchar_t* text;
  } cases[] = {
      {"-12.0", "-5", "8", L"-$5"},
      {"3.0", "-5", "8", L"$8"},
      {"-12.0", "5", "8", L"$5"},  // a loss amount sent without its sign stays an amount
      {"", "-5", "8", L"$8"},
      {"-12.0", "", "8", L"$"},  // a position listed without its loss amount
      {"3.0", "-5", "", L"$"},
      // At the opening price an expiry hands the stake back: neither the loss nor the win.
      {"0.0", "-50.00", "42.50", L"$0.00"},
      {"-0.0", "-50.00", "42.50", L"$0.00"},
      {"0.1", "-50.00", "42.50", L"$42.50"},
      {"-0.1", "-50.00", "42.50", L"-$50.00"},
  };
  for (const Case& c : cases) {
    PositionHoldModelQuick q;
    q.changePoint = c.changePoint;
    q.stopLossAmount = c.loss;
    q.stopProfitAmount = c.profit;
    EXPECT_EQ(OutcomeAmountText(q), c.text) << c.changePoint << " " << c.loss;
  }
  PositionHoldModelQuick q;
  EXPECT_EQ(StopLossPriceText(q), L"-");
  q.buyType = 1;
  EXPECT_EQ(BuyTypeText(q), L"3_5");
}

TEST(HoldingTexts, HistoryCloseTypesAndCounts) {
  QuickHistoryModel h;
  h.closeType = 4;
  EXPECT_EQ(CloseTypeText(h), L"3_12");
  h.closeType = 5;
  EXPECT_EQ(CloseTypeText(h), L"3_11");
  h.closeType = 1;
  EXPECT_EQ(CloseTypeText(h), L"");
}

// The volume is the lots a holding stands for (the volume option's lots per unit times the
// units), the quantity its units: one 2-lot position reads "2.00 lots" and "2", never "1.00 lot"
// and "2 lots", and one lot is never "1 lots".
TEST(HoldingTexts, VolumeIsTheLotsAndQuantityTheUnits) {
  quotetest::FreshKit();
  struct Case {
    const char* weight;
    int units;
    const char* unit;
    const wchar_t* volume;
    const wchar_t* quantity;
  } cases[] = {
      {"1.00", 2, "lot", L"2.00 lots", L"2"},   {"1.00", 1, "lot", L"1.00 lot", L"1"},
      {"0.01", 3, "lot", L"0.03 lots", L"3"},   {"0.1", 10, "lot", L"1.00 lot", L"10"},
      {"0.001", 5, "lot", L"0.005 lots", L"5"}, {"100", 2, "oz", L"200.00 oz", L"2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.weight) + " x " + std::to_string(c.units));
    // Open positions and their history carry the units as text, pending orders as a number.
    auto check = [&](auto record, auto units) {
      record.weight = c.weight;
      record.orderNumber = units;
      record.unit = c.unit;
      EXPECT_EQ(WeightText(record), c.volume);
      EXPECT_EQ(OrderNumberText(record), c.quantity);
    };
    check(PositionHoldModelV2{}, std::to_string(c.units));
    check(PositionHistoryModel{}, std::to_string(c.units));
    check(EntrustHoldModel{}, c.units);
  }
}

TEST(TradeCatalog, FindTradeSymbolAndCloseTimes) {
  std::vector<TradeSymbol> symbols;
  ASSERT_TRUE(ReadTradeSymbols(
      R"([{"code":"EURUSD","onePip":"0.0001","closeTimes":[{"start":1700000000999,"end":1700003600500}]},
          {"code":"EURUSD","onePip":"0.01"}])",
      &symbols));
  ASSERT_EQ(symbols[0].closeTimes.size(), 1u);
  EXPECT_EQ(symbols[0].closeTimes[0].start, 1700000000u) << "milliseconds kept as whole seconds below";
  EXPECT_EQ(symbols[0].closeTimes[0].end, 1700003600u);
  EXPECT_FALSE(ReadTradeSymbols(R"([{"code":5}])", &symbols)) << "a bad record refuses the list";

  CTradeCatalogMgr catalog;
  catalog.SetTradeSymbols(symbols);
  EXPECT_EQ(catalog.FindTradeSymbol("EURUSD").onePip, "0.0001") << "a code listed twice gives the first";
  for (const char* absent : {"", "GBPUSD"}) {
    TradeSymbol none = catalog.FindTradeSymbol(absent);
    EXPECT_TRUE(none.code.empty() && none.plSymbol.empty() && none.reverse == 0 && none.closeTimes.empty());
  }

  ReminderSetting r;
  r.pointListStr = "1,,5,";
  EXPECT_EQ(GetReminderPointList(r), (std::vector<std::u16string>{u"1", u"5"}));
}

}  // namespace
