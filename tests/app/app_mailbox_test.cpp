// The mailbox's category lists against the stand-in: paging by scroll, the read state the server
// keeps, a refresh or a failed page in the middle of paging, and the trade tab following the book.
#include <json/value.h>

#include <map>

#include "AppTestEnv.h"
#include "base/AppMessages.h"
#include "base/JsonUtil.h"
#include "message/XMailBoxTabs.h"
#include "message/XMailBoxWnd.h"
#include "platform/kit/controls/SListView.h"
#include "platform/kit/controls/SRealWnd.h"
#include "platform/kit/controls/STabCtrl.h"
#include "platform/web/HeadlessWebView.h"
#include "tools/broker/BrokerState.h"
#include "wallet/MyWalletWnd.h"
#include "web/SMBWebView.h"
#include "web/XWebView.h"

namespace apptest {
namespace {

// Ties a tab button to its category on the server, to the path by which Tab() finds the tab, and
// to the name of its list. Two tabs use the same list name, so a list is looked up inside its own
// tab, not across the whole mailbox.
struct TabCase {
  int button;            // the tab button's id
  const char* category;  // the stand-in's category
  const char* path;
  const char* list;
};
// The rows must stay in button order without gaps, because the tests index this table by button -
// 101: button 104 gives index 3, the "mail" row. The same index is expected as the tab control's
// selection.
const TabCase kTabs[] = {
    {101, "quo", "/api/mc/select/quo", "lv_market"},
    {102, "trade", "/api/mc/select/trade", "lv_trade"},
    {103, "gg", "/api/mc/select/gg", "lv_msg"},
    {104, "mail", "/api/mc/select/mail", "lv_mail"},
    {105, "sysnews", "/api/mc/select/sysnews", "lv_msg"},
};

class AppMailboxTest : public StartedAppEnv {
 protected:
  // Signing in comes first because every test on this fixture works with the account's mail or
  // book.
  void SetUp() override {
    StartedAppEnv::SetUp();
    ASSERT_TRUE(SignInThroughDialog(*app_));
  }

  void Server(const std::function<void(broker::BrokerState&)>& f) { broker_->WithApiState(f); }
  int Unread(const std::string& category) {
    int n = 0;
    Server([&](broker::BrokerState& s) { n = s.UnreadMail(category); });
    return n;
  }
  // Adds n unread items to a category, answering the last id.
  int64_t AddItems(const std::string& category, int n) {
    int64_t last = 0;
    Server([&](broker::BrokerState& s) {
      for (int i = 0; i < n; ++i) {
        Json::Value item;
        item["title"] = "Item " + std::to_string(i);
        item["content"] = "Content " + std::to_string(i);
        item["productName"] = "EURUSD";
        item["profitLoss"] = "1.5";
        // Each item is stamped 1000 later than the one before, so the last one added is the newest
        // of the batch.
        item["createTime"] = static_cast<Json::Int64>(1765400000000 + i * 1000);
        last = s.AddMail(category, item, "Body " + std::to_string(i));
      }
    });
    return last;
  }

