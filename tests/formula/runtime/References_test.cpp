/*
 * Runs formulas that read other indicators, other codes or registered date series through quoted
 * names, and checks that the values land on the right bars. The fixture fills the shared indicator
 * catalogue and binds three bars as a data provider, whose id each run needs. A reference that
 * cannot be computed leaves its own line without elements and does not stop the rest of the
 * formula.
 */
#include "FormulaHarness.h"
#include "formula/lang/DateSeries.h"
#include "formula/lang/IndicatorManager.h"

namespace {

// Formulas that refer to indicators of the catalogue.
class ReferenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        CIndicatorManager* catalog = CIndicatorManager::GetInstance();
        SetIndicatorCatalog(catalog);
        // The function table and the catalogue outlive a single test, so both are filled only with
        // what they lack.
        if (!FindBuiltinFunction("MA")) RegisterBuiltinFunctions();
        Add(catalog, "INNER", "Y:C*2;Z:C+1;");
        Add(catalog, "INNUM", "Y:5;");
        Add(catalog, "INPAR", "INPUT:N(2,1,5);Y:C*N;");
        m_set = MakeSet({10, 12, 11});
        m_id = BindBars(m_set);
    }
    void TearDown() override { ReleaseDataProvider(m_id); }
    static void Add(CIndicatorManager* catalog, const char* name, const char* formula) {
        if (catalog->FindIndicator(name, false)) return;
        auto* ind = new CPZIndicator();
        ind->SetNameAndFormula(name, formula);
        // The catalogue owns the indicator once it accepts it; a refused one still belongs to this
        // function.
        if (!catalog->AddIndicator(ind, false)) delete ind;
    }
    CKLineSet m_set;
    int32_t m_id = -1;
};

TEST_F(ReferenceTest, OutputsOfOtherIndicators) {
    // The closes are 10, 12, 11. A name without an output reads the first one, here C*2, and a
    // plain number is spread over all bars. INPAR has the default 2 and the range 1 to 5: argument
    // 3 gives 30, 36, 33, while 9 lies outside and falls back to 2, giving 20 and not the 50 of a
    // clamped 5.
    struct {
        const char* formula;
        std::initializer_list<float> expected;
    } cases[] = {
        {"B:\"INNER.Y\";", {20, 24, 22}},
        {"B:\"INNER.Z\";", {11, 13, 12}},
        {"B:\"INNER\";", {20, 24, 22}},
        {"B:\"INNUM.Y\";", {5, 5, 5}},
        {"B:\"INPAR.Y\"(3);", {30, 36, 33}},
        {"B:\"INPAR.Y\"(9);", {20, 24, 22}},
        {"B:\"INNER#DAY\";", {20, 24, 22}},
        {"B:\"SZ000001$CLOSE\";", {10, 12, 11}},
    };
    for (const auto& c : cases) {
        FormulaRun run(c.formula);
        ASSERT_NE(run.Unit(), nullptr) << c.formula << ": " << run.Error();
        ASSERT_TRUE(run.Run(m_id)) << c.formula;
        EXPECT_TRUE(SeriesEq(run.Series("B"), c.expected)) << c.formula;
        EXPECT_EQ(GetDataProvider(m_id)->GetRefPeriod(), 0) << c.formula << ": period restored";
    }
}

TEST_F(ReferenceTest, AReferenceToARunningUnitFailsAndTheRestStillComputes) {
    FormulaRun run("A:C;B:\"INNER.Y\";");
    ASSERT_NE(run.Unit(), nullptr) << run.Error();
    ICompileUnit* inner = GetIndicatorCompileUnit("INNER");
    ASSERT_NE(inner, nullptr);
    inner->SetIdle(0);  // as while INNER itself is being calculated
    ASSERT_TRUE(run.Run(m_id));
    // Set back after the run, or INNER would still count as running for the next formula that
    // refers to it.
    inner->SetIdle(1);
    EXPECT_TRUE(SeriesEq(run.Series("A"), {10, 12, 11}));
    ASSERT_NE(run.Line("B"), nullptr);
    EXPECT_EQ(run.Line("B")->GetLength(), 0);
}

TEST_F(ReferenceTest, ReferenceWithoutProviderFails) {
    FormulaRun run("A:1;B:\"INNER.Y\";");
    // No provider is bound under this id. The run itself still succeeds and only B is left without
    // elements.
    ASSERT_TRUE(run.Run(987654));
    EXPECT_EQ(run.Line("B")->GetLength(), 0);
}

TEST(AlignByTime, CarriesTheLastExactMatch) {
    // Each chart time takes the first value dated at or after it: 10 finds 15 and 20 finds 30.
    // Past the last value, an exact match found earlier is carried on, as 20 is to 30 in the
    // second case; with no exact match, as in the third, the bar stays empty.
    EXPECT_TRUE(SeriesEq(AlignByTime({1, 2}, {15, 30}, {10, 20, 30}), {1, 2, 2}));
    EXPECT_TRUE(SeriesEq(AlignByTime({1, 2}, {10, 20}, {10, 20, 30}), {1, 2, 2}));
    EXPECT_TRUE(SeriesEq(AlignByTime({1, 2}, {15, 25}, {10, 20, 30}), {1, 2, E}));
    // Period names match in either case, and an unknown one gives -1.
    EXPECT_EQ(ReferencePeriodCode("day"), 8);
    EXPECT_EQ(ReferencePeriodCode("HALFYEAR"), 12);
    EXPECT_EQ(ReferencePeriodCode("MIN2"), -1);
}

}  // namespace

namespace {

// A plain quoted name of a registered date series reads it aligned to the chart's own bar
// times, which stay 64-bit all the way (times after 2038 must not wrap).
TEST(DateSeriesReference, AlignsToBarTimesAfter2038) {
    // Larger than 2147483647, the most a signed 32-bit time can hold.
    const int64_t late = 4102444800LL;  // 2100-01-01
    DateSeriesHolder records(new std::vector<tagDateData>{{late, 2.0f}, {late + 120, 4.0f}});
    ASSERT_TRUE(AddDateSeries("LATEDS", records));
    CKLineSet set = MakeSet({10, 11, 12});
    // The bars lie 60 apart and the records 120 apart, so the middle bar has no record and reads
    // 0; the 2 is not carried over.
    for (int32_t i = 0; i < set.Count(); ++i) EditBar(set, static_cast<size_t>(i), [&](KLineBar& b) { b.time = late + 60 * i; });
    int32_t id = BindBars(set);
    FormulaRun run("X:\"LATEDS\";");
    ASSERT_NE(run.Unit(), nullptr) << run.Error();
    ASSERT_TRUE(run.Run(id)) << run.RunError();
    EXPECT_TRUE(SeriesEq(run.Series("X"), {2, 0, 4}));
    ReleaseDataProvider(id);
    // The series is registered by name outside this test, so it has to be taken out by hand.
    RemoveDateSeries("LATEDS");
}

}  // namespace
