// The notice pop-up: what it shows of pushed notices and option results, paging and closing, the
// report of an option result the trader has seen, and clearing at sign-out.
#include "message/XAlertWnd.h"

#include "MessageTestEnv.h"
#include "base/AppMessages.h"
#include "ctrls/PopupUi.h"
#include "web/CDlgWebView.h"
#include "web/WebShell.h"
#include "base/FileUtil.h"
#include "platform/win/Input.h"
#include "platform/win/System.h"
#include "tests/support/WaitLimit.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace messagetest {
namespace {

namespace fs = std::filesystem;

// Builds a pushed notice as the JSON that PushMessages takes. Titles() reads the title back out of
// the queued entry, so tests that check what is left in the queue give their notices different
// titles.
Json::Value Notice(const char* title, const char* body = "", const char* url = "") {
  Json::Value n;
  n["sendType"] = 1;
  n["title"] = title;
  n["body"] = body;
  n["accessUrl"] = url;
  return n;
}

// Builds one option result with the stake, fee and compensation held fixed, so the tests can
// expect $10, $0.1 and $2.50 whatever else varies. The table test further down shows how
// closeType, isTest and compensated select the title.
Json::Value OptionResult(int64_t id, int closeType, const char* isTest, bool compensated, const char* profit) {
  Json::Value r;
  r["id"] = static_cast<Json::Int64>(id);
  r["contractName"] = "EURUSD 60s";
  r["closeType"] = closeType;
  r["isTest"] = isTest;
  r["compensateStatus"] = compensated;
  r["compensateAmount"] = "2.50";
  r["amount"] = "10";
  r["profitLoss"] = profit;
  r["closePrice"] = "1.08412";
  r["fee"] = "0.1";
  return r;
}

// Wraps a result the way PushAlertEntries expects. The id is copied from the result's own JSON, so
// wrapping the same result twice yields two entries with the same id, which the queued-once test
// depends on.
AlertEntry Entry(const Json::Value& result) {
  AlertEntry e;
  e.id = result["id"].asInt64();
  e.kind = AlertEntry::kOptionResult;
  e.data = result;
  return e;
}

class AlertWndTest : public MessageEnv {
 protected:
  void SetUp() override {
    MessageEnv::SetUp();
    // The two profit colours are fixed to known values, so the colour checks compare exact numbers
    // and do not depend on a loaded theme.
    kit::SApplication::Get().SetNamedColor("x_color_up", kUp);
    kit::SApplication::Get().SetNamedColor("x_color_down", kDown);
    // As the main window makes it: hidden, top-most, never taking the focus.
    popup_.Create(nullptr, win::WS_POPUP | win::WS_CLIPCHILDREN,
                  win::WS_EX_NOACTIVATE | win::WS_EX_TOOLWINDOW | win::WS_EX_TOPMOST);
    // OpenPopup would also show the window, but the first test needs it hidden. It is therefore
    // created directly and sent its initialising message by hand.
    win::SendMessage(popup_.GetHwnd(), win::WM_INITDIALOG, 0, 0);
    driver_->PumpUntilIdle();
    // The stand-in on this machine is the configured server.
    WebShell::Get().ownHosts = [] { return std::vector<std::string>{"127.0.0.1"}; };
  }
  void TearDown() override {
    // WebShell is a shared object that outlives the fixture, so the hook is taken out again before
    // the base tears down. Otherwise the next test would inherit it.
    WebShell::Get().ownHosts = nullptr;
    MessageEnv::TearDown();
  }
  static constexpr kit::COLORREF kUp = 0xFF22AA22, kDown = 0xFF2222DD;
  bool Shown() const { return win::IsWindowVisible(popup_.GetHwnd()); }
  // Both panels hold a child called lb_title, so the lookup has to go through the panel. Searching
  // from the pop-up itself could find the title of the wrong one.
  std::wstring NoticeTitle() { return popup_.FindChildByName("panel_content")->FindChildByName("lb_title")->GetWindowText(); }
  std::wstring ResultTitle() { return popup_.FindChildByName("wnd_quick_trade")->FindChildByName("lb_title")->GetWindowText(); }
  // Lists the titles in queue order, oldest first. An option result built here has no title field
  // and would come out as an empty string.
  std::vector<std::string> Titles() const {
    std::vector<std::string> out;
    for (const AlertEntry& e : popup_.Entries()) out.push_back(e.data["title"].asString());
    return out;
  }
  XAlertWnd popup_;
};

// Covers the hidden start, a push of nothing and a push of three at once. The last of the three is
// shown as 3/3 with no next page, and one click back gives 2/3 with both directions open.
TEST_F(AlertWndTest, AnEmptyPopUpStaysHiddenAndAPushShowsTheNewest) {
  EXPECT_FALSE(Shown()) << "nothing to show: the corner of the desktop stays free";
  popup_.PushMessages({});
  EXPECT_FALSE(Shown());
  popup_.PushMessages({Notice("one"), Notice("two"), Notice("three", "third body")});
  driver_->PumpUntilIdle();
  EXPECT_TRUE(Shown());
  EXPECT_EQ(Text(popup_, "lb_count"), L"3/3");
  EXPECT_EQ(NoticeTitle(), L"three");
  EXPECT_EQ(Text(popup_, "lb_content"), L"third body");
  EXPECT_TRUE(Enabled(popup_, "btn_prev"));
  EXPECT_FALSE(Enabled(popup_, "btn_next"));
  driver_->Click(popup_.FindChildByName("btn_prev"));
  EXPECT_EQ(Text(popup_, "lb_count"), L"2/3");
  EXPECT_EQ(NoticeTitle(), L"two");
  EXPECT_TRUE(Enabled(popup_, "btn_next"));
}

TEST_F(AlertWndTest, ClosingRemovesTheItemInViewAndShowsANeighbour) {
  struct Case {
    const char* name;
    // The page index counts from 0. A push leaves the pop-up on index 2, so reaching index 1 takes
    // one click on btn_prev, index 0 takes two and index 2 none.
    int page;  // after three notices one, two, three
    std::vector<std::string> left;
    const char* shown;
    const wchar_t* count;
  };
  const Case cases[] = {
      {"the middle one: the one after it moves up", 1, {"one", "three"}, "three", L"2/2"},
      {"the last one: the new last one shows", 2, {"one", "two"}, "two", L"2/2"},
      {"the first one", 0, {"two", "three"}, "two", L"1/2"},
  };
  for (const Case& c : cases) {
    // One pop-up serves the whole table, so the queue is emptied first. Notices left from the
    // previous row would shift both the counter and the page.
    popup_.ClearMessages();
    popup_.PushMessages({Notice("one"), Notice("two"), Notice("three")});
    for (int i = 2; i > c.page; --i) driver_->Click(popup_.FindChildByName("btn_prev"));
    // The control with ID 8 is the close button. After a close the page index stays where it was
    // unless the last item went: closing index 1 of three leaves index 1, shown as 2/2, while
    // closing index 2 falls back to index 1.
    driver_->Click(popup_.FindChildByID(8));
    EXPECT_EQ(Titles(), c.left) << c.name;
    EXPECT_EQ(NoticeTitle(), kit::Utf8ToW(c.shown)) << c.name;
    EXPECT_EQ(Text(popup_, "lb_count"), c.count) << c.name;
  }
  popup_.ClearMessages();
  popup_.PushMessages({Notice("alone")});
  driver_->Click(popup_.FindChildByID(8));
  EXPECT_TRUE(popup_.Entries().empty());
  EXPECT_FALSE(Shown()) << "closing the last item hides the pop-up";
}

// The queue holds the result at index 0 and the notice at index 1. Removing the seen result first
// moves the notice down to index 0, so a close that kept using the old index 1 would miss the
// notice the trader clicked on.
TEST_F(AlertWndTest, ClosingANoticeWhileASeenResultWaitsRemovesBoth) {
  popup_.PushAlertEntries({Entry(OptionResult(41, 4, "0", false, "-3"))});  // shown now, so seen
  popup_.PushMessages({Notice("news")});
  ASSERT_EQ(popup_.PageIndex(), 1);
  // Without this wait the notice would still count as just arrived, and the click would be taken
  // as aimed at the page before it.
  driver_->Advance(std::chrono::milliseconds(XAlertWnd::kAimMs));  // the trader has seen the news
  driver_->Click(popup_.FindChildByID(8));
  EXPECT_TRUE(popup_.Entries().empty()) << "the notice in view goes too, not only the result seen before";
  EXPECT_FALSE(Shown());
}

// The trader aims at the close button of the notice in view; meanwhile a new one turns the
// pop-up. The click closes what the trader was looking at when aiming, and no notice goes unseen.
TEST_F(AlertWndTest, ACloseJustAfterANewNoticeCameClosesTheOneAimedAt) {
  struct Case {
    const char* name;
    int afterMs;  // from the new notice to the click
    std::vector<std::string> left;
    const char* shown;
  };
  // The rows walk up to the limit from below. At kAimMs - 10 the click still closes the old
  // notice, and at exactly kAimMs it closes the new one, so the limit itself already counts as
  // seen.
  const Case cases[] = {
      {"at once", 0, {"new"}, "new"},
      {"a fifth of a second later", 200, {"new"}, "new"},
      {"0.4 s later", 400, {"new"}, "new"},
      {"just before the trader can have seen it", static_cast<int>(XAlertWnd::kAimMs) - 10, {"new"}, "new"},
      {"once it could be seen: the new one is closed", static_cast<int>(XAlertWnd::kAimMs), {"old"}, "old"},
  };
  for (const Case& c : cases) {
    popup_.ClearMessages();
    popup_.PushMessages({Notice("old")});
    // Three seconds is well past the aiming time, so the old notice is the one the trader has seen
    // when the new one arrives.
    driver_->Advance(std::chrono::seconds(3));
    popup_.PushMessages({Notice("new")});
    ASSERT_EQ(NoticeTitle(), L"new") << c.name << ": a push shows the newest";
    driver_->Advance(std::chrono::milliseconds(c.afterMs));
    driver_->Click(popup_.FindChildByID(8));
    EXPECT_EQ(Titles(), c.left) << c.name;
    EXPECT_EQ(NoticeTitle(), kit::Utf8ToW(c.shown)) << c.name;
    EXPECT_EQ(Text(popup_, "lb_count"), L"1/1") << c.name;
  }

  // A quick run of notices: the close still goes to the one seen before the first of them.
  popup_.ClearMessages();
  popup_.PushMessages({Notice("seen")});
  driver_->Advance(std::chrono::seconds(3));
  popup_.PushMessages({Notice("first")});
  // "first" is in view for just 300 ms before "second" replaces it, so it never becomes the page
  // aimed at. The click comes 600 ms after "first" arrived and still removes "seen".
  driver_->Advance(std::chrono::milliseconds(300));
  popup_.PushMessages({Notice("second")});
  driver_->Advance(std::chrono::milliseconds(300));
  driver_->Click(popup_.FindChildByID(8));
  EXPECT_EQ(Titles(), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(NoticeTitle(), L"second");
  // A second click, now that the trader sees it, closes the one in view.
  driver_->Click(popup_.FindChildByID(8));
  EXPECT_EQ(Titles(), std::vector<std::string>{"first"});

  // Paging is the trader's own doing: a close right after it closes what the page shows.
  popup_.ClearMessages();
  popup_.PushMessages({Notice("one"), Notice("two")});
  driver_->Advance(std::chrono::seconds(3));
  // The clock does not move between the page turn and the close. If paging were treated like an
  // arriving notice, the click would remove "two" and not "one".
  driver_->Click(popup_.FindChildByName("btn_prev"));
  driver_->Click(popup_.FindChildByID(8));
  EXPECT_EQ(Titles(), std::vector<std::string>{"two"});
}

// Splits a click into its press and its release, with a push in between. The new notice may change
// the counter and enable btn_next, but the page must not turn until the button is let go.
TEST_F(AlertWndTest, ANoticeThatComesUnderAPressWaitsForItsRelease) {
  popup_.PushMessages({Notice("pressed")});
  driver_->Advance(std::chrono::seconds(3));
  kit::SWindow* close = popup_.FindChildByID(8);
  // The layout is brought up to date before the button's position is read. The rectangle is in
  // client coordinates while the mouse input takes screen coordinates, hence the conversion below.
  popup_.UpdateLayout();
  win::POINT at{close->GetWindowRect().CenterPoint().x, close->GetWindowRect().CenterPoint().y};
  win::ClientToScreen(popup_.GetHwnd(), &at);
  win::SendMouseInput(popup_.GetHwnd(), win::WM_MOUSEMOVE, at, 0);
  win::SendMouseInput(popup_.GetHwnd(), win::WM_LBUTTONDOWN, at, win::MK_LBUTTON);
  driver_->PumpUntilIdle();
  popup_.PushMessages({Notice("under the press")});
  EXPECT_EQ(NoticeTitle(), L"pressed") << "the page stays under the press";
  EXPECT_EQ(Text(popup_, "lb_count"), L"1/2") << "the counter tells that another came";
  EXPECT_TRUE(Enabled(popup_, "btn_next"));
  // Held longer than a trader aims: the release still closes the notice pressed on.
  driver_->Advance(std::chrono::seconds(2));
  win::SendMouseInput(popup_.GetHwnd(), win::WM_LBUTTONUP, at, 0);
  driver_->PumpUntilIdle();
  EXPECT_EQ(Titles(), std::vector<std::string>{"under the press"});
  EXPECT_EQ(NoticeTitle(), L"under the press");
  EXPECT_TRUE(Shown());
}

TEST_F(AlertWndTest, AnOptionResultIsQueuedOnceAndReportedWhenShown) {
  const Json::Value result = OptionResult(77, 5, "0", false, "4.2");
  Server([&](broker::BrokerState& s) { s.optionNotices = {result}; });
  popup_.PushAlertEntries({Entry(result)});
  popup_.PushAlertEntries({Entry(result)});
  EXPECT_EQ(popup_.Entries().size(), 1u) << "the same order's result is queued once";
  ASSERT_TRUE(WaitUntil([&] {
    bool reported = false;
    Server([&](broker::BrokerState& s) { reported = s.optionNotices.empty(); });
    return reported;
  })) << "the server hears that the trader has seen it";
  // Two equal notices on top of the single result make 1 + 2 = 3 entries. Only option results are
  // held back as repeats.
  popup_.PushMessages({Notice("n"), Notice("n")});
  EXPECT_EQ(popup_.Entries().size(), 3u) << "pushed notices are not compared";
}

TEST_F(AlertWndTest, AnOptionResultShowsItsTitleAmountsAndSignedProfit) {
  struct Case {
    const char* name;
    bool compensated;
    int closeType;
    const char* isTest;
    const char* profit;
    std::wstring title;
    std::wstring shownProfit;
  };
  // Compensation decides before the close type: the first row has closeType 4 like the settled
  // rows but takes title 13_32. In the profit the minus sign goes before the dollar sign, so -12.5
  // reads -$12.5, and an empty profit stays empty without a dollar sign.
  const Case cases[] = {
      {"compensated", true, 4, "0", "-12.5", popup_ui::Format(L"13_32", {L"EURUSD 60s", L"$2.50"}), L"-$12.5"},
      {"settled", false, 4, "0", "3", popup_ui::Format(L"13_28", {L"EURUSD 60s"}), L"$3"},
      {"settled, demo", false, 4, "1", "3", popup_ui::Format(L"13_30", {L"EURUSD 60s"}), L"$3"},
      {"closed", false, 5, "0", "0.5", popup_ui::Format(L"13_27", {L"EURUSD 60s"}), L"$0.5"},
      {"closed, demo", false, 5, "1", "0.5", popup_ui::Format(L"13_29", {L"EURUSD 60s"}), L"$0.5"},
      {"another close: no title", false, 3, "0", "", L"", L""},
  };
  int64_t id = 100;
  for (const Case& c : cases) {
    // Each row gets an id of its own, because a result with an id already queued would not be
    // added and the pop-up would go on showing the previous row.
    popup_.PushAlertEntries({Entry(OptionResult(++id, c.closeType, c.isTest, c.compensated, c.profit))});
    EXPECT_EQ(ResultTitle(), c.title) << c.name;
    EXPECT_EQ(Visible(popup_, "wnd_quan"), c.compensated) << c.name;
    EXPECT_EQ(Text(popup_, "lb_loss"), c.shownProfit) << c.name;
    EXPECT_EQ(Text(popup_, "lb_amount"), L"$10") << c.name;
    EXPECT_EQ(Text(popup_, "lb_fee"), L"$0.1") << c.name;
  }
  kit::SWindow* loss = popup_.FindChildByName("lb_loss");
  popup_.PushAlertEntries({Entry(OptionResult(900, 4, "0", false, "-1"))});
  EXPECT_EQ(loss->GetTextColor(), kDown) << "a loss in the down colour";
  popup_.PushAlertEntries({Entry(OptionResult(901, 4, "0", false, "1"))});
  EXPECT_EQ(loss->GetTextColor(), kUp);
}

TEST_F(AlertWndTest, ClearingHidesItAndTheNextPushStartsAfresh) {
  popup_.PushMessages({Notice("old"), Notice("older")});
  popup_.ClearMessages();
  EXPECT_FALSE(Shown());
  popup_.PushMessages({Notice("new")});
  EXPECT_EQ(Text(popup_, "lb_count"), L"1/1");
  EXPECT_EQ(NoticeTitle(), L"new");
}

TEST_F(AlertWndTest, ANoticeOpensItsPageOrElseTheMainWindow) {
  popup_.PushMessages({Notice("no page", "", "zerkit://sign")});
  driver_->Click(popup_.FindChildByName("panel_content"));
  driver_->PumpUntilIdle();
  EXPECT_TRUE(WasPosted(WM_SHOW_MAIN_WINDOW)) << "an address that is not a web page brings the main window up";
  ASSERT_FALSE(links_.empty());
  EXPECT_EQ(links_.back(), "sign") << "the program's own link runs";
  // This is the fixture's own call, which empties the record of posted messages. The queue of the
  // pop-up is cleared by popup_.ClearMessages() and is left alone here.
  ClearMessages();
  popup_.PushMessages({Notice("page", "", "http://127.0.0.1/pages/help")});
  driver_->Click(popup_.FindChildByName("panel_content"));
  EXPECT_FALSE(WasPosted(WM_SHOW_MAIN_WINDOW));
  CDlgWebView* web = ShowSharedWebDialog();
  EXPECT_TRUE(win::IsWindowVisible(web->GetHwnd())) << "the page opens in the shared web dialog";
  // The dialog is shared, so it is put away again. The next test starts from a hidden one and
  // checks that it stays hidden.
  web->ShowPage(false, L"", L"", false, false);
}

// A click on a pushed notice opens only what the rule for outside addresses lets: no other
// scheme loads in the web dialog, and a page elsewhere goes to the desktop's browser.
TEST_F(AlertWndTest, ANoticeNeverOpensAnotherSchemeOrHostInside) {
  const fs::path opened = folder_ / "browser-opened";
  const fs::path opener = folder_ / "browser";
  {
    // The desktop's browser is replaced by a small script that appends its first argument to a
    // file. Because it appends, an address handed over by mistake would stay visible in the final
    // comparison.
    std::ofstream script(opener);
    script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string() << "'\n";
  }
  fs::permissions(opener, fs::perms::owner_all);
  win::SetShellOpenCommandForTesting(opener.string());
  // The list covers local files, inline content, script and file-share addresses, plain http to
  // another host, and a link of the program's own that carries a file address. That last one must
  // not run as a link either, which is why links_ is checked too.
  const char* refused[] = {"file:///etc/passwd", "data:text/html,<b>x</b>", "javascript:alert(1)",
                           "smb://files.example/share", "http://elsewhere.example/a", "zerkit://webView?file:///etc/passwd"};
  CDlgWebView* web = ShowSharedWebDialog();
  web->ShowPage(false, L"", L"", false, false);
  for (const char* url : refused) {
    ClearMessages();
    links_.clear();
    popup_.PushMessages({Notice("page", "", url)});
    driver_->Click(popup_.FindChildByName("panel_content"));
    driver_->PumpUntilIdle();
    EXPECT_FALSE(win::IsWindowVisible(web->GetHwnd())) << url << " opened inside";
    EXPECT_TRUE(WasPosted(WM_SHOW_MAIN_WINDOW)) << url;
    EXPECT_TRUE(links_.empty()) << url;
  }
  ClearMessages();
  popup_.PushMessages({Notice("page", "", "https://elsewhere.example/news")});
  driver_->Click(popup_.FindChildByName("panel_content"));
  driver_->PumpUntilIdle();
  EXPECT_FALSE(win::IsWindowVisible(web->GetHwnd()));
  std::string got;
  // The browser is another process.
  for (const auto end = std::chrono::steady_clock::now() + dravik_test::WaitLimit();
       got.empty() && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    got = ReadFileToString(opened.string());
  }
  EXPECT_EQ(got, "https://elsewhere.example/news\n") << "only the page elsewhere, in the desktop's browser";
  // The script lies in this test's own folder, so the command is reset before other tests can open
  // an address.
  win::SetShellOpenCommandForTesting("");
}

}  // namespace
}  // namespace messagetest
