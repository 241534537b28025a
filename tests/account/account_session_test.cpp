// The sign-in and sign-out steps as the shell and the account windows run them: what goes to
// the settings file and what the main window hears.
#include "account/AccountSession.h"

#include "AccountTestEnv.h"
#include "base/AppMessages.h"
#include "platform/win/Message.h"

namespace accounttest {
namespace {

constexpr char kReply[] =
    R"({"accountNum":"8000009","email":"ann@example.com","nickName":"Ann","regTime":1700000000,)"
    R"("tradeToken":"TOKEN-9","username":"ann@example.com","uuid":"u-9","isReg":0})";

class SessionTest : public AccountEnv {};

TEST_F(SessionTest, KeepRemembersThePasswordEncipheredAndTheUser) {
  std::string error;
  ASSERT_TRUE(SaveSignIn(kReply, {"ann@example.com", "s3cret-pass", "", true}, &error)) << error;
  EXPECT_EQ(Store().GetAccount().uuid, "u-9");
  EXPECT_EQ(Store().GetGlobalValue("loginAcct"), "ann@example.com");
  EXPECT_EQ(Store().GetGlobalValue("loginCode"), "");
  EXPECT_EQ(Store().GetGlobalValue("lastUID"), "u-9");
  EXPECT_TRUE(Store().GetKeepLogin());
  std::string stored = Store().GetUserValue("loginPwd");
  EXPECT_EQ(stored.rfind("DRV$", 0), 0u) << stored;
  EXPECT_EQ(RememberedPassword(), "s3cret-pass");
  EXPECT_EQ(SettingsFileBytes().find("s3cret-pass"), std::string::npos) << "the password is in the file as typed";

  Restart();
  EXPECT_EQ(Store().GetAccount().uuid, "u-9") << "the last user comes back";
  EXPECT_EQ(Store().GetAccount().tradeToken, "TOKEN-9");
  EXPECT_EQ(RememberedPassword(), "s3cret-pass");
}

TEST_F(SessionTest, WithoutKeepNothingIsRememberedButTheAccountName) {
  std::string error;
  ASSERT_TRUE(SaveSignIn(kReply, {"7700900123", "s3cret-pass", "44", false}, &error)) << error;
  EXPECT_EQ(Store().GetGlobalValue("loginAcct"), "7700900123");
  EXPECT_EQ(Store().GetGlobalValue("loginCode"), "44");
  EXPECT_EQ(Store().GetGlobalValue("lastUID"), "");
  EXPECT_FALSE(Store().GetKeepLogin());
  EXPECT_EQ(RememberedPassword(), "");
  Restart();
  EXPECT_EQ(Store().GetAccount().uuid, "") << "nobody is signed in after a restart";
  EXPECT_EQ(RememberedPassword(), "");
}

TEST_F(SessionTest, AnUnreadableRecordStoresNothing) {
  Store().SetGlobalValue("loginAcct", "before");
  std::string error;
  EXPECT_FALSE(SaveSignIn(R"({"uuid":"u-9","regTime":"x","isReg":[]})", {"ann", "pw1234", "", true}, &error));
  EXPECT_EQ(error, "error at line :0 col :36 msg:not a valid signed integral like number.");
  EXPECT_EQ(Store().GetAccount().uuid, "");
  EXPECT_EQ(Store().GetGlobalValue("loginAcct"), "before");
  EXPECT_EQ(Store().GetGlobalValue("lastUID"), "");
}

TEST_F(SessionTest, AnnouncingOpensTheClientAndTellsTheMainWindow) {
  win::EnableWindow(main_, win::FALSE);
  AnnounceSignIn();
  win::PumpPendingMessages();
  EXPECT_TRUE(XHttpClient::GetInstance().IsLogin());
  EXPECT_TRUE(win::IsWindowEnabled(main_));
  EXPECT_EQ(Posted(), (std::vector<std::pair<win::UINT, win::WPARAM>>{{WM_LOGIN_CHANGED, 0}}));
}

TEST_F(SessionTest, SignOutLeavesNoSecretBehind) {
  std::string error;
  ASSERT_TRUE(SaveSignIn(kReply, {"ann@example.com", "s3cret-pass", "", true}, &error)) << error;
  AccountInfoModel withPassword = Store().GetAccount();
  withPassword.password = "account-pass";
  Store().SaveAccount(withPassword, true);
  AnnounceSignIn();
  win::PumpPendingMessages();
  ClearMessages();

  SignOut();
  win::PumpPendingMessages();
  EXPECT_EQ(Store().GetAccount().uuid, "");
  EXPECT_EQ(Store().GetAccount().tradeToken, "");
  EXPECT_EQ(Store().GetAccount().username, "ann@example.com") << "the account name stays for the next sign-in";
  EXPECT_FALSE(XHttpClient::GetInstance().IsLogin());
  EXPECT_EQ(Store().GetGlobalValue("lastUID"), "");
  for (const char* key : {"tradeToken", "password", "loginPwd"})
    EXPECT_EQ(DecodeStoredSecret(UserValueOf("u-9", key)), "") << key << " survived the sign-out";
  const std::string file = SettingsFileBytes();
  for (const char* secret : {"TOKEN-9", "account-pass", "s3cret-pass"})
    EXPECT_EQ(file.find(secret), std::string::npos) << secret;
  EXPECT_EQ(Posted(), (std::vector<std::pair<win::UINT, win::WPARAM>>{{WM_LOGGED_OUT, 0}, {WM_REQUEST_LOGIN, 0}}));
  EXPECT_EQ(Broadcast(), (std::vector<std::pair<win::UINT, win::WPARAM>>{{WM_LOGGED_OUT, 1}}));

  Restart();
  EXPECT_EQ(Store().GetAccount().uuid, "");
  EXPECT_EQ(Store().GetAccount().tradeToken, "");
}

}  // namespace
}  // namespace accounttest
