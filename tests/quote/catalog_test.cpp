// The catalogue: look-ups by id and by code, lists, neighbours, and its fill from a product list.
#include <gtest/gtest.h>

#include "quote/CGoodsManagerNew.h"
#include "quote/GoodsFieldId.h"
#include "quote/GoodsModels.h"

namespace {

using namespace GoodsFieldId;

// Builds an instrument in the two steps the look-up tests rely on: the flag 1 makes GetGoods
// create a missing id, then the fields are set through the returned pointer. The name goes into
// kName, which the catalogue matches as the primary code, and the code into kCode, the secondary
// one. An id that already exists gives back the same object, so its fields would be overwritten.
IGoods* Add(CGoodsManagerNew& catalog, int32_t id, const char* name, const char* code, int32_t type = 1) {
  IGoods* g = catalog.GetGoods(id, 1);
  g->SetValue(name, kName);
  g->SetValue(code, kCode);
  g->SetType(type);
  return g;
}

TEST(Catalog, GetGoodsCreatesOnceAndKeepsIdOrder) {
  CGoodsManagerNew catalog;
  // With 0 as second argument GetGoods only looks up; the count of zero afterwards proves that the
  // miss inserted nothing.
  EXPECT_EQ(catalog.GetGoods(100003, 0), nullptr) << "never created";
  EXPECT_EQ(catalog.Count(), 0u);
  // Created in the order 3, 1, 2, so that creation order and id order differ and the list check
  // below can tell them apart.
  IGoods* c = catalog.GetGoods(100003, 1);
  IGoods* a = catalog.GetGoods(100001, 1);
  IGoods* b = catalog.GetGoods(100002, 1);
  EXPECT_EQ(catalog.GetGoods(100003, 1), c) << "the same object the second time";
  EXPECT_EQ(c->GetId(), 100003);
  std::vector<IGoods*> all;
  catalog.GetGoodsList(all, 0);
  EXPECT_EQ(all, (std::vector<IGoods*>{a, b, c}));
  EXPECT_EQ(catalog.GetGoods(100002, 0), b);
}

TEST(Catalog, ListsAllOrOneGroup) {
  CGoodsManagerNew catalog;
  // Starts with a stray element, so the check fails if the list is merely left untouched instead
  // of cleared.
  std::vector<IGoods*> out{nullptr};
  catalog.GetGoodsList(out, 0);
  EXPECT_TRUE(out.empty()) << "an empty catalogue gives an empty list";
  IGoods* fx1 = Add(catalog, 100001, "EURUSD", "EURUSD", 1);
  IGoods* metal = Add(catalog, 200001, "XAUUSD", "XAUUSD", 2);
  IGoods* fx2 = Add(catalog, 100002, "GBPUSD", "GBPUSD", 1);
  // The filter is the type set by Add, with 0 meaning every group. The same vector is reused from
  // call to call, so each call has to replace the earlier result.
  catalog.GetGoodsList(out, 1);
  EXPECT_EQ(out, (std::vector<IGoods*>{fx1, fx2}));
  catalog.GetGoodsList(out, 2);
  EXPECT_EQ(out, (std::vector<IGoods*>{metal}));
  catalog.GetGoodsList(out, 7);
  EXPECT_TRUE(out.empty());
}

TEST(Catalog, FindByCodeSkipsInnerBlanksAndPrefersThePrimaryCode) {
  CGoodsManagerNew catalog;
  IGoods* eurusd = Add(catalog, 100001, "EURUSD", "EURUSD.c");
  // The text XTIUSD is this instrument's secondary code and the next one's primary code. This one
  // has the lower id, so a single pass that tested both codes of each instrument in turn would
  // wrongly stop here.
  IGoods* oil = Add(catalog, 500001, "USOIL", "XTIUSD", 5);
  IGoods* shadow = Add(catalog, 500002, "XTIUSD", "XTI.spot", 5);
  const struct {
    const char16_t* code;
    IGoods* expected;
    const char* what;
  } cases[] = {
      {u"EURUSD", eurusd, "primary code"},
      {u"EUR USD", eurusd, "inner blank skipped"},
      {u" EURUSD", eurusd, "leading blank skipped"},
      {u"EURUSD ", nullptr, "a trailing blank does not match"},
      {u"eurusd", nullptr, "case counts"},
      {u"EURUSD.c", eurusd, "secondary code"},
      {u"USOIL", oil, "primary code of an instrument whose codes differ"},
      {u"XTIUSD", shadow, "a primary code wins over another's secondary code"},
      {u"XTI.spot", shadow, "secondary code"},
      {u"", nullptr, "empty code"},
      {u"GBPUSD", nullptr, "unknown"},
  };
  for (const auto& c : cases) EXPECT_EQ(catalog.FindGoods(c.code), c.expected) << c.what;
  EXPECT_EQ(catalog.FindGoodsA("XTIUSD"), shadow);
  EXPECT_EQ(catalog.FindGoodsA(""), nullptr);
  EXPECT_EQ(CGoodsManagerNew().FindGoods(u"EURUSD"), nullptr) << "empty catalogue";
}

TEST(Catalog, FindByCodeFollowsCodesChangedAfterTheFirstLookUp) {
  CGoodsManagerNew catalog;
  IGoods* g = Add(catalog, 100001, "EURUSD", "EURUSD");
  // This look-up has to come before the changes below: anything the catalogue remembers from it
  // would then be out of date.
  ASSERT_EQ(catalog.FindGoodsA("EURUSD"), g);
  // Only the primary code changes; kCode still holds EURUSD, which is why the old text keeps
  // finding the instrument.
  g->SetValue("EURUSD.m", kName);
  EXPECT_EQ(catalog.FindGoodsA("EURUSD.m"), g);
  EXPECT_EQ(catalog.FindGoodsA("EURUSD"), g) << "still found by its secondary code";
  IGoods* late = Add(catalog, 100002, "GBPUSD", "GBPUSD");
  EXPECT_EQ(catalog.FindGoodsA("GBPUSD"), late) << "an instrument added later is found";
}

TEST(Catalog, NeighboursWrapAroundAndSkipHighMarketsBackwards) {
  CGoodsManagerNew catalog;
  // The market is the id divided by 100000000, so 100001 is in market 0 and 600000001 in market 6.
  // In id order the ring is A, B, HI, C.
  IGoods* a = Add(catalog, 100001, "A", "A");
  IGoods* b = Add(catalog, 100002, "B", "B");
  IGoods* hi = Add(catalog, 600000001, "HI", "HI");  // market 6
  IGoods* c = Add(catalog, 700000001, "C", "C");     // market 7
  const struct {
    int32_t id;
    IGoods* prev;
    IGoods* next;
    const char* what;
  } cases[] = {
      {100002, a, hi, "middle"},
      {100001, b, b, "first: backwards wraps to the last market-5-or-lower"},
      {700000001, b, a, "last: forwards wraps to the first"},
      {600000001, b, c, "backwards skips nothing below; forwards takes any market"},
      {42, b, a, "unknown id: from the ends"},
  };
  // Going back from 700000001 passes HI, since market 6 is above 5, and lands on B. Going back
  // from 100001 wraps to the end, passes C and HI, and also lands on B. Forwards there is no such
  // limit, so B is followed by HI.
  for (const auto& t : cases) {
    EXPECT_EQ(catalog.GetPrevGoods(t.id), t.prev) << t.what;
    EXPECT_EQ(catalog.GetNextGoods(t.id), t.next) << t.what;
  }
  CGoodsManagerNew empty;
  EXPECT_EQ(empty.GetPrevGoods(1), nullptr);
  EXPECT_EQ(empty.GetNextGoods(1), nullptr);
}

TEST(Catalog, AloneInItsMarketAnInstrumentIsItsOwnNeighbour) {
  CGoodsManagerNew catalog;
  IGoods* only = Add(catalog, 100001, "A", "A");
  EXPECT_EQ(catalog.GetPrevGoods(100001), only);
  EXPECT_EQ(catalog.GetNextGoods(100001), only);
  // Stepping back from 100001 now wraps onto 900000001 first, passes it because of its market, and
  // comes round to the starting instrument.
  Add(catalog, 900000001, "Z", "Z");
  EXPECT_EQ(catalog.GetPrevGoods(100001), only) << "market 9 is never a previous instrument";
}

// Prices are quoted text while types and flags are numbers, as the reader demands. The data also
// holds a key the reader has to ignore, a product without webName, and an escaped letter that is
// left for the JSON parser to decode.
constexpr char kProductList[] = R"([
  {"excode":"FX","exchangeName":"Forex","type":1,"codeList":[
    {"excode":"FX","code":"EURUSD","name":"EURUSD","tradeFlag":1,"margin":"0.00012","mp":"0.01",
     "sell":"1.08555","buy":"1.08567","last_close":"1.08543","startTime":0,"endTime":0,"id":1,
     "webName":"Euro / US Dollar","plSymbol":"ignored"},
    {"excode":"FX","code":"GBPUSD","name":"GBPUSD","tradeFlag":0,"margin":"-0.00020","mp":"-0.02",
     "sell":"1.26980","buy":"1.26995","last_close":"1.27000","startTime":1700000000,"endTime":1800000000,"id":2}]},
  {"excode":"ENERGY","exchangeName":"\u00c9nergie","type":5,"codeList":[
    {"excode":"ENERGY","code":"XTIUSD","name":"USOIL","tradeFlag":1,"margin":"0.35","mp":"0.45",
     "sell":"78.85","buy":"78.90","last_close":"78.50","startTime":0,"endTime":0,"id":3,"webName":"US Crude Oil"}]}
])";

