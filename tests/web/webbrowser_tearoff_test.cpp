// Tearing a browser tab off its strip with the mouse: dropped on another browser's strip it moves
// there with its page (the same pane and the page in it, not loaded again); released where no
// strip is, it opens in a window of its own, which closes once its last tab has gone; with
// nowhere to go it returns to its place.
#include <memory>
#include <string>

#include "WebRealWnds.h"
#include "WebTestEnv.h"
#include "ctrls/CtrlsRegistry.h"
#include "platform/kit/controls/SRealWnd.h"
#include "platform/kit/controls/STabCtrl.h"
#include "platform/win/Input.h"
#include "tests/support/ReferenceShot.h"
#include "web/SBrowserTabCtrl.h"
#include "web/SMBWebView.h"
#include "web/XWebBrowser.h"
#include "web/XWebView.h"

namespace web::test {
namespace {

constexpr const char* kHost =
    R"(<SOUI size="900,600"><root><realwnd name="web_view_1" pos="0,0,-0,-0" wndclass="XWebBrowser" init="1"/></root></SOUI>)";

class BrowserTearOffTest : public WebTest {
 protected:
  void SetUp() override {
    WebTest::SetUp();
    RegisterCtrls();
    kit::SApplication::Get().SetRealWndHandler(std::make_shared<WebRealWnds>());
    left = OpenBrowser(leftHost, 0);
    right = OpenBrowser(rightHost, 1000);
  }
  void TearDown() override {
    for (win::HWND h : win::GetTopLevelWindows())
      if (auto* b = dynamic_cast<XWebBrowser*>(kit::SHostWnd::FromHwnd(h)); b && b->IsTornOff()) win::DestroyWindow(h);
    leftHost.DestroyWindow();
    rightHost.DestroyWindow();
    WebTest::TearDown();
  }
  XWebBrowser* OpenBrowser(kit::SHostWnd& host, int x) {
    driver->Open(host);
    win::SetWindowPos(host.GetHwnd(), nullptr, x, 0, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER);
    auto* real = host.FindChildByName2<kit::SRealWnd>("web_view_1");
    if (!real || !real->GetRealHwnd(true)) return nullptr;
    return static_cast<XWebBrowser*>(real->GetData());
  }
  static win::POINT ScreenCenter(XWebBrowser* browser, kit::SWindow* wnd) {
    const kit::CPoint c = wnd->GetWindowRect().CenterPoint();
    win::POINT pt{c.x, c.y};
    win::ClientToScreen(browser->GetHwnd(), &pt);
    return pt;
  }
  // Presses on the tab, pulls it down out of its strip and, once the drag runs, goes to `to`
  // (and lets go there when asked).
  void DragTab(XWebBrowser* from, int position, win::POINT to, bool release) {
    driver->Advance(std::chrono::milliseconds(300));  // the tabs have slid into their places
    driver->PumpUntilIdle();
    const win::POINT at = ScreenCenter(from, from->GetTabs()->GetTab(position));
    win::SendMouseInput(from->GetHwnd(), win::WM_LBUTTONDOWN, at, win::MK_LBUTTON);
    driver->PumpUntilIdle();
    win::SendMouseInput(nullptr, win::WM_MOUSEMOVE, win::POINT{at.x, at.y + 120}, win::MK_LBUTTON);
    driver->RunWhenIdle([to, release] {
      win::SendMouseInput(nullptr, win::WM_MOUSEMOVE, to, win::MK_LBUTTON);
      if (release) win::SendMouseInput(nullptr, win::WM_LBUTTONUP, to, 0);
    });
    driver->PumpUntilIdle();
    win::SendMouseInput(nullptr, win::WM_LBUTTONUP, to, 0);
    driver->PumpUntilIdle();
  }
  static std::string LastLoad(XWebBrowser* browser, int id) {
    XWebView* pane = browser->PaneOf(id);
    HeadlessWebView* page = pane && pane->GetWebView() ? Page(pane->GetWebView()->GetWebViewHandle()) : nullptr;
    return page && !page->Loads().empty() ? page->Loads().back() : std::string("<no page>");
  }
  // A pane is known by its window: one made anew may be given the old one's address.
  static win::HWND WindowOf(XWebView* pane) { return pane ? pane->GetHwnd() : nullptr; }
  static XWebBrowser* TornOffWindow() {
    for (win::HWND h : win::GetTopLevelWindows())
      if (auto* b = dynamic_cast<XWebBrowser*>(kit::SHostWnd::FromHwnd(h)); b && b->IsTornOff()) return b;
    return nullptr;
  }

