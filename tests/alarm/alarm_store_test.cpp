// The alert store against the broker stand-in: what a list reply puts in the table and the
// count, what a refused or broken reply leaves alone, and the delete of single alerts.
#include <set>
#include <vector>

#include "alarm/CAlarmDataMgr.h"
#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "tests/net/api_fixture.h"

namespace {

// Drives the alert store through its own calls while a relay answers the broker's paths, and
// checks three views of the same state: the rows by pid, the count and the number of change
// broadcasts. A fresh store and table are made for each test before the sign-in. Requests answer
// through callbacks that run while messages are pumped, so a test sends, pumps until its result
// variable changes, and then compares. Most tests begin by loading the relay's own list of three
// alerts, pids 11 and 12 for EURUSD and 13 for XAUUSD.
class AlarmStoreTest : public apitest::ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // Installed before the store exists, so no announcement of its can be missed. Other broadcasts
    // pass through here uncounted.
    AppServices::SetBroadcaster([this](win::UINT msg, win::WPARAM, win::LPARAM) {
      if (msg == WM_ALERTS_CHANGED) ++announced_;
    });
    store_ = std::make_unique<CAlarmDataMgr>(client_.get());
    store_->CreateTable();
    SignIn();
  }
  void TearDown() override {
    // The broadcaster captures this fixture and the store was built on the raw client pointer, so
    // both are let go before the base class tears down.
    AppServices::SetBroadcaster(nullptr);
    store_.reset();
    ApiTest::TearDown();
  }

  // Requests the list and waits for its answer; -1 when none came.
  int LoadList() {
    // Three states: -1 while unanswered, 0 for a failed load, 1 for a list taken. PumpUntil's own
    // result can be ignored because -1 already tells of a timeout.
    int result = -1;
    store_->RequestAlarmList(flag_, [&](bool ok) { result = ok ? 1 : 0; });
    PumpUntil([&] { return result >= 0; });
    return result;
  }
  std::vector<int> Pids(const std::string& code) {
    std::vector<int> pids;
    int calls = 0;
    // Reading the local vector straight after the call works because the callback runs inside
    // GetAlarms. The pids keep the order the store gives them, which the tests compare.
    store_->GetAlarms(code, [&](bool, const std::vector<AlarmItem>& list) {
      ++calls;
      for (const AlarmItem& a : list) pids.push_back(a.pid);
    });
    EXPECT_EQ(calls, 1) << "the answer comes once, before GetAlarms returns";
    return pids;
  }

  std::unique_ptr<CAlarmDataMgr> store_;
  int announced_ = 0;
};

TEST_F(AlarmStoreTest, AListReplyFillsTheTableHighestPidFirst) {
  ASSERT_EQ(LoadList(), 1);
  EXPECT_EQ(store_->GetAlarmCount(), 3);
  // An empty code stands for the alerts of all instruments.
  EXPECT_EQ(Pids(""), (std::vector<int>{13, 12, 11}));
  EXPECT_EQ(Pids("EURUSD"), (std::vector<int>{12, 11}));
  EXPECT_TRUE(Pids("GBPUSD").empty());
  // One reply makes one announcement, though it brought three alerts.
  EXPECT_EQ(announced_, 1);
  const Json::Value sent = relay_->Last("/api/quotation/reminder/list");
  EXPECT_EQ(sent["page"].asInt(), 1);
  EXPECT_EQ(sent["pageSize"].asInt(), 100000);

  std::vector<AlarmItem> gold;
  store_->GetAlarms("XAUUSD", [&](bool, const std::vector<AlarmItem>& list) { gold = list; });
  ASSERT_EQ(gold.size(), 1u);
  EXPECT_EQ(gold[0].buyType, 2);
  // Prices are carried as text, so the trailing zeros the broker sent must still be there.
  EXPECT_EQ(gold[0].customizedProfit, "2050.00");
  EXPECT_EQ(gold[0].floatUpProfit, "50");
  // A millisecond time of this size does not fit in 32 bits; a narrower field on the way would
  // change it.
  EXPECT_EQ(gold[0].createTime, 1765460000000);

  store_->Clear();
  EXPECT_EQ(store_->GetAlarmCount(), 0) << "a new user starts without the last user's count";
  EXPECT_TRUE(Pids("").empty());
}

