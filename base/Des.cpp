/*
 * Enciphers and deciphers strings with DES in blocks of eight bytes. DesCipher holds key, vector,
 * mode and padding; Encrypt and Decrypt split the data and pass each block to CryptBlock, and the
 * hex methods wrap these two. DesEncryptString and DesDecryptString build a cipher with the class
 * defaults, so changing a default makes values already enciphered unreadable. The triple DES
 * functions stand apart and call the library directly.
 */
#include "base/Des.h"

#include <mbedtls/des.h>

#include <algorithm>
#include <cstring>

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

DesCipher::DesCipher(const std::string& keyText) {
  std::memcpy(key_.data(), keyText.data(), std::min<size_t>(8, keyText.size()));
}

void DesCipher::SetIv(const std::string& iv) {
  iv_.fill(0);
  std::memcpy(iv_.data(), iv.data(), std::min<size_t>(8, iv.size()));
  mode_ = kCbc;
}

// Builds the key schedule anew for each block, so the object stays unchanged and the method can be
// const.
void DesCipher::CryptBlock(const uint8_t in[8], uint8_t out[8], bool encrypt) const {
  // FIPS 46-3 single DES; the key's parity bits take no part, as the standard says.
  mbedtls_des_context ctx;
  mbedtls_des_init(&ctx);
  if (encrypt)
    mbedtls_des_setkey_enc(&ctx, key_.data());
  else
    mbedtls_des_setkey_dec(&ctx, key_.data());
  mbedtls_des_crypt_ecb(&ctx, in, out);
  mbedtls_des_free(&ctx);
}

std::string DesCipher::Encrypt(const std::string& data) const {
  std::string padded = data;
  size_t rest = data.size() % 8;
  if (padding_ == kPkcs5Padding) {
    // PKCS#5 padding is added even to whole blocks: 5 bytes get three of value 3, while 8 bytes
    // get eight of value 8. The last byte therefore tells how much to remove.
    padded.append(8 - rest, static_cast<char>(8 - rest));
  } else if (rest != 0) {
    padded.append(8 - rest, '\0');
  }
  std::string out(padded.size(), '\0');
  uint8_t chain[8];
  // Chaining works on a copy, so every call starts again from iv_ and does not depend on earlier
  // calls.
  std::memcpy(chain, iv_.data(), 8);
  for (size_t i = 0; i < padded.size(); i += 8) {
    uint8_t block[8];
    std::memcpy(block, padded.data() + i, 8);
    if (mode_ == kCbc)
      for (int k = 0; k < 8; ++k) block[k] ^= chain[k];
    CryptBlock(block, reinterpret_cast<uint8_t*>(out.data() + i), true);
    // The next block is mixed with this block's cipher text; ECB never reads it.
    std::memcpy(chain, out.data() + i, 8);
  }
  return out;
}

std::string DesCipher::Decrypt(const std::string& data) const {
  // Rounds down to whole blocks: 17 bytes give 16.
  size_t whole = data.size() / 8 * 8;
  std::string out(whole, '\0');
  uint8_t chain[8];
  std::memcpy(chain, iv_.data(), 8);
  for (size_t i = 0; i < whole; i += 8) {
    auto dst = reinterpret_cast<uint8_t*>(out.data() + i);
    CryptBlock(reinterpret_cast<const uint8_t*>(data.data() + i), dst, false);
    if (mode_ == kCbc) {
      for (int k = 0; k < 8; ++k) dst[k] ^= chain[k];
      // Taken from the input, because dst now holds plain text and the chain needs the cipher
      // text.
      std::memcpy(chain, data.data() + i, 8);
    }
  }
  return out;
}

std::string DesCipher::EncryptToHex(const std::string& data) const {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string bytes = Encrypt(data), out;
  // Unsigned, since a negative char would index outside kDigits.
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// Two digits make one byte, high half first: "A7" gives 10 * 16 + 7 = 167. An odd length is
// refused before any pair is read.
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
  // Leaves at least one whole block, so back() below has a byte to read and a pad of up to 8
  // cannot exceed the text.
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
  // Ten bytes grow to 16, while a whole number of blocks gets nothing. The blanks are not marked,
  // so a reader cannot tell them from blanks that belonged to the text.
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
