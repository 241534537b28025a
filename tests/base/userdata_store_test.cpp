/*
 * Exercises the user data store, in memory and on disk, and the conversion of indicator settings
 * to and from JSON text. The store tests build their own CUserDataMgr, so no state passes from one
 * test to the next. Where files matter, InitAt points the store at a temporary directory before
 * anything is read. The JSON tests pin the exact text written, then what the reader accepts and
 * what it leaves in the model when it stops early.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/UserDataMgr.h"
#include "tests/base/sqlite_test_util.h"

namespace {

using dbtest::TempDir;

// The directory has to be made first because an ofstream does not create one, and the call must
// come before InitAt. Binary mode keeps the byte-order mark and the text exactly as passed.
void WriteAreaCodes(const TempDir& dir, const std::string& text) {
  std::filesystem::create_directories(dir.File("cache"));
  std::ofstream(dir.File("cache/areaCode.json"), std::ios::binary) << text;
}

TEST(UserDataStore, StartsWithPlaceholderFunds) {
  CUserDataMgr store;
  TradeAccount funds = store.GetAccountBalance();
  EXPECT_EQ(" -", funds.equity);
  EXPECT_EQ(" -", funds.voucherAmount);
  EXPECT_EQ("", funds.quickMargin);
  EXPECT_EQ(0, funds.marginRatioWarn);
}

TEST(UserDataStore, AreaCodesFromTheCacheFile) {
  // The second entry has no countryName or telCode and still counts, so absent members are allowed
  // while the mistyped one below is not.
  const std::string good =
      R"([{"areaCode":"CN","countryId":86,"countryName":"China","telCode":"+86"},{"areaCode":"GB","countryId":44}])";
  struct Case {
    const char* name;
    std::string text;
    size_t count;
  };
  const Case cases[] = {
      {"plain", good, 2},
      {"with byte-order mark", "\xEF\xBB\xBF" + good, 2},
      {"malformed", "[{\"areaCode\":", 0},
      {"not an array", R"({"areaCode":"CN"})", 0},
      {"mistyped member", R"([{"areaCode":"CN","countryId":"86"}])", 0},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    TempDir dir;
    WriteAreaCodes(dir, tc.text);
    CUserDataMgr store;
    store.InitAt(dir.Path());
    auto codes = store.GetAreaCodes();
    ASSERT_EQ(tc.count, codes.size());
    if (tc.count) {
      EXPECT_EQ("China", codes[0].countryName);
      EXPECT_EQ(86, codes[0].countryId);
      EXPECT_EQ("86", codes[0].telCode) << "the calling code is kept as its digits";
    }
  }
  CUserDataMgr store;
  store.SetAreaCodes({AreaCodeInfo{"CN", 86, "China", "+86"}});
  store.SetAreaCodes({});
  EXPECT_EQ(1u, store.GetAreaCodes().size()) << "an empty list must keep the previous one";
}

TEST(UserDataStore, CopyOrderStateGetsATimeOnlyWhenEmpty) {
  const Json::Value empties[] = {Json::Value(), Json::Value(Json::objectValue), Json::Value(Json::arrayValue)};
  for (const auto& empty : empties) {
    CUserDataMgr store;
    store.SetCopyOrderState(empty);
    Json::Value state = store.GetCopyOrderState();
    ASSERT_TRUE(state.isObject());
    EXPECT_EQ(1u, state.size());
    // A time in seconds, a ten-digit number, would fall far below this bound, so the check also
    // pins the unit.
    EXPECT_GT(state["orderLastTime"].asUInt64(), 1600000000000ULL) << "milliseconds since 1970";
  }
  CUserDataMgr store;
  Json::Value filled;
  filled["copyId"] = 7;
  store.SetCopyOrderState(filled);
  EXPECT_EQ(filled, store.GetCopyOrderState());
}

TEST(UserDataStore, ProfileAddressGetsOneTimestamp) {
  struct Case {
    const char* url;
    std::string prefix;
  };
  for (const Case& tc : {Case{"https://h/p", "https://h/p?timestamp_e="},
                         Case{"https://h/p?a=1", "https://h/p?a=1&timestamp_e="}}) {
    CUserDataMgr store;
    store.SetProfileUrl(tc.url);
    store.AddTimestampParam();
    // The second call is the point: were another stamp appended to the first, the text after the
    // prefix would hold more than ten characters, letters included, and both checks on it below
    // would fail.
    std::string url = store.AddTimestampParam();
    ASSERT_EQ(0u, url.rfind(tc.prefix, 0)) << url;
    std::string seconds = url.substr(tc.prefix.size());
    EXPECT_EQ(10u, seconds.size()) << url;
    EXPECT_EQ(std::string::npos, seconds.find_first_not_of("0123456789")) << url;
  }
}

TEST(UserDataStore, ReminderLookupByCodeOrNameFirstWins) {
  CUserDataMgr store;
  // "XAUUSD" is the code of the first setting and the name of the second, so status 1 and not 2 in
  // the result shows that the earlier entry wins.
  store.SetReminderSettings({
      ReminderSetting{"EX", "XAUUSD", "Gold", "", 0, 1, "1,2"},
      ReminderSetting{"EX", "GOLD2", "XAUUSD", "", 0, 2, ""},
      ReminderSetting{"EX", "EURUSD", "Euro", "", 0, 3, "5"},
  });
  ReminderSetting found;
  ASSERT_TRUE(store.FindReminderSetting("XAUUSD", &found));
  EXPECT_EQ(1, found.status);
  ASSERT_TRUE(store.FindReminderSetting("Euro", &found));
  EXPECT_EQ("EURUSD", found.code);
  EXPECT_FALSE(store.FindReminderSetting("BTCUSD", &found));

  // The list starts with one default entry: adding XAUUSD ("1,2") and EURUSD ("5") makes three,
  // GOLD2 with its empty points is passed over, and EURUSD lands at index 2.
  std::vector<ReminderSetting> withPoints{ReminderSetting{}};
  store.GetReminderSettings(&withPoints);
  ASSERT_EQ(3u, withPoints.size()) << "appends, and only settings with points";
  EXPECT_EQ("EURUSD", withPoints[2].code);
}

TEST(UserDataStore, TheWalletShowsVouchersOfTheStatusesItHasLooksFor) {
  CUserDataMgr store;
  std::vector<RegVoucherModel> list;
  for (int status : {0, 1, 2, 4, 5, 100, 3}) {
    RegVoucherModel v;
    v.status = status;
    v.voucherType = 1;  // the type plays no part
    list.push_back(v);
  }
  store.SetVoucherList(list);
  std::vector<int> statuses;
  for (const auto& v : store.GetVoucherListByStatus()) statuses.push_back(v.status);
  EXPECT_EQ((std::vector<int>{1, 4, 5, 100}), statuses);
  EXPECT_EQ(store.GetVoucherList().size(), list.size()) << "the stored list keeps every voucher";
}

TEST(UserDataStore, TaskListsAddAbsentTypesAndReset) {
  CUserDataMgr store;
  EXPECT_TRUE(store.GetTaskListByType(3).isNull());
  store.SetTaskListByType(1, Json::Value("a"));
  store.SetTaskInfo(Json::Value(5));
  // One call clears both the lists kept by type and the separate task info.
  store.ResetTaskLists();
  EXPECT_TRUE(store.GetTaskListByType(1).isNull());
  EXPECT_TRUE(store.GetTaskInfo().isNull());
}

TEST(UserDataStore, AboutYouStatus) {
  CUserDataMgr store;
  EXPECT_FALSE(store.GetAboutYouStatus());
  Json::Value config;
  config["aboutYouStatus"] = 1;
  store.SetRechargeConfig(config);
  EXPECT_TRUE(store.GetAboutYouStatus());
  // 2 is non-zero, so a plain truth test on the member would give true here and fail the check.
  config["aboutYouStatus"] = 2;
  store.SetRechargeConfig(config);
  EXPECT_FALSE(store.GetAboutYouStatus());
}

// A server that gives an account's uuid again to another person: what the home kept for the
// first (open notices, marks, a remembered password) is not the second's, also after a restart,
// and is there again should the first name come back under that uuid.
TEST(UserDataStore, AnotherNameUnderAUuidFindsNoneOfTheFirstNamesSettings) {
  TempDir dir;
  // The uuid is the same for both names, so it cannot be what keeps their settings apart.
  const auto signIn = [](CUserDataMgr& store, const std::string& name) {
    AccountInfoModel account;
    account.uuid = "u-100002";
    account.username = name;
    account.tradeToken = "token of " + name;
    store.SaveAccount(account, true);
  };
  {
    // The scope destroys this store before another opens the same directory, so the values read
    // further down come from disk and not from this object's memory.
    CUserDataMgr store;
    store.InitAt(dir.Path());
    signIn(store, "first@example.com");
    ASSERT_TRUE(store.SetUserValue("notices_open", R"([{"title":"for the first"}])"));
    ASSERT_TRUE(store.SetUserValue("notice_mark", "732"));
    ASSERT_TRUE(store.SetUserValue("loginPwd", "kept"));
    signIn(store, "first@example.com");
    EXPECT_EQ(store.GetUserValue("notice_mark"), "732") << "the same name signing in again keeps its own";
    signIn(store, "second@example.com");
    for (const char* key : {"notices_open", "notice_mark", "loginPwd"})
      EXPECT_EQ(store.GetUserValue(key), "") << key << " of the first name";
    // Writes under a key the first name also used: reading "732" back for that name at the end
    // shows that neither value replaced the other.
    ASSERT_TRUE(store.SetUserValue("notice_mark", "3"));
    ASSERT_TRUE(store.FlushSettings());
  }
  CUserDataMgr store;
  store.InitAt(dir.Path());
  signIn(store, "second@example.com");
  EXPECT_EQ(store.GetUserValue("notice_mark"), "3") << "its own, after a restart";
  EXPECT_EQ(store.GetUserValue("notices_open"), "");
  signIn(store, "first@example.com");
  EXPECT_EQ(store.GetUserValue("notice_mark"), "732");
  EXPECT_EQ(store.GetUserValue("notices_open"), R"([{"title":"for the first"}])");
  EXPECT_EQ(store.GetUserValue("username"), "first@example.com");
}

TEST(IndicatorSettingsJson, NumbersKeepEightSignificantDigits) {
  struct Case {
    double value;
    const char* text;
  };
  // 123.456789123 rounds to the eight digits 123.45679. The plain form still holds for 99999999,
  // while 1e8 and small values such as 0.02 switch to an exponent, with the point kept even when
  // no digit follows it.
  const Case cases[] = {
      {20, "20"},          {0.5, "0.5"},        {0.02, "2.e-02"},          {0, "0"},
      {-3, "-3"},          {0.1, "0.1"},        {123.456789123, "123.45679"}, {1e8, "1.e+08"},
      {123456789, "1.2345679e+08"}, {0.000012345, "1.2345e-05"}, {99999999, "99999999"},
  };
  for (const auto& tc : cases) {
    IndicatorSettingsModel m;
    m.params.push_back({"N", tc.value});
    std::string json = IndicatorSettingsToJson(m);
    EXPECT_EQ(std::string(R"({"name":"","params":[{"name":"N","value":)") + tc.text + "}],\"styles\":[]}", json)
        << tc.value;
    IndicatorSettingsModel back;
    ASSERT_TRUE(IndicatorSettingsFromJson(json, &back));
    // Eight digits stay within this relative tolerance: 123456789 comes back as 123456790, off by
    // 1 where about 12 is allowed. For 0 the tolerance is 0, so it must return exactly.
    EXPECT_NEAR(tc.value, back.params[0].value, std::fabs(tc.value) * 1e-7);
  }
}

TEST(IndicatorSettingsJson, WritesInStoredOrderWithEscapes) {
  IndicatorSettingsModel m;
  m.name = "S\"M\\A\t\xC3\xA9";
  // The fifth value, 255, does not appear in the written text, and the true before it is written
  // as 1.
  m.styles.push_back({"L1", "0000ff", 2, true, 255});
  EXPECT_EQ(R"({"name":"S\"M\\A\t\u00e9","params":[],"styles":[{"name":"L1","color":"0000ff","width":2,"enable":1}]})",
            IndicatorSettingsToJson(m));
}

TEST(IndicatorSettingsJson, ReadsTheLenientForms) {
  IndicatorSettingsModel m;
  // Numbers may come as text ("12.5", "4"), a width of "true" reads as 1, 2.7 is cut to 2 and not
  // rounded to 3, the unknown "extra" is skipped, and absent names and colors stay empty.
  ASSERT_TRUE(IndicatorSettingsFromJson(
      R"({"name":"SMA","extra":[1],"params":[{"name":"N","value":"12.5"},{"value":3}],
          "styles":[{"name":"a","width":"true","enable":"TRUE"},{"width":2.7,"enable":0},{"width":"4","enable":true}]})",
      &m));
  EXPECT_EQ("SMA", m.name);
  ASSERT_EQ(2u, m.params.size());
  EXPECT_EQ(12.5, m.params[0].value);
  EXPECT_EQ("", m.params[1].name);
  ASSERT_EQ(3u, m.styles.size());
  EXPECT_EQ(1u, m.styles[0].width);
  EXPECT_TRUE(m.styles[0].enable);
  EXPECT_EQ(2u, m.styles[1].width);
  EXPECT_FALSE(m.styles[1].enable);
  EXPECT_EQ(4u, m.styles[2].width);
  EXPECT_EQ("", m.styles[1].color);
}

TEST(IndicatorSettingsJson, WrongKindStopsWithWhatWasRead) {
  IndicatorSettingsModel m;
  // The second params entry is already in the list when its value proves unreadable, hence the
  // size of 2. Reading stops there, so the styles later in the text are not reached.
  EXPECT_FALSE(IndicatorSettingsFromJson(
      R"({"name":"MACD","params":[{"name":"S","value":12},{"name":"L","value":"long"}],"styles":[{"name":"x"}]})", &m));
  EXPECT_EQ("MACD", m.name);
  ASSERT_EQ(2u, m.params.size());
  EXPECT_EQ(12, m.params[0].value);
  EXPECT_TRUE(m.styles.empty());
  EXPECT_FALSE(IndicatorSettingsFromJson(R"({"styles":{}})", &m));
  EXPECT_FALSE(IndicatorSettingsFromJson("not json", &m));
}

}  // namespace
