// The user-data store's server requests: indicator settings with their cache, the about-you
// status and the recharge offers, answered by the broker from its account; the relay only records.
#include <optional>

#include "base/UserDataModels.h"
#include "net/UserDataRequests.h"
#include "tests/net/api_fixture.h"
#include "tests/support/ChangeFaults.h"
#include "tests/support/DrivenTimeouts.h"

namespace apitest {
namespace {

using namespace std::chrono_literals;

// The local and the server copy differ in period, colour and width, so a loaded record shows which
// of them it came from.
const char kLocalSma[] =
    R"({"name":"SMA","params":[{"name":"N","value":5}],"styles":[{"name":"MA1","color":"FF0000","width":1,"enable":1}]})";
const char kServerSma[] =
    R"({"name":"SMA","params":[{"name":"N","value":20}],"styles":[{"name":"MA1","color":"00ff00","width":2,"enable":1}]})";

// Puts the user-data requests on top of a signed-in client. A finished load of indicator settings
// is seen through its broadcast, which the tests count and wait for.
class UserDataTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // The function keeps a pointer to this fixture, so TearDown has to take it out again before
    // the fixture goes.
    AppServices::SetBroadcaster([this](win::UINT msg, win::WPARAM, win::LPARAM) {
      if (msg == WM_INDICATOR_SETTINGS_LOADED) ++broadcasts_;
    });
    // The server holds a value for each of these keys before sign-in, while the local store gets
    // one only where a test puts it there.
    for (const char* key : {"SMA", "MACD", "KDJ", "RSI"}) broker_->SetUserValue(key, kServerSma);
    SignIn();
    requests_ = std::make_unique<CUserDataRequests>(*store_, *client_);
  }
  void TearDown() override {
    AppServices::SetBroadcaster({});
    // Built on the store and the client, so it is released before the base class takes those down.
    requests_.reset();
    ApiTest::TearDown();
  }

  std::unique_ptr<CUserDataRequests> requests_;
  int broadcasts_ = 0;
};

TEST_F(UserDataTest, MovingAverageIsKeptAsSmaAndTheServerCopyReplacesTheLocalOne) {
  ASSERT_TRUE(store_->SetUserValue("SMA", kLocalSma));
  IndicatorSettingsModel record;
  record.params.push_back({"stale", 1});
  // "MA" is looked up under the key "SMA", but the record keeps the name the caller used. The call
  // fills the record at once from the local copy and asks the server in the background, so the
  // period is 5 here and 20 only after the broadcast.
  requests_->LoadIndicatorSettings("MA", &record);
  EXPECT_EQ(record.name, "MA");
  ASSERT_EQ(record.params.size(), 1u) << "the record is emptied first";
  EXPECT_EQ(record.params[0].value, 5);
  ASSERT_EQ(record.styles.size(), 1u);
  EXPECT_EQ(record.styles[0].colorValue, 16711680u) << "FF0000 read as hexadecimal";

  ASSERT_TRUE(PumpUntil([&] { return broadcasts_ == 1; }));
  EXPECT_EQ(relay_->Last("/api/user/value/list")["optKey"], "SMA");
  requests_->LoadIndicatorSettings("MA", &record);
  EXPECT_EQ(record.params[0].value, 20) << "the second load uses the server's copy";
  EXPECT_EQ(record.styles[0].colorValue, 0x00ff00u);
  // Gives an unwanted second request time to show up before the count is checked.
  PumpFor(50ms);
  EXPECT_EQ(relay_->Count("/api/user/value/list"), 1) << "a cached key is not asked again";
}

