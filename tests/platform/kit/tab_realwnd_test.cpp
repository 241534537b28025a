/*
 * Checks the tab controls and the elements that stand for native child windows, using opened host
 * windows and clicks sent by a test driver. The fixture opens a 300 by 200 window with three tabs;
 * its tests change the selection and read back events, rectangles and visibility. Native windows
 * come from a handler set on the application: it is called to create, initialise and destroy them,
 * while the layout decides where they sit. Two handlers play that part here, one counting calls
 * around a plain child window and one placing a whole host window there.
 */
#include <gtest/gtest.h>

#include "KitTestEnv.h"
#include "platform/kit/Events.h"
#include "platform/kit/TestDriver.h"
#include "platform/kit/controls/SRealWnd.h"
#include "platform/kit/controls/STabCtrl.h"
#include "platform/win/Window.h"

namespace kit {
namespace {

// The second tab starts selected, so the page with the realwnd starts hidden and has no native
// window until a test selects index 2.
class TabTest : public ::testing::Test {
 protected:
  // A fatal failure in here makes gtest skip the test body, so the tests may use tab without
  // checking it. TearDown still runs.
  void SetUp() override {
    test::FreshApp();
    ASSERT_NE(driver.Open(host), nullptr);
    tab = host.FindChildByName2<STabCtrl>("tb");
    ASSERT_NE(tab, nullptr);
  }
  void TearDown() override {
    // The window goes first, while the handler is still set, because closing it is what sends the
    // native windows back through OnRealWndDestroy.
    host.DestroyWindow();
    SApplication::Get().SetRealWndHandler(nullptr);
  }
  TestDriver driver;
  SHostWnd host{R"(<SOUI size="300,200"><root>
      <tabctrl name="tb" pos="0,0,-0,-0" tabHeight="30" curSel="1">
        <page name="p0" title="1_1"><text name="in0" pos="0,0,50,20"/></page>
        <page name="p1" id="101" title="Two"><button name="in1" pos="0,0,50,20"/></page>
        <page name="p2" id="102" title="Three"><realwnd name="rw" wndclass="XStatusWnd" wndname="status" pos="10,10,-10,-10"><params layout="XML_X" DBClickToChart="1"/></realwnd></page>
      </tabctrl></root></SOUI>)"};
  // Found in SetUp inside the host's element tree, so it is of use only while that tree stands.
  STabCtrl* tab = nullptr;
};

TEST_F(TabTest, StripClicksAndCodeSelectPagesAndReportTheChange) {
  EXPECT_EQ(tab->GetCurSel(), 1);
  EXPECT_TRUE(tab->GetPage(1)->IsVisible());
  EXPECT_FALSE(tab->GetPage(0)->IsVisible());
  // The strip takes the top 30 of the 200 pixels and leaves the page 170.
  EXPECT_EQ(tab->GetPage(1)->GetWindowRect(), CRect(0, 30, 300, 200));
  std::vector<std::pair<int, int>> changes;
  // Registered after the window has opened, so the starting selection is not in the list.
  host.OnEvent(EVT_TAB_SELCHANGED, "tb", [&](EventArgs* e) {
    auto* t = static_cast<EventTabSelChanged*>(e);
    changes.emplace_back(t->oldSel, t->newSel);
    return true;
  });
  driver.ClickAt(host, tab->GetItemRect(0).CenterPoint());
  EXPECT_EQ(tab->GetCurSel(), 0);
  // Id 102 is index 2 and p1 is index 1, so these two calls add {0, 2} and {2, 1} to the click's
  // {1, 0}. The repeated, out-of-range and unknown selections after them must add nothing.
  EXPECT_TRUE(tab->SetCurSelById(102));
  EXPECT_TRUE(tab->SetCurSel("p1"));
  EXPECT_TRUE(tab->SetCurSel(1)) << "selecting the current page succeeds quietly";
  EXPECT_FALSE(tab->SetCurSel(3));
  EXPECT_FALSE(tab->SetCurSel("nope"));
  std::vector<std::pair<int, int>> want = {{1, 0}, {0, 2}, {2, 1}};
  EXPECT_EQ(changes, want);
  // Only the shown page takes clicks.
  int clicks = 0;
  host.OnCommand("in1", [&] { ++clicks; });
  driver.Click(host.FindChildByName("in1"));
  EXPECT_EQ(clicks, 1);
}

TEST_F(TabTest, StripOnTheLeft) {
  EXPECT_EQ(tab->SetAttribute("tabAlign", "left"), S_OK);
  EXPECT_EQ(tab->SetAttribute("tabWidth", "60"), S_OK);
  host.UpdateLayout();
  // On the left the tabs stack downwards: the third starts at 2 * 30 = 60 and is 60 wide, and the
  // pages begin where the strip ends.
  EXPECT_EQ(tab->GetItemRect(2), CRect(0, 60, 60, 90));
  EXPECT_EQ(tab->GetPage(1)->GetWindowRect(), CRect(60, 0, 300, 200));
  driver.ClickAt(host, tab->GetItemRect(2).CenterPoint());
  EXPECT_EQ(tab->GetCurSel(), 2);
  EXPECT_EQ(tab->SetAttribute("tabAlign", "bottom-ish"), E_INVALIDARG);
}

TEST_F(TabTest, PagesFromXmlAndRemoval) {
  EXPECT_EQ(tab->InsertItem(R"(<page name="p3" title="New"><text name="in3"/></page>)"), 3);
  EXPECT_EQ(tab->GetItemCount(), 4);
  EXPECT_NE(host.FindChildByName("in3"), nullptr);
  // The tag is never closed, so this is not well-formed XML and the answer is -1 instead of an
  // index.
  EXPECT_EQ(tab->InsertItem(R"(<page name="pz")"), -1);
  // Taking out index 0 moves p1 from 1 to 0: the selection follows the page, not the number.
  EXPECT_TRUE(tab->RemoveItem(0));
  EXPECT_EQ(tab->GetCurSel(), 0) << "the selected page keeps being selected";
  EXPECT_EQ(tab->GetPage(0)->GetName(), "p1");
}

TEST(RelTabCtrl, PagesMoveInAndOutAsWindows) {
  test::FreshApp();
  SHostWnd host;
  ASSERT_TRUE(host.SetLayout(R"(<SOUI><root><reltabctrl name="tab_webpage" pos="0,0,-0,-0">
      <page id="5"/><page id="6"/><page id="5"/></reltabctrl></root></SOUI>)"));
  host.GetRoot()->Move(CRect(0, 0, 200, 100));
  auto* tab = host.FindChildByName2<SRelTabCtrl>("tab_webpage");
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(tab->FindPageById(5), 2) << "the last match, searching from the end";
  // An id that no page has gives 0, the same answer as a match on the first page.
  EXPECT_EQ(tab->FindPageById(9), 0);
  tab->SetCurSel(1);
  auto* page = new STabPage();
  page->SetID(7);
  ASSERT_TRUE(tab->InsertPage(page, 0));
  EXPECT_EQ(tab->GetCurSel(), 2) << "inserted before the current page";
  EXPECT_FALSE(page->IsVisible());
  host.UpdateLayout();
  EXPECT_EQ(page->GetWindowRect(), CRect()) << "hidden pages are not laid out";
  tab->SetCurSel(0);
  host.UpdateLayout();
  EXPECT_EQ(page->GetWindowRect(), CRect(0, 0, 200, 100));
  // Removal detaches the page without deleting it, so the pointer stays good for the checks below
  // and for the second container.
  ASSERT_TRUE(tab->RemovePage(page));
  EXPECT_EQ(page->GetParent(), nullptr);
  EXPECT_EQ(tab->GetCurSel(), 0) << "the removed page was current: the first shows";
  EXPECT_FALSE(tab->RemovePage(page));
  // The page lives on and can go into another container.
  SRelTabCtrl other;
  ASSERT_TRUE(other.InsertPage(page));
  EXPECT_EQ(other.GetCurSel(), 0);
  EXPECT_TRUE(page->IsVisible()) << "the only page of an empty container becomes current";
}

// Counts the calls and keeps what the element passed on, so a test can tell when the window was
// made and from which attributes.
class Handler : public IRealWndHandler {
 public:
  win::HWND OnRealWndCreate(SRealWnd* wnd) override {
    ++creates;
    cls = wnd->GetWndClass();
    layout = wnd->GetParams().attribute("layout").as_string();
    // The child starts with an empty rectangle; its size comes later from the element's layout.
    return win::CreateWindowEx(0, "Child", wnd->GetWndName(), win::WS_CHILD | win::WS_CLIPSIBLINGS | win::WS_CLIPCHILDREN,
                               0, 0, 0, 0, wnd->GetHostWnd()->GetHwnd());
  }
  // The comma operator counts the call and then yields false as the result.
  bool OnRealWndInit(SRealWnd*) override { return ++inits, false; }
  void OnRealWndDestroy(SRealWnd* wnd) override {
    ++destroys;
    // With false the call only reports the window and makes none: the "lazy" element further down
    // gives null this way.
    win::DestroyWindow(wnd->GetRealHwnd(false));
  }
  int creates = 0, inits = 0, destroys = 0;
  std::string cls, layout;
};

TEST_F(TabTest, RealWindowIsCreatedWhenItsPageFirstShowsAndFollowsTheElement) {
  auto handler = std::make_shared<Handler>();
  SApplication::Get().SetRealWndHandler(handler);
  auto* rw = host.FindChildByName2<SRealWnd>("rw");
  ASSERT_NE(rw, nullptr);
  host.UpdateLayout();
  EXPECT_EQ(handler->creates, 0) << "its page is hidden";
  tab->SetCurSel(2);
  host.UpdateLayout();
  ASSERT_EQ(handler->creates, 1);
  EXPECT_EQ(handler->inits, 1);
  EXPECT_EQ(handler->cls, "XStatusWnd");
  EXPECT_EQ(handler->layout, "XML_X");
  win::HWND h = rw->GetRealHwnd(false);
  ASSERT_TRUE(win::IsWindow(h));
  win::RECT rc;
  win::GetClientRect(h, &rc);
  // The page is 300 by 170 below the strip and the element keeps 10 pixels free on each side,
  // hence 280 by 150.
  EXPECT_EQ(rc.right, 280);
  EXPECT_EQ(rc.bottom, 150);
  EXPECT_TRUE(win::IsWindowVisible(h));
  tab->SetCurSel(0);
  host.UpdateLayout();
  EXPECT_FALSE(win::IsWindowVisible(h)) << "hidden with its page";
  // Closed here rather than left to TearDown, so that the destroy call can still be counted.
  host.DestroyWindow();
  EXPECT_EQ(handler->destroys, 1);
  EXPECT_FALSE(win::IsWindow(h));
}

// The program's panes are host windows of their own, created as native children through the
// handler; input reaches their elements like any other window's.
class PaneHandler : public IRealWndHandler {
 public:
  win::HWND OnRealWndCreate(SRealWnd* wnd) override {
    auto* pane = new SHostWnd(R"(<SOUI><root colorBkgnd="#EEEEEE"><button name="btn_in_pane" pos="5,5,@60,@24">go</button></root></SOUI>)");
    win::HWND h = pane->Create(wnd->GetHostWnd()->GetHwnd(), win::WS_CHILD | win::WS_CLIPSIBLINGS | win::WS_CLIPCHILDREN);
    // No element refers to the pane yet, so on failure it has to be deleted here.
    if (!h) {
      delete pane;
      return nullptr;
    }
    pane->GetRoot()->SetName(wnd->GetWndName());
    // The element carries the pane's pointer from here to OnRealWndDestroy, which takes it back
    // and deletes the pane.
    wnd->SetData(pane);
    return h;
  }
  bool OnRealWndInit(SRealWnd* wnd) override {
    // SendMessage returns only after the message has been handled, so the pane is initialised
    // before this call ends.
    win::SendMessage(wnd->GetRealHwnd(false), win::WM_INITDIALOG, 0, 0);
    return false;
  }
  void OnRealWndDestroy(SRealWnd* wnd) override {
    auto* pane = static_cast<SHostWnd*>(wnd->GetData());
    wnd->SetData(nullptr);
    delete pane;
  }
};

TEST(RealWnd, InitCreatesTheWindowWithTheHostEvenWhileHidden) {
  test::FreshApp();
  TestDriver driver;
  auto handler = std::make_shared<Handler>();
  SApplication::Get().SetRealWndHandler(handler);
  SHostWnd host(R"(<SOUI size="200,100"><root>
      <realwnd name="early" wndclass="XAlarmListWnd" init="1" visible="0" pos="0,0,50,50"/>
      <realwnd name="lazy" wndclass="XAlarmListWnd" visible="0" pos="0,0,50,50"/></root></SOUI>)");
  ASSERT_NE(driver.Open(host), nullptr);
  // Both elements are invisible and differ only in name and init="1", so that attribute accounts
  // for the single creation.
  EXPECT_EQ(handler->creates, 1);
  EXPECT_NE(host.FindChildByName2<SRealWnd>("early")->GetRealHwnd(false), nullptr);
  EXPECT_EQ(host.FindChildByName2<SRealWnd>("lazy")->GetRealHwnd(false), nullptr);
  EXPECT_FALSE(win::IsWindowVisible(host.FindChildByName2<SRealWnd>("early")->GetRealHwnd(false)));
  host.DestroyWindow();
  EXPECT_EQ(handler->destroys, 1);
  SApplication::Get().SetRealWndHandler(nullptr);
}

TEST_F(TabTest, PaneWindowsInsideALayoutTakeClicks) {
  SApplication::Get().SetRealWndHandler(std::make_shared<PaneHandler>());
  tab->SetCurSel(2);
  host.UpdateLayout();
  auto* rw = host.FindChildByName2<SRealWnd>("rw");
  auto* pane = static_cast<SHostWnd*>(rw->GetData());
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(pane->GetRoot()->GetName(), "status");
  int clicks = 0;
  pane->OnCommand("btn_in_pane", [&] { ++clicks; });
  driver.PumpUntilIdle();
  driver.Click(pane->FindChildByName("btn_in_pane"));
  EXPECT_EQ(clicks, 1);
  win::RECT rc;
  win::GetWindowRect(pane->GetHwnd(), &rc);
  win::RECT outer;
  win::GetWindowRect(host.GetHwnd(), &outer);
  // Taking the difference makes the check independent of where the host stands on the screen.
  EXPECT_EQ(rc.left - outer.left, 10);
  EXPECT_EQ(rc.top - outer.top, 40) << "below the 30 px strip, 10 px into the page";
}

}  // namespace
}  // namespace kit
