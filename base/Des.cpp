#include "base/Des.h"

#include <mbedtls/des.h>

#include <algorithm>
#include <cstring>

namespace {

// FIPS 46-3 tables, 1-based bit positions.
constexpr uint8_t kIp[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                             62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                             57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                             61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};
constexpr uint8_t kFp[64] = {40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
                             38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
                             36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
                             34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};
constexpr uint8_t kE[48] = {32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
                            12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
                            22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};
constexpr uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                            2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
constexpr uint8_t kPc1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                              10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                              63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                              14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
constexpr uint8_t kPc2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10,
                              23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
                              41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48,
                              44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
constexpr uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
constexpr uint8_t kS[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7,  0, 15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5,  3,  8,  4,  1,  14, 8,  13, 6, 2, 11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2,  4,  9,  1,  7,  5,  11, 3,  14, 10, 0, 6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4,  9,  7, 2,  13, 12, 0, 5,  10, 3,  13, 4,  7,  15, 2,
     8,  14, 12, 0,  1,  10, 6,  9,  11, 5, 0,  14, 7,  11, 10, 4,  13, 1,  5,  8,  12, 6,
     9,  3,  2,  15, 13, 8,  10, 1,  3,  15, 4,  2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6,  3,  15, 5,  1,  13, 12, 7,  11, 4,  2,  8,  13, 7,  0,  9,  3,  4,
     6,  10, 2,  8,  5,  14, 12, 11, 15, 1,  13, 6,  4,  9,  8,  15, 3,  0,  11, 1,  2,  12,
     5,  10, 14, 7,  1,  10, 13, 0,  6,  9,  8,  7,  4,  15, 14, 3,  11, 5,  2,  12},
    {7,  13, 14, 3,  0,  6,  9,  10, 1,  2, 8, 5,  11, 12, 4,  15, 13, 8,  11, 5,  6,  15,
     0,  3,  4,  7,  2,  12, 1,  10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1,  3,  14,
     5,  2,  8,  4,  3,  15, 0,  6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4,  1,  7,  10, 11, 6,  8,  5,  3,  15, 13, 0, 14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5,  0,  15, 10, 3,  9,  8,  6,  4,  2,  1,  11, 10, 13, 7,  8, 15, 9,  12, 5,
     6,  3,  0,  14, 11, 8,  12, 7,  1,  14, 2,  13, 6,  15, 0,  9,  10, 4, 5,  3},
    {12, 1,  10, 15, 9,  2,  6,  8,  0,  13, 3,  4,  14, 7,  5,  11, 10, 15, 4,  2,  7,  12,
     9,  5,  6,  1,  13, 14, 0,  11, 3,  8,  9,  14, 15, 5,  2,  8,  12, 3,  7,  0,  4,  10,
     1,  13, 11, 6,  4,  3,  2,  12, 9,  5,  15, 10, 11, 14, 1,  7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0,  8,  13, 3,  12, 9,  7,  5,  10, 6,  1,  13, 0,  11, 7,  4,  9,
     1,  10, 14, 3,  5,  12, 2,  15, 8,  6,  1,  4,  11, 13, 12, 3,  7,  14, 10, 15, 6,  8,
     0,  5,  9,  2,  6,  11, 13, 8,  1,  4,  10, 7,  9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2,  8,  4,  6,  15, 11, 1,  10, 9,  3,  14, 5,  0,  12, 7,  1,  15, 13, 8,  10, 3,
     7,  4,  12, 5,  6,  11, 0,  14, 9,  2,  7,  11, 4,  1,  9,  12, 14, 2,  0,  6,  10, 13,
     15, 3,  5,  8,  2,  1,  14, 7,  4,  10, 8,  13, 15, 12, 9,  0,  3,  5,  6,  11}};

void BytesToBits(const uint8_t* bytes, uint8_t* bits, int nbytes) {
  for (int i = 0; i < nbytes * 8; ++i) bits[i] = (bytes[i / 8] >> (7 - i % 8)) & 1;
}

void BitsToBytes(const uint8_t* bits, uint8_t* bytes, int nbytes) {
  for (int i = 0; i < nbytes; ++i) {
    uint8_t b = 0;
    for (int k = 0; k < 8; ++k) b = static_cast<uint8_t>((b << 1) | bits[i * 8 + k]);
    bytes[i] = b;
  }
}

