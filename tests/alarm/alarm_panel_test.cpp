// The alert panel of one instrument against the stand-in: adding, editing and deleting alerts as
// a trader does, what is sent and what the store and the broker keep, the alert firing in the
// stand-in's market and arriving on the push channel, and what the trader sees when the broker
// refuses.
#include <ctime>
#include <optional>
#include <vector>

#include "alarm/XMarketAlarmWnd.h"
#include "base/TimeUtil.h"
#include "net/XPushClient.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/kit/controls/SEdit.h"
#include "platform/kit/controls/SListView.h"
#include "tests/alarm/AlarmWindowEnv.h"
#include "tests/support/ChangeFaults.h"
#include "tests/support/DrivenTimeouts.h"

namespace {

using alarmtest::kAdd;
using alarmtest::kDelete;
using alarmtest::kUpdate;

// Drives a single alert panel through clicks and typing, then compares three views of the same
// alerts: the rows on screen, the store (StoredPids) and the broker (ServerAlerts). The tests
// start from three alerts, pids 11 and 12 on EURUSD and 13 on XAUUSD. Rows and store list the
// newest first, the broker the oldest first, so pid 12 is EURUSD's row 0 but ServerAlerts()[1].
class AlarmPanelTest : public alarmtest::AlarmWindowEnv {
 protected:
  // The base environment goes first because the panel is built on its store and opened under its
  // main window.
  void SetUp() override {
    AlarmWindowEnv::SetUp();
    panel_ = std::make_unique<XMarketAlarmWnd>(store_.get());
    ASSERT_NE(driver_->Open(*panel_, main_), nullptr);
  }
  // Takes things down in the reverse order of SetUp: the panel holds a plain pointer to the store,
  // so its window and then the object must be gone before the environment ends. The checks cover a
  // panel that was never made or has no window.
  void TearDown() override {
    if (panel_ && panel_->GetHwnd()) panel_->DestroyWindow();
    panel_.reset();
    AlarmWindowEnv::TearDown();
  }

  IGoods* Goods(const char* code) { return CGoodsManagerNew::GetInstance().FindGoodsA(code); }
  // Points the panel at the instrument of that code and lets the window work that follows finish,
  // so that rows and labels can be read at once.
  void Show(const char* code) {
    panel_->SetGoods(Goods(code));
    driver_->PumpUntilIdle();
  }
  // The pids in the order the panel holds its rows. An alert being added and not yet saved appears
  // here as -2.
  std::vector<int> Rows() const {
    std::vector<int> pids;
    for (const AlarmItem& a : panel_->GetRows()) pids.push_back(a.pid);
    return pids;
  }
  kit::SWindow* Child(const char* name) { return panel_->FindChildByName(name); }
  // Finds a child of one row by name, a label as well as a button. It gives nullptr when the list,
  // the row or the child is missing. Tests look the child up again after each change instead of
  // keeping the pointer.
  kit::SWindow* RowButton(int row, const char* name) {
    auto* list = panel_->FindChildByName2<kit::SListView>("lv_alert_list");
    kit::SItemPanel* item = list ? list->GetItemPanel(row) : nullptr;
    return item ? item->FindChildByName(name) : nullptr;
  }
  // A missing child fails the test here, but the assertion returns from this helper only, so the
  // calling test runs on.
  void Click(const char* name) {
    ASSERT_NE(Child(name), nullptr) << name;
    driver_->Click(Child(name));
  }
  // The old text is cleared first, since typing would otherwise add to it. The new text goes in
  // through the driver as a user's input, which lets the field apply its own limits. Empty text
  // leaves the field empty, which the "no price" case relies on.
  void TypePrice(const std::wstring& text) {
    auto* price = panel_->FindChildByName2<kit::SEdit>("et_alert_price");
    ASSERT_NE(price, nullptr);
    price->SetWindowText(L"");
    driver_->Type(price, text);
  }
  // The index counts from 0 in the combo's own order. Index 1 of cb_alert_pips is the float of 10
  // in the default settings, and index 1 of cb_alert_expired is sent as cycleType 2.
  void Choose(const char* combo, int index) {
    ASSERT_TRUE(driver_->Select(Child(combo), index)) << combo;
  }
  // Saves and waits for the broker's answer.
  void Save() {
    Click("btn_save");
    Settle();
  }

