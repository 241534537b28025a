/*
 * Checks how layouts are loaded, parsed and turned into rectangles: anchors, rows and columns,
 * wrapping, text-sized elements, z-order and attributes changed at run time. Hosts get their XML
 * from SetLayout or the constructor and, where geometry matters, a size from Place, after which
 * the tests compare the rectangles of elements found by name. A change made after that shows in
 * the rectangles once UpdateLayout or Place has run again. Widths that depend on the font are
 * compared with each other, not with fixed numbers.
 */
#include <gtest/gtest.h>

#include "KitTestEnv.h"
#include "platform/kit/SHostWnd.h"
#include "platform/kit/controls/SButton.h"
#include "platform/kit/controls/SStatic.h"
#include "platform/kit/layout/LayoutParam.h"

namespace kit {
namespace {

class LayoutTest : public ::testing::Test {
 protected:
  void SetUp() override { test::FreshApp(); }
  // Lays a host out at the given size without a native window.
  static void Place(SHostWnd& host, int w, int h) {
    // The size must be on the root before the layout pass, since the children are placed from the
    // root's rectangle.
    host.GetRoot()->Move(CRect(0, 0, w, h));
    host.UpdateLayout();
  }
};

TEST_F(LayoutTest, LoadsNamedLayoutFromThemeAndFindsElements) {
  SHostWnd host("LAYOUT:XML_KIT_DIALOG");
  // Uses the lower-case form of the name given to the constructor, and must find the same layout.
  ASSERT_TRUE(host.SetLayout("LAYOUT:xml_kit_dialog")) << "names of resources are case-insensitive";
  EXPECT_EQ(host.GetHostAttribute("size"), "320,180");
  auto* ok = host.FindChildByName2<SButton>("btn_ok");
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->GetID(), 1);
  EXPECT_EQ(host.FindChildByID(2), host.FindChildByName("btn_cancel"));
  EXPECT_NE(host.FindChildByName2<SStatic>("msgTitle"), nullptr);
  // The element exists, as the line above shows; it is the class mismatch that turns the result
  // into null, so a typed lookup has to be checked before use.
  EXPECT_EQ(host.FindChildByName2<SButton>("msgTitle"), nullptr) << "typed lookup checks the class";
  EXPECT_EQ(host.FindChildByName("nope"), nullptr);
  EXPECT_TRUE(ok->IsClass("button"));
  // IsClass also accepts a base class: a button counts as a "window", but not as a "check", which
  // is a different branch.
  EXPECT_TRUE(ok->IsClass("window"));
  EXPECT_FALSE(ok->IsClass("check"));
}

TEST_F(LayoutTest, MissingOrBrokenLayoutsFail) {
  SHostWnd host;
  EXPECT_FALSE(host.SetLayout("LAYOUT:XML_NOT_THERE"));
  // The root and outer tags are never closed, so the XML does not parse and SetLayout must report
  // it.
  EXPECT_FALSE(host.SetLayout("<SOUI><root>"));
  SHostWnd missing("LAYOUT:XML_NOT_THERE");
  // The constructor cannot return a failure, so a layout name that does not exist shows up here as
  // a null window handle.
  EXPECT_EQ(missing.Create(nullptr), nullptr);
}

TEST_F(LayoutTest, StyleAppliesBeforeOwnAttributes) {
  SHostWnd host;
  // "a" takes colour and font size from the style alone, "b" overrides the colour, and the third
  // element has no name so that one leaking from the style would be noticed.
  ASSERT_TRUE(host.SetLayout(R"(<SOUI size="200,100"><root>
      <text name="a" class="cls_title" pos="0,0"/>
      <text name="b" class="cls_title" colorText="#010203" pos="0,0"/>
      <text id="77" class="cls_title" pos="0,0"/>
      </root></SOUI>)"));
  EXPECT_EQ(host.FindChildByName("a")->GetTextColor(), RGBA(0x2E, 0x62, 0xFF));
  EXPECT_EQ(host.FindChildByName("a")->GetFont().size, 16);
  EXPECT_EQ(host.FindChildByName("b")->GetTextColor(), RGBA(1, 2, 3));
  EXPECT_EQ(host.FindChildByID(77)->GetName(), "") << "the style's name does not name the element";
}

TEST_F(LayoutTest, AnchorPositions) {
  SHostWnd host;
  // Prefixes choose what a number is measured from: a minus sign the far edge, @ the element's own
  // near edge, [ the previous sibling, % the parent's size and | its centre. Without pos the
  // element fills its parent.
  ASSERT_TRUE(host.SetLayout(R"(<SOUI><root>
      <window name="abs" pos="10,20,110,70"/>
      <window name="far" pos="-60,-40,-10,-10"/>
      <window name="size" pos="5,5,@30,@20"/>
      <window name="next" pos="[4,5,@10,@10"/>
      <window name="pct" pos="%50,%25,%100,%75"/>
      <window name="ctr" pos="|-20,|-10,|20,|10"/>
      <window name="fixed" pos="1,2" size="33,44"/>
      <window name="fill"/></root></SOUI>)"));
  Place(host, 400, 200);
  // In a parent of 400 by 200, "far" starts at 400 - 60 = 340 and 200 - 40 = 160. "next" starts 4
  // past the right edge of "size", 35 + 4 = 39, and is 10 wide. "ctr" spans 200 - 20 to 200 + 20.
  struct Case { const char* name; CRect rect; } cases[] = {
      {"abs", {10, 20, 110, 70}},   {"far", {340, 160, 390, 190}}, {"size", {5, 5, 35, 25}},
      {"next", {39, 5, 49, 15}},    {"pct", {200, 50, 400, 150}},  {"ctr", {180, 90, 220, 110}},
      {"fixed", {1, 2, 34, 46}},    {"fill", {0, 0, 400, 200}},
  };
  for (auto& c : cases) EXPECT_EQ(host.FindChildByName(c.name)->GetWindowRect(), c.rect) << c.name;
}

TEST_F(LayoutTest, FlowWrapsIntoRowsAndGrowsToHoldThem) {
  SHostWnd host;
  ASSERT_TRUE(host.SetLayout(R"(<SOUI><root layout="vbox">
      <window name="flow" layout="flow" height="wrap" padding="8,4,8,4" interval="4">
        <window name="a" size="60,20"/><window name="b" size="60,20"/><window name="c" size="60,20"/>
        <window name="d" size="100,20"/></window>
      <window name="below" height="30"/></root></SOUI>)"));
  Place(host, 160, 200);
  // 144 pixels inside the padding: two of 60 in a row, then c, then d in a row of its own.
  EXPECT_EQ(host.FindChildByName("a")->GetWindowRect(), CRect(8, 4, 68, 24));
  EXPECT_EQ(host.FindChildByName("b")->GetWindowRect(), CRect(72, 4, 132, 24));
  // After b ends at 132, c would run from 136 to 196, past the inner edge at 152. It starts a new
  // row at 24 + 4 = 28.
  EXPECT_EQ(host.FindChildByName("c")->GetWindowRect(), CRect(8, 28, 68, 48));
  EXPECT_EQ(host.FindChildByName("d")->GetWindowRect(), CRect(8, 52, 108, 72)) << "too wide beside c: a row of its own";
  // The third row ends at 72, and the bottom padding of 4 makes the flow 76 high; that is also
  // where "below" has to start.
  EXPECT_EQ(host.FindChildByName("flow")->GetWindowRect(), CRect(0, 0, 160, 76));
  EXPECT_EQ(host.FindChildByName("below")->GetWindowRect(), CRect(0, 76, 160, 106));
  Place(host, 400, 200);
  // The inner width is now 384. The first three end at 196, so d starts at 200, and the height
  // falls back to 4 + 20 + 4 = 28.
  EXPECT_EQ(host.FindChildByName("d")->GetWindowRect(), CRect(200, 4, 300, 24)) << "one row when wide enough";
  EXPECT_EQ(host.FindChildByName("flow")->GetWindowRect().Height(), 28);
}

// Numbers beyond any window are clamped when parsed, so that laying out stays in range; a
// value that is no number is refused.
TEST_F(LayoutTest, PositionsAndSizesOutOfRangeAreClampedWhenParsed) {
  const float big = float(kMaxLayoutValue);
  struct Case {
    const char* pos;
    std::vector<float> values;
  } cases[] = {
      {"0,0,@1e40,@10", {0, 0, big, 10}},
      {"2000000000,0,@2000000000,@10", {big, 0, big, 10}},
      {"-1e300,%-1e30", {big, -big}},
      {"|inf,[-inf", {big, -big}},
      {"5,6", {5, 6}},
  };
  for (const Case& c : cases) {
    auto items = ParsePos(c.pos);
    // A fatal check, because the loop below dereferences the optional result.
    ASSERT_TRUE(items) << c.pos;
    std::vector<float> values;
    for (const PosItem& item : *items) values.push_back(item.value);
    EXPECT_EQ(values, c.values) << c.pos;
  }
  EXPECT_FALSE(ParsePos("nan,0"));
  EXPECT_FALSE(ParsePos("0,0,@-nan,@1"));
  EXPECT_EQ(ParseSizeSpec("2147483647")->value, kMaxLayoutValue);
  // With two values the first goes to left and right and the second to top and bottom, each
  // clamped on its own.
  EXPECT_EQ(ParseLayoutMargin("-2147483648,2147483647"), CRect(-kMaxLayoutValue, kMaxLayoutValue, -kMaxLayoutValue, kMaxLayoutValue));
  EXPECT_EQ(ParseLayoutInterval("2000000000"), kMaxLayoutValue);
  // A weight is clamped at the top only; a negative one is refused outright, as is one that is no
  // number.
  EXPECT_EQ(ParseWeight("1e300"), float(kMaxLayoutValue));
  EXPECT_FALSE(ParseWeight("nan"));
  EXPECT_FALSE(ParseWeight("-1"));

  SHostWnd host;
  ASSERT_TRUE(host.SetLayout(R"(<SOUI><root>
      <window name="huge" pos="2000000000,0,@2000000000,@10"/>
      <window name="wide" pos="0,0" size="2147483647,10"/>
      <window name="far" pos="-2000000000,[2000000000,|1e40,@1e40"/></root></SOUI>)"));
  Place(host, 320, 200);
  // Each parsed number is limited, not the resulting edge: a start at the limit plus a width at
  // the limit reaches twice that value, and the arithmetic must hold it.
  EXPECT_EQ(host.FindChildByName("huge")->GetWindowRect(), CRect(kMaxLayoutValue, 0, 2 * kMaxLayoutValue, 10));
  EXPECT_EQ(host.FindChildByName("wide")->GetWindowRect(), CRect(0, 0, kMaxLayoutValue, 10));
  // Left is measured from the right edge at 320, top from the bottom of "wide" at 10, right from
  // the centre at 160, and bottom is the clamped height added to that top.
  EXPECT_EQ(host.FindChildByName("far")->GetWindowRect(),
            CRect(320 - kMaxLayoutValue, 10 + kMaxLayoutValue, 160 + kMaxLayoutValue, 10 + 2 * kMaxLayoutValue));

  // Interval, padding, margins and weights are all extreme together here, to show that their sums
  // stay usable. The fixed child keeps its clamped width and the weighted one gets 0, not a
  // negative width.
  ASSERT_TRUE(host.SetLayout(R"(<SOUI><root layout="hbox" interval="2000000000" padding="2000000000">
      <window name="a" width="2000000000" margin="2000000000"/><window name="b" weight="1e38"/>
      <window name="c" weight="1e38" margin="-2000000000"/></root></SOUI>)"));
  Place(host, 320, 200);
  EXPECT_EQ(host.FindChildByName("a")->GetWindowRect().Width(), kMaxLayoutValue);
  EXPECT_EQ(host.FindChildByName("b")->GetWindowRect().Width(), 0) << "no room is left for weights";
}

TEST_F(LayoutTest, LinearLayoutsShareSpaceByWeightAndSkipHiddenChildren) {
  SHostWnd host;
  ASSERT_TRUE(host.SetLayout(R"(<SOUI><root layout="vbox" interval="10">
      <window name="top" height="30"/>
      <window name="a" weight="1"/>
      <window name="gone" height="50" visible="0"/>
      <window name="b" weight="3"/>
      <window name="row" height="20" layout="hbox" gravity="center">
        <window name="l" width="40" height="10"/><window name="r" width="full"/></window>
    </root></SOUI>)"));
  Place(host, 100, 240);
  // 240 - 30 - 20 - 3 intervals of 10 = 160 for weights 1:3.
  EXPECT_EQ(host.FindChildByName("top")->GetWindowRect(), CRect(0, 0, 100, 30));
  // One quarter of the 160 is 40, so a spans 40 to 80; b starts after the interval at 90 and takes
  // the other 120. The hidden child costs neither its height nor an interval.
  EXPECT_EQ(host.FindChildByName("a")->GetWindowRect(), CRect(0, 40, 100, 80));
  EXPECT_EQ(host.FindChildByName("b")->GetWindowRect(), CRect(0, 90, 100, 210));
  EXPECT_EQ(host.FindChildByName("row")->GetWindowRect(), CRect(0, 220, 100, 240));
  // The row is 20 high and l only 10, so centring leaves 5 above it: 220 + 5 = 225. r has no
  // height of its own and takes the full 20.
  EXPECT_EQ(host.FindChildByName("l")->GetWindowRect(), CRect(0, 225, 40, 235));
  EXPECT_EQ(host.FindChildByName("r")->GetWindowRect(), CRect(40, 220, 100, 240));

  // Showing the hidden child takes its space from the weighted ones.
  host.FindChildByName("gone")->SetVisible(true);
  host.UpdateLayout();
  // The shown child takes 50 and one more interval of 10, leaving 100 for the weights: 25 for a
  // and 75 for b, with the child between them at 75 to 125.
  EXPECT_EQ(host.FindChildByName("a")->GetWindowRect(), CRect(0, 40, 100, 65));
  EXPECT_EQ(host.FindChildByName("b")->GetWindowRect(), CRect(0, 135, 100, 210));
}

// A row short of room leaves its optional children out whole, the last first, and only as many
// as it must: the others keep their sizes and the row's last child stays inside. Without this
// the row ran on past its right edge, and the last controls were out of the window.
TEST_F(LayoutTest, ARowShortOfRoomLeavesOptionalChildrenOutWholeTheLastFirst) {
  SHostWnd host;
  ASSERT_TRUE(host.SetLayout(R"(<SOUI><root layout="hbox" interval="4">
      <window name="a" width="40"/>
      <window name="b" width="30" optional="1"/>
      <window name="c" width="30" optional="1"/>
      <window name="gap" weight="1"/>
      <window name="d" width="20" optional="1"/>
      <window name="end" width="20"/>
    </root></SOUI>)"));
  struct Case {
    int width;
    const char* shown;  // the optional children laid out
    int gap;            // what the weighted child gets
  };
  // All of them need 40 + 30 + 30 + 20 + 20 and five intervals of 4: 160.
  const Case cases[] = {
      {200, "bcd", 40}, {160, "bcd", 0},  {159, "bc", 23}, {136, "bc", 0},
      {135, "b", 33},   {102, "b", 0},    {101, "", 33},   {68, "", 0},
  };
  for (const Case& c : cases) {
    Place(host, c.width, 30);
    const std::string at = std::to_string(c.width) + " px: ";
    for (const char* name : {"b", "c", "d"}) {
      const CRect rc = host.FindChildByName(name)->GetWindowRect();
      // Names are single letters, so searching the string of shown children works as a membership
      // test.
      const bool shown = std::string(c.shown).find(name) != std::string::npos;
      EXPECT_EQ(rc.Width(), shown ? (*name == 'd' ? 20 : 30) : 0) << at << name;
    }
    EXPECT_EQ(host.FindChildByName("gap")->GetWindowRect().Width(), c.gap) << at;
    EXPECT_EQ(host.FindChildByName("a")->GetWindowRect(), CRect(0, 0, 40, 30)) << at;
    EXPECT_EQ(host.FindChildByName("end")->GetWindowRect(), CRect(c.width - 20, 0, c.width, 30)) << at;
  }
  // With nothing optional left to go, the row runs on as before.
  Place(host, 50, 30);
  // The row needs 68 but has 50: a takes 40, the empty gap keeps its interval on both sides, and
  // the last child starts at 48.
  EXPECT_EQ(host.FindChildByName("end")->GetWindowRect(), CRect(48, 0, 68, 30));

  // Left out, a child takes no click: the point goes to the row.
  Place(host, 135, 30);
  const CRect c = host.FindChildByName("c")->GetWindowRect();
  // At 135 only b is still in. The point is taken from the rectangle of the child left out, yet it
  // must hit the weighted child that now covers the spot.
  EXPECT_EQ(host.GetRoot()->SwndFromPoint(CPoint(c.left, 10)), host.FindChildByName("gap"));
  // A sibling that shows takes the room of the last optional ones still in; one that goes gives
  // it back.
  host.FindChildByName("a")->SetAttribute("width", "80");
  host.UpdateLayout();
  EXPECT_EQ(host.FindChildByName("b")->GetWindowRect().Width(), 0);
  // Without a, even the row with its three optional children needs only 30 + 30 + 20 + 20 and four
  // intervals, 116 in all, so b and c return and start from the left edge.
  host.FindChildByName("a")->SetVisible(false);
  host.UpdateLayout();
  EXPECT_EQ(host.FindChildByName("b")->GetWindowRect(), CRect(0, 0, 30, 30));
  EXPECT_EQ(host.FindChildByName("c")->GetWindowRect(), CRect(34, 0, 64, 30));
}

// A child of a higher rank stays while one of a lower rank can still give way, wherever it
// stands in the row; a rank set while the window runs (a filter that comes to filter its list)
// takes effect at the next layout.
TEST_F(LayoutTest, AHigherRankGivesWayOnlyOnceEveryLowerOneHasGone) {
  SHostWnd host;
  ASSERT_TRUE(host.SetLayout(R"(<SOUI><root layout="hbox" interval="4">
      <window name="a" width="40"/>
      <window name="b" width="30" optional="1"/>
      <window name="c" width="30" optional="2"/>
      <window name="gap" weight="1"/>
      <window name="d" width="20" optional="true"/>
      <window name="end" width="20"/>
    </root></SOUI>)"));
  struct Case {
    int width;
    const char* cRank;  // set on c first
    const char* shown;  // the optional children laid out
  };
  // All of them need 160 (see above).
  const Case cases[] = {
      {160, "2", "bcd"}, {159, "2", "bc"}, {136, "2", "bc"}, {135, "2", "c"}, {102, "2", "c"}, {101, "2", ""},
      {135, "1", "b"},   {135, "0", "c"},  {101, "0", "c"},
  };
  for (const Case& c : cases) {
    // Set for each case, because the host is reused and the attribute would otherwise carry over
    // from the case before.
    host.FindChildByName("c")->SetAttribute("optional", c.cRank);
    Place(host, c.width, 30);
    for (const char* name : {"b", "c", "d"}) {
      const bool shown = std::string(c.shown).find(name) != std::string::npos;
      EXPECT_EQ(host.FindChildByName(name)->GetWindowRect().Width() > 0, shown)
          << c.width << " px, c of rank " << c.cRank << ": " << name;
    }
  }
}

TEST_F(LayoutTest, WrapSizedElementsFollowTheirText) {
  SHostWnd host;
  ASSERT_TRUE(host.SetLayout(R"(<SOUI><root layout="hbox">
      <text name="t" width="wrap">abc</text><window name="after" width="10"/></root></SOUI>)"));
  Place(host, 300, 30);
  int before = host.FindChildByName("t")->GetWindowRect().Width();
  EXPECT_GT(before, 0);
  // Changing the text affects the measured width, but the rectangles are compared only after the
  // layout pass that follows.
  host.FindChildByName("t")->SetWindowText(L"a much longer text than before");
  host.UpdateLayout();
  int after = host.FindChildByName("t")->GetWindowRect().Width();
  EXPECT_GT(after, before);
  // The text starts at 0 and the row has no interval, so its width is also the left edge of the
  // sibling.
  EXPECT_EQ(host.FindChildByName("after")->GetWindowRect().left, after) << "the sibling moves along";
}

TEST_F(LayoutTest, AWrapSizedButtonKeepsRoomForItsTextUnderChildrenPlacedOverIt) {
  SHostWnd host;
  ASSERT_TRUE(host.SetLayout(R"(<SOUI><root layout="hbox">
      <button name="plain" width="wrap">Positions (12)</button>
      <button name="covered" width="wrap">Positions (12)<text name="anchor" pos="0,0,-0,-0"/></button>
      <button name="labelled" width="wrap"><text name="label" pos="22,0,-0,-0">Position history</text></button>
      </root></SOUI>)"));
  Place(host, 600, 30);
  const int plain = host.FindChildByName("plain")->GetWindowRect().Width();
  EXPECT_EQ(host.FindChildByName("covered")->GetWindowRect().Width(), plain) << "an empty child over the text";
  EXPECT_GT(host.FindChildByName("labelled")->GetWindowRect().Width(), plain) << "a label child still sizes it";
}

TEST_F(LayoutTest, WrappedTextTakesTheHeightOfItsLines) {
  SHostWnd host;
  ASSERT_TRUE(host.SetLayout(R"(<SOUI><root layout="vbox">
      <text name="one" multiLines="1">short</text>
      <text name="many" multiLines="1">a text long enough to need several lines in a narrow column of this window</text>
      <window name="after" height="10"/></root></SOUI>)"));
  Place(host, 120, 400);
  int one = host.FindChildByName("one")->GetWindowRect().Height();
  int many = host.FindChildByName("many")->GetWindowRect().Height();
  EXPECT_GT(one, 0);
  // The one-line element serves as the unit of measure, so the check does not depend on the font's
  // actual line height.
  EXPECT_GE(many, 3 * one) << "at least three lines at 120 px";
  EXPECT_EQ(host.FindChildByName("after")->GetWindowRect().top, one + many);
}

TEST_F(LayoutTest, RuntimeAttributesRelayout) {
  SHostWnd host;
  ASSERT_TRUE(host.SetLayout(R"(<SOUI><root layout="vbox"><window name="a" height="20"/><window name="b" height="20"/></root></SOUI>)"));
  Place(host, 100, 100);
  EXPECT_EQ(host.FindChildByName("a")->SetAttribute("height", "50"), S_OK);
  host.UpdateLayout();
  EXPECT_EQ(host.FindChildByName("b")->GetWindowRect().top, 50);
  // A value that cannot be parsed is reported and leaves the old one in force, so after another
  // layout pass b still starts at 50.
  EXPECT_EQ(host.FindChildByName("a")->SetAttribute("height", "tall"), E_INVALIDARG);
  host.UpdateLayout();
  EXPECT_EQ(host.FindChildByName("b")->GetWindowRect().top, 50);
}

TEST_F(LayoutTest, ZOrderDecidesWhichSiblingTakesThePoint) {
  SHostWnd host;
  // Both elements have the same rectangle, so only their order can decide; the one declared later
  // starts on top.
  ASSERT_TRUE(host.SetLayout(R"(<SOUI><root><window name="under" pos="0,0,50,50"/><window name="over" pos="0,0,50,50"/></root></SOUI>)"));
  Place(host, 100, 100);
  EXPECT_EQ(host.GetRoot()->SwndFromPoint(CPoint(10, 10))->GetName(), "over");
  host.FindChildByName("under")->BringToTop();
  EXPECT_EQ(host.GetRoot()->SwndFromPoint(CPoint(10, 10))->GetName(), "under");
  host.FindChildByName("under")->SendToBack();
  EXPECT_EQ(host.GetRoot()->SwndFromPoint(CPoint(10, 10))->GetName(), "over");
}

TEST_F(LayoutTest, CreateChildrenFromXmlText) {
  SHostWnd host;
  ASSERT_TRUE(host.SetLayout(R"(<SOUI><root><window name="group" layout="hbox"/></root></SOUI>)"));
  SWindow* group = host.FindChildByName("group");
  // The text holds two elements side by side with no element around them, and both become children
  // of the group at once.
  ASSERT_TRUE(group->CreateChildren(R"(<radio name="r1" id="201" width="50"/><radio name="r2" id="202" width="50"/>)"));
  EXPECT_EQ(group->GetChildrenCount(), 2);
  EXPECT_EQ(host.FindChildByID(202)->GetName(), "r2");
  // The tag is never finished, so the call must report failure rather than add a partly read
  // element.
  EXPECT_FALSE(group->CreateChildren("<radio"));
}

}  // namespace
}  // namespace kit