template <size_t N>
void Permute(const uint8_t* in, uint8_t* out, const uint8_t (&table)[N]) {
  for (size_t i = 0; i < N; ++i) out[i] = in[table[i] - 1];
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

DesCipher::DesCipher(const std::string& keyText) {
  uint8_t key[8] = {};
  std::memcpy(key, keyText.data(), std::min<size_t>(8, keyText.size()));
  uint8_t keyBits[64], cd[56];
  BytesToBits(key, keyBits, 8);
  Permute(keyBits, cd, kPc1);
  for (int round = 0; round < 16; ++round) {
    for (int s = 0; s < kShifts[round]; ++s) {
      uint8_t c0 = cd[0], d0 = cd[28];
      std::memmove(cd, cd + 1, 27);
      cd[27] = c0;
      std::memmove(cd + 28, cd + 29, 27);
      cd[55] = d0;
    }
    Permute(cd, roundKeys_[round].data(), kPc2);
  }
}

void DesCipher::SetIv(const std::string& iv) {
  iv_.fill(0);
  std::memcpy(iv_.data(), iv.data(), std::min<size_t>(8, iv.size()));
  mode_ = kCbc;
}

void DesCipher::CryptBlock(const uint8_t in[8], uint8_t out[8], bool encrypt) const {
  uint8_t bits[64], lr[64];
  BytesToBits(in, bits, 8);
  Permute(bits, lr, kIp);
  uint8_t* l = lr;
  uint8_t* r = lr + 32;
  for (int round = 0; round < 16; ++round) {
    const auto& k = roundKeys_[encrypt ? round : 15 - round];
    uint8_t e[48], f[32], sOut[32];
    Permute(r, e, kE);
    for (int i = 0; i < 48; ++i) e[i] ^= k[i];
    for (int box = 0; box < 8; ++box) {
      const uint8_t* x = e + box * 6;
      int row = (x[0] << 1) | x[5];
      int col = (x[1] << 3) | (x[2] << 2) | (x[3] << 1) | x[4];
      uint8_t v = kS[box][row * 16 + col];
      for (int b = 0; b < 4; ++b) sOut[box * 4 + b] = (v >> (3 - b)) & 1;
    }
    Permute(sOut, f, kP);
    for (int i = 0; i < 32; ++i) {
      uint8_t newR = l[i] ^ f[i];
      l[i] = r[i];
      r[i] = newR;
    }
  }
  uint8_t swapped[64], result[64];
  std::memcpy(swapped, r, 32);
  std::memcpy(swapped + 32, l, 32);
  Permute(swapped, result, kFp);
  BitsToBytes(result, out, 8);
}

std::string DesCipher::Encrypt(const std::string& data) const {
  std::string padded = data;
  size_t rest = data.size() % 8;
  if (padding_ == kPkcs5Padding) {
    padded.append(8 - rest, static_cast<char>(8 - rest));
  } else if (rest != 0) {
    padded.append(8 - rest, '\0');
  }
  std::string out(padded.size(), '\0');
  uint8_t chain[8];
  std::memcpy(chain, iv_.data(), 8);
  for (size_t i = 0; i < padded.size(); i += 8) {
    uint8_t block[8];
    std::memcpy(block, padded.data() + i, 8);
    if (mode_ == kCbc)
      for (int k = 0; k < 8; ++k) block[k] ^= chain[k];
    CryptBlock(block, reinterpret_cast<uint8_t*>(out.data() + i), true);
    std::memcpy(chain, out.data() + i, 8);
  }
  return out;
}

std::string DesCipher::Decrypt(const std::string& data) const {
  size_t whole = data.size() / 8 * 8;
  std::string out(whole, '\0');
  uint8_t chain[8];
  std::memcpy(chain, iv_.data(), 8);
  for (size_t i = 0; i < whole; i += 8) {
    auto dst = reinterpret_cast<uint8_t*>(out.data() + i);
    CryptBlock(reinterpret_cast<const uint8_t*>(data.data() + i), dst, false);
    if (mode_ == kCbc) {
      for (int k = 0; k < 8; ++k) dst[k] ^= chain[k];
      std::memcpy(chain, data.data() + i, 8);
    }
  }
  return out;
}

std::string DesCipher::EncryptToHex(const std::string& data) const {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string bytes = Encrypt(data), out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

std::string DesCipher::DecryptFromHex(const std::string& hex) const {
  if (hex.size() % 2 != 0) return {};
  std::string bytes;
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = HexValue(hex[i]), lo = HexValue(hex[i + 1]);
    if (hi < 0 || lo < 0) return {};
    bytes += static_cast<char>(hi * 16 + lo);
  }
  return Decrypt(bytes);
}

std::string DesEncryptString(const std::string& plain, const std::string& keyText) {
  DesCipher cipher(keyText);
  return cipher.Encrypt(std::string(plain.c_str()));
}

std::string DesDecryptString(const std::string& cipher, const std::string& keyText) {
  if (cipher.empty() || cipher.size() % 8 != 0) return {};
  std::string plain = DesCipher(keyText).Decrypt(cipher);
  // Remove exactly the padding the encipherment added, so values holding bytes 1 to 8 survive.
  auto pad = static_cast<unsigned char>(plain.back());
  if (pad < 1 || pad > 8) return {};
  for (size_t i = plain.size() - pad; i < plain.size(); ++i)
    if (static_cast<unsigned char>(plain[i]) != pad) return {};
  plain.resize(plain.size() - pad);
  return std::string(plain.c_str());
}

std::string DesEcbBlankPadded(const std::string& text, const std::string& key24, bool encrypt) {
  if (key24.size() < 24) return {};
  std::string data = text;
  if (data.size() % 8 != 0) data.append(8 - data.size() % 8, ' ');
  mbedtls_des3_context ctx;
  mbedtls_des3_init(&ctx);
  auto key = reinterpret_cast<const unsigned char*>(key24.data());
  if (encrypt)
    mbedtls_des3_set3key_enc(&ctx, key);
  else
    mbedtls_des3_set3key_dec(&ctx, key);
  std::string out(data.size(), '\0');
  for (size_t i = 0; i < data.size(); i += 8) {
    mbedtls_des3_crypt_ecb(&ctx, reinterpret_cast<const unsigned char*>(data.data() + i),
                           reinterpret_cast<unsigned char*>(out.data() + i));
  }
  mbedtls_des3_free(&ctx);
  return out;
}

std::string DesEcbEncrypt(const std::string& text, const std::string& key24) {
  return DesEcbBlankPadded(text, key24, true);
}

std::string DesEcbDecrypt(const std::string& text, const std::string& key24) {
  return DesEcbBlankPadded(text, key24, false);
}