  // Made in SetUp and reset in TearDown, before the store it points to.
  std::unique_ptr<XMarketAlarmWnd> panel_;
};

// An expiry in another year names its year: one a year back must not read like this year's.
TEST_F(AlarmPanelTest, AnExpiryInAnotherYearShowsItsYear) {
  const std::time_t now = static_cast<std::time_t>(GetCurrentTimeMs() / 1000);
  std::tm today{};
  localtime_r(&now, &today);
  // Noon of the 15th of June, this year and the year before.
  auto at = [&](int yearsBack) {
    // Fields of std::tm are offset: month 5 is June, and the year counts from 1900. With tm_isdst
    // at -1, mktime works out itself whether summer time applies, so the local hour stays 12. The
    // result is turned from seconds into milliseconds.
    std::tm t{};
    t.tm_year = today.tm_year - yearsBack;
    t.tm_mon = 5;
    t.tm_mday = 15;
    t.tm_hour = 12;
    t.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&t)) * 1000;
  };
  Json::Value list(Json::arrayValue);
  for (int yearsBack : {0, 1}) {
    Json::Value e;
    // This year's alert gets pid 21 and the one a year back pid 22, so the rows read 22, 21 and
    // row 0 is last year's.
    e["pid"] = 21 + yearsBack;
    e["productCode"] = "EURUSD";
    e["buyType"] = 1;
    e["cycleType"] = 1;
    e["customizedProfit"] = "1.07000";
    e["floatUpProfit"] = "10";
    e["expirationTime"] = Json::Int64(at(yearsBack));
    list.append(e);
  }
  Json::Value data;
  data["list"] = list;
  const Json::Value reply = apitest::Relay::Ok(data);
  // Answers each list request with the same two alerts in place of the broker's own. The reply is
  // captured by value, so the handler does not depend on this scope.
  relay_->SetAnswer(alarmtest::kList, [reply](const Json::Value&) { return reply; });
  LoadAlarms();
  Show("EURUSD");
  ASSERT_EQ(Rows(), (std::vector<int>{22, 21}));
  // The fallback text turns a missing row into a readable mismatch instead of a null pointer
  // access.
  auto expiry = [&](int row) {
    kit::SWindow* label = RowButton(row, "lb_expire_time");
    return label ? label->GetWindowText() : L"<no row>";
  };
  const std::wstring lastYear = std::to_wstring(today.tm_year + 1900 - 1);
  EXPECT_NE(expiry(0).find(L"15/06/" + lastYear + L" 12:00"), std::wstring::npos) << kit::WToUtf8(expiry(0));
  // This matches only if the time follows the month directly, with no year between them.
  EXPECT_NE(expiry(1).find(L"15/06 12:00"), std::wstring::npos) << kit::WToUtf8(expiry(1));
  EXPECT_EQ(expiry(1).find(std::to_wstring(today.tm_year + 1900)), std::wstring::npos) << "this year goes without saying";
}

TEST_F(AlarmPanelTest, AnInstrumentWithoutAlertsAddsOneAndCancelsItBack) {
  Show("GBPUSD");
  EXPECT_TRUE(Rows().empty());
  EXPECT_TRUE(Visible(*panel_, "tb_status_tips"));
  EXPECT_EQ(Text(*panel_, "lb_nodata"), L"No price alerts for this symbol");
  EXPECT_EQ(Text(*panel_, "lb_alert_title"), L"Price alerts (0)");
  EXPECT_TRUE(Enabled(*panel_, "btn_add"));

  Click("btn_add");
  // -2 marks the row of an alert that exists in the panel only. It gets a real pid once the broker
  // has stored it.
  EXPECT_EQ(Rows(), (std::vector<int>{-2}));
  EXPECT_TRUE(Visible(*panel_, "wnd_edit_alarm"));
  EXPECT_FALSE(Visible(*panel_, "tb_status_tips"));
  EXPECT_EQ(Text(*panel_, "lb_alert_title"), L"Price alerts (0)") << "the unsaved alert is not counted";
  EXPECT_EQ(Text(*panel_, "btn_add"), L"Editing an alert");
  EXPECT_FALSE(Enabled(*panel_, "btn_add"));
  EXPECT_EQ(Text(*panel_, "cb_alert_pips"), L"5 points") << "a new alert floats by the first choice";

  Click("btn_cancel");
  EXPECT_TRUE(Rows().empty());
  EXPECT_FALSE(Visible(*panel_, "wnd_edit_alarm"));
  EXPECT_TRUE(Visible(*panel_, "tb_status_tips"));
  EXPECT_EQ(Text(*panel_, "btn_add"), L"Add alert");
  EXPECT_TRUE(Enabled(*panel_, "btn_add"));
  // Opening and cancelling the edit stays inside the panel: no add request went out at any point.
  EXPECT_EQ(relay_->Count(kAdd), 0);
}

