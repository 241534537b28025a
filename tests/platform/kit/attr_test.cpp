/*
 * Checks how attribute text turns into values and what an element answers when an attribute is
 * set. The parser tests walk tables of text and expected value, where an empty optional stands for
 * refused text. The element tests then go through SetAttribute and read the result back with
 * getters. Tests that name colours or skins load the default theme first, since those names are
 * looked up there.
 */
#include <gtest/gtest.h>

#include "KitTestEnv.h"
#include "platform/kit/Attr.h"
#include "platform/kit/SWindow.h"
#include "platform/kit/controls/SButton.h"

namespace kit {
namespace {

TEST(AttrRules, BoolIsFalseOnlyForZeroAndFalse) {
  struct Case { const char* text; bool value; } cases[] = {
      {"0", false}, {"false", false}, {"FALSE", false}, {" 0 ", false},
      {"1", true},  {"true", true},   {"yes", true},    {"", true}, {"2", true}, {"no", true},
  };
  for (auto& c : cases) EXPECT_EQ(ParseBool(c.text), c.value) << "\"" << c.text << "\"";
}

TEST(AttrRules, IntegersAreDecimalOrHex) {
  // Hex fills all 32 bits and wraps to signed, so 0xFFFFFFFF gives -1, while decimal 2147483648 is
  // one past the largest int and is refused. Trailing text such as "px" refuses the whole value.
  struct Case { const char* text; std::optional<int> value; } cases[] = {
      {"12", 12}, {"-7", -7}, {"0x1F", 31}, {"0XfF", 255}, {" 42 ", 42}, {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1}, {"0xFFFFFFFF", -1},
      {"", std::nullopt}, {"12px", std::nullopt}, {"1.5", std::nullopt}, {"0x", std::nullopt},
      {"2147483648", std::nullopt}, {"abc", std::nullopt}, {"-", std::nullopt},
  };
  for (auto& c : cases) EXPECT_EQ(ParseInt(c.text), c.value) << "\"" << c.text << "\"";
}

TEST(AttrRules, Colours) {
  test::FreshApp();
  // Alpha comes last: "#FF000080" is red with alpha 0x80. In the short form each digit is doubled,
  // so F becomes FF. A channel above 255 is refused, not clamped.
  struct Case { const char* text; std::optional<COLORREF> value; } cases[] = {
      {"#FF0000", RGBA(255, 0, 0)},
      {"#2e62ff", RGBA(0x2E, 0x62, 0xFF)},
      {"#FF000080", RGBA(255, 0, 0, 0x80)},
      {"#F00", RGBA(255, 0, 0)},
      {"rgb(1,2,3)", RGBA(1, 2, 3)},
      {"RGBA(1,2,3,4)", RGBA(1, 2, 3, 4)},
      {"@color/accent", RGBA(0x2E, 0x62, 0xFF)},
      {"@color/none", std::nullopt},
      {"rgb(300,0,0)", std::nullopt},
      {"#GG0000", std::nullopt},
      {"red", std::nullopt},
  };
  for (auto& c : cases) EXPECT_EQ(ParseColor(c.text), c.value) << c.text;
}

TEST(AttrRules, FontDescriptions) {
  FontDesc base;
  base.face = "Tahoma";
  // Keys the text leaves out keep the value of the base font, here the face. One bad number or
  // unknown key refuses the whole description.
  auto f = ParseFont("size:18,weight:700,strike:1", base);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->size, 18);
  EXPECT_EQ(f->weight, 700);
  EXPECT_TRUE(f->strike);
  EXPECT_EQ(f->face, "Tahoma");
  EXPECT_FALSE(ParseFont("size:big", base));
  EXPECT_FALSE(ParseFont("colour:1", base));
}

TEST(SetAttribute, NamesAreCaseInsensitiveAndResultsTellWhatHappened) {
  test::FreshApp();
  SButton btn;
  EXPECT_EQ(btn.SetAttribute("ColorText", "#FF0000"), S_OK);
  EXPECT_EQ(btn.GetTextColor(), RGBA(255, 0, 0));
  EXPECT_EQ(btn.SetAttribute("COLORTEXT", "not a colour"), E_INVALIDARG);
  EXPECT_EQ(btn.GetTextColor(), RGBA(255, 0, 0)) << "a bad value must keep the old one";
  // S_FALSE is a success too: the name is stored, as the getter shows.
  EXPECT_EQ(btn.SetAttribute("Name", "btn_x"), S_FALSE);
  EXPECT_EQ(btn.GetName(), "btn_x");
  EXPECT_EQ(btn.SetAttribute("noSuchAttribute", "1"), E_FAIL);
  EXPECT_EQ(btn.SetAttribute("ID", "0x10"), S_FALSE);
  EXPECT_EQ(btn.GetID(), 16);
  EXPECT_EQ(btn.SetAttribute("skin", "no_such_skin"), E_INVALIDARG);
  EXPECT_EQ(btn.SetAttribute("skin", "skn_btn"), S_OK);
  EXPECT_NE(btn.GetSkin(), nullptr);
  EXPECT_EQ(btn.SetAttribute("skin", "skn_btn"), S_FALSE) << "the same skin again changes nothing";
  EXPECT_EQ(btn.SetAttribute("skin", ""), S_OK);
  EXPECT_EQ(btn.GetSkin(), nullptr);
  EXPECT_EQ(btn.SetAttribute("skin", ""), S_FALSE);
  EXPECT_EQ(btn.SetAttribute("skin", "skn_btn"), S_OK);
  EXPECT_EQ(btn.SetAttribute("align", "middle-ish"), E_INVALIDARG);
  EXPECT_EQ(btn.SetAttribute(L"Visible", L"0"), S_OK);
  EXPECT_FALSE(btn.IsVisible());
  // The refused "not a colour" did not replace the stored text either.
  EXPECT_EQ(btn.GetAttribute("COLORTEXT"), "#FF0000");
}

TEST(SetAttribute, UnknownAttributesFromLayoutsAreKeptForTheProgram) {
  test::FreshApp();
  SWindow root;
  ASSERT_TRUE(root.CreateChildren(R"(<window name="w" wndclass="XStatusWnd" logData="a=1"/>)"));
  SWindow* w = root.FindChildByName("w");
  ASSERT_NE(w, nullptr);
  // The layout wrote "wndclass"; the look-up ignores case.
  EXPECT_EQ(w->GetAttribute("wndClass"), "XStatusWnd");
  EXPECT_EQ(w->GetAttribute("logdata"), "a=1");
}

}  // namespace
}  // namespace kit
