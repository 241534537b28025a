// The account record reader: what each kind of value becomes, and the exact error texts the
// sign-in dialog shows under the account edit.
#include <gtest/gtest.h>

#include "account/AccountInfoReader.h"
#include "account/CLoginStatus.h"

namespace {

// Hands JSON texts to LoadAccountInfo and compares the filled record or the error text, then
// drives the process-wide CLoginStatus with listeners that write to a shared log. The record tests
// start from a new AccountInfoModel, so nothing carries over between cases. The listener test does
// touch shared state, so it takes its listeners out and releases the instance before it ends.
TEST(AccountRecord, ReadsEveryKeyOfTheRecord) {
  AccountInfoModel r;
  std::string error;
  ASSERT_TRUE(LoadAccountInfo(r, R"({"accountNum":"8000001","email":"a@b.c","language":"en-US","nickName":"Ann",
      "regTime":1700000000,"tradeToken":"T","username":"ann","uuid":"u-1","mobileNum":"7700900123",
      "helpUrl":"h","totalExp":12,"password":"","isReg":1})", &error))
      << error;
  EXPECT_EQ(r.accountNum, "8000001");
  EXPECT_EQ(r.email, "a@b.c");
  EXPECT_EQ(r.language, "en-US");
  EXPECT_EQ(r.nickName, "Ann");
  EXPECT_EQ(r.regTime, 1700000000u);
  EXPECT_EQ(r.tradeToken, "T");
  EXPECT_EQ(r.username, "ann");
  EXPECT_EQ(r.uuid, "u-1");
  EXPECT_EQ(r.mobileNum, "7700900123");
  EXPECT_EQ(r.helpUrl, "h");
  EXPECT_EQ(r.totalExp, 12u);
  EXPECT_EQ(r.isReg, 1);
}

TEST(AccountRecord, ValuesByKind) {
  struct Case {
    const char* name;
    const char* json;
    std::string nickName;
    uint64_t regTime;
    int32_t isReg;
  };
  const Case cases[] = {
      {"bare null is the word null", R"({"nickName":null})", "null", 0, 0},
      {"bare true is the word true", R"({nickName:true})", "true", 0, 0},
      {"escapes and \\u pairs", R"({"nickName":"A\"\u00e9\ud83d\ude00"})", "A\"\xc3\xa9\xf0\x9f\x98\x80", 0, 0},
      {"quoted true reads as 1", R"({"isReg":"true","regTime":"TRUE"})", "", 1, 1},
      {"texts read their leading digits", R"({"regTime":"123abc","isReg":"x9"})", "", 123, 0},
      {"reals are truncated", R"({"regTime":17.9,"isReg":-2.7})", "", 17, -2},
      {"negative integer for the signed key", R"({"isReg":-3})", "", 0, -3},
      {"unknown keys are skipped whole",
       R"({"extra":{"a":[1,{"b":"}"}],"c":null},"list":[[],{}],"nickName":"kept"})", "kept", 0, 0},
      {"empty object", "{}", "", 0, 0},
  };
  for (const Case& c : cases) {
    AccountInfoModel r;
    std::string error;
    ASSERT_TRUE(LoadAccountInfo(r, c.json, &error)) << c.name << ": " << error;
    EXPECT_EQ(r.nickName, c.nickName) << c.name;
    EXPECT_EQ(r.regTime, c.regTime) << c.name;
    EXPECT_EQ(r.isReg, c.isReg) << c.name;
  }
}

TEST(AccountRecord, ErrorsNameLineColumnAndReason) {
  struct Case {
    const char* json;
    const char* error;
  };
  const Case cases[] = {
      {"", "error at line :0 col :0 msg:read object must start with {!"},
      {"  [1]", "error at line :0 col :2 msg:read object must start with {!"},
      {"{\n  \"regTime\": -5}", "error at line :1 col :13 msg:assign a negative signed integral to unsigned integral number."},
      {"{\"totalExp\":-0.5}", "error at line :0 col :12 msg:assign a negative float point to unsigned integral number."},
      {"{\"totalExp\":[1]}", "error at line :0 col :12 msg:not a valid unsigned integral like number."},
      {"{\"isReg\":{}}", "error at line :0 col :9 msg:not a valid signed integral like number."},
      {"{\"email\":5}", "error at line :0 col :9 msg:not a valid string."},
      {"{5:1}", "error at line :0 col :1 msg:object key must be string"},
      {"{\"email\" \"x\"}", "error at line :0 col :9 msg:invalid json document!"},
      {"{\"email\":\"x\";}", "error at line :0 col :12 msg:invalid json document!"},
      // A carriage return is not counted as a column.
      {"{\r\n\"isReg\":[]}", "error at line :1 col :8 msg:not a valid signed integral like number."},
  };
  for (const Case& c : cases) {
    AccountInfoModel r;
    std::string error;
    EXPECT_FALSE(LoadAccountInfo(r, c.json, &error)) << c.json;
    EXPECT_EQ(error, c.error) << c.json;
  }
}

TEST(AccountRecord, KeepsWhatWasReadBeforeTheError) {
  AccountInfoModel r;
  r.email = "before";
  std::string error;
  // Keys are applied in the order of the text: nickName is set, regTime stops the reading, and
  // email after it is never reached. A caller that gets false therefore holds a half-filled
  // record.
  EXPECT_FALSE(LoadAccountInfo(r, R"({"nickName":"Ann","regTime":-1,"email":"late"})", &error));
  EXPECT_EQ(r.nickName, "Ann");
  EXPECT_EQ(r.email, "before");
}

struct Recorder : ILoginStatusListener {
  // Not set by a constructor, so it must point at a log before the listener is added.
  std::vector<std::string>* log;
  std::string name;
  void OnLoginStatus(int32_t event, int32_t result, const wchar_t* text) override {
    log->push_back(name + ":" + std::to_string(event) + "," + std::to_string(result) + (text ? ",text" : ""));
  }
};

TEST(LoginStatus, TellsEachListenerOnceInOrderAndCountsThem) {
  std::vector<std::string> log;
  Recorder a, b;
  a.log = b.log = &log;
  a.name = "a";
  b.name = "b";
  CLoginStatus* status = CLoginStatus::GetInstance();
  EXPECT_EQ(status, CLoginStatus::GetInstance());
  // With no listener added the answer is 0; the answer is the number of listeners told.
  EXPECT_EQ(status->NotifyListeners(1, 0, nullptr), 0);
  status->AddListener(&a);
  status->AddListener(&b);
  // Adding the same listener again has no effect: the next call answers 2, not 3, and "a:1,0" is
  // logged once.
  status->AddListener(&a);
  EXPECT_EQ(status->NotifyListeners(1, 0, nullptr), 2);
  EXPECT_EQ(log, (std::vector<std::string>{"a:1,0", "b:1,0"}));
  // The recorders live on this test's stack, so they must leave the list before the test returns.
  status->RemoveListener(&a);
  status->RemoveListener(&b);
  CLoginStatus::ReleaseInstance();
  // Fetches the instance anew, since the pointer in status must not be used after the release.
  EXPECT_EQ(CLoginStatus::GetInstance()->NotifyListeners(1, 0, nullptr), 0) << "a released object starts empty";
  CLoginStatus::ReleaseInstance();
}

}  // namespace