TEST_F(AlarmPanelTest, AnAlertSetInThePanelIsStoredFiresInTheMarketAndArrivesAsAPushedNotice) {
  // The push channel of the signed-in trader, as the main window holds it.
  XPushClient push;
  ChannelConfig channel;
  channel.k = "dravik-channel-key";
  channel.ipList.push_back({"127.0.0.1", std::to_string(broker_->PushPort()), false});
  push.SetServers(channel);
  push.Connect();
  // The channel must be signed in before the alert fires, so that the notice has a connection to
  // arrive on.
  ASSERT_TRUE(PumpUntil([&] { return broker_->PushServer().AuthenticatedCount() == 1; }));

  Show("EURUSD");
  EXPECT_EQ(Rows(), (std::vector<int>{12, 11}));
  EXPECT_EQ(Text(*panel_, "lb_alert_title"), L"Price alerts (2)");
  Click("btn_add");
  Choose("cb_alert_type", 0);
  // The current bid is used as the alert price, so the market is already within the float and the
  // next tick can fire the alert without waiting for a price move.
  const std::string bid = Bid("EURUSD");
  TypePrice(kit::Utf8ToW(bid));
  Choose("cb_alert_pips", 1);
  Choose("cb_alert_expired", 1);
  // The bid is read in points, so the band is plain integer arithmetic. A bid of 1.09000 is 109000
  // points, and a float of 10 gives 108990 to 109010, shown as 1.08990 and 1.09010.
  int64_t bidPoints = 0;
  broker_->WithState([&](broker::Market& m, broker::Book&) { bidPoints = m.GetQuote("EURUSD")->bid; });
  EXPECT_EQ(Child("bt_info")->GetToolTipText(),
            L"EURUSD alerts between " + kit::Utf8ToW(broker::Market::Format(bidPoints - 10, 5)) + L" and " +
                kit::Utf8ToW(broker::Market::Format(bidPoints + 10, 5)))
      << "the band of a 10-pip float around the price";
  Save();

  const Json::Value sent = relay_->Last(kAdd);
  EXPECT_EQ(sent["buyType"], 1);
  EXPECT_EQ(sent["code"], "EURUSD");
  EXPECT_EQ(sent["excode"], "FX");
  EXPECT_EQ(sent["customizedProfit"], bid);
  EXPECT_EQ(sent["floatPoint"], "10");
  EXPECT_EQ(sent["cycleType"], 2);
  // A new alert is sent without a pid, not with the panel's -2. The broker assigns the number, and
  // the new row then shows it as 14.
  EXPECT_FALSE(sent.isMember("pid"));
  EXPECT_EQ(Rows(), (std::vector<int>{14, 12, 11}));
  EXPECT_EQ(StoredPids("EURUSD"), (std::vector<int>{14, 12, 11}));
  EXPECT_EQ(Text(*panel_, "lb_alert_title"), L"Price alerts (3)");
  EXPECT_FALSE(Visible(*panel_, "wnd_edit_alarm"));
  ASSERT_EQ(ServerAlerts().size(), 4u);
  EXPECT_EQ(ServerAlerts().back().price, bid);
  EXPECT_GE(Posted(WM_ALERTS_CHANGED), 1) << "the chart's lines follow the store";

  // The bid stays within the float on the next tick: the stand-in fires the alert.
  broker_->Step(1);
  // Kept outside the polling lambda, because each poll takes messages off the channel and a notice
  // found once must not be lost. Messages with another sendType are dropped.
  std::vector<PushMessage> notices;
  ASSERT_TRUE(PumpUntil([&] {
    std::vector<PushMessage> more;
    push.PopMessages(more);
    for (const PushMessage& m : more)
      if (JsonGetInt(m, "sendType") == 3) notices.push_back(m);
    return !notices.empty();
  })) << "no alert notice came on the push channel";
  EXPECT_EQ(JsonGetString(notices[0], "title"), "Price alert: EURUSD");
  EXPECT_NE(JsonGetString(notices[0], "body").find("reached your alert at " + bid), std::string::npos);
  EXPECT_EQ(ServerAlerts().size(), 3u) << "a fired alert leaves the broker's list";
  push.Stop();
}

