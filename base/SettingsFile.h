// The settings database "Dravik.cfg" (tables t_global and t_user): read whole when opened and
// kept in memory. A read never touches the disk; a write that changes a value is committed to
// the file on the caller's thread before it answers, so a program killed or crashed a moment
// after the answer leaves the change in the file. A write that changes nothing writes nothing.
//
// The file keeps a write-ahead log ("<name>-wal"): a commit appends the changed pages to the log
// and waits for no disk sync. A thread of the file's own syncs the log moments later, and copies
// the log into the file (a checkpoint) with the file synced after it, so a power cut loses at
// most what was not yet synced and never damages the file. The caller's connection never syncs
// and never checkpoints: the log's own header is ordered before the file by the sync that opens
// each checkpoint. Checkpoints and commits take turns (the log's restart racing a checkpoint is a
// fault of the SQLite this runs on), and a checkpoint copies only what a sync has put on disk.
// Where the log cannot be kept (a folder without shared memory), commits sync on the caller.
// Open syncs on its caller what it writes through the rollback journal (a new file's tables,
// the change to the log: the first start of a file only), and a log grown past about 16 MB under
// writes that never pause is copied once with the callers waiting.
//
// The file is readable by its owner only, created so and tightened when found otherwise, and
// checked when opened: a damaged file, or one that cannot take a write (a damaged header, a
// format this program does not write), is moved aside ("<name>.damaged-<time>", kept for a
// look, with its log or journal) and a fresh one started, with a line in the log (the debug
// output) and its name in SetAside().
//
// Threads: Open on one thread before the other calls (at start-up); Get, Set and Flush from any
// thread. The destructor syncs what was written before it returns.
// Errors: a write the file refused (a full disk, the file held by another program for longer
// than a moment) answers false and is logged; the value then reads as the file holds it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/SQLiteDB.h"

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

  // Opens the file (closing an earlier one) and reads it; false when it cannot be opened
  // (nothing is kept then and every write answers false).
  bool Open(const std::string& path);
  bool IsOpen() const;

  // Empty text when not set.
  std::string Get(const Key& key) const;
  // Writes the values that differ from what is kept, all in one transaction; true once the
  // file holds them. False when no file is open or the file refused them.
  bool Set(const std::vector<Write>& writes);
  // Waits until what was written has been synced to the disk; false when a write since the
  // last Flush was refused.
  bool Flush();
  // The name a damaged file was kept under by the last Open; empty when none was set aside.
  std::string SetAside() const;

 private:
  void Close();
  bool Commit(const std::map<Key, std::string>& changes);
  void SyncLoop(bool wal);
  bool SyncLog(bool hold);

  ndb::SQLiteDB db_;  // the callers', under mutex_
  mutable std::mutex mutex_;
  bool open_ = false;
  bool failed_ = false;
  std::map<Key, std::string> values_;
  std::string setAside_;

  std::thread syncer_;
  std::mutex syncMutex_;
  std::condition_variable wake_;    // the syncer waits for commits
  std::condition_variable synced_;  // Flush waits for the syncer
  std::uint64_t committed_ = 0;     // transactions written so far
  std::uint64_t onDisk_ = 0;        // of those, the ones synced
  bool syncFailed_ = false;
  bool stopping_ = false;
  // The syncer's own, from its start to its join. Held here rather than on its stack, so that
  // what the connections hold is reachable from the store while the thread runs (the leak check
  // at the end of a test program may not see a running thread's stack).
  std::string syncPath_;
  ndb::SQLiteDB checkpointer_;  // syncs and checkpoints
  ndb::SQLiteDB reader_;        // holds a read mark on the log meanwhile
  int logFrames_ = 0;           // the log's length at the last checkpoint
};
