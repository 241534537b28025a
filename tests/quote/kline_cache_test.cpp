// The K-line cache: bars stored by (code, period, start), read back with their previous close.
#include <gtest/gtest.h>

#include "base/KLinePeriod.h"
#include "quote/CKLineCache.h"
#include "tests/net/api_fixture.h"

namespace {

// Builds the response by hand, so StoreBars can be tested with chosen data and no server.
XResponse Reply(const std::string& dataJson) {
  XResponse r;
  r.SetData(dataJson);
  return r;
}

// Prices are written as quoted text and times as numbers, the form StoreBars reads. The end is 60
// seconds after the start whatever the period: a start of 120 gives an end of 180. The decimals of
// a bar come from its price text, so "1.2" has one.
std::string Bar(const char* o, const char* h, const char* l, const char* c, int64_t u) {
  return std::string(R"({"o":")") + o + R"(","h":")" + h + R"(","l":")" + l + R"(","c":")" + c + R"(","u":)" +
         std::to_string(u) + R"(,"e":)" + std::to_string(u + 60) + "}";
}

// Bars are handed to the cache through StoreBars and read back with LoadBars, so these tests need
// no broker.
class KLineCache : public ::testing::Test {
 protected:
  void SetUp() override { cache.CreateTable(); }
  // Starts from an empty vector, so the first bar returned has no earlier close to follow. The
  // test of appended bars calls LoadBars directly for that reason.
  std::vector<KData> Load(const std::string& code, int32_t period) {
    std::vector<KData> bars;
    cache.LoadBars(code, period, bars);
    return bars;
  }
  // Must stay declared before cache, which takes its address: members are built in this order and
  // destroyed in the reverse one.
  XHttpClient client;
  CKLineCache cache{&client};
};

TEST_F(KLineCache, StoredBarsComeBackInStartOrderWithPreviousCloses) {
  // The later bar, starting at 120, is given first, so the order checked below must come from the
  // cache and not from the reply.
  ASSERT_TRUE(cache.StoreBars("EURUSD", kPeriodMin1,
                              Reply("[" + Bar("1.1", "1.3", "1.0", "1.2", 120) + "," +
                                    Bar("1.0", "1.2", "0.9", "1.1", 60) + "]")));
  const auto bars = Load("EURUSD", kPeriodMin1);
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_EQ(bars[0].start, 60);
  EXPECT_EQ(bars[0].end, 120);
  EXPECT_DOUBLE_EQ(bars[0].open, 1.0);
  EXPECT_DOUBLE_EQ(bars[0].high, 1.2);
  EXPECT_DOUBLE_EQ(bars[0].low, 0.9);
  EXPECT_DOUBLE_EQ(bars[0].close, 1.1);
  EXPECT_DOUBLE_EQ(bars[0].prevClose, 1.1) << "the first bar's previous close is its own close";
  EXPECT_DOUBLE_EQ(bars[1].prevClose, 1.1) << "then the bar before's close";
  EXPECT_EQ(bars[1].GetCloseText(), u"1.2") << "texts follow the stored decimals";
}

TEST_F(KLineCache, SameBarTwiceKeepsOneRowWithTheLaterPrices) {
  // Both replies use the same code, period and start, 600. The second one overwrites the first, so
  // the close goes from 1.5 to 2.5 and the high from 2 to 3.
  cache.StoreBars("XAUUSD", kPeriodHr4, Reply("[" + Bar("1", "2", "0.5", "1.5", 600) + "]"));
  cache.StoreBars("XAUUSD", kPeriodHr4, Reply("[" + Bar("1", "3", "0.5", "2.5", 600) + "]"));
  const auto bars = Load("XAUUSD", kPeriodHr4);
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_DOUBLE_EQ(bars[0].close, 2.5);
  EXPECT_DOUBLE_EQ(bars[0].high, 3);
}

TEST_F(KLineCache, RepliesThatAreNotBarLists) {
  EXPECT_FALSE(cache.StoreBars("EURUSD", kPeriodMin1, Reply("null"))) << "no completion for a null data";
  EXPECT_FALSE(cache.StoreBars("EURUSD", kPeriodMin1, XResponse())) << "nor for a failed transfer";
  EXPECT_TRUE(Load("EURUSD", kPeriodMin1).empty());

  // Of the starts 60, 120, 180 and 240, the bar at 180 has no close. Reading stops there, so two
  // bars are stored, and the call still returns true.
  const std::string third = R"({"o":"1","h":"1","l":"1","u":180,"e":240})";  // no "c"
  EXPECT_TRUE(cache.StoreBars("EURUSD", kPeriodMin1,
                              Reply("[" + Bar("1", "2", "0", "1", 60) + "," + Bar("1", "2", "0", "1", 120) + "," +
                                    third + "," + Bar("1", "2", "0", "1", 240) + "]")));
  EXPECT_EQ(Load("EURUSD", kPeriodMin1).size(), 2u) << "bars before a malformed one stay, none after it";
}

TEST_F(KLineCache, PeriodsAndCodesAreKeptApart) {
  // Each lookup that follows differs from this row in the period or in the code alone, so both
  // must be part of the key.
  cache.StoreBars("EURUSD", kPeriodMin5, Reply("[" + Bar("1", "2", "0", "1", 300) + "]"));
  EXPECT_TRUE(Load("EURUSD", kPeriodMin1).empty()) << "a period never requested";
  EXPECT_TRUE(Load("GBPUSD", kPeriodMin5).empty());
  EXPECT_EQ(Load("EURUSD", kPeriodMin5).size(), 1u);
}

TEST_F(KLineCache, BarsAppendedToHeldOnesFollowTheLastHeldClose) {
  cache.StoreBars("EURUSD", kPeriodDay, Reply("[" + Bar("1", "2", "0", "1.5", 86400) + "]"));
  std::vector<KData> bars;
  KData held;
  // The stored bar closes at 1.5, so a previous close of 1.25 can only come from the held bar.
  // LoadBars adds to the vector without clearing it.
  held.close = 1.25;
  bars.push_back(held);
  cache.LoadBars("EURUSD", kPeriodDay, bars);
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_DOUBLE_EQ(bars[1].prevClose, 1.25);
}

TEST_F(KLineCache, CreatingTheTableTwiceIsHarmless) {
  // SetUp has already made the table, so this is the second call, and storing must still work
  // after it.
  cache.CreateTable();
  cache.StoreBars("EURUSD", kPeriodMin1, Reply("[" + Bar("1", "2", "0", "1", 60) + "]"));
  EXPECT_EQ(Load("EURUSD", kPeriodMin1).size(), 1u);
}

// Separate from the fixture above because these requests go through the signed-in client and the
// relay.
class KLineCacheFromBroker : public apitest::ApiTest {};

TEST_F(KLineCacheFromBroker, RequestedBarsAreStoredThenTheCallerIsCalled) {
  CKLineCache cache(client_.get());
  cache.CreateTable();
  bool done = false;
  // The callback runs after the bars are stored, so the caller can read them as soon as done is
  // set.
  cache.RequestKLine("XAUUSD", kPeriodMin15, flag_, [&] { done = true; });
  ASSERT_TRUE(PumpUntil([&] { return done; }));
  std::vector<KData> bars;
  cache.LoadBars("XAUUSD", kPeriodMin15, bars);
  ASSERT_EQ(bars.size(), 300u);
  // Starts at 1 because the first bar has no bar before it. Fifteen minutes are 900 seconds, so a
  // different step would mean a gap, a duplicate or a wrong order.
  for (std::size_t i = 1; i < bars.size(); ++i) {
    EXPECT_EQ(bars[i].start - bars[i - 1].start, 900) << i;
    EXPECT_DOUBLE_EQ(bars[i].prevClose, bars[i - 1].close) << i;
  }
  EXPECT_EQ(bars.back().decimals, 2);
  EXPECT_EQ(relay_->Last("/api/quotation/kchat")["type"], "min15");

  bool late = false;
  auto gone = std::make_shared<nbase::WeakFlag>();
  cache.RequestKLine("EURUSD", kPeriodMin1, gone, [&] { late = true; });
  // Releases the guard while the reply is still awaited. The pumping that follows gives the reply
  // time to arrive, and late must stay false.
  gone.reset();
  PumpFor(std::chrono::milliseconds(200));
  EXPECT_FALSE(late) << "a caller that has gone is not called";
}

}  // namespace