TEST_F(AlarmPanelTest, EditingSendsOnlyAChangeAndKeepsTheBrokersVersion) {
  Show("EURUSD");
  ASSERT_EQ(Rows(), (std::vector<int>{12, 11}));
  // Row 1 is pid 11, the older of the two.
  driver_->Click(RowButton(1, "btn_edit"));
  EXPECT_EQ(panel_->EditedPid(), 11);
  EXPECT_EQ(Text(*panel_, "et_alert_price"), L"1.09500");
  EXPECT_EQ(Text(*panel_, "cb_alert_pips"), L"10 points");
  EXPECT_FALSE(Enabled(*panel_, "btn_add"));
  ASSERT_NE(RowButton(0, "btn_del"), nullptr);
  EXPECT_TRUE(RowButton(0, "btn_del")->IsDisabled()) << "no delete while an alert is edited";

  // Saving what is shown sends nothing and ends the edit, as Cancel does.
  Click("btn_save");
  Settle();
  EXPECT_EQ(relay_->Count(kUpdate), 0);
  EXPECT_EQ(panel_->EditedPid(), 0);
  EXPECT_FALSE(Visible(*panel_, "wnd_edit_alarm"));
  EXPECT_TRUE(Enabled(*panel_, "btn_add"));
  ASSERT_NE(RowButton(0, "btn_del"), nullptr);
  EXPECT_FALSE(RowButton(0, "btn_del")->IsDisabled());

  broker_->Step(3);  // the update's time is the market's, not the alert's creation
  driver_->Click(RowButton(1, "btn_edit"));
  TypePrice(L"1.09800");
  Save();
  const Json::Value sent = relay_->Last(kUpdate);
  EXPECT_EQ(sent["pid"], 11);
  EXPECT_EQ(sent["customizedProfit"], "1.09800");
  // Only the price was changed, yet the update carries the alert's other fields too, with the
  // values they had.
  EXPECT_EQ(sent["buyType"], 2);
  EXPECT_EQ(sent["cycleType"], 1);
  AlarmItem stored;
  ASSERT_TRUE(store_->GetAlarm(11, &stored));
  EXPECT_EQ(stored.customizedProfit, "1.09800");
  // Index 0 is pid 11, as the broker lists the oldest first.
  EXPECT_EQ(stored.updateTime, ServerAlerts()[0].updateTime) << "the broker's update time is kept";
  EXPECT_NE(stored.updateTime, stored.createTime);
  EXPECT_EQ(panel_->EditedPid(), 0);
}

TEST_F(AlarmPanelTest, WhatIsRefusedKeepsTheEditOpenAndSaysWhy) {
  struct Case {
    const char* name;
    std::wstring price;
    bool refused;        // the broker refuses the add
    int sent;            // add requests that went out
    bool errorShown;     // "lb_err_txt"
    std::wstring tips;   // the tips window's title|content
  };
  const Case cases[] = {
      {"no price", L"", false, 0, true, L""},
      {"a zero price", L"0", false, 0, true, L""},
      {"the broker refuses", L"1.09100", true, 1, false, L"The alert was not added|Too many alerts today"},
  };
  for (const Case& c : cases) {
    // An empty Answer removes the refusal, so the broker itself would reply. Both branches name
    // the Answer type because a lambda and an empty Answer need a common type in the conditional.
    relay_->SetAnswer(kAdd, c.refused ? apitest::Relay::Answer([](const Json::Value&) {
                                          return alarmtest::Refusal("40003", "Too many alerts today");
                                        })
                                      : apitest::Relay::Answer());
    // The relay's count runs on through the cases, so each case compares against the count before
    // it. The two bad prices are stopped in the panel with lb_err_txt and send nothing; the
    // refusal sends one request and shows in the tips window.
    const int before = relay_->Count(kAdd);
    Show("EURUSD");
    Click("btn_add");
    TypePrice(c.price);
    Click("btn_save");
    Settle();
    EXPECT_EQ(relay_->Count(kAdd) - before, c.sent) << c.name;
    EXPECT_EQ(Visible(*panel_, "lb_err_txt"), c.errorShown) << c.name;
    EXPECT_TRUE(Visible(*panel_, "wnd_edit_alarm")) << c.name << ": the edit stays open";
    EXPECT_EQ(panel_->EditedPid(), -2) << c.name;
    if (!c.tips.empty()) {
      EXPECT_EQ(TipsText(), c.tips) << c.name;
    }
    EXPECT_EQ(StoredPids("EURUSD"), (std::vector<int>{12, 11})) << c.name;
    // Drops the unsaved row, so the next case starts again from rows 12 and 11 with the add button
    // enabled.
    Click("btn_cancel");
  }

  // As many alerts as the product takes: nothing more is added.
  std::vector<ReminderSetting> settings;
  // The limit is set to 2, exactly the number of alerts EURUSD has, so one more would exceed it.
  // The add click then opens no -2 row at all.
  Store().GetReminderSettings(&settings);
  for (ReminderSetting& s : settings)
    if (s.code == "EURUSD") s.limitSize = 2;
  Store().SetReminderSettings(settings);
  Show("EURUSD");
  Click("btn_add");
  EXPECT_EQ(Rows(), (std::vector<int>{12, 11}));
  EXPECT_EQ(TipsText(), L"This symbol has as many alerts as it can take|");
}

