// The alert store against the broker stand-in: what a list reply puts in the table and the
// count, what a refused or broken reply leaves alone, and the delete of single alerts.
#include <set>
#include <vector>

#include "alarm/CAlarmDataMgr.h"
#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "tests/net/api_fixture.h"

namespace {

class AlarmStoreTest : public apitest::ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    AppServices::SetBroadcaster([this](win::UINT msg, win::WPARAM, win::LPARAM) {
      if (msg == WM_ALERTS_CHANGED) ++announced_;
    });
    store_ = std::make_unique<CAlarmDataMgr>(client_.get());
    store_->CreateTable();
    SignIn();
  }
  void TearDown() override {
    AppServices::SetBroadcaster(nullptr);
    store_.reset();
    ApiTest::TearDown();
  }

  // Requests the list and waits for its answer; -1 when none came.
  int LoadList() {
    int result = -1;
    store_->RequestAlarmList(flag_, [&](bool ok) { result = ok ? 1 : 0; });
    PumpUntil([&] { return result >= 0; });
    return result;
  }
  std::vector<int> Pids(const std::string& code) {
    std::vector<int> pids;
    int calls = 0;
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
  EXPECT_EQ(Pids(""), (std::vector<int>{13, 12, 11}));
  EXPECT_EQ(Pids("EURUSD"), (std::vector<int>{12, 11}));
  EXPECT_TRUE(Pids("GBPUSD").empty());
  EXPECT_EQ(announced_, 1);
  const Json::Value sent = relay_->Last("/api/quotation/reminder/list");
  EXPECT_EQ(sent["page"].asInt(), 1);
  EXPECT_EQ(sent["pageSize"].asInt(), 100000);

  std::vector<AlarmItem> gold;
  store_->GetAlarms("XAUUSD", [&](bool, const std::vector<AlarmItem>& list) { gold = list; });
  ASSERT_EQ(gold.size(), 1u);
  EXPECT_EQ(gold[0].buyType, 2);
  EXPECT_EQ(gold[0].customizedProfit, "2050.00");
  EXPECT_EQ(gold[0].floatUpProfit, "50");
  EXPECT_EQ(gold[0].createTime, 1765460000000);

  store_->Clear();
  EXPECT_EQ(store_->GetAlarmCount(), 0) << "a new user starts without the last user's count";
  EXPECT_TRUE(Pids("").empty());
}

TEST_F(AlarmStoreTest, OnlyAListTheBrokerSentReplacesTheTable) {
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
    int result;
    int count;
    std::vector<int> pids;
  };
  const Case cases[] = {
      {"an empty list empties it", listOf({}), 1, 0, {}},
      {"pid 0 and a missing pid are not stored", listOf({element(0, "EURUSD"), element(Json::Value(), "EURUSD"), element(7, "EURUSD")}), 1, 1, {7}},
      {"the same pid twice leaves one row and counts both", listOf({element(9, "EURUSD"), element(9, "XAUUSD")}), 1, 2, {9}},
      {"a refusal keeps the trader's alerts", refused, 0, 3, {13, 12, 11}},
      {"a reply without a list keeps them", apitest::Relay::Ok("nothing"), 0, 3, {13, 12, 11}},
  };
  for (const Case& c : cases) {
    relay_->SetAnswer("/api/quotation/reminder/list", nullptr);
    ASSERT_EQ(LoadList(), 1) << c.name;
    announced_ = 0;
    const Json::Value reply = c.reply;
    relay_->SetAnswer("/api/quotation/reminder/list", [reply](const Json::Value&) { return reply; });
    EXPECT_EQ(LoadList(), c.result) << c.name;
    EXPECT_EQ(store_->GetAlarmCount(), c.count) << c.name;
    EXPECT_EQ(Pids(""), c.pids) << c.name;
    EXPECT_EQ(announced_, c.result) << c.name << ": a change is announced, nothing else";
  }
}

TEST_F(AlarmStoreTest, DeletingAnAlertRemovesItOnTheBrokerAndFromTheTable) {
  ASSERT_EQ(LoadList(), 1);
  announced_ = 0;
  int result = -1;
  store_->DeleteAlarms({12}, [&](bool ok) { result = ok; });
  ASSERT_TRUE(PumpUntil([&] { return result >= 0; }));
  EXPECT_EQ(result, 1);
  EXPECT_EQ(relay_->Last("/api/quotation/reminder/batch/delete")["pids"].asString(), "12");
  EXPECT_EQ(Pids("EURUSD"), (std::vector<int>{11}));
  EXPECT_EQ(store_->GetAlarmCount(), 3) << "the count follows the next list, not a delete";
  EXPECT_EQ(announced_, 1);

  // The broker refuses an alert it does not know: nothing changes here.
  result = -1;
  store_->DeleteAlarms({99, 98}, [&](bool ok) { result = ok; });
  ASSERT_TRUE(PumpUntil([&] { return result >= 0; }));
  EXPECT_EQ(result, 0);
  EXPECT_EQ(relay_->Last("/api/quotation/reminder/batch/delete")["pids"].asString(), "98,99");
  EXPECT_EQ(Pids(""), (std::vector<int>{13, 11}));
  EXPECT_EQ(announced_, 1);

  // An empty set sends nothing and never answers.
  bool called = false;
  store_->DeleteAlarms({}, [&](bool) { called = true; });
  PumpFor(std::chrono::milliseconds(50));
  EXPECT_FALSE(called);
  EXPECT_EQ(relay_->Count("/api/quotation/reminder/batch/delete"), 2);

  ASSERT_EQ(LoadList(), 1);
  EXPECT_EQ(store_->GetAlarmCount(), 2);
}

}  // namespace
