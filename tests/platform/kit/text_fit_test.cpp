// The text-fit probe finds what a reader of the window cannot read whole, and nothing else: the
// layout tests of every window rely on it finding each kind, and on its silence where a layout
// is right (a list's row half scrolled away, a label and its value a word space apart).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KitTestEnv.h"
#include "platform/kit/SHostWnd.h"
#include "platform/kit/TestDriver.h"
#include "platform/kit/Text.h"
#include "platform/kit/TextFit.h"

namespace kit {
namespace {

using Kind = TextMisfit::Kind;

struct Case {
  const char* name;
  const char* root;  // the root's children, in a 300 by 200 window
  std::vector<std::pair<Kind, std::wstring>> found;
  int scrolled = 0;  // where the element named "sv" is scrolled to
};

std::string KindName(Kind k) {
  switch (k) {
    case Kind::kCut: return "cut";
    case Kind::kShortened: return "shortened";
    case Kind::kHiddenByEdge: return "hidden by an edge";
    case Kind::kRunsInto: return "runs into";
    case Kind::kWordTooLong: return "a word too long";
    case Kind::kOutOfSight: return "out of sight";
  }
  return "?";
}

TEST(TextFitProbe, FindsEveryTextThatCannotBeReadWholeAndNoOther) {
  const Case cases[] = {
      // The alert row's edit button in German: centred, cut at both ends ("earbeite").
      {"a word wider than its button", R"(<button pos="10,10,@48,@28" font="size:12">Bearbeiten</button>)",
       {{Kind::kCut, L"Bearbeiten"}}},
      {"a word that fits its button", R"(<button pos="10,10,@90,@28" font="size:12">Bearbeiten</button>)", {}},
      // The side of an alert in its 56-pixel box, the price two pixels on.
      {"a side cut against the price beside it",
       R"(<text pos="38,10,@56,@20" font="size:13,weight:700">Verkaufen</text>
          <text pos="96,10,-10,@20" font="size:14,weight:700">1.07500</text>)",
       {{Kind::kCut, L"Verkaufen"}}},
      {"two words whole in their boxes, touching",
       R"(<window pos="10,10,-10,@20" layout="hbox"><text width="wrap">Verkauf</text><text width="wrap">1.07500</text></window>)",
       {{Kind::kRunsInto, L"Verkauf"}}},
      {"a label and its value a word space apart",
       R"(<window pos="10,10,-10,@20" layout="hbox" interval="10"><text width="wrap">Bid</text><text width="wrap">1.07500</text></window>)",
       {}},
      {"an ellipsis the layout asked for", R"(<text pos="10,10,@40,@20" dotted="1">Euro against the dollar</text>)",
       {{Kind::kShortened, L"Euro against the dollar"}}},
      {"wrapped lines taller than their box",
       R"(<text pos="10,10,@120,@16" multiLines="1">The order was refused: the free margin does not cover it</text>)",
       {{Kind::kCut, L"The order was refused: the free margin does not cover it"}}},
      {"wrapped lines with room", R"(<text pos="10,10,@120,@120" multiLines="1">The order was refused</text>)", {}},
      // The daily gift's card: tall enough for three lines, too narrow for the voucher's name.
      {"a word wider than its wrapped lines", R"(<text pos="10,10,@80,@60" multiLines="1">Gebührengutschein</text>)",
       {{Kind::kWordTooLong, L"Gebührengutschein"}}},
      {"long words that wrap whole",
       R"(<text pos="10,10,@150,@60" multiLines="1">Einzahlungsbonus Gebührengutschein</text>)", {}},
      // The bill list's filters and close-all in a narrow window: close-all cut at the row's end (its
      // words still whole), the pop-up button past it.
      {"a button pushed out of its row",
       R"(<window pos="10,10,@200,@30" layout="hbox" interval="8"><button width="120">All symbols</button>
            <button width="80">Close all</button><button width="28">↗</button></window>)",
       {{Kind::kOutOfSight, L"Close all"}, {Kind::kOutOfSight, L"↗"}}},
      {"a field past its window's edge", R"(<edit name="et_price" pos="250,10,@80,@24"/>)",
       {{Kind::kOutOfSight, L"et_price"}}},
      // What a row leaves out whole for want of room is no control of it.
      {"a button left out of a row short of room",
       R"(<window pos="10,10,@200,@30" layout="hbox" interval="8"><button width="120">All symbols</button>
            <button width="100" optional="1">All directions</button><button width="28">↗</button></window>)",
       {}},
      // Rows scroll past a view's bottom edge; a control under it is scrolled to, not lost.
      {"a button scrolled under its view",
       R"(<scrollview pos="10,10,@200,@60" layout="vbox" viewSize="-1,wrap"><window layout="vbox" height="wrap">
            <text height="40">First line</text><button height="40">Place order</button></window></scrollview>)",
       {}},
      // Whole in its own box, which its parent's edge cuts.
      {"a label reaching past its parent",
       R"(<window pos="10,10,@60,@20"><text pos="20,0,@80,@20">Distancia</text></window>)",
       {{Kind::kHiddenByEdge, L"Distancia"}}},
      // Rows scroll past a list's bottom edge: no fault of the words.
      {"a line half scrolled away",
       R"(<scrollview pos="10,10,@200,@30" layout="vbox"><window layout="vbox" height="wrap">
            <text height="20">First line</text><text height="20">Second line</text><text height="20">Third line</text>
          </window></scrollview>)",
       {}},
      // The order panel scrolled down: its button's letters gone past the view's top, the foot of
      // its box still inside, level with the panel's heading.
      {"a button scrolled away beside the heading over its view",
       R"(<button pos="10,0,@200,@40">EURUSD</button>
          <scrollview name="sv" pos="10,40,@200,@40" layout="vbox" viewSize="-1,wrap"><window layout="vbox" height="wrap">
            <button height="40">Place order</button><text height="20">First line</text><text height="20">Second line</text>
          </window></scrollview>)",
       {}, 34},
  };
  test::FreshApp();
  TestDriver driver;
  for (const Case& c : cases) {
    SHostWnd host(std::string(R"(<SOUI size="300,200"><root>)") + c.root + "</root></SOUI>");
    ASSERT_NE(driver.Open(host), nullptr) << c.name;
    if (c.scrolled) {
      ASSERT_TRUE(driver.Scroll(host.FindChildByName("sv"), c.scrolled)) << c.name;
    }
    const std::vector<TextMisfit> misfits = TextFitProbe().Look(host);
    std::string told;
    for (const TextMisfit& m : misfits) told += "\n  " + KindName(m.kind) + ": " + m.Describe();
    EXPECT_EQ(misfits.size(), c.found.size()) << c.name << told;
    for (const auto& [kind, text] : c.found) {
      bool seen = false;
      for (const TextMisfit& m : misfits) seen = seen || (m.kind == kind && m.text == text);
      EXPECT_TRUE(seen) << c.name << ": \"" << WToUtf8(text) << "\" not found " << KindName(kind) << told;
    }
    host.DestroyWindow();
  }
}

// A pane the window holds as a child window is looked at with it, as the screen shows both.
TEST(TextFitProbe, LooksIntoThePanesAWindowHolds) {
  test::FreshApp();
  TestDriver driver;
  SHostWnd outer(R"(<SOUI size="300,200"><root><text pos="10,10,@120,@20">Order</text></root></SOUI>)");
  SHostWnd pane(R"(<SOUI size="100,40"><root><button pos="0,0,@48,@28">Modificar</button></root></SOUI>)");
  ASSERT_NE(driver.Open(outer), nullptr);
  ASSERT_NE(pane.Create(outer.GetHwnd(), win::WS_CHILD | win::WS_VISIBLE, 0, 10, 40, 100, 40), nullptr);
  driver.PumpUntilIdle();
  const std::vector<TextMisfit> alone = TextFitProbe().Look(outer, false);
  EXPECT_TRUE(alone.empty()) << alone.front().Describe();
  const std::vector<TextMisfit> with = TextFitProbe().Look(outer);
  ASSERT_EQ(with.size(), 1u);
  EXPECT_EQ(with[0].text, L"Modificar");
  pane.DestroyWindow();
  outer.DestroyWindow();
}

}  // namespace
}  // namespace kit
