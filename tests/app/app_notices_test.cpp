// Pushed notices a trader never misses and no other account sees: what the server sent while the
// push connection was down is read back and shown once, a signed-out account's notices wait for
// its own next sign-in, and what the pop-up held at a sign-out is there again for that account.
// Last, a fault run: connections dropped from either side, sign-ins of two accounts, starts again
// of the stand-in and of the program, and a server without the record, during a stream of fired
// alerts.
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <map>
#include <random>
#include <set>

#include "AppTestEnv.h"
#include "account/AccountSession.h"
#include "alarm/CAlarmDataMgr.h"
#include "base/JsonUtil.h"
#include "base/RequestEnvelope.h"
#include "base/UserDataMgr.h"
#include "message/NoticeLedger.h"
#include "message/XAlertWnd.h"
#include "net/XPushClient.h"
#include "tools/broker/BrokerState.h"

namespace apptest {
namespace {

constexpr char kDemoUuid[] = "u-100001";
constexpr char kBeeUuid[] = "u-300001";

struct Trader {
  const char* uuid;
  const char* name;
  const wchar_t* typed;
  const wchar_t* password;
};
const Trader kDemo{kDemoUuid, "demo", L"demo", L"demo1234"};
const Trader kBee{kBeeUuid, "bee@example.com", L"bee@example.com", L"bee12345"};

class NoticesEnv : public StartedAppEnv {
 protected:
  void SetUp() override {
    StartedAppEnv::SetUp();
    broker_->WithApiState([](broker::BrokerState& s) {
      broker::BrokerAccount bee;
      bee.uuid = kBeeUuid;
      bee.username = bee.email = kBee.name;
      bee.password = "bee12345";
      bee.accountNum = "8300001";
      bee.nickName = "Bee";
      s.accounts[bee.uuid] = bee;
      s.alerts.clear();  // only the alerts a case sets fire
    });
    WatchNotices();
  }

  // Every notice handed on to the main window's dispatch, with the account it was for then.
  void WatchNotices() {
    NoticeLedger* ledger = main_->Notices();
    ASSERT_NE(ledger, nullptr);
    NoticeLedger::Deliver dispatch = ledger->GetDeliver();
    ledger->SetDeliver([this, ledger, dispatch](const std::vector<Json::Value>& batch) {
      batches_.push_back({ledger->Account(), batch});
      batchNames_.push_back(CUserDataMgr::GetInstance().GetAccount().username);
      dispatch(batch);
    });
  }

  // Quits the program as the trader does and starts it again in the same home, the sign-in
  // dialog up. between() runs while no program runs.
  void QuitAndStartAgain(const std::function<void()>& between = {}) {
    const win::HWND hwnd = main_->GetHwnd();
    win::PostMessage(hwnd, WM_APP_QUIT, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return !win::IsWindow(hwnd); }));
    win::MSG quit;
    while (win::PeekMessage(&quit, nullptr, win::WM_QUIT, win::WM_QUIT, win::PM_REMOVE)) {
    }
    app_->Run();
    apps_.clear();
    main_ = nullptr;
    if (between) between();
    app_ = &NewApp();
    ASSERT_EQ(Start(*app_), 1);
    main_ = app_->GetMainWnd();
    WatchNotices();
  }

  // Signs in through the sign-in dialog once it is open (at the start, or after a sign-out), and
  // waits for the first read of what the account was sent: from then on what it is sent is news.
  bool SignInAs(const Trader& t) {
    return SignInThroughDialogAs(t) && PumpUntil([&] { return !main_->Notices()->Reading(); });
  }
  bool SignInThroughDialogAs(const Trader& t) {
    WhenSignInOpens([this, t](XLoginDlg& dlg) {
      dlg.FindChildByName("et_account")->SetWindowText(L"");
      dlg.FindChildByName("et_pwd")->SetWindowText(L"");
      driver_->Type(dlg.FindChildByName("et_account"), t.typed);
      driver_->Type(dlg.FindChildByName("et_pwd"), t.password);
      driver_->Click(dlg.FindChildByName("bt_login"));
    });
    return PumpUntil([&] { return app_->IsLoggedIn() && CUserDataMgr::GetInstance().GetAccount().uuid == t.uuid; });
  }
  // After a new start: signs in as t through the dialog, or, where the start took up a session
  // kept from before, switches to t from it.
  bool SignInAfterStart(const Trader& t) {
    signInPoll_ = [this, t] {
      if (app_->IsLoggedIn()) return;  // a kept session was taken up
      for (kit::SHostWnd* h : kit::SApplication::Get().Hosts())
        if (auto* dlg = dynamic_cast<XLoginDlg*>(h); dlg && dlg->GetHwnd() && dlg->IsInModalLoop()) {
          dlg->FindChildByName("et_account")->SetWindowText(L"");
          dlg->FindChildByName("et_pwd")->SetWindowText(L"");
          driver_->Type(dlg->FindChildByName("et_account"), t.typed);
          driver_->Type(dlg->FindChildByName("et_pwd"), t.password);
          driver_->Click(dlg->FindChildByName("bt_login"));
          return;
        }
      driver_->RunWhenIdle([this] { signInPoll_(); });
    };
    driver_->RunWhenIdle([this] { signInPoll_(); });
    if (!PumpUntil([&] { return app_->IsLoggedIn(); })) return false;
    const AccountInfoModel now = CUserDataMgr::GetInstance().GetAccount();
    if ((now.uuid != t.uuid || now.username != t.name) && !SwitchTo(t)) return false;
    return PumpWithClock([&] { return !main_->Notices()->Reading(); });
  }
  // Signs out and in as t; atSignOut runs while nobody is signed in (the sign-in dialog is up).
  bool SwitchTo(const Trader& t, std::function<void()> atSignOut = {}) {
    bool signedOut = false;
    WhenSignInOpens([this, t, &signedOut, atSignOut](XLoginDlg& dlg) {
      signedOut = true;
      if (atSignOut) atSignOut();
      dlg.FindChildByName("et_account")->SetWindowText(L"");
      dlg.FindChildByName("et_pwd")->SetWindowText(L"");
      driver_->Type(dlg.FindChildByName("et_account"), t.typed);
      driver_->Type(dlg.FindChildByName("et_pwd"), t.password);
      driver_->Click(dlg.FindChildByName("bt_login"));
    });
    SignOut();
    return PumpUntil([&] {
      return signedOut && app_->IsLoggedIn() && CUserDataMgr::GetInstance().GetAccount().uuid == t.uuid;
    });
  }