  // Answers null if the mailbox did not open before the pumping gave up, which is why callers
  // assert on the result.
  XMailBoxWnd* OpenMailbox() {
    driver_->Click(main_->FindChildByName("btn_msg"));
    PumpUntil([] { return XMailBoxWnd::GetOpen() != nullptr; });
    return XMailBoxWnd::GetOpen();
  }
  // Searches the application's host windows for a mailbox tab with this path. Null means that no
  // such tab exists yet.
  static XMailBoxTab* Tab(const std::string& path) {
    for (kit::SHostWnd* h : kit::SApplication::Get().Hosts())
      if (auto* t = dynamic_cast<XMailBoxTab*>(h); t && t->Path() == path) return t;
    return nullptr;
  }
  // Clicks the button and waits until the tab exists and has no request on its way, so that its
  // first page can be checked on return. If the wait gives up, the result may be null or a tab
  // still loading.
  XMailBoxTab* ShowTab(XMailBoxWnd& box, int button) {
    driver_->Click(box.FindChildByName("wnd_tab_box")->FindChildByID(button));
    const std::string path = kTabs[button - 101].path;
    PumpUntil([&] { return Tab(path) && !Tab(path)->InFlight(); });
    return Tab(path);
  }
  // Scrolls the tab's list to its end, as a trader drags the bar down (from a little above it
  // when it is there already).
  void ScrollToEnd(XMailBoxTab& tab, const char* list) {
    auto* lv = tab.FindChildByName2<kit::SListViewBase>(list);
    ASSERT_NE(lv, nullptr);
    // Taken before the scroll. A merged page makes the list longer, so the same call made again
    // aims at a new, lower end.
    const int end = lv->GetScrollInfo(true).MaxPos();
    // At the end already, a scroll to the end would move nothing. The step back of 10 makes the
    // next call a real movement.
    if (lv->GetScrollPos(true) >= end) driver_->Scroll(lv, end - 10);
    driver_->Scroll(lv, end);
    // Returns at once when the scroll started no request, as happens past the last page.
    PumpUntil([&] { return !tab.InFlight(); });
  }
  // Compares neighbouring ids and demands a strict fall, so an item merged twice fails as well as
  // one out of order. Lists of no or one row pass.
  static bool NewestFirst(const XMailBoxTab& tab) {
    const auto& rows = tab.Rows();
    for (size_t i = 1; i < rows.size(); ++i)
      if (rows[i - 1] <= rows[i]) return false;
    return true;
  }
};

// Follows the unread count on the server along with the rows: 20 fewer after the first page, none
// after the rest. The final badge check needs all five categories read, so it comes after the
// loop.
TEST_F(AppMailboxTest, EachTabListsItsCategoryPageByPageAndWhatItShowedIsRead) {
  std::map<std::string, int> unread;
  for (const TabCase& c : kTabs) {
    AddItems(c.category, 25);
    unread[c.category] = Unread(c.category);
  }
  XMailBoxWnd* box = OpenMailbox();
  ASSERT_NE(box, nullptr);
  for (const TabCase& c : kTabs) {
    SCOPED_TRACE(c.category);
    int total = 0;
    Server([&](broker::BrokerState& s) { total = static_cast<int>(s.mailbox[c.category].size()); });
    XMailBoxTab* tab = ShowTab(*box, c.button);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(box->FindChildByName2<kit::STabCtrl>("tb_mail")->GetCurSel(), c.button - 101);
    EXPECT_FALSE(box->FindChildByName("wnd_tab_box")->FindChildByID(c.button)->FindChildByName("lb_msg_cnt")->IsVisible())
        << "a visited tab's badge goes";
    ASSERT_EQ(tab->Rows().size(), 20u) << "the first page";
    EXPECT_TRUE(NewestFirst(*tab));
    // Exactly 20 fewer holds because the 25 items just added are the newest, so the first page
    // consists of unread ones only.
    EXPECT_EQ(Unread(c.category), unread[c.category] - 20) << "the page shown is read on the server";

    ScrollToEnd(*tab, c.list);
    // One scroll fetches one page, so this needs a total of at most 40: the 25 added and no more
    // than 15 held before.
    EXPECT_EQ(static_cast<int>(tab->Rows().size()), total) << "the scroll to the end brought the rest";
    EXPECT_TRUE(NewestFirst(*tab));
    EXPECT_EQ(Unread(c.category), 0);
    const size_t shown = tab->Rows().size();
    // Scrolled twice to show that reaching the end again neither asks for the last page anew nor
    // adds its rows a second time.
    ScrollToEnd(*tab, c.list);
    ScrollToEnd(*tab, c.list);
    EXPECT_EQ(tab->Rows().size(), shown) << "past the last page nothing repeats";
  }
  win::PostMessage(main_->GetHwnd(), WM_REFRESH_UNREAD_MAIL, 0, 0);  // as the main window's timer does
  EXPECT_TRUE(PumpUntil([&] { return !main_->FindChildByName("img_icon_msg_notify")->IsVisible(); }))
      << "everything read: the header's badge goes";
}

// An announcement's or a mail's page is drawn in the theme its address names: a switch of theme
// asks again for the page of the item the trader chose, in the new theme.
TEST_F(AppMailboxTest, TheChosenItemsPageFollowsASwitchOfTheme) {
  // Set before the mailbox opens, so the first page loaded already carries theme=1 and the switch
  // to white below is a real change.
  ASSERT_TRUE(app_->SetTheme("black"));
  XMailBoxWnd* box = OpenMailbox();
  ASSERT_NE(box, nullptr);
  struct Case {
    int button;
    const char* key;  // of the item's page
  };
  // The two categories keep the page's address under different keys: announcements under "link",
  // mails under "url".
  for (const Case c : {Case{103, "link"}, Case{104, "url"}}) {
    const TabCase& tabCase = kTabs[c.button - 101];
    SCOPED_TRACE(tabCase.category);
    XMailBoxTab* tab = ShowTab(*box, c.button);
    ASSERT_NE(tab, nullptr);
    ASSERT_GE(tab->Rows().size(), 2u);
    auto* real = tab->FindChildByName2<kit::SRealWnd>("xWebView");
    // The placeholder control keeps the web view it made as untyped data, so the cast relies on
    // "xWebView" holding an XWebView.
    auto* detail = real ? static_cast<XWebView*>(real->GetData()) : nullptr;
    ASSERT_TRUE(detail && detail->GetWebView());
    web::HeadlessWebView* view = web::HeadlessWebView::From(detail->GetWebView()->GetWebViewHandle());
    ASSERT_NE(view, nullptr);
    // The trader reads the second item.
    tab->FindChildByName2<kit::SListViewBase>(tabCase.list)->SetSel(1, true);
    driver_->PumpUntilIdle();
    // The second row rather than the first, so that a tab falling back to its first item on a
    // theme switch would show another address and fail.
    const std::string page = (*tab->ItemAt(1))[c.key].asString();
    ASSERT_FALSE(page.empty());
    ASSERT_EQ(view->Loads().back(), page + "?theme=1");

    // Switches away and back, so both themes are reached by a change and not merely left as they
    // were.
    for (const auto& [theme, param] : {std::pair{"white", "theme=0"}, std::pair{"black", "theme=1"}}) {
      SCOPED_TRACE(theme);
      ASSERT_TRUE(app_->SetTheme(theme));
      driver_->PumpUntilIdle();
      EXPECT_EQ(view->Loads().back(), page + "?" + param) << "the chosen item's page in the old theme, or another page";
    }
  }
}

// A refused page must leave the paging where it was. If the page number moved on in spite of the
// failure, the next scroll would ask for page 3 and the items of page 2 would be lost.
TEST_F(AppMailboxTest, AFailedPageIsAskedAgainAndAMergedPageKeepsTheTradersPlace) {
  // At 20 a page, 45 items make at least three pages, so a wrongly skipped page 2 would still find
  // a page 3 to load.
  AddItems("mail", 45);
  XMailBoxWnd* box = OpenMailbox();
  ASSERT_NE(box, nullptr);
  XMailBoxTab* tab = ShowTab(*box, 104);
  ASSERT_NE(tab, nullptr);
  ASSERT_EQ(tab->Rows().size(), 20u);
  // Remembered by id, not by row, so the check after the merge finds out whether the selection
  // still stands on the same mail.
  const uint64_t chosen = tab->Rows()[0];
  auto* list = tab->FindChildByName2<kit::SListViewBase>("lv_mail");

  broker::Misbehaviour refuse;
  refuse.httpStatus = 500;
  // Holds for each request until it is cleared below, so the scroll's request for page 2 is
  // answered with status 500.
  broker_->SetMisbehaviour(refuse);
  ScrollToEnd(*tab, "lv_mail");
  EXPECT_EQ(tab->Rows().size(), 20u);
  broker_->SetMisbehaviour({});
  // The list still stands at its end after the failure, so this call first steps back a little and
  // then scrolls down again, which triggers the retry.
  ScrollToEnd(*tab, "lv_mail");
  ASSERT_EQ(tab->Rows().size(), 40u) << "the failed page 2 was asked again, not skipped for page 3";
  // A list rebuilt from the top would stand at 0.
  EXPECT_GT(list->GetScrollPos(true), 0) << "the merged page leaves the list where the trader was";
  EXPECT_EQ(tab->Rows()[static_cast<size_t>(list->GetSel())], chosen) << "and the chosen mail chosen";
  std::vector<int> pages;
  Server([&](broker::BrokerState& s) { pages = s.mailPages["mail"]; });
  EXPECT_EQ(pages, (std::vector<int>{1, 2})) << "the refused page never reached the server; page 3 was never asked";
}

// Two requests overlap here: page 2, made out of date by the refresh, and the new page 1. Only the
// second may change the rows or end the waiting.
TEST_F(AppMailboxTest, ARefreshWhileAPageIsOnItsWayStartsAgainAndNeverLeavesTheTabWaiting) {
  AddItems("trade", 30);
  XMailBoxWnd* box = OpenMailbox();
  ASSERT_NE(box, nullptr);
  XMailBoxTab* tab = ShowTab(*box, 102);
  ASSERT_NE(tab, nullptr);
  ASSERT_EQ(tab->Rows().size(), 20u);

  // Called directly and with no pumping before Refresh(), so the reply to page 2 cannot be handled
  // in between.
  tab->OnLoadMore();
  ASSERT_TRUE(tab->InFlight());
  tab->Refresh();  // the page 2 reply still on its way is dropped
  EXPECT_TRUE(tab->InFlight()) << "page 1 was asked at once";
  ASSERT_TRUE(PumpUntil([&] { return !tab->InFlight(); }));
  // The tab's own flag speaks only for the new request. Waiting for all HTTP traffic and then for
  // an idle queue gives the old reply its chance to do harm before the rows are counted.
  ASSERT_TRUE(HttpSettled());
  driver_->PumpUntilIdle();
  EXPECT_EQ(tab->Rows().size(), 20u) << "only page 1: the old page 2 was not merged";
  EXPECT_EQ(tab->CurrentPage(), 1);
  size_t total = 0;
  Server([&](broker::BrokerState& s) { total = s.mailbox["trade"].size(); });
  // The refresh set the page back to 1, so this scroll asks for page 2 once more, and this time it
  // is merged.
  ScrollToEnd(*tab, "lv_trade");
  EXPECT_EQ(tab->Rows().size(), total) << "paging goes on after the refresh";
}

// Drives the book directly, without the order windows, and expects the news to arrive through the
// unread counts and then the tab.
TEST_F(AppMailboxTest, AStopLossTheServerExecutesAppearsInTheTradeTab) {
  broker_->WithState([](broker::Market& market, broker::Book& book) {
    for (const broker::Spec& spec : book.Specs())
      if (spec.code == "EURUSD") {
        // A single position with a stop of 50. The return below leaves the loop after the first
        // EURUSD spec, so no second one is opened.
        book.Open(spec.id, broker::kBuy, 1, 50, 0, 0);
        const broker::Quote* q = market.GetQuote("EURUSD");
        // The bid has to fall before Tick(), which is what checks the stop against the new price
        // and closes the position.
        market.SetBid("EURUSD", q->bid - 500);
        book.Tick();
        return;
      }
  });
  win::PostMessage(main_->GetHwnd(), WM_REFRESH_UNREAD_MAIL, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return main_->UnreadCounts()["tradeCount"].asInt() >= 3; }))
      << "the opening and the stop's close are told, beside the trade already there";
  XMailBoxWnd* box = OpenMailbox();
  ASSERT_NE(box, nullptr);
  // Index 1 is the trade tab: the mailbox opens there by itself, before any tab button is clicked.
  EXPECT_EQ(box->FindChildByName2<kit::STabCtrl>("tb_mail")->GetCurSel(), 1) << "the first tab with news";
  XMailBoxTab* tab = ShowTab(*box, 102);
  ASSERT_NE(tab, nullptr);
  ASSERT_GE(tab->Rows().size(), 2u);
  // Newest first, so row 0 is the stop's close and the opening lies below it.
  const Json::Value* newest = tab->ItemAt(0);
  ASSERT_NE(newest, nullptr);
  EXPECT_EQ((*newest)["productName"].asString(), "EURUSD");
  // rfind with position 0 tests for a prefix: the text must begin with these words, and whatever
  // follows is left open.
  EXPECT_EQ((*newest)["content"].asString().rfind("Stop loss executed", 0), 0u) << (*newest)["content"].asString();
  EXPECT_EQ(MailProfitText(*newest).rfind(L"-$", 0), 0u) << "a loss is signed";
}

