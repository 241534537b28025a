// What the running program shows on its own when the stand-in says so: the recharge offer, the
// novice voucher and gift dialogs, the loss-cashback pop-up, option results and pushed notices in
// the notice pop-up; the header buttons' windows and badges; and what signing out takes down.
#include "AppTestEnv.h"
#include "account/AccountSession.h"
#include "account/XUserWnd.h"
#include "app/MainMessages.h"
#include "app/ShellDialogs.h"
#include "base/AppMessages.h"
#include "base/JsonUtil.h"
#include "base/UserDataMgr.h"
#include "message/XAlertWnd.h"
#include "message/XMailBoxWnd.h"
#include "message/XNoviceDlgs.h"
#include "message/XRechargePopDlg.h"
#include "message/XSignIn.h"
#include "message/XTaskWnd.h"
#include "net/UserDataRequests.h"
#include "net/XHttpClient.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/STabCtrl.h"
#include "platform/win/WindowBackend.h"
#include "tests/support/WaitLimit.h"
#include "tools/broker/BrokerState.h"
#include "wallet/MyWalletWnd.h"
#include "wallet/XMsgBoxDeposit.h"
#include "wallet/XPayDlg.h"
#include "wallet/XTradeLossDlg.h"
#include "web/CDlgWebView.h"

namespace apptest {
namespace {

class PopupsTest : public StartedAppEnv {
 protected:
  void SignIn() { ASSERT_TRUE(SignInThroughDialog(*app_)); }

  // Signs out and in again through the sign-in dialog; atSignOut runs while nobody is signed in.
  bool SignOutAndIn(std::function<void()> atSignOut = {}) {
    bool signedOut = false;
    WhenSignInOpens([this, &signedOut, atSignOut](XLoginDlg& dlg) {
      signedOut = true;
      if (atSignOut) atSignOut();
      // The dialog offers the last account: type over it.
      dlg.FindChildByName("et_account")->SetWindowText(L"");
      dlg.FindChildByName("et_pwd")->SetWindowText(L"");
      driver_->Type(dlg.FindChildByName("et_account"), L"demo");
      driver_->Type(dlg.FindChildByName("et_pwd"), L"demo1234");
      driver_->Click(dlg.FindChildByName("bt_login"));
    });
    SignOut();
    return PumpUntil([&] { return signedOut && app_->IsLoggedIn(); });
  }

  void Server(const std::function<void(broker::BrokerState&)>& f) { broker_->WithApiState(f); }
  template <class T>
  T ServerValue(const std::function<T(broker::BrokerState&)>& f) {
    T v{};
    Server([&](broker::BrokerState& s) { v = f(s); });
    return v;
  }

  // Runs fn once a window of type T is open (inside its modal loop when it is a dialog). fn may
  // wait for further windows.
  template <class T>
  void WhenOpen(std::function<void(T&)> fn) {
    waits_.push_back([fn] {
      T* t = OpenHost<T>();
      if (t) fn(*t);
      return t != nullptr;
    });
    driver_->RunWhenIdle([this] { RunWaits(); });
  }
  void RunWaits() {
    std::vector<std::function<bool()>> pending = std::move(waits_);
    waits_.clear();
    for (auto& wait : pending)
      if (!wait()) waits_.push_back(std::move(wait));
    if (!waits_.empty()) driver_->RunWhenIdle([this] { RunWaits(); });
  }

  // Moves the clock a second at a time, letting each second's timers run (also inside a dialog).
  void Seconds(int n) {
    for (int i = 0; i < n; ++i) {
      driver_->Advance(std::chrono::milliseconds(1000));
      win::PumpPendingMessages();
    }
  }

  // Pumps until no request is queued or under way and the server's call counts stay put.
  void Settle() {
    auto total = [&] {
      return ServerValue<int>([](broker::BrokerState& s) {
        int n = 0;
        for (const auto& [path, count] : s.calls) n += count;
        return n;
      });
    };
    for (int last = -1, now = total(); now != last; last = now, now = total()) {
      PumpUntil([] {
        XHttpClient& http = XHttpClient::GetInstance();
        return http.TransfersForTesting() == 0 && http.QueuedTasksForTesting() == 0 && http.RequestsForTesting() == 0;
      });
      driver_->PumpUntilIdle();
    }
  }

  static std::wstring Text(kit::SHostWnd& host, const char* name) {
    kit::SWindow* w = host.FindChildByName(name);
    return w ? w->GetWindowText() : L"<missing " + kit::Utf8ToW(name) + L">";
  }

  // Pushes until the push channel delivers (it connects after sign-in), then empties the pop-up.
  void WaitForPushChannel() {
    PushUntilListed();
    // Probes pushed just before the first one came are still on their way: a fence behind them
    // on the same channel lets them all in before the pop-up is emptied.
    Json::Value probe;
    probe["type"] = "notice";
    probe["sendType"] = 1;
    probe["title"] = "probe";
    PushAndFence(probe);
    main_->AlertPopup()->ClearMessages();
  }
  // Pushes the notice and then a fence, and pumps until the fence is in the pop-up.
  void PushAndFence(const Json::Value& push) {
    broker_->PushNotice(push);
    PushFence();
  }
  static Json::Value Push(int kind, const char* title, const Json::Value& data = Json::Value()) {
    Json::Value v;
    v["type"] = "notice";
    v["sendType"] = kind;
    v["title"] = title;
    if (!data.isNull()) v["data"] = data;
    return v;
  }

