#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/UserDataMgr.h"
#include "platform/win/System.h"
#include "platform/win/UserFolders.h"
#include "tests/base/sqlite_test_util.h"

namespace {

using dbtest::QueryText;
using dbtest::ReadFileBytes;
using dbtest::TempDir;

// Direct access to the settings file, beside the store's own connection.
class RawFile {
 public:
  explicit RawFile(const std::string& path) { sqlite3_open(path.c_str(), &db_); }
  ~RawFile() { sqlite3_close(db_); }
  void Exec(const std::string& sql) { ASSERT_EQ(SQLITE_OK, sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr)) << sql; }
  std::string Text(const std::string& sql) { return QueryText(db_, sql); }

 private:
  sqlite3* db_ = nullptr;
};

AccountInfoModel MakeAccount(const std::string& uuid) {
  AccountInfoModel a;
  a.uuid = uuid;
  a.accountNum = "8800" + uuid;
  a.email = "o'brien@example.com";
  a.nickName = "O'Brien";
  a.regTime = 1700000000123ULL;
  a.tradeToken = "tok+/=en'1";
  a.username = "obrien";
  a.password = "pa'ss";
  return a;
}

std::string Cfg(const TempDir& dir) { return dir.File("Dravik.cfg"); }

TEST(SettingsStore, PerUserSettingsNeedAUser) {
  TempDir dir;
  CUserDataMgr store;
  store.InitAt(dir.Path());
  EXPECT_FALSE(store.SetUserValue("language", "en"));
  EXPECT_EQ("", store.GetUserValue("language"));
  EXPECT_TRUE(store.SetGlobalValue("loginAcct", "bob"));
  EXPECT_EQ("bob", store.GetGlobalValue("loginAcct"));
  ASSERT_TRUE(store.FlushSettings());
  EXPECT_EQ("0", RawFile(Cfg(dir)).Text("SELECT count(*) FROM t_user"));
}

TEST(SettingsStore, TextsReachTheTablesExactly) {
  const std::string cases[] = {
      "O'Brien",
      "'); DROP TABLE t_user; --",
      R"({"name":"SMA","params":[{"name":"N'","value":5}]})",
      "",
      "Zoë 日本 \xF0\x9F\x98\x80",
      "two\nlines\tand a ' quote",
  };
  TempDir dir;
  CUserDataMgr store;
  store.InitAt(dir.Path());
  store.SaveAccount(MakeAccount("u'1"), false);
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(store.SetUserValue("k'" + text, text));
    ASSERT_TRUE(store.SetGlobalValue("g'" + text, text));
    EXPECT_EQ(text, store.GetUserValue("k'" + text));
    EXPECT_EQ(text, store.GetGlobalValue("g'" + text));
  }
  ASSERT_TRUE(store.FlushSettings());
  RawFile raw(Cfg(dir));
  EXPECT_EQ("O'Brien", raw.Text("SELECT p_value FROM t_user WHERE p_uuid = 'u''1' AND p_key = 'k''O''Brien'"));
  EXPECT_EQ(std::to_string(std::size(cases)), raw.Text("SELECT count(*) FROM t_user"));
}

TEST(SettingsStore, SameKeyTwiceKeepsOneRow) {
  TempDir dir;
  CUserDataMgr store;
  store.InitAt(dir.Path());
  store.SaveAccount(MakeAccount("u1"), false);
  EXPECT_TRUE(store.SetUserValue("kline_type", "1"));
  EXPECT_TRUE(store.SetUserValue("kline_type", "2"));
  EXPECT_EQ("2", store.GetUserValue("kline_type"));
  ASSERT_TRUE(store.FlushSettings());
  EXPECT_EQ("1", RawFile(Cfg(dir)).Text("SELECT count(*) FROM t_user WHERE p_key = 'kline_type'"));
}

