#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/SettingsPendingLog.h"
#include "base/UserDataMgr.h"
#include "platform/win/CrashHandler.h"
#include "platform/win/System.h"
#include "platform/win/UserFolders.h"
#include "base/SQLiteCodec.h"
#include "tests/base/recording_vfs.h"
#include "tests/base/sqlite_test_util.h"
#include "tests/support/Spawn.h"
#include "tests/support/WithoutRootPowers.h"
#include "tests/support/WaitLimit.h"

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

// A write the file cannot take: a refusal of the file's own (as a full disk refuses), or the file
// held by another program (a backup) for longer than a write waits. With its pending log the
// store keeps the write (it answers true and reads back), Flush tells the refusal, and the file
// takes the value once it can. Without one (its folder on a disk) the write answers false and the
// setting reads as the file holds it.
TEST(SettingsStore, ARefusedWriteIsToldAndKeptUntilTheFileTakesIt) {
  const char* const kTable = "CREATE TABLE t_global(p_key VARCHAR(255), p_value TEXT, PRIMARY KEY (p_key));";
  struct Case {
    const char* name;
    bool held;        // another program holds the file while the store writes; else it refuses
    bool pendingLog;  // false: the store has none
  };
  const Case cases[] = {
      {"the file refuses", false, true},
      {"another program holds the file", true, true},
      {"the file refuses, no pending log", false, false},
      {"another program holds the file, no pending log", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const dbtest::PendingFolders folders(c.pendingLog ? nullptr : "", c.pendingLog ? std::string() : dir.Path());
    {
      RawFile raw(Cfg(dir));
      raw.Exec(std::string(kTable) +
               (c.held ? "" : "CREATE TRIGGER refuse BEFORE INSERT ON t_global BEGIN SELECT RAISE(ABORT, 'disk full'); END;"));
    }
    CUserDataMgr store;
    store.InitAt(dir.Path());
    if (c.held) {
      ASSERT_TRUE(store.SetGlobalValue("lastUID", "u0"));
      ASSERT_TRUE(store.FlushSettings());
    }
    const std::string before = c.held ? "u0" : "";
    {
      RawFile holder(Cfg(dir));
      if (c.held) holder.Exec("BEGIN EXCLUSIVE");
      EXPECT_EQ(store.SetGlobalValue("lastUID", "u1"), c.pendingLog);
      EXPECT_EQ(store.GetGlobalValue("lastUID"), c.pendingLog ? "u1" : before);
      EXPECT_FALSE(store.FlushSettings()) << "the refusal is told";
      EXPECT_EQ(holder.Text("SELECT p_value FROM t_global WHERE p_key = 'lastUID'"), before);
      if (c.held) holder.Exec("COMMIT");
      else holder.Exec("DROP TRIGGER refuse");
    }
    // The file takes writes again.
    if (!c.pendingLog) {
      EXPECT_TRUE(store.SetGlobalValue("lastUID", "u1"));
    }
    EXPECT_TRUE(store.FlushSettings());
    EXPECT_EQ(RawFile(Cfg(dir)).Text("SELECT p_value FROM t_global WHERE p_key = 'lastUID'"), "u1");
  }
}

// A settings file that cannot be written: its folder is not there, or it is closed to the user
// (a home folder of root's, a read-only mount), where neither the file nor its log or journals
// can be made. What the file holds is read as it lies: a saved light theme must not come up
// dark. What the trader sets holds until the program ends (the theme menu did nothing), and is
// told as not kept. Nothing is written there, and the file is as it was at the next start.
TEST(SettingsStore, AFileThatCannotBeWrittenIsReadAndWhatIsSetHoldsForTheRun) {
  namespace fs = std::filesystem;
  enum class Left { kNone, kClosed, kKilled, kOlder };
  const struct {
    const char* name;
    const char* folder;  // inside the case's own folder
    Left left;           // what an earlier start left there
    const char* skin;    // the saved theme read
  } cases[] = {
      {"a folder that is not there", "no/such/folder", Left::kNone, ""},
      {"a closed folder without a file", "closed", Left::kNone, ""},
      {"a closed folder with the file as a closing start leaves it", "closed", Left::kClosed, "white"},
      {"a closed folder with the log and its index a killed start left", "closed", Left::kKilled, "white"},
      {"a closed folder with a file of the rollback journal", "closed", Left::kOlder, "white"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path folder = fs::path(dir.Path()) / c.folder;
    const std::string cfg = (folder / "Dravik.cfg").string();
    if (std::string(c.folder) == "closed") fs::create_directory(folder);
    switch (c.left) {
      case Left::kNone:
        break;
      case Left::kClosed: {
        CUserDataMgr earlier;
        earlier.InitAt(folder.string());
        ASSERT_TRUE(earlier.SetGlobalValue("dravik_skin", "white"));
        break;
      }
      case Left::kKilled: {
        // The files copied while a connection holds them, with the value in the log alone.
        const fs::path live = fs::path(dir.Path()) / "live";
        fs::create_directory(live);
        RawFile raw((live / "Dravik.cfg").string());
        raw.Exec("PRAGMA journal_mode=WAL;"
                 "CREATE TABLE t_global(p_key VARCHAR(255), p_value TEXT, PRIMARY KEY (p_key));"
                 "INSERT INTO t_global VALUES('dravik_skin', 'white');");
        for (const char* suffix : {"", "-wal", "-shm"})
          fs::copy_file(live / (std::string("Dravik.cfg") + suffix), folder / (std::string("Dravik.cfg") + suffix));
        ASSERT_GT(fs::file_size(folder / "Dravik.cfg-wal"), 0u);
        break;
      }
      case Left::kOlder:
        RawFile(cfg).Exec("CREATE TABLE t_global(p_key VARCHAR(255), p_value TEXT, PRIMARY KEY (p_key));"
                          "INSERT INTO t_global VALUES('dravik_skin', 'white');");
        break;
    }
    auto snapshot = [&] {
      std::map<std::string, std::string> files;
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(folder, ec)) files[e.path().filename().string()] = ReadFileBytes(e.path().string());
      return files;
    };
    const auto before = snapshot();
    std::error_code ec;
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec, ec);
    {
      dravik_test::WithoutRootPowers user;
      ASSERT_TRUE(user.Ok());
      CUserDataMgr store;
      store.InitAt(folder.string());
      EXPECT_EQ(store.GetGlobalValue("dravik_skin"), c.skin) << "what the file holds is not read";
      EXPECT_FALSE(store.SetGlobalValue("dravik_skin", "black")) << "a write not kept is told as kept";
      EXPECT_EQ(store.GetGlobalValue("dravik_skin"), "black") << "what the trader sets does not hold";
      store.SaveAccount(MakeAccount("u1"), true);
      EXPECT_FALSE(store.SetUserValue("rise_fall_color", "1"));
      EXPECT_TRUE(store.RiseFallReversed());
      EXPECT_EQ(store.GetUserValue("accountNum"), "8800u1");
      EXPECT_FALSE(store.FlushSettings());
    }
    EXPECT_EQ(snapshot(), before) << "something was written in a folder that takes no file";
    EXPECT_FALSE(fs::exists(SettingsPendingLog::PathFor(fs::weakly_canonical(cfg).string()))) << "a pending log was left for a file that takes no write";
    fs::permissions(folder, fs::perms::owner_all, ec);
    if (c.left == Left::kNone) continue;
    CUserDataMgr next;
    next.InitAt(folder.string());
    EXPECT_EQ(next.GetGlobalValue("dravik_skin"), "white") << "the file changed";
  }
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

// The file holds the trade token: nobody but its owner may read it, new or found so, nor the
// pending log that holds what the file has not taken yet, nor its folder.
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
    const fs::path pending = SettingsPendingLog::PathFor(fs::weakly_canonical(Cfg(dir)).string());
    ASSERT_TRUE(fs::exists(pending)) << pending;
    EXPECT_EQ(fs::status(pending).permissions() & others, fs::perms::none);
    EXPECT_EQ(fs::status(pending.parent_path()).permissions() & others, fs::perms::none);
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

// A file whose header was damaged so that it still reads and passes SQLite's check, but takes
// no write: every write answered true and the next start had none of them. Such a file is put
// aside like any damaged one; what it still reads goes over to the fresh one.
TEST(SettingsStore, AFileThatTakesNoWriteIsKeptAsideAndAFreshOneHoldsTheWrites) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    size_t offset;  // in the file's header
    std::string bytes;
    bool readable;  // its values still read
  };
  const Case cases[] = {
      {"a write version this program does not know", 18, "\x03", true},
      {"a read version this program does not know", 19, "\x03", false},
      {"a schema format this program does not know", 44, std::string("\0\0\0\x05", 4), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    {
      CUserDataMgr before;
      before.InitAt(dir.Path());
      ASSERT_TRUE(before.SetGlobalValue("language", "fr"));
    }
    {
      std::fstream f(Cfg(dir), std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(static_cast<std::streamoff>(c.offset));
      f.write(c.bytes.data(), static_cast<std::streamsize>(c.bytes.size()));
    }
    const std::string damaged = ReadFileBytes(Cfg(dir));
    {
      CUserDataMgr store;
      store.InitAt(dir.Path());
      EXPECT_TRUE(store.SetGlobalValue("loginAcct", "obrien"));
      EXPECT_EQ(store.GetGlobalValue("loginAcct"), "obrien");
    }
    CUserDataMgr next;
    next.InitAt(dir.Path());
    EXPECT_EQ(next.GetGlobalValue("loginAcct"), "obrien") << "the write is gone at the next start";
    EXPECT_EQ(next.GetGlobalValue("language"), c.readable ? "fr" : "");
    std::vector<fs::path> aside;
    for (const auto& e : fs::directory_iterator(dir.Path()))
      if (e.path().filename().string().rfind("Dravik.cfg.damaged-", 0) == 0) aside.push_back(e.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadFileBytes(aside[0].string()), damaged) << "the file is kept as it was found";
  }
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

// Transactions that reached the settings file's log through the recorded file layer: each ends
// in one commit frame, whose header (24 bytes) gives the database's size after it.
int Transactions(const dbtest::RecordingVfs& recorder) {
  int n = 0;
  for (const dbtest::FileOp& op : recorder.Ops())
    n += op.kind == dbtest::FileOp::kWrite && op.path.ends_with("-wal") && op.bytes.size() == 24 &&
         op.bytes.compare(4, 4, std::string(4, '\0')) != 0;
  return n;
}

// The account refresh sets the same settings every 10 s: a value that did not change costs
// no write at all, one that changed costs one transaction for all that changed with it.
TEST(SettingsStore, OnlyAChangeIsWrittenAndChangesTogetherInOneTransaction) {
  ndb::RegisterCodecVfs();
  dbtest::RecordingVfs recorder;
  TempDir dir;
  CUserDataMgr store;
  store.InitAt(dir.Path());
  store.SaveAccount(MakeAccount("u1"), true);
  ASSERT_TRUE(store.SetUserValue("expInfo", R"({"totalExp":7})"));
  ASSERT_TRUE(store.FlushSettings());
  const int before = Transactions(recorder);
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(store.SetUserValue("expInfo", R"({"totalExp":7})"));
    store.SaveAccount(MakeAccount("u1"), true);
  }
  ASSERT_TRUE(store.FlushSettings());
  EXPECT_EQ(Transactions(recorder), before) << "unchanged settings were written";
  AccountInfoModel renamed = MakeAccount("u1");
  renamed.nickName = "Renamed";
  renamed.email = "new@example.com";
  store.SaveAccount(renamed, true);
  ASSERT_TRUE(store.FlushSettings());
  EXPECT_EQ(Transactions(recorder), before + 1);
  EXPECT_EQ(RawFile(Cfg(dir)).Text("SELECT p_value FROM t_user WHERE p_key = 'nickName'"), "Renamed");
}

// ---- programs killed while they write settings ----------------------------------------------------

constexpr char kKillsFolder[] = "DRAVIK_SETTINGS_KILLS";
constexpr int kKillFolders = 25;  // killed side by side, which keeps the run short
constexpr int kKillRounds = 6;    // starts in each folder, each opening what the last kill left
constexpr int kKills = kKillFolders * kKillRounds;

std::string KillFolder(const std::string& root, int f) { return root + "/f" + std::to_string(f); }

// A writer's life: installs the crash handler and opens the store in its folder as the program
// does at start-up, records its account, then sets one new value after another until it is
// killed or crashed. It tells each one ("g <key>" or "u <key>", the value being the key) only
// once its write has answered true.
[[noreturn]] void WriteSettingsUntilKilled(const std::string& folder, int reportFd) {
  auto tell = [reportFd](const std::string& line) {
    if (::write(reportFd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) ::_exit(4);
  };
  win::SetModulePathForTesting(folder + "/dravik");  // its dumps go to "<folder>/state/dravik"
  win::SetUserFoldersForTesting(folder);
  win::InstallCrashHandler();
  tell("crash handler\n");
  CUserDataMgr store;
  store.InitAt(folder);
  tell("open\n");
  store.SaveAccount(MakeAccount("u1"), true);
  if (store.GetGlobalValue("lastUID") != "u1") ::_exit(2);
  tell("account\n");
  const std::string tag = std::to_string(::getpid()) + "-";
  for (int i = 0;; ++i) {
    const std::string key = tag + std::to_string(i);
    const bool user = i % 2 == 1;
    if (!(user ? store.SetUserValue(key, key) : store.SetGlobalValue(key, key))) ::_exit(3);
    tell((user ? "u " : "g ") + key + "\n");
    // A trader's clicks, not a flood: many writers share the machine while they are killed.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Reads what a writer tells until it has told `mark` or until `until`, whichever comes first;
// false once it has ended (its end of the pipe closed).
bool ReadReport(int fd, std::string* told, const std::string& mark, std::chrono::steady_clock::time_point until) {
  for (;;) {
    if (!mark.empty() && told->find(mark) != std::string::npos) return true;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return true;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), 1000))) <= 0) continue;
    char buf[65536];
    const ssize_t n = ::read(fd, buf, sizeof(buf));
    if (n > 0) told->append(buf, static_cast<size_t>(n));
    else if (n == 0 || errno != EINTR) return false;
  }
}