TEST_F(UserDataTest, SavingWritesLowerCaseHexUnderTheKeyLocallyAndOnTheServer) {
  IndicatorSettingsModel record;
  record.name = "MA";
  record.params.push_back({"N", 10});
  IndStyleModel style;
  style.name = "MA1";
  // 255 must be stored as "0000ff": six digits with leading zeros, in lower case.
  style.colorValue = 255;
  style.width = 2;
  style.enable = true;
  record.styles.push_back(style);
  requests_->SaveIndicatorSettings(record);
  const std::string stored = store_->GetUserValue("SMA");
  EXPECT_NE(stored.find("\"color\":\"0000ff\""), std::string::npos) << stored;
  EXPECT_NE(stored.find("\"name\":\"SMA\""), std::string::npos) << stored;
  ASSERT_TRUE(PumpUntil([&] { return relay_->Count("/api/user/value/add") == 1; }));
  Json::Value sent = relay_->Last("/api/user/value/add");
  EXPECT_EQ(sent["optKey"], "SMA");
  // The server gets exactly the text that was stored locally, so the two copies can be compared as
  // strings.
  EXPECT_EQ(sent["optData"], stored);
  EXPECT_TRUE(PumpUntil([&] { return broker_->UserValue("SMA") == stored; })) << "the server keeps the saved copy";

  IndicatorSettingsModel loaded;
  // Reads the saved copy back under the caller's name and turns the stored colour into 255 again.
  // No server request may follow, because saving also fills the cache.
  requests_->LoadIndicatorSettings("MA", &loaded);
  EXPECT_EQ(loaded.name, "MA");
  ASSERT_EQ(loaded.styles.size(), 1u);
  EXPECT_EQ(loaded.styles[0].colorValue, 255u);
  PumpFor(50ms);
  EXPECT_EQ(relay_->Count("/api/user/value/list"), 0) << "the saved copy is cached";
}

// Saved settings whose reply is lost: the key's value read again decides. Kept by the server,
// nothing more is sent; missing, they are sent once more (a value stored twice is the same value),
// so the trader's settings are not lost.
TEST_F(UserDataTest, SettingsWhoseReplyIsLostAreSentAgainOnlyWhenTheServerLacksThem) {
  constexpr char kAdd[] = "/api/user/value/add";
  DrivenTimeouts driven;
  struct Case {
    const char* name;
    // Tells whether the broker stored the value before the reply was lost; sent is the number of
    // add calls expected in total.
    bool carriedOut;
    int sent;
  };
  const Case cases[] = {{"carried out", true, 1}, {"lost on its way", false, 2}};
  // Raised before use, so the cases save 4 and 5. With the same value twice, the broker would
  // already hold the second case's settings and the waits below would prove nothing.
  int period = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IndicatorSettingsModel record;
    record.name = "MA";
    record.params.push_back({"N", static_cast<double>(++period)});
    // The relay counts over both cases, so each case measures from where it starts.
    const int before = relay_->Count(kAdd);
    const int lists = relay_->Count("/api/user/value/list");
    {
      // Only one of the two faults is set up for a case, and it lasts until the end of this block,
      // before any second sending is awaited.
      std::optional<SlowChange> slow;
      std::optional<LostCall> lost;
      if (c.carriedOut)
        slow.emplace(*broker_, kAdd);
      else
        lost.emplace(*broker_, kAdd);
      requests_->SaveIndicatorSettings(record);
      if (c.carriedOut) {
        // The value must have arrived before the time runs out; otherwise this case would be the
        // same as the lost one.
        ASSERT_TRUE(PumpUntil([&] { return broker_->UserValue("SMA") == store_->GetUserValue("SMA"); }));
        SlowChange::PastTimeOut();
      }
      ASSERT_TRUE(PumpUntil([&] { return relay_->Count("/api/user/value/list") == lists + 1; })) << "read again";
    }
    if (!c.carriedOut) {
      // Read so soon, the list cannot tell a call still on its way: nothing is sent again yet.
      ASSERT_TRUE(PumpUntil([&] { return client_->RequestsForTesting() == 0; }));
      PumpFor(50ms);
      EXPECT_EQ(relay_->Count(kAdd), before + 1) << "sent again while the first may still land";
      // Moves past the time in which the first call could still arrive. Only then does a list
      // without the value prove that it was lost, and the settings may be sent again.
      PastLateArrival();
      ASSERT_TRUE(PumpUntil([&] { return relay_->Count("/api/user/value/list") == lists + 2; })) << "read again later";
    }
    ASSERT_TRUE(PumpUntil([&] { return broker_->UserValue("SMA") == store_->GetUserValue("SMA"); }))
        << "the server holds the trader's settings";
    PumpFor(50ms);
    // A value that was carried out stays at one add call, while a lost one comes to two.
    EXPECT_EQ(relay_->Count(kAdd), before + c.sent);
  }
}