  std::vector<std::function<bool()>> waits_;
};

// ---- recharge offer -------------------------------------------------------------------------------

TEST_F(PopupsTest, TheRechargeOfferShowsAtSignInAndItsRunningOutAsksTheServerAgain) {
  Server([](broker::BrokerState& s) {
    s.rechargeOffer.rechargeAmount = "100";
    s.rechargeOffer.giveAmount = "20";
    s.rechargeOffer.countdown = "2500";
  });
  bool seen = false;
  WhenOpen<XRechargePopDlg>([&](XRechargePopDlg& dlg) {
    seen = true;
    EXPECT_EQ(Text(dlg, "lb_text1"), CDravikApp::FormatText(L"5_44") + L" $100");
    EXPECT_EQ(Text(dlg, "lb_text3"), CDravikApp::FormatText(L"pop_bonus") + L" $20");
    EXPECT_EQ(Text(dlg, "btn_ok"), CDravikApp::FormatText(L"3_122", L"120"));
    // Meanwhile the trader deposits elsewhere: the next check finds no offer.
    Server([](broker::BrokerState& s) { s.rechargeOffer.recharge = "1"; });
    Seconds(5);  // 2.5 s of offer, the expired tick, and the second before the new check
  });
  SignIn();
  ASSERT_TRUE(PumpUntil([&] { return seen && ServerValue<int>([](auto& s) { return s.rechargeChecks; }) == 2; }))
      << "the offer ran out on the clock and the main window asked again";
  ASSERT_TRUE(PumpUntil([] { return CUserDataMgr::GetInstance().GetUserValue("login_number") == "2"; }))
      << "a trader who has deposited is not asked at later sign-ins";
  EXPECT_EQ(OpenHost<XRechargePopDlg>(), nullptr);
}

TEST_F(PopupsTest, TheOfferIsShownOnlyWhenTheServerHasOne) {
  SignIn();
  ASSERT_TRUE(PumpUntil([&] { return ServerValue<int>([](auto& s) { return s.rechargeChecks; }) == 1; }));
  struct Case {
    const char* name;
    const char* recharge;
    const char* amount;
    const char* give;
    const wchar_t* total;  // nullptr: no offer shown
  };
  const Case cases[] = {
      {"an offer", "0", "100", "20", L"120"},
      {"a bonus that is no number counts 0", "0", "100", "abc", L"100"},
      {"no deposit amount: nothing", "0", "", "", nullptr},
      {"a zero amount: nothing", "0", "0.00", "5", nullptr},
      {"deposited already: nothing", "1", "100", "20", nullptr},
  };
  int checks = 1;
  for (const Case& c : cases) {
    Server([&](broker::BrokerState& s) {
      s.rechargeOffer.recharge = c.recharge;
      s.rechargeOffer.rechargeAmount = c.amount;
      s.rechargeOffer.giveAmount = c.give;
    });
    bool shown = false;
    if (c.total)
      WhenOpen<XRechargePopDlg>([&](XRechargePopDlg& dlg) {
        shown = true;
        EXPECT_EQ(Text(dlg, "btn_ok"), CDravikApp::FormatText(L"3_122", c.total)) << c.name;
        dlg.EndDialog(8);
      });
    win::PostMessage(main_->GetHwnd(), WM_CHECK_RECHARGE_POPUP, 0, 0);
    ++checks;
    ASSERT_TRUE(PumpUntil([&] {
      return ServerValue<int>([](auto& s) { return s.rechargeChecks; }) == checks && (!c.total || shown);
    })) << c.name << ": " << ServerValue<int>([](auto& s) { return s.rechargeChecks; }) << " checks, "
        << checks << " expected";
    // An offer shown where none is due would hold the test in its dialog until the time-out.
    Settle();
    if (!c.total) {
      EXPECT_EQ(OpenHost<XRechargePopDlg>(), nullptr) << c.name;
    }
  }
  // The server counts the check when it arrives; its answer is handled a moment later.
  EXPECT_TRUE(PumpUntil([] { return CUserDataMgr::GetInstance().GetUserValue("login_number") == "2"; }));
}

TEST_F(PopupsTest, TheOfferPollWaitsForItsAnswerWhenTheServerIsSlow) {
  SignIn();
  auto calls = [&] { return ServerValue<int>([](auto& s) { return s.giftCycleCalls; }); };
  Seconds(1);  // timer 13's first tick asks for the offer (on a beat of the pump: up to one later)
  driver_->Advance(std::chrono::milliseconds(kTimerBeatMs));
  // Sign-in asks too, so the offer may be stored while the timer's ask is still on its way.
  ASSERT_TRUE(PumpUntil([] {
    return CUserDataMgr::GetInstance().GetRechargeGift().isObject() &&
           !CUserDataRequests::GetInstance().RechargeGiftPending();
  }));
  broker::Misbehaviour slow;
  slow.replyDelayMs = 2500;
  slow.delayPath = "/api/recharge/pop/gift/cycle";
  slow.delayAfterCall = true;
  broker_->SetMisbehaviour(slow);
  const int before = calls();
  Seconds(1);
  ASSERT_TRUE(PumpUntil([&] { return calls() == before + 1; })) << "the one-second timer asks";
  Seconds(5);  // five more ticks while the slow answer is on its way
  EXPECT_EQ(calls(), before + 1) << "no request piles up behind the outstanding one";
  broker_->SetMisbehaviour({});
  EXPECT_TRUE(PumpUntil(
      [&] {
        Seconds(1);
        return calls() >= before + 2;
      },
      dravik_test::WaitLimit()))
      << "once answered, the poll goes on";
}

// ---- novice gifts -------------------------------------------------------------------------------

TEST_F(PopupsTest, ANewTradersVouchersAndGiftOpenOneAfterTheOther) {
  SignIn();
  std::vector<std::string> opened;
  WhenOpen<XNoviceQuanDlg>([&](XNoviceQuanDlg& dlg) {
    opened.push_back("vouchers");
    EXPECT_EQ(OpenHost<XNoviceGiftDlg>(), nullptr) << "the gift opened with the vouchers";
    EXPECT_TRUE(dlg.FindChildByName("trail_item_2")->IsVisible());
    EXPECT_FALSE(dlg.FindChildByName("trail_item_3")->IsVisible()) << "two vouchers, two slots";
    WhenOpen<XNoviceGiftDlg>([&](XNoviceGiftDlg& gift) {
      opened.push_back("gift");
      // One over the other, the gift hid the vouchers and the trader saw both at once.
      EXPECT_EQ(OpenHost<XNoviceQuanDlg>(), nullptr) << "the gift opened over the vouchers";
      EXPECT_EQ(CUserDataMgr::GetInstance().GetUserValue("gift_status"), "1") << "while the gift is up";
      EXPECT_EQ(gift.FindChildByName("trail_item_1")->FindChildByName("lb_title")->GetWindowText(), L"Welcome gift");
      driver_->Click(gift.FindChildByID(2));
    });
    driver_->Click(dlg.FindChildByID(2));
  });
  win::PostMessage(main_->GetHwnd(), WM_ARM_DELAYED_CHECK, 0, 0);
  driver_->PumpUntilIdle();
  driver_->Advance(std::chrono::milliseconds(2000));
  ASSERT_TRUE(PumpUntil([&] { return opened.size() == 2; }));
  EXPECT_EQ(opened, (std::vector<std::string>{"vouchers", "gift"}));
  CUserDataMgr& store = CUserDataMgr::GetInstance();
  EXPECT_EQ(store.GetUserValue("gift_status"), "");
  EXPECT_EQ(store.GetUserValue("gift_status_3"), "1");
  EXPECT_EQ(store.GetUserValue("newStockTips"), "1");
}

TEST_F(PopupsTest, WithOnlyAFinishedQuestionnaireTheAccountPopUpOpensASecondLater) {
  Server([](broker::BrokerState& s) {
    s.trialVouchers.clear();
    s.noviceGift = false;
    s.finishAyAmount = "30";
  });
  SignIn();
  win::PostMessage(main_->GetHwnd(), WM_DELAYED_CHECK, 0, 0);
  ASSERT_TRUE(PumpUntil([] { return CUserDataMgr::GetInstance().GetAyFinishAmount() == "30"; }));
  driver_->PumpUntilIdle();
  EXPECT_EQ(OpenHost<XNoviceQuanDlg>(), nullptr);
  EXPECT_EQ(OpenHost<XUserWnd>(), nullptr);
  driver_->Advance(std::chrono::milliseconds(1000));
  EXPECT_TRUE(PumpUntil([] { return OpenHost<XUserWnd>() != nullptr; }));
}

TEST_F(PopupsTest, AGiftListWithPackagesKeepsTheDepositBalanceAndIgnoresTheFinishedQuestionnaire) {
  SignIn();
  Server([](broker::BrokerState& s) {
    s.cannedData["/api/user/voucher/list/v2"] = ParseJson(R"({"voucherList":[],"finishAyAmount":"30","balances":[
        {"type":1,"title":"Balance","amount":"55"},
        {"type":3,"title":"Welcome gift","amount":"20","rechargeAmount":"100"}]})");
  });
  bool gift = false;
  WhenOpen<XNoviceGiftDlg>([&](XNoviceGiftDlg& dlg) {
    gift = true;
    // A later check, should a timer ask, finds nothing to show.
    Server([](broker::BrokerState& st) { st.cannedData["/api/user/voucher/list/v2"] = ParseJson("{}"); });
    dlg.EndDialog(2);
  });
  win::PostMessage(main_->GetHwnd(), WM_DELAYED_CHECK, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return gift; })) << "a package list opens the gift dialog";
  CUserDataMgr& store = CUserDataMgr::GetInstance();
  EXPECT_EQ(store.GetUserValue("balance_amount"), "55") << "the amount of the item of type 1";
  EXPECT_EQ(store.GetRechargePackageList().size(), 2u);
  EXPECT_EQ(store.GetAyFinishAmount(), "") << "the questionnaire counts only when both lists are empty";
  driver_->Advance(std::chrono::milliseconds(1000));
  driver_->PumpUntilIdle();
  EXPECT_EQ(OpenHost<XUserWnd>(), nullptr);
  EXPECT_EQ(OpenHost<XNoviceQuanDlg>(), nullptr) << "no trial vouchers, no voucher dialog";

  // Any other kind only resets the two flags.
  store.SetUserValue("gift_status", "x");
  store.SetUserValue("gift_status_3", "x");
  win::PostMessage(main_->GetHwnd(), WM_SHOW_GIFT_STATUS, 7, 0);
  driver_->PumpUntilIdle();
  EXPECT_EQ(store.GetUserValue("gift_status"), "");
  EXPECT_EQ(store.GetUserValue("gift_status_3"), "");
}