// One folder's run of starts, each killed, in a process of its own (folders run side by side).
// Half the kills come at a moment after the writer's start, which lands in its start-up or its
// writes depending on how loaded the machine is; the other half at a moment after it told it
// had the file open and its account written, so that kills land among answered writes at any
// load. One kill in five is a crash instead (the crash handler writes its dump, then the
// process ends).
// Writes what its writers told to "<folder>.told" and how many it killed before the store had
// the file open to "<folder>.early". 0, or what went wrong.
int KillWritersInFolder(const std::string& folder, int f) {
  std::string told;
  int early = 0;
  for (int round = 0; round < kKillRounds; ++round) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return 6;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) return 6;
    if (pid == 0) {
      ::close(fds[0]);
      WriteSettingsUntilKilled(folder, fds[1]);
    }
    ::close(fds[1]);
    const int n = (round * kKillFolders + f) * 37 % kKills;  // the moments spread over all folders
    const auto after = std::chrono::milliseconds(20 + n * 400 / (kKills - 1));
    const auto never = std::chrono::steady_clock::time_point::max();
    const int end = n % 5 == 4 ? SIGSEGV : SIGKILL;
    std::string said;
    // A crash before the handler is there would be the sanitizer's own.
    if (end != SIGSEGV || ReadReport(fds[0], &said, "crash handler\n", never)) {
      if (n % 2 == 0)
        ReadReport(fds[0], &said, "", start + after);
      else if (ReadReport(fds[0], &said, "account\n", never))
        ReadReport(fds[0], &said, "", std::chrono::steady_clock::now() + after);
    }
    ::kill(pid, end);  // one that ended on its own is a zombie still: the signal does nothing
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return 7;
    while (ReadReport(fds[0], &said, "", std::chrono::steady_clock::now() + std::chrono::seconds(1))) {
    }
    ::close(fds[0]);
    if (!WIFSIGNALED(status) || WTERMSIG(status) != end) {
      std::fprintf(stderr, "a writer in %s ended on its own: status %d\n", folder.c_str(), status);
      return 8;
    }
    early += said.find("open\n") == std::string::npos;
    told += said;
  }
  std::ofstream(folder + ".told", std::ios::binary) << told;
  std::ofstream(folder + ".early") << early;
  return 0;
}

