/*
 * Carries typed frames over local stream sockets with abstract names, which leave no file on disk.
 * Listener and connector build their address through one helper, and the owner lookup cuts names
 * at the same length, so all three agree on a long name. Frames rest on loops that carry on after
 * partial transfers: sending is bound by a deadline, while receiving waits as long as the socket
 * lets it.
 */
#include "platform/win/LocalSocket.h"

#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <netinet/tcp.h>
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

// The returned length counts the family field, the leading NUL and the name's bytes, with no
// terminator: each counted byte is part of an abstract name, so passing the full structure size
// would make a different name. With the two-byte family, "abc" gives 2 + 1 + 3 = 6. A name too
// long for sun_path is cut without an error, so two that differ only past the cut collide.
socklen_t AbstractAddress(const std::string& name, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof(*addr));
  addr->sun_family = AF_UNIX;
  const size_t n = std::min(name.size(), sizeof(addr->sun_path) - 1);
  std::memcpy(addr->sun_path + 1, name.data(), n);  // leading NUL: abstract namespace
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
}

// Largest payload, 64 MiB, checked by writer and reader.
constexpr uint32_t kMaxFrame = 64u * 1024 * 1024;

}  // namespace

int ListenAbstract(const std::string& name) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un addr;
  socklen_t len = AbstractAddress(name, &addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd, 8) != 0) {
    // close may overwrite errno, which the caller reads to learn why bind or listen failed.
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

int ConnectAbstract(const std::string& name) {
  // Non-blocking: a local stream socket connects at once or not at all (EAGAIN: the queue is
  // full), and a blocking connect would wait for whoever holds the name to accept.
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  sockaddr_un addr;
  socklen_t len = AbstractAddress(name, &addr);
  int rc;
  do {
    rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), len);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // EINPROGRESS is told as EAGAIN, so callers see one code for a connection that was not made at
    // once.
    const int error = errno == EINPROGRESS ? EAGAIN : errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool AbstractNameUser(const std::string& name, unsigned* uid, bool* listening) {
  const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) return false;
  // The kernel answers at once; the bound only guards against a table that never ends.
  const timeval limit{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
  struct {
    nlmsghdr header;
    unix_diag_req request;
  } ask{};
  ask.header.nlmsg_len = sizeof(ask);
  ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  ask.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  ask.request.sdiag_family = AF_UNIX;
  // Only a socket bound to a name and not connected holds it: a listener, or one that never
  // listened. Connected ones (an accepted connection) carry the listener's name too.
  ask.request.udiag_states = (1u << TCP_LISTEN) | (1u << TCP_CLOSE);
  ask.request.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_UID;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(fd, &ask, sizeof(ask), 0, reinterpret_cast<sockaddr*>(&kernel), sizeof(kernel)) != sizeof(ask)) {
    ::close(fd);
    return false;
  }
  // The kernel reports an abstract name with its leading NUL and no terminator, so the wanted name
  // takes the same form, cut where AbstractAddress cuts it.
  const std::string wanted = std::string(1, '\0') + name.substr(0, sizeof(sockaddr_un::sun_path) - 1);
  bool found = false, done = false;
  alignas(nlmsghdr) char buffer[32768];
  // The dump may span several datagrams of several messages each; after a match the rest is still
  // read, up to the end mark, an error or the time-out.
  while (!done) {
    const ssize_t got = ::recv(fd, buffer, sizeof(buffer), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    const size_t size = static_cast<size_t>(got);
    for (size_t at = 0; at + sizeof(nlmsghdr) <= size;) {
      const auto* h = reinterpret_cast<const nlmsghdr*>(buffer + at);
      // A length below the header size could stall the walk, and one beyond the received bytes
      // would read past them.
      if (h->nlmsg_len < sizeof(nlmsghdr) || h->nlmsg_len > size - at) break;
      at += NLMSG_ALIGN(h->nlmsg_len);
      if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR) {
        done = true;
        break;
      }
      if (found || h->nlmsg_type != SOCK_DIAG_BY_FAMILY) continue;
      if (h->nlmsg_len < NLMSG_LENGTH(sizeof(unix_diag_msg))) continue;
      const auto* msg = static_cast<const unix_diag_msg*>(NLMSG_DATA(h));
      int attrLeft = static_cast<int>(h->nlmsg_len - NLMSG_LENGTH(sizeof(*msg)));
      bool named = false, haveUid = false;
      unsigned owner = 0;
      for (auto* a = reinterpret_cast<const rtattr*>(msg + 1); RTA_OK(a, attrLeft); a = RTA_NEXT(a, attrLeft)) {
        const auto* data = static_cast<const char*>(RTA_DATA(a));
        const size_t length = RTA_PAYLOAD(a);
        if (a->rta_type == UNIX_DIAG_NAME)
          named = length == wanted.size() && std::memcmp(data, wanted.data(), length) == 0;
        if (a->rta_type == UNIX_DIAG_UID && length >= sizeof(uint32_t)) {
          std::memcpy(&owner, data, sizeof(uint32_t));
          haveUid = true;
        }
      }
      // Attributes may come in either order, so the match is judged after all were read; without
      // one the outputs stay untouched.
      if (named && haveUid) {
        found = true;
        *uid = owner;
        *listening = msg->udiag_state == TCP_LISTEN;
      }
    }
  }
  ::close(fd);
  return found;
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
    // Reached when the socket's buffer is full. With 120 ms left on the real clock, the waits last
    // at most about 50, 50 and 20 ms.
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
  // Both fields go out in the machine's own byte order, which suits a socket whose two ends are on
  // one machine.
  std::memcpy(frame.data(), &type, 4);
  std::memcpy(frame.data() + 4, &size, 4);
  frame += payload;
  return WriteAll(fd, frame.data(), frame.size(), deadlineMs);
}

bool ReadFrame(int fd, uint32_t* type, std::string* payload) {
  uint32_t header[2];
  if (!ReadAll(fd, header, sizeof(header))) return false;
  // Checked before the resize, so a wrong size field cannot ask for up to 4 GiB.
  if (header[1] > kMaxFrame) return false;
  *type = header[0];
  // The type is already stored here, so after a false return the outputs may be partly filled.
  payload->resize(header[1]);
  return header[1] == 0 || ReadAll(fd, payload->data(), header[1]);
}

}  // namespace win::detail
