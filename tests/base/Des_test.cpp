/*
 * Checks DES in layers: the cipher object with its padding and chaining, the string helpers that
 * match PKCS5 in ECB mode, the prefixed text form of a stored secret, and blank-padded triple DES.
 * Fixed vectors pin the bytes and round trips cover the rest. A failed decryption gives an empty
 * string, which is also what an encrypted empty string gives back.
 */
#include "base/Des.h"

#include <gtest/gtest.h>

#include "base/Base64.h"
#include "base/UserDataMgr.h"

namespace {

std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

const std::string kKey = "DrvStore-and-more-chars!";

TEST(DesCipher, StandardKnownAnswer) {
  DesCipher cipher(FromHex("133457799BBCDFF1"));
  cipher.SetPadding(DesCipher::kZeroPadding);
  EXPECT_EQ(cipher.EncryptToHex(FromHex("0123456789ABCDEF")), "85E813540F0AB405");
  EXPECT_EQ(cipher.DecryptFromHex("85e813540f0ab405"), FromHex("0123456789ABCDEF"));
  EXPECT_EQ(cipher.DecryptFromHex("85E8XX"), "");
}

TEST(DesCipher, CbcChainsBlocks) {
  DesCipher cbc(kKey);
  cbc.SetIv("12345678");
  std::string plain(16, 'A');
  std::string c = cbc.Encrypt(plain);
  // The default padding adds a whole block even to 16 bytes, which already fill two, so 24 come
  // out.
  ASSERT_EQ(c.size(), 24u);
  EXPECT_NE(c.substr(0, 8), c.substr(8, 8));  // ECB would repeat the block
  EXPECT_EQ(cbc.Decrypt(c).substr(0, 16), plain);
}

TEST(DesEncryptString, MatchesOpensslEcbPkcs5) {
  // Reference: openssl enc -des-ecb -K <hex of "DrvStore">
  EXPECT_EQ(Base64Encode(DesEncryptString("token123", kKey)), "lTl8/aMzpr1dn3pvIDyFiw==");
  EXPECT_EQ(DesEncryptString("abc", kKey), FromHex("99b3144fff6b0190"));
}

TEST(DesEncryptString, LengthsAndZeroEnd) {
  const std::pair<std::string, size_t> cases[] = {
      {"", 8}, {"1234567", 8}, {"12345678", 16}, {std::string("abc\0def", 7), 8}};
  for (const auto& [plain, size] : cases) EXPECT_EQ(DesEncryptString(plain, kKey).size(), size);
  // Both 3 and 7 bytes pad to 8, so the sizes above cannot show the cut at the zero byte; equal
  // cipher text does.
  EXPECT_EQ(DesEncryptString(std::string("abc\0def", 7), kKey), DesEncryptString("abc", kKey));
  // Only the first 8 key bytes count.
  EXPECT_EQ(DesEncryptString("secret", "DrvStoreXXXX"), DesEncryptString("secret", kKey));
}

TEST(DesDecryptString, RoundTripsValuesWithLowControlBytes) {
  // Bytes 1 to 8 are also pad values. Forty bytes of 8 gain a pad block of eight more, and only
  // that block may go.
  const std::string cases[] = {"", "a", "p@ss\tword", "exactly8", "token with \x05 inside",
                               "\x01\x02\x03\x04\x05\x06\x07\x08", std::string(40, '\x08')};
  for (const auto& plain : cases)
    EXPECT_EQ(DesDecryptString(DesEncryptString(plain, kKey), kKey), plain) << plain;
}

TEST(DesDecryptString, DamagedOrForeignCipherGivesEmpty) {
  std::string c = DesEncryptString("some secret", kKey);
  EXPECT_EQ(DesDecryptString(c, "OtherKey........"), "");
  EXPECT_EQ(DesDecryptString(c.substr(0, 7), kKey), "");
  EXPECT_EQ(DesDecryptString("", kKey), "");
  std::string damaged = c;
  // Byte 10 lies in the second and last block. ECB garbles that whole block and its pad with it,
  // which gives the damage away; a flip in the first block would leave the pad intact.
  damaged[10] ^= 0x40;
  EXPECT_EQ(DesDecryptString(damaged, kKey), "");
}

TEST(DesDecryptString, ZeroByteInCipherIsData) {
  // Find a value whose cipher text holds a zero byte, then check it still deciphers in full.
  for (int i = 0; i < 5000; ++i) {
    // Each value fits one block, whose 8 bytes hold a zero about once in 32 tries, so 5000 are
    // ample.
    std::string plain = "v" + std::to_string(i);
    std::string c = DesEncryptString(plain, kKey);
    if (c.find('\0') == std::string::npos) continue;
    EXPECT_EQ(DesDecryptString(c, kKey), plain);
    return;
  }
  FAIL() << "no cipher text with a zero byte found";
}

TEST(StoredValueForm, PrefixAndWholeBlocks) {
  std::string stored = EncodeStoredSecret("tok");
  ASSERT_EQ(stored.rfind("DRV$", 0), 0u);
  std::string cipher = Base64Decode(stored.substr(4));
  EXPECT_EQ(cipher.size() % 8, 0u);
  EXPECT_EQ(DecodeStoredSecret(stored), "tok");
}

TEST(DesEcbBlankPadded, TripleDesKnownAnswerAndBlanks) {
  const std::string key = "0123456789abcdefABCDEFGH";
  // Reference: openssl enc -des-ede3-ecb -nopad of "hello   "
  EXPECT_EQ(DesEcbEncrypt("hello", key), FromHex("1a4b00aa39e15677"));
  // The three blanks that fill the text up to 8 bytes stay after decryption, so its original
  // length is lost.
  EXPECT_EQ(DesEcbDecrypt(FromHex("1a4b00aa39e15677"), key), "hello   ");
  EXPECT_EQ(DesEcbEncrypt("", key), "");
  EXPECT_EQ(DesEcbEncrypt("hello", "short"), "");
}

}  // namespace
