/*
 * Turns a chart indicator's settings into compact JSON text and reads such text back into a
 * record. Writing builds the string by hand, which fixes the key order, the number form and the
 * ASCII-only escapes; reading goes through ParseJson and the small Read helpers. Those helpers
 * share one rule: an absent member succeeds and leaves its target alone, while a member of a kind
 * they do not take fails and ends the whole read. The reader accepts more forms than the writer
 * produces, such as numbers given as text.
 */
#include "base/UserDataModels.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/JsonUtil.h"

namespace {

// 8 significant digits; fixed notation for 0 and 0.1 <= |x| < 1e8, otherwise exponent form.
// Trailing fraction zeros go, and so does a point left at the very end ("2.e-02" keeps it).
std::string FormatSettingNumber(double x) {
  // JSON has no infinity or NaN, so both are written as 0. The logarithm below also needs a
  // finite, non-zero value.
  if (!std::isfinite(x)) return "0";
  char buf[64];
  double a = std::fabs(x);
  if (a == 0) return "0";
  if (a >= 0.1 && a < 1e8) {
    // Counts the digits before the point: 12.5 gives floor(1.09) + 1 = 2, which leaves 6 decimals,
    // and "12.500000" is then cut to "12.5". For 0.5 the count is 0 and 8 decimals remain.
    int intDigits = static_cast<int>(std::floor(std::log10(a))) + 1;
    int decimals = std::max(0, 8 - intDigits);
    std::snprintf(buf, sizeof buf, "%.*f", decimals, x);
    std::string s = buf;
    // A value with 8 integer digits prints without a point. Stripping zeros from it would change
    // the number: 10000000 would become 1.
    if (s.find('.') != std::string::npos) {
      while (s.back() == '0') s.pop_back();
      if (s.back() == '.') s.pop_back();
    }
    return s;
  }
  // One digit before the point and seven after it give the 8 digits: 0.02 prints as
  // "2.0000000e-02" before its zeros are cut.
  std::snprintf(buf, sizeof buf, "%.7e", x);
  std::string s = buf;
  size_t e = s.find('e');
  size_t end = e;
  while (end > 0 && s[end - 1] == '0') --end;
  return s.substr(0, end) + s.substr(e);
}

// The unit must fit 16 bits: the escape is then six characters, and the buffer also has room for
// the terminator.
void AppendEscapedUnit(std::string& out, unsigned unit) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\u%04x", unit);
  out += buf;
}

// JSON text with short escapes and \u escapes for everything outside printable ASCII.
std::string QuoteSettingText(const std::string& text) {
  std::string out = "\"";
  size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '\b': out += "\\b"; ++i; continue;
      case '\t': out += "\\t"; ++i; continue;
      case '\n': out += "\\n"; ++i; continue;
      case '\f': out += "\\f"; ++i; continue;
      case '\r': out += "\\r"; ++i; continue;
      case '"': out += "\\\""; ++i; continue;
      case '\\': out += "\\\\"; ++i; continue;
      default: break;
    }
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // Decode one UTF-8 sequence; a broken one becomes U+FFFD.
    unsigned cp = 0xFFFD;
    size_t len = 1;
    if (c >= 0xC0) {
      len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      // Keeps the payload bits of the lead byte: 5, 4 or 3 of them for a length of 2, 3 or 4. The
      // bytes E2 82 AC start with v = 2 and end at 0x20AC.
      unsigned v = c & (0x3F >> (len - 1));
      bool ok = i + len <= text.size();
      for (size_t k = 1; ok && k < len; ++k) {
        auto cc = static_cast<unsigned char>(text[i + k]);
        ok = (cc & 0xC0) == 0x80;
        v = (v << 6) | (cc & 0x3F);
      }
      if (ok && v <= 0x10FFFF) {
        cp = v;
      } else {
        // Skips the lead byte alone, so that a good character right after a broken sequence is
        // still read.
        len = 1;
      }
    } else if (c < 0x80) {
      cp = c;
    }
    i += len;
    // JSON escapes hold UTF-16 units, so a code point above 0xFFFF needs a surrogate pair: U+1F600
    // leaves 0xF600, which gives D83D and DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      AppendEscapedUnit(out, 0xD800 + (cp >> 10));
      AppendEscapedUnit(out, 0xDC00 + (cp & 0x3FF));
    } else {
      AppendEscapedUnit(out, cp);
    }
  }
  out += '"';
  return out;
}

bool ReadText(const Json::Value& object, const char* key, std::string* out) {
  if (!object.isMember(key)) return true;
  const Json::Value& v = object[key];
  if (!v.isString()) return false;
  *out = v.asString();
  return true;
}

