// The sign-in and sign-out steps as the shell and the account windows run them: what goes to
// the settings file and what the main window hears.
#include "account/AccountSession.h"

#include <map>
#include <optional>

#include "AccountTestEnv.h"
#include "base/AppMessages.h"
#include "base/SecretStore.h"
#include "platform/win/Message.h"

namespace accounttest {
namespace {

// Runs SaveSignIn, AnnounceSignIn, SignOut and RememberedPassword against the real settings store,
// with the server's reply given as a fixed text. The tests sign in with kReply, then look at the
// store, the raw file and the recorded window messages, often again after Restart. The password's
// place depends on the secret service: without one it is enciphered in the file, with one it goes
// to the map that stands for the keyring. Posted messages must be pumped before they can be
// checked.
constexpr char kReply[] =
    R"({"accountNum":"8000009","email":"ann@example.com","nickName":"Ann","regTime":1700000000,)"
    R"("tradeToken":"TOKEN-9","username":"ann@example.com","uuid":"u-9","isReg":0})";

// The desktop's secret service as the tests play it: present or not, and what it keeps.
class FakeSecrets : public SecretStore {
 public:
  // The map belongs to the caller, so a test can read and seed it while the settings store owns
  // this object.
  FakeSecrets(bool available, std::map<std::string, std::string>* kept) : available_(available), kept_(kept) {}
  bool Available() override { return available_; }
  bool Store(const std::string& account, const std::string& password) override {
    (*kept_)[account] = password;
    return true;
  }
  std::optional<std::string> Lookup(const std::string& account) override {
    // Uses find rather than operator[], so that asking for an unknown account adds no empty entry;
    // the tests check the map for absence.
    auto it = kept_->find(account);
    return it == kept_->end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  void Clear(const std::string& account) override { kept_->erase(account); }

 private:
  bool available_;
  std::map<std::string, std::string>* kept_;
};

class SessionTest : public AccountEnv {
 protected:
  void SetUp() override {
    AccountEnv::SetUp();
    // Tests start without a secret service, so passwords go to the file unless a test switches the
    // service on.
    UseSecretService(false);
  }
  void TearDown() override {
    // The settings store outlives the fixture, while the fake points into keyring_. It has to be
    // taken out before the fixture and its map are destroyed.
    Store().SetSecretStore(nullptr);
    AccountEnv::TearDown();
  }
  // Each call installs a new fake over the same map, so kept passwords survive the switch.
  void UseSecretService(bool present) { Store().SetSecretStore(std::make_unique<FakeSecrets>(present, &keyring_)); }