// ---- pushed notices, option results and loss cashback -------------------------------------------

TEST_F(PopupsTest, PushedNoticesReachTheNoticePopUpByKindAndGarbleIsDropped) {
  SignIn();
  WaitForPushChannel();
  XAlertWnd* popup = main_->AlertPopup();
  ASSERT_NE(popup, nullptr);
  EXPECT_FALSE(win::IsWindowVisible(popup->GetHwnd()));

  Json::Value cashback;
  cashback["type"] = 0;
  cashback["sendAmount"] = "4";
  struct Case {
    const char* name;
    Json::Value push;
    bool listed;
    size_t cashbackPopUps;
  };
  const Case cases[] = {
      {"a notice", Push(1, "Margin call on EURUSD"), true, 0},
      {"an option refresh is not a notice", Push(68, "options"), false, 0},
      {"an unknown kind without words is dropped", Push(77, ""), false, 0},
      {"an unknown kind with a title is shown", Push(77, "Something new"), true, 0},
      {"loss cashback opens its pop-up", Push(91, "Cashback", cashback), true, 1},
      {"loss cashback without data opens nothing", Push(91, ""), false, 1},
  };
  for (const Case& c : cases) {
    const size_t before = main_->ListedPushes().size();
    PushAndFence(c.push);
    const std::vector<Json::Value> listed = main_->ListedPushes();
    EXPECT_EQ(listed.size() - before, c.listed ? 2u : 1u) << c.name;
    if (c.listed) {
      EXPECT_EQ(listed[listed.size() - 2]["title"], c.push["title"]) << c.name;
    }
    EXPECT_EQ(XTradeLossDlg::OpenCount(), c.cashbackPopUps) << c.name;
  }
  EXPECT_TRUE(win::IsWindowVisible(popup->GetHwnd()));
  EXPECT_EQ(popup->PageIndex(), static_cast<int>(popup->Entries().size()) - 1) << "the newest is shown";

  const size_t before = main_->ListedPushes().size();
  // Each piece ends with the channel's delimiter: a cut-off object, bytes that are no JSON, and an
  // object that is no notice.
  broker_->PushServer().SendRaw("{\"sendType\":1,\"title\":\"cut off$_");
  broker_->PushServer().SendRaw("\x01\x02 not a notice$_");
  broker_->PushServer().SendRaw("[1,2,3]$_");
  PushAndFence(Push(1, "after the garble"));
  EXPECT_EQ(main_->ListedPushes().size(), before + 2) << "garbled bytes reach nobody; the next notice does";

  // A trader who is not looking is not interrupted by a cashback pop-up.
  win::ShowWindow(main_->GetHwnd(), win::SW_MINIMIZE);
  PushAndFence(Push(91, "Cashback", cashback));
  EXPECT_EQ(XTradeLossDlg::OpenCount(), 1u);
  win::ShowWindow(main_->GetHwnd(), win::SW_RESTORE);
}

// The notice pop-up stands inside the main window and clear of the order panel's Place order, and
// follows the window as it is sized and moved while it shows: placed at the screen's corner it
// covered Place order at 1280x800 and stood past the edge of a window made 1024 wide.
class NoticePlacementTest : public PopupsTest {
 protected:
  // A screen of 1280x800: the main window takes any size up to it.
  void SetUp() override {
    auto screen = std::make_shared<win::HeadlessBackend>();
    screen->SetScreen(win::SIZE{1280, 800}, win::RECT{0, 0, 1280, 800});
    win::SetWindowBackend(screen);
    PopupsTest::SetUp();
  }
  void TearDown() override {
    PopupsTest::TearDown();
    win::SetWindowBackend(nullptr);
  }
};

TEST_F(NoticePlacementTest, TheNoticePopUpStandsInsideTheMainWindowClearOfPlaceOrder) {
  SignIn();
  WaitForPushChannel();
  XAlertWnd* popup = main_->AlertPopup();
  kit::SHostWnd* order = main_->PaneWindow("xOrderWnd");
  ASSERT_TRUE(popup && order);
  kit::SWindow* place = order->FindChildByName("btn_submit");
  ASSERT_NE(place, nullptr);
  auto describe = [](const win::RECT& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
  };
  struct Size {
    int x, y, width, height;
  };
  const Size sizes[] = {{0, 0, 1280, 800}, {0, 0, 1024, 800}, {200, 80, 1024, 700}, {0, 0, 1280, 800}};
  bool pushed = false;
  for (const Size& s : sizes) {
    const std::string size = std::to_string(s.width) + "x" + std::to_string(s.height) + " at " + std::to_string(s.x) +
                             "," + std::to_string(s.y);
    win::SetWindowPos(main_->GetHwnd(), nullptr, s.x, s.y, s.width, s.height, win::SWP_NOZORDER);
    driver_->PumpUntilIdle();
    // The first size shows a notice; the pop-up stays open through the others.
    if (!pushed) PushAndFence(Push(1, "Margin call on EURUSD"));
    pushed = true;
    ASSERT_TRUE(PumpUntil([&] { return win::IsWindowVisible(popup->GetHwnd()) && place->IsVisible(true); })) << size;
    win::RECT main{}, shown{}, both{};
    win::GetWindowRect(main_->GetHwnd(), &main);
    ASSERT_EQ(main.right - main.left, s.width) << size << ": the main window did not take the size";
    win::GetWindowRect(popup->GetHwnd(), &shown);
    const kit::CRect r = place->GetWindowRect();
    win::POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    win::ClientToScreen(order->GetHwnd(), &corners[0]);
    win::ClientToScreen(order->GetHwnd(), &corners[1]);
    const win::RECT button{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    EXPECT_TRUE(shown.left >= main.left && shown.top >= main.top && shown.right <= main.right && shown.bottom <= main.bottom)
        << size << ": the pop-up at " << describe(shown) << " is not inside the main window at " << describe(main);
    EXPECT_FALSE(win::IntersectRect(&both, &shown, &button))
        << size << ": the pop-up at " << describe(shown) << " covers Place order at " << describe(button);
  }
}

TEST_F(PopupsTest, OptionResultsAtSignInAreShownOnceWithTheirCashback) {
  auto result = [](int64_t id, bool cashback) {
    Json::Value r;
    r["id"] = static_cast<Json::Int64>(id);
    r["contractName"] = "XAUUSD 5m";
    r["closeType"] = 4;
    r["isTest"] = "0";
    r["profitLoss"] = "-8";
    if (cashback) {
      r["compensationModel"]["type"] = 0;
      r["compensationModel"]["sendAmount"] = "1.6";
    } else {
      r["compensationModel"] = Json::Value();
    }
    return r;
  };
  Server([&](broker::BrokerState& s) { s.optionNotices = {result(5, true), result(6, false)}; });
  SignIn();
  XAlertWnd* popup = main_->AlertPopup();
  ASSERT_TRUE(PumpUntil([&] { return popup->Entries().size() == 2 && XTradeLossDlg::OpenCount() == 1; }));
  EXPECT_TRUE(win::IsWindowVisible(popup->GetHwnd()));
  EXPECT_EQ(popup->Entries().back().id, 6) << "the newest result is in view";
  ASSERT_TRUE(PumpUntil([&] { return ServerValue<size_t>([](auto& s) { return s.optionNotices.size(); }) == 1; }))
      << "the one in view is reported seen; the other stays on the server";

  const int lists = ServerValue<int>([](auto& s) { return s.optionNoticeLists; });
  win::PostMessage(main_->GetHwnd(), WM_REFRESH_OPTION_NOTICES, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return ServerValue<int>([](auto& s) { return s.optionNoticeLists; }) == lists + 1; }));
  driver_->PumpUntilIdle();
  EXPECT_EQ(popup->Entries().size(), 2u) << "a result already queued is not queued twice";
  EXPECT_EQ(XTradeLossDlg::OpenCount(), 1u) << "nor is its cashback offered twice";
}

