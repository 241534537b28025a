// The price, math, reference, logical, statistics and counting built-ins, called through the
// dispatch table with the arguments the evaluator hands them, against the cases their
// definitions call out.
#include "TestBars.h"
#include "formula/lang/FunctionIds.h"
#include "formula/runtime/BuiltinDispatch.h"

namespace {

// Runs built-ins one at a time on short literal inputs and compares each answer element by
// element. Two small wrappers turn literals into series or number arguments, Call looks the
// implementation up by id and runs it, and Check walks a table of cases against the six bars bound
// in SetUp. Most rows carry their own input series, while ISLASTBAR and BARSCOUNT answer for the
// bound bars. Tests that need particular opens, highs or lows bind a set of their own and must
// release its id themselves.
CPZVariant S(std::initializer_list<float> values) { return CPZVariant(Series(values)); }
CPZVariant N(float v) { return CPZVariant(v); }

// Takes the argument vector by value, so the built-in works on a vector of its own and the case
// table keeps its entries. The built-in writes its answer into the local result through the
// BuiltinCall.
CPZVariant Call(int32_t id, int32_t dataId, std::vector<CPZVariant> args) {
    CPZVariant result;
    BuiltinImpl impl = GetBuiltinImplTable().Get(id);
    EXPECT_TRUE(impl != nullptr) << "no implementation for id " << id;
    // EXPECT_TRUE records a failure but carries on, so this guard keeps an id without an
    // implementation from calling a null pointer.
    if (impl) {
        BuiltinCall call(id, dataId, args, nullptr, result);
        impl(call);
    }
    return result;
}

// An input series that yields empty values still expects a list, written with E per bar. An empty
// list means that GetSeries gives nothing at all, so a zero-length series can't be expressed here.
struct Case {
    const char* what;
    int32_t id;
    std::vector<CPZVariant> args;
    std::vector<float> expected;  // empty: the result is no series
};

// The number of closes matters: rows that read the chart, such as BARSCOUNT(1) with 1 to 6, expect
// one value for each of the six bars.
class FuncsSeriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_set = MakeSet({10, 12, 11, 13, 12, 14});
        m_id = BindBars(m_set);
    }
    void TearDown() override { ReleaseDataProvider(m_id); }

    // Uses EXPECT rather than ASSERT, so one wrong row doesn't hide the rows after it; the text in
    // what tells them apart.
    void Check(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            CPZVariant r = Call(c.id, m_id, c.args);
            if (c.expected.empty())
                EXPECT_FALSE(r.GetSeries()) << c.what << ": expected no series";
            else
                EXPECT_TRUE(SeriesEq(r.GetSeries(), c.expected)) << c.what;
        }
    }

    // As a member the set outlives the binding: TearDown releases the id before the fixture is
    // destroyed.
    CKLineSet m_set;
    int32_t m_id = -1;
};

// Empty input isn't treated alike: SQRT and SGN turn it into 0, while LOG and REVERSE pass it on.
// MOD truncates both operands first, so 7.9 by 3 is 7 by 3, giving 1, and a divisor of 0.5 becomes
// 0 and gives an empty value.
TEST_F(FuncsSeriesTest, MathElementByElement) {
    Check({
        {"ROUND halves away from zero", FID_ROUND, {S({2.5f, -2.5f, 2.45f, E})}, {3, -3, 2, E}},
        {"FRACPART keeps the sign", FID_FRACPART, {S({-2.3f, 1.25f})}, {-0.3f, 0.25f}},
        {"INTPART truncates", FID_INTPART, {S({-2.7f, 2.7f})}, {-2, 2}},
        {"beyond 32 bits nothing truncates", FID_INTPART, {S({3e9f, -3e9f})}, {E, E}},
        {"ROUND beyond 32 bits", FID_ROUND, {S({3e9f})}, {E}},
        {"SQRT of negative or empty is 0", FID_SQRT, {S({-4, 9, E})}, {0, 3, 0}},
        {"SGN", FID_SGN, {S({0, -3, 2, E})}, {0, -1, 1, 0}},
        {"LOG", FID_LOG, {S({100, E})}, {2, E}},
        {"LN", FID_LN, {S({1})}, {0}},
        {"CEILING", FID_CEILING, {S({1.2f, -1.2f})}, {2, -1}},
        {"FLOOR", FID_FLOOR, {S({1.2f, -1.2f})}, {1, -2}},
        {"REVERSE", FID_REVERSE, {S({2, -3, E})}, {-2, 3, E}},
        {"MOD takes the sign of A", FID_MOD, {S({-7, 7, 7.9f}), S({3, -3, 3})}, {-1, 1, 1}},
        {"MOD by a divisor truncating to 0", FID_MOD, {S({7, 7, E}), S({0, 0.5f, 3})}, {E, E, E}},
        {"POW(X, 0) is 1 even for empty", FID_POW, {S({E, 2}), S({0, 3})}, {1, 8}},
    });
    EXPECT_EQ(Call(FID_RAND, m_id, {N(0)}).ToNumber(), 0);
    // The draws are random, so the loop checks the range alone: a bound of -10 must give values
    // from 0 to 10, not negative ones.
    for (int i = 0; i < 20; ++i) {
        float r = Call(FID_RAND, m_id, {N(-10)}).ToNumber();
        EXPECT_TRUE(r >= 0 && r <= 10) << r;
    }
}

