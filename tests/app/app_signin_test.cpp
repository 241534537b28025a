// Sign-in and sign-out in the running program: timers, channels, loads and what stays behind;
// the pump dispatching pushed notices by kind.
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "AppTestEnv.h"
#include "app/XStatusWnd.h"
#include "account/AccountSession.h"
#include "base/AesCipher.h"
#include "base/AppMessages.h"
#include "base/FileUtil.h"
#include "base/JsonUtil.h"
#include "base/UserDataMgr.h"
#include "net/XHttpClient.h"
#include "net/XNetClient.h"
#include "platform/win/Clock.h"
#include "trade/CPositionDataMgr.h"

namespace apptest {
namespace {

class SignInTestBase : public StartedAppEnv {
 protected:
  void SignIn() { ASSERT_TRUE(SignInThroughDialog(*app_)); }

  // Pushes a page notice for each address, then a plain one, and waits until that one is
  // listed: the channel keeps order, so every page notice has been handled by then.
  void PushPagesAndWait(const std::vector<std::string>& urls) {
    for (const std::string& url : urls) {
      Json::Value page;
      page["type"] = "notice";
      page["sendType"] = 4;
      page["pcDlgType"] = 2;
      page["url"] = url;
      broker_->PushNotice(page);
    }
    Json::Value fence;
    fence["type"] = "notice";
    fence["sendType"] = 1;
    fence["title"] = "fence";
    broker_->PushNotice(fence);
    ASSERT_TRUE(PumpUntil([&] {
      driver_->Advance(std::chrono::milliseconds(250));
      return main_->ListedPushes().back()["title"] == "fence";
    }));
    driver_->PumpUntilIdle();
  }
};

using SignInTest = SignInTestBase;

// What a sign-in leaves on disk, on a desktop without a secret service and with the box as the
// dialog first shows it: no password, no token in the crash reporter's file, and nothing that
// another user of the machine could read.
TEST_F(SignInTest, ASignInWithTheBoxAsFirstShownLeavesNoSecretForOthers) {
  bool unticked = false;
  WhenSignInOpens([&](XLoginDlg& dlg) {
    kit::SWindow* keep = dlg.FindChildByName("ck_auto_login");
    unticked = keep && !keep->IsChecked();
    driver_->Type(dlg.FindChildByName("et_account"), L"demo");
    driver_->Type(dlg.FindChildByName("et_pwd"), L"demo1234");
    driver_->Click(dlg.FindChildByName("bt_login"));
  });
  ASSERT_TRUE(PumpUntil([&] { return app_->IsLoggedIn(); }));
  EXPECT_TRUE(unticked) << "\"keep me signed in\" is ticked before the trader ticks it";
  CUserDataMgr& store = CUserDataMgr::GetInstance();
  EXPECT_EQ(store.GetUserValue("loginPwd"), "");
  EXPECT_EQ(store.GetGlobalValue("lastUID"), "");
  ASSERT_TRUE(store.FlushSettings());  // what the sign-in wrote is in the file
  // A worker writes the reporter's file.
  ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(StateDir() / "dump.info"); }));
  const auto others = std::filesystem::perms::group_all | std::filesystem::perms::others_all;
  for (const auto& file : {ConfigDir() / "Dravik.cfg", StateDir() / "dump.info"})
    EXPECT_EQ(std::filesystem::status(file).permissions() & others, std::filesystem::perms::none) << file;
  const Json::Value fields = ParseJson(AesDecryptFromBase64(ReadFileToString((StateDir() / "dump.info").string())));
  ASSERT_TRUE(fields.isObject());
  EXPECT_FALSE(fields.isMember("tradeToken")) << "the reporter's file holds no token";
  EXPECT_EQ(fields["uuid"].asString(), store.GetAccount().uuid);
  EXPECT_EQ(ReadFileToString((ConfigDir() / "Dravik.cfg").string()).find("demo1234"), std::string::npos);
}