  // Stops the stand-in and starts another, as a server that starts again with nothing of its
  // earlier run but what `ids` hands on: on the same ports, or on new ones (which only a new
  // start of the client learns). Its clock goes on from where the last one's stood, as a server's
  // does; only the demo account is there.
  void RestartStandIn(const broker::IdStart& ids, bool samePorts = true) {
    broker::BrokerOptions o;
    o.seed = 7 + static_cast<std::uint64_t>(++restarts_);
    broker_->WithState([&](broker::Market& m, broker::Book&) { o.startMs = m.NowMs() + 60000; });
    if (samePorts) {
      o.apiPort = broker_->ApiPort();
      o.quotePort = broker_->QuotePort();
      o.pushPort = broker_->PushPort();
    }
    o.ids = ids;
    broker_->Stop();
    broker_ = std::make_unique<broker::Broker>(o);
    ASSERT_TRUE(broker_->Start()) << "the stand-in could not take its ports again";
    broker_->WithApiState([](broker::BrokerState& s) { s.alerts.clear(); });
    if (!samePorts) WriteServerIni("[server]\naddr=" + broker_->BaseUrl() + "\nkline_addr=" + broker_->BaseUrl() + "\n");
  }

  // Alerts of the account, one per pid, that the market's next tick fires whoever is signed in.
  void SetAlerts(const Trader& t, const std::vector<int>& pids) {
    ASSERT_TRUE(broker_->WithAccountState(t.name, [&](broker::BrokerState& s) {
      const broker::Quote* q = s.market.GetQuote("EURUSD");
      for (int pid : pids) {
        broker::BrokerState::Alert a;
        a.pid = pid;
        a.code = "EURUSD";
        a.price = broker::Market::Format(q->bid, 5);
        a.floatPips = "1000000";  // reached wherever the price goes
        a.createTime = a.updateTime = s.market.NowMs();
        a.expirationTime = a.createTime + 86400000;
        s.alerts.push_back(a);
      }
    }));
  }
  // Sets alerts of those pids and lets the market fire them.
  void Fire(const Trader& t, const std::vector<int>& pids) {
    SetAlerts(t, pids);
    broker_->Step();
  }

  // The channel is up once a broadcast gets through; the probes are told and dropped.
  void WaitForPushChannel() {
    PushUntilListed();
    Fence();
    main_->AlertPopup()->ClearMessages();
  }
  // A broadcast behind what is on its way over the channel, once the channel is up (a broadcast
  // is kept for nobody), and pumps until it is shown.
  void Fence() {
    ASSERT_TRUE(PumpWithClock([&] { return broker_->PushServer().AuthenticatedCount() > 0; }));
    PushFence();
  }
  // Pumps, the clock going on a second at a time (a dropped channel is made again after its
  // back-off), until done() holds.
  bool PumpWithClock(const std::function<bool()>& done) {
    return PumpUntil([&] {
      if (done()) return true;
      driver_->Advance(std::chrono::milliseconds(1000));
      return done();
    });
  }

  // The alert notices told so far: pid -> each telling, with the account it was told to.
  struct Telling {
    std::string uuid;
    int64_t id = -1;  // the server's; -1 for the client's own word
    std::string name;  // the sign-in name of the account it was told to
  };
  std::map<int, std::vector<Telling>> Told() const {
    std::map<int, std::vector<Telling>> told;
    for (size_t i = 0; i < batches_.size(); ++i)
      for (const Json::Value& n : batches_[i].second)
        if (JsonGetInt(n, "sendType") == 3)
          told[n["data"]["pid"].asInt()].push_back(
              {batches_[i].first, n.isMember("id") ? n["id"].asInt64() : -1, batchNames_[i]});
    return told;
  }
  // The pop-up's notices of the alert.
  int Listed(int pid) const {
    int n = 0;
    for (const Json::Value& notice : main_->ListedPushes()) n += notice["data"]["pid"].asInt() == pid;
    return n;
  }

