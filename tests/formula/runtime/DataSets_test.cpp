/*
 * Tests the path of bar data from the chart's CKLineSet through a bound DataProvider to the float
 * series that formulas read. The set tests cover derived series, resizing and the sharing of
 * columns between copies. The provider tests cover lookup by name and alignment by time. The
 * registry tests cover how ids are handed out, reused, released and pinned. Providers live in a
 * registry that outlasts a single test, so tests that bind either release their id or use a key of
 * their own.
 */
#include "TestBars.h"
#include "formula/runtime/DataProvider.h"
#include "formula/runtime/FormulaRegistry.h"

namespace {

TEST(KLineSet, EmptySetGivesEmptySeriesAndNoDispStatus) {
    CKLineSet set;
    EXPECT_EQ(set.GetClose(0, 0, 0, 0, 0)->size(), 0u);
    EXPECT_EQ(set.GetHigh(0, 0, 0, 0, 0)->size(), 0u);
    EXPECT_FALSE(set.GetDispStatus(0, 0, 0, 0, 0));
}

TEST(KLineSet, TurnoverRateTreatsTinyCapitalAsZero) {
    struct {
        float capital;
        // A capital of 5e-6 still counts as zero and gives a rate of 0 instead of a huge quotient.
        // At 1e-5 the division takes place: 100 / 1e-5 is 10,000,000.
        float expected;
    } cases[] = {{0, 0}, {4e-6f, 0}, {5e-6f, 0}, {1e-5f, 100 / 1e-5f}};
    for (const auto& c : cases) {
        CKLineSet set = MakeSet({1, 2});
        set.SetCapital(c.capital);
        FloatSeries t = set.GetTurnoverRate(0, 0, 0, 0, 0, 0);
        EXPECT_FLOAT_EQ((*t)[1], c.expected) << "capital " << c.capital;
    }
}

TEST(KLineSet, BigOrderAndOrderAmountByTypeAndKind) {
    CKLineSet set = MakeSet({1, 2});
    // Kind 3 reads the figure at index 2, so 50 on bar 1 comes back as the ratio 0.5. Type 3 and
    // kind 4 are outside what the set knows and give a null series, not zeros.
    EditBar(set, 1, [](KLineBar& b) { b.orderVolume1[2] = 50; });
    EXPECT_TRUE(SeriesEq(set.GetBigOrder(1, 0, 0, 0, 0), {1, 1}));
    EXPECT_TRUE(SeriesEq(set.GetBigOrder(1, 3, 0, 0, 0), {0, 0.5f}));
    EXPECT_FALSE(set.GetBigOrder(3, 0, 0, 0, 0));
    EXPECT_FALSE(set.GetBigOrder(1, 4, 0, 0, 0));
    EXPECT_TRUE(SeriesEq(set.GetOrderAmt(2, 0, 0, 0, 0), {1000, 1000}));
}

TEST(KLineSet, DispStatusMarksVisibleRange) {
    // The end is exclusive: for 3 and 7, bar 3 gets 1 as the first visible bar and bar 6 gets 2 as
    // the last. With 3 and 4 both marks fall on bar 3 and the 1 wins. An empty range such as 5 and
    // 5 marks nothing, yet the series is still there.
    struct {
        int first, end;
        std::initializer_list<float> expected;
    } cases[] = {{3, 4, {0, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
                 {3, 7, {0, 0, 0, 1, 0, 0, 2, 0, 0, 0}},
                 {5, 5, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}};
    for (const auto& c : cases) {
        CKLineSet set = MakeSet(std::vector<float>(10, 1.0f));
        set.SetVisibleRange(c.first, c.end);
        EXPECT_TRUE(SeriesEq(set.GetDispStatus(0, 0, 0, 0, 0), c.expected)) << c.first << "," << c.end;
    }
}

TEST(KLineSet, GrowingKeepsTheVisibleRangeThePaneSetBeforeResizing) {
    CKLineSet set;
    set.Resize(50);
    set.SetCapital(3);
    set.SetVisibleRange(2, 4);  // the pane sets the range first, then resizes
    set.Resize(100);
    // Growing from 50 to 100 bars resets the capital to 0 but keeps the visible range. Shrinking
    // back to 50 below leaves the capital of 3 alone.
    EXPECT_EQ(set.GetCapitalValue(), 0);
    ASSERT_TRUE(set.GetDispStatus(0, 0, 0, 0, 0)) << "growth must not lose the visible range";
    set.SetCapital(3);
    set.Resize(50);
    EXPECT_EQ(set.GetCapitalValue(), 3);
    EXPECT_EQ(set.GetBar(0).close, 0);
}

TEST(KLineSet, TimesKeepTheirFullWidth) {
    CKLineSet set = MakeSet({1, 2, 3});
    // A float near 1.7 billion moves in steps of 128, so these seconds would be rounded if times
    // went through a float series. The milliseconds value further down does not fit in 32 bits
    // either.
    EditBar(set, 0, [](KLineBar& b) { b.time = 1700000070; });
    EditBar(set, 1, [](KLineBar& b) { b.time = 1700003661; });
    EditBar(set, 2, [](KLineBar& b) { b.time = 4102444800000LL; });  // milliseconds in 2100
    TimeSeries t = set.GetTimes(0, 0, 0, 0, 0);
    EXPECT_EQ((*t)[0], 1700000070);
    EXPECT_EQ((*t)[1], 1700003661);
    EXPECT_EQ((*t)[2], 4102444800000LL);
    CKLineSet copy(set);
    EXPECT_EQ((*copy.GetTimes(0, 0, 0, 0, 0))[2], 4102444800000LL);
}

// The chart refills its set while a calculation may still read the bound one: binding shares
// the bars, and a write afterwards must reach only the chart's set.
TEST(KLineSet, BindingSharesTheBarsUntilTheChartWrites) {
    CKLineSet set = MakeSet({1, 2, 3});
    int32_t id = BindBars(set);
    std::shared_ptr<DataProvider> p = GetDataProvider(id);
    // Both sides must point at the same column, because equal values alone would also pass if
    // binding had made a copy.
    EXPECT_TRUE(p->GetOwnSeries("CLOSE").SharesWith(set.GetClose(0, 0, 0, 0, 0))) << "binding copied the bars";
    EditBar(set, 1, [](KLineBar& b) { b.close = 20; });
    EXPECT_TRUE(SeriesEq(set.GetClose(0, 0, 0, 0, 0), {1, 20, 3}));
    EXPECT_TRUE(SeriesEq(p->GetOwnSeries("CLOSE"), {1, 2, 3})) << "the chart's write reached the bound bars";
    // Resizing is a write as well: the set drops to two bars while the provider keeps its three.
    set.Resize(2);
    EXPECT_TRUE(SeriesEq(p->GetOwnSeries("CLOSE"), {1, 2, 3}));
    EXPECT_EQ(GetDataCount(id), 3);
    ReleaseDataProvider(id);
}

// A live chart writes its newest bars while the calculations hold earlier versions of the
// columns; what it reads back and what each holder sees must stay what was written for them,
// whichever version the set writes into next.
TEST(KLineSet, TicksWhileCopiesComeAndGoKeepEveryVersion) {
    // Plain copy of what the set should hold, changed in step with every write below.
    std::vector<float> closes = {1, 2, 3, 4, 5, 6};
    CKLineSet set = MakeSet(closes);
    // A column taken at some step, with the values it had then. Later writes must not show up in
    // it.
    struct Held {
        FloatSeries close;
        std::vector<float> expected;
    };
    std::vector<Held> held;
    struct Step {
        size_t bar;
        bool bind;     // a calculation takes the bars after the write
        bool release;  // every calculation lets go first
    };
    // The steps mix writes while older versions are held, writes just after all are let go,
    // repeated writes to the newest bar and writes to older bars such as 2 and 0. A scheme that
    // reuses a free version must catch up on bars written elsewhere in the meantime, or the full
    // comparison after the write fails.
    const Step steps[] = {{5, true, false}, {5, true, false}, {5, false, true}, {2, true, false},
                          {5, true, true},  {4, false, false}, {5, true, true}, {0, true, true}};
    float value = 100;
    for (const Step& step : steps) {
        // Letting go comes before the write, so the set makes that write with no holder left.
        if (step.release) held.clear();
        closes[step.bar] = ++value;
        EditBar(set, step.bar, [&](KLineBar& b) { b.close = value; });
        ASSERT_TRUE(SeriesEq(set.GetClose(0, 0, 0, 0, 0), closes)) << "after writing bar " << step.bar;
        for (const Held& h : held) ASSERT_TRUE(SeriesEq(h.close, h.expected)) << "a holder saw a later write";
        // The copied set is a temporary that is gone after this statement, so the held series has
        // to keep its column alive by itself.
        if (step.bind) held.push_back({CKLineSet(set).GetClose(0, 0, 0, 0, 0), closes});
    }
    // Bars added by Grow start with a close of 0: bar 6 stays 0, bar 7 is then set to 7, and the
    // holders keep their six bars.
    set.Grow(8);
    closes.resize(8, 0);
    closes[7] = 7;
    EditBar(set, 7, [](KLineBar& b) { b.close = 7; });
    EXPECT_TRUE(SeriesEq(set.GetClose(0, 0, 0, 0, 0), closes));
    for (const Held& h : held) EXPECT_TRUE(SeriesEq(h.close, h.expected));
}

TEST(KLineSet, BarsReadBackAsStored) {
    CKLineSet set;
    set.Resize(2);
    KLineBar bar{};
    bar.time = 4102444800000LL;
    bar.close = 10.1;  // kept as the float formulas read
    // A float would turn 123456789 into 123456792, so the volume needs a wider type than the
    // close. The tick count of 70000 likewise does not fit in 16 bits.
    bar.volume = 123456789;
    bar.orderAmount2[1] = 5.5;
    bar.advance = 7;
    bar.tickCount = 70000;
    set.SetBar(1, bar);
    set.SetBar(2, bar);  // past the end: ignored
    KLineBar back = set.GetBar(1);
    EXPECT_EQ(back.time, bar.time);
    EXPECT_EQ(back.close, static_cast<double>(10.1f));
    EXPECT_EQ(back.volume, 123456789) << "order figures keep the exact volume they are divided by";
    EXPECT_EQ(back.orderAmount2[1], 5.5);
    EXPECT_EQ(back.advance, 7);
    EXPECT_EQ(back.tickCount, 70000u);
    EXPECT_EQ(set.GetBar(0).close, 0);
    // Reading past the end gives a zeroed bar.
    EXPECT_EQ(set.GetBar(2).time, 0);
}

TEST(DataProvider, SeriesByExactName) {
    DataProvider p;
    EXPECT_FALSE(p.GetSeries(DataKey(), "CLOSE", 0, 0, 0, 0, 0));
    // No set at all gives a null series, while a set without bars gives a series that exists and
    // is empty.
    CKLineSet empty;
    p.SetSets(&empty, nullptr, nullptr);
    ASSERT_TRUE(p.GetSeries(DataKey(), "CLOSE", 0, 0, 0, 0, 0));
    CKLineSet set = MakeSet({5, 6});
    p.SetSets(&set, nullptr, nullptr);
    EXPECT_TRUE(SeriesEq(p.GetSeries(DataKey(), "CLOSE", 0, 0, 0, 0, 0), {5, 6}));
    // Names must match in case and without trailing spaces. The other two names yield nothing from
    // this set either.
    for (const char* bad : {"close", "CLOSE ", "CPX", "ADVANCE"})
        EXPECT_FALSE(p.GetSeries(DataKey(), bad, 0, 0, 0, 0, 0)) << bad;
    EXPECT_FALSE(p.GetReferenceSeries(DataKey(), "CLOSE", 0, 0, 0, 0, 0));
}

TEST(DataProvider, CapitalValueWithAndWithoutSet) {
    DataProvider p;
    // Without a set the capital is the empty value, which differs from the 0 of a set whose
    // capital was never given.
    EXPECT_TRUE(IsEmptyValue(p.GetCapitalValue(DataKey())));
    CKLineSet set;
    p.SetSets(&set, nullptr, nullptr);
    EXPECT_EQ(p.GetCapitalValue(DataKey()), 0);
}

TEST(DataProvider, AlignToTimesPlacesOnlyExactMatches) {
    TimeSeries own(new TimeVector{10, 20, 30});
    // Own time 10 has no partner and stays empty, 20 takes 1 and 30 takes 3. The 2 at time 25 is
    // dropped instead of moving to a neighbour.
    EXPECT_TRUE(SeriesEq(AlignToTimes(Series({1, 2, 3}), TimeSeries(new TimeVector{20, 25, 30}), own),
                         {E, 1, 3}));
    EXPECT_TRUE(SeriesEq(AlignToTimes(Series({1, 2}), TimeSeries(new TimeVector{1, 2}), own), {E, E, E}));
    // Without source times nothing can be placed, so the result is null and not a series of
    // empties.
    EXPECT_FALSE(AlignToTimes(Series({1}), TimeSeries(), own));
}

TEST(ProviderRegistry, BindReusesMatchingProvidersAndNeverReusesIds) {
    CKLineSet set = MakeSet({1});
    // Several providers bound here are never released. The counter gives new codes when the test
    // is repeated in one process, so that old bindings are not found again.
    static int round = 0;
    ++round;
    DataKey a, b;
    a.code = "REG-A" + std::to_string(round);
    b.code = "REG-B" + std::to_string(round);
    int32_t first = BindDataProvider("MA", &set, nullptr, nullptr, a, 0, 3, nullptr, 0, 1);
    int32_t second = BindDataProvider("MA", &set, nullptr, nullptr, b, 0, 3, nullptr, 0, 1);
    EXPECT_EQ(second, first + 1);
    // Same name, key, period and tag lead back to the same id. The binds below change the name,
    // the goods id or the tag, and each gets another id.
    EXPECT_EQ(BindDataProvider("MA", &set, nullptr, nullptr, a, 0, 3, nullptr, 0, 1), first);
    int32_t other = BindDataProvider("KDJ", &set, nullptr, nullptr, a, 0, 3, nullptr, 0, 1);
    EXPECT_NE(other, first);
    DataKey goods = a;
    goods.goodsId = 9;
    EXPECT_NE(BindDataProvider("MA", &set, nullptr, nullptr, goods, 0, 3, nullptr, 0, 1), first);
    // Another caller (tag) of the same instrument and period binds bars of its own.
    int chart = 0;
    const int32_t own = BindDataProvider("MA", &set, nullptr, nullptr, a, 0, 3, &chart, 0, 1);
    EXPECT_NE(own, first);
    EXPECT_EQ(BindDataProvider("MA", &set, nullptr, nullptr, a, 0, 3, &chart, 0, 1), own);

    ReleaseDataProvider(first);
    EXPECT_EQ(GetDataProvider(first), nullptr);
    // The key is that of the released provider, yet the new id lies above the latest one handed
    // out. A caller still holding the old id therefore can't reach someone else's bars.
    EXPECT_GT(BindDataProvider("MA", &set, nullptr, nullptr, a, 0, 3, nullptr, 0, 1), own);
    ReleaseDataProvider(-1);
    ReleaseDataProvider(123456);
}

TEST(ProviderRegistry, AProviderInUseSurvivesItsRelease) {
    CKLineSet set = MakeSet({1, 2, 3});
    int32_t id = BindBars(set);
    // The shared pointer keeps the provider and its bars alive after the registry has dropped the
    // id.
    std::shared_ptr<DataProvider> inUse = GetDataProvider(id);
    ReleaseDataProvider(id);
    ASSERT_TRUE(inUse);
    EXPECT_TRUE(SeriesEq(inUse->GetOwnSeries("CLOSE"), {1, 2, 3}));
    EXPECT_EQ(GetDataCount(id), 0);
}

TEST(ProviderRegistry, ACalculationKeepsTheBarsItStartedWith) {
    CKLineSet set = MakeSet({1, 2, 3}), newer = MakeSet({7, 8});
    DataKey key;
    key.code = "PINNED";
    int32_t id = BindDataProvider("MA", &set, nullptr, nullptr, key, 0, 0, nullptr, 0, 3);
    {
        // While a pin exists, looking up the id gives the provider as it was when pinned, whatever
        // is bound or released meanwhile. The second pin checks that pins on one id may overlap.
        DataProviderPin pin(id);
        DataProviderPin nested(id);
        // The key matches, so the id stays the same although bars and data end are new. The pinned
        // view still shows three bars and an end of 3, not 2.
        EXPECT_EQ(BindDataProvider("MA", &newer, nullptr, nullptr, key, 0, 0, nullptr, 0, 2), id);
        EXPECT_TRUE(SeriesEq(GetDataProvider(id)->GetOwnSeries("CLOSE"), {1, 2, 3}));
        EXPECT_EQ(GetDataProvider(id)->GetDataEnd(), 3);
        ReleaseDataProvider(id);
        EXPECT_EQ(GetDataCount(id), 3);
    }
    // The release made under the pin takes effect once both pins are gone.
    EXPECT_EQ(GetDataProvider(id), nullptr);
}

TEST(ProviderRegistry, NoCatalogMeansNoIndicators) {
    SetIndicatorCatalog(nullptr);
    EXPECT_FALSE(HasIndicatorNamed("MACD"));
    EXPECT_EQ(GetIndicatorCompileUnit("MACD"), nullptr);
}

}  // namespace
