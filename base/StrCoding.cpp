/*
 * Converts text between UTF-8, UTF-16, UTF-32 and code-page bytes, and also classifies, compares
 * and splits strings. The code-page functions funnel into CodePageToWide or WideToCodePage, which
 * handle UTF-8 by hand and send other code pages through RunIconv, putting '?' where the input
 * cannot be converted. UTF-16 is the pivot for Utf8ToAnsi and AnsiToUtf8, so those make two
 * passes. GbkToUtf8 and Utf8ToGbk share the same iconv loop but give up at the first bad position
 * and return an empty string. The only shared state is the UTF-8 length table, filled once before
 * IsUtf8Text reads it.
 */
#include "base/StrCoding.h"

#include <iconv.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/win/Utf8.h"

namespace {

using utf8::kReplacement;

bool IsCont(unsigned char b) { return b >= 0x80 && b <= 0xBF; }

// Code points from 0x10000 up become a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose top
// ten bits (0x3D) give 0xD83D and low ten bits (0x200) give 0xDE00. The caller must pass at most
// 0x10FFFF, or the first unit leaves the high surrogate range.
void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(cp));
  }
}


bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

std::u16string Utf8ToUtf16Replacing(const char* data, size_t n) {
  std::u16string out;
  out.reserve(n);
  auto s = reinterpret_cast<const unsigned char*>(data);
  size_t i = 0;
  while (i < n) {
    char32_t cp = 0;
    // Decode is the only thing that moves i in this loop, on failure as well, so the loop depends
    // on it for progress.
    if (!utf8::Decode(s, n, i, cp)) cp = kReplacement;
    AppendUtf16(out, cp);
  }
  return out;
}

std::string Utf16ToUtf8Replacing(const char16_t* s, size_t n) {
  std::string out;
  // One UTF-16 unit needs at most three UTF-8 bytes; a pair needs four for its two units, so this
  // reservation covers the worst case.
  out.reserve(n * 3);
  for (size_t i = 0; i < n; ++i) {
    char32_t cp = s[i];
    if (IsHigh(s[i]) && i + 1 < n && IsLow(s[i + 1])) {
      // Reverses the split in AppendUtf16: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      // The extra step of i then consumes the low half, which would otherwise be seen as unpaired.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (IsHigh(s[i]) || IsLow(s[i])) {
      cp = kReplacement;
    }
    utf8::Append(out, cp);
  }
  return out;
}

// Naming the byte order outright keeps iconv from adding a byte order mark and lets the raw bytes
// be copied to and from char16_t units unchanged.
const char* Utf16Name() {
  return std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
}

// Page numbers without a case of their own become "CP" plus the number, for example 1252 gives
// "CP1252". If iconv does not know the name, the open fails and the conversion returns an empty
// result.
std::string CodePageName(unsigned codePage) {
  switch (codePage) {
    case CP_ACP:
    case CP_GBK:
      return "GBK";
    case 54936:
      return "GB18030";
    case 950:
      return "BIG5";
    case 20127:
      return "ASCII";
    case 28591:
      return "ISO-8859-1";
    default:
      return "CP" + std::to_string(codePage);
  }
}

