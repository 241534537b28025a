#include "platform/win/DurableFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

namespace win {

namespace fs = std::filesystem;

namespace {

struct Observer {
  std::mutex mutex;
  std::function<void(const FileStep&)> call;
};

Observer& TheObserver() {
  static Observer* o = new Observer;  // writers may run during static destruction
  return *o;
}

void Report(FileStep::Kind kind, const std::string& path, const std::string& to = std::string()) {
  std::function<void(const FileStep&)> call;
  {
    std::lock_guard<std::mutex> lock(TheObserver().mutex);
    if (!TheObserver().call) return;
    call = TheObserver().call;
  }
  call(FileStep{kind, path, to});
}

bool SyncDescriptorOf(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
  if (fd < 0) return false;
  // A file system that cannot sync a folder says EINVAL: there is nothing more to do there.
  const bool ok = ::fsync(fd) == 0 || ((flags & O_DIRECTORY) && errno == EINVAL);
  ::close(fd);
  return ok;
}

bool WriteAll(int fd, const std::string& content) {
  size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The temporary, whole and synced, takes the target's name; the folder's sync makes the name
// last. Removes the temporary when it did not get that far.
bool PutInPlace(const std::string& temp, const std::string& target) {
  if (!SyncFile(temp) || !RenameFile(temp, target)) {
    std::error_code ec;
    fs::remove(temp, ec);
    return false;
  }
  return SyncFolder(FolderOf(target));
}

}  // namespace

std::string TemporaryNameFor(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  return target + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
}

std::string FolderOf(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

bool SyncFile(const std::string& path) {
  const bool ok = SyncDescriptorOf(path, 0);
  if (ok) Report(FileStep::kSyncFile, path);
  return ok;
}

bool SyncFolder(const std::string& folder) {
  const bool ok = SyncDescriptorOf(folder, O_DIRECTORY);
  if (ok) Report(FileStep::kSyncFolder, folder);
  return ok;
}

bool MakeFolders(const std::string& folder, mode_t mode) {
  std::vector<fs::path> missing;
  std::error_code ec;
  for (fs::path p = fs::path(folder).lexically_normal(); !p.empty() && p != p.root_path(); p = p.parent_path()) {
    if (!p.has_filename()) continue;  // a trailing separator
    if (fs::exists(fs::symlink_status(p, ec))) break;
    missing.push_back(p);
  }
  for (auto p = missing.rbegin(); p != missing.rend(); ++p) {
    if (::mkdir(p->c_str(), mode) != 0) {
      if (errno == EEXIST) continue;  // made meanwhile by another writer, who syncs it
      return false;
    }
    Report(FileStep::kMakeFolder, p->string());
    if (!SyncFolder(FolderOf(p->string()))) return false;
  }
  return fs::is_directory(folder, ec);
}

bool RenameFile(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return false;
  Report(FileStep::kRename, from, to);
  return true;
}

bool RemoveFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return false;
  Report(FileStep::kRemove, path);
  return true;
}

bool ReplaceFileDurably(const std::string& path, const std::string& content, mode_t mode) {
  const std::string temp = TemporaryNameFor(path);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return false;
  const bool written = WriteAll(fd, content);
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    ::unlink(temp.c_str());
    return false;
  }
  Report(FileStep::kWrite, temp);
  return PutInPlace(temp, path);
}

bool CopyFileDurably(const std::string& from, const std::string& to) {
  const std::string temp = TemporaryNameFor(to);
  std::error_code ec;
  fs::copy_file(from, temp, ec);
  if (ec) {
    fs::remove(temp, ec);
    return false;
  }
  Report(FileStep::kWrite, temp);
  return PutInPlace(temp, to);
}

void SetFileStepObserverForTesting(std::function<void(const FileStep&)> observer) {
  std::lock_guard<std::mutex> lock(TheObserver().mutex);
  TheObserver().call = std::move(observer);
}

}  // namespace win
