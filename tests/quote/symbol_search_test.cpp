// The two search orders over a catalogue: the symbol box's three passes and the keyboard
// search's keyed order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QuoteWindowEnv.h"
#include "base/StrCoding.h"
#include "quote/SymbolSearch.h"

namespace {

using quotetest::AddGoods;

// Runs two symbol searches over one small catalogue and compares the order of their results. SetUp
// fills the catalogue and lists it into a vector, which the table-driven tests pass to
// FilterGoodsByPasses or SearchGoodsByPosition; Names turns the goods found into strings to
// compare. Googletest builds a new fixture for each test, so no test sees another's goods.
class SymbolSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    // Row order matters: the expected lists break ties by it. STOXX50 has "eur" only in its web
    // name, and GBPEUR has it only at position 3 of its code.
    const quotetest::Product products[] = {
        {100001, "EURUSD", "EURUSD", "Euro / US Dollar", "1.08550", "1.08560", "1.08543"},
        {100002, "GBPEUR", "GBPEUR", "Pound / Euro", "1.16", "1.17", "1.15"},
        {100003, "EURJPY", "EURJPY", "Euro / Yen", "160.1", "160.2", "160.0"},
        {100004, "EUR", "EUR", "Euro index", "98.1", "98.2", "98.0"},
        {200001, "XAUUSD", "XAUUSD", "Gold", "2300.1", "2300.5", "2290.0"},
        {200002, "STOXX50", "STOXX50", "Eurostoxx 50", "4900", "4901", "4890"},
        {300001, "BTCUSD", "BTCUSD", "Bitcoin", "65000", "65010", "64000"},
    };
    for (const auto& p : products) AddGoods(catalog, p);
    catalog.GetGoodsList(all, 0);
  }
  std::vector<std::string> Names(const std::vector<IGoods*>& list) {
    std::vector<std::string> out;
    for (IGoods* g : list) out.push_back(g->GetName());
    return out;
  }

  CGoodsManagerNew catalog;
  std::vector<IGoods*> all;
};

TEST_F(SymbolSearch, ThreePassesExactThenPrefixThenContained) {
  const struct {
    const char* text;
    std::vector<std::string> expected;
    const char* what;
  } cases[] = {
      {"eur", {"EUR", "EURUSD", "EURJPY", "GBPEUR", "STOXX50"}, "exact, prefix in catalogue order, then inside code or web name"},
      {"EUR", {"EUR", "EURUSD", "EURJPY", "GBPEUR", "STOXX50"}, "any case"},
      {"usd", {"EURUSD", "XAUUSD", "BTCUSD"}, "only contained: catalogue order"},
      {"gold", {"XAUUSD"}, "web name only"},
      {"xyz", {}, "nothing matches"},
      {"eurusd", {"EURUSD"}, "an exact match is listed once"},
  };
  // EXPECT_EQ does not stop the loop, so one run reports each failing row, named by its text.
  for (const auto& c : cases) {
    EXPECT_EQ(Names(FilterGoodsByPasses(Utf8ToWide(c.text), all)), c.expected) << c.what << " (" << c.text << ")";
  }
}

TEST_F(SymbolSearch, KeyboardOrderByFirstPosition) {
  const struct {
    const char* text;
    std::vector<std::string> expected;
    const char* what;
  } cases[] = {
      {"EUR", {"EURUSD", "EURJPY", "EUR", "STOXX50", "GBPEUR"},
       "key 0 (codes, and the web name Eurostoxx) in catalogue order, then the code at 3"},
      {"usd", {"EURUSD", "XAUUSD", "BTCUSD"}, "equal keys keep catalogue order"},
      {"o", {"GBPEUR", "XAUUSD", "STOXX50", "EURUSD", "EURJPY", "EUR", "BTCUSD"},
       "web name positions when the code lacks the text"},
      {"zz", {}, "nothing"},
  };
  // For "o", GBPEUR and XAUUSD key at 1 by web name, STOXX50 at 2 by code, the three Euro names at
  // 3 and Bitcoin at 4.
  for (const auto& c : cases) {
    EXPECT_EQ(Names(SearchGoodsByPosition(Utf8ToWide(c.text), all)), c.expected) << c.what << " (" << c.text << ")";
  }
  // Only the count is checked here, not the order.
  EXPECT_EQ(SearchGoodsByPosition(u"", all).size(), all.size()) << "an empty text lists every candidate";
}

TEST_F(SymbolSearch, CodeMatchWinsOverAnEarlierWebNameMatch) {
  CGoodsManagerNew small;
  IGoods* g = AddGoods(small, {100001, "ABCGOLD", "ABCGOLD", "Gold spot", "1", "1", "1"});
  // The code holds "gold" at 2, ahead of ABCGOLD's 3, so the expected order reverses the order of
  // adding; a web name key of 0 would put ABCGOLD first.
  IGoods* h = AddGoods(small, {100002, "XYGOLD", "XYGOLD", "Other", "1", "1", "1"});
  std::vector<IGoods*> list;
  small.GetGoodsList(list, 0);
  EXPECT_EQ(SearchGoodsByPosition(u"gold", list), (std::vector<IGoods*>{h, g}))
      << "ABCGOLD keys by its code position 3, not its web name position 0";
}

TEST(AsciiLower, OnlyLatinCapitalsChange) {
  // Ä is a capital outside ASCII and must stay as it is, like the hyphen and the digit.
  EXPECT_EQ(AsciiLower(u"AbZ-Ä1"), u"abz-Ä1");
}

}  // namespace