// Owns one conversion descriptor. Copying is disabled because two owners would close the same
// descriptor twice. The arguments follow iconv_open's order, target encoding first.
class Iconv {
 public:
  Iconv(const std::string& to, const std::string& from)
      : cd_(iconv_open(to.c_str(), from.c_str())) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  // iconv_open reports failure as -1, not as null, so this test must pass before the descriptor is
  // used or closed.
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

// Runs iconv over the whole input. `onBad` decides what happens at an unconvertible or cut-off
// input position: it returns how many input bytes to skip (0 = give up) and may append a
// substitute to the output. Returns false when iconv could not be set up or onBad gave up.
template <typename OnBad>
bool RunIconv(const Iconv& cv, const char* data, size_t n, std::string& out, OnBad onBad) {
  if (!cv.ok()) return false;
  // iconv takes a non-const input pointer but only advances it; the bytes themselves are not
  // written.
  char* in = const_cast<char*>(data);
  size_t inLeft = n;
  char buf[4096];
  while (true) {
    char* o = buf;
    size_t oLeft = sizeof buf;
    // With no input left, the null-input form writes only the pending shift state. This happens
    // for empty input, or when the buffer filled just as the last input was consumed.
    size_t r = inLeft ? iconv(cv.get(), &in, &inLeft, &o, &oLeft) : iconv(cv.get(), nullptr, nullptr, &o, &oLeft);
    // errno is saved at once because the append below may allocate and change it.
    int err = errno;
    // Output is kept even when the call failed, since iconv may have converted a good stretch
    // before it stopped.
    out.append(buf, static_cast<size_t>(o - buf));
    if (r != static_cast<size_t>(-1)) {
      if (inLeft == 0) {
        // Flush any shift state once the input is consumed.
        o = buf;
        oLeft = sizeof buf;
        iconv(cv.get(), nullptr, nullptr, &o, &oLeft);
        out.append(buf, static_cast<size_t>(o - buf));
        return true;
      }
      continue;
    }
    // A full buffer is not an error: its contents are already in out, and in and inLeft point at
    // the rest, so the loop goes on with an empty buffer.
    if (err == E2BIG) continue;
    size_t skip = onBad(in, inLeft, out);
    // A skip larger than what is left would wrap inLeft round to a huge count, so it is treated as
    // giving up.
    if (skip == 0 || skip > inLeft) return false;
    in += skip;
    inLeft -= skip;
    if (inLeft == 0) return true;
  }
}

// Copies with memcpy because the byte string's data need not be aligned for char16_t. An odd last
// byte is dropped by the division.
std::u16string BytesToU16(const std::string& bytes) {
  std::u16string out(bytes.size() / 2, u'\0');
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 2);
  return out;
}

std::u16string CodePageToWide(const char* data, size_t n, unsigned codePage) {
  if (n == 0) return {};
  if (codePage == CP_UTF8) return Utf8ToUtf16Replacing(data, n);
  Iconv cv(Utf16Name(), CodePageName(codePage));
  std::string raw;
  // The output here is raw UTF-16 bytes, so the substitute must be a whole two-byte unit in native
  // order; a single byte would shift all that follows. Skipping one input byte lets conversion
  // resume at the next one.
  bool ok = RunIconv(cv, data, n, raw, [](const char*, size_t, std::string& o) {
    char16_t q = u'?';
    o.append(reinterpret_cast<const char*>(&q), 2);
    return size_t{1};
  });
  // Only a failed open gets here, since the handler never returns 0.
  if (!ok) return {};
  return BytesToU16(raw);
}

std::string WideToCodePage(const char16_t* data, size_t n, unsigned codePage) {
  if (n == 0) return {};
  if (codePage == CP_UTF8) return Utf16ToUtf8Replacing(data, n);
  Iconv cv(CodePageName(codePage), Utf16Name());
  std::string out;
  bool ok = RunIconv(cv, reinterpret_cast<const char*>(data), n * 2, out,
                     [](const char* in, size_t left, std::string& o) {
                       o.push_back('?');
                       // A character outside the BMP takes two units but should cost one '?', so
                       // both halves are skipped together. Skipping only two bytes would leave the
                       // low half to fail again and add a second '?'.
                       if (left >= 4) {
                         char16_t a, b;
                         std::memcpy(&a, in, 2);
                         std::memcpy(&b, in + 2, 2);
                         if (IsHigh(a) && IsLow(b)) return size_t{4};
                       }
                       return left >= 2 ? size_t{2} : left;
                     });
  if (!ok) return {};
  return out;
}

// Strict UTF-8 to UCS-2: any ill-formed sequence, or a character outside the BMP, fails.
bool Utf8ToUcs2Strict(const std::string& text, std::u16string* out) {
  out->clear();
  auto s = reinterpret_cast<const unsigned char*>(text.data());
  size_t i = 0;
  while (i < text.size()) {
    char32_t cp = 0;
    // Clearing on failure means callers never see a half-converted prefix, which lets
    // Utf8ToWideStd ignore the returned flag.
    if (!utf8::Decode(s, text.size(), i, cp) || cp > 0xFFFF) {
      out->clear();
      return false;
    }
    out->push_back(static_cast<char16_t>(cp));
  }
  return true;
}