  std::map<std::string, std::string> keyring_;
};

TEST_F(SessionTest, KeepRemembersThePasswordEncipheredAndTheUser) {
  std::string error;
  ASSERT_TRUE(SaveSignIn(kReply, {"ann@example.com", "s3cret-pass", "", true}, &error)) << error;
  EXPECT_EQ(Store().GetAccount().uuid, "u-9");
  EXPECT_EQ(Store().GetGlobalValue("loginAcct"), "ann@example.com");
  EXPECT_EQ(Store().GetGlobalValue("loginCode"), "");
  EXPECT_EQ(Store().GetGlobalValue("lastUID"), "u-9");
  EXPECT_TRUE(Store().GetKeepLogin());
  std::string stored = Store().GetUserValue("loginPwd");
  // rfind with position 0 matches only at the start, so this is a test for the prefix.
  EXPECT_EQ(stored.rfind("DRV$", 0), 0u) << stored;
  EXPECT_EQ(RememberedPassword(), "s3cret-pass");
  EXPECT_EQ(SettingsFileBytes().find("s3cret-pass"), std::string::npos) << "the password is in the file as typed";

  // Restart empties the account in memory without touching the stored one, so what comes back
  // below was read from the file.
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
  // The text "x" for regTime reads as 0 and is no error; the array for isReg is what fails, at
  // column 36. By then the reader has already taken uuid, so the checks below show that the
  // half-read record does not reach the store.
  EXPECT_FALSE(SaveSignIn(R"({"uuid":"u-9","regTime":"x","isReg":[]})", {"ann", "pw1234", "", true}, &error));
  EXPECT_EQ(error, "error at line :0 col :36 msg:not a valid signed integral like number.");
  EXPECT_EQ(Store().GetAccount().uuid, "");
  EXPECT_EQ(Store().GetGlobalValue("loginAcct"), "before");
  EXPECT_EQ(Store().GetGlobalValue("lastUID"), "");
}

TEST_F(SessionTest, AnnouncingOpensTheClientAndTellsTheMainWindow) {
  // Disabled first, so that the check below proves the announcement enables the window again.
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
  // The reply carries no password, so one is added here to put a third secret beside the trade
  // token and the typed password.
  withPassword.password = "account-pass";
  Store().SaveAccount(withPassword, true);
  AnnounceSignIn();
  // Pump first, then clear: otherwise the sign-in message would still be queued and turn up among
  // those of the sign-out.
  win::PumpPendingMessages();
  ClearMessages();

  SignOut();
  win::PumpPendingMessages();
  EXPECT_EQ(Store().GetAccount().uuid, "");
  EXPECT_EQ(Store().GetAccount().tradeToken, "");
  EXPECT_EQ(Store().GetAccount().username, "ann@example.com") << "the account name stays for the next sign-in";
  EXPECT_FALSE(XHttpClient::GetInstance().IsLogin());
  EXPECT_EQ(Store().GetGlobalValue("lastUID"), "");
  // Nobody is signed in now, so UserValueOf makes u-9 the current user for the moment of reading.
  // The values are decoded because a stored secret is not plain text.
  for (const char* key : {"tradeToken", "password", "loginPwd"})
    EXPECT_EQ(DecodeStoredSecret(UserValueOf("u-9", key)), "") << key << " survived the sign-out";
  const std::string file = SettingsFileBytes();
  for (const char* secret : {"TOKEN-9", "account-pass", "s3cret-pass"})
    EXPECT_EQ(file.find(secret), std::string::npos) << secret;
  // The whole list is compared, so order counts: the sign-out is posted before the request to sign
  // in. The broadcast copy differs by its wParam of 1.
  EXPECT_EQ(Posted(), (std::vector<std::pair<win::UINT, win::WPARAM>>{{WM_LOGGED_OUT, 0}, {WM_REQUEST_LOGIN, 0}}));
  EXPECT_EQ(Broadcast(), (std::vector<std::pair<win::UINT, win::WPARAM>>{{WM_LOGGED_OUT, 1}}));

  Restart();
  EXPECT_EQ(Store().GetAccount().uuid, "");
  EXPECT_EQ(Store().GetAccount().tradeToken, "");
}

// Where a secret service runs, the typed password is kept by it and never in the file, and only
// when the trader asked to stay signed in; a sign-in without it forgets one kept before.
TEST_F(SessionTest, WithASecretServiceThePasswordIsKeptThereOnlyWhenAsked) {
  UseSecretService(true);
  const struct {
    const char* name;
    bool keptBefore;
    bool keep;
  } cases[] = {
      {"keep", false, true},
      {"no keep", false, false},
      {"no keep after a kept one", true, false},
  };
  // Only the keyring is emptied between cases; the settings store carries on. The second case
  // therefore also shows that a sign-in without keep blanks the lastUID "u-9" left by the first.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    keyring_.clear();
    // Seeded under the account name as typed, which is the key the sign-in uses for the service.
    if (c.keptBefore) keyring_["ann@example.com"] = "old-pass";
    std::string error;
    ASSERT_TRUE(SaveSignIn(kReply, {"ann@example.com", "s3cret-pass", "", c.keep}, &error)) << error;
    if (c.keep)
      EXPECT_EQ(keyring_["ann@example.com"], "s3cret-pass");
    else
      EXPECT_EQ(keyring_.count("ann@example.com"), 0u) << "kept though the trader did not ask";
    EXPECT_EQ(Store().GetUserValue("loginPwd"), "") << "the file keeps no password";
    EXPECT_EQ(SettingsFileBytes().find("s3cret-pass"), std::string::npos);
    EXPECT_EQ(RememberedPassword(), c.keep ? "s3cret-pass" : "");
    EXPECT_EQ(Store().GetGlobalValue("lastUID"), c.keep ? "u-9" : "");
  }
  // The last case left the keyring empty, so a password is kept again first; otherwise the check
  // after SignOut would prove nothing.
  std::string error;
  ASSERT_TRUE(SaveSignIn(kReply, {"ann@example.com", "s3cret-pass", "", true}, &error)) << error;
  SignOut();
  EXPECT_TRUE(keyring_.empty()) << "signing out forgets the password";
}

TEST_F(SessionTest, APasswordAnOlderStartKeptInTheFileMovesToTheSecretService) {
  std::string error;
  ASSERT_TRUE(SaveSignIn(kReply, {"ann@example.com", "s3cret-pass", "", true}, &error)) << error;
  // Makes sure there is a password in the file to move, or the empty value checked later would
  // mean nothing.
  ASSERT_NE(Store().GetUserValue("loginPwd"), "") << "kept in the file without a secret service";
  Restart();
  UseSecretService(true);
  // This first read does the move: it finds the password in the file, hands it to the service and
  // blanks the file's value. The second read below can then only be answered by the service.
  EXPECT_EQ(RememberedPassword(), "s3cret-pass");
  EXPECT_EQ(keyring_["ann@example.com"], "s3cret-pass");
  EXPECT_EQ(Store().GetUserValue("loginPwd"), "") << "and gone from the file";
  EXPECT_EQ(RememberedPassword(), "s3cret-pass");
}

}  // namespace
}  // namespace accounttest
