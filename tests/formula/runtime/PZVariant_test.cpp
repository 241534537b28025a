/*
 * Pins down how a CPZVariant holds numbers, text and series, and how the shared series behind it
 * are counted and recycled. The variant tests cover type changes, sharing against copying, and the
 * exact bits of the empty value. The last tests leave the variant and watch the holder's use count
 * and the pool that takes back long series when their last holder goes.
 */
#include <cstring>

#include "TestBars.h"
#include "formula/runtime/PZVariant.h"

namespace {

// Comparing bits is the only way to tell one NaN from another, and memcpy reads them without
// breaking the aliasing rules.
uint32_t Bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

TEST(PZVariant, EmptyValueHasItsExactBitsEverywhere) {
    CPZVariant series(Series({1, 2}));
    // A series has no single number, so ToNumber gives the empty value and not the first element.
    EXPECT_EQ(Bits(series.ToNumber()), 0x7FC00001u);
    EXPECT_EQ(Bits(CPZVariant().ToNumber()), 0x7FC00001u);
    EXPECT_EQ(Bits((*MakeFloatSeries(3))[2]), 0x7FC00001u);
    // Widening keeps the NaN payload but moves it up 29 bits, so the low bit 1 of the float
    // becomes 0x20000000 in the double.
    double widened = EmptyValue();
    uint64_t wb;
    std::memcpy(&wb, &widened, sizeof wb);
    EXPECT_EQ(wb, 0x7FF8000020000000ull);
}

TEST(PZVariant, SetTypeConvertsNumberAndTextAndDropsTheRest) {
    CPZVariant n(5.0f);
    // The number moves into a series of one element and the number itself becomes empty; text does
    // the same below.
    n.SetType(PZ_SERIES);
    ASSERT_TRUE(SeriesEq(n.GetSeries(), {5}));
    EXPECT_TRUE(IsEmptyValue(n.ToNumber()));

    CPZVariant s(std::string("ab"));
    s.SetType(PZ_STRING_SERIES);
    ASSERT_EQ(s.GetLength(), 1);
    EXPECT_EQ((*s.GetStringSeries())[0], "ab");
    EXPECT_EQ(s.GetString(), "");

    CPZVariant c(std::string("RED"));
    c.SetType(PZ_COLOR);
    EXPECT_EQ(c.TextRef(), "RED");
    c.SetType(PZ_EMPTY);
    EXPECT_EQ(c.TextRef(), "");
    EXPECT_FALSE(c.SeriesHolder());
}

TEST(PZVariant, SetSeriesOnANumberTakesTheGivenSeries) {
    CPZVariant v(1.0f);
    // The given series replaces the value; the old 1 is not turned into an element first.
    v.SetSeries(Series({4, 5, 6}));
    EXPECT_TRUE(SeriesEq(v.GetSeries(), {4, 5, 6}));
    CPZVariant t(std::string("x"));
    t.SetStringSeries(MakeStringVector(2, "a", "b"));
    EXPECT_EQ(t.GetLength(), 2);
}

TEST(PZVariant, AssignSharesSeriesLoadFromCopiesIt) {
    CPZVariant src(Series({1, 2, 3}));
    CPZVariant shared, copied;
    // Assign shares the elements, so the 9 written through src shows in shared, while LoadFrom
    // made its own and still has 1.
    shared.Assign(src);
    copied.LoadFrom(&src);
    (*src.SeriesData())[0] = 9;
    EXPECT_EQ((*shared.GetSeries())[0], 9);
    EXPECT_EQ((*copied.GetSeries())[0], 1);
    // Loading from null changes nothing: the three elements stay.
    copied.LoadFrom(nullptr);
    EXPECT_EQ(copied.GetLength(), 3);
}

TEST(PZVariant, AssignKeepsTargetNameAndKindCopyKeepsSourceName) {
    CPZVariant named(1.0f);
    named.SetName("X");
    named.SetKind(PZ_KIND_VARIABLE);
    CPZVariant value(2.0f);
    value.SetName("Y");
    // Assign takes over the value only, whereas the copy constructor below brings the name along.
    named.Assign(value);
    EXPECT_EQ(named.GetName(), "X");
    EXPECT_EQ(named.GetKind(), PZ_KIND_VARIABLE);
    EXPECT_EQ(named.ToNumber(), 2.0f);
    CPZVariant copy(value);
    EXPECT_EQ(copy.GetName(), "Y");
}

TEST(PZVariant, LengthCountsArraysAndStringSeriesButNotNumbers) {
    CPZVariant arr;
    arr.SetType(PZ_ARRAY);
    arr.SetSeriesHolder(MakeFilledFloatSeries(3, 0));
    EXPECT_EQ(arr.GetLength(), 3);
    EXPECT_FALSE(arr.GetSeries());  // GetSeries shares only a float series (type 19)
    EXPECT_EQ(CPZVariant(4.0f).GetLength(), 0);
    CPZVariant strs(MakeStringVector(2, "a", "b"));
    EXPECT_EQ(strs.GetLength(), 2);
}

TEST(AutoPtr2, LastHolderDeletesAndSelfAssignmentIsHarmless) {
    FloatSeries a(new FloatVector(2, 1.0f));
    {
        FloatSeries b = a;
        EXPECT_EQ(a.UseCount(), 2);
        b = a;
        EXPECT_EQ(a.UseCount(), 2);
    }
    EXPECT_EQ(a.UseCount(), 1);
    // Resetting the only holder to its own pointer must keep the object; deleting the old one
    // first would leave the holder dangling.
    a.Reset(a.Get());
    EXPECT_EQ(a.UseCount(), 1);
    a.Release();
    EXPECT_FALSE(a);
}

// A calculation over a long chart lets go of its series and the next one takes them back,
// instead of mapping fresh memory that faults in page by page.
TEST(SeriesPool, LongSeriesAreReusedAndShortOnesAreNot) {
    // Kept only to compare addresses; it is not read through after its series is gone.
    const float* first;
    {
        FloatSeries a = NewFloatSeries(777777);
        first = a->data();
    }
    // 700000 elements fit the block of 777777 just given back, so the address repeats, yet the
    // elements must read as empty and not as leftovers.
    FloatSeries b = MakeFloatSeries(700000);
    EXPECT_EQ(b->data(), first);
    EXPECT_TRUE(IsEmptyValue((*b)[699999]));
    FloatSeries c = NewFloatSeries(777777);
    EXPECT_NE(c->data(), first) << "a series in use was handed out twice";
    FloatSeries copy = CopyFloatSeries(*b);
    EXPECT_EQ(copy->size(), 700000u);
    EXPECT_FALSE(NewFloatSeries(0)->size());
}

// After a calculation the pool keeps no more than the last few calculations held at once: a
// large one's series stay for the next, and go once small ones follow.
TEST(SeriesPool, KeepsWhatRecentCalculationsNeeded) {
    constexpr size_t kLength = 50000;
    constexpr size_t kOne = 2 * kLength * sizeof(float);  // a pooled series may be up to twice as long
    {
        SeriesPoolCalculation large;
        // Declared after the calculation object, so the six series are given back before that
        // calculation ends.
        std::vector<FloatSeries> held;
        for (int i = 0; i < 6; ++i) held.push_back(NewFloatSeries(kLength));
    }
    EXPECT_GE(SeriesPoolFreeBytes(), 6 * kLength * sizeof(float)) << "the next calculation needs them";
    // Four small calculations, each needing one series, are enough to push out what the large one
    // left.
    for (int i = 0; i < 4; ++i) {
        SeriesPoolCalculation small;
        FloatSeries one = NewFloatSeries(kLength);
    }
    EXPECT_LE(SeriesPoolFreeBytes(), kOne) << "more than four small calculations needed is kept";
}

}  // namespace
