/*
 * Drags a tab out of one window with StartTabDrag and checks where it ends: in another window's
 * strip or in a new window. The tab, the strip and the window factory are fakes that record what
 * the drag asks of them. A test queues its pointer input with RunLater before it calls
 * StartTabDrag, so the input arrives while the drag is under way, and it reads the records after
 * the call returns. The left button is already down from SetUp, and TearDown lets it go.
 */
#include <gtest/gtest.h>

#include <map>

#include "CtrlsTestEnv.h"
#include "ctrls/SPrintWindow.h"
#include "ctrls/TabDragDrop.h"
#include "platform/kit/RenderGfx.h"
#include "platform/kit/TestDriver.h"
#include "platform/win/Input.h"
#include "platform/win/Window.h"
#include "platform/win/WindowBackend.h"

using namespace kit;

namespace {

// The web views' strip and tab, as far as the drag sees them.
struct FakeTab : IDragTab {
  SWindow* element = nullptr;
  SHostWnd* host = nullptr;
  win::HWND prevHost = nullptr;
  // FakeStrip::TakeTab sets this and refuses a tab that has it set, so it must be cleared before
  // the same tab is dragged again.
  bool hasStrip = false;
  int closeAsked = 0;
  bool HasStrip() const override { return hasStrip; }
  CRect GetTabRect() const override { return element->GetWindowRect(); }
  win::HWND GetPrevHost() const override { return prevHost; }
  win::HWND GetHost() const override { return host ? host->GetHwnd() : nullptr; }
  void ClosePrevHostIfEmpty() override { ++closeAsked; }
};

struct FakeStrip : ITabStrip {
  SWindow* element = nullptr;
  SHostWnd* host = nullptr;
  int takes = 0, index = -1;
  bool after = false;
  SWindow* GetStripWindow() override { return element; }
  bool TakeTab(IDragTab* tab, int i, bool insertAfter) override {
    auto* t = static_cast<FakeTab*>(tab);
    if (t->hasStrip) return false;
    t->hasStrip = true;
    t->host = host;
    ++takes;
    index = i;
    after = insertAfter;
    return true;
  }
};

struct FakeFactory : IBrowserWindowFactory {
  int opened = 0;
  win::POINT at{};
  void OpenInNewWindow(IDragTab*, int, win::POINT pt) override {
    ++opened;
    at = pt;
  }
};

// Both windows use this layout. The strip covers client x 50 to 250, so its middle is at 150, and
// the tab starts at its left end.
constexpr const char* kStripHost = R"(<SOUI size="300,40"><root colorBkgnd="#202020">
  <window name="strip" pos="50,0,@200,@40">
    <window name="tab" pos="0,0,@120,@32" colorBkgnd="#3060C0"><printwindow name="print"/></window>
  </window>
</root></SOUI>)";

class TabDragTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctrls_test::FreshApp();
    source = std::make_unique<SHostWnd>(kStripHost);
    other = std::make_unique<SHostWnd>(kStripHost);
    driver.Open(*source);
    driver.Open(*other);
    // The other strip is far from the screen's left edge: at 600 + 50.
    win::SetWindowPos(source->GetHwnd(), nullptr, 0, 0, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER);
    // The strip then covers screen y 400 to 440: y 410 is on it, while 300 and 700 are on neither
    // window.
    win::SetWindowPos(other->GetHwnd(), nullptr, 600, 400, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER);
    tab.element = source->FindChildByName("tab");
    tab.prevHost = source->GetHwnd();
    strip.element = other->FindChildByName("strip");
    strip.host = other.get();
    target = std::make_unique<CDropTarget>(&strip);
    picture = source->FindChildByName2<SPrintWindow>("print");
    picture->Renew();
    // The press below is at client 60,8 and the tab starts at x 50, which gives the 10 and 8 here.
    // The 2 is the index that TakeTab is expected to receive.
    record = {&tab, 10, 8, picture, 2, &factory};
    // The user holds the left button on the tab.
    win::SendMouseInput(source->GetHwnd(), win::WM_LBUTTONDOWN, win::POINT{60, 8}, win::MK_LBUTTON);
    driver.PumpUntilIdle();
  }
  void TearDown() override { win::SendMouseInput(nullptr, win::WM_LBUTTONUP, win::POINT{0, 0}, 0); }
  void MoveTo(int x, int y) { win::SendMouseInput(nullptr, win::WM_MOUSEMOVE, win::POINT{x, y}, win::MK_LBUTTON); }

  TestDriver driver;
  std::unique_ptr<SHostWnd> source, other;
  FakeTab tab;
  FakeStrip strip;
  FakeFactory factory;
  // Holds the address of strip, so it is declared after it and destroyed before it.
  std::unique_ptr<CDropTarget> target;
  SPrintWindow* picture = nullptr;
  TabDragRecord record;
};

