// SAR, SARSIGN, SARTURN, the chip distribution (WINNER, COST) and the unnamed ids 128, 130, 131.
#include <algorithm>
#include <cmath>
#include <random>

#include "FuncsCall.h"
#include "formula/lang/FunctionIds.h"

namespace {

CKLineSet Bars(const std::vector<float>& highs, const std::vector<float>& lows,
               const std::vector<float>& volumes) {
    CKLineSet set = MakeSet(std::vector<float>(highs.size(), 0.0f));
    for (size_t i = 0; i < highs.size(); ++i) {
        EditBar(set, i, [&](KLineBar& b) {
            b.high = highs[i];
            b.low = lows[i];
            b.close = (highs[i] + lows[i]) / 2;
            b.volume = volumes.empty() ? 100 : volumes[i];
        });
    }
    return set;
}

FloatSeries Sar(int32_t fid, int32_t dataId, float n, float step, float max) {
    return CallFunc(fid, dataId, {Num(n), Num(step), Num(max)}).GetSeries();
}

// Rises for six bars, then falls; SAR(2, 2, 20) worked by hand.
class FuncsSar : public ::testing::Test {
protected:
    void SetUp() override {
        set = Bars({11, 12, 13, 14, 15, 16, 10, 9, 8}, {9, 10, 11, 12, 13, 14, 8, 7, 6}, {});
        id = BindBarsAs(set, 17, "SAR", 2);
    }
    void TearDown() override { ReleaseDataProvider(id); }
    CKLineSet set;
    int32_t id = -1;
};

TEST_F(FuncsSar, RisingStartThenATurnDown) {
    // Start bar 2 at the lowest low of bars 0..1; the factor grows 0.04, 0.06, 0.08 while each
    // bar makes a new high; bar 6 falls below the stop, so bar 7 turns at the window's high.
    EXPECT_TRUE(SeriesEq(Sar(FID_SAR, id, 2, 2, 20), {E, E, 9, 9.16f, 9.4504f, 9.894368f, 10.382819f, 16, 15.64f}));
    EXPECT_TRUE(SeriesEq(Sar(FID_SARSIGN, id, 2, 2, 20), {0, 0, 0, 1, 1, 1, 1, 0, -1}));
    EXPECT_TRUE(SeriesEq(Sar(FID_SARTURN, id, 2, 2, 20), {0, 0, 1, 0, 0, 0, 0, -1, 0}));
}

TEST_F(FuncsSar, FactorLimitAndLastBarOfTheRange) {
    // MAX 3 lets the factor grow once, to 0.04, and never again.
    EXPECT_TRUE(SeriesEq(Sar(FID_SAR, id, 2, 2, 4), {E, E, 9, 9.16f, 9.3536f, 9.579456f, 9.836278f, 16, 15.64f}));
    // The range ends at bar 5: its own high (16, a new high) still raises the factor.
    CKLineSet shorter = Bars({11, 12, 13, 14, 15, 16}, {9, 10, 11, 12, 13, 14}, {});
    const int32_t cut = BindBarsAs(shorter, 17, "SAR", 2);
    EXPECT_TRUE(SeriesEq(Sar(FID_SAR, cut, 2, 2, 20), {E, E, 9, 9.16f, 9.4504f, 9.894368f}));
    ReleaseDataProvider(cut);
}

TEST_F(FuncsSar, TooShortRangeOrNoProvider) {
    CKLineSet two = Bars({11, 12}, {9, 10}, {});
    const int32_t shortId = BindBarsAs(two, 17, "SAR", 2);
    for (int32_t fid : {FID_SAR, FID_SARSIGN, FID_SARTURN}) {
        EXPECT_FALSE(Sar(fid, shortId, 2, 2, 20)) << "fid " << fid;
        EXPECT_FALSE(Sar(fid, kNoProvider, 2, 2, 20)) << "fid " << fid;
    }
    EXPECT_FALSE(Sar(FID_SAR, id, -1, 2, 20));
    // N = 2 needs bars 0..2: three bars give the start value alone.
    CKLineSet three = Bars({11, 12, 13}, {9, 10, 11}, {});
    const int32_t threeId = BindBarsAs(three, 17, "SAR", 2);
    EXPECT_TRUE(SeriesEq(Sar(FID_SAR, threeId, 2, 2, 20), {E, E, 9}));
    ReleaseDataProvider(shortId);
    ReleaseDataProvider(threeId);
}

TEST_F(FuncsSar, DataStartMovesTheFirstBar) {
    const int32_t later = BindBarsAs(set, 17, "SARLATE", 2, 1);
    FloatSeries sar = Sar(FID_SAR, later, 2, 2, 20);
    ASSERT_TRUE(sar);
    ASSERT_EQ(sar->size(), 9u);
    EXPECT_TRUE(IsEmptyValue((*sar)[2]));
    EXPECT_FLOAT_EQ((*sar)[3], 10) << "the lowest low of bars 1..2";
    ReleaseDataProvider(later);
}

// Two bars: 10.00 flat with volume 100, then 10.00 to 10.05 with volume 100. By hand: on bar 1
// the buckets are 10.00 .. 10.05 (width 10 thousandths); bar 0 (weight 0.98) puts 98 into the
// lowest, bar 1 puts 100 / 6 = 16 into each: 114, 16, 16, 16, 16, 16, total 194.
class FuncsChips : public ::testing::Test {
protected:
    void SetUp() override {
        set = Bars({10.0f, 10.05f}, {10.0f, 10.0f}, {100, 100});
        id = BindBarsAs(set, 17, "CHIP", 2);
    }
    void TearDown() override { ReleaseDataProvider(id); }
    FloatSeries Winner(std::initializer_list<float> price, int32_t dataId = -1) {
        return CallFunc(FID_WINNER, dataId < 0 ? id : dataId, {Ser(price)}).GetSeries();
    }
    FloatSeries Cost(float percent) { return CallFunc(FID_COST, id, {Num(percent)}).GetSeries(); }
    CKLineSet set;
    int32_t id = -1;
};

TEST_F(FuncsChips, WinnerIsTheShareAtOrBelowThePrice) {
    EXPECT_TRUE(SeriesEq(Winner({10.0f, 10.02f}), {1, 146.0f / 194}));
    EXPECT_TRUE(SeriesEq(Winner({9.99f, 9.99f}), {0, 0})) << "below the lowest bucket";
    EXPECT_TRUE(SeriesEq(Winner({11}), {1, 1})) << "a one-value price holds for every bar";
    EXPECT_TRUE(SeriesEq(Winner({E, 10.05f}), {E, 1}));
}

TEST_F(FuncsChips, CostIsThePriceWhereTheShareIsReached) {
    const struct {
        float percent;
        float bar1;
    } cases[] = {{0, 10.0f}, {50, 10.0f}, {70, 10.02f}, {100, 10.05f}, {150, 10.05f}, {-5, 10.0f}};
    for (const auto& c : cases)
        EXPECT_TRUE(SeriesEq(Cost(c.percent), {10.0f, c.bar1})) << "COST(" << c.percent << ")";
}

TEST_F(FuncsChips, CapitalBoundsTheWindowByVolume) {
    // 0.5 x 200 = 100: the window of bar 1 ends as soon as its own volume reaches 100.
    set.SetCapital(0.5f);
    const int32_t bounded = BindBarsAs(set, 17, "CHIPCAP", 2);
    EXPECT_TRUE(SeriesEq(Winner({10.0f, 10.02f}, bounded), {1, 0.5f}));
    ReleaseDataProvider(bounded);
}

TEST_F(FuncsChips, MissingDataAndTheUnnamedIds) {
    EXPECT_FALSE(Winner({10}, kNoProvider));
    EXPECT_FALSE(CallFunc(FID_WINNER, id, {NoSeries()}).GetSeries());
    EXPECT_FALSE(CallFunc(FID_COST, kNoProvider, {Num(50)}).GetSeries());

    EXPECT_FALSE(CallFunc(FID_WINNERB, id, {Ser({10})}).GetSeries());
    EXPECT_FALSE(CallFunc(FID_COSTB, id, {Num(-1)}).GetSeries());
    EXPECT_TRUE(SeriesEq(CallFunc(FID_COSTB, id, {Num(3)}).GetSeries(), {E, E}));
    CPZVariant sys = CallFunc(FID_SYSPARAM, id, {Num(7)});
    EXPECT_EQ(sys.GetType(), PZ_NUMBER);
    EXPECT_FLOAT_EQ(sys.ToNumber(), 0);
}

TEST(FuncsChipsWindow, FiveHundredBarsAtMost) {
    // Without capital the window is the last 500 bars: a cheap bar 500 bars back no longer
    // counts, one 499 bars back still does.
    std::vector<float> highs(600, 20.0f), lows(600, 20.0f), vols(600, 100.0f);
    lows[99] = highs[99] = 10.0f;
    vols[99] = 1e6f;  // enough to outweigh 0.98^499
    CKLineSet set = Bars(highs, lows, vols);
    const int32_t id = BindBarsAs(set, 17, "CHIP500", 2);
    FloatSeries w = CallFunc(FID_WINNER, id, {Ser({15})}).GetSeries();
    ASSERT_TRUE(w);
    EXPECT_GT((*w)[598], 0.0f) << "bar 99 lies in the window of bar 598";
    EXPECT_FLOAT_EQ((*w)[599], 0.0f) << "bar 99 left the window of bar 599";
    ReleaseDataProvider(id);
}

// The distribution of bar j taken afresh from its definition: the window of at most 500 bars
// (shorter once its volumes reach capital x 200), 99-odd buckets of a width rounded to 0.01,
// each bar's volume spread over the buckets its range covers and weighted 0.98 per bar of age.
struct Distribution {
    std::vector<int64_t> lower, amount;
    int64_t total = 0;
};

Distribution Reference(const std::vector<float>& h, const std::vector<float>& l, const std::vector<float>& v,
                       double capital, int j) {
    auto scaled = [](float x, double k) { return x <= 0 ? int64_t{0} : int64_t(std::round(double(x) * k)); };
    int start = std::max(0, j - 499);
    if (capital > 0) {
        int64_t sum = 0;
        for (int b = j; b >= 0; --b) {
            sum += scaled(v[b], 1);
            if (j - b + 1 >= 500 || sum >= int64_t(capital * 200)) {
                start = b;
                break;
            }
            start = 0;
        }
    }
    int64_t hmax = 0, lmin = INT64_MAX;
    for (int b = start; b <= j; ++b) {
        hmax = std::max(hmax, scaled(h[b], 1000));
        lmin = std::min(lmin, scaled(l[b], 1000));
    }
    if (hmax < lmin) std::swap(hmax, lmin);
    const int64_t d = std::max<int64_t>(1, (hmax - lmin + 98) / 99), width = (d + 9) / 10 * 10;
    const int64_t count = std::min<int64_t>((hmax - lmin) / width + 1, 100);
    Distribution r;
    r.amount.assign(count, 0);
    for (int64_t k = 0; k < count; ++k) r.lower.push_back(lmin + k * width);
    double weight = 1.0;
    std::vector<int64_t> weights;
    for (int k = 0; k < 500; ++k, weight = weight * 980000 / 1000000)
        weights.push_back(std::llround(double(float(weight * 1000000))));
    for (int b = start; b <= j; ++b) {
        const int64_t hb = std::clamp<int64_t>((scaled(h[b], 1000) - lmin) / width, 0, count - 1);
        const int64_t lb = std::max<int64_t>(std::min((scaled(l[b], 1000) - lmin - 1 + width) / width, hb), 0);
        const int64_t share = scaled(v[b], 1) / (hb - lb + 1) * weights[j - b] / 1000000;
        for (int64_t k = lb; k <= hb; ++k) r.amount[k] += share;
    }
    for (int64_t a : r.amount) r.total += a;
    if (r.total == 0) r.total = 1;
    return r;
}

TEST(FuncsChipsLong, EveryBarEqualsItsDistributionTakenAfresh) {
    // A wandering market with volume bursts: the window's extremes, its bucket grid and (with
    // capital) its start all move, often and by varying steps.
    std::mt19937 rng(11);
    std::normal_distribution<double> step(0.0, 0.4);
    std::uniform_real_distribution<double> spread(0.0, 0.6), volume(50, 5000);
    const int n = 1400;
    std::vector<float> h(n), l(n), v(n), price(n);
    double mid = 40;
    for (int i = 0; i < n; ++i) {
        mid = std::max(2.0, mid + step(rng));
        h[i] = float(mid + spread(rng));
        l[i] = float(mid - spread(rng));
        v[i] = float(i % 97 == 0 ? 2e6 : volume(rng));
        price[i] = i % 13 == 0 ? E : float(mid);  // empty prices skip bars of WINNER
    }
    for (double capital : {0.0, 900.0}) {
        CKLineSet set = Bars(h, l, v);
        if (capital > 0) set.SetCapital(float(capital));
        const int32_t id = BindBarsAs(set, 17, capital > 0 ? "CHIPLONGCAP" : "CHIPLONG", 2);
        FloatSeries prices(new FloatVector(price));
        FloatSeries winner = CallFunc(FID_WINNER, id, {CPZVariant(prices)}).GetSeries();
        FloatSeries cost = CallFunc(FID_COST, id, {Num(35)}).GetSeries();
        ASSERT_TRUE(winner && cost);
        for (int j = 0; j < n; ++j) {
            const Distribution d = Reference(h, l, v, capital, j);
            const int64_t target = d.total * 35 / 100;
            int64_t sum = 0;
            float wantCost = float(double(d.lower.back()) / 1000);
            for (size_t k = 0; k < d.amount.size(); ++k)
                if ((sum += d.amount[k]) >= target) {
                    wantCost = float(double(d.lower[k]) / 1000);
                    break;
                }
            ASSERT_EQ((*cost)[j], wantCost) << "COST at bar " << j << " capital " << capital;
            if (IsEmptyValue(price[j])) {
                ASSERT_TRUE(IsEmptyValue((*winner)[j]));
                continue;
            }
            const int64_t at = int64_t(std::round(double(price[j]) * 1000));
            int64_t below = 0;
            for (size_t k = 0; k < d.amount.size() && d.lower[k] <= at; ++k) below += d.amount[k];
            ASSERT_EQ((*winner)[j], float(double(below) / double(d.total)))
                << "WINNER at bar " << j << " capital " << capital;
        }
        ReleaseDataProvider(id);
    }
}

}  // namespace
