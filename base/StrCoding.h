// Text conversions between UTF-8 byte strings, UTF-16 wide strings (std::u16string) and
// code-page byte strings, plus the small predicates and splitter used on protocol text.
// All functions are stateless (apart from a table built once) and safe on any thread.
// None throws: a conversion that cannot be done gives an empty (or partly replaced) result.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Code pages understood by the conversions. The program's "ANSI" code page is GBK.
inline constexpr unsigned CP_ACP = 0;
inline constexpr unsigned CP_UTF8 = 65001;
inline constexpr unsigned CP_GBK = 936;

// --- Code-page conversions (whole input, embedded zero bytes included) ---
std::u16string MultiByteToWide(const std::string& text, unsigned codePage);
// Converts up to the terminating zero; false (and an empty result) for a null pointer.
bool MultiByteToWideZ(const char* text, unsigned codePage, std::u16string* out);
// Characters the code page cannot hold become '?'.
std::string WideToMultiByte(const std::u16string& text, unsigned codePage);
bool WideToMultiByteZ(const char16_t* text, unsigned codePage, std::string* out);

// Ill-formed UTF-8 becomes U+FFFD, never an error.
std::u16string Utf8ToWide(const std::string& text);
std::u16string Utf8ToWide2(const std::string& text);
// Unpaired surrogates become U+FFFD.
std::string WideToUtf8(const std::u16string& text);
std::string WideToAnsi(const std::u16string& text);
std::u16string AnsiToWide(const std::string& text);
std::string Utf8ToAnsi(const std::string& text);
std::string AnsiToUtf8(const std::string& text);

// --- Lenient reference conversions; a source error gives an empty result ---
std::u32string Utf16ToUtf32(const std::u16string& text);
std::string Utf16ToUtf8(const std::u16string& text);
std::u16string Utf32ToUtf16(const std::u32string& text);
std::string Utf32ToUtf8(const std::u32string& text);
std::u16string Utf8ToUtf16(const std::string& text);
std::u32string Utf8ToUtf32(const std::string& text);

// One UTF-8 sequence of the given length (1 to 4) is well formed.
bool IsWellFormedUtf8Sequence(const unsigned char* bytes, int length);
// The sequence starting at `begin` (length from its lead byte) is well formed and ends by `end`.
bool IsWellFormedUtf8Sequence(const unsigned char* begin, const unsigned char* end);

// --- Strict converters (BMP only); text they cannot handle gives an empty result ---
std::u16string Utf8ToWideStd(const std::string& text);
std::string WideToUtf8Std(const std::u16string& text);
std::string GbkToUtf8(const std::string& gbk);
std::string Utf8ToGbk(const std::string& utf8);

// --- Validators of legacy encodings; an empty run is valid ---
bool IsBig5Text(const char* bytes, size_t length);
bool IsGb2312Text(const char* bytes, size_t length);
bool IsGbkText(const char* bytes, size_t length);
bool IsUtf8Text(const char* bytes, size_t length);

// --- Predicates and splitter ---
// Bounded comparisons: they stop at a zero byte like strncmp.
bool StartsWith(const std::string& text, const std::string& prefix);
bool WStartsWith(const std::u16string& text, const std::u16string& prefix);
bool EndsWith(const std::string& text, const std::string& suffix);
bool WEndsWith(const std::u16string& text, const std::u16string& suffix);
// Plain byte comparisons over the whole length.
bool StartsWithBytes(const std::string& text, const std::string& other);
bool EndsWithBytes(const std::string& text, const std::string& other);
// Never yields empty pieces; an empty separator gives the whole (non-empty) text as one piece.
std::vector<std::string> SplitString(const std::string& text, const std::string& separator);
// Lowers 'A'..'Z' only; every other byte is kept.
std::string ToLowerAscii(const std::string& text);