// The folders' runs, by this test program started again: it forks, so it must have one thread
// only (the sanitizer's allocator is not forked safely from more), and a fork starts a writer
// at once where a new program would take longer to start than the whole range of kill moments.
int RunKills(const std::string& root) {
  std::error_code ec;
  if (std::distance(std::filesystem::directory_iterator("/proc/self/task", ec), {}) != 1) {
    std::fprintf(stderr, "the kill runner has more than one thread\n");
    return 5;
  }
  std::vector<pid_t> runs;
  for (int f = 0; f < kKillFolders; ++f) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(KillWritersInFolder(KillFolder(root, f), f));
    if (pid > 0) runs.push_back(pid);
  }
  int failed = runs.size() == kKillFolders ? 0 : 6;
  for (pid_t pid : runs) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failed = WIFEXITED(status) ? WEXITSTATUS(status) : 9;
  }
  return failed;
}

class KillRunnerRole : public testing::Environment {
 public:
  void SetUp() override {
    if (const char* root = std::getenv(kKillsFolder)) ::_exit(RunKills(root));
  }
};
[[maybe_unused]] testing::Environment* const gKillRunnerRole = testing::AddGlobalTestEnvironment(new KillRunnerRole);

// Programs that write settings, killed (kill -9: no exit, no flush) or crashed (through the crash
// handler) at moments spread from 20 to 420 ms after they start: while the store opens the file
// the last kill left (a journal still hot), and while they write. No setting whose write had
// answered may be missing when the file is opened again.
TEST(SettingsStore, NoAnsweredSettingIsLostToAKill) {
  TempDir dir;
  for (int f = 0; f < kKillFolders; ++f) {
    std::filesystem::create_directories(KillFolder(dir.Path(), f));
    CUserDataMgr().InitAt(KillFolder(dir.Path(), f));  // an earlier start: the writers record their user
  }
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const pid_t runner = test::Spawn({self}, dir.File("runner.log"), {{kKillsFolder, dir.Path()}});
  ASSERT_GT(runner, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(runner, &status, 0), runner);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFileBytes(dir.File("runner.log"));

  int checked = 0, lost = 0;
  std::set<std::string> losers;  // the writers (pids) that lost one
  for (int f = 0; f < kKillFolders; ++f) {
    SCOPED_TRACE(KillFolder(dir.Path(), f));
    CUserDataMgr next;
    next.InitAt(KillFolder(dir.Path(), f));
    const std::string told = ReadFileBytes(KillFolder(dir.Path(), f) + ".told");
    if (told.find("account\n") != std::string::npos) {
      EXPECT_EQ(next.GetAccount().uuid, "u1");
    }
    std::istringstream lines(told);
    for (std::string line; std::getline(lines, line);) {
      if (line.size() < 3 || line[1] != ' ') continue;
      const std::string key = line.substr(2);
      ++checked;
      if ((line[0] == 'u' ? next.GetUserValue(key) : next.GetGlobalValue(key)) == key) continue;
      losers.insert(key.substr(0, key.find('-')));
      if (++lost <= 5) ADD_FAILURE() << "answered, then lost: " << line;
    }
  }
  EXPECT_EQ(lost, 0) << "of " << checked << " answered settings";
  int early = 0;
  for (int f = 0; f < kKillFolders; ++f)
    early += std::atoi(ReadFileBytes(KillFolder(dir.Path(), f) + ".early").c_str());
  std::printf("%d kills, %d before the store had the file open; %d answered settings, %d lost by %zu of the kills\n",
              kKills, early, checked, lost, losers.size());
}

