// The three holdings stores: keys, filters, symbol lists, the pending orders' stop texts and
// the quick positions' repricing.
#include <gtest/gtest.h>

#include "tests/trade/TradeTestGoods.h"
#include "trade/CEntrustDataMgr.h"
#include "trade/CPositionDataMgr.h"
#include "trade/CQuickPositionDataMgr.h"
#include "trade/CTradeCalculator.h"
#include "trade/CTradeCatalogMgr.h"

namespace {

// Fills the three holdings stores with hand-built records through Update and reads them back by
// key, filter, symbol list and count. Small builders make the records, so a test spells out little
// beyond what it compares. The stores are local to the tests, while goods, trade symbols and
// products are shared by the process; the tests that need a price add goods under codes of their
// own (GBPCHF, AUDUSD, NZDUSD), which keeps one test's quotes out of another. Goods and symbols go
// in before Update, and quick positions are priced anew by Reprice.
PositionHoldModelV2 Position(int64_t id, const char* name, const char* code, const char* type) {
  PositionHoldModelV2 p;
  p.orderId = id;
  p.productName = name;
  p.code = code;
  p.type = type;
  return p;
}

// Keeps the order of the list, so comparing the ids checks the order the store returns as well as
// which records it found.
std::vector<int64_t> Ids(const std::vector<PositionPtr>& list) {
  std::vector<int64_t> ids;
  for (const PositionPtr& p : list) ids.push_back(p->orderId);
  return ids;
}

TEST(PositionStore, PositionsWithoutIdGetDescendingNegativeKeysAndRepeatedKeysKeepTheLast) {
  CPositionDataMgr store;
  PositionHoldModelV2 first = Position(7, "Gold", "XAUUSD", "2");
  PositionHoldModelV2 again = Position(7, "Gold", "XAUUSD", "1");
  // Three records without an id take the keys -1, -2 and -3 in list order, and 7 is sent twice, so
  // five records make four entries. They come back in ascending key order, which puts the last
  // placeholder first.
  store.Update({Position(0, "a", "A", "1"), first, Position(0, "b", "B", "2"), again, Position(0, "c", "C", "2")});
  std::vector<PositionPtr> all;
  store.GetPositions("", 0, all);
  EXPECT_EQ(Ids(all), (std::vector<int64_t>{-3, -2, -1, 7}));
  EXPECT_EQ(store.Find(-1)->productName, "a") << "placeholder keys follow list order";
  EXPECT_EQ(store.Find(-3)->orderId, -3) << "the record carries its key";
  EXPECT_EQ(store.Find(7)->type, "1") << "a key sent twice holds its later record";
  EXPECT_EQ(store.Count(), 4);
}

TEST(PositionStore, KeptRecordsDoNotChangeWhenTheStoreIsRefilled) {
  CPositionDataMgr store;
  store.Update({Position(5, "Gold", "XAUUSD", "2")});
  PositionPtr kept = store.Find(5);
  PositionHoldModelV2 changed = Position(5, "Gold", "XAUUSD", "2");
  changed.realTimeProfitLoss = "12.5";
  // The refill has to put a new record under key 5. Writing into the old one would change what a
  // holder of an earlier PositionPtr sees.
  store.Update({changed});
  EXPECT_TRUE(kept->realTimeProfitLoss.empty());
  EXPECT_EQ(store.Find(5)->realTimeProfitLoss, "12.5");
}

TEST(PositionStore, FiltersBySymbolNameOrCodeAndDirection) {
  CPositionDataMgr store;
  store.Update({Position(1, "Gold", "XAUUSD", "1"), Position(2, "Euro", "EURUSD", "2"),
                Position(3, "Gold", "XAUUSD", "2")});
  // An empty symbol leaves the symbol filter out, and the directions 0 and 9 both leave the
  // direction filter out. A symbol may match the name or the code, so "Gold" and "XAUUSD" find the
  // same records.
  struct Case {
    const char* symbol;
    int direction;
    std::vector<int64_t> ids;
  } cases[] = {
      {"", 0, {1, 2, 3}},   {"", 2, {2, 3}},       {"", 1, {1}},       {"Gold", 0, {1, 3}},
      {"XAUUSD", 2, {3}},   {"Silver", 0, {}},     {"", 9, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    std::vector<PositionPtr> out;
    store.GetPositions(c.symbol, c.direction, out);
    EXPECT_EQ(Ids(out), c.ids) << "symbol '" << c.symbol << "' direction " << c.direction;
  }
  // The refill replaces the whole content, so two gold positions are left and the copyId has to
  // tell them apart.
  PositionHoldModelV2 copied = Position(4, "Gold", "XAUUSD", "2");
  copied.copyId = 77;
  store.Update({Position(1, "Gold", "XAUUSD", "1"), copied});
  std::vector<PositionPtr> byCopy;
  store.GetPositionsByCopyId("Gold", 77, byCopy);
  EXPECT_EQ(Ids(byCopy), (std::vector<int64_t>{4}));
  // Emptied first, so that the 4 found above cannot be taken for a result of the next lookup.
  byCopy.clear();
  store.GetPositionsByCopyId("", 77, byCopy);
  EXPECT_TRUE(byCopy.empty()) << "copy lookups have no empty-symbol shortcut";
}

TEST(PositionStore, SymbolListsStartWithAllAndAreSortedAndDistinct) {
  CPositionDataMgr store;
  store.Update({Position(1, "b", "B2", "1"), Position(2, "a", "A1", "1"), Position(3, "b", "B2", "2")});
  std::vector<std::string> names, codes;
  store.GetSymbolNames(names);
  store.GetSymbolCodes(codes);
  EXPECT_EQ(names, (std::vector<std::string>{"3_37", "a", "b"}));
  EXPECT_EQ(codes, (std::vector<std::string>{"3_37", "A1", "B2"}));
  // The lists name "b" once, but the count takes in both positions that carry it.
  EXPECT_EQ(store.CountBySymbol("b"), 2);
  store.Clear();
  EXPECT_EQ(store.Count(), 0);
}

// Stop distances are given in points. The code doubles as the product name, so symbol name lists
// show codes for these orders.
EntrustHoldModel Order(int64_t id, const char* code, const char* type, const char* price, int sl, int tp) {
  EntrustHoldModel o;
  o.orderId = id;
  o.code = code;
  o.productName = code;
  o.type = type;
  o.entrustPrice = price;
  o.stopLossPoint = sl;
  o.stopProfitPoint = tp;
  o.stopLoss = "9.9999";  // the server's text is never shown
  o.stopProfit = "9.9999";
  o.yk = "1";
  return o;
}

TEST(EntrustStore, ComputesStopTextsFromTheOrderPrice) {
  AddTestGoods(201, "GBPCHF", "1.30000", "1.30020");
  TradeSymbol eur;
  eur.code = "GBPCHF";
  eur.onePip = "0.0001";
  CTradeCatalogMgr::Instance().SetTradeSymbols({eur});

  CEntrustDataMgr store;
  // The stop texts are there after Update alone, so the goods and the trade symbol have to be in
  // place before it.
  store.Update({Order(1, "GBPCHF", "1", "1.2000", 100, 50), Order(2, "GBPCHF", "2", "1.2000", 100, 50),
                Order(3, "GBPCHF", "1", "1.2000", 0, 0), Order(4, "GBPUSD", "1", "1.2000", 10, 10),
                Order(0, "GBPCHF", "1", "1.2000", 0, 20)});
  // A distance is multiplied by onePip and set off from the order price: 100 * 0.0001 = 0.0100
  // below 1.2000 gives a buy's stop loss of 1.19000, and 50 points above it a take profit of
  // 1.20500. The two sides are decided separately, so the last order has a dash for its stop loss
  // and a price for its take profit.
  struct Case {
    int64_t id;
    const char* stopLoss;
    const char* stopProfit;
    const char* what;
  } cases[] = {
      {1, "1.19000", "1.20500", "buy: stop below, profit above the order price"},
      {2, "1.21000", "1.19500", "sell: stop above, profit below"},
      {3, "-", "-", "no distances: dashes whatever the server sent"},
      {4, "", "", "a code without trade symbol cannot be priced"},
      {0, "-", "1.20200", "orderId 0 is an ordinary key"},
  };
  for (const Case& c : cases) {
    EntrustPtr o = store.Find(c.id);
    ASSERT_TRUE(o) << c.what;
    EXPECT_EQ(o->stopLoss, c.stopLoss) << c.what;
    EXPECT_EQ(o->stopProfit, c.stopProfit) << c.what;
  }
  std::vector<EntrustPtr> sells;
  store.GetOrders("", 2, sells);
  ASSERT_EQ(sells.size(), 1u);
  EXPECT_EQ(sells[0]->orderId, 2);
  std::vector<std::string> names;
  store.GetSymbolNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"3_37", "GBPCHF", "GBPUSD"}));
}

