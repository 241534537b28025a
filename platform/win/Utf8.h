// UTF-8 one character at a time, for the converters of the program and of the window kit.
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <string>

namespace utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

// Decodes the character at s[i] and moves i past it. On ill-formed input it consumes the maximal
// ill-formed subpart (at least one byte) and returns false: the caller writes one replacement
// character for it, and no well-formed byte after it is lost.
bool Decode(const unsigned char* s, size_t n, size_t& i, char32_t& cp);
// Writes any value up to 0x10FFFF, surrogate values included (the lenient converters need that).
void Append(std::string& out, char32_t cp);

}  // namespace utf8
