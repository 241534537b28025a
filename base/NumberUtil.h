// Number parsing and formatting for protocol text, settings values and edit boxes.
// Parsers never throw: each writes a best-effort value and answers whether the whole text was
// a clean number. Leading white space, trailing junk or overflow answer false; overflow leaves
// the bound of the sign in the output. Stateless; safe on any thread.
#pragma once

#include <cstdint>
#include <string>

bool StringToInt(const std::string& text, int32_t* out);
bool WStringToInt(const std::u16string& text, int32_t* out);
bool StringToInt64(const std::string& text, int64_t* out);
bool WStringToInt64(const std::u16string& text, int64_t* out);
// A leading "-" is accepted and the value wraps modulo the width (-5 gives 4294967291).
bool StringToUint(const std::string& text, uint32_t* out);
bool WStringToUint(const std::u16string& text, uint32_t* out);
bool StringToUint64(const std::string& text, uint64_t* out);
bool WStringToUint64(const std::u16string& text, uint64_t* out);
// Hexadecimal with optional "0x"; values up to the bit pattern 0xFFFFFFFF (read as -1).
bool HexStringToInt(const std::string& text, int32_t* out);

// scanf "%lf" semantics: leading blanks skipped, trailing junk ignored; the output is only
// written on success.
bool StringToDouble(const std::string& text, double* out);

std::string IntToString(int32_t value);
std::u16string IntToWString(int32_t value);
std::string Int64ToString(int64_t value);
std::u16string Int64ToWString(int64_t value);
std::string UintToString(uint32_t value);
std::u16string UintToWString(uint32_t value);
std::string Uint64ToString(uint64_t value);
std::u16string Uint64ToWString(uint64_t value);

// "%lf": six decimals, rounded.
std::string DoubleToStringLf(double value);
// decimals <= 0: the value truncated toward zero, no rounding (12.9 gives "12");
// otherwise that many decimals, rounded.
std::string DoubleToString(double value, int decimals);
// Characters after the first "." (0 when there is none).
int GetDecimalCount(const std::string& text);
