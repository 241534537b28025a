// Time built-ins over bars stamped the way the chart stamps them (Unix seconds or
// milliseconds, read in local time), and the date and time conversions.
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "FuncsCall.h"
#include "formula/lang/FunctionIds.h"

namespace {

// Unix seconds of a local date and time.
int64_t LocalStamp(int year, int month, int day, int hour, int minute, int second = 0) {
    std::tm tm{};
    // tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // A negative value lets mktime decide whether daylight saving applies on that date. With 0, a
    // summer midnight would be read as standard time and come out an hour off.
    tm.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&tm));
}

// Prices are a constant 1 because the tests that use these sets look at stamps and positions, not
// at prices.
CKLineSet SetWithTimes(const std::vector<int64_t>& times) {
    CKLineSet set = MakeSet(std::vector<float>(times.size(), 1.0f));
    for (size_t i = 0; i < times.size(); ++i) EditBar(set, i, [&](KLineBar& b) { b.time = times[i]; });
    return set;
}

// Binds one set twice, differing in the last argument alone, because some built-ins answer on just
// one of the two charts. Each binding has its own id and its own release.
class FuncsTime : public ::testing::Test {
protected:
    void SetUp() override {
        // 5 March 2024 14:30:15 (a Tuesday), the same in milliseconds, a bar after 2038,
        // and a bar outside the chart's data (time 0).
        const int64_t march = LocalStamp(2024, 3, 5, 14, 30, 15);
        set = SetWithTimes({march, march * 1000, LocalStamp(2040, 1, 1, 9, 5), 0});
        intraday = BindBarsAs(set, 17, "TIME", 2);
        daily = BindBarsAs(set, 17, "TIME", 8);
    }
    void TearDown() override {
        ReleaseDataProvider(intraday);
        ReleaseDataProvider(daily);
    }
    FloatSeries Run(int32_t fid, int32_t dataId) { return CallFunc(fid, dataId).GetSeries(); }

    CKLineSet set;
    int32_t intraday = -1;
    int32_t daily = -1;
};

// Dates are (year - 1900) x 10000 + month x 100 + day, so 5 March 2024 is 1240305. TIME is 14 x
// 100 + 30 = 1430, and TIME0 counts seconds since midnight: 14 x 3600 + 30 x 60 + 15 = 52215.
// Sunday is weekday 0.
TEST_F(FuncsTime, BarFieldsOnAnIntradayChart) {
    const struct {
        int32_t id;
        std::initializer_list<float> expected;
    } cases[] = {
        {FID_DATE, {1240305, 1240305, 1400101, E}},
        {FID_MONTH, {3, 3, 1, E}},
        {FID_DAY, {5, 5, 1, E}},
        {FID_HOUR, {14, 14, 9, E}},
        {FID_MINUTE, {30, 30, 5, E}},
        {FID_TIME, {1430, 1430, 905, E}},
        {FID_TIME0, {52215, 52215, 32700, E}},
        {FID_WEEKDAY, {2, 2, 0, E}},
    };
    for (const auto& c : cases) EXPECT_TRUE(SeriesEq(Run(c.id, intraday), c.expected)) << "id " << c.id;
    // On the wrong kind of chart the result still has the series type but holds no series, so both
    // are checked.
    for (int32_t id : {FID_YEAR, FID_DAYS1970}) {
        CPZVariant r = CallFunc(id, intraday);
        EXPECT_EQ(r.GetType(), PZ_SERIES);
        EXPECT_FALSE(r.GetSeries()) << "daily-only id " << id;
    }
}

TEST_F(FuncsTime, BarFieldsOnADailyChart) {
    EXPECT_TRUE(SeriesEq(Run(FID_YEAR, daily), {2024, 2024, 2040, E}));
    EXPECT_TRUE(SeriesEq(Run(FID_DAYS1970, daily), {19787, 19787, 25567, E}));
    EXPECT_TRUE(SeriesEq(Run(FID_DATE, daily), {1240305, 1240305, 1400101, E}));
    EXPECT_TRUE(SeriesEq(Run(FID_WEEKDAY, daily), {2, 2, 0, E}));
    for (int32_t id : {FID_HOUR, FID_MINUTE, FID_TIME, FID_TIME0})
        EXPECT_FALSE(Run(id, daily)) << "intraday-only id " << id;
}

// Positions don't depend on stamps: the bar with time 0 still counts as number 4 and as the last
// bar.
TEST_F(FuncsTime, BarPositionsAndMissingProvider) {
    EXPECT_TRUE(SeriesEq(Run(FID_BARPOS, intraday), {1, 2, 3, 4}));
    EXPECT_TRUE(SeriesEq(Run(FID_BARSTATUS, intraday), {1, 0, 0, 2}));
    for (int32_t id : {FID_BARPOS, FID_BARSTATUS, FID_DATE, FID_HOUR, FID_YEAR, FID_WEEKDAY})
        EXPECT_FALSE(Run(id, kNoProvider)) << "id " << id;

    // A lone bar is both first and last; the mark for the first, 1, takes precedence over 2.
    CKLineSet one = SetWithTimes({LocalStamp(2024, 3, 5, 0, 0)});
    const int32_t single = BindBarsAs(one, 17, "ONE", 8);
    EXPECT_TRUE(SeriesEq(Run(FID_BARSTATUS, single), {1}));
    ReleaseDataProvider(single);
}

