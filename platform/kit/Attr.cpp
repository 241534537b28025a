/*
 * Turns attribute text into typed values and reports text it cannot read as an empty optional,
 * except for booleans, where every text has a value. List forms are cut up by Split and handed
 * piece by piece to ParseInt, so its range and hexadecimal rules also hold inside margins, sizes,
 * numeric font fields and rgb() channels. Nothing is kept between calls; only a named colour looks
 * outside, to the SApplication instance.
 */
#include "platform/kit/Attr.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/kit/SApplication.h"
#include "platform/kit/Text.h"

namespace kit {

namespace {

// Keeps empty pieces: "1,,2" gives three and an empty text gives one, so in margins and sizes a
// stray comma fails when ParseInt refuses the empty piece.
std::vector<std::string> Split(std::string_view v, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t p = v.find(sep, start);
    parts.push_back(Trim(v.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start)));
    if (p == std::string_view::npos) break;
    start = p + 1;
  }
  return parts;
}

bool Hex(std::string_view s, uint32_t& out) {
  // Eight digits fill 32 bits exactly, so the accumulation below cannot overflow.
  if (s.empty() || s.size() > 8) return false;
  uint32_t v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = v * 16 + static_cast<uint32_t>(d);
  }
  out = v;
  return true;
}

}  // namespace

bool ParseBool(std::string_view v) {
  std::string t = Trim(v);
  return !(t == "0" || EqualsNoCase(t, "false"));
}

std::optional<int> ParseInt(std::string_view v) {
  std::string t = Trim(v);
  if (t.empty()) return std::nullopt;
  bool neg = false;
  size_t i = 0;
  if (t[0] == '-' || t[0] == '+') { neg = t[0] == '-'; i = 1; }
  long long value = 0;
  if (t.size() > i + 2 && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
    uint32_t h;
    if (!Hex(std::string_view(t).substr(i + 2), h)) return std::nullopt;
    // The bits are reinterpreted as signed, so 0xFFFFFFFF yields -1 instead of failing as too
    // large.
    value = static_cast<int32_t>(h);
  } else {
    if (i >= t.size()) return std::nullopt;
    for (; i < t.size(); ++i) {
      if (t[i] < '0' || t[i] > '9') return std::nullopt;
      value = value * 10 + (t[i] - '0');
      // One past the largest int is let through for -2147483648; the check after the loop refuses
      // it without a minus sign. Testing at each digit also keeps value from overflowing on long
      // input.
      if (value > 0x7FFFFFFFLL + 1) return std::nullopt;
    }
    if (!neg && value > 0x7FFFFFFFLL) return std::nullopt;
  }
  return static_cast<int>(neg ? -value : value);
}

std::optional<double> ParseDouble(std::string_view v) {
  std::string t = Trim(v);
  if (t.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  double d = std::strtod(t.c_str(), &end);
  // strtod stops at the first character it cannot use, so the end test refuses text such as
  // "1.5px".
  if (errno != 0 || end != t.c_str() + t.size()) return std::nullopt;
  return d;
}

std::optional<COLORREF> ParseColor(std::string_view v) {
  std::string t = Trim(v);
  if (t.empty()) return std::nullopt;
  if (t.rfind("@color/", 0) == 0) return SApplication::Get().GetNamedColor(t.substr(7));
  if (t[0] == '#') {
    uint32_t h;
    std::string_view d = std::string_view(t).substr(1);
    if (!Hex(d, h)) return std::nullopt;
    if (d.size() == 6) return RGBA(h >> 16, h >> 8, h, 0xFF);
    if (d.size() == 8) return RGBA(h >> 24, h >> 16, h >> 8, h);
    // Multiplying by 17 repeats the hex digit (0xF becomes 0xFF), so #F80 gives 255, 136, 0.
    if (d.size() == 3) return RGBA(((h >> 8) & 0xF) * 17, ((h >> 4) & 0xF) * 17, (h & 0xF) * 17, 0xFF);
    return std::nullopt;
  }
  std::string low = ToLowerAscii(t);
  bool rgba = low.rfind("rgba(", 0) == 0;
  if ((rgba || low.rfind("rgb(", 0) == 0) && low.back() == ')') {
    size_t open = low.find('(');
    // Drops both brackets: in "rgb(1,2,3)" open is 3 and the size 10, so five characters remain.
    auto parts = Split(std::string_view(low).substr(open + 1, low.size() - open - 2), ',');
    if (parts.size() != (rgba ? 4u : 3u)) return std::nullopt;
    int c[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < parts.size(); ++i) {
      auto n = ParseInt(parts[i]);
      if (!n || *n < 0 || *n > 255) return std::nullopt;
      c[i] = *n;
    }
    return RGBA(c[0], c[1], c[2], c[3]);
  }
  return std::nullopt;
}

std::optional<CRect> ParseMargin(std::string_view v) {
  auto parts = Split(v, ',');
  std::vector<int> n;
  for (auto& p : parts) {
    auto x = ParseInt(p);
    if (!x) return std::nullopt;
    n.push_back(*x);
  }
  if (n.size() == 1) return CRect(n[0], n[0], n[0], n[0]);
  if (n.size() == 2) return CRect(n[0], n[1], n[0], n[1]);
  if (n.size() == 4) return CRect(n[0], n[1], n[2], n[3]);
  return std::nullopt;
}

std::optional<CSize> ParseSize(std::string_view v) {
  auto parts = Split(v, ',');
  if (parts.size() != 2) return std::nullopt;
  auto w = ParseInt(parts[0]), h = ParseInt(parts[1]);
  if (!w || !h) return std::nullopt;
  return CSize(*w, *h);
}

std::optional<FontDesc> ParseFont(std::string_view v, const FontDesc& base) {
  FontDesc f = base;
  // Items apply from left to right: with a base size of 12, "adding:2" gives 14, but
  // "adding:2,size:18" ends at 18.
  for (auto& item : Split(v, ',')) {
    if (item.empty()) continue;
    size_t colon = item.find(':');
    if (colon == std::string::npos) return std::nullopt;
    std::string key = ToLowerAscii(Trim(item.substr(0, colon)));
    std::string val = Trim(item.substr(colon + 1));
    // Taken before the number parse, since a face name is text.
    if (key == "face") { f.face = val; continue; }
    auto n = ParseInt(val);
    if (!n) return std::nullopt;
    if (key == "size") f.size = *n;
    else if (key == "adding") f.size += *n;
    else if (key == "weight") f.weight = *n;
    else if (key == "bold") f.weight = *n ? 700 : 400;
    else if (key == "italic") f.italic = *n != 0;
    else if (key == "underline") f.underline = *n != 0;
    else if (key == "strike") f.strike = *n != 0;
    else return std::nullopt;
  }
  return f;
}

}  // namespace kit
