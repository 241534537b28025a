/*
 * Drives one XWebBrowser inside a host window and checks that its tab strip and its page container
 * stay in step. Addresses go in through OpenUrl, OpenUrlInTab or messages from a page; the results
 * are read back from the strip, the shown tab's id and the loads each headless page recorded. Tabs
 * are matched to pages by id, because positions shift when tabs are inserted or closed.
 */
#include <memory>
#include <string>
#include <vector>

#include "WebRealWnds.h"
#include "WebTestEnv.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SRealWnd.h"
#include "platform/kit/controls/STabCtrl.h"
#include "web/SBrowserTabCtrl.h"
#include "web/SMBWebView.h"
#include "web/XWebBrowser.h"
#include "web/XWebView.h"

namespace web::test {
namespace {


constexpr const char* kBrowserHost =
    R"(<SOUI size="900,600"><root><realwnd name="web_view_1" pos="0,0,-0,-0" wndclass="XWebBrowser" init="1"/></root></SOUI>)";

class WebBrowserTest : public WebTest {
 protected:
  // The window handler is registered before the host opens, so it is in place when the realwnd
  // element needs its XWebBrowser. A failed ASSERT here keeps the test body from running, so the
  // tests use browser without checking it.
  void SetUp() override {
    WebTest::SetUp();
    kit::SApplication::Get().SetRealWndHandler(std::make_shared<WebRealWnds>());
    driver->Open(host);
    auto* real = host.FindChildByName2<kit::SRealWnd>("web_view_1");
    ASSERT_NE(real, nullptr);
    real->GetRealHwnd(true);
    browser = static_cast<XWebBrowser*>(real->GetData());
    ASSERT_NE(browser, nullptr);
    ASSERT_NE(browser->GetTabs(), nullptr);
    ASSERT_NE(browser->GetPages(), nullptr);
  }
  void TearDown() override {
    host.DestroyWindow();
    WebTest::TearDown();
  }
  kit::SBrowserTabCtrl* Tabs() { return browser->GetTabs(); }
  // Goes from position to tab id to pane to headless page, and gives null when the id has no pane.
  // Look the page up again after tabs open or close, since the same position may then mean another
  // tab.
  HeadlessWebView* PageOfTab(int position) {
    XWebView* pane = browser->PaneOf(Tabs()->GetTabId(position));
    return pane ? Page(pane->GetWebView()->GetWebViewHandle()) : nullptr;
  }
  // The tab whose page the container shows now.
  int ShownPosition() { return Tabs()->IndexOfId(browser->ShownTabId()); }

