// Times and dates: display formatters for server times (seconds or milliseconds since 1970,
// told apart by size, shown in local time), the current time, a transfer timing record, a
// microsecond time value since 1601 with broken-down fields, and monotonic clocks.
// Formatters and conversions are stateless; the clocks are thread-safe.
#pragma once

#include <cstdint>
#include <string>

// Milliseconds since 1970-01-01 UTC.
int64_t GetCurrentTimeMs();

// Values above 10^12 are milliseconds, others seconds. Out-of-range times give "".
std::string FormatDateTime(int64_t time);         // "%d/%m/%Y %H:%M:%S"
std::string FormatShortDateTime(int64_t time);    // "%d/%m %H:%M"
// "%d/%m %H:%M" within the local year of nowMs, "%d/%m/%Y %H:%M" in any other: a date a trader
// reads without its year is taken for this year's.
std::string FormatDateTimeNearNow(int64_t time, int64_t nowMs = GetCurrentTimeMs());
std::string FormatDate(int64_t time);             // "%d/%m/%Y"
std::string FormatIsoDate(int64_t time);          // "%Y-%m-%d"
std::string FormatUsDateTime(int64_t time);       // "%m-%d-%Y %H:%M"
std::string FormatTimeOfDay(int64_t time);        // "%H:%M:%S"
std::string FormatCompactDateTime(int64_t time);  // "%Y%m%d%H%M%S"
std::string FormatMonthDaySeconds(int64_t time);  // "%m-%d %H:%M:%S"
// "%d/%m/%y %H:%M:%S UTC+8": the offset is the one in force at that moment, so half-hour
// zones and summer time show correctly ("UTC+5:30", "UTC-5").
std::string FormatStatusClock(int64_t time);
// "dd/mm hh:mm" and "hh:mm:ss"; an impossible time shows "00/00 -1:-1" and "-1:-1:-1".
std::string FormatMonthDayTime(int64_t time);
std::string FormatClockTime(int64_t time);

// Offset of local time from UTC in seconds at the given moment (time-zone database, summer
// time included).
int LocalUtcOffsetSeconds(int64_t unixSeconds);
// Process-wide whole-hour offset set by the application at start-up; until then it is derived
// from the system's time-zone bias.
int TimeZoneHours();
void SetTimeZoneHours(int hours);

// Names one timed operation (an API transfer, an image download) and remembers its start tick.
class ElapsedTimer {
 public:
  explicit ElapsedTimer(const std::string& name);
  const std::string& name() const { return name_; }
  uint32_t startTick() const { return start_; }
  uint32_t elapsed() const { return elapsed_; }
  // Milliseconds since construction; also stored as elapsed().
  uint32_t Stop();

 private:
  std::string name_;
  uint32_t start_;
  uint32_t elapsed_ = 0;
};

struct TimeFields {
  int32_t year = 0;
  int32_t month = 0;      // 1-12
  int32_t dayOfWeek = 0;  // 0-6, Sunday 0
  int32_t day = 0;        // 1-31
  int32_t hour = 0;
  int32_t minute = 0;
  int32_t second = 0;  // 0-60
  int32_t millisecond = 0;

  // Every field but the year in range (negative fields are out of range).
  bool IsInRange() const;
};

// Microseconds since 1601-01-01 00:00 UTC; 0 means no time.
class MicroTime {
 public:
  static constexpr int64_t kUnixEpochMicros = 11644473600000000LL;

  MicroTime() = default;
  explicit MicroTime(int64_t micros) : value_(micros) {}

  static MicroTime Now();
  // 0 when the fields are no valid date (day of week is ignored); `local` reads them as local.
  static MicroTime FromFields(bool local, const TimeFields& fields);
  static MicroTime FromFields(bool local, int year, int month, int dayOfWeek, int day, int hour,
                              int minute, int second, int millisecond);
  static MicroTime FromUnixSeconds(int64_t seconds);

  // All fields 0 for a negative value or one beyond the representable range.
  TimeFields ToFields(bool local) const;
  int64_t ToUnixSeconds() const;
  // 100-ns units since 1601; false (output untouched) for a negative value.
  bool ToFileTime(int64_t* fileTime) const;
  int64_t value() const { return value_; }

 private:
  int64_t value_ = 0;
};

int64_t FileTimeToMicros(int64_t fileTime);

class MicroDuration {
 public:
  explicit MicroDuration(int64_t micros = 0) : value_(micros) {}
  int64_t InDays() const { return value_ / 86400000000LL; }
  int64_t InHours() const { return value_ / 3600000000LL; }
  int64_t InMinutes() const { return value_ / 60000000LL; }
  int64_t InSeconds() const { return value_ / 1000000; }
  int64_t InMilliseconds() const { return value_ / 1000; }
  double InSecondsF() const { return static_cast<double>(value_) / 1e6; }
  double InMillisecondsF() const { return static_cast<double>(value_) / 1000.0; }
  int64_t InMillisecondsRoundedUp() const { return (value_ + 999) / 1000; }
  int64_t InMicroseconds() const { return value_; }

 private:
  int64_t value_;
};

// Microseconds of the 32-bit tick count, carried across its wrap.
int64_t WrapSafeTickNow();
int64_t TickClockNow();
// Microseconds of the performance counter, or of the tick count on processors whose counter
// is unreliable (AMD family 15).
int64_t PreciseClockNow();