// In these tests buyType 1 is a down position and 2 an up one. The text "kept" marks a changePoint
// that repricing has not touched.
PositionHoldModelQuick Quick(int64_t id, int buyType, const char* open, const char* sl, const char* tp) {
  PositionHoldModelQuick q;
  q.id = id;
  q.contract = "AUDUSD";
  q.contractName = "Euro";
  q.buyType = buyType;
  q.createPrice = open;
  q.stopLossPrice = sl;
  q.stopProfitPrice = tp;
  q.changePoint = "kept";
  return q;
}

// A position is priced where its row shows it: a down position on the ask, an up one on the bid.
TEST(QuickStore, RepricesTowardsTheLevelThePriceMovesTo) {
  IGoods* eur = AddTestGoods(301, "AUDUSD", "1.10400", "1.10420");
  TradeProduct product;
  // One point is a price distance of 0.0001, so a move of 0.0040 reads as 40.0 points.
  product.pointStep = "0.0001";
  CTradeCalculator::Instance().SetProduct("AUDUSD", product);

  struct Case {
    const char* what;
    int buyType;
    const char* bid;
    const char* ask;
    const char* changePoint;
    int progress;
    int aboutClose;
  } cases[] = {
      {"down position losing: 80% of the way to the stop", 1, "1.10380", "1.10400", "-40.0", 80, 0},
      {"down position losing more: about to close", 1, "1.10390", "1.10410", "-41.0", 82, 1},
      {"down position winning: towards the take profit", 1, "1.09930", "1.09950", "5.0", 5, 0},
      {"down position under its opening price on the bid, over it on the ask", 1, "1.09990", "1.10010", "-1.0", 2, 0},
      {"up position winning", 2, "1.10500", "1.10520", "50.0", 50, 0},
      {"up position losing", 2, "1.09550", "1.09570", "-45.0", 90, 1},
  };
  for (const Case& c : cases) {
    CQuickPositionDataMgr store;
    // The stop loss lies 50 points against the position and the take profit 100 points in its
    // favour. Progress is the share of the way to the level the price moves to: -40.0 is 40/50 =
    // 80%, while 5.0 is 5/100 = 5%. At 80 the position is not yet about to close, at 82 it is.
    store.Update({Quick(1, c.buyType, "1.1000", c.buyType == 1 ? "1.1050" : "1.0950",
                        c.buyType == 1 ? "1.0900" : "1.1100")});
    // The quotes change after Update, so it is Reprice that has to bring the new price into the
    // record.
    eur->SetValue(c.bid, GoodsFieldId::kBid);
    eur->SetValue(c.ask, GoodsFieldId::kAsk);
    store.Reprice();
    QuickPositionPtr q = store.Find(1);
    EXPECT_EQ(q->changePoint, c.changePoint) << c.what;
    EXPECT_EQ(q->progress, c.progress) << c.what;
    EXPECT_EQ(q->aboutClose, c.aboutClose) << c.what;
  }
}

