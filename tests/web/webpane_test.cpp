#include <string>
#include <vector>

#include "WebTestEnv.h"
#include "platform/kit/Text.h"
#include "web/SMBWebView.h"
#include "web/XWebView.h"

namespace web::test {
namespace {

// The pane lives in the stand-in main window, so a close it asks for reaches that window.
class WebPaneTest : public WebTest {
 protected:
  void SetUp() override {
    WebTest::SetUp();
    ASSERT_NE(pane.Create(main, win::WS_CHILD | win::WS_VISIBLE, 0, 0, 0, 400, 300), nullptr);
    // The init message is sent by hand, and only then is the page looked up; the tests find the
    // pane already on its blank page.
    pane.SendMessageToSelf(win::WM_INITDIALOG, 0, 0);
    page = Page(pane.GetWebView()->GetWebViewHandle());
    ASSERT_NE(page, nullptr);
  }
  void TearDown() override {
    // The pane is a child of main, so its window goes before the base fixture's teardown.
    pane.DestroyWindow();
    WebTest::TearDown();
  }
  int Closes() const {
    int n = 0;
    for (const Posted& p : posted) n += p.msg == win::WM_SYSCOMMAND && p.wp == win::SC_CLOSE;
    return n;
  }
  XWebView pane;
  HeadlessWebView* page = nullptr;
};

TEST_F(WebPaneTest, AddressesGetTheCommonQueryAndThemeOnce) {
  EXPECT_EQ(page->Loads(), std::vector<std::string>{"about:blank?theme=1"});
  EXPECT_FALSE(pane.IsLoadingShown()) << "an empty page shows the loading cover";
  struct Case {
    const char* url;
    const char* loaded;
  } cases[] = {
      {"https://www.dravik.example/rules", "https://www.dravik.example/rules?language=en-US&tradeToken=T0K&uuid=U1&v=1.1.2&theme=1"},
      {"https://www.dravik.example/rules?id=2", "https://www.dravik.example/rules?id=2&language=en-US&tradeToken=T0K&uuid=U1&v=1.1.2&theme=1"},
      {"file:///opt/dravik/help.html", "file:///opt/dravik/help.html?theme=1"},
      {"FILE:///opt/dravik/help.html", "FILE:///opt/dravik/help.html?language=en-US&v=1.1.2&theme=1"},
  };
  for (const Case& c : cases) {
    // SetUrl returns 1 for a new address and 0 for the one already set, as checked after the loop.
    EXPECT_EQ(pane.SetUrl(kit::Utf8ToW(c.url)), 1) << c.url;
    EXPECT_EQ(page->Loads().back(), c.loaded);
    EXPECT_TRUE(pane.IsLoadingShown());
    driver->PumpUntilIdle();
    EXPECT_FALSE(pane.IsLoadingShown());
  }
  const size_t loads = page->Loads().size();
  // cases[3] is the address the loop set last.
  EXPECT_EQ(pane.SetUrl(kit::Utf8ToW(cases[3].url)), 0);
  pane.LoadPage();  // the same address is not requested again
  EXPECT_EQ(page->Loads().size(), loads);
}

TEST_F(WebPaneTest, ALanguageChangeRequestsThePageWithTheNewQuery) {
  pane.SetUrl(L"https://www.dravik.example/news");
  WebShell::Get().commonQuery = [] { return std::string("language=zh-CN&tradeToken=T0K&uuid=U1&v=1.1.2"); };
  pane.OnLanguageChanged();
  // The new language shows that the address was built again from the one given to SetUrl.
  // AppendQuery keeps a field that is already there, so adding the query to the loaded address
  // would have left en-US in it.
  EXPECT_EQ(page->Loads().back(), "https://www.dravik.example/news?language=zh-CN&tradeToken=T0K&uuid=U1&v=1.1.2&theme=1");
}

TEST_F(WebPaneTest, RequestsForOtherSchemesGoToTheMainWindow) {
  EXPECT_TRUE(page->Navigate("HTTPS://www.dravik.example/x"));
  EXPECT_FALSE(page->Navigate("zerkit://mission"));
  EXPECT_TRUE(page->Navigate("about:blank")) << "a blank page is no in-app link";
  // A hook result of 1 refuses the request and 0 lets it go on. The refused banner is not posted
  // as a link, so Links holds only mission.
  pane.SetLoadUrlBeginHook([](const std::string& url) { return url.find("/banner/") != std::string::npos ? 1 : 0; });
  EXPECT_FALSE(page->Navigate("https://www.dravik.example/banner/1.png"));
  driver->PumpUntilIdle();
  EXPECT_EQ(Links(), std::vector<std::string>{"mission"});
  EXPECT_EQ(posted.back().lp, reinterpret_cast<win::LPARAM>(&pane));
  EXPECT_EQ(page->RequestNewWindow("https://x.example/"), nullptr);
  EXPECT_EQ(win::SendMessage(pane.GetHwnd(), WM_QUERY_TAKES_KEYS, 1, 1), 1);
}

TEST_F(WebPaneTest, OnlyAnExplicitCloseClosesTheHoldingWindow) {
  struct Case {
    int msg;
    const char* query;
    int closes;
  } cases[] = {
      {0, R"({"data":{"close":true}})", 0},
      {0, R"({"data":{"close":"1"}})", 0},
      {0, R"({"type":"openNewTab"})", 0},
      {0, "garbage", 0},
      {-1, "", 0},
      {0, R"({"data":{"close":"0"}})", 1},
      {0, R"({"data":{"close":0}})", 1},
      {0, R"({"data":{"close":false}})", 1},
  };
  for (const Case& c : cases) {
    // Drops the earlier cases' close commands so that each case counts its own.
    posted.clear();
    page->SendQuery(c.msg, c.query);
    driver->PumpUntilIdle();
    EXPECT_EQ(Closes(), c.closes) << c.query;
  }
}

TEST_F(WebPaneTest, TitlesGoToTheHookAndNeverRaiseTheEvent) {
  int events = 0;
  pane.GetWebView()->SubscribeEvent(kit::EVT_MB_TITLE_CHANGED, [&](kit::EventArgs*) { return ++events, true; });
  // Set before any hook exists, so this title goes nowhere; only the second one reaches the hook.
  page->SetPageTitle("ignored");
  std::string title;
  pane.SetTitleHook([&](const std::string& t) { title = t; });
  page->SetPageTitle("Rules");
  EXPECT_EQ(events, 0);
  EXPECT_EQ(title, "Rules");
}

}  // namespace
}  // namespace web::test
