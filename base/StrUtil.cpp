/*
 * Provides string helpers in byte and UTF-16 forms, mostly as thin overloads over shared
 * templates, so a change to a template affects both widths. The printf family ends in the
 * byte-string AppendPrintfV; the wide forms turn the format into UTF-8, format there and convert
 * the result back through StrCoding. The in-place forms change the caller's string, while the
 * others work on a copy. Nothing is kept between calls.
 */
#include "base/StrUtil.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "base/StrCoding.h"

namespace {

template <typename Ch>
bool IsBlank(Ch c) {
  // The unsigned cast matters where char is signed: a byte such as 0xE4 would be negative, count
  // as below 0x1E and be trimmed off UTF-8 text. Values 0x1E and 0x1F are not blanks.
  auto v = static_cast<std::make_unsigned_t<Ch>>(c);
  return v == 0x20 || v < 0x1E;
}

// Compares ranges directly, so the locale has no effect, and the bytes of multi-byte UTF-8
// characters, all 0x80 or above, stay as they are.
template <typename S>
void MapCase(S& text, bool upper) {
  for (auto& c : text) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<typename S::value_type>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<typename S::value_type>(c - 'A' + 'a');
  }
}

// Trims the right end first, so an all-blank text is already empty when the left scan begins and
// the final erase moves fewer characters. Returns the same object it was given.
template <typename S>
S& TrimImpl(S& text, bool left, bool right) {
  size_t end = text.size();
  if (right)
    while (end > 0 && IsBlank(text[end - 1])) --end;
  text.erase(end);
  size_t start = 0;
  if (left)
    while (start < text.size() && IsBlank(text[start])) ++start;
  text.erase(0, start);
  return text;
}

template <typename Ch>
std::basic_string<Ch> FromZ(const Ch* text) {
  return text ? std::basic_string<Ch>(text) : std::basic_string<Ch>();
}

// Texts of this length or longer are dropped whole, not cut. The limit is tested only after the
// stack buffer has proved too small.
constexpr size_t kMaxFormatted = 32u * 1024 * 1024;

// Builds the result in a separate string, so inserted text is not searched again: replacing "a"
// with "aa" ends, and "aa" to "b" in "aaa" gives "ba" with a count of 1. The target stays
// untouched until the swap, so find or replacement may refer to the target itself.
template <typename S>
size_t ReplaceAllImpl(const S& find, const S& replacement, S& target) {
  // An empty find would match at every position without advancing.
  if (find.empty() || target.empty()) return 0;
  S out;
  size_t count = 0, pos = 0;
  while (true) {
    size_t hit = target.find(find, pos);
    if (hit == S::npos) break;
    if (count == 0) out.reserve(target.size());
    out.append(target, pos, hit - pos);
    out += replacement;
    pos = hit + find.size();
    ++count;
  }
  if (count == 0) return 0;
  out.append(target, pos, S::npos);
  target.swap(out);
  return count;
}

template <typename S>
size_t SplitByAnyImpl(const S& text, const S& delimiters, std::list<S>& out) {
  out.clear();
  size_t start = 0;
  while (start < text.size()) {
    // Skips a whole run of delimiters, so the next search starts on a non-delimiter and each piece
    // has at least one character. ",a,;b" split at ",;" gives "a" and "b". With no delimiters the
    // whole text is one piece.
    start = text.find_first_not_of(delimiters, start);
    if (start == S::npos) break;
    size_t end = text.find_first_of(delimiters, start);
    if (end == S::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end;
  }
  return out.size();
}

template <typename S>
S JoinImpl(const std::vector<S>& texts) {
  S out;
  for (const auto& t : texts) {
    // Leading empty texts leave no trace, but later ones do: "", "a", "", "b" joins to "a,,b".
    if (!out.empty()) out += static_cast<typename S::value_type>(',');
    out += t;
  }
  return out;
}

}  // namespace

void LowerInPlace(std::string& text) { MapCase(text, false); }
void LowerInPlace(std::u16string& text) { MapCase(text, false); }
void UpperInPlace(std::string& text) { MapCase(text, true); }
void UpperInPlace(std::u16string& text) { MapCase(text, true); }

std::u16string ToLowerAsciiW(const std::u16string& text) {
  std::u16string out = text;
  MapCase(out, false);
  return out;
}

std::string ToUpperAscii(const std::string& text) {
  std::string out = text;
  MapCase(out, true);
  return out;
}

std::u16string ToUpperAsciiW(const std::u16string& text) {
  std::u16string out = text;
  MapCase(out, true);
  return out;
}

