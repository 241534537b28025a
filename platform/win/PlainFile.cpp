#include "platform/win/PlainFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace win {

namespace {

std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "is a folder";
  if (S_ISFIFO(mode)) return "is a FIFO";
  if (S_ISSOCK(mode)) return "is a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device";
  return "is no plain file";
}

std::string Mib(size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

PlainFile Refused(PlainFile::Fault fault, std::string why) {
  PlainFile f;
  f.fault = fault;
  f.why = std::move(why);
  return f;
}

PlainFile TooLarge(unsigned long long size, size_t maxBytes, bool atLeast) {
  return Refused(PlainFile::kTooLarge, std::string("is ") + (atLeast ? "over " : "") + std::to_string(size) +
                                           " bytes, more than a file of its kind may hold (" + Mib(maxBytes) + ")");
}

// Why an open failed: what stands there when it is no plain file (a socket cannot be opened at
// all, a FIFO without a reader cannot be opened for writing), else the error.
PlainFile OpenFailed(const std::string& path, int error, bool toRead) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return Refused(PlainFile::kNotPlain, KindOf(info.st_mode));
  if (toRead && (error == ENOENT || error == ENOTDIR)) return Refused(PlainFile::kMissing, "is missing");
  return Refused(PlainFile::kUnreadable, std::string("cannot be opened (") + std::strerror(error) + ")");
}

// The descriptor of a plain file within the bound, opened to read without waiting on anything;
// -1 with the fault in *out otherwise.
int OpenToRead(const std::string& path, size_t maxBytes, PlainFile* out, size_t* size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    *out = OpenFailed(path, errno, true);
    return -1;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    *out = Refused(PlainFile::kUnreadable, std::string("cannot be read (") + std::strerror(error) + ")");
    return -1;
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    *out = Refused(PlainFile::kNotPlain, KindOf(info.st_mode));
    return -1;
  }
  if (static_cast<unsigned long long>(info.st_size) > maxBytes) {
    ::close(fd);
    *out = TooLarge(static_cast<unsigned long long>(info.st_size), maxBytes, false);
    return -1;
  }
  *size = static_cast<size_t>(info.st_size);
  return fd;
}

}  // namespace

size_t MaxFileSize(FileKind kind) {
  switch (kind) {
    case FileKind::kConfig: return size_t{1} << 20;
    case FileKind::kResource: return size_t{8} << 20;
    case FileKind::kPicture: return size_t{32} << 20;
    case FileKind::kData: return size_t{64} << 20;
  }
  return size_t{1} << 20;
}

PlainFile ReadPlainFile(const std::string& path, FileKind kind) { return ReadPlainFile(path, MaxFileSize(kind)); }

PlainFile ReadPlainFile(const std::string& path, size_t maxBytes) {
  PlainFile out;
  size_t size = 0;
  const int fd = OpenToRead(path, maxBytes, &out, &size);
  if (fd < 0) return out;
  // A file of the kernel's (/proc, /sys) says 0 and still has content: the bound holds the read.
  out.bytes.reserve(size);
  char chunk[16384];
  while (true) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      ::close(fd);
      return Refused(PlainFile::kUnreadable, std::string("cannot be read (") + std::strerror(error) + ")");
    }
    if (got == 0) break;
    if (out.bytes.size() + static_cast<size_t>(got) > maxBytes) {
      ::close(fd);
      return TooLarge(maxBytes, maxBytes, true);
    }
    out.bytes.append(chunk, static_cast<size_t>(got));
  }
  ::close(fd);
  return out;
}

PlainFile ProbePlainFile(const std::string& path, FileKind kind) {
  PlainFile out;
  size_t size = 0;
  const int fd = OpenToRead(path, MaxFileSize(kind), &out, &size);
  if (fd >= 0) ::close(fd);
  return out;
}

int OpenPlainFileToAppend(const std::string& path, mode_t mode, std::string* why) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode);
  if (fd < 0) {
    if (why) *why = OpenFailed(path, errno, false).why;
    return -1;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    if (why) *why = KindOf(info.st_mode);
    ::close(fd);
    return -1;
  }
  // Writes to a plain file block as they always do: the flag was there for the open alone.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace win