TEST(SettingsStore, FailedWriteIsReportedAsFailed) {
  TempDir dir;
  {
    RawFile raw(Cfg(dir));
    raw.Exec("CREATE TABLE t_global(p_key VARCHAR(255), p_value TEXT, PRIMARY KEY (p_key));"
             "CREATE TRIGGER refuse BEFORE INSERT ON t_global BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
  }
  CUserDataMgr store;
  store.InitAt(dir.Path());
  store.SetGlobalValue("lastUID", "u1");  // handed to the writer: the caller does not wait for the disk
  EXPECT_FALSE(store.FlushSettings()) << "the refusal is told";
  EXPECT_EQ("", store.GetGlobalValue("lastUID")) << "the setting reads as the file holds it";
}

TEST(SettingsStore, UnopenableFileRunsOnDefaults) {
  TempDir dir;
  CUserDataMgr store;
  store.InitAt(dir.File("no/such/folder"));
  store.SaveAccount(MakeAccount("u1"), true);
  EXPECT_FALSE(store.SetGlobalValue("language", "en"));
  EXPECT_FALSE(store.SetUserValue("language", "en"));
  EXPECT_EQ("", store.GetUserValue("accountNum"));
  EXPECT_FALSE(store.GetKeepLogin());
}

// "Keep me signed in" keeps the trade token and the user on disk: the trader ticks it himself.
TEST(SettingsStore, KeepLoginIsPerAccountAndDefaultsToNotKeeping) {
  TempDir dir;
  CUserDataMgr store;
  store.InitAt(dir.Path());
  store.SaveAccount(MakeAccount("u1"), false);
  EXPECT_FALSE(store.GetKeepLogin());
  store.SetKeepLogin(true);
  EXPECT_TRUE(store.GetKeepLogin());
  EXPECT_EQ("1", store.GetGlobalValue("obrienkeep_login"));
  store.SetKeepLogin(false);
  EXPECT_FALSE(store.GetKeepLogin());
}

// The file holds the trade token: nobody but its owner may read it, new or found so.
TEST(SettingsStore, TheFileIsItsOwnersAlone) {
  namespace fs = std::filesystem;
  const fs::perms others = fs::perms::group_all | fs::perms::others_all;
  for (bool existing : {false, true}) {
    TempDir dir;
    if (existing) {
      RawFile(Cfg(dir)).Exec("CREATE TABLE t_global(p_key VARCHAR(255), p_value TEXT, PRIMARY KEY (p_key));");
      fs::permissions(Cfg(dir), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                    fs::perms::others_read);
    }
    CUserDataMgr store;
    store.InitAt(dir.Path());
    store.SaveAccount(MakeAccount("u1"), true);
    EXPECT_EQ(fs::status(Cfg(dir)).permissions() & others, fs::perms::none) << (existing ? "found" : "new");
    EXPECT_EQ(store.GetUserValue("tradeToken"), EncodeStoredSecret("tok+/=en'1")) << "stored formats stay";
  }
}

// A damaged file took writes as done and read them back as nothing. It is put aside whole (a
// trader or a support engineer may want it) and the store starts afresh.
TEST(SettingsStore, ADamagedFileIsKeptAsideAndAFreshOneTakesTheWrites) {
  namespace fs = std::filesystem;
  TempDir dir;
  {
    CUserDataMgr before;
    before.InitAt(dir.Path());
    for (int i = 0; i < 200; ++i) before.SetGlobalValue("k" + std::to_string(i), std::string(200, 'a' + i % 26));
  }
  {
    std::fstream f(Cfg(dir), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(2 * 4096 + 3072);  // cells of the key index's third page
    const std::string junk(64, '\xFF');
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
  const std::string damaged = ReadFileBytes(Cfg(dir));
  ASSERT_NE(RawFile(Cfg(dir)).Text("PRAGMA integrity_check"), "ok") << "the damage did not take";

  CUserDataMgr store;
  store.InitAt(dir.Path());
  EXPECT_TRUE(store.SetGlobalValue("fuzz", "x"));
  EXPECT_EQ(store.GetGlobalValue("fuzz"), "x") << "a write that answered success must read back";
  std::vector<fs::path> aside;
  for (const auto& e : fs::directory_iterator(dir.Path()))
    if (e.path().filename().string().rfind("Dravik.cfg.damaged-", 0) == 0) aside.push_back(e.path());
  ASSERT_EQ(aside.size(), 1u) << "the damaged file is kept, named with the time";
  EXPECT_EQ(ReadFileBytes(aside[0].string()), damaged);
  EXPECT_TRUE(store.FlushSettings()) << "the fresh file takes the write";
  EXPECT_EQ(RawFile(Cfg(dir)).Text("PRAGMA integrity_check"), "ok");
}

TEST(SettingsStore, LanguageAlreadyCachedWritesNothing) {
  TempDir dir;
  {
    RawFile raw(Cfg(dir));
    raw.Exec("CREATE TABLE t_global(p_key VARCHAR(255), p_value TEXT, PRIMARY KEY (p_key));"
             "INSERT INTO t_global VALUES('language', 'en');");
  }
  CUserDataMgr store;
  store.InitAt(dir.Path());
  store.SaveAccount(MakeAccount("u1"), false);
  store.SetLanguage("en");
  EXPECT_EQ("", store.GetLanguage());
  store.SetLanguage("fr");
  EXPECT_EQ("fr", store.GetLanguage());
}

TEST(SettingsStore, InfoStatusIsReadOnceThenCached) {
  TempDir dir;
  CUserDataMgr store;
  store.InitAt(dir.Path());
  store.SaveAccount(MakeAccount("u1"), false);
  store.SetUserValue("InfoStatus", "stored");
  EXPECT_EQ("stored", store.GetInfoStatus());
  store.SetUserValue("InfoStatus", "changed behind the cache");
  EXPECT_EQ("stored", store.GetInfoStatus());
  store.SetInfoStatus("mine");
  EXPECT_EQ("mine", store.GetUserValue("InfoStatus"));
}

TEST(SettingsStore, RiseFallChoiceFollowsWritesAndTheAccount) {
  TempDir dir;
  CUserDataMgr store;
  store.InitAt(dir.Path());
  EXPECT_FALSE(store.RiseFallReversed());
  store.SaveAccount(MakeAccount("a"), false);
  ASSERT_TRUE(store.SetUserValue("rise_fall_color", "1"));
  EXPECT_TRUE(store.RiseFallReversed());
  ASSERT_TRUE(store.SetUserValue("rise_fall_color", "0"));
  EXPECT_FALSE(store.RiseFallReversed());
  ASSERT_TRUE(store.SetUserValue("rise_fall_color", "1"));
  store.SaveAccount(MakeAccount("b"), false);
  EXPECT_FALSE(store.RiseFallReversed()) << "another account's choice";
  store.SaveAccount(MakeAccount("a"), false);
  EXPECT_TRUE(store.RiseFallReversed());
}

// The file's change counter (its header's bytes 24..27): one more for each transaction written.
uint32_t Transactions(const std::string& path) {
  const std::string head = ReadFileBytes(path).substr(0, 28);
  if (head.size() < 28) return 0;
  uint32_t n = 0;
  for (int i = 24; i < 28; ++i) n = (n << 8) | static_cast<unsigned char>(head[i]);
  return n;
}

// The account refresh sets the same settings every 10 s: a value that did not change costs
// no write at all, one that changed costs one transaction for all that changed with it.
TEST(SettingsStore, OnlyAChangeIsWrittenAndChangesTogetherInOneTransaction) {
  TempDir dir;
  CUserDataMgr store;
  store.InitAt(dir.Path());
  store.SaveAccount(MakeAccount("u1"), true);
  ASSERT_TRUE(store.SetUserValue("expInfo", R"({"totalExp":7})"));
  ASSERT_TRUE(store.FlushSettings());
  const uint32_t before = Transactions(Cfg(dir));
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(store.SetUserValue("expInfo", R"({"totalExp":7})"));
    store.SaveAccount(MakeAccount("u1"), true);
  }
  ASSERT_TRUE(store.FlushSettings());
  EXPECT_EQ(Transactions(Cfg(dir)), before) << "unchanged settings were written";
  AccountInfoModel renamed = MakeAccount("u1");
  renamed.nickName = "Renamed";
  renamed.email = "new@example.com";
  store.SaveAccount(renamed, true);
  ASSERT_TRUE(store.FlushSettings());
  EXPECT_EQ(Transactions(Cfg(dir)), before + 1);
  EXPECT_EQ(RawFile(Cfg(dir)).Text("SELECT p_value FROM t_user WHERE p_key = 'nickName'"), "Renamed");
}

// The file held by another program (a backup, a slow disk): the caller neither waits nor fails;
// the setting reads as set at once and reaches the file once it is free.
TEST(SettingsStore, AWriteNeverWaitsForTheFile) {
  TempDir dir;
  CUserDataMgr store;
  store.InitAt(dir.Path());
  ASSERT_TRUE(store.SetGlobalValue("language", "en"));
  ASSERT_TRUE(store.FlushSettings());
  {
    RawFile holder(Cfg(dir));
    holder.Exec("BEGIN EXCLUSIVE");
    EXPECT_TRUE(store.SetGlobalValue("language", "fr"));
    EXPECT_EQ(store.GetGlobalValue("language"), "fr");
    EXPECT_EQ(store.GetGlobalValue("loginAcct"), "");
    holder.Exec("COMMIT");
  }
  EXPECT_TRUE(store.FlushSettings());
  EXPECT_EQ(RawFile(Cfg(dir)).Text("SELECT p_value FROM t_global WHERE p_key = 'language'"), "fr");
}

// A setting changed a moment before the program is killed (kill -9: no exit, no flush) is
// there at the next start: the write went to the file on its own, at once.
TEST(SettingsStore, ASettingChangedJustBeforeAKillIsThereAtTheNextStart) {
  TempDir dir;
  CUserDataMgr().InitAt(dir.Path());  // an earlier start: this one records its user
  int pipefd[2];
  ASSERT_EQ(::pipe(pipefd), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipefd[0]);
    CUserDataMgr store;
    store.InitAt(dir.Path());
    store.SaveAccount(MakeAccount("u1"), true);
    store.SetUserValue("rise_fall_color", "1");
    store.SetGlobalValue("loginAcct", "obrien");
    const char c = 1;
    if (::write(pipefd[1], &c, 1) != 1) ::_exit(1);
    for (;;) ::pause();  // running on, until killed
  }
  ::close(pipefd[1]);
  char c = 0;
  ASSERT_EQ(::read(pipefd[0], &c, 1), 1);
  ::close(pipefd[0]);
  // The writer's transaction, seen from outside; its program is killed as soon as it is there.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string seen;
  while ((seen = RawFile(Cfg(dir)).Text("SELECT p_value FROM t_global WHERE p_key = 'loginAcct'")) != "obrien" &&
         std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_EQ(seen, "obrien") << "the change never reached the file while the program ran";
  CUserDataMgr next;
  next.InitAt(dir.Path());
  EXPECT_EQ(next.GetAccount().uuid, "u1");
  EXPECT_EQ(next.GetUserValue("rise_fall_color"), "1");
  EXPECT_EQ(next.GetGlobalValue("loginAcct"), "obrien");
}

TEST(SettingsStore, LastUserIsRecordedFromTheSecondStartAndRestored) {
  TempDir dir;
  AccountInfoModel account = MakeAccount("u1");
  {
    CUserDataMgr first;  // no file before this start
    first.InitAt(dir.Path());
    first.SaveAccount(account, true);
    EXPECT_EQ("8800u1", first.GetUserValue("accountNum"));
    EXPECT_EQ("", first.GetGlobalValue("lastUID"));
  }
  {
    CUserDataMgr second;
    second.InitAt(dir.Path());
    EXPECT_EQ("", second.GetAccount().uuid);
    second.SetGlobalValue("loginAcct", "obrien");
    second.SaveAccount(account, true);
    EXPECT_EQ("u1", second.GetGlobalValue("lastUID"));
  }
  RawFile raw(Cfg(dir));
  for (const char* key : {"tradeToken", "password"}) {
    std::string stored = raw.Text(std::string("SELECT p_value FROM t_user WHERE p_key = '") + key + "'");
    EXPECT_EQ(0u, stored.rfind("DRV$", 0)) << key << " is stored in plain text: " << stored;
  }
  EXPECT_EQ("1700000000123", raw.Text("SELECT p_value FROM t_user WHERE p_key = 'regTime'"));

  CUserDataMgr third;
  third.InitAt(dir.Path());
  AccountInfoModel restored = third.GetAccount();
  EXPECT_EQ("u1", restored.uuid);
  EXPECT_EQ("obrien", restored.username);
  EXPECT_EQ(account.tradeToken, restored.tradeToken);
  EXPECT_EQ(account.accountNum, restored.accountNum);
  EXPECT_EQ(account.password, restored.password);
  EXPECT_EQ("", restored.nickName) << "only the listed fields are restored";
}

TEST(SettingsStore, StoredSecretsReadWithOrWithoutPrefix) {
  struct Case {
    const char* name;
    std::string storedToken;
    std::string storedPassword;
    std::string token;
    std::string password;
  };
  const Case cases[] = {
      {"enciphered", EncodeStoredSecret("T0k3n"), EncodeStoredSecret("secret"), "T0k3n", "secret"},
      {"plain, as older files hold them", "T0k3n", "secret", "T0k3n", "secret"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    TempDir dir;
    {
      RawFile raw(Cfg(dir));
      raw.Exec("CREATE TABLE t_global(p_key VARCHAR(255), p_value TEXT, PRIMARY KEY (p_key));"
               "CREATE TABLE t_user(p_uuid VARCHAR(64),p_key VARCHAR(255), p_value TEXT, PRIMARY KEY (p_uuid,p_key));"
               "INSERT INTO t_global VALUES('lastUID', 'u9');");
      raw.Exec("INSERT INTO t_user VALUES('u9', 'tradeToken', '" + tc.storedToken + "')");
      raw.Exec("INSERT INTO t_user VALUES('u9', 'password', '" + tc.storedPassword + "')");
    }
    CUserDataMgr store;
    store.InitAt(dir.Path());
    EXPECT_EQ(tc.token, store.GetAccount().tradeToken);
    EXPECT_EQ(tc.password, store.GetAccount().password);
  }
}

// The settings are the user's: in the configuration folder, never beside the program; the
// area codes are a cache.
TEST(SettingsStore, InitOpensTheFileInTheUsersConfigurationFolder) {
  TempDir dir;
  win::SetModulePathForTesting(dir.File("dravik"));
  win::SetUserFoldersForTesting(dir.Path());
  std::filesystem::create_directories(dir.File("cache/dravik"));
  std::ofstream(dir.File("cache/dravik/areaCode.json")) << R"([{"areaCode":"+44","countryName":"UK"}])";
  {
    CUserDataMgr store;
    store.Init();
    EXPECT_TRUE(store.SetGlobalValue("language", "en"));
    EXPECT_EQ(store.GetAreaCodes().size(), 1u) << "the cached area codes are read";
  }
  win::SetModulePathForTesting("");
  win::SetUserFoldersForTesting("");
  EXPECT_TRUE(std::filesystem::exists(dir.File("config/dravik/Dravik.cfg")));
  EXPECT_FALSE(std::filesystem::exists(Cfg(dir))) << "nothing beside the program";
}

TEST(SettingsStore, AccountCopiesAreWholeWhileReplacedOnAnotherThread) {
  TempDir dir;
  CUserDataMgr store;
  store.InitAt(dir.Path());
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&] {
      while (!stop) {
        AccountInfoModel a = store.GetAccount();
        if (!a.uuid.empty() && a.accountNum != "8800" + a.uuid) ++torn;
      }
    });
  }
  for (int i = 0; i < 2000; ++i) store.SaveAccount(MakeAccount("user-with-a-long-uuid-" + std::to_string(i)), false);
  stop = true;
  for (auto& r : readers) r.join();
  EXPECT_EQ(0, torn.load());
}

TEST(SettingsStore, TimeZoneOffsetKeepsHalfHours) {
  const char* old = std::getenv("TZ");
  std::string saved = old ? old : "";
  struct Case {
    const char* tz;
    int seconds;
  };
  for (const Case& tc : {Case{"IST-5:30", 19800}, Case{"EST5", -18000}, Case{"UTC0", 0}}) {
    setenv("TZ", tc.tz, 1);
    tzset();
    EXPECT_EQ(tc.seconds, CUserDataMgr::GetTimeZoneOffset()) << tc.tz;
  }
  if (old) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace
