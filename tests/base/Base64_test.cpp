/*
 * Checks the Base64 encoder and decoder against fixed texts, round trips and malformed input. An
 * empty result stands both for empty input and for an error, so a caller cannot tell the two apart
 * by the result alone.
 */
#include "base/Base64.h"

#include <gtest/gtest.h>

namespace {

TEST(Base64, Rfc4648Vectors) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
      {std::string("\0\xFF\xFE", 3), "AP/+"},
  };
  for (const auto& [plain, text] : cases) {
    EXPECT_EQ(Base64Encode(plain), text);
    EXPECT_EQ(Base64Decode(text), plain) << text;
  }
}

TEST(Base64, RoundTripsEveryLengthWithZeroBytes) {
  std::string bytes;
  for (int n = 0; n <= 70; ++n) {
    std::string text = Base64Encode(bytes);
    EXPECT_EQ(text.size(), (bytes.size() + 2) / 3 * 4);
    EXPECT_EQ(Base64Decode(text), bytes) << n;
    bytes += static_cast<char>(n * 37);  // includes 0 at n = 0
  }
}

TEST(Base64, StrictDecodingGivesEmptyOnError) {
  const char* bad[] = {"Zm9vY", "Zm9v\nYmFy", "====", "Z===", "=m9v", "Zm=v", "Zm9-", "Zm9_",
                       "Zm 9", "Zg", "Zm9vYg=A"};
  for (const char* text : bad) EXPECT_EQ(Base64Decode(text), "") << text;
}

TEST(Base64, IgnoresSpareBitsOfShortFinalGroup) {
  EXPECT_EQ(Base64Decode("Zg=="), "f");
  // Z and h stand for 011001 and 100001; the first eight bits, 01100110, make f, and the last
  // four, 0001, are dropped without an error.
  EXPECT_EQ(Base64Decode("Zh=="), "f");
  EXPECT_EQ(Base64Decode("Zm9="), "fo");
}

}  // namespace
