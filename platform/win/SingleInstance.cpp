#include "platform/win/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/win/Clock.h"
#include "platform/win/LocalSocket.h"
#include "platform/win/Message.h"
#include "platform/win/Thread.h"
#include "platform/win/WinCore.h"

namespace win {

using namespace detail;

namespace {

constexpr uint32_t kFrameBroadcast = 1;

std::string SafeName(const std::string& name) {
  std::string out;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    out += ok ? c : '_';
  }
  return out.empty() ? std::string("_") : out;
}

// Per user: another account's copy is not "this program already running", and abstract
// socket names are visible machine-wide.
std::string SocketName(const std::string& safe) {
  return "dravik-instance-" + std::to_string(::getuid()) + "-" + safe;
}

// The peer's user: the one that connected, or on a connecting socket, the one that listens.
bool SameUser(int fd, uid_t* peer = nullptr) {
  ucred cred{};
  socklen_t len = sizeof(cred);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  if (peer) *peer = cred.uid;
  return cred.uid == ::getuid();
}

// What holds the hand-over name. Any local user may bind an abstract name, listen on it with
// its queue held full, or never listen: only a copy of the user's own that takes the connection
// at once is spoken to, and nothing that holds the name is ever waited for.
struct Holder {
  enum Kind {
    kNobody,   // the name is free (or its holder has just let go)
    kOwnCopy,  // a listener of this user took the connection: fd
    kStranger, // a listener of another user took it, and was closed on at once
    kSilent,   // the name is bound, but the connection did not go through at once
  } kind = kNobody;
  int fd = -1;
  uid_t uid = 0;
  bool known = false;      // uid is known (kSilent: the kernel's socket table may not tell)
  bool queueFull = false;  // kSilent: it listens, and has a full queue it does not take from
};

Holder AskHolder(const std::string& socketName) {
  Holder h;
  const int fd = ConnectAbstract(socketName);
  if (fd >= 0) {
    h.known = true;
    if (SameUser(fd, &h.uid)) {
      h.kind = Holder::kOwnCopy;
      h.fd = fd;
    } else {
      h.kind = Holder::kStranger;
      ::close(fd);
    }
    return h;
  }
  h.queueFull = errno == EAGAIN;
  unsigned uid = 0;
  bool listening = false;
  h.known = AbstractNameUser(socketName, &uid, &listening);
  h.uid = uid;
  // Refused with nothing bound: the holder has just quit.
  h.kind = h.known || h.queueFull ? Holder::kSilent : Holder::kNobody;
  return h;
}

// A copy of ours between its bind and its listen: it listens a moment later.
bool OwnCopyStarting(const Holder& h) {
  return h.kind == Holder::kSilent && h.known && h.uid == ::getuid() && !h.queueFull;
}

// Whose the name is, for the log: "is held by user 65534, which does not listen".
std::string Describe(const Holder& h) {
  std::string text = "is held by " + (h.known ? "user " + std::to_string(h.uid) : std::string("an unknown user"));
  if (h.kind == Holder::kSilent)
    text += h.queueFull ? ", which never accepts (its queue is full)" : ", which does not listen";
  return text;
}

std::string EncodeBroadcast(const std::string& name, WPARAM wParam, LPARAM lParam) {
  std::string payload(16, '\0');
  const uint64_t wp = wParam;
  const int64_t lp = lParam;
  std::memcpy(payload.data(), &wp, 8);
  std::memcpy(payload.data() + 8, &lp, 8);
  return payload + name;
}

void ForwardToRunningCopy(const std::string& socketName, UINT msg, WPARAM wParam, LPARAM lParam) {
  const std::string name = RegisteredMessageName(msg);
  if (name.empty()) return;
  // The running copy may hold the lock a moment before it listens: a free name is asked again
  // for a second. Anything else that holds it is told nothing.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  for (;;) {
    const Holder holder = AskHolder(socketName);
    if (holder.kind == Holder::kOwnCopy) {
      // A frame this small fits the socket's buffer; the deadline bounds a copy that stopped
      // reading.
      WriteFrame(holder.fd, kFrameBroadcast, EncodeBroadcast(name, wParam, lParam), ClockNowMs() + 1000);
      ::close(holder.fd);
      return;
    }
    if (holder.kind != Holder::kNobody && !OwnCopyStarting(holder)) return;
    if (std::chrono::steady_clock::now() >= until) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

struct SingleInstance::Impl {
  int lockFd = -1;
  std::string lockPath;
  int listenFd = -1;
  bool exists = false;
  bool forwarding = false;
  std::thread listener;
  std::string warning;

  void Listen() {
    for (;;) {
      int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;  // shut down
      }
      // A copy of ours sends its frame at once; one that stalls holds no later hand-over up.
      const timeval limit{1, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
      uint32_t type = 0;
      std::string payload;
      if (SameUser(fd) && ReadFrame(fd, &type, &payload) && type == kFrameBroadcast && payload.size() > 16) {
        uint64_t wp = 0;
        int64_t lp = 0;
        std::memcpy(&wp, payload.data(), 8);
        std::memcpy(&lp, payload.data() + 8, 8);
        const UINT msg = RegisterWindowMessage(payload.substr(16));
        PostMessage(HWND_BROADCAST, msg, static_cast<WPARAM>(wp), static_cast<LPARAM>(lp));
      }
      ::close(fd);
    }
  }
};

SingleInstance::SingleInstance() : impl_(std::make_unique<Impl>()) {}

SingleInstance::~SingleInstance() { Release(); }

std::string SingleInstance::LockPathFor(const std::string& name) {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  if (dir && *dir) return std::string(dir) + "/dravik-" + SafeName(name) + ".lock";
  const char* tmp = std::getenv("TMPDIR");
  const std::string base = tmp && *tmp == '/' ? tmp : "/tmp";
  return base + "/dravik-" + std::to_string(::getuid()) + "-" + SafeName(name) + ".lock";
}

namespace {

// The lock file at path, opened and the user's own; -1 when there is none to use. In a shared
// temporary folder another user may have made a file of that name first: it is not ours to lock.
int OpenOwnLockFile(const std::string& path, std::string* warning) {
  // Close-on-exec: a helper or crash reporter must not keep the lock after we exit.
  // Non-blocking: a FIFO or device another user put there must not hold the open.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  struct stat st {};
  if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_uid == ::getuid()) return fd;
  if (fd >= 0) {
    *warning = "single instance: the lock file " + path + " belongs to user " + std::to_string(st.st_uid) +
               "; it is not used";
    ::close(fd);
  } else {
    *warning = "single instance: the lock file " + path + " cannot be opened (" + std::strerror(errno) + ")";
  }
  return -1;
}

}  // namespace

bool SingleInstance::Acquire(const std::string& name) {
  Release();
  const std::string safe = SafeName(name);
  const std::string path = LockPathFor(name);
  int fd = -1;
  // The holder removes the file when it lets go, so the file locked may have been removed (or
  // replaced) between our open and our lock: only a lock on the file the path names counts.
  while ((fd = OpenOwnLockFile(path, &impl_->warning)) >= 0) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const bool busy = errno == EWOULDBLOCK;
      ::close(fd);
      if (busy) HandOverToRunningCopy(safe);
      return false;
    }
    struct stat held {}, named {};
    if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino)
      break;
    ::close(fd);
  }
  const std::string socketName = SocketName(safe);
  // A name that was free a moment ago is tried again; a copy of ours that has bound it but not
  // yet listens is given a moment (a tenth of a second) to answer.
  std::string why = "is taken and let go again and again";
  for (int attempt = 0; attempt < 10; ++attempt) {
    impl_->listenFd = ListenAbstract(socketName);
    if (impl_->listenFd >= 0) break;
    if (errno != EADDRINUSE) {
      why = std::string("cannot be taken (") + std::strerror(errno) + ")";
      break;
    }
    const Holder holder = AskHolder(socketName);
    if (holder.kind == Holder::kOwnCopy) {
      // The lock file lives in the runtime folder, the name is the user's: a copy of the same
      // name started from another session (another runtime folder) holds the name and runs.
      ::close(holder.fd);
      if (fd >= 0) {
        ::unlink(path.c_str());
        ::close(fd);
      }
      HandOverToRunningCopy(safe);
      return false;
    }
    if (holder.kind == Holder::kNobody) continue;
    if (OwnCopyStarting(holder) && attempt + 1 < 10) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    // Anyone else, or one that does not answer at once, is no copy of ours and is handed nothing.
    why = Describe(holder);
    break;
  }
  // After what the lock file's open found, if anything: one line for the log.
  if (impl_->listenFd < 0)
    impl_->warning += (impl_->warning.empty() ? "single instance: " : "; ") + std::string("the hand-over name @") +
                      socketName + " " + why + "; running without hand-over";
  impl_->lockFd = fd;
  impl_->lockPath = fd >= 0 ? path : std::string();
  impl_->exists = false;
  if (impl_->listenFd >= 0) impl_->listener = StartThread([impl = impl_.get()] { impl->Listen(); });
  return true;
}

