// Files a power cut must not damage. A cut keeps what was synced and any part of what was not:
// a file's unsynced bytes, and a folder's unsynced names (a new file, a rename, a removal), each
// kept or lost on its own. So a file is replaced by writing a temporary beside it, syncing it,
// renaming it over the old one and syncing the folder: after a cut the name holds the old
// content or the new, whole, and once the call answers true, the new. And a file is never
// removed before the copy that stands for it is synced, with its name.
//
// Thread-safe. Every call waits for the disk: none belongs on the user-interface thread once the
// windows are up (at start, before them, is fine).
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace win {

// Writes content to a temporary beside path (TemporaryNameFor), syncs it, renames it over path
// and syncs the folder. mode is the new file's, less the umask. False on any failure: the
// temporary is gone and the old file untouched (a failed folder sync alone leaves the new file
// in place, but not known to be on the disk).
bool ReplaceFileDurably(const std::string& path, const std::string& content, mode_t mode);
// The same with a copy of the file from (its permissions kept) as the new content.
bool CopyFileDurably(const std::string& from, const std::string& to);

// The disk holds the file's content, or the folder's names. A file system that cannot sync a
// folder counts as done.
bool SyncFile(const std::string& path);
bool SyncFolder(const std::string& folder);
// Makes the folder and the missing ones above it (mode less the umask), each new one's name
// synced in its parent. True when the folder is there.
bool MakeFolders(const std::string& folder, mode_t mode);
// The folder that holds path ("." for a bare name).
std::string FolderOf(const std::string& path);

// "<target>.tmp<pid>_<n>", unique in this process: how the program's writers name their
// temporaries, so that RemoveStaleTemporaries clears one a crash left.
std::string TemporaryNameFor(const std::string& target);

// Tests: each step above (and each rename or removal a caller makes through RenameFile and
// RemoveFile) as it is done, so that a test can build what a cut between any two steps leaves.
struct FileStep {
  enum Kind { kWrite, kSyncFile, kSyncFolder, kRename, kRemove, kMakeFolder } kind;
  std::string path;
  std::string to;  // kRename: the new name
};
bool RenameFile(const std::string& from, const std::string& to);
bool RemoveFile(const std::string& path);
// Called on the thread that does the step; none = no observer.
void SetFileStepObserverForTesting(std::function<void(const FileStep&)> observer);

}  // namespace win