  std::vector<std::pair<std::string, std::vector<Json::Value>>> batches_;
  std::vector<std::string> batchNames_;  // the sign-in name each batch was told to
  int restarts_ = 0;
};

class NoticesTest : public NoticesEnv {};

// An alert that fires while nothing of the trader's can receive its push is shown when the push
// connection is back, or at the next sign-in, and shown once however many ways it comes.
TEST_F(NoticesTest, AnAlertFiredWhileThePushCouldNotReachTheTraderIsShownOnceAfterTheGap) {
  ASSERT_TRUE(SignInAs(kDemo));
  WaitForPushChannel();
  struct Case {
    const char* name;
    std::function<void()> gap;  // takes the push away, fires the alert, brings the push back
  };
  int pid = 500;
  const Case cases[] = {
      {"dropped by the server",
       [&] {
         broker_->PushServer().DropConnections();
         ASSERT_TRUE(PumpUntil([&] { return broker_->PushServer().ConnectionCount() == 0; }));
         Fire(kDemo, {pid});
       }},
      {"dropped by the client's network",
       [&] {
         XPushClient::GetInstance().BreakForTesting();
         ASSERT_TRUE(PumpUntil([&] { return broker_->PushServer().ConnectionCount() == 0; }));
         Fire(kDemo, {pid});
       }},
      {"signed out", [&] { ASSERT_TRUE(SwitchTo(kDemo, [&] { Fire(kDemo, {pid}); })); }},
  };
  for (const Case& c : cases) {
    ++pid;
    c.gap();
    ASSERT_TRUE(PumpWithClock([&] { return Listed(pid) > 0; })) << c.name << ": the alert was never shown";
    Fence();
    EXPECT_EQ(Listed(pid), 1) << c.name;
    ASSERT_EQ(Told()[pid].size(), 1u) << c.name << ": told more than once";
    EXPECT_GT(Told()[pid][0].id, 0) << c.name << ": told from the server's record";
  }
  // Pushed and read back both: the same notice once.
  Fire(kDemo, {600});
  broker_->PushServer().DropConnections();
  ASSERT_TRUE(PumpWithClock([&] { return Listed(600) > 0; }));
  ASSERT_TRUE(PumpWithClock([&] { return !main_->Notices()->Reading(); }));
  Fence();
  EXPECT_EQ(Told()[600].size(), 1u);
}

// A server that started again with a new record numbers its notices from the start again: its
// notices are news all the same, told once, whether they come while the trader is signed in or
// are read at the next sign-in.
TEST_F(NoticesTest, NoticesOfARecordThatStartedAnewAreToldOnce) {
  ASSERT_TRUE(SignInAs(kDemo));
  WaitForPushChannel();
  int pid = 900;
  for (const bool signedIn : {true, false}) {
    const char* name = signedIn ? "fired while signed in" : "fired while signed out";
    std::vector<int> before;
    for (int i = 0; i < 6; ++i) before.push_back(++pid);
    Fire(kDemo, before);
    ASSERT_TRUE(PumpWithClock([&] { return Listed(before.back()) > 0; })) << name;
    ASSERT_TRUE(PumpWithClock([&] { return !main_->Notices()->Reading(); }));
    ASSERT_NO_FATAL_FAILURE(RestartStandIn(broker::IdStart{}));  // ids from 1 again
    std::vector<int> after{pid + 1, pid + 2, pid + 3};
    pid += 3;
    // Its sessions went with it: the trader signs in again.
    if (signedIn) {
      ASSERT_TRUE(SwitchTo(kDemo)) << name;
      WaitForPushChannel();
      Fire(kDemo, after);
    } else {
      ASSERT_TRUE(SwitchTo(kDemo, [&] { Fire(kDemo, after); })) << name;
    }
    for (int p : after) ASSERT_TRUE(PumpWithClock([&] { return Listed(p) > 0; })) << name << ": " << p << " never told";
    ASSERT_TRUE(PumpWithClock([&] { return !main_->Notices()->Reading(); }));
    Fence();
    for (int p : before) EXPECT_EQ(Told()[p].size(), 1u) << name << ": " << p;
    for (int p : after) EXPECT_EQ(Told()[p].size(), 1u) << name << ": " << p;
  }
}