// ---- writes kept for the file while its disk hangs, then a kill ---------------------------------

constexpr char kHangingWriter[] = "DRAVIK_SETTINGS_HANGING_WRITER";
constexpr char kHangingWrites[] = "DRAVIK_SETTINGS_HANGING_WRITES";  // "many": enough to make its pending log long
constexpr int kMany = 400;

std::string ManyValue(int i) { return std::string(1000, static_cast<char>('a' + i % 26)); }

// A writer whose disk hangs once it has the file open, so that its store cannot commit (its first
// commit never ends): its writes answer all the same. It says "answered" once they did, then
// waits to be killed.
[[noreturn]] void WriteWhileTheDiskHangs(const std::string& folder, bool many) {
  ndb::RegisterCodecVfs();
  dbtest::RecordingVfs disk;
  CUserDataMgr store;
  store.InitAt(folder);
  disk.Hold(true);
  bool answered = store.SetGlobalValue("language", "de");
  for (int i = 0; many && i < kMany; ++i) answered = store.SetGlobalValue("k" + std::to_string(i), ManyValue(i)) && answered;
  answered = store.SetGlobalValue("loginAcct", "obrien") && answered;
  if (!many) answered = store.SetGlobalValue("language", "es") && answered;  // a later value of the same setting
  std::printf(answered ? "answered\n" : "refused\n");
  std::fflush(stdout);
  for (;;) ::pause();
}