// TrimImpl returns a reference to the local s; returning by value copies the text out before s is
// destroyed. A null text gives an empty string.
std::string TrimBlanks(const char* text) { auto s = FromZ(text); return TrimImpl(s, true, true); }
std::u16string TrimBlanks(const char16_t* text) { auto s = FromZ(text); return TrimImpl(s, true, true); }
std::string& TrimBlanks(std::string& text) { return TrimImpl(text, true, true); }
std::u16string& TrimBlanks(std::u16string& text) { return TrimImpl(text, true, true); }
std::string TrimLeft(const char* text) { auto s = FromZ(text); return TrimImpl(s, true, false); }
std::u16string TrimLeft(const char16_t* text) { auto s = FromZ(text); return TrimImpl(s, true, false); }
std::string& TrimLeft(std::string& text) { return TrimImpl(text, true, false); }
std::u16string& TrimLeft(std::u16string& text) { return TrimImpl(text, true, false); }
std::string TrimRight(const char* text) { auto s = FromZ(text); return TrimImpl(s, false, true); }
std::u16string TrimRight(const char16_t* text) { auto s = FromZ(text); return TrimImpl(s, false, true); }
std::string& TrimRight(std::string& text) { return TrimImpl(text, false, true); }
std::u16string& TrimRight(std::u16string& text) { return TrimImpl(text, false, true); }

void AppendPrintfV(std::string& target, const char* format, va_list args) {
  if (!format) return;
  char stackBuf[1024];
  va_list copy;
  // Formatting uses up a va_list, and a second pass may be needed, so each pass works on its own
  // copy and args stays unread.
  va_copy(copy, args);
  int len = std::vsnprintf(stackBuf, sizeof stackBuf, format, copy);
  va_end(copy);
  if (len < 0) return;
  // The length excludes the terminator, so 1023 characters still fit in the stack buffer, while
  // 1024 go to the heap.
  if (static_cast<size_t>(len) < sizeof stackBuf) {
    target.append(stackBuf, static_cast<size_t>(len));
    return;
  }
  if (static_cast<size_t>(len) >= kMaxFormatted) return;
  auto heap = std::make_unique<char[]>(static_cast<size_t>(len) + 1);
  va_copy(copy, args);
  int again = std::vsnprintf(heap.get(), static_cast<size_t>(len) + 1, format, copy);
  va_end(copy);
  // A second pass that yields another length, for instance because an argument changed in between,
  // appends nothing. Since target is changed only after formatting, arguments may point into it.
  if (again == len) target.append(heap.get(), static_cast<size_t>(len));
}

void AppendPrintf(std::string& target, const char* format, ...) {
  va_list args;
  va_start(args, format);
  AppendPrintfV(target, format, args);
  va_end(args);
}

void AppendPrintfV(std::u16string& target, const char16_t* format, va_list args) {
  // This must come before the conversion below, which builds a string from the pointer.
  if (!format) return;
  std::string narrow;
  // The size limit therefore counts UTF-8 bytes, not UTF-16 units. The temporary format lives
  // until the call returns.
  AppendPrintfV(narrow, WideToUtf8(format).c_str(), args);
  target += Utf8ToWide(narrow);
}

void AppendPrintf(std::u16string& target, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  AppendPrintfV(target, format, args);
  va_end(args);
}

std::string PrintfToString(const char* format, ...) {
  std::string out;
  va_list args;
  va_start(args, format);
  AppendPrintfV(out, format, args);
  va_end(args);
  return out;
}

std::u16string PrintfToString(const char16_t* format, ...) {
  std::u16string out;
  va_list args;
  va_start(args, format);
  AppendPrintfV(out, format, args);
  va_end(args);
  return out;
}

std::string& PrintfIntoStringV(std::string& target, const char* format, va_list args) {
  // Clearing comes before formatting, so no argument may point into target's own text.
  target.clear();
  AppendPrintfV(target, format, args);
  return target;
}

std::string& PrintfIntoString(std::string& target, const char* format, ...) {
  va_list args;
  va_start(args, format);
  PrintfIntoStringV(target, format, args);
  va_end(args);
  return target;
}

std::u16string& PrintfIntoStringV(std::u16string& target, const char16_t* format, va_list args) {
  // The wide format must not point into target, as it is read after this clear.
  target.clear();
  AppendPrintfV(target, format, args);
  return target;
}

std::u16string& PrintfIntoString(std::u16string& target, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  PrintfIntoStringV(target, format, args);
  va_end(args);
  return target;
}

