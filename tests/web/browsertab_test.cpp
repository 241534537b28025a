/*
 * Exercises the tab strip both through its own methods and through mouse input sent to the host
 * window. The fixture turns the strip's notifications into short strings in one list, so a test
 * can compare their content and order at once. Animations advance only when the driver moves time
 * on, so tests that read tab rectangles first let the strip settle or step to a chosen moment.
 */
#include <string>
#include <vector>

#include "WebTestEnv.h"
#include "platform/kit/SHostWnd.h"
#include "web/SBrowserTabCtrl.h"

namespace web::test {
namespace {

// A 700-pixel strip with a 30-pixel new-tab button, tabs of 200.
constexpr const char* kStrip = R"(<SOUI size="700,40"><root>
  <BrowserTabCtrl name="strip" pos="0,0,@700,@30" tabDesiredSize="200">
    <tabStyle colorBkgnd="#DDDDDD"/>
    <titleStyle pos="8,0,-24,-0"/>
    <closeBtnStyle pos="-20,|-6,@12,@12" text="x"/>
    <newBtnStyle width="30" height="30" text="+"/>
    <tabs/>
  </BrowserTabCtrl></root></SOUI>)";

class BrowserTabTest : public WebTest {
 protected:
  // The base set-up comes first because it creates the driver that opens the host; the strip can
  // be looked up only after that.
  void SetUp() override {
    WebTest::SetUp();
    driver->Open(host);
    strip = host.FindChildByName2<kit::SBrowserTabCtrl>("strip");
    ASSERT_NE(strip, nullptr);
    strip->SubscribeEvent(kit::EVT_BROWSER_TAB_NEW, [this](kit::EventArgs* e) {
      auto* evt = static_cast<kit::EventBrowserTabNew*>(e);
      events.push_back("new " + std::to_string(evt->position));
      return true;
    });
    strip->SubscribeEvent(kit::EVT_BROWSER_TAB_CLOSE, [this](kit::EventArgs* e) {
      auto* evt = static_cast<kit::EventBrowserTabClose*>(e);
      // Looks the id up while the event is being delivered, so the text records whether the strip
      // had already dropped the tab by then.
      events.push_back("close " + std::to_string(evt->position) + " id " + std::to_string(evt->id) +
                       (strip->IndexOfId(evt->id) < 0 ? " gone" : " still there"));
      return true;
    });
    strip->SubscribeEvent(kit::EVT_BROWSER_TAB_SELCHANGED, [this](kit::EventArgs* e) {
      auto* evt = static_cast<kit::EventBrowserTabSelChanged*>(e);
      events.push_back("sel " + std::to_string(evt->oldSel) + ">" + std::to_string(evt->newSel));
      return true;
    });
  }
  // The host goes first, while the driver that opened it still exists; the base class then pumps
  // what is left and resets the driver.
  void TearDown() override {
    host.DestroyWindow();
    WebTest::TearDown();
  }
  // Selects none of the new tabs, so tests start from selection -1. Titles restart at T0 on each
  // call and may repeat; tell tabs apart by id.
  void Add(int n) {
    for (int i = 0; i < n; ++i) strip->InsertTab(L"T" + std::to_wstring(i), L"https://x.example/", -1, true, false);
  }
  // Longer than the 200 ms a tab move lasts, so rectangles read afterwards are final.
  void Settle() { driver->Advance(std::chrono::milliseconds(300)); }
  std::vector<int> Widths() const {
    std::vector<int> w;
    for (int i = 0; i < strip->GetTabCount(); ++i) w.push_back(strip->GetTab(i)->GetWindowRect().Width());
    return w;
  }

