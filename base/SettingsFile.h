// The settings database "Dravik.cfg" (tables t_global and t_user): read whole when opened and
// kept in memory, written on a thread of its own. A read never touches the disk; a write that
// changes a value is queued and reaches the file within moments (a transaction with its syncs
// on the writer's thread), one that changes nothing writes nothing. What a program killed a
// moment after a change leaves on disk holds the change: the writer starts on it at once.
//
// The file is readable by its owner only, created so and tightened when found otherwise, and
// checked when opened: a damaged file is moved aside ("<name>.damaged-<time>", kept for a look,
// with its journal) and a fresh one started, with a line in the log.
//
// Threads: Open on one thread before the other calls (at start-up); Get, Set and Flush from any
// thread. The destructor writes what is queued before it returns.
// Errors: a write the file refused (a full disk) is logged and Flush answers false for it; the
// value then reads as the file holds it.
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

  // Opens the file (after writing what an earlier one has queued) and reads it; false when it
  // cannot be opened (nothing is kept then and every write answers false).
  bool Open(const std::string& path);
  bool IsOpen() const;

  // Empty text when not set.
  std::string Get(const Key& key) const;
  // Takes the values (those that differ from what is kept are queued, all in one transaction);
  // false when no file is open.
  bool Set(const std::vector<Write>& writes);
  // Waits until what is queued has reached the file; false when a write since the last Flush
  // did not.
  bool Flush();

 private:
  struct Entry {
    std::string value;
    std::uint64_t serial = 0;  // of the write that set it
  };
  struct Queued {
    Key key;
    std::string value;
    std::uint64_t serial = 0;
  };
  void Close();
  void Load();
  void WriteLoop();
  // The batch in one transaction; answers those that did not reach the file.
  std::vector<const Queued*> WriteBatch(const std::vector<Queued>& batch);
  bool WriteOne(const Queued& q);
  // What the file holds for the key (absent: false).
  bool ReadOne(const Key& key, std::string* value);

  ndb::SQLiteDB db_;  // the writer's, once Open has read the file
  std::thread writer_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;  // the writer waits for work
  std::condition_variable done_;  // Flush waits for the writer
  bool open_ = false;
  std::map<Key, Entry> values_;
  std::vector<Queued> queue_;
  bool writing_ = false;
  bool stopping_ = false;
  bool failed_ = false;
  std::uint64_t serial_ = 0;
};
