// Base64 (RFC 4648, standard alphabet, "=" padding, no line breaks). Stateless.
#pragma once

#include <string>

std::string Base64Encode(const std::string& bytes);
// Strict: a wrong length, a character outside the alphabet or a misplaced "=" gives an empty
// result, never a partial one. The spare bits of a short final group are ignored.
std::string Base64Decode(const std::string& text);
