/*
 * Checks that ToPeriodIndex maps period codes to KLinePeriod values, from wide and narrow text
 * alike.
 */
#include "base/KLinePeriod.h"

#include <gtest/gtest.h>

namespace {

TEST(ToPeriodIndex, CodesIgnoringCase) {
  // Codes must match whole: an unknown number, swapped order ("1D"), a trailing blank or a
  // full-width letter falls back to kPeriodDay, as empty text does.
  const std::pair<std::u16string, KLinePeriod> cases[] = {
      {u"1S", kPeriodSec1}, {u"5s", kPeriodSec5}, {u"M1", kPeriodMin1},   {u"m5", kPeriodMin5},
      {u"m15", kPeriodMin15}, {u"M15", kPeriodMin15}, {u"M30", kPeriodMin30}, {u"h1", kPeriodMin60},
      {u"H4", kPeriodHr4},  {u"D1", kPeriodDay},  {u"w1", kPeriodWeek},  {u"mn", kPeriodMonth},
      {u"MN", kPeriodMonth}, {u"", kPeriodDay},   {u"M2", kPeriodDay},   {u"1D", kPeriodDay},
      {u"M1 ", kPeriodDay}, {u"\uFF2D1", kPeriodDay},
  };
  for (const auto& [code, period] : cases) EXPECT_EQ(ToPeriodIndex(code), period);
  EXPECT_EQ(ToPeriodIndex(std::string("h4")), kPeriodHr4);
}

}  // namespace
