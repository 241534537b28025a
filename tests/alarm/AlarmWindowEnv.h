// What the alert windows' tests share over the stand-in's window fixture (the stand-in behind a
// relay, the settings folder, the main window, the shell's broadcasts, the API client): the
// process-wide client and settings store signed in, the catalogue with the stand-in's prices and
// the products that take alerts, the default theme in English with a driver on the manual clock,
// an alert store of the test's own, and a main window that drains the client, deletes an alert on
// 3135 as the real one does and records what it is sent.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "alarm/AlarmShell.h"
#include "alarm/CAlarmDataMgr.h"
#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "base/JsonUtil.h"
#include "base/UserDataMgr.h"
#include "ctrls/CtrlsRegistry.h"
#include "ctrls/XTipsWnd.h"
#include "net/XHttpClient.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/SHostDialog.h"
#include "platform/kit/TestDriver.h"
#include "platform/kit/Text.h"
#include "platform/win/Clock.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/GoodsFieldId.h"
#include "quote/GoodsModels.h"
#include "quote/IGoods.h"
#include "tests/net/api_fixture.h"
#include "tests/support/StandIn.h"
#include "tests/support/StandInQuotes.h"
#include "tests/support/StandInWindowEnv.h"
#include "tests/support/WaitLimit.h"
#include "tools/broker/Broker.h"
#include "tools/broker/BrokerState.h"

namespace alarmtest {

using namespace std::chrono_literals;

inline constexpr char kAdd[] = "/api/quotation/reminder/add";
inline constexpr char kUpdate[] = "/api/quotation/reminder/update";
inline constexpr char kList[] = "/api/quotation/reminder/list";
inline constexpr char kDelete[] = "/api/quotation/reminder/batch/delete";

using teststandin::Refusal;

class AlarmWindowEnv : public teststandin::StandInWindowEnv {
 protected:
  AlarmWindowEnv() : StandInWindowEnv(23, "alarm") {}

  void SetUp() override {
    StandInWindowEnv::SetUp();
    if (HasFatalFailure()) return;
    AlarmShell& shell = AlarmShell::Get();
    shell.registerWindow = [this](win::HWND h, bool on) { on ? (void)registered_.insert(h) : (void)registered_.erase(h); };
    shell.priceDecimals = [this](const std::string& code) { return Instrument(code).digits; };
    shell.onePip = [this](const std::string& code) {
      const int digits = Instrument(code).digits;
      double pip = 1;
      for (int i = 0; i < digits; ++i) pip /= 10;
      return pip;
    };

    XHttpClient::GetInstance().SetTimeoutDivisorForTesting(1);
    SignIn();
    LoadReference();
    UpdatePrices();
    store_ = std::make_unique<CAlarmDataMgr>();
    store_->CreateTable();
    LoadAlarms();
  }

  void TearDown() override {
    AlarmShell::Get() = {};
    StandInWindowEnv::TearDown();
    Store().SetReminderSettings({});
  }

  void OpenKit() override {
    kit::SApplication::Reset();
    driver_ = std::make_unique<kit::TestDriver>(std::string(DRAVIK_SOURCE_DIR) + "/theme/default");
    kit::SApplication::Get().SetLanguage("en");
    RegisterCtrls();
  }
  void CloseKit() override {
    store_.reset();
    driver_.reset();
    win::UseManualClock(false);
  }

  win::LRESULT MainProc(win::HWND h, win::UINT msg, win::WPARAM w, win::LPARAM l) override {
    if (msg == WM_HTTP_RESPONSE) {
      XHttpClient::GetInstance().Process();
      return 0;
    }
    // The main window deletes an alert for the windows that ask.
    if (msg == WM_DELETE_ALERTS && store_) store_->DeleteAlarms({static_cast<int32_t>(w)}, "", "", nullptr);
    // A modal window over the main window disables it: the test may answer it.
    if (msg == win::WM_ENABLE && w == 0 && onModal_) driver_->RunLater(onModal_);
    if (msg >= 1024 && msg < 0xC000) posted_.emplace_back(msg, w);
    return win::DefWindowProc(h, msg, w, l);
  }

  static CUserDataMgr& Store() { return CUserDataMgr::GetInstance(); }