TEST_F(UserDataTest, ResetDropsAnswersOfTheEarlierUserAndEmptiesTheCache) {
  const int posted = posted_;
  // Keeps the answer in the queue after it has arrived, so the reset can fall between its arrival
  // and its delivery.
  holdDrain_ = true;
  IndicatorSettingsModel first;
  requests_->LoadIndicatorSettings("MACD", &first);
  ASSERT_TRUE(PumpUntil([&] { return posted_ == posted + 1; }));
  requests_->ResetIndicatorCache();  // the answer waits in the queue
  // Delivers the old answer after the reset. It must neither fill the cache nor broadcast, or the
  // next user would see the settings of the one before.
  client_->Process();
  EXPECT_EQ(broadcasts_, 0) << "an answer for the previous user must be dropped";
  holdDrain_ = false;
  IndicatorSettingsModel record;
  requests_->LoadIndicatorSettings("MACD", &record);
  EXPECT_TRUE(record.params.empty()) << "nothing cached, nothing stored locally";
  ASSERT_TRUE(PumpUntil([&] { return broadcasts_ == 1; }));
  // The second request shows that the reset also emptied the cache and cleared the mark of the
  // load still under way.
  EXPECT_EQ(relay_->Count("/api/user/value/list"), 2);
}

TEST_F(UserDataTest, OneOutstandingLoadPerKey) {
  IndicatorSettingsModel record;
  // Five loads of one key while its answer is pending make one request. With the one for RSI that
  // gives two requests and two broadcasts, so one key does not hold up another.
  for (int i = 0; i < 5; ++i) requests_->LoadIndicatorSettings("KDJ", &record);
  requests_->LoadIndicatorSettings("RSI", &record);
  ASSERT_TRUE(PumpUntil([&] { return broadcasts_ == 2; }));
  PumpFor(50ms);
  EXPECT_EQ(relay_->Count("/api/user/value/list"), 2);
}

TEST_F(UserDataTest, SignedOutLoadsSendNothingAndDoNotBlockLaterOnes) {
  // A load that sends nothing must not leave its key marked as under way, or the load after
  // signing in again would wait for an answer that never comes.
  client_->SetLogin(false);
  IndicatorSettingsModel record;
  requests_->LoadIndicatorSettings("KDJ", &record);
  PumpFor(100ms);
  EXPECT_EQ(relay_->Count("/api/user/value/list"), 0);
  client_->SetLogin(true);
  requests_->LoadIndicatorSettings("KDJ", &record);
  ASSERT_TRUE(PumpUntil([&] { return broadcasts_ == 1; }));
}

TEST_F(UserDataTest, GiftPollingAsksOnceAtATimeAndStopsOnMinusOne) {
  broker::RechargeState offer;
  // An offer other than "-1", so polling may go on after it.
  offer.giftType = "3";
  broker_->SetRecharge(offer);
  Json::Value config;
  // A status of 1 is sent as type 2 here; the next test has status 0, which is sent as type 1.
  config["aboutYouStatus"] = 1;
  config["currency"] = "USD";
  config["countryId"] = 44;
  store_->SetRechargeConfig(config);

  // The one-second timer keeps calling while the server is slow to answer.
  for (int i = 0; i < 5; ++i) requests_->RequestRechargeGift();
  ASSERT_TRUE(PumpUntil([&] { return store_->GetRechargeGift().isObject(); }));
  EXPECT_EQ(relay_->Count("/api/recharge/pop/gift/cycle"), 1);
  Json::Value sent = relay_->Last("/api/recharge/pop/gift/cycle");
  EXPECT_EQ(sent["rechargeVersionNo"], 5);
  EXPECT_EQ(sent["currency"], "USD");
  EXPECT_EQ(sent["countryId"], 44) << "copied with its own type";
  EXPECT_EQ(sent["type"], 2);

  offer.giftType = "-1";
  broker_->SetRecharge(offer);
  requests_->RequestRechargeGift();
  // The first offer is still in the store, so the wait is for the new value and not just for an
  // object. Once "-1" is stored, further calls must send nothing.
  ASSERT_TRUE(PumpUntil([&] { return store_->GetRechargeGift()["rechargeType"] == "-1"; }));
  EXPECT_EQ(relay_->Count("/api/recharge/pop/gift/cycle"), 2);
  requests_->RequestRechargeGift();
  PumpFor(100ms);
  EXPECT_EQ(relay_->Count("/api/recharge/pop/gift/cycle"), 2) << "the server stopped the polling";
}

