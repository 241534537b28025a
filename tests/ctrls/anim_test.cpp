/*
 * Exercises the animated skins and the player control that steps through their frames, with time
 * moved by hand. Each test starts from a fresh application, and the fixture's driver feeds timer
 * messages, so frame changes fall at exact multiples of 10 ms and no real waiting takes place. The
 * strip helper builds skins whose frame count comes from the delay list, which lets the tests
 * choose frame counts and durations at will. The rest checks frames and delays read from decoded
 * files, the copies made for dense displays, and the scrollbar skin's cutting of its pictures.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "CtrlsTestEnv.h"
#include "ctrls/SGifPlayer.h"
#include "ctrls/SSkinAni.h"
#include "ctrls/SSkinNewScrollbar.h"
#include "platform/kit/RenderGfx.h"
#include "platform/kit/STimeline.h"
#include "platform/kit/TestDriver.h"

using namespace kit;
using win::RGB;
using std::chrono::milliseconds;

namespace {

class AnimTest : public ::testing::Test {
 protected:
  void SetUp() override { ctrls_test::FreshApp(); }
  // The animation timeline runs one frame per 10 ms timer message.
  void Wait(int ms) {
    // The division drops any remainder: Wait(490) sends 49 messages, and a wait below 10 ms would
    // send none.
    for (int i = 0; i < ms / 10; ++i) driver.Advance(milliseconds(STimeline::kFrameMs));
  }
  TestDriver driver;
};

// The delay list also sets how many frames the picture is cut into: "5,5,5" makes three frames out
// of the same image that "10[3],20" cuts into four.
std::shared_ptr<SSkinPNGX> Strip(const std::string& delay) {
  auto skin = std::make_shared<SSkinPNGX>();
  skin->SetAttribute("src", "IMG:spinner_strip");
  skin->SetAttribute("delay", delay);
  return skin;
}

TEST_F(AnimTest, StripDelaysRepeatAndRebuild) {
  // "10[3]" stands for three delays of 10, so with the final 20 there are four frames, each 192 /
  // 4 = 48 pixels wide.
  auto skin = Strip("10[3],20");
  EXPECT_EQ(skin->Delays(), (std::vector<int>{10, 10, 10, 20}));
  EXPECT_EQ(skin->GetStates(), 4);
  EXPECT_EQ(skin->GetSkinSize(), CSize(192 / 4, 24));
  skin->SetAttribute("delay", "7,9");
  EXPECT_EQ(skin->Delays(), (std::vector<int>{7, 9})) << "the list is rebuilt on every delay attribute";
  EXPECT_EQ(skin->GetFrameDelay(1), 9);
  // Two delays leave indexes 0 and 1; an index past them yields -1 and no error.
  EXPECT_EQ(skin->GetFrameDelay(2), -1);
}

TEST_F(AnimTest, DrawingByIndexSelectsOnlyExistingFrames) {
  auto skin = Strip("5,5,5");
  // Three frames out of a 192 pixel strip are 64 pixels wide, hence the target size.
  GfxRenderTarget rt(CSize(64, 24));
  skin->Draw(&rt, CRect(0, 0, 64, 24), 2);
  EXPECT_EQ(skin->GetCurrentFrame(), 2);
  skin->Draw(&rt, CRect(0, 0, 64, 24), 5);
  EXPECT_EQ(skin->GetCurrentFrame(), 2) << "an index past the frames keeps the current one";
}

TEST_F(AnimTest, DecodedSkinsReadTheirResources) {
  struct Case {
    const char* name;
    std::shared_ptr<SSkinAni> skin;
    const char* src;
  };
  const Case cases[] = {
      {"apng with type", std::make_shared<SSkinAPNG>(), "apng:spinner"},
      {"apng bare name", std::make_shared<SSkinAPNG>(), "spinner"},
      {"gif", std::make_shared<SSkinGif>(), "gif:spinner"},
  };
  for (const auto& c : cases) {
    c.skin->SetAttribute("src", c.src);
    EXPECT_EQ(c.skin->GetStates(), 8) << c.name;
    EXPECT_EQ(c.skin->GetFrameDelay(3), 8) << c.name;
    EXPECT_EQ(c.skin->GetSkinSize(), CSize(24, 24)) << c.name;
  }
  auto single = std::make_shared<SSkinAPNG>();
  // A still picture is accepted as an animation of one frame, so callers need no separate path for
  // it.
  single->SetAttribute("src", "IMG:close");
  EXPECT_EQ(single->GetStates(), 1);
  EXPECT_EQ(single->GetFrameDelay(0), -1) << "a single frame has no delay";
  // A resource that does not exist leaves the skin empty, with no frames and a zero size.
  auto missing = std::make_shared<SSkinGif>();
  missing->SetAttribute("src", "gif:none");
  EXPECT_EQ(missing->GetStates(), 0);
  EXPECT_EQ(missing->GetSkinSize(), CSize());

  // Bad values are reported to the caller through the return code: three numbers for a margin, or
  // a filter level that is not known.
  EXPECT_EQ(single->SetAttribute("margin2", "1,2,3"), E_INVALIDARG);
  EXPECT_EQ(single->SetAttribute("filterlevel", "ultra"), E_INVALIDARG);
  EXPECT_EQ(single->SetAttribute("filterlevel", "high"), S_OK);
}

TEST_F(AnimTest, ThemeDeclaresTheAnimatedSkins) {
  for (const char* name : {"skn_loading", "skn_loading_gif", "skn_loading_strip"}) {
    auto ani = std::dynamic_pointer_cast<SSkinAni>(SApplication::Get().GetSkin(name));
    ASSERT_TRUE(ani) << name;
    EXPECT_EQ(ani->GetStates(), 8) << name;
  }
}

// "loop" carries no loop attribute and so shows the default, while "once" turns looping off. The
// skins "zero" and "single" are added by the test before it builds a window from this layout.
constexpr const char* kPlayerLayout = R"(<SOUI size="200,40"><root>
  <gifplayer name="loop" pos="0,0" skin="skn_loading_strip"/>
  <gifplayer name="once" pos="40,0" skin="skn_loading_strip" loop="0"/>
  <gifplayer name="zero" pos="80,0" skin="zero"/>
  <gifplayer name="single" pos="120,0" skin="single"/>
</root></SOUI>)";

TEST_F(AnimTest, PlayerStepsOnTheDrivenClock) {
  SApplication::Get().AddSkin("zero", Strip("0,0,0"));
  SApplication::Get().AddSkin("single", Strip("50"));
  SHostWnd host(kPlayerLayout);
  driver.Open(host);
  auto* loop = host.FindChildByName2<SGifPlayer>("loop");
  auto* once = host.FindChildByName2<SGifPlayer>("once");
  auto* zero = host.FindChildByName2<SGifPlayer>("zero");
  auto* single = host.FindChildByName2<SGifPlayer>("single");
  EXPECT_EQ(loop->GetDesiredSize(-1, -1), CSize(24, 24));
  int overs = 0;
  once->SubscribeEvent(EVT_GIFPLAY_OVER, [&](EventArgs*) { ++overs; return true; });

  // After 80 ms the 8-hundredths frame has just ended, while the zero-delay frame still has 10 ms
  // to go.
  Wait(80);
  EXPECT_EQ(loop->GetCurrentFrame(), 1) << "8 hundredths a frame";
  EXPECT_EQ(zero->GetCurrentFrame(), 0);
  Wait(10);
  EXPECT_EQ(zero->GetCurrentFrame(), 1) << "a delay of 0 plays as 90 ms";
  EXPECT_FALSE(single->IsPlaying()) << "a single frame is never animated";

  // This brings the total to 580 ms. Frame 7 came up at 7 * 80 = 560 ms and lasts until 640 ms, so
  // the end event must not have fired yet.
  Wait(80 * 6 + 10);
  EXPECT_EQ(once->GetCurrentFrame(), 7);
  EXPECT_EQ(overs, 0);
  // At 660 ms the eighth frame has run out at 640 ms: the looping player is back at 0, the other
  // one reports its end.
  Wait(80);
  EXPECT_EQ(overs, 1);
  EXPECT_EQ(once->GetCurrentFrame(), 7) << "the last frame stays";
  EXPECT_EQ(loop->GetCurrentFrame(), 0) << "looping wraps round";
  // Another five frame lengths pass without a second event, so a finished player has really
  // stopped ticking.
  Wait(400);
  EXPECT_EQ(overs, 1);

  // Showing the player again does not rewind it: it starts ticking on frame 7, and one frame
  // length later it ends a second time.
  once->SetVisible(false);
  once->SetVisible(true);
  Wait(80);
  EXPECT_EQ(overs, 2) << "shown again, it ticks once more and ends again";
  EXPECT_EQ(once->GetCurrentFrame(), 7);

  // The player has run 1140 ms here, so it is 20 ms into a frame. The 80 ms after the pause give
  // one step whether or not those 20 ms survive the hiding.
  const int before = loop->GetCurrentFrame();
  loop->SetVisible(false);
  Wait(400);
  EXPECT_EQ(loop->GetCurrentFrame(), before) << "hidden, the player stands still";
  loop->SetVisible(true);
  Wait(80);
  EXPECT_EQ(loop->GetCurrentFrame(), (before + 1) % 8);
}

// A copy for a display of 200 %: the same frames, delays and size in units, twice the pixels.
// A GIF copy keeps its frames too (a copy without them would draw nothing on such a display).
TEST_F(AnimTest, AnimatedSkinsAreCopiedWholeForADenseDisplay) {
  auto apng = std::make_shared<SSkinAPNG>();
  apng->SetAttribute("src", "apng:spinner");
  auto gifSkin = std::make_shared<SSkinGif>();
  gifSkin->SetAttribute("src", "gif:spinner");
  struct Case {
    const char* name;
    std::shared_ptr<SSkinAni> skin;
    CSize size;
  };
  // The strip has four frames of 48 by 24, unlike the decoded spinners of 24 by 24, so each case
  // carries its own expected size.
  const Case cases[] = {{"apng", apng, CSize(24, 24)}, {"gif", gifSkin, CSize(24, 24)}, {"pngx", Strip("10[3],20"), CSize(48, 24)}};
  for (const Case& c : cases) {
    c.skin->SetName(c.name);
    ASSERT_TRUE(SApplication::Get().AddSkin(c.name, c.skin)) << c.name;
    // Asking for the skin at a scale of 200 hands back the scaled copy, which is a different
    // object from the registered one.
    auto copy = std::dynamic_pointer_cast<SSkinAni>(SApplication::Get().GetSkin(c.name, 200));
    ASSERT_NE(copy, nullptr) << c.name;
    EXPECT_EQ(copy->GetScale(), 200) << c.name;
    EXPECT_EQ(copy->GetStates(), c.skin->GetStates()) << c.name;
    EXPECT_EQ(copy->GetSkinSize(), c.size) << c.name;
    for (int i = 0; i < c.skin->GetStates(); ++i) EXPECT_EQ(copy->GetFrameDelay(i), c.skin->GetFrameDelay(i)) << c.name;

    // Drawn on a dense target, the original draws its copy: the frame fills twice the pixels.
    GfxRenderTarget rt(c.size, false, 200);
    // The background colour serves as a marker: whatever differs from it afterwards was painted by
    // the frame.
    rt.FillSolidRect(CRect(0, 0, c.size.cx, c.size.cy), RGBA(1, 2, 3));
    // The call goes to the original, yet the copy's current frame is checked. Frame 1 is asked for
    // so that a copy still standing at its first frame is noticed.
    c.skin->Draw(&rt, CRect(0, 0, c.size.cx, c.size.cy), 1);
    EXPECT_EQ(copy->GetCurrentFrame(), 1) << c.name << ": the copy did not draw";
    int painted = 0;
    for (int y = 0; y < rt.Surface().Height(); ++y)
      for (int x = 0; x < rt.Surface().Width(); ++x) painted += rt.Surface().GetPixel(x, y) != RGB(1, 2, 3);
    // Twice the width and height gives four times the pixels, so 30 painted pixels at normal scale
    // become 120 here.
    EXPECT_GT(painted, 4 * 30) << c.name << ": the frame drew almost nothing";
  }

  // The theme brings its own pictures for 200 %: no copy is made of those.
  auto own = std::dynamic_pointer_cast<SSkinAni>(SApplication::Get().GetSkin("skn_loading", 200));
  ASSERT_NE(own, nullptr);
  // Equal pointers prove that the skin came straight out of the theme's own pool.
  EXPECT_EQ(own, SApplication::Get().GetThemeSkinPool()->GetSkin("skn_loading", 200));
  EXPECT_EQ(own->GetStates(), 8);
  EXPECT_EQ(own->GetSkinSize(), CSize(24, 24));
}

TEST_F(AnimTest, ScrollbarSkinPartsAndImages) {
  SSkinNewScrollbar skin;
  skin.SetAttribute("states", "4");
  skin.SetAttribute("srcvert", "IMG:scroll_vert");
  skin.SetAttribute("hasgripper", "4");
  // Each vertical frame is 10 wide and 20 high: state 2 starts at x = 2 * 10 = 20, and the thumb's
  // row starts at y = 0.
  EXPECT_EQ(skin.GetPartRect(SBP_THUMB, 2, true), CRect(20, 0, 30, 20)) << "third frame of row 0";
  EXPECT_EQ(skin.GetPartRect(SBP_PAGEDOWN, 1, true), CRect(10, 20, 20, 40)) << "the rail is row 1";
  EXPECT_TRUE(skin.GetPartRect(SBP_LINEUP, 0, true).IsRectEmpty());
  // The gripper has no rectangle even though hasgripper was set above.
  EXPECT_TRUE(skin.GetPartRect(SBP_GRIPPER, 0, true).IsRectEmpty());

  GfxRenderTarget rt(CSize(10, 100));
  rt.FillSolidRect(CRect(0, 0, 10, 100), RGBA(1, 2, 3));
  // The vertical thumb is drawn with the vertical picture already loaded; the skin still waits for
  // the horizontal one before it paints.
  skin.Draw(&rt, CRect(0, 0, 10, 100), PackScrollBarState(SBP_THUMB, 0, true));
  EXPECT_EQ(rt.Surface().GetPixel(5, 50), RGB(1, 2, 3)) << "one image alone draws nothing";
  skin.SetAttribute("srchorz", "IMG:scroll_horz");
  skin.Draw(&rt, CRect(0, 0, 10, 100), PackScrollBarState(SBP_THUMB, 0, true));
  EXPECT_NE(rt.Surface().GetPixel(5, 50), RGB(1, 2, 3));
  // The thumb has just covered the pixel under test, so the marker colour must be put back before
  // the arrow is tried.
  rt.FillSolidRect(CRect(0, 0, 10, 100), RGBA(1, 2, 3));
  skin.Draw(&rt, CRect(0, 0, 10, 100), PackScrollBarState(SBP_LINEUP, 0, true));
  EXPECT_EQ(rt.Surface().GetPixel(5, 50), RGB(1, 2, 3)) << "arrows are never drawn";

  // Its copy for 200 % cuts the same parts out of pictures twice the size.
  auto copy = std::dynamic_pointer_cast<SSkinNewScrollbar>(skin.Scale(200));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetPartRect(SBP_THUMB, 2, true), CRect(40, 0, 60, 40));
  // Horizontal frames are 40 by 20 at this scale: state 1 spans x from 40 to 80, and the rail's
  // row spans y from 20 to 40.
  EXPECT_EQ(copy->GetPartRect(SBP_PAGEDOWN, 1, false), CRect(40, 20, 80, 40));
}

}  // namespace