// A read of what the trader missed that is answered late does not hold back what comes live
// meanwhile, and what it brings then takes its place among them by the time the server made it.
TEST_F(NoticesTest, ANoticeReadBackLateStandsBeforeTheNoticesSentAfterIt) {
  ASSERT_TRUE(SignInAs(kDemo));
  WaitForPushChannel();
  broker_->PushServer().DropConnections();
  ASSERT_TRUE(PumpUntil([&] { return broker_->PushServer().ConnectionCount() == 0; }));
  Fire(kDemo, {1301});  // while nothing can receive it
  broker::Misbehaviour late;
  late.delayPath = "/api/mc/select/push";
  late.replyDelayMs = 1;
  late.holdUntilReleased = true;
  broker_->SetMisbehaviour(late);
  const uint64_t accepted = XPushClient::GetInstance().AcceptedConnects();
  ASSERT_TRUE(PumpWithClock([&] { return XPushClient::GetInstance().AcceptedConnects() > accepted; }));
  // The new connection's first batch starts the read, which the stand-in holds.
  ASSERT_TRUE(PumpWithClock([&] { return main_->Notices()->Reading(); }));
  Fire(kDemo, {1302});  // live, after the first
  ASSERT_TRUE(PumpWithClock([&] { return Listed(1302) > 0; })) << "the live notice waited for the read";
  ASSERT_EQ(Listed(1301), 0);
  broker_->ReleaseHeldReplies();
  ASSERT_TRUE(PumpWithClock([&] { return Listed(1301) > 0; }));
  broker_->SetMisbehaviour({});
  std::vector<int> order;
  for (const Json::Value& n : main_->ListedPushes())
    if (const int pid = n["data"]["pid"].asInt(); pid == 1301 || pid == 1302) order.push_back(pid);
  EXPECT_EQ(order, (std::vector<int>{1301, 1302}));
}

// Where the server's record cannot be read, an alert that left the list without the trader
// deleting it and without running out is still told, by the client, once; one the trader deleted
// or that ran out is not.
TEST_F(NoticesTest, WhereTheServerCannotSayAnAlertThatLeftTheListUnexplainedIsStillTold) {
  ASSERT_TRUE(SignInAs(kDemo));
  WaitForPushChannel();
  SetAlerts(kDemo, {701, 702, 703});
  broker_->WithAccountState(kDemo.name, [](broker::BrokerState& s) {
    for (auto& a : s.alerts) {
      a.floatPips = "0";  // nothing fires until the test moves the price
      a.price = "9.00000";
      if (a.pid == 703) a.expirationTime = s.market.NowMs() + 1500;
    }
  });
  NextAccountRefresh(*main_);  // the alert list holds them
  ASSERT_TRUE(PumpUntil([] { return CAlarmDataMgr::GetInstance().GetAlarmCount() == 3; }));

  broker::Misbehaviour noRecord;
  noRecord.loseCallPath = "/api/mc/select/push";
  broker_->SetMisbehaviour(noRecord);
  broker_->PushServer().DropConnections();
  ASSERT_TRUE(PumpUntil([&] { return broker_->PushServer().ConnectionCount() == 0; }));
  broker_->PushServer().SetRejectConnect(true);  // no push gets through either
  bool deleted = false;
  CAlarmDataMgr::GetInstance().DeleteAlarms({702}, "", "", [&](bool ok, ChangeFate) { deleted = ok; });
  ASSERT_TRUE(PumpUntil([&] { return deleted; }));
  broker_->WithAccountState(kDemo.name, [](broker::BrokerState& s) {
    for (auto& a : s.alerts)
      if (a.pid == 701) a.floatPips = "1000000";
  });
  broker_->Step(2);  // 701 fires, 703 runs out
  NextAccountRefresh(*main_);
  ASSERT_TRUE(PumpUntil([] { return CAlarmDataMgr::GetInstance().GetAlarmCount() == 0; }));
  ASSERT_TRUE(PumpWithClock([&] { return Listed(701) > 0; })) << "the fired alert was never told";
  EXPECT_EQ(Listed(702), 0) << "the trader deleted it";
  EXPECT_EQ(Listed(703), 0) << "it ran out";
  ASSERT_EQ(Told()[701].size(), 1u);
  EXPECT_EQ(Told()[701][0].id, -1) << "told by the client";
  bool shown = false;
  for (const Json::Value& n : main_->ListedPushes())
    if (n["data"]["pid"].asInt() == 701) shown = n["title"].asString().find("EURUSD") != std::string::npos;
  EXPECT_TRUE(shown) << "the client's notice names the instrument";

  // The record and the push come back: the server's notice of it is not told a second time.
  broker_->SetMisbehaviour({});
  broker_->PushServer().SetRejectConnect(false);
  const uint64_t accepted = XPushClient::GetInstance().AcceptedConnects();
  ASSERT_TRUE(PumpWithClock([&] { return XPushClient::GetInstance().AcceptedConnects() > accepted; }));
  ASSERT_TRUE(PumpWithClock([&] { return !main_->Notices()->Reading(); }));
  Fence();
  EXPECT_EQ(Told()[701].size(), 1u);
  EXPECT_EQ(Listed(701), 1);
}