// Bar 1 has high 10, low 8 and a previous close of 12, so the largest of 2, 2 and 4 is 4. Bar 2
// follows a close of 9, and its own range of 2 wins over 1 and 1. Bar 0 has no previous close and
// stays empty.
TEST_F(FuncsSeriesTest, TrueRangeUsesThePreviousClose) {
    CKLineSet set = MakeSet({12, 9, 9});
    for (int i = 1; i < 3; ++i) {
        EditBar(set, static_cast<size_t>(i), [](KLineBar& b) {
            b.high = 10;
            b.low = 8;
        });
    }
    int32_t id = BindBars(set);
    EXPECT_TRUE(SeriesEq(Call(FID_TR, id, {}).GetSeries(), {E, 4, 2}));
    ReleaseDataProvider(id);
    EXPECT_FALSE(Call(FID_TR, 1999999999, {}).GetSeries()) << "no provider, no series";
}

TEST_F(FuncsSeriesTest, ReferenceAndAverages) {
    Check({
        {"REFX at the last bar", FID_REFX, {S({1, 2, 3}), S({1})}, {2, 3, E}},
        {"BACKSET never marks bar 0", FID_BACKSET, {S({0, 1, 0, 0, 0, 0}), S({2})}, {0, 0, 0, 0, 0, 0}},
        {"BACKSET marks the span", FID_BACKSET, {S({0, 0, 0, 0, 0, 0.6f}), S({2})}, {0, 0, 0, 0, 1, 1}},
        {"FILTER(X, 1) keeps X", FID_FILTER, {S({1, 1, 0, 1}), S({1})}, {1, 1, 0, 1}},
        {"FILTER(X, 2)", FID_FILTER, {S({1, 1, 1, 2.5f}), S({2})}, {1, 0, 0, 2.5f}},
        {"FILTERX(X, 0) at the last bar", FID_FILTERX, {S({1, 0, 1}), S({0})}, {1, 0, 1}},
        {"FILTERX(X, 2)", FID_FILTERX, {S({1, 1, 1, 1}), S({2})}, {1, 0, 0, 1}},
        {"SETVAL spreads B over N bars", FID_SETVAL, {S({0, 0, 0, 1, 0, 0, 0, 0}), S({1}), N(2), S({9})},
         {1, 1, 1, 9, 9, 9, 1, 1}},
        {"WMA weights 1, 2, 3", FID_WMA, {S({1, 2, 3, 4}), S({3})}, {E, E, 14.0f / 6, 20.0f / 6}},
        {"TMA stops at an empty value", FID_TMA, {S({1, 2, 3, E, 5}), N(0.5f), N(0.5f)}, {1, 1.5f, 2.25f, E, E}},
        {"SUM(X, 0) runs over the history", FID_SUM, {S({1, 2, E, 3}), S({0})}, {1, 3, 3, 6}},
        {"SUM(X, 3) starts partial", FID_SUM, {S({1, 2, 3, 4}), S({3})}, {1, 3, 6, 9}},
        {"SUM with a period series", FID_SUM, {S({1, 2, 3, 4}), S({1, 2, 3, 1})}, {1, 3, 6, 4}},
        {"SUM with a negative period", FID_SUM, {S({1, 2}), S({-1})}, {}},
        {"SUMBARS", FID_SUMBARS, {S({1, 2, 3}), S({3})}, {E, 2, 1}},
        {"SUMBARS never reaching A", FID_SUMBARS, {S({1, 2, 3}), S({100})}, {E, E, E}},
    });
}