  kit::SHostWnd host{kStrip};
  kit::SBrowserTabCtrl* strip = nullptr;
  std::vector<std::string> events;
};

TEST_F(BrowserTabTest, TabsShareTheStripWhenTheyDoNotFit) {
  Add(2);
  Settle();
  EXPECT_EQ(Widths(), (std::vector<int>{200, 200}));
  // Two tabs of 200 end at 400, and the button is expected one pixel beyond them.
  EXPECT_EQ(strip->GetNewTabButton()->GetWindowRect().left, 401);
  Add(3);
  Settle();
  // Five tabs would want 5 * 200 = 1000 pixels but only 670 are left beside the button, so they
  // shrink below the desired size.
  EXPECT_EQ(Widths(), (std::vector<int>(5, 134)));  // (700 - 30) / 5
  EXPECT_EQ(strip->GetTab(4)->GetWindowRect().left, 4 * 134);
}

TEST_F(BrowserTabTest, InsertingShiftsTheTabsAfterIt) {
  Add(3);
  // Ids are taken before the insertion because positions change: the tabs at 1 and 2 must be found
  // at 2 and 3.
  const int id1 = strip->GetTabId(1), id2 = strip->GetTabId(2);
  events.clear();
  strip->InsertTab(L"new", L"https://y.example/", 1, true, true);
  EXPECT_EQ(strip->IndexOfId(id1), 2);
  EXPECT_EQ(strip->IndexOfId(id2), 3);
  // The insertion is reported before the selection it causes, and the old selection is -1 because
  // Add selects nothing.
  EXPECT_EQ(events, (std::vector<std::string>{"new 1", "sel -1>1"}));
  EXPECT_EQ(strip->GetTab(1)->GetTitle(), L"new");
}

TEST_F(BrowserTabTest, RemovingTheSelectedTabSelectsItsNeighbour) {
  Add(4);
  strip->SetCurSel(0);
  events.clear();
  strip->RemoveTab(strip->GetTab(0), true);
  EXPECT_EQ(strip->GetCurSel(), 0);
  strip->SetCurSel(2);
  strip->RemoveTab(strip->GetTab(2), true);
  EXPECT_EQ(strip->GetCurSel(), 1);
  // Removing selected tab 0 of four selects the one that moves into position 0. Then 2, the last
  // of three, is selected and removed, and with nothing after it the selection falls back to 1.
  // Both removals report -1 as the old selection, since the tab that held it no longer exists.
  EXPECT_EQ(events, (std::vector<std::string>{"sel -1>0", "sel 0>2", "sel -1>1"}));
  // Removing a tab that is not selected leaves the selection where it is.
  strip->RemoveTab(strip->GetTab(0), true);
  // The same tab stays selected; its position drops from 1 to 0 because the tab before it went.
  EXPECT_EQ(strip->GetCurSel(), 0);
  EXPECT_EQ(strip->GetTabCount(), 1);
}

TEST_F(BrowserTabTest, TheCloseButtonReportsTheTabAfterItIsGone) {
  Add(3);
  Settle();
  const int id = strip->GetTabId(1);
  events.clear();
  kit::SWindow* close = strip->GetTab(1)->FindChildByName("closeBtn");
  ASSERT_NE(close, nullptr);
  driver->Click(close);
  driver->PumpUntilIdle();
  ASSERT_FALSE(events.empty());
  // Only the last event is compared, so others may precede it. The position is the one the tab
  // held before it was removed.
  EXPECT_EQ(events.back(), "close 1 id " + std::to_string(id) + " gone");
  EXPECT_EQ(strip->GetTabCount(), 2);
}

TEST_F(BrowserTabTest, IdentitiesAreUniqueAndUnknownOnesFindNothing) {
  Add(3);
  EXPECT_NE(strip->GetTabId(0), strip->GetTabId(1));
  // Real ids are above zero, which leaves 0 free as the answer for positions outside the strip,
  // here one past either end.
  EXPECT_GT(strip->GetTabId(0), 0);
  EXPECT_EQ(strip->GetTabId(3), 0);
  EXPECT_EQ(strip->GetTabId(-1), 0);
  EXPECT_EQ(strip->IndexOfId(987654), -1);
  EXPECT_FALSE(strip->SetTabTitle(987654, L"x"));
  EXPECT_EQ(strip->SetCurSel(5), 3) << "a position beyond the strip changed the selection";
  strip->CloseTab(7);
  EXPECT_EQ(strip->GetTabCount(), 3);
}

TEST_F(BrowserTabTest, AMoveStartedDuringAnotherContinuesFromWhereTheTabIs) {
  Add(1);
  Settle();
  kit::SBrowserTab* tab = strip->GetTab(0);
  tab->MoveTo(kit::CRect(400, 0, 600, 30));
  driver->Advance(std::chrono::milliseconds(100));
  // Halfway through the first move the tab is between 0 and 400; the second move has to start from
  // this rectangle.
  const kit::CRect half = tab->GetWindowRect();
  EXPECT_GT(half.left, 0);
  EXPECT_LT(half.left, 400);
  tab->MoveTo(kit::CRect(0, 0, 200, 30));
  driver->Advance(std::chrono::milliseconds(20));
  EXPECT_LE(tab->GetWindowRect().left, half.left) << "the second move jumped";
  EXPECT_GT(tab->GetWindowRect().left, 0);
  driver->Advance(std::chrono::milliseconds(150));
  // 170 ms into the second move but 270 ms after the first began: still moving proves that the
  // second has its own full duration. Another 100 ms takes it past 200.
  EXPECT_TRUE(tab->IsMoving()) << "the second move did not last 200 ms";
  driver->Advance(std::chrono::milliseconds(100));
  EXPECT_FALSE(tab->IsMoving());
  EXPECT_EQ(tab->GetWindowRect(), kit::CRect(0, 0, 200, 30));
}

TEST_F(BrowserTabTest, DraggingATabPastItsNeighbourSwapsThem) {
  Add(3);
  Settle();
  const int dragged = strip->GetTabId(0), neighbour = strip->GetTabId(1);
  const kit::CPoint start(100, 15);
  host.SendMessageToSelf(win::WM_LBUTTONDOWN, win::MK_LBUTTON, win::MAKELPARAM(start.x, start.y));
  // The pointer travels in steps of 20 from 100 to 320, 220 pixels in all and so more than one tab
  // width of 200.
  for (int x = 120; x <= 320; x += 20)
    host.SendMessageToSelf(win::WM_MOUSEMOVE, win::MK_LBUTTON, win::MAKELPARAM(x, 15));
  host.SendMessageToSelf(win::WM_LBUTTONUP, 0, win::MAKELPARAM(320, 15));
  Settle();
  EXPECT_EQ(strip->IndexOfId(dragged), 1);
  EXPECT_EQ(strip->IndexOfId(neighbour), 0);
  EXPECT_EQ(strip->GetTab(1)->GetWindowRect().left, 200) << "the dragged tab did not slide into its slot";
  // Nothing was selected before the press, so this selection comes from the drag and has followed
  // the tab to its new position.
  EXPECT_EQ(strip->GetCurSel(), 1) << "the dragged tab should stay selected";
}

}  // namespace
}  // namespace web::test