// Where the server keeps no record, an alert that fired while the trader was signed out is told at
// the next sign-in, as possibly reached, and one whose run-out time passed meanwhile as possibly
// reached or run out; one the trader deleted before, or that is still set, is not.
TEST_F(NoticesTest, WhereTheServerCannotSayAnAlertThatLeftTheListWhileTheTraderWasAwayIsToldAtTheNextSignIn) {
  ASSERT_TRUE(SignInAs(kDemo));
  WaitForPushChannel();
  SetAlerts(kDemo, {1201, 1202, 1203, 1204});
  broker_->WithAccountState(kDemo.name, [](broker::BrokerState& s) {
    for (auto& a : s.alerts) {
      a.floatPips = "0";  // nothing fires until the test moves the price
      a.price = "9.00000";
      if (a.pid == 1202) a.expirationTime = s.market.NowMs() + 1500;  // within the market's next two ticks
    }
  });
  NextAccountRefresh(*main_);
  ASSERT_TRUE(PumpUntil([] { return CAlarmDataMgr::GetInstance().GetAlarmCount() == 4; }));
  bool deleted = false;
  CAlarmDataMgr::GetInstance().DeleteAlarms({1204}, "", "", [&](bool ok, ChangeFate) { deleted = ok; });
  ASSERT_TRUE(PumpUntil([&] { return deleted; }));
  broker::Misbehaviour noRecord;
  noRecord.loseCallPath = "/api/mc/select/push";
  broker_->SetMisbehaviour(noRecord);
  ASSERT_TRUE(SwitchTo(kDemo, [&] {
    broker_->WithAccountState(kDemo.name, [](broker::BrokerState& s) {
      for (auto& a : s.alerts)
        if (a.pid == 1201) a.floatPips = "1000000";
    });
    broker_->Step(2);  // 1201 fires, 1202 runs out
  }));
  for (int pid : {1201, 1202})
    ASSERT_TRUE(PumpWithClock([&] { return Listed(pid) > 0; })) << pid << " was never told";
  Fence();
  EXPECT_EQ(Listed(1203), 0) << "still set";
  EXPECT_EQ(Listed(1204), 0) << "the trader deleted it";
  for (int pid : {1201, 1202}) {
    ASSERT_EQ(Told()[pid].size(), 1u) << pid;
    EXPECT_EQ(Told()[pid][0].id, -1) << pid << ": told by the client";
  }
  for (const Json::Value& n : main_->ListedPushes())
    if (n["data"]["pid"].asInt() == 1202)
      EXPECT_NE(n["body"].asString().find("ran out"), std::string::npos) << n["body"].asString();
}

// After a sign-out nothing of that account reaches the next one: its subscription ended with
// the sign-out (or with its session, taken by another sign-in), and what it was sent meanwhile
// waits for its own next sign-in.
TEST_F(NoticesTest, ASignedOutAccountsNoticesReachNobodyElseAndWaitForItsNextSignIn) {
  ASSERT_TRUE(SignInAs(kDemo));
  WaitForPushChannel();
  Json::Value own;
  own["type"] = "notice";
  own["sendType"] = 4;
  own["title"] = "for demo after its sign-out";
  ASSERT_TRUE(SwitchTo(kBee, [&] {
    EXPECT_TRUE(PumpUntil([&] { return broker_->PushServer().AuthenticatedCount() == 0; }))
        << "the push connection stayed open under the account that signed out";
    broker_->PushNotice(own, kDemoUuid);
    Fire(kDemo, {801});
  }));
  WaitForPushChannel();
  Fence();
  for (const auto& [uuid, batch] : batches_)
    for (const Json::Value& n : batch)
      if (uuid == kBeeUuid) {
        EXPECT_NE(n["title"], own["title"]) << "the second account was shown the first's notice";
        EXPECT_NE(JsonGetInt(n, "sendType"), 3) << "the second account was shown the first's alert";
      }

  // Its session taken by a sign-in elsewhere, the account's connection ends too.
  Json::Value login;
  login["username"] = "bee@example.com";
  login["password"] = "bee12345";
  ASSERT_FALSE(broker_->HandleApi("/api/user/login", MakeRequestEnvelope(login)).empty());
  bool asked = false;
  WhenSignInOpens([&](XLoginDlg& dlg) {
    asked = true;
    EXPECT_TRUE(PumpUntil([&] { return broker_->PushServer().AuthenticatedCount() == 0; }))
        << "the push connection outlived the session";
    dlg.FindChildByName("et_account")->SetWindowText(L"");
    dlg.FindChildByName("et_pwd")->SetWindowText(L"");
    driver_->Type(dlg.FindChildByName("et_account"), kDemo.typed);
    driver_->Type(dlg.FindChildByName("et_pwd"), kDemo.password);
    driver_->Click(dlg.FindChildByName("bt_login"));
  });
  ASSERT_TRUE(PumpWithClock([&] {
    return asked && app_->IsLoggedIn() && CUserDataMgr::GetInstance().GetAccount().uuid == kDemoUuid;
  })) << "the taken session was never noticed";
  ASSERT_TRUE(PumpWithClock([&] { return Listed(801) > 0; })) << "demo's alert of the signed-out time";
  ASSERT_TRUE(PumpWithClock([&] {
    for (const Json::Value& n : main_->ListedPushes())
      if (n["title"] == own["title"]) return true;
    return false;
  })) << "demo's notice of the signed-out time";
  EXPECT_EQ(Told()[801].size(), 1u);
}

