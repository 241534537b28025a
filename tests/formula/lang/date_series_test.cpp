#include <gtest/gtest.h>

#include "formula/lang/DateSeries.h"

TEST(DateSeries, EmptyRegistriesKnowNothing) {
    EXPECT_FALSE(HasDateSeries("ANY"));
    EXPECT_FALSE(AlignDateSeries("ANY", {1, 2, 3}));
}

TEST(DateSeries, AlignmentFillsGapsByTheDefault) {
    DateSeriesHolder records(new std::vector<tagDateData>{{100, 1.5f}, {300, 3.5f}});
    ASSERT_TRUE(AddDateSeries("DS17", records));
    EXPECT_FALSE(AddDateSeries("DS17", records));
    ASSERT_TRUE(AddDateSeriesDefault("DS17", 9.0f, 17));
    EXPECT_TRUE(HasDateSeries("DS17"));

    FloatSeries aligned = AlignDateSeries("DS17", {100, 200, 300, 400});
    ASSERT_TRUE(aligned);
    EXPECT_EQ(*aligned, (std::vector<float>{1.5f, 9.0f, 3.5f, 9.0f}));
    EXPECT_FALSE(AlignDateSeries("DS17", {}));

    // With a default of type 18 a bar between records takes the next record's value.
    ASSERT_TRUE(AddDateSeries("DS18", records));
    ASSERT_TRUE(AddDateSeriesDefault("DS18", 0.0f, 18));
    aligned = AlignDateSeries("DS18", {50, 100, 200, 300, 400});
    EXPECT_EQ(*aligned, (std::vector<float>{1.5f, 1.5f, 3.5f, 3.5f, 3.5f}));

    // Without a default the gaps are 0.
    ASSERT_TRUE(AddDateSeries("DSNONE", records));
    aligned = AlignDateSeries("DSNONE", {200});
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