TEST_F(AppMailboxTest, ASystemMessageOfAWithdrawalOpensTheWallet) {
  XMailBoxWnd* box = OpenMailbox();
  ASSERT_NE(box, nullptr);
  XMailBoxTab* tab = ShowTab(*box, 105);
  ASSERT_NE(tab, nullptr);
  int row = -1;
  for (int i = 0; i < static_cast<int>(tab->Rows().size()); ++i)
    if ((*tab->ItemAt(i))["type"] == 5) row = i;
  ASSERT_GE(row, 0);
  auto* list = tab->FindChildByName2<kit::SListViewBase>("lv_msg");
  // Fired on the list itself, so the test does not depend on the row being scrolled into view.
  kit::EventLVItem evt(kit::EVT_LV_ITEMCLICK, list, row);
  list->FireEvent(evt);
  EXPECT_TRUE(PumpUntil([] { return MyWalletWnd::GetOpen() != nullptr; }));
}

// The amount may be text or a number, and its own digits are kept: "12.5" gives "+$12.5", not
// "+$12.50". The sign goes before the currency. Zero and a missing key show nothing, while a key
// present but empty or null shows "---".
TEST(MailProfit, ShowsTheSignAndTheCurrency) {
  struct Case {
    const char* json;
    const wchar_t* shown;
  };
  const Case cases[] = {
      {R"({"profitLoss":"12.5"})", L"+$12.5"}, {R"({"profitLoss":"-3"})", L"-$3"}, {R"({"profitLoss":"0"})", L""},
      {R"({})", L""},                          {R"({"profitLoss":""})", L"---"}, {R"({"profitLoss":null})", L"---"},
      {R"({"profitLoss":-2.25})", L"-$2.25"},  {R"({"profitLoss":7})", L"+$7"},
  };
  for (const Case& c : cases) {
    const Json::Value v = ParseJson(c.json);
    EXPECT_EQ(MailProfitText(v), c.shown) << c.json;
  }
}

}  // namespace
}  // namespace apptest