// The number must fill the text except for blanks around it: " 12.5 " is read, while "12px" and an
// empty text are refused and leave the target unchanged.
bool ParseNumberText(const std::string& text, double* out) {
  const char* begin = text.c_str();
  char* end = nullptr;
  double v = std::strtod(begin, &end);
  if (end == begin) return false;
  while (*end && std::isspace(static_cast<unsigned char>(*end))) ++end;
  if (*end) return false;
  *out = v;
  return true;
}

bool ReadDouble(const Json::Value& object, const char* key, double* out) {
  if (!object.isMember(key)) return true;
  const Json::Value& v = object[key];
  if (v.isNumeric() && !v.isBool()) {
    *out = v.asDouble();
    return true;
  }
  return v.isString() && ParseNumberText(v.asString(), out);
}

bool ReadWidth(const Json::Value& object, const char* key, uint64_t* out) {
  if (!object.isMember(key)) return true;
  const Json::Value& v = object[key];
  if (v.isUInt64()) {
    *out = v.asUInt64();
    return true;
  }
  double d = 0;
  if (v.isDouble()) {
    d = v.asDouble();
  } else if (v.isString()) {
    if (v.asString() == "true") {
      *out = 1;
      return true;
    }
    if (!ParseNumberText(v.asString(), &d)) return false;
  } else {
    return false;
  }
  // Written as a negation so that NaN is refused too. The upper bound is 2^64, the first value the
  // target cannot hold, and converting it would be undefined. A fraction is cut: 2.7 gives 2.
  if (!(d >= 0) || d >= 18446744073709551616.0) return false;
  *out = static_cast<uint64_t>(d);
  return true;
}

bool ReadEnable(const Json::Value& object, const char* key, bool* out) {
  if (!object.isMember(key)) return true;
  const Json::Value& v = object[key];
  if (v.isBool()) {
    *out = v.asBool();
  } else if (v.isNumeric()) {
    *out = v.asDouble() != 0;
  } else if (v.isString()) {
    // Letter case does not matter, and a text other than "true" means false rather than a failed
    // read.
    std::string s = v.asString();
    for (auto& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    *out = s == "true";
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::string IndicatorSettingsToJson(const IndicatorSettingsModel& settings) {
  std::string out = "{\"name\":" + QuoteSettingText(settings.name) + ",\"params\":[";
  for (size_t i = 0; i < settings.params.size(); ++i) {
    const auto& p = settings.params[i];
    if (i) out += ',';
    out += "{\"name\":" + QuoteSettingText(p.name) + ",\"value\":" + FormatSettingNumber(p.value) + "}";
  }
  out += "],\"styles\":[";
  for (size_t i = 0; i < settings.styles.size(); ++i) {
    const auto& s = settings.styles[i];
    if (i) out += ',';
    // The enable flag goes out as the number 1 or 0, which ReadEnable takes back by its numeric
    // branch.
    out += "{\"name\":" + QuoteSettingText(s.name) + ",\"color\":" + QuoteSettingText(s.color) +
           ",\"width\":" + std::to_string(s.width) + ",\"enable\":" + (s.enable ? "1" : "0") + "}";
  }
  out += "]}";
  return out;
}

// Elements are appended: a record that already holds params or styles keeps them in front of the
// ones read here, so pass a fresh record to get just the stored lists.
bool IndicatorSettingsFromJson(const std::string& text, IndicatorSettingsModel* settings) {
  Json::Value root = ParseJson(text);
  if (!root.isObject()) return false;
  if (!ReadText(root, "name", &settings->name)) return false;
  if (root.isMember("params")) {
    const Json::Value& list = root["params"];
    if (!list.isArray()) return false;
    for (const auto& item : list) {
      if (!item.isObject()) return false;
      IndParamModel p;
      bool ok = ReadText(item, "name", &p.name) && ReadDouble(item, "value", &p.value);
      // What was read of a broken element still counts.
      settings->params.push_back(p);
      if (!ok) return false;
    }
  }
  if (root.isMember("styles")) {
    const Json::Value& list = root["styles"];
    if (!list.isArray()) return false;
    for (const auto& item : list) {
      if (!item.isObject()) return false;
      IndStyleModel s;
      // The chain ends at the first bad member and the later ones keep their defaults: with a bad
      // width, enable stays false, and the style is still added before the read fails.
      bool ok = ReadText(item, "name", &s.name) && ReadText(item, "color", &s.color) &&
                ReadWidth(item, "width", &s.width) && ReadEnable(item, "enable", &s.enable);
      settings->styles.push_back(s);
      if (!ok) return false;
    }
  }
  return true;
}