TEST_F(SignInTest, SignInStartsChannelsLoadsAndTimersAndSignOutStopsThem) {
  EXPECT_FALSE(app_->IsLoggedIn());
  SignIn();
  EXPECT_TRUE(PumpUntil([&] { return std::filesystem::exists(StateDir() / "dump.info"); }))
      << "sign-in writes the crash reporter's fields";

  // Both channels connect and every load of the sign-in reaches the server.
  EXPECT_TRUE(PumpUntil([&] {
    return broker_->QuoteServer().AuthenticatedCount() > 0 && broker_->PushServer().AuthenticatedCount() > 0;
  })) << "the quote and push channels are started";
  const char* const loads[] = {
      "/api/trade/product/list", "/api/startup/switch", "/api/user/account/info", "/api/quotation/trade/symbols",
      "/api/quotation/favorite/list", "/api/quotation/reminder/product/setting/list",
      "/api/trade/positions/hold/list", "/api/trade/entrust/hold/list", "/api/user/account/point/select",
      "/api/user/account/info/V2", "/api/option/notify/list", "/api/helpline/click/V2"};
  for (const char* path : loads) EXPECT_TRUE(PumpUntil([&] { return Calls(path) > 0; })) << path;

  // The timers: holdings every 5 s, quick positions every second, account and copied orders
  // every 10 s, the version once 10 s after sign-in. Each second's requests are answered before
  // the next (a poll waits for its last answer).
  struct Timer {
    const char* path;
    int atLeast;  // more calls within the next ten seconds
  };
  const Timer timers[] = {{"/api/trade/positions/hold/list", 2}, {"/api/option/hold/list", 9},
                          {"/api/user/account/info/V2", 1},     {"/api/trade/copyorder/latest/check", 1},
                          {"/api/startup/auto/update/version", 1}};
  std::map<std::string, int> before;
  for (const Timer& t : timers) before[t.path] = Calls(t.path);
  for (int s = 0; s < 10; ++s) {
    driver_->Advance(std::chrono::milliseconds(1000));
    ASSERT_TRUE(HttpSettled());
  }
  // The timers fire on the pump's beats: a first one up to a beat after its period.
  driver_->Advance(std::chrono::milliseconds(kTimerBeatMs));
  for (const Timer& t : timers)
    EXPECT_TRUE(PumpUntil([&] { return Calls(t.path) >= before[t.path] + t.atLeast; }))
        << t.path << ": " << Calls(t.path) - before[t.path] << " calls";
  EXPECT_GT(main_->HoldingsGeneration(), 0) << "holdings reloaded after sign-in";

  // Signing out asks for a sign-in again; meanwhile nothing runs, and the channels stay.
  bool asked = false;
  WhenSignInOpens([&](XLoginDlg& dlg) {
    asked = true;
    EXPECT_FALSE(app_->IsLoggedIn());
    // Requests the timers sent just before the sign-out may still be on their way (and be
    // retried once the clock jumps): count from the moment none is, and again after the jump.
    EXPECT_TRUE(HttpSettled());
    for (const Timer& t : timers) before[t.path] = Calls(t.path);
    const int64_t afterSignOut = main_->HoldingsRequested();
    driver_->Advance(std::chrono::milliseconds(11000));
    win::PumpPendingMessages();
    EXPECT_TRUE(HttpSettled());
    EXPECT_EQ(main_->HoldingsRequested(), afterSignOut) << "no holdings timer while signed out";
    for (const Timer& t : timers) EXPECT_EQ(Calls(t.path), before[t.path]) << t.path << " while signed out";
    EXPECT_GT(broker_->QuoteServer().AuthenticatedCount(), 0) << "signing out leaves the channels connected";
    driver_->Click(dlg.FindChildByName("bt_close"));
  });
  SignOut();
  driver_->PumpUntilIdle();
  EXPECT_TRUE(asked) << "signing out opens the sign-in dialog";
}

