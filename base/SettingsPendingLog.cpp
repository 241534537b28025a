#include "base/SettingsPendingLog.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "base/Md5.h"

namespace {

constexpr size_t kDigest = 16;            // hexadecimal digits of the record's MD5 kept beside it
constexpr size_t kHead = 4 + kDigest;     // length, digest
constexpr uint32_t kLongest = 64u << 20;  // no record of ours comes near it

struct Overrides {
  std::mutex mutex;
  std::optional<std::string> runtime;  // unset: $XDG_RUNTIME_DIR
  std::string shared;                  // empty: /dev/shm
};

Overrides& Folders() {
  static Overrides overrides;
  return overrides;
}

std::string Digest(const char* data, size_t size) { return Md5HexOfData(data, size).substr(0, kDigest); }

std::string Record(const std::string& payload) {
  std::string out(4, '\0');
  const auto n = static_cast<uint32_t>(payload.size());
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
  out += Digest(payload.data(), payload.size());
  out += payload;
  return out;
}

bool WriteAll(int fd, const std::string& bytes, off_t at) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, at + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool InMemory(int fd) {
  struct statfs fs {};
  return ::fstatfs(fd, &fs) == 0 && (fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC);
}

// A plain folder of the user's that nobody else may enter or change.
bool OursAlone(int fd, const std::string& name, std::string* why) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
    *why = name + " is not a folder";
    return false;
  }
  if (st.st_uid != ::getuid()) {
    *why = name + " belongs to user " + std::to_string(st.st_uid);
    return false;
  }
  if ((st.st_mode & 077) != 0) {
    *why = name + " is open to other users";
    return false;
  }
  return true;
}

