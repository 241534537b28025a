#include "base/StrCoding.h"

#include <gtest/gtest.h>

namespace {

const std::string kZhUtf8 = "\xE4\xB8\xAD\xE6\x96\x87";  // two CJK characters
const std::string kZhGbk = "\xD6\xD0\xCE\xC4";
const std::u16string kZhWide = u"\u4E2D\u6587";

TEST(Utf8ToWide, ConvertsWholeLengthIncludingZeroBytes) {
  EXPECT_EQ(Utf8ToWide(""), u"");
  EXPECT_EQ(Utf8ToWide(std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
  EXPECT_EQ(Utf8ToWide(kZhUtf8), kZhWide);
  EXPECT_EQ(Utf8ToWide("\xF0\x9F\x98\x80"), u"\U0001F600");
  EXPECT_EQ(Utf8ToWide2(kZhUtf8), kZhWide);
}

TEST(Utf8ToWide, IllFormedInputBecomesReplacementCharacters) {
  struct Case { std::string in; std::u16string out; };
  const Case cases[] = {
      {"a\xFF" "b", u"a\uFFFD" "b"},
      {"\xC0\x80", u"\uFFFD\uFFFD"},
      {"\xE4\xB8", u"\uFFFD"},          // cut-off sequence: one replacement
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
      {"\xE4\xB8" "A", u"\uFFFD" "A"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToWide(c.in), c.out) << c.in;
}

TEST(WideToUtf8, RoundTripsAndReplacesLoneSurrogates) {
  EXPECT_EQ(WideToUtf8(kZhWide), kZhUtf8);
  EXPECT_EQ(WideToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(WideToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
  EXPECT_EQ(WideToUtf8(u""), "");
}

TEST(AnsiConversions, UseGbk) {
  EXPECT_EQ(Utf8ToAnsi(kZhUtf8), kZhGbk);
  EXPECT_EQ(AnsiToUtf8(kZhGbk), kZhUtf8);
  EXPECT_EQ(WideToAnsi(kZhWide), kZhGbk);
  EXPECT_EQ(MultiByteToWide(kZhGbk, CP_GBK), kZhWide);
  EXPECT_EQ(Utf8ToAnsi("plain ascii"), "plain ascii");
  // A character GBK cannot hold becomes the default character.
  EXPECT_EQ(Utf8ToAnsi("a\xF0\x9F\x98\x80" "b"), "a?b");
  // Junk in the code page does not stop the conversion.
  EXPECT_EQ(AnsiToUtf8("a\xFF"), "a?");
}

TEST(ZeroEndedConversions, StopAtTerminatorAndRejectNull) {
  std::u16string w;
  EXPECT_TRUE(MultiByteToWideZ("ab\0cd", CP_UTF8, &w));
  EXPECT_EQ(w, u"ab");
  EXPECT_FALSE(MultiByteToWideZ(nullptr, CP_UTF8, &w));
  EXPECT_TRUE(w.empty());
  std::string s;
  EXPECT_TRUE(WideToMultiByteZ(u"\u4E2D\0x", CP_GBK, &s));
  EXPECT_EQ(s, "\xD6\xD0");
  EXPECT_FALSE(WideToMultiByteZ(nullptr, CP_UTF8, &s));
}

TEST(ReferenceConversions, ErrorsEmptyTheResult) {
  EXPECT_EQ(Utf16ToUtf8(std::u16string(u"ab") + char16_t(0xD800)), "");
  EXPECT_TRUE(Utf16ToUtf32(std::u16string(u"ab") + char16_t(0xD800)).empty());
  EXPECT_EQ(Utf8ToUtf16("\xC0\x80"), u"");
  EXPECT_EQ(Utf8ToUtf16("\xF5\x80\x80\x80"), u"");
  EXPECT_EQ(Utf8ToUtf16("ab\xE4\xB8"), u"");
  EXPECT_TRUE(Utf32ToUtf8(std::u32string(1, char32_t(0x110000))).empty());
}

TEST(ReferenceConversions, LenientRules) {
  // An unpaired surrogate in the middle passes through.
  std::u16string lone = {u'a', char16_t(0xDC00), u'b'};
  EXPECT_EQ(Utf16ToUtf8(lone), "a\xED\xB0\x80" "b");
  EXPECT_EQ(Utf32ToUtf16(std::u32string{0x110000, 0xD800, 0x1F600}), u"\uFFFD\uFFFD\U0001F600");
  EXPECT_EQ(Utf32ToUtf8(std::u32string{0xD800}), "\xED\xA0\x80");
  EXPECT_EQ(Utf8ToUtf32("\xF0\x9F\x98\x80" "a"), (std::u32string{0x1F600, 'a'}));
  EXPECT_EQ(Utf16ToUtf32(u"\U0001F600"), std::u32string(1, 0x1F600));
  EXPECT_EQ(Utf8ToUtf16(kZhUtf8), kZhWide);
}

TEST(IsWellFormedUtf8Sequence, FollowsTheBoundaryRules) {
  struct Case { std::string bytes; bool ok; };
  const Case cases[] = {
      {"A", true}, {"\x80", false}, {"\xC2\x80", true}, {"\xC1\xBF", false},
      {"\xE0\xA0\x80", true}, {"\xE0\x9F\x80", false}, {"\xED\x9F\xBF", true},
      {"\xED\xA0\x80", false}, {"\xF0\x90\x80\x80", true}, {"\xF0\x8F\x80\x80", false},
      {"\xF4\x8F\xBF\xBF", true}, {"\xF4\x90\x80\x80", false}, {"\xF5\x80\x80\x80", false},
      {"\xC2" "A", false},
  };
  for (const auto& c : cases) {
    auto p = reinterpret_cast<const unsigned char*>(c.bytes.data());
    EXPECT_EQ(IsWellFormedUtf8Sequence(p, static_cast<int>(c.bytes.size())), c.ok) << c.bytes;
    EXPECT_EQ(IsWellFormedUtf8Sequence(p, p + c.bytes.size()), c.ok) << c.bytes;
  }
  auto cut = reinterpret_cast<const unsigned char*>("\xE4\xB8");
  EXPECT_FALSE(IsWellFormedUtf8Sequence(cut, cut + 2));
}

TEST(StdConverters, BmpOnlyAndEmptyOnError) {
  EXPECT_EQ(Utf8ToWideStd(kZhUtf8), kZhWide);
  EXPECT_EQ(Utf8ToWideStd("\xF0\x9F\x98\x80"), u"");
  EXPECT_EQ(Utf8ToWideStd("\xFF"), u"");
  EXPECT_EQ(WideToUtf8Std(kZhWide), kZhUtf8);
  EXPECT_EQ(WideToUtf8Std(u"\U0001F600"), "");
  EXPECT_EQ(GbkToUtf8(kZhGbk), kZhUtf8);
  EXPECT_EQ(GbkToUtf8("\xD6"), "");  // cut-off double byte
  EXPECT_EQ(Utf8ToGbk(kZhUtf8), kZhGbk);
  EXPECT_EQ(Utf8ToGbk("\xFF"), "");
}

TEST(LegacyValidators, LeadAndTrailRanges) {
  struct Case { std::string bytes; bool big5, gb2312, gbk, utf8; };
  const Case cases[] = {
      {"", true, true, true, true},
      {"abc", true, true, true, true},
      {"\x81", false, false, false, false},
      {"\x81\x40", false, false, true, false},
      {"\xA1\xA1", true, true, true, false},
      {"\xA1\x40", true, false, true, false},
      {"\xE8\xA1", true, false, true, false},
      {kZhUtf8, false, false, true, true},  // ambiguous bytes: valid GBK too
      {"\xE4\xB8", true, true, true, false},
      {"\x80" "a", false, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsBig5Text(c.bytes.data(), c.bytes.size()), c.big5) << c.bytes;
    EXPECT_EQ(IsGb2312Text(c.bytes.data(), c.bytes.size()), c.gb2312) << c.bytes;
    EXPECT_EQ(IsGbkText(c.bytes.data(), c.bytes.size()), c.gbk) << c.bytes;
    EXPECT_EQ(IsUtf8Text(c.bytes.data(), c.bytes.size()), c.utf8) << c.bytes;
  }
}

TEST(Predicates, PrefixAndSuffix) {
  EXPECT_TRUE(StartsWith("abc", ""));
  EXPECT_FALSE(StartsWith("ab", "abc"));
  EXPECT_TRUE(StartsWith("abc", "ab"));
  EXPECT_TRUE(EndsWith("cfg.json", ".json"));
  EXPECT_FALSE(EndsWith("json", ".json"));
  EXPECT_TRUE(WStartsWith(u"DRV$x", u"DRV$"));
  EXPECT_TRUE(WEndsWith(u"a.json", u".json"));
  EXPECT_FALSE(WEndsWith(u"a.jso", u".json"));
  // Bounded comparisons stop at a zero byte; the byte forms compare everything.
  std::string a("ab\0x", 4), b("ab\0y", 4);
  EXPECT_TRUE(StartsWith(a, b));
  EXPECT_FALSE(StartsWithBytes(a, b));
  EXPECT_TRUE(EndsWithBytes(a, std::string("\0x", 2)));
  EXPECT_FALSE(EndsWithBytes(a, std::string("\0y", 2)));
}

TEST(SplitString, DropsEmptyPieces) {
  struct Case { std::string text, sep; std::vector<std::string> out; };
  const Case cases[] = {
      {",a,,b,", ",", {"a", "b"}},
      {"", ",", {}},
      {"abc", ",", {"abc"}},
      {"aaa", "aa", {"a"}},
      {"x$_y$_", "$_", {"x", "y"}},
      {"abc", "", {"abc"}},
      {"", "", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitString(c.text, c.sep), c.out) << c.text;
}

TEST(ToLowerAscii, LeavesNonAsciiBytes) {
  EXPECT_EQ(ToLowerAscii("\xC3\x84" "B"), "\xC3\x84" "b");
  EXPECT_EQ(ToLowerAscii("AZaz@[09"), "azaz@[09");
}

}  // namespace