TEST_F(SignInTest, ThePumpDispatchesPushedNoticesByKind) {
  SignIn();
  PushUntilListed();
  struct Case {
    const char* name;
    Json::Value push;
    bool listed;
  };
  auto make = [](int kind, const char* title, int dlgType = 0, const char* url = "") {
    Json::Value v;
    v["type"] = "notice";
    v["sendType"] = kind;
    v["title"] = title;
    v["pcDlgType"] = dlgType;
    v["url"] = url;
    return v;
  };
  const Case cases[] = {
      {"option refresh is never listed", make(68, "options"), false},
      {"a notice with a title is listed", make(4, "filled"), true},
      {"a page notice opens, not listed", make(4, "page", 2, "https://x.example/a"), false},
      {"a page notice without address does nothing", make(4, "page", 2, ""), false},
      {"no title and no body is not listed", make(2, ""), false},
      {"a title makes any kind listed", make(77, "unknown kind"), true},
      {"wallet mark", make(90, "wallet"), true},
  };
  for (const Case& c : cases) {
    const size_t before = main_->ListedPushes().size();
    broker_->PushNotice(c.push);
    Json::Value fence = make(1, "fence");
    broker_->PushNotice(fence);
    ASSERT_TRUE(PumpUntil([&] {
      driver_->Advance(std::chrono::milliseconds(250));
      return !main_->ListedPushes().empty() && main_->ListedPushes().back()["title"] == "fence" &&
             main_->ListedPushes().size() > before;
    })) << c.name;
    size_t added = 0;  // late copies of the probe may arrive too: count this case's own title
    for (size_t i = before; i < main_->ListedPushes().size(); ++i)
      if (main_->ListedPushes()[i]["title"] == c.push["title"]) ++added;
    EXPECT_EQ(added, c.listed ? 1u : 0u) << c.name;
  }
  EXPECT_EQ(CUserDataMgr::GetInstance().GetUserValue("wallet_red"), "1");
}

// A pushed page opens with no click: only the broker's own pages (the site's root and the API
// host, here the stand-in) and the program's own links; any other scheme or host is refused.
TEST_F(SignInTest, APushedPageOpensOnlyTheBrokersOwnPages) {
  std::vector<std::string> opened;
  XMainWnd::SetWebDialogOpener([&](const std::string&, const std::string& url) -> win::HWND {
    opened.push_back(url);
    return nullptr;
  });
  SignIn();
  PushUntilListed();
  const std::string standIn = broker_->BaseUrl() + "/tovrapcstatic/activity.html";
  const struct {
    std::string url;
    bool opens;
  } cases[] = {
      {"https://www.dravik.example/tovrapcstatic/activity.html", true},
      {standIn, true},
      {"file:///etc/passwd", false},
      {"data:text/html,<script>alert(1)</script>", false},
      {"javascript:alert(document.cookie)", false},
      {"smb://files.example/share", false},
      {"https://elsewhere.example/page", false},
      {"http://www.dravik.example/plain", false},
      {"zerkit://webView?file:///etc/passwd", false},
  };
  std::vector<std::string> urls;
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    urls.push_back(c.url);
    if (c.opens) expected.push_back(c.url);
  }
  PushPagesAndWait(urls);
  EXPECT_EQ(opened, expected);
  XMainWnd::SetWebDialogOpener(nullptr);
}

