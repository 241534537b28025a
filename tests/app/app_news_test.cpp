// The news page against the stand-in: articles page by page through the load-more button (a
// failed page, a refresh in the middle), opening an article, and the banner carousel fed from the
// banner list and the pictures the image manager fetched.
#include <httplib.h>
#include <json/value.h>

#include <filesystem>
#include <optional>

#include "AppTestEnv.h"
#include "base/AppMessages.h"
#include "base/JsonUtil.h"
#include "message/XAnalysisWnd.h"
#include "platform/kit/controls/SListView.h"
#include "platform/kit/controls/SRealWnd.h"
#include "platform/web/HeadlessWebView.h"
#include "tests/support/ReferenceShot.h"
#include "web/SMBWebView.h"
#include "web/XWebView.h"

namespace apptest {
namespace {

class NewsTest : public StartedAppEnv {
 protected:
  // The base SetUp has to come first, since app_ is used right after it. A failed sign-in is fatal
  // here, so googletest skips the body of the case.
  void SetUp() override {
    StartedAppEnv::SetUp();
    ASSERT_TRUE(SignInThroughDialog(*app_));
  }

  void Server(const std::function<void(broker::BrokerState&)>& f) { broker_->WithApiState(f); }
  // Returns a copy taken inside the callback, so a caller can hold one count and compare it with a
  // later one.
  std::vector<int> PagesAsked() {
    std::vector<int> pages;
    Server([&](broker::BrokerState& s) { pages = s.articlePages; });
    return pages;
  }

