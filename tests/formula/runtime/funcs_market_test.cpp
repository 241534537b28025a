// Market-data built-ins, ZIG, MEMA and the unnamed ids above 155; then the new families
// reached from formula text through the parser, the evaluator and the dispatcher.
#include "FormulaHarness.h"
#include "FuncsCall.h"
#include "formula/lang/FunctionIds.h"

namespace {

class FuncsMarket : public ::testing::Test {
protected:
    void SetUp() override {
        set = MakeSet({10, 12, 11.5f, 9, 9.5f});
        for (int32_t i = 0; i < set.Count(); ++i) {
            EditBar(set, static_cast<size_t>(i), [&](KLineBar& b) {
                b.volume = 100;
                b.orderVolume1[0] = 10, b.orderVolume1[1] = 20, b.orderVolume1[2] = 30;
                b.orderVolume2[0] = 1, b.orderVolume2[1] = 2, b.orderVolume2[2] = 3;
                b.tickCount = static_cast<uint32_t>(i + 1);
            });
        }
        set.SetCapital(1000);
        id = BindBarsAs(set, 17, "MARKET", 2);
    }
    void TearDown() override { ReleaseDataProvider(id); }
    FloatSeries Zig(float k, float n, int32_t dataId = -1) {
        return CallFunc(FID_ZIG, dataId < 0 ? id : dataId, {Num(k), Num(n)}).GetSeries();
    }
    CKLineSet set;
    int32_t id = -1;
};

TEST_F(FuncsMarket, OrderSeriesTakeTypeAndKindIn16Bits) {
    const struct {
        float type, kind, expected;
    } cases[] = {
        {1, 2, 0.5f},      // (20 + 30) / 100
        {1, 1, 0.6f},      // all three tiers of type 1
        {2, 1, 0.06f},     // type 2
        {65537, 2, 0.5f},  // 65537 keeps 16 bits: type 1
        {1, 0, 1.0f},
    };
    for (const auto& c : cases) {
        FloatSeries s = CallFunc(FID_BIGORDER, id, {Num(c.type), Num(c.kind)}).GetSeries();
        ASSERT_TRUE(s) << c.type << "," << c.kind;
        EXPECT_FLOAT_EQ(s->back(), c.expected) << "BIGORDER(" << c.type << "," << c.kind << ")";
    }
    EXPECT_FALSE(CallFunc(FID_BIGORDER, id, {Num(3), Num(1)}).GetSeries()) << "no type 3";
    EXPECT_FALSE(CallFunc(FID_BIGORDER, kNoProvider, {Num(1), Num(2)}).GetSeries());
    FloatSeries amounts = CallFunc(FID_ORDERAMT, id, {Num(1), Num(0)}).GetSeries();
    ASSERT_TRUE(amounts);
    EXPECT_FLOAT_EQ(amounts->front(), 1000) << "kind 0 is the bar's amount";
}

TEST_F(FuncsMarket, NamedSeriesAndTexts) {
    EXPECT_TRUE(SeriesEq(CallFunc(FID_TICKCOUNT, id).GetSeries(), {1, 2, 3, 4, 5}));
    EXPECT_TRUE(SeriesEq(CallFunc(FID_TURNOVERRATE, id).GetSeries(), {0.1f, 0.1f, 0.1f, 0.1f, 0.1f}));
    // The chart's set knows no index data and no "CPX"; 160 and 161 never have a series.
    for (int32_t fid : std::initializer_list<int32_t>{FID_ADVANCE, FID_DECLINE, FID_LAST_ID, 160, 161}) {
        CPZVariant r = CallFunc(fid, id);
        EXPECT_EQ(r.GetType(), PZ_SERIES) << fid;
        EXPECT_FALSE(r.GetSeries()) << fid;
    }
    for (int32_t fid : {FID_TURNOVERRATE, FID_TICKCOUNT, FID_DISPSTATUS, FID_ADVANCE})
        EXPECT_FALSE(CallFunc(fid, kNoProvider).GetSeries()) << fid;

    set.SetVisibleRange(1, 4);
    const int32_t visible = BindBarsAs(set, 17, "MARKETVIS", 2);
    EXPECT_TRUE(SeriesEq(CallFunc(FID_DISPSTATUS, visible).GetSeries(), {0, 1, 0, 2, 0}));
    ReleaseDataProvider(visible);

    for (int32_t dataId : {id, kNoProvider}) {
        CPZVariant name = CallFunc(FID_BKNAME, dataId);
        EXPECT_EQ(name.GetType(), PZ_STRING);
        EXPECT_EQ(name.GetString(), "");
    }
}

TEST_F(FuncsMarket, MemaIsSmaWithWeightOne) {
    // SMA(X, 3, 1): Y = (X + 2 Y') / 3, starting from the first value.
    EXPECT_TRUE(SeriesEq(CallFunc(FID_MEMA, id, {Ser({3, 6, 9}), Ser({3})}).GetSeries(), {3, 4, 17.0f / 3}));
    EXPECT_FALSE(CallFunc(FID_MEMA, id, {NoSeries(), Ser({3})}).GetSeries());
}

TEST_F(FuncsMarket, ZigJoinsConfirmedPeaksAndTroughs) {
    // Peak at bar 1 (12), trough at bar 3 (9), bar 2 on the line between them.
    EXPECT_TRUE(SeriesEq(Zig(3, 10), {10, 12, 10.5f, 9, 9.5f}));
    // Highs are closes + 1: 11, 13, 12.5, 10, 10.5 give the same shape.
    EXPECT_TRUE(SeriesEq(Zig(1, 10), {11, 13, 11.5f, 10, 10.5f}));
    // A threshold no move reaches: a straight line from the first to the last bar.
    EXPECT_TRUE(SeriesEq(Zig(3, 50), {10, 9.875f, 9.75f, 9.625f, 9.5f}));
    for (auto [k, n] : {std::pair{3.0f, 0.0f}, {3.0f, 1000.0f}, {4.0f, 5.0f}, {-1.0f, 5.0f}})
        EXPECT_FALSE(Zig(k, n)) << "ZIG(" << k << "," << n << ")";
    EXPECT_FALSE(Zig(3, 10, kNoProvider));
}

TEST_F(FuncsMarket, ZigIsEmptyBeforeTheDataStart) {
    const int32_t later = BindBarsAs(set, 17, "MARKETLATE", 2, 1);
    EXPECT_TRUE(SeriesEq(Zig(3, 10, later), {E, 12, 10.5f, 9, 9.5f}));
    ReleaseDataProvider(later);
}

TEST_F(FuncsMarket, ZigDropsAPeakThePriceRisesAbove) {
    // Bar 1 (12) is confirmed as a peak on bar 2; bar 3 rises above it, so the pivot goes back
    // to bar 0 and the rise continues: no turning point is left between the ends.
    CKLineSet rise = MakeSet({10, 12, 11.5f, 12.5f, 13});
    const int32_t riseId = BindBarsAs(rise, 17, "ZIGRISE", 2);
    EXPECT_TRUE(SeriesEq(Zig(3, 10, riseId), {10, 10.75f, 11.5f, 12.25f, 13}));
    ReleaseDataProvider(riseId);
}

// The new families reached from formula text.
class FuncsFormulas : public ::testing::Test {
protected:
    void SetUp() override {
        set = MakeSet({10, 12, 11.5f, 9, 9.5f});
        id = BindBarsAs(set, 18, "000001", 2);
    }
    void TearDown() override { ReleaseDataProvider(id); }
    CKLineSet set;
    int32_t id = -1;
};

TEST_F(FuncsFormulas, SeriesOutputs) {
    const struct {
        const char* formula;
        std::initializer_list<float> expected;
    } cases[] = {
        {"X:ZIG(3,10);", {10, 12, 10.5f, 9, 9.5f}},
        {"X:BARPOS;", {1, 2, 3, 4, 5}},
        {"X:BARSTATUS;", {1, 0, 0, 0, 2}},
        {"X:MEMA(C,1);", {10, 12, 11.5f, 9, 9.5f}},
        {"X:T0TOTIME(3661+C*0);", {10101, 10101, 10101, 10101, 10101}},
        {"X:SARTURN(2,2,20);", {0, 0, -1, 0, 0}},
        {"X:C+DATACOUNT;", {15, 17, 16.5f, 14, 14.5f}},
    };
    for (const auto& c : cases) {
        FormulaRun run(c.formula);
        ASSERT_NE(run.Unit(), nullptr) << c.formula << ": " << run.Error();
        ASSERT_TRUE(run.Run(id)) << c.formula << ": " << run.RunError();
        EXPECT_TRUE(SeriesEq(run.Series("X"), c.expected)) << c.formula;
    }
}

TEST_F(FuncsFormulas, DrawingStatementsFillTheResultSetsElements) {
    FormulaRun run("X:C;DRAWTEXT(C>12-2,L,'up');STICKLINE(C>11,O,C,4,0);");
    ASSERT_NE(run.Unit(), nullptr) << run.Error();
    ASSERT_TRUE(run.Run(id)) << run.RunError();
    ElementList elements = run.Result().GetElements();
    ASSERT_TRUE(elements);
    ASSERT_EQ(elements->size(), 2u);
    auto* text = dynamic_cast<TextElement*>((*elements)[0]);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetMode(), EM_LISTED);
    EXPECT_EQ(text->text, "up");
    EXPECT_EQ(Positions(*text).size(), 2u) << "closes 12 and 11.5 lie above 10";
    auto* stick = dynamic_cast<StickLineElement*>((*elements)[1]);
    ASSERT_NE(stick, nullptr);
    EXPECT_EQ(stick->width, 4);
    EXPECT_EQ(stick->filled, 1);
    EXPECT_EQ(Positions(*stick).size(), 2u);
}

}  // namespace