// The pop-up is emptied at a sign-out, and what the trader had not closed is there again at the
// same account's next sign-in, not at another's.
TEST_F(NoticesTest, NoticesLeftOpenAtASignOutAreThereAgainAtThatAccountsNextSignIn) {
  ASSERT_TRUE(SignInAs(kDemo));
  WaitForPushChannel();
  for (const char* title : {"read and closed", "not read yet"}) {
    Json::Value n;
    n["type"] = "notice";
    n["sendType"] = 1;
    n["title"] = title;
    broker_->PushNotice(n, kDemoUuid);
  }
  XAlertWnd* popup = main_->AlertPopup();
  ASSERT_TRUE(PumpWithClock([&] { return popup->Entries().size() == 2; }));
  driver_->Advance(std::chrono::seconds(5));
  driver_->Click(popup->FindChildByName("btn_prev"));
  driver_->Click(popup->FindChildByID(8));
  ASSERT_EQ(main_->ListedPushes().size(), 1u);

  ASSERT_TRUE(SwitchTo(kBee, [&] {
    EXPECT_TRUE(popup->Entries().empty());
    EXPECT_FALSE(win::IsWindowVisible(popup->GetHwnd()));
  }));
  driver_->PumpUntilIdle();
  EXPECT_TRUE(main_->ListedPushes().empty()) << "the other account sees none of them";
  ASSERT_TRUE(SwitchTo(kDemo));
  ASSERT_TRUE(PumpUntil([&] { return !main_->ListedPushes().empty(); }));
  const std::vector<Json::Value> back = main_->ListedPushes();
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0]["title"], "not read yet");
  EXPECT_TRUE(win::IsWindowVisible(popup->GetHwnd()));
  Fence();
  EXPECT_EQ(main_->ListedPushes().size(), 2u) << "nor is it told again as news";
}

// However many the trader left open, all of them are there again.
TEST_F(NoticesTest, EveryNoticeLeftOpenAtASignOutComesBack) {
  ASSERT_TRUE(SignInAs(kDemo));
  WaitForPushChannel();
  constexpr int kOpen = 150;
  for (int i = 0; i < kOpen; ++i) {
    Json::Value n;
    n["type"] = "notice";
    n["sendType"] = 1;
    n["title"] = "open " + std::to_string(i);
    broker_->PushNotice(n, kDemoUuid);
  }
  ASSERT_TRUE(PumpWithClock([&] { return main_->ListedPushes().size() == kOpen; }));
  ASSERT_TRUE(SwitchTo(kBee));
  ASSERT_TRUE(SwitchTo(kDemo));
  ASSERT_TRUE(PumpUntil([&] { return !main_->ListedPushes().empty(); }));
  const std::vector<Json::Value> back = main_->ListedPushes();
  ASSERT_EQ(back.size(), static_cast<size_t>(kOpen));
  EXPECT_EQ(back.front()["title"], "open 0");
  EXPECT_EQ(back.back()["title"], "open 149");
}

// ---- the fault run ------------------------------------------------------------------------

int EnvInt(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::atoi(text) : fallback;
}

// A stream of fired alerts for two accounts while the push connection is dropped at random
// moments, by the server or by the client's network, the accounts sign out and in, and the
// stand-in starts again now and then: on the same ports, with its ids going on or from the start
// again (a record that started anew), or on new ones, which the client learns at a new start in
// the same home; a new second account is registered after each. Last, against a server without
// the record, alerts the client has listed fire while their trader is signed out or the program
// is closed. Every fire is told to its own account exactly once (by the client, as possibly
// reached, where no record could say), to no other, and none is lost. A longer run by hand (the
// figures are at least these; the seeds are 1 and 2 plus DRAVIK_NOTICE_RUN_SEED):
//   DRAVIK_NOTICE_RUN_FIRES=2000 DRAVIK_NOTICE_RUN_DROPS=200 DRAVIK_NOTICE_RUN_RESTARTS=5 \
//   DRAVIK_NOTICE_RUN_GAPS=6 app_tests --gtest_filter='*NoticeFaultRun*'
class NoticeFaultRun : public NoticesEnv, public ::testing::WithParamInterface<unsigned> {};