// Judges by range alone: continuation bytes (0x80 to 0xBF) also give 0, and leads from 0xF8 up
// give 4 or 5. Callers must reject those themselves, as IsWellFormedUtf8Sequence does.
int TrailingBytes(unsigned char lead) {
  if (lead < 0xC0) return 0;
  if (lead < 0xE0) return 1;
  if (lead < 0xF0) return 2;
  if (lead < 0xF8) return 3;
  if (lead < 0xFC) return 4;
  return 5;
}

int g_utf8LengthTable[256];

// An entry is the sequence length for a lead byte, and 0 for a byte that cannot start a sequence.
void BuildUtf8LengthTable() {
  for (int b = 0; b < 256; ++b) {
    if (b < 0x80) g_utf8LengthTable[b] = 1;
    else if (b < 0xC0) g_utf8LengthTable[b] = 0;
    else if (b < 0xE0) g_utf8LengthTable[b] = 2;
    else if (b < 0xF0) g_utf8LengthTable[b] = 3;
    else if (b < 0xF8) g_utf8LengthTable[b] = 4;
    else g_utf8LengthTable[b] = 0;
  }
}

// Walks the text as ASCII bytes and lead/trail pairs, with the two predicates supplying the ranges
// of one encoding. For 41 B0 A1 it passes 41 alone, then tests B0 as lead and A1 as trail. A lead
// in the last position fails, and a null pointer passes only with length 0.
template <typename LeadOk, typename TrailOk>
bool IsDoubleByteText(const char* bytes, size_t length, LeadOk leadOk, TrailOk trailOk) {
  if (!bytes) return length == 0;
  auto s = reinterpret_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < length; ++i) {
    if (s[i] < 0x80) continue;
    if (!leadOk(s[i]) || i + 1 >= length || !trailOk(s[i + 1])) return false;
    ++i;
  }
  return true;
}

// strncmp-like comparison over n units: stops at a zero unit both sides share.
template <typename Ch>
bool BoundedEqual(const Ch* a, const Ch* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
    // Both units are equal here, so testing one is enough. With n = 4, "ab", zero, "x" equals
    // "ab", zero, "y".
    if (a[i] == 0) return true;
  }
  return true;
}

}  // namespace

std::u16string MultiByteToWide(const std::string& text, unsigned codePage) {
  return CodePageToWide(text.data(), text.size(), codePage);
}

bool MultiByteToWideZ(const char* text, unsigned codePage, std::u16string* out) {
  out->clear();
  if (!text) return false;
  *out = CodePageToWide(text, std::strlen(text), codePage);
  return true;
}

std::string WideToMultiByte(const std::u16string& text, unsigned codePage) {
  return WideToCodePage(text.data(), text.size(), codePage);
}

bool WideToMultiByteZ(const char16_t* text, unsigned codePage, std::string* out) {
  out->clear();
  if (!text) return false;
  size_t n = 0;
  while (text[n]) ++n;
  *out = WideToCodePage(text, n, codePage);
  return true;
}

std::u16string Utf8ToWide(const std::string& text) { return MultiByteToWide(text, CP_UTF8); }
std::u16string Utf8ToWide2(const std::string& text) { return MultiByteToWide(text, CP_UTF8); }
std::string WideToUtf8(const std::u16string& text) { return WideToMultiByte(text, CP_UTF8); }
std::string WideToAnsi(const std::u16string& text) { return WideToMultiByte(text, CP_ACP); }
std::u16string AnsiToWide(const std::string& text) { return MultiByteToWide(text, CP_ACP); }
// Losses from both steps can show: ill-formed UTF-8 is replaced on the way to UTF-16, then
// characters GBK lacks become '?'.
std::string Utf8ToAnsi(const std::string& text) { return WideToAnsi(Utf8ToWide(text)); }
std::string AnsiToUtf8(const std::string& text) { return WideToUtf8(AnsiToWide(text)); }

std::u32string Utf16ToUtf32(const std::u16string& text) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (IsHigh(text[i])) {
      // A high surrogate as the last unit discards the whole result, not just that unit.
      if (i + 1 >= text.size()) return {};
      if (IsLow(text[i + 1])) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        ++i;
      }
    }
    out.push_back(cp);
  }
  return out;
}

std::string Utf16ToUtf8(const std::u16string& text) {
  std::u32string wide = Utf16ToUtf32(text);
  if (wide.empty()) return {};
  std::string out;
  out.reserve(text.size() * 3);
  for (char32_t cp : wide) utf8::Append(out, cp);
  return out;
}

