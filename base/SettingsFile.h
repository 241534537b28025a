// The settings database "Dravik.cfg" (tables t_global and t_user): read whole when opened and
// kept in memory. A read never touches the disk. A write that changes a value is kept, before it
// answers, where a kill of the program cannot lose it, and the file takes it moments later; a
// write that changes nothing writes nothing.
//
// Where a write is kept first: the file's pending log (base/SettingsPendingLog.h), a file in
// memory that outlives the process. A write appends one record of its changes there and hands them
// to the store's own thread, the only one that writes the file: it commits what was answered,
// synced before the commit ends (SQLite's own care: the write-ahead log synced at each commit, a
// log started over only once its new header is on the disk, a copy into the file only of what is
// synced, the file synced after it). The next write finds the file holding everything the pending
// log holds and empties it. Open commits what a killed process left in the pending log before it
// reads the file. So the caller's thread (the user-interface thread) never writes the file, never
// waits for the disk nor for a lock the store's thread holds while it writes, and a power cut
// loses at most what was not yet synced and never damages the file.
// Without a pending log (no memory folder of ours, its name held by another user, or another
// process holding it) a write is committed and synced on the caller's thread before it answers,
// with a line in the log (the debug output). Open writes and syncs on its caller too.
//
// The file is readable by its owner only, created so and tightened when found otherwise, and
// checked when opened: a damaged file, or one that cannot take a write (a damaged header, a
// format this program does not write), is moved aside ("<name>.damaged-<time>", kept for a
// look, with its log or journal) and a fresh one started, with a line in the log and its name
// in SetAside().
//
// A file that cannot be written (none there nor to be made, one that takes no write, one in a
// folder that takes no new file, which cannot hold its log or journals) is read as it lies, with
// nothing written there: through its log and the log's index when a killed run left both, else
// as the disk holds it. What is set then holds in memory until the program ends, and is not kept
// for the next start; it is logged once.
//
// Threads: Open on one thread before the other calls (at start-up); Get, Set and Flush from any
// thread. The destructor commits and syncs what was answered before it returns.
// Errors: a write the file refuses (a full disk, the file held by another program for longer
// than a moment) is kept, in memory and in the pending log, and tried again at the next write,
// at Flush and every few seconds; Flush answers false meanwhile, and it is logged. Without a
// pending log the write answers false instead, and the value reads as the file holds it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/SQLiteDB.h"
#include "base/SettingsPendingLog.h"

class SettingsFile {
 public:
  // A value of t_global (uuid empty) or of t_user (a user's uuid).
  struct Key {
    std::string uuid;
    std::string name;
    auto operator<=>(const Key&) const = default;
  };
  struct Write {
    Key key;
    std::string value;
  };

  SettingsFile() = default;
  ~SettingsFile();
  SettingsFile(const SettingsFile&) = delete;
  SettingsFile& operator=(const SettingsFile&) = delete;

  // Opens the file (closing an earlier one) and reads it; false when it cannot be written (what
  // is set then holds for this run only, and every write answers false).
  bool Open(const std::string& path);
  // A file takes the writes.
  bool IsOpen() const;

  // Empty text when not set.
  std::string Get(const Key& key) const;
  // The values set for one uuid (t_global's for an empty one), by name; unset ones left out.
  std::map<std::string, std::string> Of(const std::string& uuid) const;
  // Takes the values that differ from what is kept, all together (one transaction); true once
  // a kill can no longer lose them. False when no file is open, when the file cannot be written
  // (they then hold for this run) or when they could not be kept.
  bool Set(const std::vector<Write>& writes);
  // Waits until the file holds what was written, synced to the disk; false when a write since
  // the last Flush was refused (the file is tried again first).
  bool Flush();
  // The name a damaged file was kept under by the last Open; empty when none was set aside.
  std::string SetAside() const;
  // What stood in the file's place at the last Open when it was no file ("<path> is a FIFO"):
  // nothing is kept this run. Empty when a file or none was there.
  std::string Refused() const;

 private:
  using Values = std::map<Key, std::string>;

  void Close();
  // Runs on `values` with no file to write, logging why; answers false, as Open does then.
  bool Hold(Values values, const std::string& why);
  bool Commit(const Values& changes);
  void StoreLoop();

  ndb::SQLiteDB db_;  // Open's, then the store thread's alone (the callers' under mutex_ when direct_)

  // The callers': what they read, and the pending log, which only they write.
  mutable std::mutex mutex_;
  bool open_ = false;
  bool direct_ = false;  // no pending log: the callers commit
  bool held_ = false;    // no file to write: the values live in memory alone
  bool failed_ = false;  // a write not kept since the last Flush
  Values values_;
  std::string setAside_;
  std::string notAFile_;  // under mutex_
  SettingsPendingLog pending_;
  std::string owner_;          // the file's identity, the pending log's first record
  std::uint64_t logged_ = 0;   // writes in the pending log, counted as answered_

  // Between the callers and the store thread, held only to hand values over: the store thread
  // never waits for the disk while a caller waits for it.
  std::mutex queue_;
  Values unwritten_;            // answered, not yet taken by the store thread
  Values committing_;           // taken, in the commit under way
  std::uint64_t answered_ = 0;  // writes answered so far
  std::uint64_t inFile_ = 0;    // of those, the ones the file holds, synced
  std::uint64_t begun_ = 0;     // commits the store thread began
  std::uint64_t ended_ = 0;     // and ended
  bool refused_ = false;        // a commit refused since the last Flush
  bool retry_ = false;          // Flush asks for a refused commit to be tried again now
  bool stopping_ = false;
  bool storing_ = false;          // the store thread runs
  std::condition_variable wake_;  // the store thread waits for writes
  std::condition_variable done_;  // Flush waits for the store thread
  std::thread store_;
};