  void SignIn() { teststandin::SignInBlocking(); }

  // The catalogue and the products that take alerts, as the shell loads them after sign-in.
  void LoadReference() {
    teststandin::LoadCatalogBlocking();
    XHttpClient& client = XHttpClient::GetInstance();
    std::vector<ReminderSetting> settings;
    for (const Json::Value& v :
         client.PostToServer("/api/quotation/reminder/product/setting/list", Json::Value(Json::objectValue), 0).GetData()) {
      ReminderSetting r;
      r.code = JsonGetString(v, "code");
      r.excode = JsonGetString(v, "excode");
      r.name = JsonGetString(v, "name");
      r.exname = JsonGetString(v, "exname");
      r.pointListStr = JsonGetString(v, "pointListStr");
      r.limitSize = JsonGetInt(v, "limitSize");
      r.status = JsonGetInt(v, "status");
      settings.push_back(r);
    }
    Store().SetReminderSettings(settings);
  }

  // The stand-in's current prices into the catalogue, as the quote channel would bring them.
  void UpdatePrices() { teststandin::CopyPrices(*broker_); }

  broker::Instrument Instrument(const std::string& code) {
    broker::Instrument found;
    broker_->WithState([&](broker::Market& m, broker::Book&) {
      if (const broker::Instrument* in = m.Find(code)) found = *in;
    });
    return found;
  }
  std::string Bid(const std::string& code) {
    std::string text;
    broker_->WithState([&](broker::Market& m, broker::Book&) {
      text = broker::Market::Format(m.GetQuote(code)->bid, m.Find(code)->digits);
    });
    return text;
  }

  // The store filled from the broker's list, as the main window does at sign-in.
  void LoadAlarms() {
    int result = -1;
    store_->RequestAlarmList(flag_, [&](bool ok) { result = ok; });
    ASSERT_TRUE(PumpUntil([&] { return result >= 0; }));
    ASSERT_EQ(result, 1);
  }
  std::vector<int> StoredPids(const std::string& code = {}) {
    std::vector<int> pids;
    store_->GetAlarms(code, [&](bool, const std::vector<AlarmItem>& list) {
      for (const AlarmItem& a : list) pids.push_back(a.pid);
    });
    return pids;
  }
  std::vector<broker::BrokerState::Alert> ServerAlerts() {
    std::vector<broker::BrokerState::Alert> list;
    broker_->WithApiState([&](broker::BrokerState& s) { list = s.alerts; });
    return list;
  }

  // Pumps (the client drains on 11012) until done() or a real-time limit, moving the driven
  // clock on meanwhile.
  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = dravik_test::WaitLimit()) {
    return teststandin::PumpUntil([] { win::PumpPendingMessages(); win::AdvanceTime(10ms); }, done, limit);
  }
  void Settle() {
    teststandin::SettleClient([this](const std::function<bool()>& done) { return PumpUntil(done); }, *driver_);
  }

  int Posted(win::UINT msg) const { return teststandin::CountOf(posted_, msg); }
  int Broadcast(win::UINT msg) const { return teststandin::CountOf(broadcast_, msg); }

  static std::wstring Text(kit::SHostWnd& host, const char* name) {
    kit::SWindow* w = host.FindChildByName(name);
    return w ? w->GetWindowText() : L"<missing " + kit::Utf8ToW(name) + L">";
  }
  static bool Visible(kit::SHostWnd& host, const char* name) {
    kit::SWindow* w = host.FindChildByName(name);
    return w && w->IsVisible(true);
  }
  static bool Enabled(kit::SHostWnd& host, const char* name) {
    kit::SWindow* w = host.FindChildByName(name);
    return w && !w->IsDisabled(true);
  }
  // The newest tips window's title and content, "" when none is open.
  static std::wstring TipsText() {
    XTipsWnd* tips = XTipsWnd::Current();
    if (!tips) return L"";
    kit::SWindow* title = tips->FindChildByName("msgTitle");
    kit::SWindow* content = tips->FindChildByName("msgContent");
    return (title ? title->GetWindowText() : L"") + L"|" + (content ? content->GetWindowText() : L"");
  }

  std::unique_ptr<CAlarmDataMgr> store_;
  std::function<void()> onModal_;
};

}  // namespace alarmtest