// A page notice whose address is one of the program's own commands: with no click only a
// command that opens one of the broker's pages runs. "showDialog" opened the deposit box and
// changed the stored recharge settings on arrival.
TEST_F(SignInTest, APushedCommandRunsOnArrivalOnlyWhenItOpensABrokersPage) {
  std::vector<std::string> pages;
  XMainWnd::SetWebDialogOpener([&](const std::string&, const std::string& url) -> win::HWND {
    pages.push_back(url);
    return nullptr;
  });
  SignIn();
  PushUntilListed();
  // The sign-in's own about-you query fills the recharge settings when it is answered: the
  // settings before are read once every reply of the sign-in has been told.
  ASSERT_TRUE(HttpSettled());
  const Json::Value settingsBefore = CUserDataMgr::GetInstance().GetRechargeConfig();
  // The deposit box is modal: its message is caught before it opens.
  bool depositBox = false;
  constexpr win::UINT_PTR kCatch = 0xDE9;
  win::SetWindowSubclass(
      main_->GetHwnd(),
      [&](win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l, win::UINT_PTR) -> win::LRESULT {
        if (m != WM_OPEN_DEPOSIT) return win::DefSubclassProc(h, m, w, l);
        depositBox = true;
        delete reinterpret_cast<std::wstring*>(l);
        return 0;
      },
      kCatch);
  const std::string standIn = broker_->BaseUrl() + "/tovrapcstatic/activity.html";
  PushPagesAndWait({"zerkit://showDialog?name=CZ1&amount=999", "zerkit://webView?" + standIn});
  win::RemoveWindowSubclass(main_->GetHwnd(), kCatch);
  EXPECT_FALSE(depositBox) << "a pushed command opened the deposit box";
  EXPECT_EQ(CUserDataMgr::GetInstance().GetRechargeConfig(), settingsBefore)
      << "a pushed command changed the stored recharge settings";
  ASSERT_EQ(pages.size(), 1u) << "the command that opens the broker's page runs";
  EXPECT_EQ(pages[0].rfind(standIn, 0), 0u) << pages[0];
  XMainWnd::SetWebDialogOpener(nullptr);
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

// Signed in with nothing happening, the user-interface thread wakes for the 250 ms pump alone:
// the status clock, the keep-alive and the polls fire in the pump's wake-ups, each still at its
// own period.
TEST_F(SignInTest, TheSignedInTimersFireInThePumpsWakeUpsAtTheirOwnPeriods) {
  std::map<std::pair<win::HWND, win::UINT_PTR>, std::vector<uint64_t>> fired;
  auto record = [&fired](win::HWND w, win::UINT m, win::WPARAM wp, win::LPARAM lp, win::UINT_PTR) {
    if (m == win::WM_TIMER) fired[{w, wp}].push_back(win::GetTickCount64());
    return win::DefSubclassProc(w, m, wp, lp);
  };
  kit::SHostWnd* status = main_->PaneWindow("xStatusWnd");
  ASSERT_NE(status, nullptr);
  ASSERT_TRUE(win::SetWindowSubclass(status->GetHwnd(), record, 77));
  ASSERT_TRUE(win::SetWindowSubclass(main_->GetHwnd(), record, 77));
  WhenSignInOpens([&](XLoginDlg& dlg) {
    driver_->Advance(std::chrono::milliseconds(130));  // the status bar's clock runs since the start
    driver_->Type(dlg.FindChildByName("et_account"), L"demo");
    driver_->Type(dlg.FindChildByName("et_pwd"), L"demo1234");
    driver_->Click(dlg.FindChildByName("bt_login"));
  });
  ASSERT_TRUE(PumpUntil([&] { return app_->IsLoggedIn(); }));
  for (int step = 0; step < 2200; ++step) {  // 22 s, in steps shorter than a beat
    driver_->Advance(std::chrono::milliseconds(10));
    win::PumpPendingMessages();
  }
  for (win::HWND h : {main_->GetHwnd(), status->GetHwnd()}) win::RemoveWindowSubclass(h, 77);
  const std::vector<uint64_t>& pump = fired[{main_->GetHwnd(), XMainWnd::kPumpTimer}];
  ASSERT_GE(pump.size(), 80u);
  struct Case {
    const char* name;
    win::HWND hwnd;
    win::UINT_PTR id;
    uint64_t period;
  };
  const Case cases[] = {{"holdings", main_->GetHwnd(), XMainWnd::kHoldingsTimer, 5000},
                        {"account", main_->GetHwnd(), XMainWnd::kAccountTimer, 10000},
                        {"quick positions", main_->GetHwnd(), XMainWnd::kOptionTimer, 1000},
                        {"status clock", status->GetHwnd(), XStatusWnd::kClockTimer, 500},
                        {"keep-alive", status->GetHwnd(), XStatusWnd::kKeepAliveTimer, 3000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint64_t> times = fired[{c.hwnd, c.id}];
    if (c.id == XMainWnd::kHoldingsTimer) times.erase(times.begin());  // the first reload, 200 ms in
    ASSERT_GE(times.size(), 2u);
    for (size_t i = 0; i < times.size(); ++i) {
      EXPECT_TRUE(std::binary_search(pump.begin(), pump.end(), times[i])) << "a wake-up apart from the pump's";
      if (i > 0) {
        EXPECT_EQ(times[i] - times[i - 1], c.period) << "off its period";
      }
    }
  }
}

class HoldingsTest : public SignInTestBase {};

TEST_F(HoldingsTest, ReloadsFillTheStoresTheBillTabsAndMarkALostPosition) {
  broker_->WithState([](broker::Market&, broker::Book& book) {
    for (int i = 0; i < 3; ++i) book.Open(book.Specs()[0].id, 1, 1, 0, 0, 0);
  });
  SignIn();
  driver_->Advance(std::chrono::milliseconds(200));
  ASSERT_TRUE(PumpUntil([&] { return CPositionDataMgr::Instance().Count() == 3; })) << "the first reload fills the store";
  kit::SWindow* tabs = main_->FindChildByName("panel_tab_bill");
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->FindChildByID(101)->GetWindowText(), CDravikApp::FormatText(L"3_36") + L" (3)")
      << "the selected tab names itself with the count";
  EXPECT_EQ(tabs->FindChildByID(102)->GetWindowText(), L"(0)") << "the others show the count alone";
  kit::SWindow* historyMark = tabs->FindChildByID(103)->FindChildByName("img_icon_new");
  EXPECT_FALSE(historyMark->IsVisible());

  // The server closes one (a stop-loss, say): the next reload marks the position history.
  broker_->WithState([](broker::Market&, broker::Book& book) { book.Close(book.Positions().front().id); });
  NextHoldingsReload(*main_);
  ASSERT_TRUE(PumpUntil([&] { return CPositionDataMgr::Instance().Count() == 2; }));
  EXPECT_TRUE(historyMark->IsVisible()) << "a lost position marks the history tab";
  driver_->Click(tabs->FindChildByID(103));
  driver_->PumpUntilIdle();
  EXPECT_FALSE(historyMark->IsVisible()) << "opening the history drops the mark";
}

// Signed out by the server (its token taken by a sign-in elsewhere), the trader signs in again
// while a reload of the old session is still on its way, and another was asked behind it. Its
// "sign in again", arriving after the new sign-in, signed the new session out and opened the
// sign-in dialog once more.
TEST_F(HoldingsTest, AReloadAskedBeforeASignInAgainNeverSignsTheNewSessionOut) {
  const std::string positions = "/api/trade/positions/hold/list";
  SignIn();
  ASSERT_TRUE(PumpUntil([&] { return main_->HoldingsGeneration() > 0; }));
  broker_->WithApiState([](broker::BrokerState& s) { s.tradeToken = "taken elsewhere"; });
  int dialogs = 0;
  int before = -1;  // the reads of the positions before the old session's reloads were asked
  std::function<void()> signInOnceBothAsked;
  WhenSignInOpens([&](XLoginDlg& dlg) {
    ++dialogs;
    broker::Misbehaviour held;
    held.delayPath = positions;
    held.delayAfterCall = true;
    held.holdUntilReleased = true;
    broker_->SetMisbehaviour(held);
    // Asked once the reload that was refused has ended: one goes and waits on the old session's
    // reply, the other waits behind it.
    signInOnceBothAsked = [&, box = &dlg] {
      if (before < 0 && main_->HoldingsReloading()) return driver_->RunWhenIdle([&] { signInOnceBothAsked(); });
      if (before < 0) {
        before = Calls(positions);
        main_->RequestHoldings();
        main_->RequestHoldings();
      }
      if (Calls(positions) < before + 1 || !main_->HoldingsReloadWaiting())
        return driver_->RunWhenIdle([&] { signInOnceBothAsked(); });
      // The account is filled in already: the one signed out.
      driver_->Type(box->FindChildByName("et_pwd"), L"demo1234");
      driver_->Click(box->FindChildByName("bt_login"));
      // The new session's own reloads get no reply: nothing newer hides the old ones.
      broker::Misbehaviour lost;
      lost.loseCallPath = positions;
      broker_->SetMisbehaviour(lost);
    };
    signInOnceBothAsked();
  });
  win::PostMessage(main_->GetHwnd(), WM_REFRESH_ACCOUNT, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return dialogs == 1 && app_->IsLoggedIn(); })) << "the first sign-in again";

  // Another sign-in asked for is counted, not shown.
  XMainWnd::SetLoginDialogRunner([&](win::HWND, const std::wstring&) { return ++dialogs, 1; });
  broker_->ReleaseHeldReplies();
  // The new session's first reload goes at once, whatever the old session's is waiting for.
  ASSERT_TRUE(PumpUntil([&] {
    int lost = 0;
    broker_->WithApiState([&](broker::BrokerState& s) { lost = s.lostCalls[positions]; });
    return lost > 0;
  }));
  driver_->PumpUntilIdle();
  XMainWnd::SetLoginDialogRunner(nullptr);
  EXPECT_EQ(dialogs, 1) << "a reply of the old session asked for another sign-in";
  EXPECT_TRUE(app_->IsLoggedIn());
  EXPECT_TRUE(XHttpClient::GetInstance().IsLogin());
}

