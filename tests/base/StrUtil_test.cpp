#include "base/StrUtil.h"

#include <gtest/gtest.h>

namespace {

TEST(CaseMapping, OnlyAsciiLetters) {
  std::string s = "aZ\xC3\x84\xE4-9";
  UpperInPlace(s);
  EXPECT_EQ(s, "AZ\xC3\x84\xE4-9");
  LowerInPlace(s);
  EXPECT_EQ(s, "az\xC3\x84\xE4-9");
  std::u16string w = u"Ab\u00C4\u00E4";
  UpperInPlace(w);
  EXPECT_EQ(w, u"AB\u00C4\u00E4");
  LowerInPlace(w);
  EXPECT_EQ(w, u"ab\u00C4\u00E4");
  EXPECT_EQ(ToUpperAscii("mixed Case 1"), "MIXED CASE 1");
  EXPECT_EQ(ToUpperAsciiW(u"x\u00E9"), u"X\u00E9");
  EXPECT_EQ(ToLowerAsciiW(u"XY\u00C9"), u"xy\u00C9");
}

TEST(Trimming, BlanksAreSpaceAndLowControlValues) {
  const std::tuple<std::string, std::string, std::string, std::string> cases[] = {
      // text, both, left, right
      {"\tab\n", "ab", "ab\n", "\tab"},
      {"\x1E" "a", "\x1E" "a", "\x1E" "a", "\x1E" "a"},
      {"  a b  ", "a b", "a b  ", "  a b"},
      {" \r\n\x1D ", "", "", ""},
      {"", "", "", ""},
  };
  for (const auto& [text, both, left, right] : cases) {
    EXPECT_EQ(TrimBlanks(text.c_str()), both) << text;
    EXPECT_EQ(TrimLeft(text.c_str()), left) << text;
    EXPECT_EQ(TrimRight(text.c_str()), right) << text;
    std::string inPlace = text;
    EXPECT_EQ(&TrimBlanks(inPlace), &inPlace);
    EXPECT_EQ(inPlace, both);
  }
  std::u16string w = u"\t x \u3000";  // ideographic space is no blank
  EXPECT_EQ(TrimBlanks(w), u"x \u3000");
  EXPECT_EQ(TrimLeft(u"  y"), u"y");
  EXPECT_EQ(TrimRight(u"y\n"), u"y");
  EXPECT_EQ(TrimBlanks(static_cast<const char*>(nullptr)), "");
}

TEST(Printf, FormatsShortAndLongTexts) {
  EXPECT_EQ(PrintfToString("%d-%s-%.2f", 7, "x", 1.5), "7-x-1.50");
  std::string big = PrintfToString("%5000d", 1);
  EXPECT_EQ(big.size(), 5000u);
  EXPECT_EQ(big.back(), '1');
  std::u16string wbig = PrintfToString(u"%5000d", 2);
  EXPECT_EQ(wbig.size(), 5000u);
  EXPECT_EQ(wbig.back(), u'2');
  EXPECT_EQ(PrintfToString(u"\u4E2D%d%s", 3, "\xE2\x82\xAC"), u"\u4E2D3\u20AC");
  std::string target = "keep:";
  AppendPrintf(target, "%d", 42);
  EXPECT_EQ(target, "keep:42");
  EXPECT_EQ(PrintfIntoString(target, "%s", "new"), "new");
  std::u16string wt = u"old";
  EXPECT_EQ(PrintfIntoString(wt, u"%d", 5), u"5");
  AppendPrintf(wt, u"+%d", 6);
  EXPECT_EQ(wt, u"5+6");
}

TEST(StringReplaceAll, CountsAndGrowsOrShrinks) {
  std::string t = "aaa";
  EXPECT_EQ(StringReplaceAll("a", "bb", t), 3u);
  EXPECT_EQ(t, "bbbbbb");
  EXPECT_EQ(StringReplaceAll("bb", "c", t), 3u);
  EXPECT_EQ(t, "ccc");
  EXPECT_EQ(StringReplaceAll("zz", "y", t), 0u);
  EXPECT_EQ(t, "ccc");
  EXPECT_EQ(StringReplaceAll("", "y", t), 0u);
  std::string empty;
  EXPECT_EQ(StringReplaceAll("a", "b", empty), 0u);
  // The replacement is not searched again.
  std::string self = "aXa";
  EXPECT_EQ(StringReplaceAll("a", "aa", self), 2u);
  EXPECT_EQ(self, "aaXaa");
  EXPECT_EQ(StringReplaceAllCopy("https=h1:80", "https=", ""), "h1:80");
  EXPECT_EQ(StringReplaceAllCopy(u"a-b-c", u"-", u"+"), u"a+b+c");
  std::u16string w = u"xx";
  EXPECT_EQ(StringReplaceAll(u"x", u"", w), 2u);
  EXPECT_EQ(w, u"");
}

TEST(Splitting, NoEmptyPieces) {
  std::list<std::string> out = {"stale"};
  EXPECT_EQ(SplitByAny(",,a;b", ",;", out), 2u);
  EXPECT_EQ(out, (std::list<std::string>{"a", "b"}));
  EXPECT_EQ(SplitByAny(";;;", ";", out), 0u);
  EXPECT_TRUE(out.empty());
  std::list<std::u16string> wout;
  EXPECT_EQ(SplitByAny(u" x  y ", u" ", wout), 2u);
  EXPECT_EQ(SplitByCharsStrtok(",,a;b,", ",;"), (std::list<std::string>{"a", "b"}));
  EXPECT_EQ(SplitByCharsStrtok(u"a|b||c", u"|"), (std::list<std::u16string>{u"a", u"b", u"c"}));
  EXPECT_TRUE(SplitByCharsStrtok(static_cast<const char*>(nullptr), ",").empty());
}

TEST(JoinWithComma, EmptyTextsAtStartVanish) {
  EXPECT_EQ(JoinWithComma(std::vector<std::string>{"", "a", "b"}), "a,b");
  EXPECT_EQ(JoinWithComma(std::vector<std::string>{"a", "", "b"}), "a,,b");
  EXPECT_EQ(JoinWithComma(std::vector<std::string>{}), "");
  EXPECT_EQ(JoinWithComma(std::vector<std::u16string>{u"x", u"y"}), u"x,y");
}

TEST(Hex, EncodeDecodeAndDigits) {
  EXPECT_EQ(BinaryToHexString(std::string("\x00\xAB\x0F", 3)), "00ab0f");
  std::string out = "junk";
  BinaryToHexString("\xFF", 1, &out);
  EXPECT_EQ(out, "ff");
  const std::pair<std::string, std::string> cases[] = {
      {"0a1", "\x0a"}, {"0aZZ10", "\x0a"}, {"ABcd", "\xab\xcd"}, {"", ""}, {"g0", ""}};
  for (const auto& [hex, bytes] : cases) EXPECT_EQ(HexStringToBinary(hex), bytes) << hex;
  std::string bin;
  EXPECT_EQ(HexStringToBinary("0102x3", 6, &bin), 2u);
  EXPECT_EQ(bin, "\x01\x02");
  EXPECT_EQ(HexDigitValue('f'), 15);
  EXPECT_EQ(HexDigitValue('G'), 0xFF);
  EXPECT_EQ(Base36DigitValue('z'), 35);
  EXPECT_EQ(Base36DigitValue('A'), 10);
  EXPECT_EQ(Base36DigitValue('#'), 0);
  EXPECT_EQ(HexDigitChar(11), 'B');
}

}  // namespace