void SingleInstance::HandOverToRunningCopy(const std::string& safeName) {
  impl_->exists = true;
  const std::string socketName = SocketName(safeName);
  SetBroadcastForwarder([socketName](UINT msg, WPARAM wp, LPARAM lp) { ForwardToRunningCopy(socketName, msg, wp, lp); });
  impl_->forwarding = true;
}

bool SingleInstance::AlreadyExists() const { return impl_->exists; }

const std::string& SingleInstance::Warning() const { return impl_->warning; }

std::string SingleInstance::HandOverNameFor(const std::string& name) { return SocketName(SafeName(name)); }

void SingleInstance::Release() {
  if (impl_->listenFd >= 0) {
    ::shutdown(impl_->listenFd, SHUT_RDWR);  // wakes accept()
    if (impl_->listener.joinable()) impl_->listener.join();
    ::close(impl_->listenFd);
    impl_->listenFd = -1;
  }
  if (impl_->lockFd >= 0) {
    // Removed while still locked: a copy that opened it meanwhile sees its file is no longer
    // the one the path names and opens the path again.
    ::unlink(impl_->lockPath.c_str());
    ::close(impl_->lockFd);
    impl_->lockFd = -1;
  }
  if (impl_->forwarding) {
    SetBroadcastForwarder(nullptr);
    impl_->forwarding = false;
  }
  impl_->exists = false;
  impl_->warning.clear();
}

}  // namespace win
