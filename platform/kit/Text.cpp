/*
 * Converts between UTF-8 and wide strings, and folds, compares and trims byte strings by ASCII
 * rules alone, independent of the locale. Each function returns a new value and keeps no state.
 */
#include "platform/kit/Text.h"

#include "platform/win/Utf8.h"

namespace kit {

std::wstring Utf8ToW(std::string_view s) {
  std::wstring out;
  out.reserve(s.size());
  auto bytes = reinterpret_cast<const unsigned char*>(s.data());
  size_t i = 0;
  while (i < s.size()) {
    char32_t cp = 0;
    // Decode moves i forward; bytes it rejects become the replacement character instead of ending
    // the conversion.
    if (!utf8::Decode(bytes, s.size(), i, cp)) cp = utf8::kReplacement;
    out.push_back(static_cast<wchar_t>(cp));
  }
  return out;
}

std::string WToUtf8(std::wstring_view s) {
  std::string out;
  out.reserve(s.size());
  for (wchar_t wc : s) utf8::Append(out, static_cast<char32_t>(wc));
  return out;
}

std::string ToLowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  // Equal lengths also keep b[i] in range below.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// "  a " gives b = 2 and e = 3, so "a"; all blanks give b == e and an empty string.
std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
  return std::string(s.substr(b, e - b));
}

}  // namespace kit