TEST(QuickStore, PositionsWithoutAWayToTheirLevelHaveNoProgress) {
  AddTestGoods(302, "NZDUSD", "1.10400", "1.10420");
  // With a point of 1.0 the changes are tiny: the down position is priced on the ask, 1.1000 -
  // 1.10420 = -0.0042, which one decimal shows as "-0.0".
  struct Case {
    const char* what;
    PositionHoldModelQuick q;
    const char* changePoint;  // the change is priced all the same (one point is 1.0 here)
  } cases[] = {
      {"stop loss equal to the opening price", Quick(1, 1, "1.1000", "1.1000", "1.0900"), "-0.0"},
      {"take profit equal to the opening price", Quick(1, 2, "1.1000", "1.0950", "1.1000"), "0.0"},
  };
  for (auto& c : cases) {
    CQuickPositionDataMgr store;
    // Quick fills in AUDUSD, which may already have a product with a smaller point from the
    // repricing test.
    c.q.contract = "NZDUSD";
    store.Update({c.q});
    store.Reprice();
    EXPECT_EQ(store.Find(1)->changePoint, c.changePoint) << c.what;
    // The way from the opening price to the level is zero here, so there is nothing to take a
    // share of.
    EXPECT_EQ(store.Find(1)->progress, 0) << c.what;
    EXPECT_EQ(store.Find(1)->aboutClose, 0) << c.what;
  }
  CQuickPositionDataMgr store;
  PositionHoldModelQuick unknown = Quick(2, 1, "1.1000", "1.1050", "1.0900");
  unknown.contract = "NOPE";
  store.Update({unknown});
  store.Reprice();
  EXPECT_EQ(store.Find(2)->changePoint, "kept") << "an instrument the catalogue lacks is not repriced";
}

TEST(QuickStore, IdsCountsAndDemoFilter) {
  CQuickPositionDataMgr store;
  PositionHoldModelQuick demo = Quick(3, 2, "1", "0.9", "1.1");
  demo.isTest = 1;
  PositionHoldModelQuick noProduct = Quick(1, 1, "1", "1.1", "0.9");
  // AUDUSD may have a product in the shared calculator by now, so the default point needs a
  // contract without one.
  noProduct.contract = "NOPROD";
  store.Update({noProduct, Quick(2, 2, "1", "0.9", "1.1"), demo});
  EXPECT_EQ(store.GetIds(), (std::set<int64_t>{1, 2, 3}));
  EXPECT_EQ(store.Count(false), 2);
  EXPECT_EQ(store.Count(true), 1);
  EXPECT_EQ(store.CountBySymbol("Euro", true), 1);
  std::vector<QuickPositionPtr> ups;
  // The demo position is an up position too, so the result also shows that the demo filter holds
  // together with the direction.
  store.GetPositions(false, "", 2, ups);
  ASSERT_EQ(ups.size(), 1u);
  EXPECT_EQ(ups[0]->id, 2);
  EXPECT_EQ(store.Find(1)->pointStepValue, 1.0) << "no product: one point is 1.0";
  store.Clear();
  EXPECT_EQ(store.Count(false), 0);
  EXPECT_EQ(store.GetIds().size(), 3u) << "clearing keeps the ids of the last refill";
}

}  // namespace
