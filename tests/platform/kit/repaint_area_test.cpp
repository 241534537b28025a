// What a host repaints when live values change: the elements that changed or moved, never the
// whole window (each paint is also what the display uploads).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KitTestEnv.h"
#include "platform/gfx/Surface.h"
#include "platform/kit/SHostWnd.h"
#include "platform/kit/TestDriver.h"

namespace kit {
namespace {

// Records the rectangles the host paints after it has settled. The list only grows, so a test
// clears it just before the change it wants to measure, then pumps until idle before reading it.
class RepaintAreaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::FreshApp();
    ASSERT_NE(driver.Open(host), nullptr);
    // Lets the opening paint finish before the observer is installed; otherwise that paint of the
    // whole window would be in the list from the start.
    driver.PumpUntilIdle();
    SHostWnd::SetPaintObserver([this](win::HWND h, const gfx::Surface&, const CRect& rc) {
      // The observer is set for the class, not for one window, so paints of other hosts have to be
      // filtered out.
      if (h == host.GetHwnd()) painted.push_back(rc);
    });
  }
  void TearDown() override {
    // The observer holds a pointer to this fixture and would outlive it, so it is removed before
    // the fixture goes.
    SHostWnd::SetPaintObserver(nullptr);
    host.DestroyWindow();
  }
  SWindow* Find(const char* name) { return host.FindChildByName(name); }
  // Whether any paint since the last call touched rc.
  bool PaintedOver(const CRect& rc) const {
    for (const CRect& p : painted) {
      CRect both;
      if (!both.IntersectRect(p, rc).IsRectEmpty()) return true;
    }
    return false;
  }
  // Gives the bounding box of the paints, which can include ground none of them touched:
  // (0,0)-(10,10) and (30,0)-(40,10) give (0,0)-(40,10).
  CRect PaintedUnion() const {
    CRect all;
    for (const CRect& p : painted) all.UnionRect(all, p);
    return all;
  }

  TestDriver driver;
  std::vector<CRect> painted;
  // A row of live values over a large pane, and a scrolled list of lines beside it.
  SHostWnd host{R"(<SOUI size="400,300"><root>
      <window name="row" pos="0,0,@300,@30" layout="hbox">
        <text name="price">10</text>
        <text name="after">x</text>
      </window>
      <window name="pane" pos="0,40,@300,-0" colorBkgnd="#203040"/>
      <scrollview name="sv" pos="300,40,-0,-0" viewSize="-1,wrap" layout="vbox">
        <text name="lines">a</text>
      </scrollview></root></SOUI>)"};
};

TEST_F(RepaintAreaTest, ATextChangePaintsWhatChangedOrMovedAndNotTheRestOfTheWindow) {
  struct Case {
    const char* what;
    std::wstring text;
    bool moves;  // whether the next element makes way
  };
  // The order matters, as each case starts from the text the one before it left: "10" to "01"
  // keeps the width, "10000.25" widens it, "10000.52" keeps that and "7" narrows it.
  for (const Case& c : {Case{"the same room (digits swap places)", L"01", false},
                        Case{"wider", L"10000.25", true}, Case{"the same width again", L"10000.52", false},
                        Case{"narrower", L"7", true}}) {
    const CRect before = Find("after")->GetWindowRect();
    painted.clear();
    Find("price")->SetWindowText(c.text);
    driver.PumpUntilIdle();
    const CRect after = Find("after")->GetWindowRect();
    EXPECT_EQ(after != before, c.moves) << c.what;
    ASSERT_FALSE(painted.empty()) << c.what << ": the new text is painted";
    CRect changed = Find("price")->GetWindowRect();
    // When the neighbour moves, both its old and its new place may be painted: the old one to
    // remove it, the new one to show it.
    if (c.moves) {
      changed.UnionRect(changed, before);
      changed.UnionRect(changed, after);
    }
    const CRect all = PaintedUnion();
    CRect within;
    // The intersection equals the painted area only if that area lies wholly inside what was
    // allowed to change.
    within.IntersectRect(all, changed);
    EXPECT_EQ(within, all) << c.what << ": painted " << all.left << "," << all.top << " " << all.Width() << "x"
                           << all.Height() << ", more than what changed";
    EXPECT_FALSE(PaintedOver(Find("pane")->GetWindowRect())) << c.what << ": the pane below is left alone";
    EXPECT_FALSE(PaintedOver(Find("sv")->GetWindowRect())) << c.what << ": the list beside is left alone";
  }
}

TEST_F(RepaintAreaTest, AScrolledViewThatOutgrowsItsAreaRepaintsItsBars) {
  SWindow* view = Find("sv");
  std::wstring text = L"a";
  // Makes 41 lines, far more than fit in a view at most 260 units high, so the view has to start
  // scrolling.
  for (int i = 0; i < 40; ++i) text += L"\nline";
  painted.clear();
  Find("lines")->SetWindowText(text);
  driver.PumpUntilIdle();
  CRect covered;
  covered.IntersectRect(PaintedUnion(), view->GetWindowRect());
  EXPECT_EQ(covered, view->GetWindowRect()) << "the bar that now shows is painted with the view";
  EXPECT_FALSE(PaintedOver(Find("pane")->GetWindowRect()));
}

TEST_F(RepaintAreaTest, AttributesSetAgainUnchangedPaintNothing) {
  SWindow* price = Find("price");
  ASSERT_EQ(price->SetAttribute("font", "strike:1"), S_OK);
  ASSERT_EQ(price->SetAttribute("colorText", "#102030"), S_OK);
  driver.PumpUntilIdle();
  painted.clear();
  // Only a rejected value would give E_INVALIDARG. The check leaves open which other code an
  // unchanged value returns.
  EXPECT_NE(price->SetAttribute("font", "strike:1"), E_INVALIDARG);
  EXPECT_NE(price->SetAttribute("colorText", "#102030"), E_INVALIDARG);
  // Passing true fetches the stored text before translation, so what is written back is exactly
  // what the element already holds.
  price->SetWindowText(price->GetWindowText(true));
  driver.PumpUntilIdle();
  EXPECT_TRUE(painted.empty()) << "nothing changed, nothing is painted";
  EXPECT_FALSE(price->IsLayoutDirty());

  const CRect next = Find("after")->GetWindowRect();
  ASSERT_EQ(price->SetAttribute("font", "size:30"), S_OK);
  driver.PumpUntilIdle();
  EXPECT_GT(Find("after")->GetWindowRect().left, next.left) << "a real change of font still lays the row out";
  EXPECT_TRUE(PaintedOver(Find("after")->GetWindowRect()));
  painted.clear();
  ASSERT_EQ(price->SetAttribute("colorText", "#405060"), S_OK);
  driver.PumpUntilIdle();
  EXPECT_EQ(price->GetTextColor(), RGBA(0x40, 0x50, 0x60));
  EXPECT_TRUE(PaintedOver(price->GetWindowRect())) << "a new colour is painted";
}

}  // namespace
}  // namespace kit
