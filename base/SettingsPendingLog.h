// The settings writes that were answered and are not yet in the settings file, kept in memory
// that outlives the process: a file on a memory file system, in the user's runtime folder
// ($XDG_RUNTIME_DIR/dravik when that folder is the user's alone) or else in a folder of ours in
// /dev/shm ("dravik-<uid>", 0700). A kill of the process leaves it to the next start; nothing of it
// ever waits for a disk. A power cut takes it, as it takes what the disk did not hold yet.
//
// One log per settings file (named after the file's absolute path), claimed with a lock for as
// long as its store has the file open: a second process that finds it held gets none. In the
// shared folder any local user may make a name first; a folder or file of ours that is not ours
// alone (another user's, a link, not a plain folder or file) is never used nor followed, and no
// step waits on a lock another user could hold.
//
// The log is a run of records, each with its length and a digest, so that a record a kill cut
// short (and everything after it) is left out when read. Its first record names the settings file
// it belongs to (which the owner gives as a text of its own), so that a log outliving a file that
// was removed or replaced is not taken for the new one's.
//
// Threads: one owner calls it, from any thread, one call at a time.
#pragma once

#include <string>
#include <vector>

class SettingsPendingLog {
 public:
  SettingsPendingLog() = default;
  ~SettingsPendingLog();  // lets the log go as it is
  SettingsPendingLog(const SettingsPendingLog&) = delete;
  SettingsPendingLog& operator=(const SettingsPendingLog&) = delete;

  // Takes the log of the settings file at `path` (absolute): false, with the reason in `why`,
  // when there is no memory folder of our own, or another live process holds that log.
  bool Claim(const std::string& path, std::string* why);
  bool IsClaimed() const { return fd_ >= 0; }
  // Its length in bytes.
  long long Size() const { return size_; }
  // The records a process killed before the file took them left, in order, up to the first one
  // damaged; none unless the log's first record is `owner`.
  std::vector<std::string> Left(const std::string& owner) const;
  // Replaces the log by one holding `owner`, then `records`; written whole before it replaces it.
  bool Reset(const std::string& owner, const std::vector<std::string>& records);
  // Adds a record; false when it could not be kept (the log then holds what it held before).
  bool Append(const std::string& record);
  // Drops every record after the first.
  bool Clear();
  // Removes the log (the file holds everything in it) and lets it go.
  void Remove();
  // Lets the log go, keeping what it holds for the next start (an empty one is removed).
  void Release();

  // The log's name for a settings file, inside the folder that Claim uses; empty when there is no
  // folder to use.
  static std::string PathFor(const std::string& path);
  // Tests: the runtime folder as if $XDG_RUNTIME_DIR were `runtime` (null: as it is) and the
  // shared memory folder `shared` instead of /dev/shm (empty: /dev/shm).
  static void SetFoldersForTesting(const char* runtime, const std::string& shared);

 private:
  int dir_ = -1;  // the folder, held open so that every name is looked up in the folder checked
  int fd_ = -1;   // the log, locked
  std::string name_;
  long long size_ = 0;  // where the next record goes
  long long first_ = 0;  // the end of the first record
};
