/*
 * Checks parsing of numbers from text and formatting them back. The integer parsers return whether
 * the whole text was a proper number, yet still store what they could read, so a caller must look
 * at the result before using the value. StringToDouble follows looser rules and leaves its output
 * alone on failure.
 */
#include "base/NumberUtil.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// One row for an integer parser: the text, the value stored and the result returned. The value is
// checked for refused texts too.
template <typename T>
struct ParseCase {
  std::string text;
  T value;
  bool ok;
};

TEST(StringToInt, BoundsJunkAndBlanks) {
  // Overflow stores the nearest limit and returns false. Junk keeps the digits before it, so
  // "12abc" stores 12, and a leading blank is skipped but still makes the result false.
  const ParseCase<int32_t> cases[] = {
      {"2147483647", 2147483647, true},   {"2147483648", 2147483647, false},
      {"-2147483648", INT32_MIN, true},   {"-2147483649", INT32_MIN, false},
      {"99999999999", 2147483647, false}, {"", 0, false},
      {"+", 0, false},                    {"-", 0, false},
      {"+7", 7, true},                    {" 42", 42, false},
      {"42 ", 42, false},                 {"12abc", 12, false},
      {"-12x", -12, false},               {"   ", 0, false},
      {"\xEF\xBC\x91", 0, false},  // full-width digit one
      {"0", 0, true},                     {"-0", 0, true},
  };
  for (const auto& c : cases) {
    // Starts at a value that no row expects, so a parser that left the output untouched would be
    // noticed, even where 0 is expected.
    int32_t v = 12345;
    EXPECT_EQ(StringToInt(c.text, &v), c.ok) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  EXPECT_FALSE(StringToInt("1", nullptr));
}

TEST(StringToInt64, Bounds) {
  const ParseCase<int64_t> cases[] = {
      {"9223372036854775807", INT64_MAX, true}, {"9223372036854775808", INT64_MAX, false},
      {"-9223372036854775808", INT64_MIN, true}, {"-9223372036854775809", INT64_MIN, false},
      {"1700000000000", 1700000000000LL, true},
  };
  for (const auto& c : cases) {
    int64_t v = 1;
    EXPECT_EQ(StringToInt64(c.text, &v), c.ok) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

TEST(StringToUint, NegativeTextsWrap) {
  // A minus sign is accepted and wraps modulo 2^32: "-5" gives 4294967296 - 5 = 4294967291. "-05"
  // is refused with 0, although "-0" passes.
  const ParseCase<uint32_t> cases[] = {
      {"4294967295", 4294967295u, true}, {"4294967296", 4294967295u, false},
      {"-5", 4294967291u, true},         {"-12", 4294967284u, true},
      {"-05", 0u, false},                {"-0", 0u, true},
  };
  for (const auto& c : cases) {
    uint32_t v = 1;
    EXPECT_EQ(StringToUint(c.text, &v), c.ok) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

TEST(StringToUint64, Bounds) {
  uint64_t v = 0;
  EXPECT_TRUE(StringToUint64("18446744073709551615", &v));
  EXPECT_EQ(v, UINT64_MAX);
  EXPECT_FALSE(StringToUint64("18446744073709551616", &v));
  EXPECT_EQ(v, UINT64_MAX);
}

TEST(WideParsers, SameRules) {
  int32_t i = 0;
  EXPECT_TRUE(WStringToInt(u"-123", &i));
  EXPECT_EQ(i, -123);
  EXPECT_FALSE(WStringToInt(u"\uFF11", &i));  // full-width digit is no digit
  int64_t l = 0;
  // As in the narrow parsers, the blank costs the success result but the 5 is stored.
  EXPECT_FALSE(WStringToInt64(u"\t5", &l));
  EXPECT_EQ(l, 5);
  uint32_t u = 0;
  EXPECT_TRUE(WStringToUint(u"-5", &u));
  EXPECT_EQ(u, 4294967291u);
  uint64_t u64 = 0;
  EXPECT_TRUE(WStringToUint64(u"42", &u64));
  EXPECT_EQ(u64, 42u);
}

TEST(HexStringToInt, PrefixAndBitPattern) {
  // The prefix is optional. Without a sign the digits are a 32-bit pattern, so 0xFFFFFFFF is -1,
  // and one digit more stores the same -1 but fails. With a minus they are a magnitude, down to
  // -80000000 for INT32_MIN.
  const ParseCase<int32_t> cases[] = {
      {"0xFFFFFFFF", -1, true}, {"0x100000000", -1, false}, {"0x", 0, false},
      {"ff", 255, true},        {"0XaB", 171, true},        {"-0x10", -16, true},
      {"-80000000", INT32_MIN, true}, {"-80000001", INT32_MIN, false}, {"0xg", 0, false},
  };
  for (const auto& c : cases) {
    int32_t v = 7;
    EXPECT_EQ(HexStringToInt(c.text, &v), c.ok) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

TEST(StringToDouble, ScanfSemantics) {
  // 9.0 must survive both failing calls. Unlike in the integer parsers, leading blanks and
  // trailing junk still count as success.
  double d = 9.0;
  EXPECT_FALSE(StringToDouble("", &d));
  EXPECT_EQ(d, 9.0);
  EXPECT_FALSE(StringToDouble("abc", &d));
  EXPECT_EQ(d, 9.0);
  EXPECT_TRUE(StringToDouble("3.25xyz", &d));
  EXPECT_EQ(d, 3.25);
  EXPECT_TRUE(StringToDouble("  -1e3", &d));
  EXPECT_EQ(d, -1000.0);
  EXPECT_TRUE(StringToDouble("inf", &d));
  EXPECT_TRUE(std::isinf(d));
  EXPECT_FALSE(StringToDouble("1", nullptr));
}

TEST(Formatters, IntegersAndReals) {
  EXPECT_EQ(IntToString(INT32_MIN), "-2147483648");
  EXPECT_EQ(IntToWString(-42), u"-42");
  EXPECT_EQ(Int64ToString(INT64_MIN), "-9223372036854775808");
  EXPECT_EQ(Int64ToWString(7), u"7");
  EXPECT_EQ(UintToString(4294967295u), "4294967295");
  EXPECT_EQ(UintToWString(3u), u"3");
  EXPECT_EQ(Uint64ToString(UINT64_MAX), "18446744073709551615");
  EXPECT_EQ(Uint64ToWString(10u), u"10");
  EXPECT_EQ(DoubleToStringLf(1.5), "1.500000");
  EXPECT_EQ(DoubleToStringLf(-0.1234567), "-0.123457");
  // 1e70 has 71 digits before the dot, then the dot and 6 decimals: 78 characters.
  EXPECT_EQ(DoubleToStringLf(1e70).size(), 78u);  // longer than the old 64-char buffer
}

TEST(DoubleToString, DecimalsAndTruncation) {
  // With decimals the value is rounded, but 1.005 is stored slightly below itself and so gives
  // "1.00". With 0 decimals the fraction is cut towards zero: 7.9 gives "7" and -2.7 gives "-2".
  // 5e9 shows that this cut is not limited to 32 bits.
  const std::tuple<double, int, std::string> cases[] = {
      {1.005, 2, "1.00"}, {2.5, 1, "2.5"},  {7.9, 0, "7"},    {12.9, 0, "12"},
      {-2.7, 0, "-2"},    {1.23456, 3, "1.235"}, {3.0, -1, "3"}, {5e9, 0, "5000000000"},
      {-5e9, 0, "-5000000000"},
  };
  for (const auto& [v, dec, text] : cases) EXPECT_EQ(DoubleToString(v, dec), text) << v;
  // Only the leading digits are compared, because the double nearest to 1e40 does not end in
  // zeros.
  EXPECT_EQ(DoubleToString(1e40, 2).substr(0, 5), "10000");
}

TEST(GetDecimalCount, CountsAfterFirstDot) {
  // Counts characters after the first dot, not digits: "1.2.3" leaves "2.3", which is 3, and the x
  // in ".5x" counts.
  const std::pair<std::string, int> cases[] = {
      {"1.50", 2}, {"100", 0}, {"5.", 0}, {"", 0}, {"1.2.3", 3}, {".5x", 2}};
  for (const auto& [text, n] : cases) EXPECT_EQ(GetDecimalCount(text), n) << text;
}

}  // namespace
