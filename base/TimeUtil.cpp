/*
 * Turns times into local-time text, converts between calendar fields and microseconds since 1601,
 * and supplies monotonic clocks. The formatters pass through ToSeconds, which settles the unit,
 * and LocalTm, which rejects times outside 1970 to 3000. MicroTime does its calendar arithmetic
 * with DaysFromCivil and CivilFromDays, and asks LocalUtcOffsetSeconds for the zone when local
 * fields are wanted. The tick clocks share one wrap counter under a mutex, while the application's
 * hour offset is a pair of atomics.
 */
#include "base/TimeUtil.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "base/SysProbe.h"
#include "platform/win/Clock.h"
#include "platform/win/System.h"

namespace {

constexpr uint64_t kMillisThreshold = 1000000000000ULL;
constexpr int64_t kSecondsTo1601 = 11644473600LL;
// Last second of the year 3000 (UTC); the local-time range of the formatters ends there.
constexpr int64_t kMaxSeconds = 32535215999LL;

// Brings a time in either unit to seconds: 1700000000000 becomes 1700000000, while 1700000000
// stays as it is. A negative time turns into a huge unsigned number, which even after the division
// lies far above kMaxSeconds, so LocalTm refuses it.
int64_t ToSeconds(int64_t time) {
  uint64_t u = static_cast<uint64_t>(time);
  if (u > kMillisThreshold) u /= 1000;
  return static_cast<int64_t>(u);
}

bool LocalTm(int64_t seconds, std::tm* out) {
  if (seconds < 0 || seconds > kMaxSeconds) return false;
  std::time_t t = static_cast<std::time_t>(seconds);
  // The year is tested again after conversion because a zone east of UTC can carry the last hours
  // of 3000 into 3001.
  return localtime_r(&t, out) != nullptr && out->tm_year + 1900 <= 3000;
}

std::string Format(int64_t time, const char* form) {
  std::tm tm{};
  if (!LocalTm(ToSeconds(time), &tm)) return {};
  char buf[128];
  size_t n = std::strftime(buf, sizeof buf, form, &tm);
  return std::string(buf, n);
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so that the leap day falls at the end and the month lengths
  // follow one formula; January and February belong to the year before. For 1970-01-01 that gives
  // y = 1969, era 4, yoe 369, doy 306 and doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil. Day 0 becomes 719468, hence era 4, doe 135080, yoe 369, doy 306
// and mp 10, which is 1 January; the final step adds one to the year for January and February,
// giving 1970.
void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

bool IsLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int64_t y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be 1 to 12, since it indexes the table directly.
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

std::atomic<bool> g_tzSet{false};
std::atomic<int> g_tzHours{0};

}  // namespace

std::string FormatDateTime(int64_t time) { return Format(time, "%d/%m/%Y %H:%M:%S"); }
std::string FormatShortDateTime(int64_t time) { return Format(time, "%d/%m %H:%M"); }
std::string FormatDateTimeNearNow(int64_t time, int64_t nowMs) {
  std::tm then{}, now{};
  // Both years are compared in local time. If either time is out of range the long form is chosen,
  // and Format still returns "" when the shown time is the bad one.
  const bool thisYear = LocalTm(ToSeconds(time), &then) && LocalTm(nowMs / 1000, &now) && then.tm_year == now.tm_year;
  return Format(time, thisYear ? "%d/%m %H:%M" : "%d/%m/%Y %H:%M");
}
std::string FormatDate(int64_t time) { return Format(time, "%d/%m/%Y"); }
std::string FormatIsoDate(int64_t time) { return Format(time, "%Y-%m-%d"); }
std::string FormatUsDateTime(int64_t time) { return Format(time, "%m-%d-%Y %H:%M"); }
std::string FormatTimeOfDay(int64_t time) { return Format(time, "%H:%M:%S"); }
std::string FormatCompactDateTime(int64_t time) { return Format(time, "%Y%m%d%H%M%S"); }
std::string FormatMonthDaySeconds(int64_t time) { return Format(time, "%m-%d %H:%M:%S"); }

std::string FormatStatusClock(int64_t time) {
  std::string text = Format(time, "%d/%m/%y %H:%M:%S");
  if (text.empty()) return text;
  // The offset is looked up for the formatted moment, not for now. An offset of 19800 seconds is
  // 330 minutes and prints " UTC+5:30"; -18000 is 300 minutes and prints " UTC-5". The sign is
  // taken from the offset, as minutes holds the magnitude.
  int offset = LocalUtcOffsetSeconds(ToSeconds(time));
  int minutes = (offset < 0 ? -offset : offset) / 60;
  char buf[32];
  if (minutes % 60 == 0)
    std::snprintf(buf, sizeof buf, " UTC%c%d", offset < 0 ? '-' : '+', minutes / 60);
  else
    std::snprintf(buf, sizeof buf, " UTC%c%d:%02d", offset < 0 ? '-' : '+', minutes / 60,
                  minutes % 60);
  return text + buf;
}

std::string FormatMonthDayTime(int64_t time) {
  std::tm tm{};
  char buf[64];
  if (LocalTm(ToSeconds(time), &tm))
    std::snprintf(buf, sizeof buf, "%02d/%02d %02d:%02d", tm.tm_mday, tm.tm_mon + 1, tm.tm_hour,
                  tm.tm_min);
  else
    std::snprintf(buf, sizeof buf, "%02d/%02d %02d:%02d", 0, 0, -1, -1);
  return buf;
}

std::string FormatClockTime(int64_t time) {
  std::tm tm{};
  char buf[64];
  if (LocalTm(ToSeconds(time), &tm))
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  else
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", -1, -1, -1);
  return buf;
}

int LocalUtcOffsetSeconds(int64_t unixSeconds) {
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return 0;
  return static_cast<int>(tm.tm_gmtoff);
}

int TimeZoneHours() {
  // The bias counts minutes from local time to UTC, so its sign is opposite to the offset. A bias
  // of -480 gives 8; -330 gives 5, because integer division drops the half hour.
  if (!g_tzSet.load()) return win::GetTimeZoneBiasMinutes() / -60;
  return g_tzHours.load();
}

void SetTimeZoneHours(int hours) {
  // The value goes in before the flag, so a thread that sees the flag set cannot read the initial
  // 0 in its place.
  g_tzHours.store(hours);
  g_tzSet.store(true);
}

int64_t GetCurrentTimeMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

ElapsedTimer::ElapsedTimer(const std::string& name) : name_(name), start_(win::timeGetTime()) {}

uint32_t ElapsedTimer::Stop() {
  // Unsigned subtraction stays right across one wrap of the tick count: a start of 0xFFFFFFF0 and
  // a stop at 0x10 give 32. The start is not moved, so a second call measures from construction
  // again.
  elapsed_ = win::timeGetTime() - start_;
  return elapsed_;
}

bool TimeFields::IsInRange() const {
  auto in = [](int32_t v, uint32_t lo, uint32_t hi) {
    // The cast turns a negative value into a very large one, so the upper bound rejects it.
    return static_cast<uint32_t>(v) >= lo && static_cast<uint32_t>(v) <= hi;
  };
  return in(month, 1, 12) && in(dayOfWeek, 0, 6) && in(day, 1, 31) && in(hour, 0, 23) &&
         in(minute, 0, 59) && in(second, 0, 60) && in(millisecond, 0, 999);
}

MicroTime MicroTime::Now() {
  using namespace std::chrono;
  int64_t us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
  return MicroTime(us + kUnixEpochMicros);
}

MicroTime MicroTime::FromFields(bool local, const TimeFields& f) {
  // The month is tested before DaysInMonth is called, which keeps the table index in bounds.
  // Second 60 is refused here although IsInRange accepts it.
  if (f.year < 1601 || f.year > 30827 || f.month < 1 || f.month > 12 || f.day < 1 ||
      f.day > DaysInMonth(f.year, f.month) || f.hour < 0 || f.hour > 23 || f.minute < 0 ||
      f.minute > 59 || f.second < 0 || f.second > 59 || f.millisecond < 0 || f.millisecond > 999)
    return MicroTime();
  int64_t seconds = DaysFromCivil(f.year, static_cast<unsigned>(f.month),
                                  static_cast<unsigned>(f.day)) * 86400 +
                    f.hour * 3600 + f.minute * 60 + f.second;
  if (local) {
    // The offset depends on the moment itself; two rounds settle it except inside the
    // skipped hour of a summer-time change.
    int64_t utc = seconds - LocalUtcOffsetSeconds(seconds);
    utc = seconds - LocalUtcOffsetSeconds(utc);
    seconds = utc;
  }
  int64_t micros = (seconds + kSecondsTo1601) * 1000000 + f.millisecond * 1000LL;
  // Local fields early on 1601-01-01 in a zone east of UTC fall before the epoch and come back as
  // no time.
  if (micros < 0) return MicroTime();
  return MicroTime(micros);
}

MicroTime MicroTime::FromFields(bool local, int year, int month, int dayOfWeek, int day, int hour,
                                int minute, int second, int millisecond) {
  TimeFields f;
  f.year = year;
  f.month = month;
  f.dayOfWeek = dayOfWeek;
  f.day = day;
  f.hour = hour;
  f.minute = minute;
  f.second = second;
  f.millisecond = millisecond;
  return FromFields(local, f);
}

MicroTime MicroTime::FromUnixSeconds(int64_t seconds) {
  // Zero stands for no time on both sides, so it maps to an empty MicroTime and not to 1970;
  // ToUnixSeconds does the same in reverse.
  if (seconds == 0) return MicroTime();
  return MicroTime(seconds * 1000000 + kUnixEpochMicros);
}

TimeFields MicroTime::ToFields(bool local) const {
  TimeFields f;
  // File times are signed 64-bit counts of 100 ns.
  if (value_ < 0 || value_ > INT64_MAX / 10) return f;
  int64_t seconds = value_ / 1000000 - kSecondsTo1601;
  int ms = static_cast<int>(value_ % 1000000 / 1000);
  if (local) seconds += LocalUtcOffsetSeconds(seconds);
  // Rounds down, not toward zero, for moments before 1970: second -1 belongs to day -1 with
  // secOfDay 86399.
  int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  int64_t secOfDay = seconds - days * 86400;
  int64_t y;
  unsigned m, d;
  CivilFromDays(days, &y, &m, &d);
  if (y > 30827) return f;
  f.year = static_cast<int32_t>(y);
  f.month = static_cast<int32_t>(m);
  f.day = static_cast<int32_t>(d);
  f.dayOfWeek = static_cast<int32_t>(((days % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
  f.hour = static_cast<int32_t>(secOfDay / 3600);
  f.minute = static_cast<int32_t>(secOfDay / 60 % 60);
  f.second = static_cast<int32_t>(secOfDay % 60);
  f.millisecond = ms;
  return f;
}

int64_t MicroTime::ToUnixSeconds() const {
  if (value_ == 0) return 0;
  return (value_ - kUnixEpochMicros) / 1000000;
}

bool MicroTime::ToFileTime(int64_t* fileTime) const {
  // The upper bound keeps the multiplication by 10 from overflowing.
  if (value_ < 0 || value_ > INT64_MAX / 10) return false;
  *fileTime = value_ * 10;
  return true;
}

int64_t FileTimeToMicros(int64_t fileTime) { return fileTime / 10; }

int64_t WrapSafeTickNow() {
  static std::mutex mutex;
  static uint32_t last = 0;
  static int64_t rollover = 0;
  // The tick is read under the lock. Read outside, a thread holding an older tick could arrive
  // after a newer one was stored and be counted as a wrap.
  std::lock_guard<std::mutex> lock(mutex);
  uint32_t now = win::timeGetTime();
  // A smaller tick than the last one means the 32-bit count wrapped, about every 49.7 days. At
  // most one wrap is noticed per call, so calls must come more often than that.
  if (now < last) rollover += int64_t{1} << 32;
  last = now;
  return (static_cast<int64_t>(now) + rollover) * 1000;
}

int64_t TickClockNow() { return WrapSafeTickNow(); }

int64_t PreciseClockNow() {
  static float rate = 0;  // counts per microsecond; 0 = counter not used
  static std::once_flag once;
  // The choice of clock is made once per process, with concurrent first callers waiting for it.
  // The processor test follows the frequency query because it overrides that result.
  std::call_once(once, [] {
    int64_t frequency = 0;
    if (win::QueryPerformanceFrequency(&frequency) && frequency > 0)
      rate = static_cast<float>(frequency) / 1000000.0f;
    CpuInfo cpu;
    if (cpu.vendor == "AuthenticAMD" && cpu.family == 15) rate = 0;
  });
  if (rate == 0) return WrapSafeTickNow();
  int64_t count = 0;
  if (!win::QueryPerformanceCounter(&count)) return WrapSafeTickNow();
  return static_cast<int64_t>(static_cast<double>(count) / rate);
}