// An id is the group's type times 100000 plus the position counted from 1: the second product of
// type 1 becomes 100002, the first of type 5 becomes 500001. The "id" values in the list play no
// part.
TEST(Catalog, FillFromTheProductListNumbersByGroupAndPosition) {
  std::vector<ExchangeModel> groups;
  ASSERT_TRUE(ReadExchangeModels(kProductList, &groups));
  CGoodsManagerNew catalog;
  const std::vector<ExchangeGroup> records = FillCatalog(groups, catalog);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].type, 1);
  EXPECT_EQ(records[0].name, "Forex");
  EXPECT_EQ(records[0].ids, (std::vector<int32_t>{100001, 100002}));
  EXPECT_EQ(records[1].ids, (std::vector<int32_t>{500001}));

  IGoods* gbp = catalog.GetGoods(100002, 0);
  ASSERT_NE(gbp, nullptr);
  EXPECT_EQ(gbp->GetName(), "GBPUSD");
  EXPECT_EQ(gbp->GetTradeFlag(), 0);
  EXPECT_EQ(gbp->GetType(), 1);
  // The list's "sell" price becomes the bid and "buy" the ask; "margin" and "mp" become the change
  // and its percentage. The texts are kept as sent, including trailing zeros.
  EXPECT_EQ(gbp->GetText(kBid), u"1.26980");
  EXPECT_EQ(gbp->GetText(kAsk), u"1.26995");
  EXPECT_EQ(gbp->GetText(kChange), u"-0.00020");
  EXPECT_EQ(gbp->GetText(kChangePercent), u"-0.02");
  // The bid of 1.26980 is below the last close of 1.27000, and the change is negative as well.
  EXPECT_EQ(gbp->Format(kBid).color, kColorDown);
  EXPECT_EQ(gbp->productStartTime, 1700000000);
  EXPECT_EQ(gbp->productEndTime, 1800000000);
  EXPECT_TRUE(gbp->GetWebNameText().empty()) << "a product without webName has an empty web name";

  // Found by its secondary code, because the list's "name", here USOIL, is what fills the primary
  // one.
  IGoods* oil = catalog.FindGoodsA("XTIUSD");
  ASSERT_NE(oil, nullptr);
  EXPECT_EQ(oil->GetId(), 500001);
  EXPECT_EQ(oil->GetText(kGroupName), u"\u00C9nergie");
  EXPECT_EQ(oil->GetDecimals(), 2);

  // A second fill (sign-in, language change) updates the same instruments.
  FillCatalog(groups, catalog);
  EXPECT_EQ(catalog.Count(), 3u);
  // The pointer has to stay the same, not just the count, so that holders of an IGoods* can keep
  // it across a refill.
  EXPECT_EQ(catalog.GetGoods(500001, 0), oil);
}