  kit::SHostWnd host{kBrowserHost};
  // Taken from the realwnd's data in SetUp; the fixture doesn't delete it.
  XWebBrowser* browser = nullptr;
};

TEST_F(WebBrowserTest, TheStartAddressOpensOneFixedTab) {
  browser->OpenUrl("https://www.dravik.example/welfare");
  browser->OpenUrl("https://www.dravik.example/welfare");
  ASSERT_EQ(Tabs()->GetTabCount(), 1);
  EXPECT_FALSE(Tabs()->GetTab(0)->IsClosable());
  EXPECT_EQ(Tabs()->GetTab(0)->GetTitle(), L"Dravik Speed");
  ASSERT_NE(PageOfTab(0), nullptr);
  EXPECT_EQ(PageOfTab(0)->Loads().back(),
            "https://www.dravik.example/welfare?language=en-US&tradeToken=T0K&uuid=U1&v=1.1.2&theme=1");
}

TEST_F(WebBrowserTest, PagesOpenTabsAndFindThemAgain) {
  browser->OpenUrl("https://www.dravik.example/welfare");
  driver->PumpUntilIdle();
  // The type is in capitals here and in mixed case below; both must open the tab.
  PageOfTab(0)->SendQuery(0, R"({"type":"OPENNEWTAB","data":{"url":"https://www.dravik.example/task"}})");
  ASSERT_EQ(Tabs()->GetTabCount(), 2);
  EXPECT_EQ(Tabs()->GetCurSel(), 1);
  EXPECT_EQ(ShownPosition(), 1);
  // Leaves the task tab first, so that the selection returning to 1 proves the existing tab was
  // found and shown.
  Tabs()->SetCurSel(0);
  PageOfTab(0)->SendQuery(0, R"({"type":"openNewTab","data":{"url":"https://www.dravik.example/task"}})");
  EXPECT_EQ(Tabs()->GetTabCount(), 2) << "the same address opened a second tab";
  EXPECT_EQ(Tabs()->GetCurSel(), 1);

  // A link that wants a new window opens a tab, which takes the page's title later.
  EXPECT_EQ(PageOfTab(1)->RequestNewWindow("https://www.dravik.example/news"), nullptr);
  ASSERT_EQ(Tabs()->GetTabCount(), 3);
  EXPECT_EQ(Tabs()->GetTab(2)->GetTitle(), L"Dravik Speed");
  PageOfTab(2)->SetPageTitle("News");
  EXPECT_EQ(Tabs()->GetTab(2)->GetTitle(), L"News");
  EXPECT_EQ(Tabs()->GetTab(1)->GetTitle(), L"Dravik Speed");
}

TEST_F(WebBrowserTest, EveryTabShowsItsOwnPageWhateverItsPosition) {
  browser->OpenUrlInTab("https://www.dravik.example/a");
  browser->OpenUrlInTab("https://www.dravik.example/b");
  // The start tab goes in front of the others.
  browser->OpenUrl("https://www.dravik.example/start");
  ASSERT_EQ(Tabs()->GetTabCount(), 3);
  // Pages were made in the order a, b, start, but the tabs stand as start, a, b, so using a
  // position as a page index would show the wrong page. The final 0 checks a return to a tab
  // already visited.
  for (int position : {0, 1, 2, 0}) {
    Tabs()->SetCurSel(position);
    EXPECT_EQ(browser->ShownTabId(), Tabs()->GetTabId(position)) << "tab " << position << " shows another page";
  }
  // rfind from position 0 is a prefix test; parameters are appended to the address, so the whole
  // strings would differ.
  EXPECT_EQ(PageOfTab(0)->Loads().back().rfind("https://www.dravik.example/start", 0), 0u);
}

TEST_F(WebBrowserTest, ClosingATabReturnsToTheTabItWasOpenedFrom) {
  browser->OpenUrl("https://www.dravik.example/start");
  browser->OpenUrlInTab("https://www.dravik.example/a");  // opened while the start tab showed
  Tabs()->SetCurSel(1);
  browser->OpenUrlInTab("https://www.dravik.example/b");  // opened from a
  // Visiting the start tab before b makes it the last one shown before b, so going back to a
  // proves that the opener counts, not the most recent tab.
  Tabs()->SetCurSel(0);
  const int a = Tabs()->GetTabId(1);
  Tabs()->SetCurSel(2);
  driver->Click(Tabs()->GetTab(2)->FindChildByName("closeBtn"));
  driver->PumpUntilIdle();
  ASSERT_EQ(Tabs()->GetTabCount(), 2);
  EXPECT_EQ(Tabs()->GetCurSel(), Tabs()->IndexOfId(a));
  EXPECT_EQ(browser->ShownTabId(), a);
  EXPECT_EQ(browser->GetPages()->GetItemCount(), 2) << "the closed tab's page stayed";
  // Its address opens a new tab again.
  browser->OpenUrlInTab("https://www.dravik.example/b");
  EXPECT_EQ(Tabs()->GetTabCount(), 3);
}

TEST_F(WebBrowserTest, AnUnknownTabClosesNoPage) {
  browser->OpenUrl("https://www.dravik.example/start");
  browser->OpenUrlInTab("https://www.dravik.example/a");
  // Fires the close event directly with an id that no tab has; both pages must remain.
  kit::EventBrowserTabClose evt(Tabs(), nullptr, 0, 424242);
  Tabs()->FireEvent(evt);
  EXPECT_EQ(browser->GetPages()->GetItemCount(), 2);
}

TEST_F(WebBrowserTest, InAppLinksLeaveThroughTheMainWindow) {
  browser->OpenUrl("https://www.dravik.example/start");
  // The navigation is refused in the page and the link travels as a posted message, so the queue
  // is pumped before Links() is read.
  EXPECT_FALSE(PageOfTab(0)->Navigate("zerkit://deposit"));
  driver->PumpUntilIdle();
  EXPECT_EQ(Links(), std::vector<std::string>{"deposit"});
  EXPECT_EQ(posted.back().lp, reinterpret_cast<win::LPARAM>(browser));
}

TEST_F(WebBrowserTest, AThemeChangeRequestsEveryPageAgain) {
  browser->OpenUrl("https://www.dravik.example/start");
  browser->OpenUrlInTab("https://www.dravik.example/a");
  driver->PumpUntilIdle();
  // Set before the message is sent, as the pages' new addresses are built from it.
  theme = "theme=0";
  win::SendMessage(browser->GetHwnd(), WM_THEME_CHANGED, 0, 0);
  for (int i = 0; i < 2; ++i) {
    const std::string last = PageOfTab(i)->Loads().back();
    EXPECT_NE(last.find("theme=0"), std::string::npos) << last;
    // The old value must be gone as well: the parameter is replaced, not added a second time.
    EXPECT_EQ(last.find("theme=1"), std::string::npos) << last;
  }
  // Nothing changed: nothing is requested.
  const size_t loads = PageOfTab(0)->Loads().size();
  win::SendMessage(browser->GetHwnd(), WM_THEME_CHANGED, 0, 0);
  EXPECT_EQ(PageOfTab(0)->Loads().size(), loads);
}

TEST_F(WebBrowserTest, ShowingAPageAsksItForItsPopUp) {
  browser->OpenUrl("https://www.dravik.example/start");
  browser->OpenUrlInTab("https://www.dravik.example/a");
  driver->PumpUntilIdle();
  Tabs()->SetCurSel(0);
  ASSERT_FALSE(PageOfTab(0)->Scripts().empty());
  // The catch keeps a page that doesn't define the function from raising an error.
  EXPECT_EQ(PageOfTab(0)->Scripts().back(), "try {window.js_winShowPopWnd();} catch(err){}");
  driver->Click(browser->FindChildByName("btn_refresh"));
  // Refresh reaches the shown tab's page alone: one reload for tab 0, none for tab 1.
  EXPECT_EQ(PageOfTab(0)->Reloads(), 1);
  EXPECT_EQ(PageOfTab(1)->Reloads(), 0);
}

}  // namespace
}  // namespace web::test
