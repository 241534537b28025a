// When a guide step decides again whether and where its bubble stands: on a change to the
// program's windows or the desktop's work area, never at the pulse's beats (a bubble left up
// asked the display for the work area twice a beat); and a step shown while its window is not on
// the screen yet waits for it, so the display shows the window first and the bubble over it.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CtrlsTestEnv.h"
#include "ctrls/SGuild.h"
#include "ctrls/XGuildWnd.h"
#include "platform/kit/TestDriver.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "platform/win/WindowBackend.h"

namespace {

using namespace std::chrono_literals;

// The headless display, counting the work-area questions and the order windows come on it.
struct WatchingBackend : win::HeadlessBackend {
  int workAreaReads = 0;
  std::vector<win::HWND> shown;
  win::RECT GetWorkArea() override {
    ++workAreaReads;
    return HeadlessBackend::GetWorkArea();
  }
  void OnShow(win::HWND hwnd, bool visible) override {
    if (visible) shown.push_back(hwnd);
  }
};

constexpr const char* kHost =
    R"(<SOUI size="1440,840"><root><guild name="wnd_guild" pos="600,400,@80,@20"/></root></SOUI>)";

class GuideDecisionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::SetWindowBackend(display_);
    ctrls_test::FreshApp();
    driver_ = std::make_unique<kit::TestDriver>();
  }
  void TearDown() override {
    for (win::HWND h : others_)
      if (win::IsWindow(h)) win::DestroyWindow(h);
    host_.reset();
    driver_.reset();
    win::SetWindowBackend(nullptr);
  }
  // The host window at (0, 0) with its step left of the anchor; shown when asked.
  SGuild* OpenHost(bool show) {
    host_ = std::make_unique<kit::SHostWnd>(kHost);
    if (show) {
      driver_->Open(*host_);
    } else {
      EXPECT_TRUE(host_->Create(nullptr, win::WS_POPUP | win::WS_CLIPCHILDREN, 0, 0, 0, 1440, 840));
      win::SendMessage(host_->GetHwnd(), win::WM_INITDIALOG, 0, 0);
    }
    auto* guide = host_->FindChildByName2<SGuild>("wnd_guild");
    guide->SetTarget(host_->GetHwnd(), 0);
    return guide;
  }
  // A window of the program of its own, shown without taking the activation.
  win::HWND Other(const win::RECT& rc) {
    const win::HWND h = win::CreateWindowEx(0, "", "other", win::WS_POPUP, rc.left, rc.top, rc.right - rc.left,
                                            rc.bottom - rc.top, nullptr);
    others_.push_back(h);
    win::ShowWindow(h, win::SW_SHOWNA);
    return h;
  }
  win::HWND Bubble(SGuild* guide) const { return guide->GetBubble()->GetHwnd(); }
  // The side of the anchor the bubble stands on now, 8 px from it (-1: none).
  int SideOf(SGuild* guide) const {
    win::RECT b{};
    win::GetWindowRect(Bubble(guide), &b);
    const kit::CRect a = guide->GetWindowRect();
    win::POINT tl{a.left, a.top}, br{a.right, a.bottom};
    win::ClientToScreen(host_->GetHwnd(), &tl);
    win::ClientToScreen(host_->GetHwnd(), &br);
    if (b.right == tl.x - 8) return 0;
    if (b.bottom == tl.y - 8) return 1;
    if (b.left == br.x + 8) return 2;
    if (b.top == br.y + 8) return 3;
    return -1;
  }

  std::shared_ptr<WatchingBackend> display_ = std::make_shared<WatchingBackend>();
  std::unique_ptr<kit::TestDriver> driver_;
  std::unique_ptr<kit::SHostWnd> host_;
  std::vector<win::HWND> others_;
};

// A bubble left up pulses and decides nothing at the beats: each beat asked for the work area
// twice, a round trip to the display each time.
TEST_F(GuideDecisionTest, ABubbleLeftUpPulsesWithoutDecidingAgain) {
  SGuild* guide = OpenHost(true);
  guide->ShowGuide(L"Choose the instrument of your trial order.", L"Next", 0, nullptr);
  driver_->PumpUntilIdle();
  ASSERT_TRUE(guide->IsGuideVisible());
  const int reads = display_->workAreaReads;
  std::set<int> dots;
  for (int beat = 0; beat < 25; ++beat) {
    driver_->Advance(80ms);
    driver_->PumpUntilIdle();
    dots.insert(guide->GetBubble()->DotStep());
  }
  EXPECT_EQ(dots.size(), 7u) << "the dot does not pulse through its sizes";
  EXPECT_EQ(display_->workAreaReads - reads, 0) << "the work area was asked at the beats";
  EXPECT_TRUE(guide->IsGuideVisible());
}