TEST_F(AlarmStoreTest, OnlyAListTheBrokerSentReplacesTheTable) {
  // A null pid leaves the field out altogether, which makes a missing pid a different input from
  // pid 0.
  auto element = [](Json::Value pid, const char* code) {
    Json::Value e;
    if (!pid.isNull()) e["pid"] = pid;
    e["productCode"] = code;
    e["buyType"] = 1;
    e["customizedProfit"] = "1.1";
    return e;
  };
  auto listOf = [](std::vector<Json::Value> elements) {
    Json::Value list(Json::arrayValue);
    for (Json::Value& e : elements) list.append(e);
    Json::Value data;
    data["list"] = list;
    return apitest::Relay::Ok(data);
  };
  Json::Value refused;
  refused["success"] = false;
  refused["errorCode"] = "50000";
  refused["errorInfo"] = "busy";
  refused["data"] = Json::Value();
  struct Case {
    const char* name;
    Json::Value reply;
    // Doubles as the number of announcements expected: 1 when the list is taken, 0 when the reply
    // changes nothing.
    int result;
    int count;
    std::vector<int> pids;
  };
  const Case cases[] = {
      {"an empty list empties it", listOf({}), 1, 0, {}},
      {"pid 0 and a missing pid are not stored", listOf({element(0, "EURUSD"), element(Json::Value(), "EURUSD"), element(7, "EURUSD")}), 1, 1, {7}},
      {"the same pid twice is one alert, in the table and in the count", listOf({element(9, "EURUSD"), element(9, "XAUUSD")}), 1, 1, {9}},
      {"a refusal keeps the trader's alerts", refused, 0, 3, {13, 12, 11}},
      {"a reply without a list keeps them", apitest::Relay::Ok("nothing"), 0, 3, {13, 12, 11}},
  };
  for (const Case& c : cases) {
    // A null answer brings back the relay's own list, so each case starts from three alerts
    // whatever the case before left in the table.
    relay_->SetAnswer("/api/quotation/reminder/list", nullptr);
    ASSERT_EQ(LoadList(), 1) << c.name;
    // The preparing load announced a change itself; only the reply under test should be counted.
    announced_ = 0;
    const Json::Value reply = c.reply;
    relay_->SetAnswer("/api/quotation/reminder/list", [reply](const Json::Value&) { return reply; });
    EXPECT_EQ(LoadList(), c.result) << c.name;
    EXPECT_EQ(store_->GetAlarmCount(), c.count) << c.name;
    EXPECT_EQ(Pids(""), c.pids) << c.name;
    EXPECT_EQ(announced_, c.result) << c.name << ": a change is announced, nothing else";
  }
}

// A list asked before the table was emptied (a sign-out, another sign-in) is the previous
// account's: its reply, however late, must not fill the table again.
TEST_F(AlarmStoreTest, AListAskedBeforeTheTableWasClearedChangesNothing) {
  int result = -1;
  store_->RequestAlarmList(flag_, [&](bool ok) { result = ok ? 1 : 0; });
  store_->Clear();  // before the reply is handled: replies are handled only while pumping
  ASSERT_TRUE(PumpUntil([&] { return result >= 0; }));
  // The caller is still answered, with a failure, so nobody waits forever for a list that was
  // dropped.
  EXPECT_EQ(result, 0);
  EXPECT_EQ(store_->GetAlarmCount(), 0) << "the signed-out account's alerts are back";
  // Zero also shows that Clear itself broadcasts nothing.
  EXPECT_EQ(announced_, 0);
  ASSERT_EQ(LoadList(), 1) << "a list asked after it is taken";
  EXPECT_EQ(store_->GetAlarmCount(), 3);
}

TEST_F(AlarmStoreTest, DeletingAnAlertRemovesItOnTheBrokerAndFromTheTable) {
  ASSERT_EQ(LoadList(), 1);
  announced_ = 0;
  int result = -1;
  store_->DeleteAlarms({12}, "", "", [&](bool ok, ChangeFate) { result = ok; });
  ASSERT_TRUE(PumpUntil([&] { return result >= 0; }));
  EXPECT_EQ(result, 1);
  EXPECT_EQ(relay_->Last("/api/quotation/reminder/batch/delete")["pids"].asString(), "12");
  EXPECT_EQ(Pids("EURUSD"), (std::vector<int>{11}));
  EXPECT_EQ(store_->GetAlarmCount(), 2) << "the count is the rows the lists show, not the last list's";
  EXPECT_EQ(announced_, 1);

  // The broker refuses an alert it does not know: nothing changes here.
  result = -1;
  store_->DeleteAlarms({99, 98}, "", "", [&](bool ok, ChangeFate) { result = ok; });
  ASSERT_TRUE(PumpUntil([&] { return result >= 0; }));
  EXPECT_EQ(result, 0);
  // The pids go out as one comma-joined text in ascending order, although they were given as 99,
  // 98.
  EXPECT_EQ(relay_->Last("/api/quotation/reminder/batch/delete")["pids"].asString(), "98,99");
  EXPECT_EQ(Pids(""), (std::vector<int>{13, 11}));
  EXPECT_EQ(store_->GetAlarmCount(), 2);
  EXPECT_EQ(announced_, 1);

  // An empty set sends nothing and never answers.
  bool called = false;
  store_->DeleteAlarms({}, "", "", [&](bool, ChangeFate) { called = true; });
  // No answer is expected, so there is nothing to wait for; a fixed pump gives a wrong callback
  // time to show itself.
  PumpFor(std::chrono::milliseconds(50));
  EXPECT_FALSE(called);
  EXPECT_EQ(relay_->Count("/api/quotation/reminder/batch/delete"), 2);

  // Asking the broker again shows that 12 is gone there too and that the two alerts left were not
  // just a local change.
  ASSERT_EQ(LoadList(), 1);
  EXPECT_EQ(store_->GetAlarmCount(), 2);
}

