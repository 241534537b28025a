#include "platform/win/LocalSocket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "platform/win/Clock.h"

namespace win::detail {

namespace {

socklen_t AbstractAddress(const std::string& name, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof(*addr));
  addr->sun_family = AF_UNIX;
  const size_t n = std::min(name.size(), sizeof(addr->sun_path) - 1);
  std::memcpy(addr->sun_path + 1, name.data(), n);  // leading NUL: abstract namespace
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
}

constexpr uint32_t kMaxFrame = 64u * 1024 * 1024;

}  // namespace

int ListenAbstract(const std::string& name) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un addr;
  socklen_t len = AbstractAddress(name, &addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd, 8) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

int ConnectAbstract(const std::string& name) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un addr;
  socklen_t len = AbstractAddress(name, &addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool WriteAll(int fd, const void* data, size_t size, uint64_t deadlineMs) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::send(fd, p, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      p += n;
      size -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    const uint64_t now = ClockNowMs();
    if (deadlineMs != UINT64_MAX && now >= deadlineMs) return false;
    // Short slices so that a manual clock moved by a test is noticed.
    pollfd pfd{fd, POLLOUT, 0};
    int slice = 50;
    if (deadlineMs != UINT64_MAX && !IsManualClock()) slice = static_cast<int>(std::min<uint64_t>(deadlineMs - now, 50));
    if (IsManualClock()) slice = 2;
    ::poll(&pfd, 1, slice);
  }
  return true;
}

bool ReadAll(int fd, void* data, size_t size) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    ssize_t n = ::recv(fd, p, size, 0);
    if (n > 0) {
      p += n;
      size -= static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

bool WriteFrame(int fd, uint32_t type, const std::string& payload, uint64_t deadlineMs) {
  if (payload.size() > kMaxFrame) return false;
  std::string frame(8, '\0');
  const uint32_t size = static_cast<uint32_t>(payload.size());
  std::memcpy(frame.data(), &type, 4);
  std::memcpy(frame.data() + 4, &size, 4);
  frame += payload;
  return WriteAll(fd, frame.data(), frame.size(), deadlineMs);
}

bool ReadFrame(int fd, uint32_t* type, std::string* payload) {
  uint32_t header[2];
  if (!ReadAll(fd, header, sizeof(header))) return false;
  if (header[1] > kMaxFrame) return false;
  *type = header[0];
  payload->resize(header[1]);
  return header[1] == 0 || ReadAll(fd, payload->data(), header[1]);
}

}  // namespace win::detail
