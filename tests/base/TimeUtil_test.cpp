#include "base/TimeUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/win/Clock.h"

namespace {

// Runs a test under a POSIX time-zone rule and restores the previous one.
class ScopedTz {
 public:
  explicit ScopedTz(const char* tz) {
    const char* old = std::getenv("TZ");
    hadOld_ = old != nullptr;
    if (old) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ScopedTz() {
    if (hadOld_) setenv("TZ", old_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  bool hadOld_ = false;
  std::string old_;
};

int64_t Utc(int y, int mo, int d, int h, int mi, int s) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  return static_cast<int64_t>(timegm(&tm));
}

TEST(DateFormatters, AllFormsInLocalTime) {
  ScopedTz tz("UTC0");
  const int64_t t = Utc(2024, 3, 1, 5, 4, 3);
  EXPECT_EQ(FormatDateTime(t), "01/03/2024 05:04:03");
  EXPECT_EQ(FormatShortDateTime(t), "01/03 05:04");
  EXPECT_EQ(FormatDate(t), "01/03/2024");
  EXPECT_EQ(FormatIsoDate(t), "2024-03-01");
  EXPECT_EQ(FormatUsDateTime(t), "03-01-2024 05:04");
  EXPECT_EQ(FormatTimeOfDay(t), "05:04:03");
  EXPECT_EQ(FormatCompactDateTime(t), "20240301050403");
  EXPECT_EQ(FormatMonthDaySeconds(t), "03-01 05:04:03");
  EXPECT_EQ(FormatMonthDayTime(t), "01/03 05:04");
  EXPECT_EQ(FormatClockTime(t), "05:04:03");
  ScopedTz tz2("CST-8");
  EXPECT_EQ(FormatDateTime(t), "01/03/2024 13:04:03");
}

TEST(DateFormatters, NearNowGivesTheYearOutsideTheCurrentOne) {
  ScopedTz tz("CST-8");
  const int64_t now = Utc(2025, 12, 12, 9, 0, 0) * 1000;
  struct Case {
    const char* name;
    int64_t time;
    const char* shown;
  };
  const Case cases[] = {
      {"earlier this year", Utc(2025, 1, 2, 3, 4, 5), "02/01 11:04"},
      {"later this year, in milliseconds", Utc(2025, 12, 31, 15, 59, 0) * 1000, "31/12 23:59"},
      {"the new year has begun locally, not yet in UTC", Utc(2025, 12, 31, 16, 0, 0), "01/01/2026 00:00"},
      {"a voucher valid to 2030", Utc(2029, 12, 31, 16, 0, 0), "01/01/2030 00:00"},
      {"last year", Utc(2024, 12, 31, 15, 0, 0), "31/12/2024 23:00"},
      {"out of range", -1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDateTimeNearNow(c.time, now), c.shown) << c.name;
}

TEST(DateFormatters, SecondsOrMilliseconds) {
  ScopedTz tz("UTC0");
  const int64_t t = Utc(2023, 11, 14, 22, 13, 20);
  EXPECT_EQ(FormatDateTime(t * 1000), FormatDateTime(t));
  EXPECT_EQ(FormatDateTime(t * 1000 + 999), FormatDateTime(t));  // truncated, not rounded
  EXPECT_EQ(FormatDateTime(1000000000000LL), "");               // seconds: far beyond 3000
  EXPECT_EQ(FormatDateTime(1000000000001LL), "09/09/2001 01:46:40");
}

TEST(DateFormatters, OutOfRangeNeverFails) {
  ScopedTz tz("UTC0");
  const int64_t bad[] = {-1, INT64_MIN, INT64_MAX, Utc(3001, 1, 1, 0, 0, 0)};
  for (int64_t t : bad) {
    EXPECT_EQ(FormatDateTime(t), "") << t;
    EXPECT_EQ(FormatStatusClock(t), "") << t;
    EXPECT_EQ(FormatMonthDayTime(t), "00/00 -1:-1") << t;
    EXPECT_EQ(FormatClockTime(t), "-1:-1:-1") << t;
  }
  EXPECT_EQ(FormatIsoDate(Utc(3000, 12, 31, 12, 0, 0)), "3000-12-31");
}

TEST(FormatStatusClock, ShowsTheOffsetInForce) {
  struct Case { const char* tz; int64_t t; const char* tail; };
  const Case cases[] = {
      {"UTC0", Utc(2024, 1, 15, 12, 0, 0), "15/01/24 12:00:00 UTC+0"},
      {"EST5EDT,M3.2.0,M11.1.0", Utc(2024, 1, 15, 12, 0, 0), "15/01/24 07:00:00 UTC-5"},
      // Summer time moves the offset, which a whole-hour bias read once did not.
      {"EST5EDT,M3.2.0,M11.1.0", Utc(2024, 7, 15, 12, 0, 0), "15/07/24 08:00:00 UTC-4"},
      {"IST-5:30", Utc(2024, 1, 15, 12, 0, 0), "15/01/24 17:30:00 UTC+5:30"},
      {"CST-8", Utc(2024, 1, 15, 12, 0, 0), "15/01/24 20:00:00 UTC+8"},
  };
  for (const auto& c : cases) {
    ScopedTz tz(c.tz);
    EXPECT_EQ(FormatStatusClock(c.t), c.tail) << c.tz;
  }
}

TEST(TimeZoneHours, SetValueWins) {
  SetTimeZoneHours(8);
  EXPECT_EQ(TimeZoneHours(), 8);
  SetTimeZoneHours(-5);
  EXPECT_EQ(TimeZoneHours(), -5);
}

TEST(GetCurrentTimeMs, FollowsSystemClock) {
  int64_t before = static_cast<int64_t>(std::time(nullptr)) * 1000;
  int64_t now = GetCurrentTimeMs();
  EXPECT_GE(now, before);
  EXPECT_LT(now, before + 2000);
}

TEST(MicroTime, UnixConversions) {
  EXPECT_EQ(MicroTime::FromUnixSeconds(0).value(), 0);
  EXPECT_EQ(MicroTime::FromUnixSeconds(1).value(), 11644473601000000LL);
  EXPECT_EQ(MicroTime::FromUnixSeconds(1700000000).ToUnixSeconds(), 1700000000);
  EXPECT_EQ(MicroTime().ToUnixSeconds(), 0);
  int64_t ft = 7;
  EXPECT_TRUE(MicroTime(5).ToFileTime(&ft));
  EXPECT_EQ(ft, 50);
  ft = 7;
  EXPECT_FALSE(MicroTime(-5).ToFileTime(&ft));
  EXPECT_EQ(ft, 7);
  EXPECT_EQ(FileTimeToMicros(116444736000000000LL), MicroTime::kUnixEpochMicros);
  int64_t now = MicroTime::Now().ToUnixSeconds();
  EXPECT_NEAR(static_cast<double>(now), static_cast<double>(std::time(nullptr)), 2.0);
}

TEST(MicroTime, FieldsRoundTrip) {
  ScopedTz tz("UTC0");
  MicroTime epoch = MicroTime::FromFields(false, 1970, 1, 0, 1, 0, 0, 0, 0);
  EXPECT_EQ(epoch.value(), MicroTime::kUnixEpochMicros);
  TimeFields f = MicroTime(MicroTime::kUnixEpochMicros + 1234000).ToFields(false);
  EXPECT_EQ(f.year, 1970);
  EXPECT_EQ(f.month, 1);
  EXPECT_EQ(f.day, 1);
  EXPECT_EQ(f.dayOfWeek, 4);  // Thursday
  EXPECT_EQ(f.second, 1);
  EXPECT_EQ(f.millisecond, 234);
  TimeFields leap = MicroTime::FromFields(false, 2024, 2, 0, 29, 23, 59, 59, 999).ToFields(false);
  EXPECT_EQ(leap.month, 2);
  EXPECT_EQ(leap.day, 29);
  EXPECT_EQ(leap.dayOfWeek, 4);
  EXPECT_EQ(leap.millisecond, 999);
  TimeFields first = MicroTime(0 + 1).ToFields(false);
  EXPECT_EQ(first.year, 1601);
  EXPECT_EQ(first.dayOfWeek, 1);  // 1601-01-01 was a Monday
}

TEST(MicroTime, LocalFields) {
  ScopedTz tz("IST-5:30");
  EXPECT_EQ(MicroTime::FromFields(true, 1970, 1, 0, 1, 5, 30, 0, 0).value(),
            MicroTime::kUnixEpochMicros);
  TimeFields f = MicroTime(MicroTime::kUnixEpochMicros).ToFields(true);
  EXPECT_EQ(f.hour, 5);
  EXPECT_EQ(f.minute, 30);
}

TEST(MicroTime, InvalidFieldsAndValues) {
  const TimeFields zero{};
  auto isZero = [&](const TimeFields& f) {
    return f.year == 0 && f.month == 0 && f.day == 0 && f.hour == 0 && f.millisecond == 0;
  };
  EXPECT_TRUE(isZero(MicroTime(-1).ToFields(false)));
  EXPECT_TRUE(isZero(MicroTime(INT64_MAX).ToFields(false)));
  const int bad[][8] = {{2023, 2, 0, 29, 0, 0, 0, 0}, {2024, 13, 0, 1, 0, 0, 0, 0},
                        {1600, 1, 0, 1, 0, 0, 0, 0},  {2024, 1, 0, 1, 24, 0, 0, 0},
                        {2024, 1, 0, 1, 0, 0, 60, 0}, {2024, 1, 0, 1, 0, 0, 0, 1000}};
  for (const auto& b : bad)
    EXPECT_EQ(MicroTime::FromFields(false, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]).value(), 0)
        << b[0] << "-" << b[1] << "-" << b[3];
  (void)zero;
}

TEST(TimeFields, IsInRange) {
  auto make = [](int mo, int dow, int d, int h, int mi, int s, int ms) {
    TimeFields f;
    f.year = -5;  // never tested
    f.month = mo;
    f.dayOfWeek = dow;
    f.day = d;
    f.hour = h;
    f.minute = mi;
    f.second = s;
    f.millisecond = ms;
    return f;
  };
  EXPECT_TRUE(make(1, 0, 1, 0, 0, 0, 0).IsInRange());
  EXPECT_TRUE(make(12, 6, 31, 23, 59, 60, 999).IsInRange());
  EXPECT_FALSE(make(0, 0, 1, 0, 0, 0, 0).IsInRange());
  EXPECT_FALSE(make(1, 7, 1, 0, 0, 0, 0).IsInRange());
  EXPECT_FALSE(make(1, 0, 1, -1, 0, 0, 0).IsInRange());
  EXPECT_FALSE(make(1, 0, 1, 0, 0, 61, 0).IsInRange());
  EXPECT_FALSE(make(1, 0, 1, 0, 0, 0, 1000).IsInRange());
}

TEST(MicroDuration, Accessors) {
  MicroDuration d(90061001500LL);  // 1 d 1 h 1 min 1 s 1.5 ms
  EXPECT_EQ(d.InDays(), 1);
  EXPECT_EQ(d.InHours(), 25);
  EXPECT_EQ(d.InMinutes(), 1501);
  EXPECT_EQ(d.InSeconds(), 90061);
  EXPECT_EQ(d.InMilliseconds(), 90061001);
  EXPECT_EQ(d.InMillisecondsRoundedUp(), 90061002);
  EXPECT_DOUBLE_EQ(d.InMillisecondsF(), 90061001.5);
  EXPECT_EQ(MicroDuration(-1500).InMilliseconds(), -1);
  EXPECT_EQ(MicroDuration(1000).InMillisecondsRoundedUp(), 1);
}

TEST(TickClocks, WrapSafeAcrossTickWrap) {
  win::UseManualClock(true);
  uint32_t tick = win::timeGetTime();
  WrapSafeTickNow();
  // Move to 10 ms before the 32-bit tick wraps.
  win::AdvanceTime(std::chrono::milliseconds((int64_t{1} << 32) - 10 - tick));
  int64_t before = WrapSafeTickNow();
  win::AdvanceTime(std::chrono::milliseconds(25));
  EXPECT_LT(win::timeGetTime(), 100u);
  int64_t after = WrapSafeTickNow();
  win::UseManualClock(false);
  EXPECT_EQ(after - before, 25000);
}

TEST(TickClocks, ElapsedTimerAndPreciseClock) {
  win::UseManualClock(true);
  ElapsedTimer timer("transfer");
  int64_t p0 = PreciseClockNow();
  win::AdvanceTime(std::chrono::milliseconds(40));
  EXPECT_EQ(timer.Stop(), 40u);
  EXPECT_EQ(timer.elapsed(), 40u);
  EXPECT_EQ(timer.name(), "transfer");
  EXPECT_EQ(PreciseClockNow() - p0, 40000);
  win::UseManualClock(false);
}

}  // namespace
