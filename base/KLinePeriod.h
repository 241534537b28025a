// Chart bar periods and the short codes of the period pickers ("1S" ... "MN").
#pragma once

#include <cstdint>
#include <string>

enum KLinePeriod : int32_t {
  kPeriodSec1 = 0,
  kPeriodSec5 = 1,
  kPeriodMin1 = 2,
  kPeriodMin5 = 3,
  kPeriodMin15 = 4,
  kPeriodMin30 = 5,
  kPeriodMin60 = 6,
  kPeriodHr4 = 7,
  kPeriodDay = 8,
  kPeriodWeek = 9,
  kPeriodMonth = 10,
};

// Case-insensitive; an unknown code gives one day.
KLinePeriod ToPeriodIndex(const std::u16string& code);
KLinePeriod ToPeriodIndex(const std::string& code);
