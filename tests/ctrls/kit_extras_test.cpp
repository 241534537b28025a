/*
 * Checks kit features that stand beside the controls: messages that scroll a panel or refresh a
 * font, the theme's scrollbar skin, and the default unit and caret. Tests that need elements open
 * a host window through the driver and then read the state straight from those elements. The
 * application object is shared, and some tests change its default font or reset it, so each one
 * relies on SetUp to begin from a fresh application.
 */
#include <gtest/gtest.h>

#include "CtrlsTestEnv.h"
#include "platform/kit/RenderGfx.h"
#include "platform/kit/TestDriver.h"
#include "platform/kit/UiDefExtras.h"
#include "platform/kit/controls/SPanel.h"
#include "platform/kit/controls/SScrollView.h"

using namespace kit;

namespace {

class KitExtrasTest : public ::testing::Test {
 protected:
  void SetUp() override { ctrls_test::FreshApp(); }
  TestDriver driver;
};

constexpr const char* kScrollLayout = R"(<SOUI size="200,100"><root>
  <scrollview name="a" pos="0,0,@90,@100" viewSize="80,400"/>
  <scrollview name="b" pos="100,0,@90,@100" viewSize="80,400"/>
  <text name="lb" pos="0,0,@50,@20" font="weight:700">Bid</text>
</root></SOUI>)";

TEST_F(KitExtrasTest, ListScrollMessageMirrorsAPosition) {
  SHostWnd host(kScrollLayout);
  driver.Open(host);
  auto* b = host.FindChildByName2<SPanel>("b");
  ASSERT_NE(b, nullptr);
  // The code goes in wParam and the position in lParam. The content is 400 high in a view of 100,
  // so 120 is within range and must be taken unchanged.
  b->SSendMessage(UM_LIST_SCROLL, SB_THUMBPOSITION, 120);
  EXPECT_EQ(b->GetScrollInfo(true).pos, 120);
  b->SSendMessage(UM_LIST_SCROLL, SB_LINEUP, 0);
  EXPECT_LT(b->GetScrollInfo(true).pos, 120);
  b->SSendMessage(UM_LIST_SCROLL, SB_THUMBPOSITION, 100000);
  EXPECT_EQ(b->GetScrollInfo(true).pos, b->GetScrollInfo(true).MaxPos()) << "clamped like a user's scroll";
}

TEST_F(KitExtrasTest, UpdateFontMessageTakesTheFontAttributeAgain) {
  SHostWnd host(kScrollLayout);
  driver.Open(host);
  SWindow* lb = host.FindChildByName("lb");
  // The layout's font attribute gives only a weight, so the size of 12 comes from the default
  // font.
  EXPECT_EQ(lb->GetFont().size, 12);
  // The font is a description over the default font: after the default changes, the message
  // makes the element resolve its description again.
  FontDesc bigger = SApplication::Get().GetDefaultFont();
  bigger.size = 16;
  SApplication::Get().SetDefaultFont(bigger);
  // Changing the default reaches no element by itself: the label keeps the font it resolved
  // before.
  EXPECT_EQ(lb->GetFont().size, 12);
  bool handled = false;
  lb->SSendMessage(UM_UPDATE_FONT, 0, 0, &handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(lb->GetFont().size, 16);
  // The weight comes from the label's own description, so the new default must not replace it.
  EXPECT_EQ(lb->GetFont().weight, 700);
}

TEST_F(KitExtrasTest, ScrollBarsAreDrawnWithTheThemesBuiltInSkin) {
  SHostWnd host(kScrollLayout);
  driver.Open(host);
  ASSERT_TRUE(GetBuiltinSkin(kSysScrollbarSkin));
  host.PaintAll();
  auto* a = host.FindChildByName2<SPanel>("a");
  const CRect bar = a->GetWindowRect();
  // The kit's own bar is light grey; the theme's thumb is its scroll_thumb colour.
  bool themed = false;
  // The mask drops the top byte, so only the three colour channels are compared.
  const COLORREF thumb = *SApplication::Get().GetNamedColor("scroll_thumb") & 0xFFFFFF;
  // Searches the 12 rightmost columns, where the vertical bar stands, and stops after the first
  // row with a thumb pixel. Window coordinates index the surface directly here, which needs a
  // display scale of 100 %.
  for (int y = bar.top; y < bar.bottom && !themed; ++y)
    for (int x = bar.right - 12; x < bar.right; ++x)
      themed |= (host.GetBackBuffer()->Surface().GetPixel(x, y) & 0xFFFFFF) == thumb;
  EXPECT_TRUE(themed);
  // Comes last because it takes the theme away from the whole application.
  SApplication::Reset();
  EXPECT_FALSE(GetBuiltinSkin(kSysScrollbarSkin)) << "without a theme there is no built-in skin";
}

TEST_F(KitExtrasTest, UnitAndCaretComeFromTheUiDefinition) {
  EXPECT_EQ(GetDefaultUnit(), "px");
  EXPECT_EQ(GetCaretInfo().width, 2);
  ASSERT_TRUE(GetCaretInfo().color);
  EXPECT_EQ(*GetCaretInfo().color, *ParseColor("#2962FF"));
}

}  // namespace
