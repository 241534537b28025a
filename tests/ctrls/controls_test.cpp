/*
 * Drives the program's own controls inside real host windows: coloured text, check and radio
 * variants, scrolling text, split bars, and the adapter that feeds lists. Layouts are given as XML
 * strings, windows are opened through the test driver, and input arrives either as driver clicks
 * or as mouse messages sent to the host. Timed behaviour advances by counted timer frames, so
 * scroll offsets can be predicted exactly. After a change that affects the arrangement, the tests
 * update the layout before they read rectangles or list rows.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "CtrlsTestEnv.h"
#include "ctrls/SCheckVariants.h"
#include "ctrls/SEffectText.h"
#include "ctrls/SScrollText.h"
#include "ctrls/SSplitBar.h"
#include "ctrls/SimpleDataAdapter.h"
#include "platform/kit/Events.h"
#include "platform/kit/STimeline.h"
#include "platform/kit/TestDriver.h"
#include "platform/kit/controls/SItemPanel.h"
#include "platform/kit/controls/SListView.h"

using namespace kit;
using std::chrono::milliseconds;

namespace {

class OwnControlsTest : public ::testing::Test {
 protected:
  void SetUp() override { ctrls_test::FreshApp(); }
  // The animation timeline runs one frame per 10 ms timer message.
  void Frames(int n) {
    // One message is one animation frame, so n counts frames and not milliseconds.
    for (int i = 0; i < n; ++i) driver.Advance(milliseconds(STimeline::kFrameMs));
  }
  TestDriver driver;
};

// Classify is called without an object, so this test needs neither the fixture nor an application.
TEST(EffectText, SignOfTheText) {
  using S = SEffectText::Sign;
  struct Case {
    const wchar_t* text;
    S want;
  };
  // The value decides, not just the sign: "+0" is flat. Leading characters such as "$" do not hide
  // the number. A lone "-" is flat while "--" counts as a fall, and blank text gives None, which
  // is distinct from Flat.
  const Case cases[] = {
      {L"+1.25", S::Rise},  {L"0.00", S::Flat},    {L"-0.50", S::Fall},  {L"-", S::Flat},
      {L"--", S::Fall},     {L"$0.07", S::Rise},   {L"1,234.5", S::Rise}, {L"abc", S::Flat},
      {L"  \t", S::None},   {L"", S::None},        {L" 12 ", S::Rise},    {L"+0", S::Flat},
  };
  for (const auto& c : cases) EXPECT_EQ(SEffectText::Classify(c.text), c.want) << std::wstring(c.text).c_str();
}

// "chg" mixes named colours with literal ones, so both kinds of slot are covered; "bare" sets none
// of the three slots and has only its label colour.
constexpr const char* kTextLayout = R"(<SOUI size="200,60"><root layout="vbox">
  <text2 name="chg" height="20" crUp="@color/rise" crDown="@color/fall" crEq="#808080" colorTextDisable="#404040"/>
  <text2 name="bare" height="20" colorText="#123456"/>
</root></SOUI>)";

TEST_F(OwnControlsTest, EffectTextColoursFollowTheTextTheThemeAndTheState) {
  SHostWnd host(kTextLayout);
  driver.Open(host);
  auto* chg = host.FindChildByName2<SEffectText>("chg");
  ASSERT_NE(chg, nullptr);
  chg->SetWindowText(L"+12.5");
  // The expected value is looked up by name and not written as a number, so the test holds for
  // whatever colours the theme defines.
  EXPECT_EQ(chg->CurrentTextColor(), *SApplication::Get().GetNamedColor("rise"));
  chg->SetWindowText(L"-0.3");
  EXPECT_EQ(chg->CurrentTextColor(), *SApplication::Get().GetNamedColor("fall"));
  chg->SetWindowText(L"0.0");
  EXPECT_EQ(chg->CurrentTextColor(), *ParseColor("#808080"));

  // The rise/fall setting swaps the named colours: no reload of the layout is needed.
  chg->SetWindowText(L"+1");
  // The text was put back to a rise first; a flat text would show crEq and this change would go
  // unnoticed.
  SApplication::Get().SetNamedColor("rise", RGBA(1, 2, 3));
  EXPECT_EQ(chg->CurrentTextColor(), RGBA(1, 2, 3));

  // The text still reads "+1", so the disabled colour takes precedence over the sign.
  chg->EnableWindow(false);
  EXPECT_EQ(chg->CurrentTextColor(), *ParseColor("#404040")) << "disabled shows the style's colour";

  auto* bare = host.FindChildByName2<SEffectText>("bare");
  bare->SetWindowText(L"+5");
  EXPECT_EQ(bare->CurrentTextColor(), *ParseColor("#123456")) << "an unset slot keeps the label's colour";
  // An empty colour is refused with an error code.
  EXPECT_EQ(bare->SetAttribute("crUp", ""), E_FAIL);
}

// The two checked values "FALSE" and "no" are read differently, which gives the tests one control
// that starts unchecked and one that starts checked.
constexpr const char* kCheckLayout = R"(<SOUI size="300,120"><root>
  <check2 name="c2" pos="0,0,@80,@30" checked="FALSE"/>
  <checkpanel name="cp" pos="100,0,@80,@30" checked="no"/>
  <radiogroup pos="0,40,-0,-0">
    <radio2 name="r1" pos="0,0,@100,@30" iconPos="4" checked="1"><text name="t1" pos="30,0,-0,-0" msgTransparent="1">Market</text></radio2>
    <radio2 name="r2" pos="110,0,@100,@30" colorTextPush="#00FF00" colorText="#FF0000"><text name="t2" pos="30,0,-0,-0" msgTransparent="1">Limit</text></radio2>
  </radiogroup>
</root></SOUI>)";

TEST_F(OwnControlsTest, CheckVariantsCheckOnClickOnly) {
  SHostWnd host(kCheckLayout);
  driver.Open(host);
  SWindow* c2 = host.FindChildByName("c2");
  SWindow* cp = host.FindChildByName("cp");
  EXPECT_FALSE(c2->IsChecked()) << "\"FALSE\" unchecks";
  EXPECT_TRUE(cp->IsChecked()) << "\"no\" checks";

  int c2Changes = 0, cpChanges = 0, cpSameState = 0;
  c2->SubscribeEvent(EVT_STATECHANGED, [&](EventArgs*) { ++c2Changes; return true; });
  // Besides the number of events, this counts those whose old and new state are equal, which tells
  // a repeated report from a real change.
  cp->SubscribeEvent(EVT_STATECHANGED, [&](EventArgs* e) {
    ++cpChanges;
    auto* s = static_cast<EventStateChanged*>(e);
    cpSameState += s->oldState == s->newState;
    return true;
  });
  driver.Click(c2);
  EXPECT_TRUE(c2->IsChecked());
  driver.Click(c2);
  EXPECT_TRUE(c2->IsChecked()) << "a click never unchecks";
  // Two full clicks gave one event: pressing and releasing raise none by themselves, and the
  // second click changes nothing.
  EXPECT_EQ(c2Changes, 1);
  driver.Click(cp);
  EXPECT_TRUE(cp->IsChecked());
  // The panel was checked from the start, so its single event comes from a click that left the
  // state as it was.
  EXPECT_EQ(cpChanges, 1);
  EXPECT_EQ(cpSameState, 1) << "a checked panel reports every click";

  // Pressing, leaving and releasing outside does not check.
  c2->SetAttribute("checked", "0");
  const CRect rc = c2->GetWindowRect();
  // The press lands 5 pixels inside the control. The point (250,100) is still in the 300 by 120
  // window but outside the 80 by 30 control, so the release must not count as a click.
  win::SendMessage(host.GetHwnd(), win::WM_LBUTTONDOWN, win::MK_LBUTTON, win::MAKELPARAM(rc.left + 5, rc.top + 5));
  win::SendMessage(host.GetHwnd(), win::WM_MOUSEMOVE, win::MK_LBUTTON, win::MAKELPARAM(250, 100));
  win::SendMessage(host.GetHwnd(), win::WM_LBUTTONUP, 0, win::MAKELPARAM(250, 100));
  EXPECT_FALSE(c2->IsChecked());
}

TEST_F(OwnControlsTest, RadioChildrenColoursFollowTheSelection) {
  SHostWnd host(kCheckLayout);
  driver.Open(host);
  auto* r1 = host.FindChildByName2<SRadioBox2>("r1");
  auto* r2 = host.FindChildByName2<SRadioBox2>("r2");
  EXPECT_TRUE(r1->IsChecked());
  driver.Click(r2);
  EXPECT_TRUE(r2->IsChecked());
  EXPECT_FALSE(r1->IsChecked());
  // The radio writes colour names into its child's attribute, not resolved values. The unselected
  // one gets the name meant for disabled text although it is still enabled.
  EXPECT_EQ(host.FindChildByName("t1")->GetAttribute("colorText"), "@color/x_btn_text_disable");
  EXPECT_EQ(host.FindChildByName("t2")->GetAttribute("colorText"), "@color/x_btn_text_normal");
  EXPECT_EQ(host.FindChildByName("t2")->GetTextColor(), *SApplication::Get().GetNamedColor("x_btn_text_normal"));

  // Checked and disabled: the pushed colour for the text.
  r2->EnableWindow(false);
  // Index 2 is the pushed slot, so the checked state wins over the disabled one and colorTextPush
  // applies instead of colorText.
  EXPECT_EQ(r2->StateIndex(), 2);
  EXPECT_EQ(r2->GetTextColor(), *ParseColor("#00FF00"));
}

TEST_F(OwnControlsTest, ScrollTextStaysStillWhenItFitsAndLoopsWhenItDoesNot) {
  // The text is measured at run time because its width depends on the font; the two controls are
  // then made exactly as wide and one pixel narrower.
  const int width = SApplication::Get().MeasureText(L"XAUUSD gold spot rises", SApplication::Get().GetDefaultFont()).cx;
  const std::string layout = R"(<SOUI size="600,40"><root>
    <scrolltext name="fit" pos="0,0,@)" + std::to_string(width) + R"(,@20">XAUUSD gold spot rises</scrolltext>
    <scrolltext name="wide" pos="0,20,@)" + std::to_string(width - 1) + R"(,@20" speed="20">XAUUSD gold spot rises</scrolltext>
  </root></SOUI>)";
  SHostWnd host(layout);
  driver.Open(host);
  auto* fit = host.FindChildByName2<SScrollText>("fit");
  auto* wide = host.FindChildByName2<SScrollText>("wide");
  EXPECT_FALSE(fit->IsScrolling()) << "exactly as wide as the control: still";
  ASSERT_TRUE(wide->IsScrolling()) << "one pixel wider: it scrolls";
  // The text length is a width in pixels, not a number of characters.
  EXPECT_EQ(wide->GetTextLength(), width);

  // Speed 20: a step every third frame.
  Frames(9);
  EXPECT_EQ(wide->GetOffset(), 3);
  wide->SetVisible(false);
  // These 30 frames would be ten steps if the control were visible.
  Frames(30);
  EXPECT_EQ(wide->GetOffset(), 3) << "hidden, it stands still";
  wide->SetVisible(true);
  // The offset stands at 3, so width - 3 steps of three frames each remain before it equals the
  // text length.
  Frames(3 * (width - 3));
  EXPECT_EQ(wide->GetOffset(), width);
  // The offset equal to the full length is held for one step, and the next step goes back to 0.
  Frames(3);
  EXPECT_EQ(wide->GetOffset(), 0) << "rolltype 0 starts again after the text length";
}

TEST_F(OwnControlsTest, ScrollTextSpeedsAndRollTypeOne) {
  SHostWnd host(R"(<SOUI size="600,60"><root>
    <scrolltext name="fast" pos="0,0,@40,@20" speed="5">A ticker much wider than forty pixels</scrolltext>
    <scrolltext name="ten" pos="0,20,@40,@20" speed="10">A ticker much wider than forty pixels</scrolltext>
    <scrolltext name="enter" pos="0,40,@40,@20" rolltype="1" speed="0">A ticker much wider than forty pixels</scrolltext>
  </root></SOUI>)");
  driver.Open(host);
  auto* fast = host.FindChildByName2<SScrollText>("fast");
  auto* ten = host.FindChildByName2<SScrollText>("ten");
  auto* enter = host.FindChildByName2<SScrollText>("enter");
  // The start is minus the control's width of 40, so the text begins just past the edge.
  EXPECT_EQ(enter->GetOffset(), -40) << "rolltype 1 starts outside the view";
  // Speeds 5, 10 and 20 take one, two and three frames per step, which fits speed / 10 + 1 in
  // integer arithmetic: a larger number scrolls more slowly.
  Frames(10);
  EXPECT_EQ(fast->GetOffset(), 10) << "below 10: a step every frame";
  EXPECT_EQ(ten->GetOffset(), 5) << "10: every second frame";
  const int len = enter->GetTextLength();
  // At speed 0 each frame moves one pixel, so the distance is also the number of frames. The
  // offset is -30 by now, which makes it len + 30.
  Frames(len - enter->GetOffset());
  EXPECT_EQ(enter->GetOffset(), len);
  Frames(1);
  EXPECT_EQ(enter->GetOffset(), -40) << "after leaving it enters again from outside";
}

// The panes start at 300 and 200, with the first bar at y = 300 to 306. The second bar names a
// pane that does not exist.
constexpr const char* kSplitLayout = R"(<SOUI size="200,600"><root layout="vbox">
  <window name="top" height="300"/>
  <splitbar name="bar" height="6" prev_window="top" next_window="bottom"/>
  <window name="bottom" height="200"/>
  <splitbar name="lost" height="6" prev_window="nothing" next_window="bottom"/>
</root></SOUI>)";

TEST_F(OwnControlsTest, SplitBarMovesHeightWithinTheLimits) {
  SHostWnd host(kSplitLayout);
  driver.Open(host);
  SWindow* top = host.FindChildByName("top");
  SWindow* bottom = host.FindChildByName("bottom");
  SWindow* bar = host.FindChildByName("bar");
  // The keys argument applies to the move message alone; the press always carries the left button.
  // The layout is updated at the end so that the rectangles read next show the new heights.
  auto drag = [&](SWindow* b, int fromY, int toY, win::WPARAM keys = win::MK_LBUTTON) {
    const int x = b->GetWindowRect().left + 10;
    win::SendMessage(host.GetHwnd(), win::WM_LBUTTONDOWN, win::MK_LBUTTON, win::MAKELPARAM(x, fromY));
    win::SendMessage(host.GetHwnd(), win::WM_MOUSEMOVE, keys, win::MAKELPARAM(x, toY));
    win::SendMessage(host.GetHwnd(), win::WM_LBUTTONUP, 0, win::MAKELPARAM(x, toY));
    host.UpdateLayout();
  };
  const int y = bar->GetWindowRect().top + 2;
  // A move of 72 would leave the lower pane at 200 - 72 = 128. It is refused as a whole and not
  // cut to the nearest allowed height, so the upper pane stays at 300.
  drag(bar, y, y + 72);
  EXPECT_EQ(top->GetWindowRect().Height(), 300) << "128 is not above the 128 limit";
  // One pixel less leaves 129, which is allowed, and the upper pane takes up the same 71 pixels.
  drag(bar, y, y + 71);
  EXPECT_EQ(top->GetWindowRect().Height(), 371);
  EXPECT_EQ(bottom->GetWindowRect().Height(), 129);
  // The new height is also readable as the pane's attribute, not just from its rectangle.
  EXPECT_EQ(top->GetAttribute("height"), "371");

  // The bar has moved down by 71, so the old y would miss it and must be read again.
  const int y2 = bar->GetWindowRect().top + 2;
  // Without Shift this would give 321 and 179, both above the limit, so the key alone accounts for
  // the refusal.
  drag(bar, y2, y2 - 50, win::MK_LBUTTON | win::MK_SHIFT);
  EXPECT_EQ(top->GetWindowRect().Height(), 371) << "a move with Shift held is ignored";
  drag(bar, y2, y2);
  EXPECT_EQ(top->GetWindowRect().Height(), 371);

  SWindow* lost = host.FindChildByName("lost");
  const int y3 = lost->GetWindowRect().top + 2;
  // Moving up would enlarge the lower pane, so the height limit cannot be what stops this drag.
  drag(lost, y3, y3 - 20);
  EXPECT_EQ(bottom->GetWindowRect().Height(), 129) << "a bar whose pane is missing resizes nothing";
}

// Counts whole-list changes; the other two notifications are accepted and have no effect on the
// count.
class CountingObserver : public ILvDataSetObserver {
 public:
  int changed = 0;
  void onChanged() override { ++changed; }
  void onInvalidated() override {}
  void OnItemChanged(int) override {}
};

TEST(SimpleDataAdapter, ShowsEveryRealChangeOfTheList) {
  SimpleDataAdapter adapter;
  CountingObserver observer;
  adapter.registerDataSetObserver(&observer);
  struct Step {
    const char* name;
    std::vector<std::string> items;
    int notified;
  };
  // The last column is a running total, and the adapter keeps its list from one step to the next,
  // so the order matters. Both a new order and an added duplicate count as changes.
  const Step steps[] = {
      {"empty on empty", {}, 0},
      {"first fill", {"SMA", "EMA", "BOLL"}, 1},
      {"same list", {"SMA", "EMA", "BOLL"}, 1},
      {"reordered", {"EMA", "SMA", "BOLL"}, 2},
      {"a repeat more", {"EMA", "SMA", "BOLL", "BOLL"}, 3},
      {"cleared", {}, 4},
  };
  for (const auto& s : steps) {
    adapter.SetItems(s.items);
    EXPECT_EQ(observer.changed, s.notified) << s.name;
    EXPECT_EQ(adapter.GetItems(), s.items) << s.name;
  }
  adapter.SetItems({"SAR", "BBI"});
  EXPECT_EQ(adapter.getCount(), 2);
  EXPECT_EQ(adapter.getItemDesc(1), L"BBI");
  // An index past the end returns an empty string and no error.
  EXPECT_EQ(adapter.getItemDesc(2), L"");
}

TEST_F(OwnControlsTest, AdapterFillsTheRowLabel) {
  SHostWnd host(R"(<SOUI size="200,120"><root>
    <listview name="lv" pos="0,0,@100,-0" itemHeight="24"><template><window><text name="lb_symbol" pos="0,0,-0,-0"/></window></template></listview>
    <listview name="bare" pos="100,0,-0,-0" itemHeight="24"><template><window><text name="other" pos="0,0,-0,-0"/></window></template></listview>
  </root></SOUI>)");
  driver.Open(host);
  auto adapter = std::make_shared<SimpleDataAdapter>();
  adapter->SetItems({"SMA", "ENE"});
  auto* lv = host.FindChildByName2<SListView>("lv");
  // The row panels are looked up after the layout update that follows.
  lv->SetAdapter(adapter);
  host.UpdateLayout();
  ASSERT_NE(lv->GetItemPanel(1), nullptr);
  EXPECT_EQ(lv->GetItemPanel(1)->FindChildByName("lb_symbol")->GetWindowText(), L"ENE");
  // The same two items change places and the count stays 2, so rows must be refilled even when
  // their number is unchanged.
  adapter->SetItems({"ENE", "SMA"});
  host.UpdateLayout();
  EXPECT_EQ(lv->GetItemPanel(0)->FindChildByName("lb_symbol")->GetWindowText(), L"ENE") << "the new order shows";

  // A list without a row template (a combo box's drop-down): each row still shows its text.
  SHostWnd combo(R"(<SOUI size="200,120"><root><listview name="lv" pos="0,0,-0,-0" itemHeight="24"/></root></SOUI>)");
  driver.Open(combo);
  auto* plain = combo.FindChildByName2<SListView>("lv");
  // The adapter already serves the first list and is shared with this one, which shows the order
  // it currently holds.
  plain->SetAdapter(adapter);
  combo.UpdateLayout();
  ASSERT_NE(plain->GetItemPanel(1), nullptr);
  // The layout declares no label for this list, yet each row must contain one under the name that
  // the templates use.
  ASSERT_NE(plain->GetItemPanel(1)->FindChildByName("lb_symbol"), nullptr) << "a row without its text";
  EXPECT_EQ(plain->GetItemPanel(1)->FindChildByName("lb_symbol")->GetWindowText(), L"SMA");
  combo.DestroyWindow();

  // A row template without "lb_symbol": rows without text, no error.
  auto* bare = host.FindChildByName2<SListView>("bare");
  bare->SetAdapter(adapter);
  host.UpdateLayout();
  ASSERT_NE(bare->GetItemPanel(0), nullptr);
  // A template that lacks the label is left as it is: no label is added to it, unlike in the list
  // without a template.
  EXPECT_EQ(bare->GetItemPanel(0)->FindChildByName("lb_symbol"), nullptr);
}

}  // namespace