TEST_F(TabDragTest, AStripTakesTheTabOnTheSideThePointerShows) {
  struct Case {
    const char* name;
    int screenX;
    bool after;
  };
  const Case cases[] = {
      {"left of the strip's middle", 600 + 50 + 60, false},
      {"right of the strip's middle", 600 + 50 + 150, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tab.hasStrip = false;
    tab.closeAsked = 0;
    driver.RunLater([&] {
      MoveTo(300, 300);
      MoveTo(c.screenX, 410);
    });
    // No button release is queued: the move onto the strip is enough to end the drag. The button
    // stays down for the second case, which therefore needs no new press.
    EXPECT_EQ(StartTabDrag(record), TabDropResult::kTakenByStrip);
    EXPECT_EQ(strip.index, 2);
    EXPECT_EQ(strip.after, c.after);
    EXPECT_EQ(tab.closeAsked, 1) << "the window the tab came from may close itself";
    EXPECT_EQ(factory.opened, 0);
  }
}

TEST_F(TabDragTest, ReleasingOverNoStripOpensANewWindowAndEscapeDoesNotCancel) {
  driver.RunLater([&] {
    MoveTo(300, 700);
    win::SendKeyInput(win::WM_KEYDOWN, win::VK_ESCAPE);
    // The drag must still follow the pointer after Escape, so the release is at another point than
    // the first move and the factory has to report 320,720.
    MoveTo(320, 720);
    win::SendMouseInput(nullptr, win::WM_LBUTTONUP, win::POINT{320, 720}, 0);
  });
  EXPECT_EQ(StartTabDrag(record), TabDropResult::kNewWindow);
  EXPECT_EQ(factory.opened, 1);
  EXPECT_EQ(factory.at.x, 320);
  EXPECT_EQ(factory.at.y, 720);
  EXPECT_EQ(strip.takes, 0);
}

TEST_F(TabDragTest, TheDropWindowShowsTheTabAsItWasAtThePress) {
  // The tab changes after the press: the picture does not follow during the drag.
  tab.element->SetAttribute("colorBkgnd", "#C03030");
  // Black is not the tab's colour, so the check at the end also fails if no drop window or picture
  // is found.
  win::COLORREF shown = 0;
  driver.RunLater([&] {
    MoveTo(300, 700);
    for (win::HWND h : win::GetTopLevelWindows())
      if (auto* drop = dynamic_cast<CDropWindow*>(SHostWnd::FromHwnd(h))) {
        auto* image = drop->FindChildByName2<SDropImage>("dropwindow");
        if (image && image->GetPicture())
          shown = static_cast<GfxRenderTarget*>(image->GetPicture())->Surface().GetPixel(20, 20);
      }
    win::SendMouseInput(nullptr, win::WM_LBUTTONUP, win::POINT{300, 700}, 0);
  });
  StartTabDrag(record);
  EXPECT_EQ(shown, win::RGB(0x30, 0x60, 0xC0));
}

// The display is told what the drop window is when the window is made: a see-through pop-up kept
// above the windows the tab passes over (a display cannot make a window it already manages into
// one afterwards).
TEST_F(TabDragTest, TheDropWindowIsMadeSeeThroughAndAboveTheOthers) {
  struct Recording : win::HeadlessBackend {
    std::map<win::HWND, win::DWORD> made;
    void OnCreate(win::HWND h) override { made[h] = static_cast<win::DWORD>(win::GetWindowLongPtr(h, win::GWL_EXSTYLE)); }
  };
  auto display = std::make_shared<Recording>();
  win::SetWindowBackend(display);
  bool found = false;
  win::DWORD made = 0;
  driver.RunLater([&] {
    MoveTo(300, 700);
    for (win::HWND h : win::GetTopLevelWindows())
      if (dynamic_cast<CDropWindow*>(SHostWnd::FromHwnd(h))) {
        found = true;
        // A window that OnCreate never saw gives 0 here, so both style checks would fail.
        made = display->made[h];
      }
    win::SendMouseInput(nullptr, win::WM_LBUTTONUP, win::POINT{300, 700}, 0);
  });
  StartTabDrag(record);
  // Comes before the ASSERT, which leaves the test on failure and would keep the recording display
  // in place for later tests.
  win::SetWindowBackend(nullptr);
  ASSERT_TRUE(found) << "no drop window during the drag";
  EXPECT_TRUE(made & win::WS_EX_TRANSPARENT) << "clicks would not pass through it";
  EXPECT_TRUE(made & win::WS_EX_TOPMOST) << "the windows it passes over would cover it";
}

}  // namespace
