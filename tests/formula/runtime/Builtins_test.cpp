// The built-ins implemented in the runtime's own families, against the edge cases their
// definitions call out.
#include "TestBars.h"
#include "formula/runtime/BuiltinFunctions.h"

namespace {

// Binds six bars for the functions that take a data id, here the moving average and the variance;
// the others work from their argument series alone.
class BuiltinsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_set = MakeSet(std::vector<float>(6, 1.0f));
        m_id = BindBars(m_set);
    }
    void TearDown() override { ReleaseDataProvider(m_id); }
    CKLineSet m_set;
    int32_t m_id = -1;
};

TEST_F(BuiltinsTest, MovingAverageWindowsAndEmptyValues) {
    // The first full window ends at bar 4: 15 / 5 = 3, then 20 / 5 = 4. A period longer than the
    // data, zero or negative gives a series of empty values, not a missing one.
    EXPECT_TRUE(SeriesEq(ComputeMA(m_id, Series({1, 2, 3, 4, 5, 6}), Series({5})), {E, E, E, E, 3, 4}));
    EXPECT_TRUE(SeriesEq(ComputeMA(m_id, Series({1, 2, 3, 4, 5, 6}), Series({7})), {E, E, E, E, E, E}));
    EXPECT_TRUE(SeriesEq(ComputeMA(m_id, Series({1, 2, 3, 4, 5, 6}), Series({0})), {E, E, E, E, E, E}));
    EXPECT_TRUE(SeriesEq(ComputeMA(m_id, Series({1, 2, 3, 4, 5, 6}), Series({-2})), {E, E, E, E, E, E}));
    // Two empty values in a window of five: the sum of the three valid ones over 5.
    EXPECT_TRUE(SeriesEq(ComputeMA(m_id, Series({1, E, 3, E, 5, 6}), Series({5})), {E, E, E, E, 1.8f, 2.8f}));
    // A period series: each bar its own window.
    EXPECT_TRUE(SeriesEq(ComputeMA(m_id, Series({2, 4, 6, 8, 10, 12}), Series({1, 2, 3, 1, 2, 3})),
                         {2, 3, 4, 8, 9, 10}));
    EXPECT_FALSE(ComputeMA(987654, Series({1, 2}), Series({1}))) << "no provider, no series";
}

TEST_F(BuiltinsTest, ExponentialAveragesSeedAtTheFirstValidValue) {
    // Period 3 gives the factor 2 / (3 + 1) = 0.5. The average starts at 4, then 4 + 0.5 * (8 - 4)
    // = 6, and 6 stays 6.
    EXPECT_TRUE(SeriesEq(ComputeEMA(Series({E, 4, 8, 6}), Series({3})), {E, 4, 6, 6}));
    EXPECT_TRUE(SeriesEq(ComputeEMA(Series({3, 5, 7}), Series({0})), {3, 5, 7})) << "factor 2 caps at 1";
    FloatSeries n = Series({3});
    ComputeEMA(Series({1, 2}), n);
    EXPECT_EQ((*n)[0], 3) << "the period argument is left alone";
    EXPECT_TRUE(SeriesEq(ComputeSMA(Series({1, 2, 3}), Series({0}), Series({1})), {E, E, E}));
    // The weight is read per bar: a negative or empty weight empties that bar alone, and the
    // average picks up again at 8.
    EXPECT_TRUE(SeriesEq(ComputeDMA(Series({2, 4, 6, 8}), Series({0.5f, -1, E, 2})), {2, E, E, 8}));
}

TEST_F(BuiltinsTest, ReferenceAndExtremes) {
    EXPECT_TRUE(SeriesEq(ComputeREF(Series({1, 2, 3}), Series({1})), {E, 1, 2}));
    EXPECT_TRUE(SeriesEq(ComputeREF(Series({1, 2, 3}), Series({0})), {1, 2, 3}));
    EXPECT_TRUE(SeriesEq(ComputeREF(Series({1, 2, 3}), Series({-1})), {E, E, E}));
    // Unlike the moving average, a window cut short by the start of the data still gives a value,
    // and empty values are skipped: the last bar takes the highest of 2 and 0.
    EXPECT_TRUE(SeriesEq(ComputeHHV(Series({3, 1, 2, 0, E}), Series({3})), {3, 3, 3, 2, 2}));
    // Period 0 means all bars so far, where the moving average gives empty values. A negative
    // period returns no series at all.
    EXPECT_TRUE(SeriesEq(ComputeHHV(Series({1, 5, 2, 7}), Series({0})), {1, 5, 5, 7}));
    EXPECT_TRUE(SeriesEq(ComputeLLV(Series({3, 1, 2, 0}), Series({2, 2, 1, 3})), {3, 1, 2, 0}));
    EXPECT_FALSE(ComputeHHV(Series({1, 2}), Series({-1})));
    EXPECT_TRUE(SeriesEq(ComputeHHV(Series({4}), Series({3})), {4}));
}

TEST_F(BuiltinsTest, SelectionCrossingAndMaximum) {
    // A condition counts as true when it is not zero, so -1 selects the first branch; an empty
    // condition gives an empty bar. One-element series serve as constants for all bars.
    EXPECT_TRUE(SeriesEq(ComputeIF(Series({-1, 0, E}), Series({1}), Series({2})), {1, 2, E}));
    EXPECT_TRUE(SeriesEq(ComputeCROSS(Series({1, 3}), Series({2, 2})), {0, 1}));
    // Equality on the previous bar is not a cross: the first line has to have been below the
    // second. Bar 0 has no previous bar and gives 0.
    EXPECT_TRUE(SeriesEq(ComputeCROSS(Series({2, 3}), Series({2, 2})), {0, 0}));
    EXPECT_TRUE(SeriesEq(ComputeCROSS(Series({1, 3}), Series({2})), {0, 1}));
    EXPECT_TRUE(SeriesEq(ComputeMAX(Series({1, 5, E, 3, 9}), Series({4})), {4, 5, E, 4, 9}));
    EXPECT_TRUE(SeriesEq(ComputeMIN(Series({1, E}), Series({E, 2})), {E, E}));
}

TEST_F(BuiltinsTest, VarianceFamily) {
    FloatSeries constant = Series({2, 2, 2, 2, 2, 2});
    EXPECT_TRUE(SeriesEq(ComputeVariance(m_id, constant, Series({5}), 1), {E, E, E, E, 0, 0}));
    EXPECT_FALSE(ComputeVariance(m_id, constant, Series({1}), 1)) << "VAR(X, 1) gives no series";
    EXPECT_TRUE(SeriesEq(ComputeVariance(m_id, constant, Series({1}), 0), {0, 0, 0, 0, 0, 0}));
    // For 1 and 3 the mean is 2 and the squared deviations add up to 2, divided by 2 - 1. That
    // divisor is zero for period 1, hence the missing series above. An empty value empties each
    // window it falls in.
    EXPECT_TRUE(SeriesEq(ComputeVariance(m_id, Series({1, 3, E, 5, 7, 9}), Series({2}), 1), {E, 2, E, E, 2, 2}));
    EXPECT_TRUE(SeriesEq(ComputeVariance(m_id, Series({1, 3, 5, 7, 9, 11}), Series({3, 3, 3, 3, 3, 3}), 1),
                         {E, E, 4, 4, 4, 4}));
}

}  // namespace
