/*
 * Converts bytes to Base64 text and back by moving bits through an integer, three bytes to four
 * digits. Both directions rely on the same digit order, held in kAlphabet for encoding and in
 * DigitValue for decoding.
 */
#include "base/Base64.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverse of kAlphabet; the two must change together. The -1 also rejects an "=" left inside the
// text.
int DigitValue(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string Base64Encode(const std::string& bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  // Through unsigned char, so that a byte of 0x80 or more does not sign-extend over its
  // neighbours' bits.
  auto at = [&](size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    unsigned v = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  size_t rest = bytes.size() - i;
  if (rest == 1) {
    unsigned v = at(i) << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    unsigned v = (at(i) << 16) | (at(i + 1) << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

// Each digit adds six bits and a byte leaves once eight are waiting: "TWE=" has three digits, 18
// bits, which give "Ma" and two spare bits.
std::string Base64Decode(const std::string& text) {
  if (text.empty()) return {};
  if (text.size() < 4 || text.size() % 4 != 0) return {};
  size_t n = text.size();
  if (text[n - 1] == '=') {
    --n;
    if (text[n - 1] == '=') --n;
  }
  // A whole group of padding, or a group of one character, cannot encode anything.
  if (n % 4 == 1) return {};
  std::string out;
  out.reserve(n / 4 * 3 + 2);
  unsigned acc = 0;
  int bits = 0;
  for (size_t i = 0; i < n; ++i) {
    int d = DigitValue(text[i]);
    if (d < 0) return {};
    acc = (acc << 6) | static_cast<unsigned>(d);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return out;
}