  // Shows the news page and waits for its first page and, unless told not to, its carousel
  // (which takes its height from the list).
  XAnalysisWnd* OpenNews(bool carousel = true) {
    // The outcome of the wait is not passed on: if it runs out, the caller gets the pane as it
    // stands, or null. Cases therefore check the pointer and, where it matters, the row count
    // themselves.
    driver_->Click(main_->FindChildByName("btn_news"));
    XAnalysisWnd* pane = nullptr;
    PumpUntil([&] {
      pane = Pane<XAnalysisWnd>(*main_, "xAnalysisWnd");
      // An idle pane is not enough, because nothing is in flight before the first request either;
      // rows must have arrived too. The carousel counts as ready once its view has loaded a page.
      return pane && !pane->PageInFlight() && pane->News().Count() > 0 &&
             (!carousel || (Carousel(*pane) && !Carousel(*pane)->Loads().empty()));
    });
    return pane;
  }
  static web::HeadlessWebView* Article(XAnalysisWnd& pane) {
    auto* web = pane.FindChildByName2<kit::SMBWebView>("web_news");
    return web ? web::HeadlessWebView::From(web->GetWebViewHandle()) : nullptr;
  }
  // Null at any missing link: no control, no XWebView stored in it yet, or no web view inside
  // that. Callers use null both for "not ready yet" and for "never made". The cast is unchecked,
  // so the data of __web_img has to be an XWebView.
  static web::HeadlessWebView* Carousel(XAnalysisWnd& pane) {
    auto* real = pane.FindChildByName2<kit::SRealWnd>("__web_img");
    auto* view = real ? static_cast<XWebView*>(real->GetData()) : nullptr;
    return view && view->GetWebView() ? web::HeadlessWebView::From(view->GetWebView()->GetWebViewHandle()) : nullptr;
  }
  static kit::SListViewBase* List(XAnalysisWnd& pane) { return pane.FindChildByName2<kit::SListViewBase>("lv_news"); }
  // Gives 0 for a row that is not there, so a wait for a certain id simply goes on while the list
  // is empty.
  static int64_t IdAt(XAnalysisWnd& pane, int row) {
    JsonRecord r;
    return pane.News().GetAt(static_cast<size_t>(row), r) ? r.id : 0;
  }
  // Scrolls the list to its end, where the load-more button waits, and clicks it.
  void ClickLoadMore(XAnalysisWnd& pane) {
    // The steps build on one another: the button shows only with the list at its end, and the
    // reply has to be in and the work it queued done before a caller counts rows. An ASSERT that
    // fails here leaves this helper, not the case that called it.
    kit::SListViewBase* list = List(pane);
    driver_->Scroll(list, list->GetScrollInfo(true).MaxPos());
    kit::SWindow* more = pane.FindChildByName("bt_load_more");
    ASSERT_TRUE(more->IsVisible()) << "the button under the last row";
    driver_->Click(more);
    PumpUntil([&] { return !pane.PageInFlight(); });
    ASSERT_TRUE(HttpSettled());
    driver_->PumpUntilIdle();
  }
};

TEST_F(NewsTest, LoadMoreAsksAFailedPageAgainAndKeepsTheTradersArticle) {
  XAnalysisWnd* pane = OpenNews();
  ASSERT_NE(pane, nullptr);
  ASSERT_EQ(pane->News().Count(), 30) << "the first page";
  EXPECT_EQ(IdAt(*pane, 0), 5045) << "newest first";
  EXPECT_EQ(List(*pane)->GetSel(), 0) << "the newest article opens by itself";
  web::HeadlessWebView* article = Article(*pane);
  ASSERT_NE(article, nullptr);
  ASSERT_FALSE(article->Loads().empty());
  // Only a part of the address is matched, as the pane adds a theme parameter after it. This
  // article's address has a query of its own, so the id is joined with "&".
  EXPECT_NE(article->Loads().back().find("/pages/analysis/5045?src=pc&language=en-US&informationId=5045"), std::string::npos)
      << article->Loads().back();

  // The trader reads the fourth article, then asks for more while the stand-in refuses.
  kit::EventLVItem click(kit::EVT_LV_ITEMCLICK, List(*pane), 3);
  // The selection and the click are given separately: SetSel marks the row, and the event carries
  // index 3 to the pane. No pumping follows, so the article has to load within FireEvent for the
  // next lines to see it.
  List(*pane)->SetSel(3, false);
  List(*pane)->FireEvent(click);
  const std::string reading = article->Loads().back();
  EXPECT_NE(reading.find("informationId=5042"), std::string::npos) << reading;

  broker::Misbehaviour refuse;
  refuse.httpStatus = 500;
  broker_->SetMisbehaviour(refuse);
  ClickLoadMore(*pane);
  EXPECT_EQ(pane->News().Count(), 30) << "a failed page leaves the list as it was";
  EXPECT_TRUE(pane->FindChildByName("bt_load_more")->IsVisible()) << "and the button there for another try";
  EXPECT_FALSE(pane->FindChildByName("bt_load_more")->IsDisabled());

  broker_->SetMisbehaviour({});
  ClickLoadMore(*pane);
  ASSERT_EQ(pane->News().Count(), 45) << "the failed page 2 came on the second click";
  // Had the failure moved the counter on, this would read {1, 3}, and the 15 articles of page 2
  // would be missing.
  EXPECT_EQ(PagesAsked(), (std::vector<int>{1, 2})) << "the refused page never reached the server; page 3 was never asked";
  EXPECT_EQ(List(*pane)->GetSel(), 3) << "a later page leaves the trader's choice alone";
  EXPECT_EQ(article->Loads().back(), reading) << "and the article being read stays";
  EXPECT_FALSE(pane->FindChildByName("bt_load_more")->IsVisible()) << "after the last page the button goes";
  // Going to the top first makes the next call a real scroll to the end, the movement that brought
  // the button up before.
  driver_->Scroll(List(*pane), 0);
  driver_->Scroll(List(*pane), List(*pane)->GetScrollInfo(true).MaxPos());
  EXPECT_FALSE(pane->FindChildByName("bt_load_more")->IsVisible()) << "and scrolling to the end does not bring it back";
  // Called directly, past the hidden button, to show that the pane itself refuses once the last
  // page is in.
  pane->LoadMore();
  EXPECT_FALSE(pane->PageInFlight()) << "nothing is asked past the last page";
}

TEST_F(NewsTest, ARefreshWhileAPageIsOnItsWayStartsAgainAndPagingGoesOn) {
  XAnalysisWnd* pane = OpenNews();
  ASSERT_NE(pane, nullptr);
  ASSERT_EQ(pane->News().Count(), 30);
  // The delay covers the article list alone and keeps page 2 unanswered long enough for Refresh to
  // overtake it.
  broker::Misbehaviour slow;
  slow.replyDelayMs = 300;
  slow.delayPath = "/api/information/analysis";
  broker_->SetMisbehaviour(slow);
  pane->LoadMore();
  ASSERT_TRUE(pane->PageInFlight());
  pane->Refresh();  // as sign-in does; page 2 is still on its way
  EXPECT_EQ(pane->News().Count(), 0);
  EXPECT_TRUE(pane->PageInFlight()) << "page 1 was asked at once, not refused behind page 2";
  ASSERT_TRUE(PumpUntil([&] { return !pane->PageInFlight(); }));
  // The pane is idle as soon as the new page 1 is in, but the reply to the old page 2 may still be
  // under way. Without this wait the count could be checked before a stale page had its chance to
  // turn 30 into 45.
  ASSERT_TRUE(HttpSettled());
  driver_->PumpUntilIdle();
  EXPECT_EQ(pane->News().Count(), 30) << "only page 1: the old page 2 was dropped";
  EXPECT_EQ(List(*pane)->GetSel(), 0) << "the emptied list opens its newest article again";
  broker_->SetMisbehaviour({});
  // The refresh has to set the page counter back as well: the next page is 2 again, and 30 + 15
  // makes 45.
  ClickLoadMore(*pane);
  EXPECT_EQ(pane->News().Count(), 45) << "paging goes on after the refresh";
}

TEST_F(NewsTest, AnArticleOpensWithItsIdAddedAndTheOneShownIsNotLoadedAgain) {
  XAnalysisWnd* pane = OpenNews();
  ASSERT_NE(pane, nullptr);
  web::HeadlessWebView* article = Article(*pane);
  ASSERT_NE(article, nullptr);
  struct Case {
    int64_t id;
    const char* tail;  // the stand-in gives every fourth article a query of its own
  };
  // The order matters. 5045 opened by itself with the page, so asking for it first would load
  // nothing; opening 5044 in between makes the second case a real load.
  const Case cases[] = {{5044, "/pages/analysis/5044?language=en-US&informationId=5044"},
                        {5045, "/pages/analysis/5045?src=pc&language=en-US&informationId=5045"}};
  for (const Case& c : cases) {
    int row = -1;
    for (int i = 0; i < pane->News().Count(); ++i)
      if (IdAt(*pane, i) == c.id) row = i;
    ASSERT_GE(row, 0) << c.id;
    pane->OpenNews(row);
    ASSERT_FALSE(article->Loads().empty());
    // A reference into the list of loads, so it is read before the second OpenNews, which could
    // make that list grow.
    const std::string& url = article->Loads().back();
    EXPECT_NE(url.find(c.tail), std::string::npos) << url;
    EXPECT_TRUE(pane->FindChildByName("wnd_loading")->IsVisible()) << "a cover while the article loads";
    // The same row is opened twice in a row; an unchanged count means the second call started no
    // load.
    const size_t loads = article->Loads().size();
    pane->OpenNews(row);
    EXPECT_EQ(article->Loads().size(), loads) << "the article shown is not loaded again";
  }
  driver_->Advance(std::chrono::milliseconds(2000));
  EXPECT_FALSE(pane->FindChildByName("wnd_loading")->IsVisible()) << "the cover goes after two seconds";

  // An address without a query of its own gets the id after "?".
  Server([&](broker::BrokerState& s) {
    // The item's id, 7001, differs on purpose from the 5001 in its address, so the check below can
    // tell that informationId comes from the item and not from the path.
    s.cannedData["/api/information/analysis"] = ParseJson(
        R"({"pagerManager":{"currentPage":1,"totalPage":1,"firstResult":0,"totalResults":1,"results":1},)"
        R"("list":[{"id":7001,"symbolName":"EURUSD","title":"Plain","createTime":1765400000,)"
        R"("url":")" + broker_->BaseUrl() + R"(/pages/analysis/5001"}]})");
  });
  pane->Refresh();
  ASSERT_TRUE(PumpUntil([&] { return !pane->PageInFlight() && IdAt(*pane, 0) == 7001; }));
  ASSERT_TRUE(HttpSettled());
  driver_->PumpUntilIdle();
  EXPECT_NE(article->Loads().back().find("/pages/analysis/5001?informationId=7001"), std::string::npos)
      << article->Loads().back();
}

// An article opened from the list is worded in the language of the title that led to it, in each
// language the trader chooses: the page the pane loads says what the list says.
TEST_F(NewsTest, AnArticleIsWordedInTheLanguageOfItsTitleInTheList) {
  XAnalysisWnd* pane = OpenNews();
  ASSERT_NE(pane, nullptr);
  web::HeadlessWebView* article = Article(*pane);
  ASSERT_NE(article, nullptr);
  httplib::Client site("127.0.0.1", broker_->ApiPort());
  struct Case {
    const char* language;
    const char* title;  // of the newest article
  };
  // English comes last because the program is already in it when the case starts; as the first
  // entry it would be no change, and the wait for a new request could run out.
  const Case cases[] = {{"de-DE", "USDJPY: Schwung lässt nahe dem Widerstand nach (45)"},
                        {"es-ES", "USDJPY: el impulso se agota cerca de la resistencia (45)"},
                        {"en-US", "USDJPY: momentum fades near resistance (45)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    // Counted before the switch: the old list already satisfies the other two conditions of the
    // wait, so only a grown count proves that the pane asked again.
    const size_t asked = PagesAsked().size();
    app_->SetLanguage(c.language);
    // The pane asks its first page again in the new language and opens the newest article.
    ASSERT_TRUE(PumpUntil([&] { return PagesAsked().size() > asked && !pane->PageInFlight() && pane->News().Count() > 0; }));
    ASSERT_TRUE(HttpSettled());
    driver_->PumpUntilIdle();
    JsonRecord newest;
    ASSERT_TRUE(pane->News().GetAt(0, newest));
    EXPECT_EQ(newest.value["title"].asString(), c.title) << "the list's title";
    const std::string url = article->Loads().back();
    ASSERT_NE(url.find("informationId=" + std::to_string(newest.id)), std::string::npos) << url;
    // rfind with position 0 is a starts-with test. It must hold before the next line cuts the base
    // address off to get the path.
    ASSERT_EQ(url.rfind(broker_->BaseUrl(), 0), 0u) << url;
    auto page = site.Get(url.substr(broker_->BaseUrl().size()));
    ASSERT_TRUE(page && page->status == 200) << url;
    const size_t open = page->body.find("<title>"), close = page->body.find("</title>");
    ASSERT_TRUE(open != std::string::npos && close != std::string::npos);
    // 7 is the length of "<title>", so the cut runs from just behind the opening tag up to the
    // closing one.
    EXPECT_EQ(page->body.substr(open + 7, close - open - 7), c.title) << "the page the article opens, at " << url;
  }
}

TEST_F(NewsTest, TheCarouselGetsTheBannersWithTheirPicturesFromThePane) {
  // Two banners share a picture: one download answers both.
  Server([](broker::BrokerState& s) { s.banners.push_back(s.banners[0]); });
  XAnalysisWnd* pane = OpenNews();
  ASSERT_NE(pane, nullptr);
  // OpenNews waits for the same thing but does not report a timeout; asserting it here makes the
  // pointer taken next usable.
  ASSERT_TRUE(PumpUntil([&] { return Carousel(*pane) && !Carousel(*pane)->Loads().empty(); }));
  web::HeadlessWebView* carousel = Carousel(*pane);
  EXPECT_TRUE(pane->FindChildByName("__web_img")->IsVisible());
  const std::string page = carousel->Loads().back();
  EXPECT_EQ(page.rfind("file://" + (folder_ / "html/swiper/index.html").string(), 0), 0u) << page;

  const std::optional<std::string> answer = carousel->Fetch("http://127.0.0.1/");
  ASSERT_TRUE(answer.has_value()) << "the pane answers the carousel's request itself";
  const Json::Value banners = ParseJson(*answer);
  ASSERT_TRUE(banners.isArray());
  ASSERT_EQ(banners.size(), 4u);
  for (const Json::Value& b : banners) {
    const std::string local = b["localPath"].asString();
    ASSERT_EQ(local.rfind("file:///", 0), 0u) << JsonToString(b);
    EXPECT_TRUE(std::filesystem::exists(local.substr(7))) << local;
    EXPECT_FALSE(b["link"].asString().empty()) << "the server's members go to the page as they came";
  }
  EXPECT_EQ(banners[3]["localPath"], banners[0]["localPath"]);
  // Near misses: a longer path, no closing slash, another host. The pane answers one exact address
  // and leaves these alone.
  for (const char* other : {"http://127.0.0.1/banners", "http://127.0.0.1", "http://127.0.0.2/"})
    EXPECT_FALSE(carousel->Fetch(other).has_value()) << other;
}

TEST_F(NewsTest, AFailedOrEmptyBannerListHidesTheCarousel) {
  struct Case {
    const char* name;
    bool refuse;
  };
  // The refused round comes first and creates the pane; the empty round then refreshes that same
  // pane, so both ways of asking for banners are covered.
  for (const Case c : {Case{"refused", true}, Case{"empty", false}}) {
    SCOPED_TRACE(c.name);
    if (c.refuse) {
      broker::Misbehaviour refuse;
      refuse.httpStatus = 500;
      broker_->SetMisbehaviour(refuse);
    } else {
      broker_->SetMisbehaviour({});
      Server([](broker::BrokerState& s) { s.banners.clear(); });
    }
    // OpenNews is no use here: in the refused round the articles fail as well, and it would wait
    // for rows that never come.
    XAnalysisWnd* pane = Pane<XAnalysisWnd>(*main_, "xAnalysisWnd");
    if (!pane) {
      driver_->Click(main_->FindChildByName("btn_news"));
      pane = Pane<XAnalysisWnd>(*main_, "xAnalysisWnd");
    } else {
      pane->Refresh();
    }
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(HttpSettled());
    driver_->PumpUntilIdle();
    EXPECT_FALSE(pane->FindChildByName("__web_img")->IsVisible());
    EXPECT_TRUE(pane->Banners().isNull());
    EXPECT_EQ(Carousel(*pane), nullptr) << "no carousel page is made for nothing";
  }
}

// The article and the banners are drawn in the theme their addresses name: a switch of theme asks
// for both again in the new one, and the article the trader chose stays the one shown.
TEST_F(NewsTest, TheArticleAndTheBannersFollowASwitchOfThemeAndTheChosenArticleStays) {
  // Starting in black makes white, the first theme of the loop, a real change, and black after it
  // another one.
  ASSERT_TRUE(app_->SetTheme("black"));
  XAnalysisWnd* pane = OpenNews();
  ASSERT_NE(pane, nullptr);
  web::HeadlessWebView* article = Article(*pane);
  // Both views are fetched once and used through every switch, so the pane has to load the new
  // addresses into the views it has rather than make new ones.
  web::HeadlessWebView* carousel = Carousel(*pane);
  ASSERT_TRUE(article && carousel);
  kit::EventLVItem click(kit::EVT_LV_ITEMCLICK, List(*pane), 3);
  List(*pane)->SetSel(3, false);
  List(*pane)->FireEvent(click);
  ASSERT_NE(article->Loads().back().find("informationId=5042"), std::string::npos) << article->Loads().back();

  for (const auto& [theme, param] : {std::pair{"white", "theme=0"}, std::pair{"black", "theme=1"}}) {
    SCOPED_TRACE(theme);
    ASSERT_TRUE(app_->SetTheme(theme));
    driver_->PumpUntilIdle();
    const std::string shown = article->Loads().back();
    EXPECT_NE(shown.find("/pages/analysis/5042?language=en-US&informationId=5042"), std::string::npos)
        << "the trader's article is not the one shown: " << shown;
    // The theme is the last parameter of the address, which is why the end is compared here and
    // only the middle above.
    EXPECT_TRUE(shown.ends_with(param)) << "the article stays in the old theme: " << shown;
    const std::string banners = carousel->Loads().back();
    EXPECT_EQ(banners.rfind("file://" + (folder_ / "html/swiper/index.html").string(), 0), 0u) << banners;
    EXPECT_TRUE(banners.ends_with(param)) << "the banners stay in the old theme: " << banners;
    EXPECT_TRUE(carousel->Fetch("http://127.0.0.1/").has_value()) << "the banners' page has its banners";
  }
  EXPECT_EQ(List(*pane)->GetSel(), 3) << "the choice in the list stays";
  // Unlike a change of language, a change of theme does not empty the list or start it again from
  // page 1.
  EXPECT_EQ(pane->News().Count(), 30) << "the list stays as it was";
}

class NewsLook : public NewsTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(NewsLook, ThePageInBothThemes) {
  // The theme is set before the page opens, so the article and the banners are loaded in it from
  // the start. The parameter also names the picture compared with, such as news_black.png.
  ASSERT_TRUE(app_->SetTheme(GetParam()));
  XAnalysisWnd* pane = OpenNews();
  ASSERT_NE(pane, nullptr);
  driver_->Advance(std::chrono::milliseconds(2000));  // the article's loading cover goes
  ASSERT_TRUE(HttpSettled());
  driver_->PumpUntilIdle();
  testsupport::ExpectLooksLikeReference(*pane, "app", std::string("news_") + GetParam() + ".png");
}

INSTANTIATE_TEST_SUITE_P(Themes, NewsLook, ::testing::Values("black", "white"));

}  // namespace
}  // namespace apptest