// 3661 seconds are 1 h 1 min 1 s, written 10101. The two day conversions differ before 1970:
// 691231 has no day number, yet day -1 turns back into 691231. Month 13, day 32 and day 0 are
// rejected as empty instead of rolling over into a neighbouring month.
TEST(FuncsTimeConversions, ElementByElement) {
    const struct {
        const char* what;
        int32_t id;
        std::initializer_list<float> in;
        std::initializer_list<float> expected;
    } cases[] = {
        {"T0TOTIME", FID_T0TOTIME, {3661, 0, 86399, E}, {10101, 0, 235959, E}},
        {"TIMETOT0", FID_TIMETOT0, {10101, 0, 235959, E}, {3661, 0, 86399, E}},
        {"DATETOD1970", FID_DATETOD1970, {700101, 700102, 1240305, 1000229}, {0, 1, 19787, 11016}},
        {"DATETOD1970 invalid", FID_DATETOD1970, {691231, 701301, 700132, 700100, E}, {E, E, E, E, E}},
        {"D1970TODATE", FID_D1970TODATE, {0, 19787, 11016, -1, E}, {700101, 1240305, 1000229, 691231, E}},
    };
    // These conversions read their argument alone, so they must work with no provider bound.
    for (const auto& c : cases) {
        FloatSeries in = Series(c.in);
        EXPECT_TRUE(SeriesEq(CallFunc(c.id, kNoProvider, {CPZVariant(in)}).GetSeries(), c.expected))
            << c.what;
    }
    EXPECT_FALSE(CallFunc(FID_T0TOTIME, kNoProvider, {NoSeries()}).GetSeries());
}

TEST(FuncsTimeConversions, DateDiffCountsDaysFromAToB) {
    EXPECT_TRUE(SeriesEq(CallFunc(FID_DATEDIFF, kNoProvider, {Ser({1240301}), Ser({1240305})}).GetSeries(), {4}));
    EXPECT_TRUE(SeriesEq(CallFunc(FID_DATEDIFF, kNoProvider, {Ser({1240305}), Ser({1240301})}).GetSeries(), {-4}));
    // The shorter argument keeps its last value; an invalid date has no difference.
    EXPECT_TRUE(SeriesEq(
        CallFunc(FID_DATEDIFF, kNoProvider, {Ser({1231231, 1240229, 1241301}), Ser({1240101})}).GetSeries(),
        {1, -59, E}));
}

// Sets TZ for one test and puts the previous value back.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz) {
        // The old value is copied before setenv runs, since the pointer from getenv may not
        // survive a change to the environment.
        if (const char* old = std::getenv("TZ")) m_old = old;
        setenv("TZ", tz, 1);
        // Makes the C library reread TZ, so that local time conversions follow the new zone.
        tzset();
    }
    // Running in the destructor restores the zone however the test's scope is left.
    ~ScopedTimeZone() {
        if (m_old) setenv("TZ", m_old->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    // Holds no value when TZ was unset, which keeps that case apart from a TZ set to an empty
    // string.
    std::optional<std::string> m_old;
};

// From 1 January to 1 July 2024 is 182 days, but only 4367 hours between the local midnights, and
// cutting that to whole days would give 181. Day 19723 + 182 = 19905. One zone lies west of UTC
// and one east, so the offset is tried with both signs.
TEST(FuncsTimeConversions, DaylightSavingNeverShiftsADayCount) {
    // A summer midnight lies an hour closer to 1 January 1970 than whole days would say.
    for (const char* tz : {"EST5EDT,M3.2.0,M11.1.0", "CET-1CEST,M3.5.0,M10.5.0/3"}) {
        // Must come before LocalStamp below, whose mktime reads the zone in force.
        ScopedTimeZone zone(tz);
        EXPECT_TRUE(SeriesEq(CallFunc(FID_DATETOD1970, kNoProvider, {Ser({1240701})}).GetSeries(), {19905})) << tz;
        EXPECT_TRUE(SeriesEq(CallFunc(FID_D1970TODATE, kNoProvider, {Ser({19905})}).GetSeries(), {1240701})) << tz;
        EXPECT_TRUE(SeriesEq(CallFunc(FID_DATEDIFF, kNoProvider, {Ser({1240101}), Ser({1240701})}).GetSeries(), {182})) << tz;

        CKLineSet set = SetWithTimes({LocalStamp(2024, 7, 1, 0, 0), LocalStamp(2024, 1, 1, 0, 0)});
        const int32_t id = BindBarsAs(set, 17, "DST", 8);
        EXPECT_TRUE(SeriesEq(CallFunc(FID_DAYS1970, id).GetSeries(), {19905, 19723})) << tz;
        EXPECT_TRUE(SeriesEq(CallFunc(FID_DATE, id).GetSeries(), {1240701, 1240101})) << tz;
        ReleaseDataProvider(id);
    }
}

TEST(FuncsTimeConversions, CurrentDateAndTime) {
    // Read before the built-ins run, so the time they report can't be earlier unless the clock is
    // set back.
    const std::time_t before = std::time(nullptr);
    const float date = CallFunc(FID_CURRENTDATE, kNoProvider).ToNumber();
    const float time = CallFunc(FID_CURRENTTIME, kNoProvider).ToNumber();
    std::tm tm{};
    localtime_r(&before, &tm);
    EXPECT_FLOAT_EQ(date, static_cast<float>(tm.tm_year * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday));
    const int t = static_cast<int>(time);
    // Splits HHMMSS back into seconds: 143015 gives 14 x 3600 + 30 x 60 + 15 = 52215.
    const int seconds = t / 10000 * 3600 + t % 10000 / 100 * 60 + t % 100;
    const int expected = tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
    // Adding a day before the remainder handles midnight: 1 against 86399 gives 2, not a large
    // negative number.
    EXPECT_LE((seconds - expected + 86400) % 86400, 5) << "CURRENTTIME " << t;
}

}  // namespace
