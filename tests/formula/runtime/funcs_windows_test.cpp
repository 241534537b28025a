// Windowed built-ins over long and awkward series, against sums taken afresh in double for
// every bar: running sums must not drift, and O(1)-per-bar windows must agree with the
// definition wherever empty values sit.
#include <algorithm>
#include <random>

#include "TestBars.h"
#include "formula/lang/FunctionIds.h"
#include "formula/runtime/BuiltinDispatch.h"

namespace {

// Looks the implementation up in the dispatch table by `id` and calls it directly, with no formula
// text involved; the value comes back through `result`, which the call object is given.
CPZVariant CallBuiltin(int32_t id, int32_t dataId, std::vector<CPZVariant> args) {
    CPZVariant result;
    BuiltinCall call(id, dataId, args, nullptr, result);
    GetBuiltinImplTable().Get(id)(call);
    return result;
}

// Periods reach the built-ins as one-value series.
CPZVariant Period(int k) { return CPZVariant(Series({static_cast<float>(k)})); }

// A random walk from `level` with steps of `step`; every `gap`-th value empty (0: none).
std::vector<float> Walk(size_t n, double level, double step, size_t gap = 0, unsigned seed = 3) {
    // The fixed default seed gives the same series on each run, so a failing bar can be found
    // again.
    std::mt19937 rng(seed);
    std::normal_distribution<double> d(0.0, step);
    std::vector<float> v(n);
    double x = level;
    for (size_t i = 0; i < n; ++i) {
        // The floor at `step` keeps the walk positive even where it starts only a few steps above
        // zero.
        x = std::max(step, x + d(rng));
        // With `gap` 7 the values at 6, 13, 20 and so on are empty, while the walk itself moves on
        // beneath them. Testing `gap` first avoids a modulo by zero.
        v[i] = gap && i % gap == gap - 1 ? E : static_cast<float>(x);
    }
    return v;
}

class RollingWindowsTest : public ::testing::Test {
protected:
    // Binds a chart as long as the series so that MA sees every bar.
    FloatSeries Bind(const std::vector<float>& values) {
        m_set = MakeSet(std::vector<float>(values.size(), 1.0f));
        m_id = BindBars(m_set);
        return FloatSeries(new FloatVector(values));
    }
    // Runs after a failed ASSERT too, so the bound chart is released either way. `m_id` holds one
    // chart only: a test that binds again must release the earlier one itself.
    void TearDown() override {
        if (m_id >= 0) ReleaseDataProvider(m_id);
    }
    CKLineSet m_set;
    int32_t m_id = -1;
};

// Relative error against `b`, but absolute once `b` is below 1 in size, so that a reference near
// zero cannot blow it up.
double Rel(double a, double b) { return std::fabs(a - b) / std::max(1.0, std::fabs(b)); }

TEST_F(RollingWindowsTest, LongMovingAveragesStayWithinFloatRoundingOfExactSums) {
    const std::vector<float> x = Walk(400000, 1000, 0.5);
    FloatSeries xs = Bind(x);
    for (int k : {5, 60}) {
        FloatSeries ma = CallBuiltin(FID_MA, m_id, {CPZVariant(xs), Period(k)}).GetSeries();
        ASSERT_TRUE(ma);
        double worst = 0;
        // An error carried along in a running sum shows most at the end, so only the last 1000
        // bars are summed afresh.
        for (size_t i = x.size() - 1000; i < x.size(); ++i) {
            double exact = 0;
            for (size_t j = i + 1 - k; j <= i; ++j) exact += x[j];
            worst = std::max(worst, Rel((*ma)[i], exact / k));
        }
        EXPECT_LT(worst, 2e-7) << "MA(" << k << ") drifted";
    }
    FloatSeries ema = CallBuiltin(FID_EMA, m_id, {CPZVariant(xs), Period(12)}).GetSeries();
    ASSERT_TRUE(ema);
    double exact = x[0], worst = 0;
    for (size_t i = 1; i < x.size(); ++i) {
        // Period 12 weighs the new value by 2 / (12 + 1) and the old average by the remaining 11 /
        // 13, starting from the first value itself.
        exact = exact * (11.0 / 13) + x[i] * (2.0 / 13);
        worst = std::max(worst, Rel((*ema)[i], exact));
    }
    EXPECT_LT(worst, 2e-7) << "EMA drifted";
}

TEST_F(RollingWindowsTest, ExtremesMatchTheirDefinitionAroundEmptyValues) {
    std::vector<float> x = Walk(3000, 50, 1.0, 7);
    std::fill(x.begin() + 100, x.begin() + 130, E);  // a gap longer than most windows
    std::sort(x.begin() + 500, x.begin() + 900);      // a long rise: every bar a new extreme
    std::sort(x.begin() + 900, x.begin() + 1400, std::greater<float>());
    std::fill(x.begin() + 1500, x.begin() + 1600, 42.0f);  // ties
    FloatSeries xs = Bind(x);
    // Period 0 stands for a window reaching back to the first bar.
    for (int k : {1, 3, 9, 50, 0}) {
        for (bool highest : {true, false}) {
            FloatSeries r = CallBuiltin(highest ? FID_HHV : FID_LLV, m_id, {CPZVariant(xs), Period(k)})
                                .GetSeries();
            ASSERT_TRUE(r);
            for (size_t i = 0; i < x.size(); ++i) {
                float best = E;
                // Early bars use what there is: for k = 9, bar 4 looks at 0 to 4 and bar 20 at 12
                // to 20. The test before the subtraction keeps the unsigned index from wrapping.
                for (size_t j = k == 0 || i + 1 < size_t(k) ? 0 : i + 1 - k; j <= i; ++j)
                    if (!IsEmptyValue(x[j]) && (IsEmptyValue(best) || (highest ? x[j] > best : x[j] < best)))
                        best = x[j];
                // An extreme is one of the inputs, never a computed value, so it must match
                // exactly.
                ASSERT_TRUE(IsEmptyValue(best) ? IsEmptyValue((*r)[i]) : (*r)[i] == best)
                    << (highest ? "HHV" : "LLV") << "(" << k << ") at bar " << i;
            }
        }
    }
}

TEST_F(RollingWindowsTest, DeviationsMatchTheirDefinitionAtAnyPriceLevel) {
    struct Case {
        const char* what;
        double level, step;
        size_t gap;
    };
    const Case cases[] = {
        {"a walk with empty values", 1000, 0.5, 37},
        {"high prices, tiny moves: the squares must not cancel", 1e5, 0.01, 0},
        {"prices wandering far from where they started", 10, 3, 0},
    };
    const int ids[] = {FID_STD, FID_STDP, FID_VAR, FID_VARP, FID_DEVSQ};
    for (const Case& c : cases) {
        const std::vector<float> x = Walk(5000, c.level, c.step, c.gap);
        FloatSeries xs = Bind(x);
        for (int k : {2, 20, 250}) {
            for (int id : ids) {
                FloatSeries r = CallBuiltin(id, m_id, {CPZVariant(xs), Period(k)}).GetSeries();
                ASSERT_TRUE(r) << c.what;
                // Starts at the first full window; earlier bars are not checked here.
                for (size_t i = k - 1; i < x.size(); ++i) {
                    double sum = 0;
                    bool empty = false;
                    for (size_t j = i + 1 - k; j <= i; ++j) {
                        empty |= IsEmptyValue(x[j]);
                        sum += x[j];
                    }
                    // One empty value empties the whole result, unlike HHV and LLV, which skip it.
                    // With a gap of 37, every window of 250 holds one, so that pairing checks
                    // emptiness alone.
                    if (empty) {
                        ASSERT_TRUE(IsEmptyValue((*r)[i])) << c.what << " k=" << k << " bar " << i;
                        continue;
                    }
                    double dev = 0;
                    for (size_t j = i + 1 - k; j <= i; ++j) dev += (x[j] - sum / k) * (x[j] - sum / k);
                    // For the values 1 and 3 the mean is 2 and `dev` is 2: DEVSQ gives 2, VAR 2 /
                    // 1 = 2 and VARP 2 / 2 = 1. The smallest period, 2, keeps k - 1 above zero.
                    double want = id == FID_DEVSQ                     ? dev
                                  : id == FID_VAR || id == FID_STD    ? dev / (k - 1)
                                                                       : dev / k;
                    if (id == FID_STD || id == FID_STDP) want = std::sqrt(want);
                    // Float inputs and a float mean bound what any computation can agree on.
                    const double tolerance = 1e-4 * std::max(1.0, want) + 1e-9 * c.level * c.level;
                    ASSERT_NEAR((*r)[i], want, tolerance) << c.what << " id " << id << " k=" << k << " bar " << i;
                }
            }
        }
        // The next Bind overwrites `m_id`, so this chart goes first; the -1 then stops TearDown
        // from releasing it twice after the last case.
        ReleaseDataProvider(m_id);
        m_id = -1;
    }
}

}  // namespace