TEST_F(HoldingsTest, TheHeaderBadgesFollowTheServer) {
  SignIn();
  kit::SWindow* mail = main_->FindChildByName("img_icon_msg_notify");
  kit::SWindow* tasks = main_->FindChildByName("img_task_red");
  kit::SWindow* signin = main_->FindChildByName("img_signin_tip");
  ASSERT_TRUE(mail && tasks && signin);
  ASSERT_TRUE(PumpUntil([&] { return mail->IsVisible() && tasks->IsVisible() && signin->IsVisible(); }))
      << "3 unread messages, 2 tasks and no check-in today";
  EXPECT_EQ(main_->UnreadCounts()["totalCount"].asInt(), 3);
  // The refresh the click asks for is held back: what shows meanwhile is the click's own doing.
  broker::Misbehaviour slow;
  slow.replyDelayMs = 2000;
  slow.delayPath = "/api/user/task/unReceive/credit";
  broker_->SetMisbehaviour(slow);
  driver_->Click(main_->FindChildByName("signin_btn"));
  EXPECT_FALSE(signin->IsVisible()) << "the check-in button drops its badge at once";
}

// Signed out, the header shows nothing of the account that signed out: its badges (messages,
// tasks, the day's check-in, the account's own) go with it, behind the sign-in dialog too.
TEST_F(HoldingsTest, ASignOutTakesTheAccountsBadgesOffTheHeader) {
  SignIn();
  const char* const names[] = {"img_icon_msg_notify", "img_task_red", "img_signin_tip", "img_icon_head_red"};
  std::vector<kit::SWindow*> badges;
  for (const char* name : names) {
    badges.push_back(main_->FindChildByName(name));
    ASSERT_NE(badges.back(), nullptr) << name;
  }
  ASSERT_TRUE(PumpUntil([&] { return badges[0]->IsVisible() && badges[1]->IsVisible() && badges[2]->IsVisible(); }))
      << "3 unread messages, 2 tasks and no check-in today";
  bool asked = false;
  WhenSignInOpens([&](XLoginDlg& dlg) {
    asked = true;
    for (size_t i = 0; i < badges.size(); ++i) EXPECT_FALSE(badges[i]->IsVisible()) << names[i] << " stayed";
    driver_->Click(dlg.FindChildByName("bt_close"));
  });
  SignOut();
  driver_->PumpUntilIdle();
  EXPECT_TRUE(asked) << "signing out opens the sign-in dialog";
}

}  // namespace
}  // namespace apptest
