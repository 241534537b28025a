// Instrument id ranges and the integer price scale.
#include <gtest/gtest.h>

#include "quote/CGoodsManagerNew.h"
#include "quote/GoodsFieldId.h"
#include "quote/PriceScale.h"

namespace {

// The scale is 10 to the power of the ask's decimals: 150.123 has three, giving 1000. The power
// stops at ten, so twelve decimals give 10000000000, which needs the 64-bit type.
TEST(PriceScale, FollowsTheAskDecimals) {
  CGoodsManagerNew catalog;
  const struct {
    int32_t id;
    const char* ask;
    int64_t scale;
    const char* what;
  } cases[] = {
      {100001, "1.08543", 100000, "five decimals"},
      {100002, "150.123", 1000, "three"},
      {100003, "105", 1, "none"},
      {100004, "0.123456", 1000000, "six decimals keep their precision"},
      {100005, "65432.1234567", 10000000, "seven"},
      {100006, "0.000000000001", 10000000000, "twelve are capped at ten"},
  };
  // The catalogue is filled completely before the first scale is read, so a lookup must find its
  // own id among the others.
  for (const auto& c : cases) catalog.GetGoods(c.id, 1)->SetValue(c.ask, GoodsFieldId::kAsk);
  for (const auto& c : cases) EXPECT_EQ(GetPriceScale(static_cast<uint32_t>(c.id), catalog), c.scale) << c.what;
}

TEST(PriceScale, AnUnknownIdCountsOneDecimalAndCreatesNothing) {
  CGoodsManagerNew catalog;
  // The fallback of one decimal gives the scale 10 on the next line. The final count shows that
  // neither lookup added an entry for the unknown id.
  EXPECT_EQ(GetGoodsDecimals(424242, catalog), 1);
  EXPECT_EQ(GetPriceScale(424242, catalog), 10);
  EXPECT_EQ(catalog.Count(), 0u);
}

TEST(PriceScale, IdRanges) {
  // The rows sit at or near the edges: 4609999 still belongs to B and 4610000 to neither group.
  // 4000000000 is above the signed 32-bit maximum of 2147483647, so ids must be compared as
  // unsigned.
  const struct {
    uint32_t id;
    bool a, b, kind35;
  } cases[] = {
      {4000000, true, false, false},  {4010000, false, true, false}, {4020000, true, false, false},
      {4300000, true, false, false},  {4310000, false, true, false}, {4609999, false, true, false},
      {4610000, false, false, false}, {3000001, false, false, true}, {5999999, false, false, true},
      {4000000000u, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsCodeGroupA(c.id), c.a) << c.id;
    EXPECT_EQ(IsCodeGroupB(c.id), c.b) << c.id;
    EXPECT_EQ(IsMarketKind3Or5(c.id), c.kind35) << c.id;
  }
}

}  // namespace
