/*
 * These tests register dated records under a name and align them with a list of bar times, which
 * yields one value per bar. A bar whose time equals a record's takes that record's value, and
 * other bars are filled according to a default registered separately under the same name. The
 * registries are shared by the whole process, so each test removes the names it added.
 */
#include <gtest/gtest.h>

#include "formula/lang/DateSeries.h"

TEST(DateSeries, EmptyRegistriesKnowNothing) {
    EXPECT_FALSE(HasDateSeries("ANY"));
    EXPECT_FALSE(AlignDateSeries("ANY", std::vector<int64_t>{1, 2, 3}));
}

TEST(DateSeries, TimesAfter2038AlignWithoutOverflow) {
    // Larger than 2147483647, the highest signed 32-bit value, so a narrowed time would miss its
    // record.
    const int64_t late = 4102444800LL;  // 2100-01-01 in Unix seconds
    DateSeriesHolder records(new std::vector<tagDateData>{{late, 2.0f}, {late + 86400, 4.0f}});
    ASSERT_TRUE(AddDateSeries("LATE", records));
    FloatSeries aligned = AlignDateSeries("LATE", std::vector<int64_t>{late, late + 3600, late + 86400});
    ASSERT_TRUE(aligned);
    EXPECT_EQ(*aligned, (std::vector<float>{2.0f, 0.0f, 4.0f}));
    RemoveDateSeries("LATE");
}

TEST(DateSeries, AlignmentFillsGapsByTheDefault) {
    DateSeriesHolder records(new std::vector<tagDateData>{{100, 1.5f}, {300, 3.5f}});
    ASSERT_TRUE(AddDateSeries("DS17", records));
    // A name already registered is refused.
    EXPECT_FALSE(AddDateSeries("DS17", records));
    ASSERT_TRUE(AddDateSeriesDefault("DS17", 9.0f, 17));
    EXPECT_TRUE(HasDateSeries("DS17"));

    FloatSeries aligned = AlignDateSeries("DS17", std::vector<int64_t>{100, 200, 300, 400});
    ASSERT_TRUE(aligned);
    // Type 17 fills with the stored constant: bars 200 and 400 have no record and become 9.
    EXPECT_EQ(*aligned, (std::vector<float>{1.5f, 9.0f, 3.5f, 9.0f}));
    // With no bars the result is null, not an empty series.
    EXPECT_FALSE(AlignDateSeries("DS17", std::vector<int64_t>{}));

    // With a default of type 18 a bar between records takes the next record's value.
    ASSERT_TRUE(AddDateSeries("DS18", records));
    ASSERT_TRUE(AddDateSeriesDefault("DS18", 0.0f, 18));
    aligned = AlignDateSeries("DS18", std::vector<int64_t>{50, 100, 200, 300, 400});
    // Bar 50 takes 1.5 from the record at 100, and 200 takes 3.5 from 300. Bar 400 has no later
    // record and keeps the last value, 3.5.
    EXPECT_EQ(*aligned, (std::vector<float>{1.5f, 1.5f, 3.5f, 3.5f, 3.5f}));

    // Without a default the gaps are 0.
    ASSERT_TRUE(AddDateSeries("DSNONE", records));
    aligned = AlignDateSeries("DSNONE", std::vector<int64_t>{200});
    EXPECT_EQ(*aligned, std::vector<float>{0.0f});

    float value = 0;
    int32_t type = 0;
    EXPECT_TRUE(GetDateSeriesDefault("DS17", value, type));
    EXPECT_EQ(type, 17);
    for (const char* name : {"DS17", "DS18", "DSNONE"}) {
        RemoveDateSeries(name);
        RemoveDateSeriesDefault(name);
        EXPECT_FALSE(HasDateSeries(name));
    }
}