TEST_F(AlarmStoreTest, DeleteAllTakesOneCodeOrEveryAlertOnceTheBrokerAgreed) {
  ASSERT_EQ(LoadList(), 1);
  struct Case {
    const char* code;
    bool refused;
    std::vector<int> left;
  };
  // The cases share one store and build on each other: the refusal leaves all three, the EURUSD
  // delete leaves 13, and the empty code takes that one as well.
  for (const Case& c : {Case{"EURUSD", true, {13, 12, 11}}, Case{"EURUSD", false, {13}}, Case{"", false, {}}}) {
    relay_->SetAnswer("/api/quotation/reminder/batch/delete",
                      c.refused ? apitest::Relay::Answer([](const Json::Value&) {
                        Json::Value r;
                        r["success"] = false;
                        r["errorCode"] = "50000";
                        r["errorInfo"] = "busy";
                        return r;
                      })
                                : apitest::Relay::Answer());
    int result = -1;
    store_->DeleteSymbolAlarms(c.code, [&](bool ok, ChangeFate) { result = ok; });
    ASSERT_TRUE(PumpUntil([&] { return result >= 0; }));
    EXPECT_EQ(result, c.refused ? 0 : 1) << c.code;
    const Json::Value sent = relay_->Last("/api/quotation/reminder/batch/delete");
    EXPECT_EQ(sent["delAll"], "1");
    EXPECT_EQ(sent.isMember("productCode"), *c.code != 0) << "every alert is asked for without a code";
    EXPECT_EQ(Pids(""), c.left) << c.code << (c.refused ? " refused" : "");
  }
}

TEST_F(AlarmStoreTest, ASavedAlertIsTheBrokersVersionAndIsAnnounced) {
  ASSERT_EQ(LoadList(), 1);
  AlarmItem untouched;
  // A marker value: a failed lookup must leave the caller's item as it was, for pid 0 and for an
  // unknown pid alike.
  untouched.customizedProfit = "kept";
  EXPECT_FALSE(store_->GetAlarm(0, &untouched));
  EXPECT_FALSE(store_->GetAlarm(99, &untouched));
  EXPECT_EQ(untouched.customizedProfit, "kept");

  Json::Value reply;
  reply["pid"] = 12;
  reply["buyType"] = 2;
  reply["cycleType"] = 2;
  reply["status"] = 5;
  reply["productCode"] = "EURUSD";
  reply["customizedProfit"] = "1.07700";
  reply["floatUpProfit"] = "20";
  reply["createTime"] = Json::Int64(1765450000000);
  reply["expirationTime"] = Json::Int64(1766100000000);
  reply["updateTime"] = Json::Int64(1765500009000);
  const AlarmItem read = ReadAlarmItem(reply);
  // The reply has no id field, so the 12 found here was taken from its pid.
  EXPECT_EQ(read.id, 12);
  EXPECT_EQ(read.status, 5);
  announced_ = 0;
  ASSERT_TRUE(store_->SaveAlarm(read));
  EXPECT_EQ(announced_, 1);
  AlarmItem stored;
  ASSERT_TRUE(store_->GetAlarm(12, &stored));
  EXPECT_EQ(stored.customizedProfit, "1.07700");
  EXPECT_EQ(stored.buyType, 2);
  EXPECT_EQ(stored.updateTime, 1765500009000);
  EXPECT_EQ(stored.status, 0) << "the table keeps no status";
  EXPECT_EQ(store_->GetAlarmCount(), 3) << "a replaced alert is still one";
  AlarmItem added = read;
  // A pid not yet in the table makes this an insert, where the save of 12 above replaced a row.
  added.pid = added.id = 14;
  ASSERT_TRUE(store_->SaveAlarm(added));
  EXPECT_EQ(store_->GetAlarmCount(), 4) << "an alert added in the panel counts at once";
  // Input that is no object reads as pid 0, the value the list test above shows is not stored.
  EXPECT_EQ(ReadAlarmItem(Json::Value("not an alert")).pid, 0);
}

}  // namespace
