/*
 * Converts between numbers and text, for both narrow and UTF-16 strings. The integer parsers all
 * end in ParseInteger, which is given the base and the two bounds, tests each digit before
 * multiplying so that signed arithmetic cannot overflow, and updates the output digit by digit, so
 * a stop at junk leaves the value read so far. Reals go through the C library's scanf and printf
 * families, with a second pass when the text is long.
 */
#include "base/NumberUtil.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// A fixed set, because std::isspace depends on the locale and is undefined for most char16_t
// values.
template <typename Ch>
bool IsSpace(Ch c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

template <typename Ch>
int DigitOf(Ch c, int base) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (base == 16) {
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  }
  return -1;
}

// Out is the output type; Neg accumulates negative texts (down to minV), Pos positive ones (up
// to maxV). For unsigned outputs Neg is unsigned and minV is 0, which gives the wrapping
// behaviour callers have always seen.
template <typename Out, typename Neg, typename Pos, typename Ch>
bool ParseInteger(const std::basic_string<Ch>& text, Out* out, int base, Neg minV, Pos maxV) {
  if (!out) return false;
  bool answer = true;
  size_t i = 0, n = text.size();
  while (i < n && IsSpace(text[i])) ++i;
  // Leading blanks spoil the answer but not the value: " 42" writes 42 and returns false.
  if (i > 0) answer = false;
  *out = 0;
  if (i == n) return false;

  auto skipHexPrefix = [&] {
    // More than two characters must remain, so a bare "0x" is no prefix: it writes 0 and fails at
    // the x.
    if (base == 16 && n - i > 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X'))
      i += 2;
  };

  if (text[i] == '-') {
    ++i;
    if (i == n) return false;
    skipHexPrefix();
    // Negative texts are built downward because the minimum has no positive counterpart. For
    // int32_t in base 10 the limit is -214748364 and the last digit 8, so -2147483648 passes and
    // -2147483649 stops at the bound. Division truncates toward zero, so the remainder is zero or
    // negative and needs the sign change.
    const Neg limit = static_cast<Neg>(minV / base);
    const int lastDigit = static_cast<int>(-(minV % base));
    Neg value = 0;
    for (bool first = true; i < n; ++i, first = false) {
      int d = DigitOf(text[i], base);
      if (d < 0) return false;
      // The first digit skips this test: an unsigned Neg has limit 0 and last digit 0, which would
      // make "-5" an overflow instead of the wrapped value.
      if (!first && (value < limit || (value == limit && d > lastDigit))) {
        *out = static_cast<Out>(minV);
        return false;
      }
      value = static_cast<Neg>(value * static_cast<Neg>(base) - static_cast<Neg>(d));
      *out = static_cast<Out>(value);
    }
    return answer;
  }

  if (text[i] == '+') ++i;
  if (i == n) return false;
  skipHexPrefix();
  const Pos limit = static_cast<Pos>(maxV / static_cast<Pos>(base));
  const int lastDigit = static_cast<int>(maxV % static_cast<Pos>(base));
  Pos value = 0;
  for (bool first = true; i < n; ++i, first = false) {
    int d = DigitOf(text[i], base);
    if (d < 0) return false;
    if (!first && (value > limit || (value == limit && d > lastDigit))) {
      *out = static_cast<Out>(maxV);
      return false;
    }
    value = static_cast<Pos>(value * static_cast<Pos>(base) + static_cast<Pos>(d));
    *out = static_cast<Out>(value);
  }
  return answer;
}

template <typename T>
bool ParseDecimal(const std::string& text, T* out) {
  using L = std::numeric_limits<T>;
  return ParseInteger<T, T, T>(text, out, 10, L::min(), L::max());
}

template <typename T>
bool ParseDecimal(const std::u16string& text, T* out) {
  using L = std::numeric_limits<T>;
  return ParseInteger<T, T, T>(text, out, 10, L::min(), L::max());
}

// Copies unit by unit, which is right only for ASCII; callers pass std::to_string results, digits
// and a minus sign.
std::u16string Widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

}  // namespace