TEST_F(UserDataTest, AboutYouStatusFillsTheConfigurationThenAsksForTheGift) {
  broker::RechargeState account;
  account.aboutYouStatus = 0;
  account.currency = "EUR";
  account.countryId = 0;  // none on the account
  account.giftType = "2";
  broker_->SetRecharge(account);
  requests_->QueryAboutYouStatus();
  // The gift request depends on the status reply, so its arrival shows that the reply was handled
  // and the configuration filled.
  ASSERT_TRUE(PumpUntil([&] { return relay_->Count("/api/recharge/pop/gift/cycle") == 1; }));
  EXPECT_EQ(relay_->Last("/api/user/ay/status/select")["rechargeVersionNo"], 5);
  EXPECT_EQ(store_->GetRechargeConfig()["currency"], "EUR");
  EXPECT_TRUE(PumpUntil([&] { return store_->GetRechargeGift()["rechargeType"] == "2"; })) << "the account's offer";
  Json::Value gift = relay_->Last("/api/recharge/pop/gift/cycle");
  EXPECT_EQ(gift["type"], 1);
  EXPECT_EQ(gift["countryId"], "") << "absent: empty text";
  EXPECT_FALSE(store_->GetAboutYouStatus());

  // Replaces the configuration with one whose status is already 1, so the next query has nothing
  // left to find out.
  Json::Value done;
  done["aboutYouStatus"] = 1;
  store_->SetRechargeConfig(done);
  requests_->QueryAboutYouStatus();
  PumpFor(100ms);
  EXPECT_EQ(relay_->Count("/api/user/ay/status/select"), 1) << "a known status is not asked again";
}

TEST_F(UserDataTest, RechargeTypeListHandsEveryOutcomeToTheCaller) {
  // Without a configuration the currency goes as empty text, which the server refuses.
  int32_t code = 0;
  requests_->RequestRechargeTypeList(flag_, [&](const XResponse& r) { code = r.GetErrorCode(); });
  // Waiting for a code other than 0 works because this request is expected to fail; a success
  // would leave it at 0.
  ASSERT_TRUE(PumpUntil([&] { return code != 0; }));
  EXPECT_EQ(code, 40001);
  EXPECT_EQ(relay_->Last("/api/recharge/type/list")["rechargeVersionNo"], 5);

  // The same request with a currency and a country, which the server accepts and answers with a
  // list.
  Json::Value config;
  config["currency"] = "USD";
  config["countryId"] = 44;
  store_->SetRechargeConfig(config);
  bool answered = false;
  Json::Value types;
  requests_->RequestRechargeTypeList(flag_, [&](const XResponse& r) {
    answered = true;
    EXPECT_TRUE(r.IsSuccess()) << r.GetErrorInfo();
    types = r.GetData();
  });
  ASSERT_TRUE(PumpUntil([&] { return answered; }));
  EXPECT_TRUE(types.isArray() && !types.empty());
  EXPECT_EQ(relay_->Last("/api/recharge/type/list")["currency"], "USD");
}

}  // namespace
}  // namespace apitest
