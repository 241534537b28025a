// The settings file's way to the disk: what a power cut can leave of it, and which thread waits
// for the disk. The store runs on files in memory (memory_vfs.h) through a layer that records
// every write and sync (recording_vfs.h); the states a cut could leave are built from the record
// and opened in memory, as the next start would open them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/SQLiteCodec.h"
#include "base/SettingsFile.h"
#include "base/SettingsPendingLog.h"
#include "tests/base/memory_vfs.h"
#include "tests/base/recording_vfs.h"
#include "tests/base/sqlite_test_util.h"
#include "tests/support/WaitLimit.h"

namespace {

using dbtest::FileOp;
using dbtest::QueryText;
using dbtest::TempDir;

using Values = std::map<std::string, std::string>;  // "g:<key>" or "u:<key>" → value

// The values a state of the file holds, read as the next start would; false when it does not open
// or fails SQLite's check. One connection reads every state: each is attached, read and detached,
// so that a state costs the reading of its files and not the making of a connection.
class StateReader {
 public:
  explicit StateReader(const char* vfs) : vfs_(vfs) {
    sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  }
  ~StateReader() { sqlite3_close(db_); }
  StateReader(const StateReader&) = delete;
  StateReader& operator=(const StateReader&) = delete;

  bool Read(const std::string& path, Values* values, std::string* why) {
    char* attach = sqlite3_mprintf("ATTACH 'file:%q?vfs=%q' AS state", path.c_str(), vfs_);
    const int rc = sqlite3_exec(db_, attach, nullptr, nullptr, nullptr);
    sqlite3_free(attach);
    if (rc != SQLITE_OK) {
      *why = std::string("does not open: ") + sqlite3_errmsg(db_);
      return false;
    }
    std::string check;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, "PRAGMA state.integrity_check(4)", -1, &st, nullptr) == SQLITE_OK)
      while (sqlite3_step(st) == SQLITE_ROW)
        check += (check.empty() ? "" : "; ") + std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    const bool whole = check == "ok";
    if (!whole) *why = "integrity check: " + (check.empty() ? std::string(sqlite3_errmsg(db_)) : check);
    values->clear();
    for (const char* sql : {"SELECT 'g:' || p_key, p_value FROM state.t_global",
                            "SELECT 'u:' || p_key, p_value FROM state.t_user"}) {
      sqlite3_stmt* st = nullptr;
      if (!whole || sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) continue;  // no tables yet
      while (sqlite3_step(st) == SQLITE_ROW)
        (*values)[reinterpret_cast<const char*>(sqlite3_column_text(st, 0))] =
            reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
      sqlite3_finalize(st);
    }
    sqlite3_exec(db_, "DETACH state", nullptr, nullptr, nullptr);
    return whole;
  }

 private:
  const char* vfs_;
  sqlite3* db_ = nullptr;
};

struct Case {
  const char* name;
  bool pendingLog;  // false: its folder is on the disk, so the callers commit
};
const Case kCases[] = {{"with its pending log", true}, {"without a pending log", false}};

