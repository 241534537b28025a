// The stop-loss / take-profit calculator: points, price and amount into each other, for both
// sides of a buy and a sell, and the inputs it must refuse rather than divide by.
#include <gtest/gtest.h>

#include "tests/trade/TradeTestGoods.h"
#include "trade/CTradeCalculator.h"

namespace {

// One row of the CalcRisk table: what the trader typed, the trade it belongs to, and what must
// come out. Refused rows expect 7 points, the value the loop seeds before the call, so an
// untouched count can be told from a computed one.
struct Case {
  const char* what;
  bool isBuy;
  bool stopLossSide;
  int32_t field;
  const char* pointsText;  // points, price or profit text as typed
  double number;           // the typed number (points for field 1)
  int mode;
  // Mode 2 ignores this text and measures from the live quote even when a base is given.
  const char* base;        // base price text ("" = live quote)
  uint32_t volume;
  const char* yk;
  // expected
  bool ok;
  int32_t points;
  // Not compared on rows that type a price, nor on refused rows, so the table leaves it empty
  // there.
  const char* priceText;
  const char* profitText;
};

class Calculator : public ::testing::Test {
 protected:
  // The two texts are bid and ask, in that order. A point is 0.0001, so 100 points move EURUSD by
  // 0.0100: a buy stop from the ask 1.20020 lands on 1.19020.
  void SetUp() override {
    AddTestGoods(101, "EURUSD", "1.20000", "1.20020");
    AddTestGoods(102, "USDJPY", "150.000", "150.020");
    AddTestGoods(103, "XAUUSD", "2000.00", "2000.50");
    symbol_.code = "EURUSD";
    symbol_.onePip = "0.0001";
  }
  TradeSymbol symbol_;
};

// Amount is points x yk x volume: 100 x 0.5 x 2 gives 100.000, and typing 50 with the same yk and
// volume gives 50 / (2 x 0.5) = 50 points. A typed price of 1.19004 against 1.2000 is 99.6 points;
// the count rounds to 100 while the amount keeps 99.600.
TEST_F(Calculator, TurnsOneFormIntoTheOtherTwo) {
  const Case cases[] = {
      {"buy stop loss 100 points below the ask", true, true, CALC_POINTS, "100", 100, 0, "", 1, "1", true, 100,
       "1.19020", "100.000"},
      {"buy stop loss from a given base", true, true, CALC_POINTS, "100", 100, 0, "1.2000", 2, "0.5", true, 100,
       "1.19000", "100.000"},
      {"sell take profit lies below the bid", false, false, CALC_POINTS, "100", 100, 0, "", 1, "1", true, 100,
       "1.19000", "100.000"},
      {"sell stop loss lies above the bid", false, true, CALC_POINTS, "100", 100, 0, "", 1, "1", true, 100,
       "1.21000", "100.000"},
      {"buy take profit lies above the base", true, false, CALC_POINTS, "50", 50, 0, "1.2000", 1, "1", true, 50,
       "1.20500", "50.000"},
      {"current-price stop ignores the base text: sell stop from the ask", false, true, CALC_POINTS, "10", 10, 2,
       "1.5000", 1, "1", true, 10, "1.20120", "10.000"},
      {"current-price stop of a buy measures from the bid", true, true, CALC_POINTS, "10", 10, 2, "1.5000", 1, "1",
       true, 10, "1.19900", "10.000"},
      {"price rounds to whole points, profit from the exact distance", true, true, CALC_PRICE, "1.19004", 1.19004, 0,
       "1.2000", 1, "1", true, 100, "", "99.600"},
      {"a price a hair beyond 100 points is 100 points, not 99", true, true, CALC_PRICE, "1.2100", 1.21, 0,
       "1.2000", 1, "1", true, -100, "", "-100.000"},
      {"sell stop loss by price", false, true, CALC_PRICE, "1.2050", 1.205, 0, "1.2000", 1, "2", true, 50, "",
       "100.000"},
      {"profit 50 with volume 2 and yk 0.5 is 50 points", true, true, CALC_PROFIT, "50", 50, 0, "1.2000", 2, "0.5",
       true, 50, "1.19500", ""},
      {"sell take profit by amount", false, false, CALC_PROFIT, "30", 30, 0, "1.2000", 3, "1", true, 10,
       "1.19900", ""},
      {"amount with volume 0 is refused", true, true, CALC_PROFIT, "50", 50, 0, "1.2000", 0, "1", false, 7, "", ""},
      {"amount with yk 0 is refused", true, true, CALC_PROFIT, "50", 50, 0, "1.2000", 1, "0", false, 7, "", ""},
      {"amount with a yk that is no number is refused", true, true, CALC_PROFIT, "50", 50, 0, "1.2000", 1, "x",
       false, 7, "", ""},
      {"an amount too large for a point count is refused", true, true, CALC_PROFIT, "1e300", 1e300, 0, "1.2000", 1,
       "1", false, 7, "", ""},
  };
  for (const Case& c : cases) {
    RiskInfo r;
    r.calcField = c.field;
    r.mode = c.mode;
    // Points rows overwrite this seed. For price and amount rows it must be replaced on success
    // and still be 7 after a refusal.
    r.points = 7;
    r.pointsText = "7";
    if (c.field == CALC_POINTS) {
      r.pointsText = c.pointsText;
      r.points = static_cast<int32_t>(c.number);
    } else if (c.field == CALC_PRICE) {
      r.priceText = c.pointsText;
      r.price = c.number;
    } else {
      r.profitText = c.pointsText;
      r.profit = c.number;
    }
    TradeProductSpec spec;
    spec.yk = c.yk;
    // CalcRisk writes into the struct it is given, so the state to compare with is copied first.
    const RiskInfo before = r;
    const bool ok = CTradeCalculator::CalcRisk(r, symbol_, spec, c.volume, c.isBuy, c.stopLossSide, c.base, false);
    EXPECT_EQ(ok, c.ok) << c.what;
    EXPECT_EQ(r.points, c.points) << c.what;
    if (!c.ok) {
      EXPECT_EQ(r.priceText, before.priceText) << c.what << ": a refused input changes nothing";
      EXPECT_EQ(r.profitText, before.profitText) << c.what;
      // The remaining checks need computed texts, which a refused row does not have.
      continue;
    }
    EXPECT_EQ(r.pointsText, std::to_string(c.points)) << c.what;
    // The typed form is an input, so only the derived ones are compared; the two conditions here
    // keep each row from checking its own typed text.
    if (c.field != CALC_PRICE) {
      EXPECT_EQ(r.priceText, c.priceText) << c.what;
    }
    if (c.field != CALC_PROFIT) {
      EXPECT_EQ(r.profitText, c.profitText) << c.what;
    }
  }
}

// A refusal returns false and leaves points and all three texts as they were. The base price is
// given as text, so the refusal is down to the symbol and not to an absent base.
TEST_F(Calculator, RefusesWhatItCannotPrice) {
  struct Refusal {
    const char* what;
    const char* code;
    const char* onePip;
    int32_t field;
  };
  const Refusal cases[] = {
      {"instrument unknown to the catalogue", "NOPE", "0.0001", CALC_POINTS},
      {"empty code", "", "0.0001", CALC_POINTS},
      {"point size 0, by price", "EURUSD", "0", CALC_PRICE},
      {"point size 0, by points", "EURUSD", "0", CALC_POINTS},
      {"point size that is no number", "EURUSD", "abc", CALC_PRICE},
      {"negative point size", "EURUSD", "-0.0001", CALC_PRICE},
  };
  for (const Refusal& c : cases) {
    TradeSymbol s;
    s.code = c.code;
    s.onePip = c.onePip;
    TradeProductSpec spec;
    spec.yk = "1";
    RiskInfo r;
    r.calcField = c.field;
    // Price and profit hold recognisable values whichever field counts as edited, so a partial
    // write before the refusal would show up.
    r.priceText = "1.1900";
    r.price = 1.19;
    r.profitText = "3";
    const RiskInfo before = r;
    EXPECT_FALSE(CTradeCalculator::CalcRisk(r, s, spec, 1, true, true, "1.2000", false)) << c.what;
    EXPECT_EQ(r.points, before.points) << c.what;
    EXPECT_EQ(r.pointsText, before.pointsText) << c.what;
    EXPECT_EQ(r.priceText, before.priceText) << c.what;
    EXPECT_EQ(r.profitText, before.profitText) << c.what;
  }
}

// Clearing the edited field differs from a refused input: the call still returns false, but the
// two other texts are emptied so that no stale figure stays beside the empty one.
TEST_F(Calculator, EmptyEditedTextClearsTheOtherTwoAndFails) {
  TradeProductSpec spec;
  spec.yk = "1";
  RiskInfo byPoints;
  byPoints.calcField = CALC_POINTS;
  byPoints.pointsText.clear();
  byPoints.priceText = "1.1";
  byPoints.profitText = "5";
  EXPECT_FALSE(CTradeCalculator::CalcRisk(byPoints, symbol_, spec, 1, true, true, "", false));
  EXPECT_TRUE(byPoints.priceText.empty() && byPoints.profitText.empty());

  RiskInfo byPrice;
  byPrice.calcField = CALC_PRICE;
  byPrice.profitText = "5";
  EXPECT_FALSE(CTradeCalculator::CalcRisk(byPrice, symbol_, spec, 1, true, true, "", false));
  EXPECT_TRUE(byPrice.pointsText.empty() && byPrice.profitText.empty());
  // The numeric count is reset along with its text; otherwise the struct would still carry points
  // that the form no longer shows.
  EXPECT_EQ(byPrice.points, 0);

  RiskInfo nothing;
  // With no field edited the call succeeds without computing, and the points text keeps the "10" a
  // new RiskInfo starts with.
  nothing.calcField = CALC_NONE;
  EXPECT_TRUE(CTradeCalculator::CalcRisk(nothing, symbol_, spec, 1, true, true, "", false));
  EXPECT_EQ(nothing.pointsText, "10") << "nothing edited: nothing changes";
}

TEST_F(Calculator, ConvertsProfitThroughThePlSymbol) {
  TradeSymbol jpy;
  jpy.code = "USDJPY";
  jpy.onePip = "0.01";
  jpy.plSymbol = "USDJPY";
  TradeProductSpec spec;
  spec.yk = "1000";
  RiskInfo r;
  r.calcField = CALC_POINTS;
  r.points = 30;
  r.pointsText = "30";
  // Sell: the rate is the bid, 150; 30 x 1000 x 1 / 150 = 200.
  ASSERT_TRUE(CTradeCalculator::CalcRisk(r, jpy, spec, 1, false, true, "150.000", false));
  // A sell's stop lies above its base: 150.000 + 30 x 0.01 = 150.300.
  EXPECT_EQ(r.priceText, "150.300");
  EXPECT_EQ(r.profitText, "200.000");

  // Reversed symbol: the amount is multiplied by the rate, and typed amounts divided by it.
  jpy.reverse = 1;
  RiskInfo back;
  back.calcField = CALC_PROFIT;
  // The way back: 4500000 / 150 = 30000, and 30000 / (1000 x 1) = 30 points.
  back.profitText = "4500000";
  back.profit = 4500000;
  ASSERT_TRUE(CTradeCalculator::CalcRisk(back, jpy, spec, 1, false, true, "150.000", false));
  EXPECT_EQ(back.points, 30);

  // Copied after reverse was set, so this symbol is a reversed one too.
  TradeSymbol dead = jpy;
  dead.plSymbol = "XAUUSD";
  // The rate is looked up by symbol name in the goods manager, so the zero has to be written
  // there. The trade is a sell, which converts at the bid.
  CGoodsManagerNew::GetInstance().FindGoodsA("XAUUSD")->SetValue("0", GoodsFieldId::kBid);
  RiskInfo zero;
  zero.calcField = CALC_POINTS;
  EXPECT_FALSE(CTradeCalculator::CalcRisk(zero, dead, spec, 1, false, true, "", false))
      << "a conversion rate of 0 cannot be divided by";
}

// An empty or unknown symbol converts at 1.0, which leaves an amount as it is. For a known one the
// flag picks the side, true for the ask and false for the bid, so 12 at the bid 1.2 becomes 14.4.
TEST_F(Calculator, RatesAndProducts) {
  EXPECT_EQ(CTradeCalculator::GetConversionRate("", true), 1.0);
  EXPECT_EQ(CTradeCalculator::GetConversionRate("NOPE", false), 1.0);
  EXPECT_DOUBLE_EQ(CTradeCalculator::GetConversionRate("EURUSD", true), 1.2002);
  EXPECT_DOUBLE_EQ(CTradeCalculator::GetConversionRate("EURUSD", false), 1.2);
  EXPECT_DOUBLE_EQ(CTradeCalculator::ConvertAmount("EURUSD", false, 12, true), 14.4);

  CTradeCalculator calc;
  EXPECT_FALSE(calc.HasProduct("EURUSD"));
  // Asking for a product that was never stored yields one with an empty code, so a caller can
  // recognise the miss.
  EXPECT_TRUE(calc.GetProduct("EURUSD").code.empty());
  TradeProduct p;
  p.code = "EURUSD";
  p.pointStep = "0.0001";
  calc.SetProduct("EURUSD", p);
  p.pointStep = "0.001";
  calc.SetProduct("EURUSD", p);
  EXPECT_TRUE(calc.HasProduct("EURUSD"));
  EXPECT_EQ(calc.GetProduct("EURUSD").pointStep, "0.001") << "a product stored again replaces the first";

  IGoods* eur = CGoodsManagerNew::GetInstance().FindGoodsA("EURUSD");
  // 10 x 2 x 6 = 120, divided by the bid 1.2 because the trade is a sell and the symbol is not
  // reversed, gives 100. Without goods, as in the next check, the product is not converted.
  EXPECT_EQ(CTradeCalculator::ProfitText(kTradeSell, 10, 2, 6, 3, false, eur), "100.000");
  EXPECT_EQ(CTradeCalculator::ProfitText(kTradeBuy, 10, 1, 1, 3, false, nullptr), "10.000");
}

// The contract margin of a volume option at the price an order fills at: the broker's figure of
// the product list (made at the list's bid) moved with the price, or kept where it cannot move.
TEST_F(Calculator, TheUnitMarginFollowsThePriceFromTheListsBid) {
  // The figure scales by fill price over list bid: 1084.98 x 1.08513 / 1.08498 = 1085.13. A fill
  // price of 0 or a list without a bid keeps the figure, and an option without a figure gives 0.
  struct Case {
    const char* what;
    const char* sell;      // the bid the product list was made at
    const char* price;     // the option's margin in that list
    const char* plSymbol;  // the symbol the profit converts at
    int reverse;
    double fillPrice;
    double margin;
  };
  const Case cases[] = {
      {"a dollar-quoted pair at a higher ask", "1.08498", "1084.98", "", 0, 1.08513, 1085.13},
      {"gold at a lower bid", "2000.00", "20.00", "", 0, 1990.00, 19.90},
      {"the dollar's own pair: its base is the account's currency", "150.000", "1000.00", "USDJPY", 0, 151.2, 1000},
      {"a cross converted through another pair still follows its own price", "0.85000", "850.00", "GBPUSD", 0, 0.86,
       860},
      {"no price to move it by", "1.08498", "1084.98", "", 0, 0, 1084.98},
      {"a list without its bid", "", "1084.98", "", 0, 1.2, 1084.98},
      {"an option without a figure", "1.08498", "", "", 0, 1.2, 0},
  };
  for (const Case& c : cases) {
    TradeProduct product;
    // The USDJPY row needs the product's code to equal its conversion symbol, which is the case
    // where the margin stays at 1000. The cross is coded differently from its GBPUSD conversion
    // symbol, so it moves: 850 x 0.86 / 0.85 = 860.
    product.code = c.plSymbol == std::string("USDJPY") ? "USDJPY" : "PAIR";
    product.sell = c.sell;
    TradeProductSpec spec;
    spec.price = c.price;
    TradeSymbol symbol;
    symbol.code = product.code;
    symbol.plSymbol = c.plSymbol;
    symbol.reverse = c.reverse;
    // The margin is a product of doubles, so it is compared with a tolerance and not for equality.
    EXPECT_NEAR(CTradeCalculator::UnitMarginAt(product, spec, symbol, c.fillPrice), c.margin, 1e-9) << c.what;
  }
}

}  // namespace