  kit::SHostWnd leftHost{kHost}, rightHost{kHost};
  XWebBrowser* left = nullptr;
  XWebBrowser* right = nullptr;
};

constexpr const char* kA = "https://www.dravik.example/a";

TEST_F(BrowserTearOffTest, ATabDroppedOnAnotherStripMovesThereWithItsPage) {
  ASSERT_TRUE(left && right);
  left->OpenUrl("https://www.dravik.example/start");
  left->OpenUrlInTab(kA);
  right->OpenUrl("https://www.dravik.example/other");
  const int id = left->GetTabs()->GetTabId(1);
  XWebView* pane = left->PaneOf(id);
  ASSERT_NE(pane, nullptr);
  const win::HWND paneWnd = pane->GetHwnd();
  web::WebView* view = pane->GetWebView()->GetWebViewHandle();
  const size_t loads = Page(view)->Loads().size();

  DragTab(left, 1, ScreenCenter(right, right->GetTabs()), false);

  ASSERT_EQ(right->GetTabs()->GetTabCount(), 2) << "the other strip did not take the tab";
  EXPECT_GE(right->GetTabs()->IndexOfId(id), 0);
  EXPECT_EQ(right->ShownTabId(), id) << "the moved tab is the one shown";
  ASSERT_EQ(WindowOf(right->PaneOf(id)), paneWnd) << "the page was made anew";
  EXPECT_EQ(pane->GetWebView()->GetWebViewHandle(), view) << "the page's view was made anew";
  EXPECT_EQ(Page(view)->Loads().size(), loads) << "the moved page was loaded again";
  EXPECT_EQ(win::GetParent(pane->GetHwnd()), right->GetHwnd()) << "the pane stayed in the other window";
  EXPECT_TRUE(win::IsWindowVisible(pane->GetHwnd()));
  EXPECT_EQ(LastLoad(right, id).rfind(kA, 0), 0u) << LastLoad(right, id);

  EXPECT_EQ(right->GetPages()->GetItemCount(), 2);
  EXPECT_EQ(left->GetTabs()->GetTabCount(), 1);
  EXPECT_EQ(left->GetPages()->GetItemCount(), 1) << "the page stayed behind";
  EXPECT_EQ(left->ShownTabId(), left->GetTabs()->GetTabId(0));
  EXPECT_EQ(TornOffWindow(), nullptr);

  // Each browser knows where the address is now.
  right->OpenUrlInTab(kA);
  EXPECT_EQ(right->GetTabs()->GetTabCount(), 2) << "the moved tab's address opened a second tab";
  left->OpenUrlInTab(kA);
  EXPECT_EQ(left->GetTabs()->GetTabCount(), 2);

  // The page answers to the browser it is in now: its links open tabs there.
  Page(view)->SendQuery(0, R"({"type":"openNewTab","data":{"url":"https://www.dravik.example/c"}})");
  EXPECT_EQ(right->GetTabs()->GetTabCount(), 3);
  EXPECT_EQ(left->GetTabs()->GetTabCount(), 2);
}

TEST_F(BrowserTearOffTest, ATabReleasedAwayFromEveryStripGetsAWindowOfItsOwnUntilItGoesBack) {
  ASSERT_TRUE(left && right);
  left->OpenUrl("https://www.dravik.example/start");
  left->OpenUrlInTab(kA);
  const int id = left->GetTabs()->GetTabId(1);
  XWebView* pane = left->PaneOf(id);
  ASSERT_NE(pane, nullptr);
  const win::HWND paneWnd = pane->GetHwnd();
  const size_t loads = Page(pane->GetWebView()->GetWebViewHandle())->Loads().size();

  // Released where the whole window fits on the screen: it opens there, its corner at the pointer.
  DragTab(left, 1, win::POINT{400, 300}, true);

  XWebBrowser* torn = TornOffWindow();
  ASSERT_NE(torn, nullptr) << "no window opened for the tab";
  const win::HWND tornHwnd = torn->GetHwnd();
  EXPECT_TRUE(win::IsWindowVisible(tornHwnd));
  win::RECT rc{};
  win::GetWindowRect(tornHwnd, &rc);
  EXPECT_EQ(rc.left, 400);
  EXPECT_EQ(rc.top, 300);
  ASSERT_EQ(torn->GetTabs()->GetTabCount(), 1);
  EXPECT_EQ(torn->GetTabs()->GetTabId(0), id);
  EXPECT_EQ(LastLoad(torn, id).rfind(kA, 0), 0u) << LastLoad(torn, id);
  EXPECT_EQ(WindowOf(torn->PaneOf(id)), paneWnd) << "the page was made anew in its own window";
  EXPECT_EQ(left->GetTabs()->GetTabCount(), 1);

  // Back onto the strip it came from: the window it had is not needed any more.
  DragTab(torn, 0, ScreenCenter(left, left->GetTabs()), false);
  EXPECT_FALSE(win::IsWindow(tornHwnd)) << "the emptied window stayed";
  ASSERT_EQ(left->GetTabs()->GetTabCount(), 2);
  EXPECT_EQ(left->ShownTabId(), id);
  EXPECT_EQ(WindowOf(left->PaneOf(id)), paneWnd) << "the page did not survive its window";
  EXPECT_EQ(Page(pane->GetWebView()->GetWebViewHandle())->Loads().size(), loads) << "the page was loaded again";
  EXPECT_EQ(LastLoad(left, id).rfind(kA, 0), 0u) << LastLoad(left, id);
}

// A window of its own hears of a switch of theme as every window does, but no broadcast: its
// pages are asked again in the new theme as the main window's are, each at its own address.
TEST_F(BrowserTearOffTest, ATornOffWindowsPagesFollowASwitchOfTheme) {
  ASSERT_TRUE(left && right);
  left->OpenUrl("https://www.dravik.example/start");
  left->OpenUrlInTab(kA);
  const int id = left->GetTabs()->GetTabId(1);
  DragTab(left, 1, win::POINT{400, 300}, true);
  XWebBrowser* torn = TornOffWindow();
  ASSERT_NE(torn, nullptr);
  for (const char* param : {"theme=0", "theme=1"}) {
    SCOPED_TRACE(param);
    theme = param;
    kit::SApplication::Get().NotifyThemeChanged();
    driver->PumpUntilIdle();
    const std::string shown = LastLoad(torn, id);
    EXPECT_EQ(shown.rfind(kA, 0), 0u) << shown;
    EXPECT_TRUE(shown.ends_with(param)) << "the page stays in the old theme: " << shown;
  }
}

TEST_F(BrowserTearOffTest, ATornOffWindowClosesWithItsLastTabEvenTheStartTab) {
  ASSERT_TRUE(left && right);
  left->OpenUrl("https://www.dravik.example/start");
  left->OpenUrlInTab(kA);
  ASSERT_FALSE(left->GetTabs()->GetTab(0)->IsClosable());
  DragTab(left, 0, win::POINT{400, 300}, true);
  XWebBrowser* torn = TornOffWindow();
  ASSERT_NE(torn, nullptr);
  const win::HWND tornHwnd = torn->GetHwnd();
  kit::SWindow* close = torn->GetTabs()->GetTab(0)->FindChildByName("closeBtn");
  ASSERT_NE(close, nullptr) << "a window of its own that no tab can close";
  driver->Click(close);
  driver->PumpUntilIdle();
  EXPECT_FALSE(win::IsWindow(tornHwnd)) << "an empty window stayed on the screen";
}

// Looks like the program's other windows in either theme: a caption with the program's name
// and a close button, and a border, around the strip; the close button closes it with its tabs.
TEST_F(BrowserTearOffTest, ATornOffWindowHasTheProgramsCaptionAndBorder) {
  ASSERT_TRUE(left && right);
  kit::SApplication::Get().SetLanguage("en");
  left->OpenUrl("https://www.dravik.example/start");
  for (const char* theme : {"black", "white"}) {
    SCOPED_TRACE(theme);
    ASSERT_TRUE(kit::SApplication::Get().SetTheme(std::string(DRAVIK_SOURCE_DIR) + "/theme/" + theme));
    left->OpenUrlInTab(kA);
    DragTab(left, 1, win::POINT{400, 300}, true);
    XWebBrowser* torn = TornOffWindow();
    ASSERT_NE(torn, nullptr);
    const win::HWND tornHwnd = torn->GetHwnd();
    driver->Advance(std::chrono::milliseconds(300));
    driver->PumpUntilIdle();

    kit::SWindow* caption = torn->FindChildByName("msgCaption");
    kit::SWindow* close = torn->FindChildByName("btn_close");
    ASSERT_TRUE(caption && close);
    EXPECT_EQ(caption->GetWindowText(), L"Dravik Speed");
    EXPECT_GE(torn->GetTabs()->GetWindowRect().top, caption->GetWindowRect().bottom) << "the strip under the caption";
    testsupport::ExpectLooksLikeReference(*torn, "web", std::string("torn_off_") + theme + ".png");

    driver->Click(close);
    driver->PumpUntilIdle();
    EXPECT_FALSE(win::IsWindow(tornHwnd)) << "the close button left the window";
    EXPECT_EQ(TornOffWindow(), nullptr);
  }
}

TEST_F(BrowserTearOffTest, ATabWithNowhereToGoReturnsToItsPlace) {
  ASSERT_TRUE(left && right);
  left->OpenUrl("https://www.dravik.example/start");
  left->OpenUrlInTab(kA);
  left->OpenUrlInTab("https://www.dravik.example/b");
  const int id = left->GetTabs()->GetTabId(1);
  const win::HWND paneWnd = WindowOf(left->PaneOf(id));
  ASSERT_NE(paneWnd, nullptr);
  left->GetTabs()->SetTearOffHandler(nullptr);

  DragTab(left, 1, win::POINT{400, 300}, true);

  EXPECT_EQ(TornOffWindow(), nullptr);
  ASSERT_EQ(left->GetTabs()->GetTabCount(), 3) << "the tab was lost";
  EXPECT_EQ(left->GetTabs()->IndexOfId(id), 1) << "the tab came back elsewhere";
  EXPECT_EQ(WindowOf(left->PaneOf(id)), paneWnd) << "its page was made anew";
  left->OpenUrlInTab(kA);
  EXPECT_EQ(left->GetTabs()->GetTabCount(), 3) << "the browser forgot the tab's address";
}

}  // namespace
}  // namespace web::test