// Settings written in transactions of one to three values, some of them flushed, over two runs
// of the program (the second opening what the first closed): a cut at any moment, with any of
// what was not yet synced lost, kept or half kept in any order, leaves a file that opens, passes
// SQLite's check and holds the values of one whole transaction, no earlier than the last one
// flushed. Among the cuts are some just after each start of the log over.
TEST(SettingsFile, APowerCutLosesOnlyWhatWasNotSyncedAndNeverDamagesTheFile) {
  ndb::RegisterCodecVfs();
  const unsigned seed = std::random_device()();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const dbtest::PendingFolders folders(c.pendingLog ? nullptr : "", c.pendingLog ? std::string() : dir.Path());
    const std::string path = (std::filesystem::canonical(dir.Path()) / "Dravik.cfg").string();
    ASSERT_EQ(SettingsPendingLog::PathFor(path).empty(), !c.pendingLog) << "the case cannot be made here";
    std::vector<Values> after(1);  // after[t]: every value once transaction t answered
    std::vector<FileOp> ops;
    const auto recording = std::chrono::steady_clock::now();
    {
      dbtest::MemoryVfs disk("dravik-test-disk");
      dbtest::RecordingVfs recorder(disk.Vfs());
      for (int run = 0; run < 2; ++run) {
        SettingsFile file;
        ASSERT_TRUE(file.Open(path));
        for (int i = 0; i < 150; ++i) {
          std::vector<SettingsFile::Write> writes;
          Values values = after.back();
          for (int n = 1 + static_cast<int>(rng() % 3); n > 0; --n) {
            const bool user = rng() % 2;
            const std::string key = "k" + std::to_string(rng() % 12);
            // Lengths that move rows between pages, so that transactions change several.
            const std::string value = std::to_string(after.size()) + std::string(rng() % 600, 'x');
            writes.push_back({{user ? "u1" : "", key}, value});
            values[(user ? "u:" : "g:") + key] = value;
          }
          ASSERT_TRUE(file.Set(writes));
          after.push_back(std::move(values));
          if (rng() % 6 == 0) {
            ASSERT_TRUE(file.Flush());
            recorder.Mark(std::to_string(after.size() - 1));
          }
        }
      }
      recorder.Mark(std::to_string(after.size() - 1));  // closed: everything is on disk
      ops = recorder.Ops();
    }

    std::vector<size_t> cuts(100);
    for (size_t& cut : cuts) cut = std::uniform_int_distribution<size_t>(0, ops.size())(rng);
    // And where a cut would find the most of a new log not yet synced: up to its first sync.
    int restarts = 0;
    for (size_t i = 0; i < ops.size(); ++i) {
      if (ops[i].kind != FileOp::kWrite || ops[i].path != path + "-wal" || ops[i].offset != 0) continue;
      ++restarts;
      size_t synced = i + 1;
      while (synced < ops.size() && !(ops[synced].kind == FileOp::kSync && ops[synced].path == ops[i].path)) ++synced;
      cuts.push_back(synced);
      for (int k = 0; k < 2; ++k) cuts.push_back(std::uniform_int_distribution<size_t>(i + 1, synced)(rng));
    }
    std::sort(cuts.begin(), cuts.end());
    int keptUnflushed = 0, atTheFlush = 0, damaged = 0, older = 0;
    dbtest::MemoryVfs stateDisk("dravik-test-state");
    StateReader reader(stateDisk.Name());
    const auto began = std::chrono::steady_clock::now();
    const double recorded = std::chrono::duration<double>(began - recording).count();
    const size_t states = dbtest::ForEachCut(ops, cuts, rng, {{path, std::string()}}, [&](size_t cut, dbtest::FileImages& files) {
      size_t flushed = 0;
      for (size_t i = 0; i < cut; ++i)
        if (ops[i].kind == FileOp::kMark) flushed = std::stoul(ops[i].path);
      stateDisk.Use(std::move(files));
      Values held;
      std::string why;
      if (!reader.Read(path, &held, &why)) {
        if (++damaged <= 3) ADD_FAILURE() << "a cut at operation " << cut << " of " << ops.size() << " left a damaged file: " << why;
        return;
      }
      size_t t = flushed;
      while (t < after.size() && after[t] != held) ++t;
      if (t == after.size()) {
        size_t earlier = 0;
        while (earlier < flushed && after[earlier] != held) ++earlier;
        if (++older <= 3)
          ADD_FAILURE() << "a cut at operation " << cut << " left values of no whole transaction at or after the "
                        << flushed << "th, the last one flushed"
                        << (earlier < flushed ? ": those of the " + std::to_string(earlier) + "th" : std::string());
        return;
      }
      keptUnflushed += t > flushed;
      atTheFlush += t == flushed;
    });
    EXPECT_EQ(damaged, 0) << "states that failed SQLite's check";
    EXPECT_EQ(older, 0) << "states that held no whole transaction since the last flush";
    EXPECT_GT(restarts, 2) << "the log hardly started over: the case was not made";
    std::printf("%s: %zu operations recorded in %.1f s, %d starts of the log, %zu cuts, %zu states checked in %.1f s: "
                "%d kept transactions past the last flush, %d held that one\n",
                c.name, ops.size(), recorded, restarts, cuts.size(), states,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(), keptUnflushed,
                atTheFlush);
  }
}