TEST_P(NoticeFaultRun, EveryFireIsToldOnceToItsOwnAccount) {
  const unsigned seed = GetParam() + static_cast<unsigned>(EnvInt("DRAVIK_NOTICE_RUN_SEED", 0));
  const int fireTarget = EnvInt("DRAVIK_NOTICE_RUN_FIRES", 200);
  const int dropTarget = EnvInt("DRAVIK_NOTICE_RUN_DROPS", 20);
  const int restartTarget = EnvInt("DRAVIK_NOTICE_RUN_RESTARTS", 3);
  const int gapTarget = EnvInt("DRAVIK_NOTICE_RUN_GAPS", 2);
  std::mt19937 random(seed);
  // The second account: the fixture's, then one registered after each start of the stand-in.
  std::deque<std::string> texts;  // what the traders' pointers point into
  std::deque<std::wstring> wtexts;
  Trader second = kBee;
  const Trader* traders[2] = {&kDemo, &second};
  // Both accounts have signed in here before: what they are told from now on is news.
  ASSERT_TRUE(SignInAs(kBee));
  ASSERT_TRUE(SwitchTo(kDemo));
  ASSERT_TRUE(PumpUntil([&] { return !main_->Notices()->Reading(); }));
  int signedIn = 0;
  std::map<int, std::string> owner;  // pid -> the sign-in name of its account
  int nextPid = 1000;
  int serverDrops = 0, clientDrops = 0, switches = 0, restarts = 0, anew = 0, newPorts = 0, gaps = 0;
  auto fire = [&](const Trader& t, int n) {
    std::vector<int> pids;
    for (int i = 0; i < n; ++i) {
      owner[nextPid] = t.name;
      pids.push_back(nextPid++);
    }
    Fire(t, pids);
  };
  auto toldAll = [&](const std::string& name) {
    const auto told = Told();
    for (const auto& [pid, who] : owner)
      if (who == name && told.count(pid) == 0) return false;
    return true;
  };
  auto untold = [&](const std::string& name) {
    std::string out;
    const auto told = Told();
    std::map<int, int64_t> ids;
    broker_->WithAccountState(name, [&](broker::BrokerState& s) {
      for (const Json::Value& n : s.pushed) ids[n["data"]["pid"].asInt()] = n["id"].asInt64();
    });
    for (const auto& [pid, who] : owner)
      if (who == name && told.count(pid) == 0) out += " " + std::to_string(pid) + "#" + std::to_string(ids[pid]);
    return out + " (mark " + std::to_string(main_->Notices()->Mark()) + ", reading " +
           std::to_string(main_->Notices()->Reading()) + ")";
  };
  // Each account signed in, for as long as its fires take to be told.
  auto settle = [&]() {
    for (int k = 0; k < 2; ++k) {
      const int who = k == 0 ? signedIn : 1 - signedIn;
      if (toldAll(traders[who]->name)) continue;
      if (who != signedIn) {
        signedIn = who;
        ++switches;
        ASSERT_TRUE(SwitchTo(*traders[signedIn]));
      }
      ASSERT_TRUE(PumpWithClock([&] { return toldAll(traders[signedIn]->name); })) << untold(traders[signedIn]->name);
    }
  };
  // The stand-in starts again; what only it held went with it, so each account is told what it
  // was sent first. Its sessions and the second account went with it too.
  auto restart = [&](int kind) {
    ASSERT_NO_FATAL_FAILURE(settle());
    ++restarts;
    const broker::IdStart ids = kind == 0 ? broker::IdStart{} : broker_->NextIds();
    anew += kind == 0;
    if (kind == 2) {
      ++newPorts;
      ASSERT_NO_FATAL_FAILURE(QuitAndStartAgain([&] { ASSERT_NO_FATAL_FAILURE(RestartStandIn(ids, false)); }));
    } else {
      ASSERT_NO_FATAL_FAILURE(RestartStandIn(ids, true));
    }
    texts.push_back("second" + std::to_string(restarts) + "@example.com");
    wtexts.push_back(std::wstring(texts.back().begin(), texts.back().end()));
    Json::Value reg;
    reg["username"] = texts.back();
    reg["password"] = "second12";
    reg["telCode"] = "";
    reg["code"] = "";
    ASSERT_FALSE(broker_->HandleApi("/api/user/register", MakeRequestEnvelope(reg)).empty());
    broker::BrokerAccount registered;
    ASSERT_TRUE(broker_->FindAccount(texts.back(), &registered));
    texts.push_back(registered.uuid);
    second = Trader{texts.back().c_str(), (texts.end() - 2)->c_str(), wtexts.back().c_str(), L"second12"};
    // The new account signs in here once: from then on what it is sent is news.
    if (kind == 2) {
      ASSERT_TRUE(SignInAfterStart(second));
    } else {
      ASSERT_TRUE(SwitchTo(second));
    }
    ASSERT_TRUE(PumpUntil([&] { return !main_->Notices()->Reading(); }));
    ASSERT_TRUE(SwitchTo(kDemo));
    ASSERT_TRUE(PumpUntil([&] { return !main_->Notices()->Reading(); }));
    signedIn = 0;
  };

  const auto started = std::chrono::steady_clock::now();
  while (static_cast<int>(owner.size()) < fireTarget || serverDrops + clientDrops < dropTarget ||
         restarts < restartTarget) {
    // The starts again fall at even distances over the fires.
    if (restarts < restartTarget &&
        static_cast<int>(owner.size()) >= fireTarget * (restarts + 1) / (restartTarget + 1)) {
      ASSERT_NO_FATAL_FAILURE(restart(static_cast<int>(random() % 3))) << "restart " << restarts;
      continue;
    }
    switch (random() % 12) {
      case 0: case 1: case 2: case 3: case 4: case 5:
        fire(*traders[random() % 2], 1 + static_cast<int>(random() % 4));
        break;
      case 6:
        if (broker_->PushServer().AuthenticatedCount() > 0) ++serverDrops;
        broker_->PushServer().DropConnections();
        break;
      case 7:
        if (broker_->PushServer().AuthenticatedCount() > 0) ++clientDrops;
        XPushClient::GetInstance().BreakForTesting();
        break;
      case 8:
        driver_->Advance(std::chrono::milliseconds(500 + random() % 4000));
        break;
      case 9:
        // Now and then long enough for the client to read what it missed.
        if (random() % 2 == 0) {
          ASSERT_TRUE(PumpUntil([&] { return !main_->Notices()->Reading(); }));
        }
        break;
      case 10:
        if (random() % 5 != 0) break;
        signedIn = 1 - signedIn;
        ++switches;
        ASSERT_TRUE(SwitchTo(*traders[signedIn], [&] {
          for (int i = 0; i < 2; ++i) fire(*traders[random() % 2], 1 + static_cast<int>(random() % 3));
        })) << "switch " << switches;
        break;
      default:
        // A fire while the connection is being dropped.
        fire(*traders[signedIn], 1);
        if (broker_->PushServer().AuthenticatedCount() > 0) ++serverDrops;
        broker_->PushServer().DropConnections();
        break;
    }
    // While the channel is down, time passes faster: its back-off grows to half a minute.
    const bool down = broker_->PushServer().AuthenticatedCount() == 0;
    driver_->Advance(std::chrono::milliseconds(down ? 1000 + random() % 2000 : 250));
    driver_->PumpUntilIdle();
  }
  ASSERT_NO_FATAL_FAILURE(settle());

  // A server without the record: alerts the client has listed fire while their trader is away,
  // signed out (another signed in meanwhile) or with the program closed.
  broker::Misbehaviour noRecord;
  noRecord.loseCallPath = "/api/mc/select/push";
  broker_->SetMisbehaviour(noRecord);
  while (gaps < gapTarget) {
    const Trader& t = *traders[signedIn];
    std::vector<int> pids;
    for (int i = 0, n = 1 + static_cast<int>(random() % 3); i < n; ++i) {
      owner[nextPid] = t.name;
      pids.push_back(nextPid++);
    }
    SetAlerts(t, pids);
    ASSERT_TRUE(broker_->WithAccountState(t.name, [&](broker::BrokerState& s) {
      for (auto& a : s.alerts) {
        a.floatPips = "0";  // not before the gap
        a.price = "9.00000";
      }
    }));
    const int listed = CAlarmDataMgr::GetInstance().GetAlarmCount() + static_cast<int>(pids.size());
    NextAccountRefresh(*main_);
    ASSERT_TRUE(PumpUntil([&] { return CAlarmDataMgr::GetInstance().GetAlarmCount() == listed; }));
    const auto fireThem = [&] {
      ASSERT_TRUE(broker_->WithAccountState(t.name, [&](broker::BrokerState& s) {
        for (auto& a : s.alerts) a.floatPips = "1000000";
      }));
      broker_->Step();
    };
    ++gaps;
    if (gaps % 2 == 1) {
      ASSERT_TRUE(SwitchTo(*traders[1 - signedIn], fireThem));
      ASSERT_TRUE(PumpWithClock([&] { return !main_->Notices()->Reading(); }));
      ASSERT_TRUE(SwitchTo(t));
    } else {
      ASSERT_NO_FATAL_FAILURE(QuitAndStartAgain(fireThem));
      ASSERT_TRUE(SignInAfterStart(t));
    }
    ASSERT_TRUE(PumpWithClock([&] { return toldAll(t.name); })) << "gap " << gaps << ":" << untold(t.name);
  }
  broker_->SetMisbehaviour({});
  ASSERT_TRUE(PumpWithClock([&] { return !main_->Notices()->Reading(); }));
  Fence();

  int once = 0, lost = 0, twice = 0, wrong = 0, byClient = 0, unordered = 0;
  const auto told = Told();
  for (const auto& [pid, who] : owner) {
    auto it = told.find(pid);
    if (it == told.end()) {
      ++lost;
      continue;
    }
    once += it->second.size() == 1;
    twice += it->second.size() > 1;
    for (const Telling& t : it->second) {
      wrong += t.name != who;
      byClient += t.id < 0;
    }
  }
  for (const auto& [uuid, batch] : batches_)
    for (size_t i = 1; i < batch.size(); ++i)
      unordered += batch[i].isMember("id") && batch[i - 1].isMember("id") && batch[i]["id"].asInt64() < batch[i - 1]["id"].asInt64();
  std::printf("notice fault run, seed %u: %zu fires, %d drops (%d by the server, %d by the client), %d sign-ins "
              "switched, %d restarts of the stand-in (%d with ids from the start again, %d on new ports and a new "
              "start of the client), %d gaps without the record, %.0f s: told once %d, lost %d, told twice %d, to "
              "another account %d, told by the client %d, batches out of order %d\n",
              seed, owner.size(), serverDrops + clientDrops, serverDrops, clientDrops, switches, restarts, anew,
              newPorts, gaps, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), once,
              lost, twice, wrong, byClient, unordered);
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(twice, 0);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(once, static_cast<int>(owner.size()));
  EXPECT_EQ(unordered, 0) << "what one read brought was not told in order";
}

INSTANTIATE_TEST_SUITE_P(Seeds, NoticeFaultRun, ::testing::Values(1u, 2u));

}  // namespace
}  // namespace apptest
