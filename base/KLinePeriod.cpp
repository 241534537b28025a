/*
 * Turns a period code into its enum value by its position in a table; a code not listed counts as
 * one day.
 */
#include "base/KLinePeriod.h"

#include "base/StrCoding.h"

namespace {
// The order must follow KLinePeriod: "h1" at index 6 is kPeriodMin60.
constexpr const char* kCodes[] = {"1s", "5s", "m1", "m5", "m15", "m30", "h1", "h4", "d1", "w1", "mn"};
}

KLinePeriod ToPeriodIndex(const std::string& code) {
  std::string lower = ToLowerAscii(code);
  for (int i = 0; i < 11; ++i)
    if (lower == kCodes[i]) return static_cast<KLinePeriod>(i);
  return kPeriodDay;
}

KLinePeriod ToPeriodIndex(const std::u16string& code) {
  // Any non-ASCII unit makes the code unknown, as it should.
  std::string narrow;
  for (char16_t c : code) {
    if (c >= 0x80) return kPeriodDay;
    narrow += static_cast<char>(c);
  }
  return ToPeriodIndex(narrow);
}