TEST_F(AlarmPanelTest, ADeletedRowGoesOnlyOnceTheBrokerAgreed) {
  Show("EURUSD");
  relay_->SetAnswer(kDelete, [](const Json::Value&) { return alarmtest::Refusal("50000", "busy"); });
  driver_->Click(RowButton(0, "btn_del"));
  Settle();
  EXPECT_EQ(relay_->Last(kDelete)["pids"], "12");
  EXPECT_EQ(Rows(), (std::vector<int>{12, 11})) << "a refused delete hid a live alert";

  // Takes the refusal away, so the same click now reaches the broker's own handling and the alert
  // is really deleted.
  relay_->SetAnswer(kDelete, nullptr);
  driver_->Click(RowButton(0, "btn_del"));
  Settle();
  EXPECT_EQ(Rows(), (std::vector<int>{11}));
  EXPECT_EQ(Text(*panel_, "lb_alert_title"), L"Price alerts (1)");
  EXPECT_EQ(ServerAlerts().size(), 2u);
}

// A save whose reply is lost is sent once; the alert list read again tells the trader what became
// of it, and the panel and the store show the broker's alerts.
TEST_F(AlarmPanelTest, ASaveWhoseReplyIsLostIsSentOnceAndToldAsTheListReadAgainShowsIt) {
  const std::wstring done = L"The reply came too late, but the server shows that it was carried out.";
  const std::wstring notDone = L"The reply was lost, and the server shows that it was not carried out. You may try again.";
  struct Case {
    const char* name;
    bool adding;
    bool carriedOut;  // the broker holds its reply past the time-out; else the call is lost on its way
    std::wstring price;
    std::wstring tips;
  };
  // The order matters, since the cases share one broker. The first leaves an extra alert on top,
  // which moves pid 12 to row 1 for the edits. The third leaves pid 12 at 1.09800, and the fourth
  // must not change that to 1.09900.
  const Case cases[] = {
      {"new alert, carried out", true, true, L"1.09100", L"Add alert|" + done},
      {"new alert, lost on its way", true, false, L"1.09200", L"Add alert|" + notDone},
      {"edit, carried out", false, true, L"1.09800", L"Edit price alert|" + done},
      {"edit, lost on its way", false, false, L"1.09900", L"Edit price alert|" + notDone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const char* path = c.adding ? kAdd : kUpdate;
    Show("EURUSD");
    if (c.adding) {
      Click("btn_add");
    } else {
      driver_->Click(RowButton(1, "btn_edit"));  // pid 12, under the alert added above
      ASSERT_EQ(panel_->EditedPid(), 12);
    }
    TypePrice(c.price);
    const int sent = relay_->Count(path);
    const size_t alerts = ServerAlerts().size();
    // Asks the broker, not the panel, whether the change took effect: one alert more than before
    // for an add, the new price on pid 12 for an edit.
    auto carried = [&] {
      const std::vector<broker::BrokerState::Alert> now = ServerAlerts();
      if (c.adding) return now.size() == alerts + 1;
      for (const auto& a : now)
        if (a.pid == 12) return kit::Utf8ToW(a.price) == c.price;
      return false;
    };
    {
      // Just one of the two faults is created per case. The optionals let it be chosen at run time
      // and still live to the end of this block, beyond Settle.
      std::optional<SlowChange> slow;
      std::optional<LostCall> lost;
      if (c.carriedOut)
        slow.emplace(*broker_, path);
      else
        lost.emplace(*broker_, path);
      Click("btn_save");
      if (c.carriedOut) {
        // The broker must have made the change before the clock passes the time-out; otherwise the
        // case would not show a change carried out with only its reply late.
        ASSERT_TRUE(PumpUntil(carried));
        SlowChange::PastTimeOut();
      }
      Settle();
    }
    if (!c.carriedOut) {
      // Read so soon, the list cannot tell a call still on its way: no second save yet.
      const std::wstring title = c.tips.substr(0, c.tips.find(L'|') + 1);
      EXPECT_EQ(TipsText(), title + kit::SApplication::Get().Translate(L"change_cannot_tell_yet"));
      EXPECT_TRUE(panel_->FindChildByName("btn_save")->IsDisabled()) << "saved again while the first may land";
      // Only after the time in which the lost call could still land may the list's reading count
      // as proof that it was not carried out.
      PastLateArrival();
      ASSERT_TRUE(PumpUntil([&] { return TipsText() == c.tips; }));
    }
    EXPECT_EQ(relay_->Count(path), sent + 1) << "sent more than once";
    EXPECT_EQ(carried(), c.carriedOut);
    EXPECT_EQ(TipsText(), c.tips);
    EXPECT_EQ(Visible(*panel_, "wnd_edit_alarm"), !c.carriedOut) << "not carried out, the edit stays for another try";
    // Inserting at the front reverses the broker's oldest-first order into the store's
    // newest-first one, so the two can be compared directly.
    std::vector<int> server;
    for (const auto& a : ServerAlerts())
      if (a.code == "EURUSD") server.insert(server.begin(), a.pid);
    EXPECT_EQ(StoredPids("EURUSD"), server) << "the store holds the broker's alerts";
    if (!c.carriedOut) {
      EXPECT_EQ(Text(*panel_, "et_alert_price"), c.price) << "what the trader typed is kept";
      // Ends the open edit before the rows are compared, as an unsaved add would still show its -2
      // row, which the store does not have.
      Click("btn_cancel");
    }
    EXPECT_EQ(Rows(), StoredPids("EURUSD")) << "the panel shows the store's alerts";
  }
  AlarmItem edited;
  ASSERT_TRUE(store_->GetAlarm(12, &edited));
  EXPECT_EQ(edited.customizedProfit, "1.09800") << "the edit the broker carried out is shown";
}

// A new alert whose call is held longer than any call is taken to land: told that it cannot tell
// yet, then not carried out, the edit kept for another try; when it lands after all, it is told
// carried out late, the edit ends and the panel and the store show the broker's alerts.
TEST_F(AlarmPanelTest, ANewAlertCarriedOutAfterItWasToldNotCarriedOutIsToldCarriedOutLate) {
  DrivenTimeouts driven;
  // Builds the notice as TipsText gives it, title and content joined by a bar, from the text's id.
  auto tr = [](const wchar_t* id) { return L"Add alert|" + kit::SApplication::Get().Translate(id); };
  // Moves the clock whenever nothing but the relay's own delays is under way.
  auto driveUntil = [&](const std::function<bool()>& done) {
    return PumpUntil([&] {
      const uint64_t now = win::ClockNowMs(), next = relay_->NextDeadline();
      if (relay_->Active() == 0 && XHttpClient::GetInstance().RequestsForTesting() == relay_->Delaying() &&
          (next == 0 || next > now))
        win::AdvanceTime(std::chrono::milliseconds(next != 0 ? std::min<uint64_t>(1000, next - now) : 1000));
      return done();
    });
  };
  Show("EURUSD");
  Click("btn_add");
  TypePrice(L"1.09300");
  const size_t alerts = ServerAlerts().size();
  // The number of adds so far is also the index of the next one, so the fault below hits this save
  // and no other add.
  const int call = relay_->Count(kAdd);
  relay_->SetFaults([call](const std::string& path, int index) {
    apitest::Relay::Fault f;
    // Holds the call for 150 seconds on its way to the broker. That is long enough for the panel
    // to give its "not carried out" verdict first, while the call can still arrive afterwards.
    if (path == kAdd && index == call) f.thereMs = 150000;
    return f;
  });
  Click("btn_save");
  ASSERT_TRUE(driveUntil([&] { return TipsText() == tr(L"change_cannot_tell_yet"); }));
  EXPECT_TRUE(panel_->FindChildByName("btn_save")->IsDisabled()) << "saved again while the first may land";
  ASSERT_TRUE(driveUntil([&] { return TipsText() == tr(L"change_not_carried_out"); }));
  // At this point the held call has not landed, so the verdict agrees with the broker's book.
  EXPECT_EQ(ServerAlerts().size(), alerts) << "told not carried out while the book holds it";
  EXPECT_TRUE(Visible(*panel_, "wnd_edit_alarm")) << "not carried out, the edit stays for another try";
  // Nothing is clicked between the two notices: the late landing alone must change the verdict and
  // end the edit.
  ASSERT_TRUE(driveUntil([&] { return TipsText() == tr(L"change_carried_out_late"); }));
  relay_->SetFaults(nullptr);
  EXPECT_EQ(ServerAlerts().size(), alerts + 1);
  EXPECT_EQ(relay_->Count(kAdd), call + 1) << "sent more than once";
  EXPECT_FALSE(Visible(*panel_, "wnd_edit_alarm")) << "carried out, the edit is over";
  std::vector<int> server;
  for (const auto& a : ServerAlerts())
    if (a.code == "EURUSD") server.insert(server.begin(), a.pid);
  EXPECT_EQ(StoredPids("EURUSD"), server) << "the store holds the broker's alerts";
  EXPECT_EQ(Rows(), StoredPids("EURUSD")) << "the panel shows the store's alerts";
}

TEST_F(AlarmPanelTest, AnInstrumentWithoutSettingTakesNoAlertWithAnotherInstrumentsCode) {
  std::vector<ReminderSetting> settings;
  Store().GetReminderSettings(&settings);
  std::erase_if(settings, [](const ReminderSetting& s) { return s.code == "GBPUSD"; });
  Store().SetReminderSettings(settings);
  // EURUSD is shown first so that the panel has held a valid setting. The switch to GBPUSD, which
  // has none, must not leave that one in use.
  Show("EURUSD");
  EXPECT_TRUE(Enabled(*panel_, "btn_add"));
  Show("GBPUSD");
  EXPECT_FALSE(Enabled(*panel_, "btn_add")) << "GBPUSD would be added under EURUSD's code";
  // Clicks the disabled button all the same, to prove that no row opens and no request goes out.
  Click("btn_add");
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(relay_->Count(kAdd), 0);
}

TEST_F(AlarmPanelTest, TheFloatChoiceFollowsTheAlertAndThePriceKeepsTheProductsDecimals) {
  std::vector<ReminderSetting> settings;
  Store().GetReminderSettings(&settings);
  for (ReminderSetting& s : settings)
    if (s.code == "EURUSD") s.pointListStr = "1,5,10";
  Store().SetReminderSettings(settings);
  struct Case {
    const char* floatPips;
    const wchar_t* shown;
  };
  // With the choices 1, 5 and 10, a float of 5 selects its own entry. A float of 7 is not among
  // them, so the combo falls back to the first, "1 points".
  for (const Case& c : {Case{"5", L"5 points"}, Case{"7", L"1 points"}}) {
    // Changes pid 12 at the broker, behind the panel's back. LoadAlarms then brings it into the
    // store and Show into the rows, in that order.
    broker_->WithApiState([&](broker::BrokerState& s) { s.alerts[1].floatPips = c.floatPips; });
    LoadAlarms();
    Show("EURUSD");
    driver_->Click(RowButton(0, "btn_edit"));
    EXPECT_EQ(Text(*panel_, "cb_alert_pips"), c.shown) << "float " << c.floatPips;
    Click("btn_cancel");
  }

  driver_->Click(RowButton(0, "btn_edit"));
  // Seven decimals are typed, and the field keeps 1.08123.
  TypePrice(L"1.0812345");
  EXPECT_EQ(Text(*panel_, "et_alert_price"), L"1.08123") << "EURUSD prices take five decimals";
}

}  // namespace
