/*
 * Covers the output lines of a calculation and the result set that gathers them with labels and
 * drawing elements. Adding a line and copying a line or a set all move the elements out of the
 * source, which stays behind with its type but a length of 0. The range tests show which values
 * count towards a chart's maximum and minimum.
 */
#include "TestBars.h"
#include "formula/runtime/ResultSet.h"

namespace {

// The caller owns the returned line, also after AddLine has taken its series.
OutputLine* Line(const char* name, std::initializer_list<float> v) {
    auto* l = new OutputLine();
    l->SetName(name);
    l->SetSeries(Series(v));
    l->SetColor(0xFF);
    l->SetThick(2);
    return l;
}

TEST(OutputLine, GetMinMaxIgnoresBadRangesAndEmptyElements) {
    std::unique_ptr<OutputLine> l(Line("A", {3, E, 7, 1}));
    // Both ends of a range are included. With four elements, 0 to 4 runs past the end and gives
    // nothing, as do a reversed range and a negative start. 0 to 1 skips the empty element and
    // gives 3 for both.
    struct Case {
        int from, to;
        float max, min;
    } cases[] = {{0, 4, E, E}, {2, 1, E, E}, {-1, 2, E, E}, {1, 1, E, E}, {0, 3, 7, 1}, {0, 1, 3, 3}};
    for (const Case& c : cases) {
        float max = E, min = E;
        l->GetMinMax(c.from, c.to, max, min);
        if (IsEmptyValue(c.max)) {
            EXPECT_TRUE(IsEmptyValue(max)) << c.from << ".." << c.to;
            EXPECT_TRUE(IsEmptyValue(min)) << c.from << ".." << c.to;
        } else {
            EXPECT_EQ(max, c.max) << c.from << ".." << c.to;
            EXPECT_EQ(min, c.min) << c.from << ".." << c.to;
        }
    }
    OutputLine num;
    num.SetNumber(E);
    float max = 5, min = 1;
    num.GetMinMax(0, 0, max, min);
    EXPECT_TRUE(IsEmptyValue(max) && IsEmptyValue(min)) << "a number output sets both, even empty";
}

TEST(OutputLine, CopyFromMovesTheSeriesAndRefusesNull) {
    std::unique_ptr<OutputLine> src(Line("DIF", {1, 2}));
    OutputLine dst;
    EXPECT_FALSE(dst.CopyFrom(nullptr));
    ASSERT_TRUE(dst.CopyFrom(src.get()));
    EXPECT_EQ(dst.GetName(), "DIF");
    EXPECT_EQ(dst.GetColor(), 0xFFu);
    EXPECT_EQ(dst.GetThick(), 2);
    EXPECT_TRUE(SeriesEq(dst.GetSeries(), {1, 2}));
    // The emptied source is still a series, only one without elements.
    EXPECT_EQ(src->GetType(), PZ_SERIES);
    EXPECT_EQ(src->GetLength(), 0);
}

TEST(ResultSet, CopyToMovesLinesSoASecondCopyHasNoElements) {
    CResultSet set;
    std::unique_ptr<OutputLine> l(Line("A", {1, 2, 3}));
    set.AddLine(l.get());
    EXPECT_EQ(l->GetLength(), 0) << "AddLine takes the series";
    set.AddLabel("N", 5);
    set.SetTag(7);
    set.SetMainChart(1);
    CResultSet first, second;
    set.CopyTo(&first);
    // The second copy still gets a line, but its elements went to the first.
    set.CopyTo(&second);
    ASSERT_EQ(first.GetLines()->size(), 1u);
    EXPECT_TRUE(SeriesEq((*first.GetLines())[0]->GetSeries(), {1, 2, 3}));
    EXPECT_EQ((*second.GetLines())[0]->GetLength(), 0);
    EXPECT_EQ(first.GetTag(), 7);
    EXPECT_TRUE(first.IsMainChart());
    EXPECT_EQ(first.GetLabelValue("N"), 5);
    EXPECT_NE(first.FindLine("A"), nullptr);
}

TEST(ResultSet, GetMinMaxCombinesLinesAndElementsAndKeepsCallerValuesWhenEmpty) {
    CResultSet empty;
    float max = 10, min = 2;
    // With nothing to measure, the caller's 10 and 2 stay.
    empty.GetMinMax(0, 5, &max, &min);
    EXPECT_EQ(max, 10);
    EXPECT_EQ(min, 2);

    CResultSet set;
    std::unique_ptr<OutputLine> a(Line("A", {3, 4, 5}));
    set.AddLine(a.get());
    StickLineElement stick;
    stick.GetPositions()->push_back({1, 8});
    stick.secondPrices = Series({0, 1, 0});
    set.AddElement(&stick);
    // Starting from empty, the line gives 3 to 5 and the stick's price raises the maximum to 8.
    // The minimum 0 comes from secondPrices, whose element at the stick's bar is 1, so they are
    // not read at that bar alone.
    max = E;
    min = E;
    set.GetMinMax(0, 2, &max, &min);
    EXPECT_EQ(max, 8);
    EXPECT_EQ(min, 0);
}

}  // namespace