// The caller's thread (the user-interface thread) never waits for the disk: after Open it makes
// no write, truncation, sync or removal of any of the store's files; the store's own thread does.
// And each time the log starts over, its new header is synced before anything else is written to
// the log, so that no cut leaves later frames under the old header.
TEST(SettingsFile, TheCallersThreadNeverWritesTheFileAndTheLogStartsOverSynced) {
  ndb::RegisterCodecVfs();
  TempDir dir;
  const std::string path = (std::filesystem::canonical(dir.Path()) / "Dravik.cfg").string();
  std::vector<FileOp> ops;
  {
    dbtest::MemoryVfs disk("dravik-test-disk");
    dbtest::RecordingVfs recorder(disk.Vfs());
    SettingsFile file;
    ASSERT_TRUE(file.Open(path));
    recorder.Mark("opened");
    for (int i = 0; i < 90; ++i) {
      std::vector<SettingsFile::Write> writes;
      for (int k = 0; k < 4; ++k) writes.push_back({{"", "k" + std::to_string((i * 4 + k) % 40)}, std::string(1500, 'a' + i % 26)});
      ASSERT_TRUE(file.Set(writes));
      ASSERT_TRUE(file.Flush());  // a commit of its own each time, so that the log is copied and starts over
    }
    ops = recorder.Ops();
  }
  const auto opened = std::find_if(ops.begin(), ops.end(), [](const FileOp& op) { return op.kind == FileOp::kMark; });
  ASSERT_NE(opened, ops.end());
  const auto self = std::this_thread::get_id();
  int syncs = 0, restarts = 0, byCaller = 0, unsyncedHeaders = 0;
  std::string first;
  bool headerOnDisk = true;
  for (auto op = opened + 1; op != ops.end(); ++op) {
    if (op->kind == FileOp::kMark) continue;
    syncs += op->kind == FileOp::kSync;
    if (op->thread == self && byCaller++ == 0)
      first = (op->kind == FileOp::kSync ? "synced " : "wrote ") + op->path;
    if (op->path != path + "-wal") continue;
    if (op->kind == FileOp::kSync) headerOnDisk = true;
    if (op->kind != FileOp::kWrite) continue;
    if (op->offset == 0) {
      ++restarts;
      headerOnDisk = false;
    } else if (!headerOnDisk) {
      ++unsyncedHeaders;
      headerOnDisk = true;  // one count for each header
    }
  }
  EXPECT_EQ(byCaller, 0) << "operations of the caller's thread on the store's files; the first: " << first;
  EXPECT_EQ(unsyncedHeaders, 0) << "new headers of the log (of " << restarts
                                << ") were not synced before the frames after them";
  EXPECT_GT(syncs, 0) << "nothing was synced";
  EXPECT_GT(restarts, 1) << "the log did not start over: the case was not made";
}

// A disk that hangs (a flush that never ends, a write waiting for the journal) holds the store's
// thread, never the caller's: writes answer at once, read back, and the file takes them once the
// disk goes on.
TEST(SettingsFile, WritesAnswerWhileTheDiskHangs) {
  ndb::RegisterCodecVfs();
  TempDir dir;
  const std::string path = (std::filesystem::canonical(dir.Path()) / "Dravik.cfg").string();
  dbtest::MemoryVfs disk("dravik-test-disk");
  dbtest::RecordingVfs recorder(disk.Vfs());
  SettingsFile file;
  ASSERT_TRUE(file.Open(path));
  ASSERT_TRUE(file.Set({{{"", "language"}, "en"}}));
  ASSERT_TRUE(file.Flush());

  recorder.Hold(true);
  // Ends a case that can no longer pass: a write that waits for the disk would wait for ever.
  std::mutex mutex;
  std::condition_variable answered;
  bool done = false, letGo = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(mutex);
    if (!answered.wait_for(lock, dravik_test::WaitLimit(), [&] { return done; })) {
      letGo = true;
      recorder.Hold(false);
    }
  });
  bool stuck = false;
  for (int i = 0; i < 20; ++i) {
    EXPECT_TRUE(file.Set({{{i % 2 ? "u1" : "", "k" + std::to_string(i)}, std::to_string(i)}}));
    std::lock_guard<std::mutex> lock(mutex);
    stuck = stuck || letGo;
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
  }
  answered.notify_all();
  watchdog.join();
  EXPECT_FALSE(stuck) << "a write waited for the disk";
  EXPECT_EQ(file.Get({"u1", "k19"}), "19");
  recorder.Hold(false);
  ASSERT_TRUE(file.Flush());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, disk.Name()), SQLITE_OK);
  EXPECT_EQ(QueryText(db, "SELECT count(*) FROM t_global") + " " + QueryText(db, "SELECT count(*) FROM t_user"), "11 10");
  sqlite3_close(db);
}

}  // namespace
