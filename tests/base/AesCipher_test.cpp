#include "base/AesCipher.h"

#include <gtest/gtest.h>

#include "base/Base64.h"

namespace {

TEST(AesCipher, KnownAnswersUnderSharedKey) {
  // Reference: openssl enc -aes-256-cfb -nopad with the key and vector of CipherConfig.h,
  // over the padded plain text.
  EXPECT_EQ(AesEncryptToBase64("{}"), "rYTfjeUhq7xsKSa3K2+5Ew==");
  // A decoded length that is no whole block still deciphers every byte.
  EXPECT_EQ(AesDecryptFromBase64("vpy974QP0t0QS0w="), "hello world");
}

TEST(AesCipher, PaddedLengths) {
  const std::pair<size_t, size_t> cases[] = {{0, 24}, {15, 24}, {16, 44}, {17, 44}, {31, 44}};
  for (const auto& [n, chars] : cases) {
    std::string text = AesEncryptToBase64(std::string(n, 'x'));
    EXPECT_EQ(text.size(), chars) << n;
    EXPECT_EQ(Base64Decode(text).size() % 16, 0u);
  }
}

// The pad the other side added goes: a JSON text comes back whole and alone, as the strict
// reader takes it. Bytes that end in no pad come back as they are.
TEST(AesCipher, RoundTripGivesThePlainTextWithoutItsPad) {
  for (size_t n = 0; n <= 40; ++n) {
    std::string plain(n, static_cast<char>('a' + n % 26));
    std::string back = AesDecryptFromBase64(AesEncryptToBase64(plain));
    EXPECT_EQ(back, plain) << n;
  }
  EXPECT_EQ(AesDecryptFromBase64(AesEncryptToBase64("{\"a\":1}\x01\x01")), "{\"a\":1}\x01\x01")
      << "bytes like a pad inside the text stay";
  const std::string unpadded[] = {"{\"a\":1}\x03\x03", "{}\x11", "{}\x00"};
  for (const std::string& bytes : unpadded) {
    const std::string cipher = Base64Decode(AesEncryptToBase64(bytes)).substr(0, bytes.size());
    EXPECT_EQ(AesDecryptFromBase64(Base64Encode(cipher)), bytes) << "not a whole pad: kept";
  }
  EXPECT_EQ(AesEncryptToBase64("same"), AesEncryptToBase64("same"));
}

TEST(AesCipher, SharedPrefixBlocksShareCipherBytes) {
  std::string a = Base64Decode(AesEncryptToBase64(std::string(32, 'p') + "tail-a"));
  std::string b = Base64Decode(AesEncryptToBase64(std::string(32, 'p') + "other tail b"));
  EXPECT_EQ(a.substr(0, 32), b.substr(0, 32));
  EXPECT_NE(a.substr(32, 6), b.substr(32, 6));
}

TEST(AesCipher, BadBase64GivesEmpty) {
  EXPECT_EQ(AesDecryptFromBase64(""), "");
  EXPECT_EQ(AesDecryptFromBase64("abcde"), "");
  EXPECT_EQ(AesDecryptFromBase64("ab$d"), "");
}

TEST(AesCipher, PadAndXorHelpers) {
  EXPECT_EQ(AesPad(""), std::string(16, '\x10'));
  EXPECT_EQ(AesPad("abc"), "abc" + std::string(13, '\x0d'));
  unsigned char a[3] = {0xF0, 0x0F, 0xAA}, b[3] = {0xFF, 0xFF, 0xAA}, out[3];
  XorBytes(a, b, out, 3);
  EXPECT_EQ(out[0], 0x0F);
  EXPECT_EQ(out[1], 0xF0);
  EXPECT_EQ(out[2], 0x00);
}

}  // namespace