class HangingWriterRole : public testing::Environment {
 public:
  void SetUp() override {
    if (const char* folder = std::getenv(kHangingWriter)) {
      const char* writes = std::getenv(kHangingWrites);
      WriteWhileTheDiskHangs(folder, writes && std::string(writes) == "many");
    }
  }
};
[[maybe_unused]] testing::Environment* const gHangingWriterRole = testing::AddGlobalTestEnvironment(new HangingWriterRole);

// Writes answered while the disk hung, their program killed before the file took any of them:
// the next start has them (kept in memory that outlived the kill), in the file as soon as it is
// open. A record the kill cut short is left out with what came after it; a pending log left for a
// settings file that was made anew since is not the new one's; a pending log made anew because it
// grew long still holds the writes of the commit that never ended.
TEST(SettingsStore, WritesAnsweredWhileTheDiskHangsOutliveAKill) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    bool many;
    void (*meanwhile)(const std::string& cfg, const std::string& pending);
    const char* language;
    const char* loginAcct;
  };
  const Case cases[] = {
      {"as the kill left it", false, [](const std::string&, const std::string&) {}, "es", "obrien"},
      {"its last record cut short", false,
       [](const std::string&, const std::string& pending) { fs::resize_file(pending, fs::file_size(pending) - 3); },
       "de", "obrien"},
      {"the settings file made anew", false,
       [](const std::string& cfg, const std::string&) {
         for (const char* end : {"", "-wal", "-shm"}) fs::remove(cfg + end);
       },
       "", ""},
      {"its pending log grown long", true, [](const std::string&, const std::string&) {}, "de", "obrien"},
  };
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    {
      CUserDataMgr earlier;  // an earlier start
      earlier.InitAt(dir.Path());
      ASSERT_TRUE(earlier.SetGlobalValue("language", "en"));
    }
    const std::string pending = SettingsPendingLog::PathFor(fs::weakly_canonical(Cfg(dir)).string());
    const std::string said = dir.File("said");
    ASSERT_EQ(::mkfifo(said.c_str(), 0600), 0);
    const int fd = ::open(said.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const pid_t writer = test::Spawn({self}, said, {{kHangingWriter, dir.Path()}, {kHangingWrites, c.many ? "many" : ""}});
    ASSERT_GT(writer, 0);
    std::string told;
    const auto until = std::chrono::steady_clock::now() + dravik_test::WaitLimit();
    while (told.find("answered\n") == std::string::npos && told.find("refused\n") == std::string::npos &&
           std::chrono::steady_clock::now() < until) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 1000) <= 0) continue;
      char buf[4096];
      const ssize_t n = ::read(fd, buf, sizeof(buf));
      if (n > 0) told.append(buf, static_cast<size_t>(n));
      else if (n == 0) break;  // it ended
    }
    ::kill(writer, SIGKILL);
    int status = 0;
    ::waitpid(writer, &status, 0);
    ::close(fd);
    ASSERT_NE(told.find("answered\n"), std::string::npos) << "the writes did not answer while the disk hung: " << told;
    c.meanwhile(Cfg(dir), pending);
    {
      CUserDataMgr next;
      next.InitAt(dir.Path());
      EXPECT_EQ(next.GetGlobalValue("language"), c.language);
      EXPECT_EQ(next.GetGlobalValue("loginAcct"), c.loginAcct);
      EXPECT_EQ(RawFile(Cfg(dir)).Text("SELECT p_value FROM t_global WHERE p_key = 'loginAcct'"), c.loginAcct)
          << "the file did not take them when it was opened";
      int lost = 0;
      for (int i = 0; c.many && i < kMany; ++i) lost += next.GetGlobalValue("k" + std::to_string(i)) != ManyValue(i);
      EXPECT_EQ(lost, 0) << "of " << kMany << " values written after the first";
    }
    EXPECT_FALSE(fs::exists(pending)) << "the pending log outlived its store";
  }
}