bool StringToInt(const std::string& text, int32_t* out) { return ParseDecimal(text, out); }
bool WStringToInt(const std::u16string& text, int32_t* out) { return ParseDecimal(text, out); }
bool StringToInt64(const std::string& text, int64_t* out) { return ParseDecimal(text, out); }
bool WStringToInt64(const std::u16string& text, int64_t* out) { return ParseDecimal(text, out); }
bool StringToUint(const std::string& text, uint32_t* out) { return ParseDecimal(text, out); }
bool WStringToUint(const std::u16string& text, uint32_t* out) { return ParseDecimal(text, out); }
bool StringToUint64(const std::string& text, uint64_t* out) { return ParseDecimal(text, out); }
bool WStringToUint64(const std::u16string& text, uint64_t* out) { return ParseDecimal(text, out); }

// Positive texts accumulate in uint32_t, so "FFFFFFFF" fits and is cast to -1; negative ones use
// int32_t and reach down to "-80000000".
bool HexStringToInt(const std::string& text, int32_t* out) {
  return ParseInteger<int32_t, int32_t, uint32_t>(text, out, 16, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<uint32_t>::max());
}

bool StringToDouble(const std::string& text, double* out) {
  if (text.empty() || !out) return false;
  double value = 0;
  if (std::sscanf(text.c_str(), "%lf", &value) != 1) return false;
  *out = value;
  return true;
}

std::string IntToString(int32_t value) { return std::to_string(value); }
std::u16string IntToWString(int32_t value) { return Widen(std::to_string(value)); }
std::string Int64ToString(int64_t value) { return std::to_string(value); }
std::u16string Int64ToWString(int64_t value) { return Widen(std::to_string(value)); }
std::string UintToString(uint32_t value) { return std::to_string(value); }
std::u16string UintToWString(uint32_t value) { return Widen(std::to_string(value)); }
std::string Uint64ToString(uint64_t value) { return std::to_string(value); }
std::u16string Uint64ToWString(uint64_t value) { return Widen(std::to_string(value)); }

namespace {
// Formats without a size limit, so huge values give their full text instead of a cut one.
std::string FormatReal(const char* format, double value) {
  char buf[64];
  int len = std::snprintf(buf, sizeof buf, format, value);
  if (len < 0) return {};
  // snprintf returns the full length without the terminator, so a length equal to the buffer size
  // was already cut. 1e300 with "%lf" needs 308 characters and takes the second pass.
  if (static_cast<size_t>(len) < sizeof buf) return std::string(buf, static_cast<size_t>(len));
  std::string out(static_cast<size_t>(len) + 1, '\0');
  std::snprintf(out.data(), out.size(), format, value);
  out.resize(static_cast<size_t>(len));
  return out;
}
}  // namespace

std::string DoubleToStringLf(double value) { return FormatReal("%lf", value); }

std::string DoubleToString(double value, int decimals) {
  if (decimals <= 0) {
    double whole = std::trunc(value);
    // Going through int32_t also drops the sign of a negative zero: -0.5 gives "0".
    if (whole >= std::numeric_limits<int32_t>::min() && whole <= std::numeric_limits<int32_t>::max())
      return std::to_string(static_cast<int32_t>(whole));
    // Beyond 32 bits (or not a number): still the truncated value, never undefined behaviour.
    return FormatReal("%.0f", whole);
  }
  // Two decimals build "%.02f"; the precision is read as a decimal number, so the extra zero
  // changes nothing.
  std::string format = "%.0" + std::to_string(decimals) + "f";
  return FormatReal(format.c_str(), value);
}

// Counts characters, not digits: "1.50" gives 4 - 1 - 1 = 2, and "1.2.3" gives 3.
int GetDecimalCount(const std::string& text) {
  size_t dot = text.find('.');
  if (dot == std::string::npos) return 0;
  return static_cast<int>(text.size() - dot - 1);
}