// ---- version check ------------------------------------------------------------------------------

TEST_F(PopupsTest, TheVersionReplyFillsThePromptWhichShowsForAnUpdateOrWhenAsked) {
  const std::string path = "/api/startup/auto/update/version";
  SignIn();
  CDlgCheckUpdate* prompt = main_->UpdatePrompt();
  ASSERT_NE(prompt, nullptr);
  struct Case {
    const char* name;
    const char* data;
    bool byUser;
    bool shown;
    const char* url;  // null: the maker's site
  };
  const Case cases[] = {
      {"no update, checked on its own", R"({"update":0,"isForcibly":0})", false, false, nullptr},
      {"no update, asked by the user", R"({"update":0})", true, true, nullptr},
      {"an empty address", R"({"update":1,"url":""})", false, true, nullptr},
      {"an update with its address", R"({"update":1,"url":"https://dl.example/2.0"})", false, true,
       "https://dl.example/2.0"},
  };
  for (const Case& c : cases) {
    prompt->SetVersion(false, false, "<none>", Json::Value());
    win::ShowWindow(prompt->GetHwnd(), win::SW_HIDE);
    Server([&](broker::BrokerState& s) { s.cannedData[path] = ParseJson(c.data); });
    main_->CheckForUpdate(c.byUser);
    // The address is stored before the prompt's message is posted, and that is handled next.
    ASSERT_TRUE(PumpUntil([&] { return prompt->DownloadUrl() != "<none>"; })) << c.name;
    driver_->PumpUntilIdle();
    EXPECT_EQ(win::IsWindowVisible(prompt->GetHwnd()), c.shown) << c.name;
    if (c.url) {
      EXPECT_EQ(prompt->DownloadUrl(), c.url) << c.name;
    } else {
      EXPECT_EQ(prompt->DownloadUrl().rfind("https://", 0), 0u) << c.name << ": " << prompt->DownloadUrl();
    }
  }
}

// ---- sign-out -----------------------------------------------------------------------------------

TEST_F(PopupsTest, SigningOutEmptiesTheNoticesAndClosesTheTradersPopUps) {
  SignIn();
  WaitForPushChannel();
  PushAndFence(Push(1, "for the trader who leaves"));
  win::PostMessage(main_->GetHwnd(), WM_OPEN_WALLET, 0, 0);
  driver_->Click(main_->FindChildByName("btn_msg"));
  ASSERT_TRUE(PumpUntil([] { return MyWalletWnd::GetOpen() && XMailBoxWnd::GetOpen(); }));
  XAlertWnd* popup = main_->AlertPopup();
  ASSERT_TRUE(win::IsWindowVisible(popup->GetHwnd()));

  const int checks = ServerValue<int>([](auto& s) { return s.rechargeChecks; });
  CUserDataMgr::GetInstance().SetUserValue("login_number", "02");
  ASSERT_TRUE(SignOutAndIn([&] {
    EXPECT_TRUE(popup->Entries().empty());
    EXPECT_FALSE(win::IsWindowVisible(popup->GetHwnd()));
    EXPECT_EQ(MyWalletWnd::GetOpen(), nullptr);
    EXPECT_EQ(XMailBoxWnd::GetOpen(), nullptr);
  }));
  ASSERT_TRUE(PumpUntil([&] { return main_->UnreadCounts().isObject(); }));
  driver_->PumpUntilIdle();
  EXPECT_EQ(ServerValue<int>([](auto& s) { return s.rechargeChecks; }), checks)
      << "\"02\" counts as 2: no recharge check at this sign-in";
}