// ---- where the pending log may not be ----------------------------------------------------------

// A shared memory folder for one case (as /dev/shm is: anyone may make a name, nobody may remove
// another's), removed with everything in it.
class SharedFolder {
 public:
  SharedFolder() {
    std::string tmpl = "/dev/shm/dravik-test-XXXXXX";
    path_ = ::mkdtemp(tmpl.data()) ? tmpl : std::string();
    ::chmod(path_.c_str(), 01777);
  }
  ~SharedFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The lines the program logs while it lives.
class LogLines {
 public:
  LogLines() {
    previous_ = win::SetDebugOutputSink([this](const std::string& line) {
      std::lock_guard<std::mutex> lock(mutex_);
      text_ += line;
    });
  }
  ~LogLines() { win::SetDebugOutputSink(previous_); }
  std::string Text() {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }

 private:
  win::DebugOutputSink previous_;
  std::mutex mutex_;
  std::string text_;
};

// Any local user may make a name in the shared memory folder first. The store's folder there that
// is not a plain folder of ours alone (another user's, one open to others, a link, a file, a pipe)
// is neither used nor followed, and nothing is made in it or through it: each write is then
// committed and synced before it answers, and the log says why. A runtime folder that is not ours
// alone, or not in memory, is passed over for the shared one.
TEST(SettingsStore, APendingLogIsNeverWhereAnotherUserCanReachIt) {
  namespace fs = std::filesystem;
  const std::string own = "dravik-" + std::to_string(::getuid());
  struct Case {
    const char* name;
    // Makes what lies in the way, in the shared folder, given `spare`, a folder of ours in memory
    // elsewhere, and `disk`, one of ours alone on a disk; answers the runtime folder to give the
    // store (empty: none).
    std::string (*make)(const std::string& shared, const std::string& own, const std::string& spare,
                        const std::string& disk);
    bool pendingLog;  // the store keeps one, in the shared folder
    bool root;        // only root can make it
  };
  const Case cases[] = {
      {"a folder of another user",
       [](const std::string& shared, const std::string& own, const std::string&, const std::string&) {
         ::mkdir((shared + "/" + own).c_str(), 0777);
         ::chmod((shared + "/" + own).c_str(), 0777);
         EXPECT_EQ(::chown((shared + "/" + own).c_str(), 65534, 65534), 0);
         return std::string();
       },
       false, true},
      {"a folder of ours open to others",
       [](const std::string& shared, const std::string& own, const std::string&, const std::string&) {
         ::mkdir((shared + "/" + own).c_str(), 0700);
         ::chmod((shared + "/" + own).c_str(), 0777);
         return std::string();
       },
       false, false},
      {"a link to a folder of ours alone",
       [](const std::string& shared, const std::string& own, const std::string& spare, const std::string&) {
         ::chmod(spare.c_str(), 0700);
         EXPECT_EQ(::symlink(spare.c_str(), (shared + "/" + own).c_str()), 0);
         return std::string();
       },
       false, false},
      {"a file",
       [](const std::string& shared, const std::string& own, const std::string&, const std::string&) {
         std::ofstream(shared + "/" + own) << "x";
         return std::string();
       },
       false, false},
      {"a pipe",
       [](const std::string& shared, const std::string& own, const std::string&, const std::string&) {
         EXPECT_EQ(::mkfifo((shared + "/" + own).c_str(), 0666), 0);
         return std::string();
       },
       false, false},
      {"a runtime folder open to others",
       [](const std::string&, const std::string&, const std::string& spare, const std::string&) {
         ::chmod(spare.c_str(), 0777);
         return spare;
       },
       true, false},
      {"a runtime folder on a disk",
       [](const std::string&, const std::string&, const std::string&, const std::string& disk) { return disk; },
       true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.root && ::geteuid() != 0) {
      std::printf("%s: not run (only root can make it)\n", c.name);
      continue;
    }
    TempDir dir, disk;
    SharedFolder shared, spare;
    const std::string runtime = c.make(shared.Path(), own, spare.Path(), disk.Path());
    const dbtest::PendingFolders folders(runtime.c_str(), shared.Path());
    LogLines log;
    {
      CUserDataMgr store;
      store.InitAt(dir.Path());
      EXPECT_TRUE(store.SetGlobalValue("language", "de"));
      if (!c.pendingLog) {
        EXPECT_EQ(RawFile(Cfg(dir)).Text("SELECT p_value FROM t_global WHERE p_key = 'language'"), "de")
            << "not committed before it answered";
      }
      const std::string pending = SettingsPendingLog::PathFor(fs::weakly_canonical(Cfg(dir)).string());
      EXPECT_EQ(pending.rfind(shared.Path() + "/" + own + "/", 0) == 0, c.pendingLog) << pending;
      if (c.pendingLog) {
        EXPECT_TRUE(fs::exists(pending));
      }
    }
    EXPECT_EQ(log.Text().find("no pending log") != std::string::npos, !c.pendingLog) << log.Text();
    EXPECT_TRUE(fs::is_empty(spare.Path())) << "something was made in " << spare.Path();
    EXPECT_TRUE(fs::is_empty(disk.Path())) << "something was made in " << disk.Path();
    std::error_code ec;
    if (!c.pendingLog && fs::is_directory(fs::symlink_status(shared.Path() + "/" + own))) {
      EXPECT_TRUE(fs::is_empty(shared.Path() + "/" + own, ec)) << "something was made in the other's folder";
    }
  }
}

// A second store on the same file (a second copy of the program, whose lock another user held)
// finds the pending log held: it commits its own writes before they answer, and the first store's
// writes land beside them.
TEST(SettingsStore, ASecondStoreOnTheSameFileCommitsItsOwnWrites) {
  TempDir dir;
  LogLines log;
  {
    CUserDataMgr first, second;
    first.InitAt(dir.Path());
    second.InitAt(dir.Path());
    EXPECT_NE(log.Text().find("is held by another process"), std::string::npos) << log.Text();
    EXPECT_TRUE(second.SetGlobalValue("language", "de"));
    EXPECT_EQ(RawFile(Cfg(dir)).Text("SELECT p_value FROM t_global WHERE p_key = 'language'"), "de");
    EXPECT_TRUE(first.SetGlobalValue("loginAcct", "obrien"));
    EXPECT_TRUE(first.FlushSettings());
  }
  CUserDataMgr next;
  next.InitAt(dir.Path());
  EXPECT_EQ(next.GetGlobalValue("language"), "de");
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