TEST(Catalog, ProductListReaderRefusesOtherShapesWhole) {
  const struct {
    const char* text;
    bool ok;
    const char* what;
  } cases[] = {
      {"[]", true, "empty array"},
      {R"([{"type":1}])", true, "a group without products"},
      {R"({"type":1})", false, "an object, not an array"},
      {R"([1,2])", false, "elements that are not objects"},
      {R"([{"type":"1"}])", false, "a number sent as text"},
      {R"([{"type":1,"codeList":{}}])", false, "codeList not an array"},
      {R"([{"type":1,"codeList":[{"sell":1.2}]}])", false, "a price sent as a number"},
      {"not json", false, "garbage"},
      {"", false, "empty text"},
  };
  for (const auto& c : cases) {
    // One default element is put in beforehand, so a failed read that cleared or extended the
    // output would show up in the size check.
    std::vector<ExchangeModel> out{ExchangeModel{}};
    EXPECT_EQ(ReadExchangeModels(c.text, &out), c.ok) << c.what;
    if (!c.ok) {
      EXPECT_EQ(out.size(), 1u) << c.what << ": a failed read leaves the output alone";
    }
  }
}

TEST(Catalog, AreaCodesReadAsTheSameRecordsTheStoreKeeps) {
  std::vector<AreaCodeModel> codes;
  ASSERT_TRUE(ReadAreaCodeModels(
      R"([{"areaCode":"GB","countryId":44,"countryName":"United Kingdom","telCode":"+44","x":1}])", &codes));
  ASSERT_EQ(codes.size(), 1u);
  EXPECT_EQ(codes[0].countryId, 44);
  EXPECT_EQ(codes[0].telCode, "44") << "the calling code is kept as its digits";
  // A known key with the wrong type fails the read, whereas the unknown key "x" above was simply
  // passed over.
  EXPECT_FALSE(ReadAreaCodeModels(R"([{"countryId":"44"}])", &codes));
}

}  // namespace
