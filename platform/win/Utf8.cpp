/*
 * Converts between UTF-8 bytes and code points, one character at a time. Decode takes the length
 * and the permitted range of the second byte from the lead byte, then folds in six bits per
 * following byte; Append does the reverse and rejects nothing. Neither keeps state: the caller's
 * index carries the position.
 */
#include "platform/win/Utf8.h"

namespace utf8 {

namespace {

bool IsContinuationByte(unsigned char b) { return b >= 0x80 && b <= 0xBF; }

}  // namespace

// Consuming the maximal ill-formed subpart is how the platform's UTF-8 decoder counts
// replacement characters.
bool Decode(const unsigned char* s, size_t n, size_t& i, char32_t& cp) {
  // The caller keeps i below n, as this byte is read before any check.
  unsigned char b0 = s[i];
  if (b0 < 0x80) {
    cp = b0;
    ++i;
    return true;
  }
  int need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    // E0 followed by 80 to 9F would be an overlong form; ED followed by A0 to BF would be a
    // surrogate.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    ++i;
    return false;
  }
  size_t j = i + 1;
  for (int k = 0; k < need; ++k, ++j) {
    if (j >= n) {
      i = j;
      return false;
    }
    unsigned char b = s[j];
    bool ok = k == 0 ? (b >= lo && b <= hi) : IsContinuationByte(b);
    if (!ok) {
      // The offending byte is left for the next call: in E2 82 41, i ends on 41.
      i = j;
      return false;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  i = j;
  return true;
}

void Append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace utf8
