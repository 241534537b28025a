// Time built-ins: bar positions, the dates and times of the bars, the current date and time,
// and conversions between date numbers, day numbers, time numbers and seconds.
//
// Bar times are the chart's own 64-bit stamps (Unix seconds, milliseconds above 10^12) read in
// local time, so they never overflow and every chart period decodes; the chart period decides
// whether a chart counts as daily. Day counts use calendar arithmetic, not differences of
// local midnights, so daylight saving never shifts a date by one. An invalid date gives the
// empty value at its place instead of stopping the calculation.
#include <algorithm>
#include <ctime>
#include <limits>
#include <memory>

#include "formula/lang/FunctionIds.h"
#include "formula/runtime/FormulaRegistry.h"
#include "formula/runtime/FuncFamilies.h"

int64_t DaysFromCivil(int64_t year, int32_t month, int32_t day) {
    // Months past February first, so the leap day closes the year.
    const int64_t y = year - (month <= 2 ? 1 : 0);
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t mp = (month + 9) % 12;
    const int64_t doy = (153 * mp + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t days, int64_t& year, int32_t& month, int32_t& day) {
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int32_t>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
    year = yoe + era * 400 + (month <= 2 ? 1 : 0);
}

namespace {

constexpr int16_t kPeriodDay = 8;  // day, week and month charts are daily

struct BarClock {
    bool valid = false;
    int64_t year = 0;
    int32_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

BarClock DecodeStamp(int64_t stamp) {
    BarClock c;
    // Bars outside the chart's data carry time 0.
    if (stamp <= 0) return c;
    if (stamp > 1000000000000LL) stamp /= 1000;
    const std::time_t t = static_cast<std::time_t>(stamp);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return c;
    c.valid = true;
    c.year = static_cast<int64_t>(tm.tm_year) + 1900;
    c.month = tm.tm_mon + 1;
    c.day = tm.tm_mday;
    c.hour = tm.tm_hour;
    c.minute = tm.tm_min;
    c.second = tm.tm_sec;
    return c;
}

float DateNumber(int64_t year, int32_t month, int32_t day) {
    return static_cast<float>((year - 1900) * 10000 + month * 100 + day);
}

int32_t Weekday(int64_t year, int32_t month, int32_t day) {
    const int64_t w = (DaysFromCivil(year, month, day) + 4) % 7;  // 1970-01-01 was a Thursday
    return static_cast<int32_t>(w < 0 ? w + 7 : w);
}

enum class Periods { kAny, kDailyOnly, kIntradayOnly };

// One value per bar from its decoded time; no series without a provider or outside `periods`.
template <typename F>
void PerBar(BuiltinCall& call, Periods periods, F value) {
    std::shared_ptr<DataProvider> p = GetDataProvider(call.DataId());
    if (!p) {
        call.ReturnSeries(FloatSeries());
        return;
    }
    const bool daily = p->GetPeriod() >= kPeriodDay;
    if ((periods == Periods::kDailyOnly && !daily) || (periods == Periods::kIntradayOnly && daily)) {
        call.ReturnSeries(FloatSeries());
        return;
    }
    TimeSeries times = p->GetOwnTimes();
    const size_t n = times ? times->size() : 0;
    FloatSeries out = MakeFloatSeries(n);
    for (size_t i = 0; i < n; ++i) {
        BarClock c = DecodeStamp((*times)[i]);
        if (c.valid) (*out)[i] = value(c);
    }
    call.ReturnSeries(out);
}

void FuncDate(BuiltinCall& c) {
    PerBar(c, Periods::kAny, [](const BarClock& t) { return DateNumber(t.year, t.month, t.day); });
}
void FuncYear(BuiltinCall& c) {
    PerBar(c, Periods::kDailyOnly, [](const BarClock& t) { return static_cast<float>(t.year); });
}
void FuncMonth(BuiltinCall& c) {
    PerBar(c, Periods::kAny, [](const BarClock& t) { return static_cast<float>(t.month); });
}
void FuncDay(BuiltinCall& c) {
    PerBar(c, Periods::kAny, [](const BarClock& t) { return static_cast<float>(t.day); });
}
void FuncHour(BuiltinCall& c) {
    PerBar(c, Periods::kIntradayOnly, [](const BarClock& t) { return static_cast<float>(t.hour); });
}
void FuncMinute(BuiltinCall& c) {
    PerBar(c, Periods::kIntradayOnly,
           [](const BarClock& t) { return static_cast<float>(t.minute); });
}
void FuncTime(BuiltinCall& c) {
    PerBar(c, Periods::kIntradayOnly,
           [](const BarClock& t) { return static_cast<float>(t.hour * 100 + t.minute); });
}
void FuncTime0(BuiltinCall& c) {
    PerBar(c, Periods::kIntradayOnly, [](const BarClock& t) {
        return static_cast<float>(t.hour * 3600 + t.minute * 60 + t.second);
    });
}
void FuncDays1970(BuiltinCall& c) {
    PerBar(c, Periods::kDailyOnly, [](const BarClock& t) {
        return static_cast<float>(DaysFromCivil(t.year, t.month, t.day));
    });
}
void FuncWeekday(BuiltinCall& c) {
    PerBar(c, Periods::kAny, [](const BarClock& t) {
        return static_cast<float>(Weekday(t.year, t.month, t.day));
    });
}

void FuncBarPos(BuiltinCall& c) {
    if (!GetDataProvider(c.DataId())) {
        c.ReturnSeries(FloatSeries());
        return;
    }
    const size_t n = static_cast<size_t>(GetDataCount(c.DataId()));
    FloatSeries out = MakeFloatSeries(n);
    for (size_t i = 0; i < n; ++i) (*out)[i] = static_cast<float>(i + 1);
    c.ReturnSeries(out);
}

void FuncBarStatus(BuiltinCall& c) {
    if (!GetDataProvider(c.DataId())) {
        c.ReturnSeries(FloatSeries());
        return;
    }
    const size_t n = static_cast<size_t>(GetDataCount(c.DataId()));
    FloatSeries out = MakeFilledFloatSeries(n, 0.0f);
    if (n > 1) (*out)[n - 1] = 2.0f;
    if (n > 0) (*out)[0] = 1.0f;
    c.ReturnSeries(out);
}

std::tm Now() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

void FuncCurrentDate(BuiltinCall& c) {
    std::tm tm = Now();
    c.ReturnNumber(static_cast<float>(tm.tm_year * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday));
}

void FuncCurrentTime(BuiltinCall& c) {
    std::tm tm = Now();
    c.ReturnNumber(static_cast<float>(tm.tm_hour * 10000 + tm.tm_min * 100 + tm.tm_sec));
}

// A date number as a day count; false for a date before 1970 or with an impossible month or day.
bool DateNumberToDays(float value, int64_t& days) {
    const int32_t d = TruncToInt(value);
    if (d == std::numeric_limits<int32_t>::min()) return false;
    const int32_t yearPart = d / 10000;
    const int32_t month = d % 10000 / 100;
    const int32_t day = d % 100;
    if (yearPart < 70 || month < 1 || month > 12 || day < 1 || day > 31) return false;
    days = DaysFromCivil(static_cast<int64_t>(yearPart) + 1900, month, day);
    return true;
}

// Element by element over the series argument; no series gives no series.
template <typename F>
void Convert(BuiltinCall& c, F f) {
    FloatSeries x = c.S(1);
    if (!x) {
        c.ReturnSeries(FloatSeries());
        return;
    }
    FloatSeries out = MakeFloatSeries(x->size());
    for (size_t i = 0; i < x->size(); ++i) {
        const float v = (*x)[i];
        const int32_t n = TruncToInt(v);
        if (n != std::numeric_limits<int32_t>::min()) (*out)[i] = f(n, v);
    }
    c.ReturnSeries(out);
}

void FuncDateToD1970(BuiltinCall& c) {
    Convert(c, [](int32_t, float v) {
        int64_t days = 0;
        return DateNumberToDays(v, days) ? static_cast<float>(days) : EmptyValue();
    });
}

void FuncD1970ToDate(BuiltinCall& c) {
    Convert(c, [](int32_t n, float) {
        int64_t year = 0;
        int32_t month = 0, day = 0;
        CivilFromDays(n, year, month, day);
        return DateNumber(year, month, day);
    });
}

void FuncT0ToTime(BuiltinCall& c) {
    Convert(c, [](int32_t n, float) {
        const int64_t s = n;
        return static_cast<float>(s / 3600 * 10000 + s % 3600 / 60 * 100 + s % 60);
    });
}

void FuncTimeToT0(BuiltinCall& c) {
    Convert(c, [](int32_t n, float) {
        const int64_t t = n;
        return static_cast<float>(t - t % 10000 / 100 * 40 - t / 10000 * 6400);
    });
}

void FuncDateDiff(BuiltinCall& c) {
    FloatSeries a = c.S(1), b = c.S(2);
    if (!HasData(a) || !HasData(b)) {
        c.ReturnSeries(FloatSeries());
        return;
    }
    const size_t n = std::max(a->size(), b->size());
    FloatSeries out = MakeFloatSeries(n);
    for (size_t i = 0; i < n; ++i) {
        int64_t from = 0, to = 0;
        if (DateNumberToDays(At(*a, i), from) && DateNumberToDays(At(*b, i), to))
            (*out)[i] = static_cast<float>(to - from);
    }
    c.ReturnSeries(out);
}

}  // namespace

void RegisterFuncTime(BuiltinImplTable& t) {
    t.Set(FID_BARPOS, &FuncBarPos);
    t.Set(FID_BARSTATUS, &FuncBarStatus);
    t.Set(FID_CURRENTDATE, &FuncCurrentDate);
    t.Set(FID_CURRENTTIME, &FuncCurrentTime);
    t.Set(FID_D1970TODATE, &FuncD1970ToDate);
    t.Set(FID_DATE, &FuncDate);
    t.Set(FID_DATEDIFF, &FuncDateDiff);
    t.Set(FID_DATETOD1970, &FuncDateToD1970);
    t.Set(FID_DAY, &FuncDay);
    t.Set(FID_DAYS1970, &FuncDays1970);
    t.Set(FID_HOUR, &FuncHour);
    t.Set(FID_MINUTE, &FuncMinute);
    t.Set(FID_MONTH, &FuncMonth);
    t.Set(FID_T0TOTIME, &FuncT0ToTime);
    t.Set(FID_TIME, &FuncTime);
    t.Set(FID_TIME0, &FuncTime0);
    t.Set(FID_TIMETOT0, &FuncTimeToT0);
    t.Set(FID_WEEKDAY, &FuncWeekday);
    t.Set(FID_YEAR, &FuncYear);
}