// ---- header buttons and badges ------------------------------------------------------------------

TEST_F(PopupsTest, HeaderButtonsOpenTheirWindowsAndTheMissionLinkPicksTheTab) {
  SignIn();
  // The header lays itself out again as the sign-in's replies fill it (the account's name and
  // picture): the pop-up is placed by the button where it stands once they are told.
  ASSERT_TRUE(HttpSettled());
  driver_->Click(main_->FindChildByName("signin_btn"));
  ASSERT_TRUE(PumpUntil([] { return OpenHost<XSignIn>() != nullptr; })) << "the check-in pop-up drops down";
  XSignIn* checkIn = OpenHost<XSignIn>();
  win::RECT popup{};
  kit::CRect r = main_->FindChildByName("signin_btn")->GetWindowRect();
  kit::CPoint corner(r.right, r.bottom);
  main_->ClientToScreen(corner);
  win::GetWindowRect(checkIn->GetHwnd(), &popup);
  EXPECT_EQ(popup.right, corner.x + 16) << "its right edge 16 px right of the button's";
  EXPECT_EQ(popup.top, corner.y) << "its top at the button's bottom";

  auto* link = new AppCommandParam;
  link->link = "mission?taskType=12";
  win::PostMessage(main_->GetHwnd(), WM_OPEN_LINK, reinterpret_cast<win::WPARAM>(link), 0);
  ASSERT_TRUE(PumpUntil([] { return OpenHost<XTaskWnd>() != nullptr; }));
  EXPECT_EQ(XTaskWnd::CurrentTab(), 2) << "a task type ending in 2 picks the third tab";
  EXPECT_EQ(OpenHost<XSignIn>(), nullptr) << "the check-in pop-up went when it lost the focus";

  // The mailbox opens on the tab the main window's unread counts name; those come from the
  // sign-in's own count request, which may still be on its way.
  ASSERT_TRUE(PumpUntil([&] { return main_->UnreadCounts().isObject(); }));
  driver_->Click(main_->FindChildByName("btn_msg"));
  driver_->Click(main_->FindChildByName("btn_msg"));
  ASSERT_TRUE(PumpUntil([] { return XMailBoxWnd::GetOpen() != nullptr; }));
  int mailboxes = 0;
  for (kit::SHostWnd* h : kit::SApplication::Get().Hosts()) mailboxes += dynamic_cast<XMailBoxWnd*>(h) != nullptr;
  EXPECT_EQ(mailboxes, 1) << "two clicks, one mailbox";
  EXPECT_EQ(XMailBoxWnd::GetOpen()->FindChildByName2<kit::STabCtrl>("tb_mail")->GetCurSel(), 1)
      << "it opens on the trade tab, the first with unread items";
}

TEST_F(PopupsTest, TheBadgesFollowTheServersCounts) {
  SignIn();
  kit::SWindow* mail = main_->FindChildByName("img_icon_msg_notify");
  kit::SWindow* tasks = main_->FindChildByName("img_task_red");
  ASSERT_TRUE(PumpUntil([&] { return mail->IsVisible() && tasks->IsVisible(); }));
  // A count asked before the change below and told after it would show the badges again.
  ASSERT_TRUE(HttpSettled());

  Server([](broker::BrokerState& s) {
    for (auto& [category, items] : s.mailbox)
      for (auto& m : items) m.read = true;
    for (auto& [type, list] : s.tasks)
      for (auto& t : list) {
        if (t.status == "0") t.status = "2";
        for (auto& sub : t.subs)
          if (sub.status == "0") sub.status = "2";
      }
  });
  win::PostMessage(main_->GetHwnd(), WM_REFRESH_UNREAD_MAIL, 0, 0);
  win::PostMessage(main_->GetHwnd(), WM_REFRESH_TASK_BADGE, 0, 0);
  EXPECT_TRUE(PumpUntil([&] { return !mail->IsVisible() && !tasks->IsVisible(); }))
      << "nothing unread and no reward waiting: both badges go";

  Server([](broker::BrokerState& s) { s.AddMail("mail", Json::Value(Json::objectValue)); });
  broker::Misbehaviour refuse;
  refuse.httpStatus = 500;
  broker_->SetMisbehaviour(refuse);
  win::PostMessage(main_->GetHwnd(), WM_REFRESH_UNREAD_MAIL, 0, 0);
  driver_->PumpUntilIdle();
  EXPECT_FALSE(mail->IsVisible()) << "a failed reply leaves the badge as it was";
  broker_->SetMisbehaviour({});
  win::PostMessage(main_->GetHwnd(), WM_REFRESH_UNREAD_MAIL, 0, 0);
  EXPECT_TRUE(PumpUntil([&] { return mail->IsVisible(); }));
  EXPECT_EQ(main_->UnreadCounts()["emailCount"].asInt(), 1);
}