std::u16string Utf32ToUtf16(const std::u32string& text) {
  std::u16string out;
  out.reserve(text.size());
  for (char32_t cp : text) {
    // Surrogate values must be replaced before AppendUtf16, which would write them as bare units
    // that a reader could pair with a neighbour.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    AppendUtf16(out, cp);
  }
  return out;
}

std::string Utf32ToUtf8(const std::u32string& text) {
  std::string out;
  out.reserve(text.size() * 4);
  for (char32_t cp : text) {
    // One value beyond the Unicode range empties the whole result, unlike Utf32ToUtf16, which
    // replaces it.
    if (cp > 0x10FFFF) return {};
    utf8::Append(out, cp);
  }
  return out;
}

std::u32string Utf8ToUtf32(const std::string& text) {
  std::u32string out;
  out.reserve(text.size());
  auto s = reinterpret_cast<const unsigned char*>(text.data());
  auto end = s + text.size();
  while (s < end) {
    if (!IsWellFormedUtf8Sequence(s, end)) return {};
    int extra = TrailingBytes(*s);
    // The mask keeps the payload bits of the lead: 0x1F, 0x0F or 0x07 for one, two or three
    // trailing bytes. E2 82 AC starts with 2, then becomes 0x82, then 0x20AC.
    char32_t cp = extra == 0 ? *s : (*s & (0x3F >> extra));
    for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (s[k] & 0x3F);
    out.push_back(cp);
    s += extra + 1;
  }
  return out;
}

std::u16string Utf8ToUtf16(const std::string& text) {
  std::u32string wide = Utf8ToUtf32(text);
  std::u16string out;
  out.reserve(wide.size());
  // Utf8ToUtf32 lets through neither surrogates nor values above 0x10FFFF, so these code points
  // meet AppendUtf16's needs unchecked.
  for (char32_t cp : wide) AppendUtf16(out, cp);
  return out;
}

bool IsWellFormedUtf8Sequence(const unsigned char* bytes, int length) {
  if (!bytes || length < 1 || length > 4) return false;
  unsigned char lead = bytes[0];
  if (length == 1) return lead < 0x80;
  // 0xC0 and 0xC1 could only encode values that fit in one byte, and leads above 0xF4 would exceed
  // 0x10FFFF.
  if (lead < 0xC2 || lead > 0xF4) return false;
  if (TrailingBytes(lead) + 1 != length) return false;
  unsigned char b1 = bytes[1];
  if (!IsCont(b1)) return false;
  // Four leads narrow the second byte further: after E0 and F0 a low value would be an overlong
  // form, after ED a high one would be a surrogate, and after F4 a high one would pass 0x10FFFF.
  switch (lead) {
    case 0xE0: if (b1 < 0xA0) return false; break;
    case 0xED: if (b1 > 0x9F) return false; break;
    case 0xF0: if (b1 < 0x90) return false; break;
    case 0xF4: if (b1 > 0x8F) return false; break;
    default: break;
  }
  for (int k = 2; k < length; ++k)
    if (!IsCont(bytes[k])) return false;
  return true;
}

bool IsWellFormedUtf8Sequence(const unsigned char* begin, const unsigned char* end) {
  if (!begin || begin >= end) return false;
  int length = TrailingBytes(*begin) + 1;
  // Checked before any byte after the lead is read. A stray continuation byte gets length 1 here
  // and is refused by the other overload.
  if (length > end - begin) return false;
  return IsWellFormedUtf8Sequence(begin, length);
}

std::u16string Utf8ToWideStd(const std::string& text) {
  std::u16string out;
  Utf8ToUcs2Strict(text, &out);
  return out;
}

std::string WideToUtf8Std(const std::u16string& text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (char16_t u : text) {
    // Refuses paired surrogates too, as this converter covers the BMP only.
    if (IsHigh(u) || IsLow(u)) return {};
    utf8::Append(out, u);
  }
  return out;
}

std::string GbkToUtf8(const std::string& gbk) {
  if (gbk.empty()) return {};
  Iconv cv("UTF-8", "GBK");
  std::string out;
  // Returning 0 from the handler stops at the first bad byte, and the partial output is discarded.
  if (!RunIconv(cv, gbk.data(), gbk.size(), out,
                [](const char*, size_t, std::string&) { return size_t{0}; }))
    return {};
  return out;
}