// Whatever changes the answer has it decided again at once, with no beat of any timer: the
// bubble goes and comes with what covers its window, and follows its window and the work area.
TEST_F(GuideDecisionTest, EachChangeOfTheProgramsWindowsOrTheWorkAreaDecidesAgainAtOnce) {
  SGuild* guide = OpenHost(true);
  const win::HWND host = host_->GetHwnd();
  guide->ShowGuide(L"Choose the instrument of your trial order.", L"Next", 0, nullptr);
  driver_->PumpUntilIdle();
  ASSERT_TRUE(guide->IsGuideVisible());
  ASSERT_EQ(SideOf(guide), 0);
  win::HWND cover = nullptr, aside = nullptr;
  struct Case {
    const char* name;
    std::function<void()> change;
    bool shown;
    int side;  // where it stands while shown
  };
  const Case cases[] = {
      {"a window of the program opens over it", [&] { cover = Other({250, 350, 650, 500}); }, false, 0},
      {"that window goes", [&] { win::ShowWindow(cover, win::SW_HIDE); }, true, 0},
      {"a window opens aside", [&] { aside = Other({1500, 0, 1800, 200}); }, true, 0},
      {"and is moved over the anchor",
       [&] { win::SetWindowPos(aside, nullptr, 550, 380, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE); },
       false, 0},
      {"and sent below its window",
       [&] { win::SetWindowPos(aside, win::HWND_BOTTOM, 0, 0, 0, 0, win::SWP_NOMOVE | win::SWP_NOSIZE | win::SWP_NOACTIVATE); },
       true, 0},
      {"its window moves (and tells nobody)",
       [&] { win::SetWindowPos(host, nullptr, 120, 60, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE); },
       true, 0},
      {"another window is made the active one", [&] { win::SetActiveWindow(aside); }, false, 0},
      {"its own again", [&] { win::SetActiveWindow(host); }, true, 0},
      {"a modal dialog disables its window", [&] { win::EnableWindow(host, win::FALSE); }, false, 0},
      {"and ends", [&] { win::EnableWindow(host, win::TRUE); }, true, 0},
      {"its window is minimised", [&] { win::ShowWindow(host, win::SW_MINIMIZE); }, false, 0},
      {"and restored", [&] { win::ShowWindow(host, win::SW_RESTORE); }, true, 0},
      {"a panel takes the screen's left: no room left of the anchor",
       [&] { display_->SetScreen(win::SIZE{1920, 1080}, win::RECT{500, 0, 1920, 1040}); }, true, 2},
      {"the panel goes", [&] { display_->SetScreen(win::SIZE{1920, 1080}, win::RECT{0, 0, 1920, 1040}); }, true, 0},
      {"its window narrows and a row short of room leaves the anchor out",
       [&] {
         guide->SetAttribute("pos", "600,400,@0,@20");
         win::SetWindowPos(host, nullptr, 0, 0, 1400, 840, win::SWP_NOMOVE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
       },
       false, 0},
      {"and widens again",
       [&] {
         guide->SetAttribute("pos", "600,400,@80,@20");
         win::SetWindowPos(host, nullptr, 0, 0, 1440, 840, win::SWP_NOMOVE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
       },
       true, 0},
  };
  for (const Case& c : cases) {
    c.change();
    driver_->PumpUntilIdle();
    EXPECT_EQ(guide->IsGuideVisible(), c.shown) << c.name;
    if (c.shown && guide->IsGuideVisible()) {
      EXPECT_EQ(SideOf(guide), c.side) << c.name;
    }
  }
}

// The step's own test is still asked at the beats: done meanwhile (an order placed), the step
// goes at the next beat and stays gone.
TEST_F(GuideDecisionTest, AStepDoneMeanwhileGoesAtTheNextBeat) {
  SGuild* guide = OpenHost(true);
  bool done = false;
  guide->ShowGuide(L"Place your first order here", L"Next", 0, nullptr, [&] { return done; });
  driver_->PumpUntilIdle();
  ASSERT_TRUE(guide->IsGuideVisible());
  done = true;
  driver_->Advance(80ms);
  driver_->PumpUntilIdle();
  EXPECT_FALSE(guide->IsGuideVisible()) << "the step stays up after it was done";
  EXPECT_FALSE(guide->IsStepOpen());
  Other({0, 0, 10, 10});
  driver_->PumpUntilIdle();
  EXPECT_FALSE(guide->IsGuideVisible()) << "a done step came back";
}

// A dialog shows its first step as it is set up, before it is on the screen: the step waits for
// the window, so the display shows the window first and the bubble, shown after it, over it (a
// bubble shown first lay under the trial order's window once that came).
TEST_F(GuideDecisionTest, AStepShownBeforeItsWindowIsOnTheScreenComesAfterIt) {
  SGuild* guide = OpenHost(false);
  guide->ShowGuide(L"Choose the instrument of your trial order.", L"Next", 0, nullptr);
  driver_->PumpUntilIdle();
  EXPECT_FALSE(win::IsWindowVisible(Bubble(guide))) << "a bubble for a window not on the screen";
  EXPECT_TRUE(guide->IsStepOpen());

  display_->shown.clear();
  win::ShowWindow(host_->GetHwnd(), win::SW_SHOW);
  driver_->PumpUntilIdle();
  ASSERT_TRUE(guide->IsGuideVisible()) << "the step did not come with its window";
  const std::vector<win::HWND> order{host_->GetHwnd(), Bubble(guide)};
  EXPECT_EQ(display_->shown, order) << "the display was not shown the window before its bubble";
  EXPECT_EQ(SideOf(guide), 0);
}

}  // namespace