TEST_F(PopupsTest, TheAccountDotShowsForEachNewStatusUntilTheTraderLooks) {
  auto setAccount = [&](int status, const std::string& nick) {
    Server([&](broker::BrokerState& s) {
      for (auto& [uuid, a] : s.accounts)
        if (a.username == "demo") {
          a.status = status;
          a.nickName = nick;
        }
    });
  };
  // The nick name tells which reply the main window has handled last.
  auto handled = [](const std::string& nick) {
    return CUserDataMgr::GetInstance().GetUserValue("expInfo").find(nick) != std::string::npos;
  };
  SignIn();  // the stand-in makes the demo account at the first sign-in
  setAccount(3, "first");
  win::PostMessage(main_->GetHwnd(), WM_REFRESH_ACCOUNT, 0, 0);
  kit::SWindow* dot = main_->FindChildByName("img_icon_head_red");
  ASSERT_TRUE(PumpUntil([&] { return handled("first"); }));
  EXPECT_TRUE(dot->IsVisible()) << "a status the trader has not seen";

  driver_->Click(main_->FindChildByName("btn_acct"));
  EXPECT_FALSE(dot->IsVisible()) << "looking at the account clears it";
  ASSERT_TRUE(PumpUntil([] { return OpenHost<XUserWnd>() != nullptr; }));
  win::RECT frame{}, popup{};
  win::GetWindowRect(main_->GetHwnd(), &frame);
  win::GetWindowRect(OpenHost<XUserWnd>()->GetHwnd(), &popup);
  EXPECT_EQ(popup.left, frame.right - 332);
  EXPECT_EQ(popup.top, frame.top + 50);
  win::DestroyWindow(OpenHost<XUserWnd>()->GetHwnd());

  struct Step {
    const char* name;
    int status;
    bool dot;
  };
  const Step steps[] = {
      {"the same status again", 3, false},
      {"a new status", 5, true},
      {"status 8", 8, false},
  };
  for (const Step& s : steps) {
    const std::string nick = "nick-step-" + std::to_string(&s - steps);
    setAccount(s.status, nick);
    win::PostMessage(main_->GetHwnd(), WM_REFRESH_ACCOUNT, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return handled(nick); })) << s.name;
    EXPECT_EQ(dot->IsVisible(), s.dot) << s.name;
  }
}

TEST_F(PopupsTest, TheTaskAndMailBadgesReadTheirRepliesAndANullReplyKeepsThem) {
  const std::string credit = "/api/user/task/unReceive/credit", unread = "/api/mc/select/unread";
  SignIn();
  kit::SWindow* signTip = main_->FindChildByName("img_signin_tip");
  kit::SWindow* taskRed = main_->FindChildByName("img_task_red");
  kit::SWindow* mail = main_->FindChildByName("img_icon_msg_notify");
  ASSERT_TRUE(PumpUntil([&] { return main_->UnreadCounts().isObject(); }));
  auto data = [](const char* json) { return json ? ParseJson(json) : Json::Value(); };
  struct Case {
    const char* name;
    const char* credit;  // null: the reply's data is null
    const char* unread;
    bool signTip, taskRed, mail;
  };
  const Case cases[] = {
      {"rewards waiting, not checked in, mail", R"({"todaySign":0,"taskAmount":"3"})", R"({"totalCount":2})", true, true,
       true},
      {"nothing waiting, checked in, no mail", R"({"todaySign":1,"taskAmount":"0"})", R"({"totalCount":0})", false,
       false, false},
      {"an amount as a number", R"({"todaySign":0,"taskAmount":3})", R"({"totalCount":1})", true, true, true},
      {"no amount at all", R"({"todaySign":1})", R"({"totalCount":0})", false, false, false},
      {"mail again", R"({"todaySign":0,"taskAmount":"1"})", R"({"totalCount":4})", true, true, true},
      {"null replies keep the badges", nullptr, nullptr, true, true, true},
  };
  for (const Case& c : cases) {
    const int calls = ServerValue<int>([&](broker::BrokerState& s) {
      s.cannedData[credit] = data(c.credit);
      s.cannedData[unread] = data(c.unread);
      return s.calls[credit] + s.calls[unread];
    });
    win::PostMessage(main_->GetHwnd(), WM_REFRESH_TASK_BADGE, 0, 0);
    win::PostMessage(main_->GetHwnd(), WM_REFRESH_UNREAD_MAIL, 0, 0);
    // Both replies are in once the calls were answered and nothing is under way any more.
    ASSERT_TRUE(PumpUntil([&] {
      return ServerValue<int>([&](broker::BrokerState& s) { return s.calls[credit] + s.calls[unread]; }) ==
                 calls + 2 &&
             XHttpClient::GetInstance().TransfersForTesting() == 0 && signTip->IsVisible() == c.signTip &&
             taskRed->IsVisible() == c.taskRed && mail->IsVisible() == c.mail;
    })) << c.name << ": sign " << signTip->IsVisible() << " task " << taskRed->IsVisible() << " mail "
        << mail->IsVisible();
    driver_->PumpUntilIdle();
    EXPECT_EQ(signTip->IsVisible(), c.signTip) << c.name;
    EXPECT_EQ(taskRed->IsVisible(), c.taskRed) << c.name;
    EXPECT_EQ(mail->IsVisible(), c.mail) << c.name;
  }
  EXPECT_EQ(main_->UnreadCounts()["totalCount"].asInt(), 4) << "the last counts with data stay for the mailbox";
  EXPECT_EQ(CUserDataMgr::GetInstance().GetSignInInfo()["taskAmount"].asString(), "1");
}