// BETWEEN accepts a value on a bound and RANGE does not, so 10 against 10 and 1 gives 1 and 0. A
// negative condition doesn't count as true for VALUEWHEN: the -1 on bar 3 leaves the 11 taken on
// bar 1 in place.
TEST_F(FuncsSeriesTest, LogicalAndSelection) {
    Check({
        {"ALL(X, 3) at bar 1 sees two bars", FID_ALL, {S({1, 1, 0, 1, 1}), S({3})}, {1, 1, 0, 0, 0}},
        {"ALL(X, 0) over the history", FID_ALL, {S({1, 1, 0, 1}), S({0})}, {1, 1, 0, 0}},
        {"ALL with an empty value", FID_ALL, {S({1, E, 1}), S({2})}, {1, 0, 0}},
        {"ANY(X, 2)", FID_ANY, {S({0, 1, 0, 0}), S({2})}, {0, 1, 1, 0}},
        {"ANY(X, -1) is empty", FID_ANY, {S({0, 1}), S({-1})}, {E, E}},
        {"BETWEEN either order", FID_BETWEEN, {S({5, 10, 0, E}), S({10, 10, 1, 1}), S({1, 1, 5, 5})}, {1, 1, 0, E}},
        {"RANGE is strict", FID_RANGE, {S({10, 5}), S({10, 1}), S({1, 10})}, {0, 1}},
        {"LONGCROSS after two bars below", FID_LONGCROSS, {S({0, 0, 2}), S({1, 1, 1}), S({2})}, {0, 0, 1}},
        {"LONGCROSS not after", FID_LONGCROSS, {S({2, 0, 2}), S({1, 1, 1}), S({2})}, {0, 0, 0}},
        {"LONGCROSS of two numbers", FID_LONGCROSS, {S({2}), S({1}), S({2})}, {}},
        {"VALUEWHEN carries forward", FID_VALUEWHEN, {S({0, 1, 0, -1, 1}), S({10, 11, 12, 13, 14})},
         {E, 11, 11, 11, 14}},
        {"VALUEWHEN of a number", FID_VALUEWHEN, {S({0, 1, 0, 0}), S({7})}, {E, 7, 7, 7}},
        {"LAST counts true bars", FID_LAST, {S({E, 1, 1, 0, 1}), }, {E, 1, 2, 0, 1}},
        {"ISLASTBAR", FID_ISLASTBAR, {}, {0, 0, 0, 0, 0, 1}},
    });
    // Opens 9, 13 and 11 against closes 10, 12 and 11 make one rising, one falling and one level
    // bar, so each bar is marked by exactly one of the three built-ins.
    CKLineSet set = MakeSet({10, 12, 11});
    EditBar(set, 0, [](KLineBar& b) { b.open = 9; });
    EditBar(set, 1, [](KLineBar& b) { b.open = 13; });
    EditBar(set, 2, [](KLineBar& b) { b.open = 11; });
    int32_t id = BindBars(set);
    EXPECT_TRUE(SeriesEq(Call(FID_ISUP, id, {}).GetSeries(), {1, 0, 0}));
    EXPECT_TRUE(SeriesEq(Call(FID_ISDOWN, id, {}).GetSeries(), {0, 1, 0}));
    EXPECT_TRUE(SeriesEq(Call(FID_ISEQUAL, id, {}).GetSeries(), {0, 0, 1}));
    ReleaseDataProvider(id);
}