std::string Utf8ToGbk(const std::string& utf8) {
  std::u16string wide;
  // Going through strict UCS-2 first means ill-formed text and characters outside the BMP fail
  // before iconv is opened.
  if (!Utf8ToUcs2Strict(utf8, &wide) || wide.empty()) return {};
  Iconv cv("GBK", Utf16Name());
  std::string out;
  if (!RunIconv(cv, reinterpret_cast<const char*>(wide.data()), wide.size() * 2, out,
                [](const char*, size_t, std::string&) { return size_t{0}; }))
    return {};
  return out;
}

bool IsBig5Text(const char* bytes, size_t length) {
  return IsDoubleByteText(
      bytes, length, [](unsigned char b) { return b >= 0xA1 && b <= 0xF9; },
      [](unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0xA1 && b <= 0xFE); });
}

bool IsGb2312Text(const char* bytes, size_t length) {
  return IsDoubleByteText(
      bytes, length, [](unsigned char b) { return b >= 0xA1 && b <= 0xE7; },
      [](unsigned char b) { return b >= 0xA1 && b <= 0xFE; });
}

bool IsGbkText(const char* bytes, size_t length) {
  return IsDoubleByteText(
      bytes, length, [](unsigned char b) { return b >= 0x81 && b <= 0xFE; },
      [](unsigned char b) { return b >= 0x40 && b <= 0xFE; });
}

bool IsUtf8Text(const char* bytes, size_t length) {
  static std::once_flag once;
  // Threads that arrive during the first call wait here, so none reads a half-filled table.
  std::call_once(once, BuildUtf8LengthTable);
  if (!bytes) return length == 0;
  auto s = reinterpret_cast<const unsigned char*>(bytes);
  size_t i = 0;
  while (i < length) {
    int len = g_utf8LengthTable[s[i]];
    // Breaking leaves i short of length, so the final comparison reports false.
    if (len == 0) break;
    if (i + static_cast<size_t>(len) > length) return false;
    for (int k = 1; k < len; ++k)
      if (g_utf8LengthTable[s[i + k]] != 0) return false;
    i += static_cast<size_t>(len);
  }
  return i == length;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  // Keeps the bounded comparison inside text; an empty prefix then matches everything.
  if (text.size() < prefix.size()) return false;
  return BoundedEqual(text.data(), prefix.data(), prefix.size());
}

bool WStartsWith(const std::u16string& text, const std::u16string& prefix) {
  if (text.size() < prefix.size()) return false;
  return BoundedEqual(text.data(), prefix.data(), prefix.size());
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  if (text.size() < suffix.size()) return false;
  return BoundedEqual(text.data() + text.size() - suffix.size(), suffix.data(), suffix.size());
}

bool WEndsWith(const std::u16string& text, const std::u16string& suffix) {
  if (text.size() < suffix.size()) return false;
  return BoundedEqual(text.data() + text.size() - suffix.size(), suffix.data(), suffix.size());
}

bool StartsWithBytes(const std::string& text, const std::string& other) {
  return text.size() >= other.size() && std::memcmp(text.data(), other.data(), other.size()) == 0;
}

bool EndsWithBytes(const std::string& text, const std::string& other) {
  return text.size() >= other.size() &&
         std::memcmp(text.data() + text.size() - other.size(), other.data(), other.size()) == 0;
}

std::vector<std::string> SplitString(const std::string& text, const std::string& separator) {
  std::vector<std::string> out;
  // An empty separator would be found at start each time without moving it, so the loop below
  // would never end.
  if (separator.empty()) {
    if (!text.empty()) out.push_back(text);
    return out;
  }
  size_t start = 0;
  while (true) {
    size_t pos = text.find(separator, start);
    size_t end = pos == std::string::npos ? text.size() : pos;
    // Adjacent, leading and trailing separators give empty ranges, which are skipped: "a,,b" split
    // at "," gives "a" and "b". The separator matches as a whole string, not as a set of
    // characters.
    if (end > start) out.push_back(text.substr(start, end - start));
    if (pos == std::string::npos) break;
    start = pos + separator.size();
  }
  return out;
}

std::string ToLowerAscii(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}