TEST_F(PopupsTest, EachCheckInClickOpensAFreshWindowClearsTheDotAtOnceAndAsksOnce) {
  const std::string credit = "/api/user/task/unReceive/credit";
  SignIn();
  // The badge says today is open while the check-in list has it done, so that the window does
  // not check in by itself (which asks for the badges once more).
  Server([&](broker::BrokerState& s) {
    s.signDays[s.signToday].status = 1;
    s.cannedData[credit] = ParseJson(R"({"todaySign":0,"taskAmount":"0"})");
  });
  win::PostMessage(main_->GetHwnd(), WM_REFRESH_TASK_BADGE, 0, 0);
  Settle();
  kit::SWindow* tip = main_->FindChildByName("img_signin_tip");
  ASSERT_TRUE(tip->IsVisible());
  // The server's answer is held back, so what the click shows is the click's own doing.
  broker::Misbehaviour slow;
  slow.replyDelayMs = 600;
  slow.delayPath = credit;
  slow.delayAfterCall = true;
  broker_->SetMisbehaviour(slow);
  const int before = ServerValue<int>([&](broker::BrokerState& s) { return s.calls[credit]; });

  std::vector<win::HWND> windows;
  for (int click = 0; click < 2; ++click) {
    driver_->Click(main_->FindChildByName("signin_btn"));
    EXPECT_FALSE(tip->IsVisible()) << "the dot goes with the click, before any reply";
    EXPECT_EQ(CUserDataMgr::GetInstance().GetSignInInfo()["todaySign"].asInt(), 1);
    ASSERT_TRUE(PumpUntil([] { return OpenHost<XSignIn>() != nullptr; }));
    windows.push_back(OpenHost<XSignIn>()->GetHwnd());
    ASSERT_TRUE(PumpUntil([&] {
      return ServerValue<int>([&](broker::BrokerState& s) { return s.calls[credit]; }) > before + click;
    })) << "click " << click;
  }
  EXPECT_NE(windows[0], windows[1]) << "every click makes a window of its own";
  broker_->SetMisbehaviour({});
  Settle();
  EXPECT_EQ(ServerValue<int>([&](broker::BrokerState& s) { return s.calls[credit]; }), before + 2)
      << "one badge request per click";
  EXPECT_TRUE(PumpUntil([&] { return tip->IsVisible(); })) << "the answer shows the badge again";
}

TEST_F(PopupsTest, TheCheckInRulesOpenInASmallPageOverTheMainWindow) {
  SignIn();
  win::PostMessage(main_->GetHwnd(), WM_OPEN_CHECKIN_RULES, 0, 0);
  ASSERT_TRUE(PumpUntil([] { return OpenHost<CDlgWebView>() != nullptr; }));
  win::RECT page{}, frame{};
  win::GetWindowRect(OpenHost<CDlgWebView>()->GetHwnd(), &page);
  win::GetWindowRect(main_->GetHwnd(), &frame);
  EXPECT_EQ(page.right - page.left, 480);
  EXPECT_EQ(page.bottom - page.top, 360);
  EXPECT_NEAR((page.left + page.right) / 2, (frame.left + frame.right) / 2, 1);
  EXPECT_NEAR((page.top + page.bottom) / 2, (frame.top + frame.bottom) / 2, 1);
}

// ---- deposit, payment and wallet ----------------------------------------------------------------

TEST_F(PopupsTest, DepositPaymentAndWalletOpenFromTheirMessages) {
  SignIn();
  // No deposit promotion on offer: once the box has asked, its button is the deposit page's.
  broker_->WithApiState([](broker::BrokerState& s) { s.giftOffer.rechargeType = "0"; });
  bool deposit = false;
  std::function<void()> pressWhenAnswered;
  WhenOpen<XMsgBoxDeposit>([&](XMsgBoxDeposit& box) {
    deposit = true;
    pressWhenAnswered = [&] {
      kit::SWindow* ok = box.FindChildByName("btn_ok");
      if (ok && !ok->IsDisabled(true)) return driver_->Click(ok);
      driver_->RunWhenIdle([&] { pressWhenAnswered(); });
    };
    pressWhenAnswered();
  });
  auto* text = new std::wstring(L"Deposit $50");
  win::PostMessage(main_->GetHwnd(), WM_OPEN_DEPOSIT, 9999, reinterpret_cast<win::LPARAM>(text));
  ASSERT_TRUE(PumpUntil([&] { return deposit && OpenWebDialogCount() == 1; }))
      << "the box's button opens the deposit page";

  bool paid = false;
  WhenOpen<XPayDlg>([&](XPayDlg& dlg) {
    paid = true;
    dlg.EndDialog(2);
  });
  Json::Value config;
  config["currency"] = "USD";  // channels are offered in the account's currency
  CUserDataMgr::GetInstance().SetRechargeConfig(config);
  Json::Value package;
  package["amount"] = "100";
  package["packageId"] = "PKG-1";
  win::PostMessage(main_->GetHwnd(), WM_OPEN_PAY_DIALOG, 0, reinterpret_cast<win::LPARAM>(new Json::Value(package)));
  ASSERT_TRUE(PumpUntil([&] { return paid; }));

  win::PostMessage(main_->GetHwnd(), WM_OPEN_WALLET, 0, 0);
  win::PostMessage(main_->GetHwnd(), WM_OPEN_WALLET, 0, 0);
  ASSERT_TRUE(PumpUntil([] { return MyWalletWnd::GetOpen() != nullptr; }));
  int wallets = 0;
  for (kit::SHostWnd* h : kit::SApplication::Get().Hosts()) wallets += dynamic_cast<MyWalletWnd*>(h) != nullptr;
  EXPECT_EQ(wallets, 1);
}

}  // namespace
}  // namespace apptest