// Our folder `name` inside `base`, made when missing; -1 (with the reason) when the name is
// taken by anything but a folder of ours alone. A link is not followed, and a name that is no
// folder is not opened at all (a pipe would hold the open).
int OwnFolderIn(int base, const std::string& baseName, const std::string& name, std::string* why) {
  const std::string full = baseName + "/" + name;
  if (::mkdirat(base, name.c_str(), 0700) != 0 && errno != EEXIST) {
    *why = full + " cannot be made (" + std::strerror(errno) + ")";
    return -1;
  }
  const int fd = ::openat(base, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    *why = full + (errno == ELOOP || errno == ENOTDIR ? std::string(" is not a folder")
                                                      : " cannot be opened (" + std::string(std::strerror(errno)) + ")");
    return -1;
  }
  if (!OursAlone(fd, full, why)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The folder the logs live in, open, and its name; -1 with the reason when there is none to use.
int OpenFolder(std::string* name, std::string* why) {
  std::optional<std::string> runtime;
  std::string shared;
  {
    std::lock_guard<std::mutex> lock(Folders().mutex);
    shared = Folders().shared.empty() ? "/dev/shm" : Folders().shared;
    if (Folders().runtime) {
      runtime = *Folders().runtime;
    } else if (const char* env = std::getenv("XDG_RUNTIME_DIR")) {
      runtime = env;
    }
  }
  std::string runtimeWhy;
  if (runtime && !runtime->empty() && runtime->front() == '/') {
    const int base = ::open(runtime->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (base >= 0 && OursAlone(base, *runtime, &runtimeWhy) && InMemory(base)) {
      const int fd = OwnFolderIn(base, *runtime, "dravik", &runtimeWhy);
      ::close(base);
      if (fd >= 0) {
        *name = *runtime + "/dravik";
        return fd;
      }
    } else if (base >= 0) {
      ::close(base);
    }
  }
  const int base = ::open(shared.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (base < 0) {
    *why = shared + " cannot be opened (" + std::strerror(errno) + ")";
    return -1;
  }
  if (!InMemory(base)) {
    ::close(base);
    *why = shared + " is not in memory";
    return -1;
  }
  const std::string own = "dravik-" + std::to_string(::getuid());
  const int fd = OwnFolderIn(base, shared, own, why);
  ::close(base);
  if (fd >= 0) *name = shared + "/" + own;
  return fd;
}

std::string NameFor(const std::string& path) { return "settings-" + Md5Hex(path); }

}  // namespace

SettingsPendingLog::~SettingsPendingLog() { Release(); }

void SettingsPendingLog::SetFoldersForTesting(const char* runtime, const std::string& shared) {
  std::lock_guard<std::mutex> lock(Folders().mutex);
  Folders().runtime = runtime ? std::optional<std::string>(runtime) : std::nullopt;
  Folders().shared = shared;
}

std::string SettingsPendingLog::PathFor(const std::string& path) {
  std::string folder, why;
  const int dir = OpenFolder(&folder, &why);
  if (dir < 0) return std::string();
  ::close(dir);
  return folder + "/" + NameFor(path);
}

bool SettingsPendingLog::Claim(const std::string& path, std::string* why) {
  Release();
  std::string folder;
  dir_ = OpenFolder(&folder, why);
  if (dir_ < 0) return false;
  name_ = NameFor(path);
  const std::string full = folder + "/" + name_;
  std::string refused;
  // The holder removes the log when it lets go, so the file locked may have been removed or
  // replaced between the open and the lock: only a lock on the file the name names counts.
  for (int attempt = 0; attempt < 8 && fd_ < 0; ++attempt) {
    const int fd = ::openat(dir_, name_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    struct stat held {};
    if (fd < 0 || ::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != ::getuid()) {
      refused = full + " is not a file of ours";
      if (fd >= 0) ::close(fd);
      break;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      refused = full + (errno == EWOULDBLOCK ? std::string(" is held by another process")
                                             : " cannot be locked (" + std::string(std::strerror(errno)) + ")");
      ::close(fd);
      break;
    }
    struct stat named {};
    if (::fstatat(dir_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino) {
      ::fchmod(fd, 0600);
      fd_ = fd;
      size_ = held.st_size;
      first_ = 0;
    } else {
      ::close(fd);
    }
  }
  if (fd_ < 0) {
    *why = refused.empty() ? full + " kept changing while it was claimed" : refused;
    Release();
    return false;
  }
  // A replacement a kill left half made.
  ::unlinkat(dir_, (name_ + ".tmp").c_str(), 0);
  return true;
}

std::vector<std::string> SettingsPendingLog::Left(const std::string& owner) const {
  std::vector<std::string> records;
  if (fd_ < 0) return records;
  std::string bytes;
  char buf[65536];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd_, buf, sizeof(buf), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buf, static_cast<size_t>(n));
    at += n;
  }
  bool owned = false;
  for (size_t at = 0; bytes.size() - at >= kHead;) {
    uint32_t n = 0;
    for (int i = 0; i < 4; ++i) n |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    if (n > kLongest || bytes.size() - at - kHead < n) break;
    const char* payload = bytes.data() + at + kHead;
    if (bytes.compare(at + 4, kDigest, Digest(payload, n)) != 0) break;
    std::string record(payload, n);
    at += kHead + n;
    if (!owned) {
      if (record != owner) return {};
      owned = true;
      continue;
    }
    records.push_back(std::move(record));
  }
  return records;
}

bool SettingsPendingLog::Reset(const std::string& owner, const std::vector<std::string>& records) {
  if (fd_ < 0) return false;
  const std::string tmp = name_ + ".tmp";
  ::unlinkat(dir_, tmp.c_str(), 0);
  const int fd = ::openat(dir_, tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  // Locked before its name is the log's, so that no other process can take it in between.
  std::string bytes = Record(owner);
  const auto first = static_cast<long long>(bytes.size());
  for (const std::string& r : records) bytes += Record(r);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !WriteAll(fd, bytes, 0) ||
      ::renameat(dir_, tmp.c_str(), dir_, name_.c_str()) != 0) {
    ::close(fd);
    ::unlinkat(dir_, tmp.c_str(), 0);
    return false;
  }
  ::close(fd_);
  fd_ = fd;
  size_ = static_cast<long long>(bytes.size());
  first_ = first;
  return true;
}

bool SettingsPendingLog::Append(const std::string& record) {
  if (fd_ < 0 || first_ == 0) return false;
  if (WriteAll(fd_, Record(record), static_cast<off_t>(size_))) {
    size_ += static_cast<long long>(kHead + record.size());
    return true;
  }
  // What was written of it is cut away, so the log goes on where it did.
  if (::ftruncate(fd_, static_cast<off_t>(size_)) != 0) {
    // Whatever stays of it fails its digest, and so would every record after it: none may come.
    first_ = 0;
  }
  return false;
}

bool SettingsPendingLog::Clear() {
  if (fd_ < 0 || first_ == 0) return false;
  if (size_ == first_) return true;
  if (::ftruncate(fd_, static_cast<off_t>(first_)) != 0) return false;
  size_ = first_;
  return true;
}

void SettingsPendingLog::Remove() {
  if (fd_ >= 0) ::unlinkat(dir_, name_.c_str(), 0);
  Release();
}

void SettingsPendingLog::Release() {
  // One made by Claim and never written holds nothing to keep.
  if (fd_ >= 0 && size_ == 0) ::unlinkat(dir_, name_.c_str(), 0);
  if (fd_ >= 0) ::close(fd_);
  if (dir_ >= 0) ::close(dir_);
  fd_ = dir_ = -1;
  size_ = first_ = 0;
  name_.clear();
}
