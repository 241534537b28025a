#include <gtest/gtest.h>

#include <string>

#include "platform/kit/Text.h"

namespace kit {
namespace {

// A broken sequence costs one replacement character and never the well-formed text after it.
TEST(KitText, IllFormedUtf8GivesOneReplacementPerBrokenSequence) {
  struct Case { std::string bytes; std::wstring text; } cases[] = {
      {"Stop \xE2\x82\xAC 5", L"Stop \u20AC 5"},
      {"\xF0\x9F\x93\x88", L"\U0001F4C8"},
      {"\xE2" "AB", L"\uFFFDAB"},
      {"\xC3", L"\uFFFD"},
      {"\xF0\x9F\x93", L"\uFFFD"},
      {"\xC0\x80x", L"\uFFFD\uFFFDx"},
      {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},
      {"\xFF" "1", L"\uFFFD1"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToW(c.bytes), c.text) << c.bytes;
}

TEST(KitText, WellFormedTextGoesBothWaysUnchanged) {
  const std::string text = "EUR/USD \xE2\x82\xAC \xE6\xB1\x87\xE7\x8E\x87 \xF0\x9F\x93\x88";
  EXPECT_EQ(WToUtf8(Utf8ToW(text)), text);
}

}  // namespace
}  // namespace kit