// In the AVEDEV row with an empty value, the last window holds 3 and 5 but still divides by 3: the
// mean is 8/3, the deviations 1/3 and 7/3 add up to 8/3, and a third of that is 8/9. RELATE of a
// constant is empty because the correlation would divide by a zero variance.
TEST_F(FuncsSeriesTest, Statistics) {
    Check({
        {"DEVSQ(X, 3)", FID_DEVSQ, {S({1, 2, 3}), S({3})}, {E, E, 2}},
        {"DEVSQ(X, 1) has no series", FID_DEVSQ, {S({1, 2, 3}), S({1})}, {}},
        {"VARP(X, 1) is 0", FID_VARP, {S({1, 2, 3}), S({1})}, {0, 0, 0}},
        {"VAR(X, 1) has no series", FID_VAR, {S({1, 2, 3}), S({1})}, {}},
        {"AVEDEV", FID_AVEDEV, {S({1, 2, 3, 4}), S({2})}, {E, 0.5f, 0.5f, 0.5f}},
        {"AVEDEV keeps the full divisor", FID_AVEDEV, {S({1, E, 3, 5}), S({3})}, {E, E, 2.0f / 3, 8.0f / 9}},
        {"SLOPE waits for the mean", FID_SLOPE, {S({1, 2, 3, 4}), S({3})}, {E, E, 1, 1}},
        {"FORCAST one bar ahead", FID_FORCAST, {S({1, 2, 3, 4}), S({3})}, {E, E, 4, 5}},
        {"SLOPE(X, 1) is 0 everywhere", FID_SLOPE, {S({1, E, 3}), S({1})}, {0, 0, 0}},
        {"FORCAST(X, 1) is X", FID_FORCAST, {S({1, 5, 3}), S({1})}, {1, 5, 3}},
        {"SLOPE with an empty value in the window", FID_SLOPE, {S({1, 2, E, 4, 5}), S({2})}, {E, 1, E, E, 1}},
        {"COVAR(X, X) is VARP", FID_COVAR, {S({1, 2, 4, 7}), S({1, 2, 4, 7}), S({3})}, {E, E, 1.55556f, 4.22222f}},
        {"VARP for comparison", FID_VARP, {S({1, 2, 4, 7}), S({3})}, {E, E, 1.55556f, 4.22222f}},
        {"COVAR of a number", FID_COVAR, {S({1}), S({1, 2, 3}), S({2})}, {E, E, E}},
        {"RELATE(X, 2X)", FID_RELATE, {S({1, 3, 2, 5}), S({2, 6, 4, 10}), S({3})}, {E, E, 1, 1}},
        {"RELATE of a constant", FID_RELATE, {S({2, 2, 2}), S({1, 2, 3}), S({3})}, {E, E, E}},
        {"RELATE of unequal lengths", FID_RELATE, {S({1, 2}), S({1, 2, 3}), S({2})}, {}},
    });
}

// Empty bars are skipped rather than counted: BARSSINCE gives 3 on the last bar, though its first
// true bar lies four back, and BARSLASTCOUNT goes from 1 to 2 across the gap. HOD ranks from the
// highest and LOD from the lowest, so 2 among 3, 1, 2 is second in both; HOD leaves bars before a
// full window empty, LOD does not.
TEST_F(FuncsSeriesTest, CountingAndRanks) {
    Check({
        {"BARSLAST", FID_BARSLAST, {S({0, 1, 0, 0, 1, 0})}, {E, 0, 1, 2, 0, 1}},
        {"BARSLAST never true", FID_BARSLAST, {S({0, 0})}, {E, E}},
        {"BARSSINCE never restarts", FID_BARSSINCE, {S({0, 1, 0, 1, E, 0})}, {E, 0, 1, 2, E, 3}},
        {"BARSLASTCOUNT", FID_BARSLASTCOUNT, {S({1, 1, 0, 1})}, {1, 2, 0, 1}},
        {"BARSLASTCOUNT over an empty value", FID_BARSLASTCOUNT, {S({1, E, 1})}, {1, E, 2}},
        {"BARSCOUNT(1) counts the chart's bars", FID_BARSCOUNT, {S({1})}, {1, 2, 3, 4, 5, 6}},
        {"COUNT(X, 0)", FID_COUNT, {S({1, 0, 1, 1}), S({0})}, {1, 1, 2, 3}},
        {"COUNT(X, 2)", FID_COUNT, {S({1, 0, 1, 1}), S({2})}, {1, 1, 1, 2}},
        {"COUNT(X, 5) starts at bar 0", FID_COUNT, {S({1, 0, 1}), S({5})}, {1, 1, 2}},
        {"COUNT(X, -1) is empty", FID_COUNT, {S({1, 0}), S({-1})}, {E, E}},
        {"HHVBARS ties go to the later bar", FID_HHVBARS, {S({1, 5, 5, 2, 1, 0}), S({3})}, {0, 0, 0, 1, 2, 2}},
        {"HHVBARS of empties", FID_HHVBARS, {S({E, E, E}), S({3})}, {E, E, E}},
        {"LLVBARS", FID_LLVBARS, {S({3, 1, 2, 4, 5}), S({3})}, {0, 0, 1, 2, 2}},
        {"HOD waits for N values", FID_HOD, {S({3, 1, 2, 5}), N(3)}, {E, E, 2, 1}},
        {"LOD starts at bar 0", FID_LOD, {S({3, 1, 2, 5}), N(3)}, {1, 1, 2, 3}},
        {"HOD(X, 0) counts later bars", FID_HOD, {S({3, 1, 2}), N(0)}, {1, 3, 2}},
        {"LOD(X, 0)", FID_LOD, {S({3, 1, 2}), N(0)}, {3, 1, 2}},
        {"HOD of a negative N", FID_HOD, {S({3, 1, 2}), N(-1)}, {}},
    });
}

}  // namespace