size_t StringReplaceAll(const std::string& find, const std::string& replacement, std::string& target) {
  return ReplaceAllImpl(find, replacement, target);
}

size_t StringReplaceAll(const std::u16string& find, const std::u16string& replacement,
                        std::u16string& target) {
  return ReplaceAllImpl(find, replacement, target);
}

std::string StringReplaceAllCopy(const std::string& text, const std::string& find,
                                 const std::string& replacement) {
  std::string out = text;
  ReplaceAllImpl(find, replacement, out);
  return out;
}

std::u16string StringReplaceAllCopy(const std::u16string& text, const std::u16string& find,
                                    const std::u16string& replacement) {
  std::u16string out = text;
  ReplaceAllImpl(find, replacement, out);
  return out;
}

size_t SplitByAny(const std::string& text, const std::string& delimiters, std::list<std::string>& out) {
  return SplitByAnyImpl(text, delimiters, out);
}

size_t SplitByAny(const std::u16string& text, const std::u16string& delimiters,
                  std::list<std::u16string>& out) {
  return SplitByAnyImpl(text, delimiters, out);
}

std::list<std::string> SplitByCharsStrtok(const char* text, const char* delimiters) {
  std::list<std::string> out;
  if (!text || !delimiters) return out;
  // strtok_r writes zeros over the delimiters, so it needs a private copy. The position is held in
  // save rather than in hidden shared state, which lets threads split at the same time.
  std::string copy = text;
  char* save = nullptr;
  for (char* tok = strtok_r(copy.data(), delimiters, &save); tok; tok = strtok_r(nullptr, delimiters, &save))
    out.emplace_back(tok);
  return out;
}

std::list<std::u16string> SplitByCharsStrtok(const char16_t* text, const char16_t* delimiters) {
  std::list<std::u16string> out;
  if (!text || !delimiters) return out;
  // strtok_r has no char16_t form; SplitByAnyImpl gives the same non-empty pieces.
  SplitByAnyImpl(std::u16string(text), std::u16string(delimiters), out);
  return out;
}

std::string JoinWithComma(const std::vector<std::string>& texts) { return JoinImpl(texts); }
std::u16string JoinWithComma(const std::vector<std::u16string>& texts) { return JoinImpl(texts); }

void BinaryToHexString(const void* data, size_t size, std::string* out) {
  static constexpr char kDigits[] = "0123456789abcdef";
  // The output is emptied before the input is read, so data must not point into *out.
  out->clear();
  out->reserve(size * 2);
  // Reading as unsigned char keeps both table indexes within 0 to 15: 0xAF gives 10 and 15, hence
  // "af".
  auto p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) {
    out->push_back(kDigits[p[i] >> 4]);
    out->push_back(kDigits[p[i] & 15]);
  }
}

std::string BinaryToHexString(const void* data, size_t size) {
  std::string out;
  BinaryToHexString(data, size, &out);
  return out;
}

std::string BinaryToHexString(const std::string& bytes) {
  return BinaryToHexString(bytes.data(), bytes.size());
}

// Sizes the output for the full pairs, then shrinks it to those decoded: "12zz34" leaves the
// single byte 0x12 and returns 1. A return below length / 2 shows that decoding stopped early. A
// null hex gives 0 and an empty result. As the output is overwritten first, hex must not point
// into *out.
size_t HexStringToBinary(const char* hex, size_t length, std::string* out) {
  out->assign(hex ? length / 2 : 0, '\0');
  size_t n = 0;
  for (; n < out->size(); ++n) {
    unsigned char hi = HexDigitValue(hex[2 * n]), lo = HexDigitValue(hex[2 * n + 1]);
    if (hi == 0xFF || lo == 0xFF) break;
    (*out)[n] = static_cast<char>(hi << 4 | lo);
  }
  out->resize(n);
  return n;
}

std::string HexStringToBinary(const std::string& hex) {
  std::string out;
  HexStringToBinary(hex.data(), hex.size(), &out);
  return out;
}

// 0xFF lies outside the range of a digit, so callers can tell a bad character from a real zero.
unsigned char HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned char>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned char>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned char>(c - 'A' + 10);
  return 0xFF;
}

// Here '0' and an invalid character both give 0, so a caller that must tell them apart has to
// check first.
int Base36DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 0;
}

// The mask uses only the low four bits, so 26 gives 'A' and no value can index outside the table.
// Letters are upper-case, unlike those of BinaryToHexString.
char HexDigitChar(int value) { return "0123456789ABCDEF"[value & 15]; }
