// The general string library: ASCII case mapping, blank trimming, printf-style formatting,
// replacement, splitting at delimiter sets, comma joining and hexadecimal text. Byte-string
// and wide-string (UTF-16) forms. Stateless; safe on any thread.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <list>
#include <string>
#include <vector>

// --- Case mapping: only 'A'..'Z' / 'a'..'z' change ---
void LowerInPlace(std::string& text);
void LowerInPlace(std::u16string& text);
void UpperInPlace(std::string& text);
void UpperInPlace(std::u16string& text);
std::u16string ToLowerAsciiW(const std::u16string& text);
std::string ToUpperAscii(const std::string& text);
std::u16string ToUpperAsciiW(const std::u16string& text);

// --- Trimming: a blank is 0x20 or any value below 0x1E ---
std::string TrimBlanks(const char* text);
std::u16string TrimBlanks(const char16_t* text);
std::string& TrimBlanks(std::string& text);
std::u16string& TrimBlanks(std::u16string& text);
std::string TrimLeft(const char* text);
std::u16string TrimLeft(const char16_t* text);
std::string& TrimLeft(std::string& text);
std::u16string& TrimLeft(std::u16string& text);
std::string TrimRight(const char* text);
std::u16string TrimRight(const char16_t* text);
std::string& TrimRight(std::string& text);
std::u16string& TrimRight(std::u16string& text);

// --- printf formatting; an invalid format or a text beyond 32 Mi characters appends nothing.
// The wide forms take a UTF-16 format whose string arguments ("%s") are UTF-8 char texts. ---
void AppendPrintf(std::string& target, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendPrintfV(std::string& target, const char* format, va_list args);
void AppendPrintf(std::u16string& target, const char16_t* format, ...);
void AppendPrintfV(std::u16string& target, const char16_t* format, va_list args);
std::string PrintfToString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::u16string PrintfToString(const char16_t* format, ...);
std::string& PrintfIntoString(std::string& target, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
std::string& PrintfIntoStringV(std::string& target, const char* format, va_list args);
std::u16string& PrintfIntoString(std::u16string& target, const char16_t* format, ...);
std::u16string& PrintfIntoStringV(std::u16string& target, const char16_t* format, va_list args);

// --- Replacement: left to right, without overlap, in the text as it was ---
size_t StringReplaceAll(const std::string& find, const std::string& replacement, std::string& target);
size_t StringReplaceAll(const std::u16string& find, const std::u16string& replacement,
                        std::u16string& target);
std::string StringReplaceAllCopy(const std::string& text, const std::string& find,
                                 const std::string& replacement);
std::u16string StringReplaceAllCopy(const std::u16string& text, const std::u16string& find,
                                    const std::u16string& replacement);

// --- Splitting at any of a set of delimiters; never yields empty pieces ---
size_t SplitByAny(const std::string& text, const std::string& delimiters, std::list<std::string>& out);
size_t SplitByAny(const std::u16string& text, const std::u16string& delimiters,
                  std::list<std::u16string>& out);
// The same pieces from zero-ended texts (a null text gives none).
std::list<std::string> SplitByCharsStrtok(const char* text, const char* delimiters);
std::list<std::u16string> SplitByCharsStrtok(const char16_t* text, const char16_t* delimiters);

// "," before a text whenever the result is not empty at that moment.
std::string JoinWithComma(const std::vector<std::string>& texts);
std::u16string JoinWithComma(const std::vector<std::u16string>& texts);

// --- Hexadecimal: lower-case output; input accepts both cases ---
std::string BinaryToHexString(const std::string& bytes);
std::string BinaryToHexString(const void* data, size_t size);
void BinaryToHexString(const void* data, size_t size, std::string* out);
// Decoding stops at the first pair that is not two hex digits; an odd last digit is ignored.
std::string HexStringToBinary(const std::string& hex);
size_t HexStringToBinary(const char* hex, size_t length, std::string* out);
// 0 to 15, or 0xFF for a non-digit.
unsigned char HexDigitValue(char c);
// 0-9 for digits, 10-35 for letters of either case, 0 for anything else.
int Base36DigitValue(char c);
// "0".."9", "A".."F".
char HexDigitChar(int value);
