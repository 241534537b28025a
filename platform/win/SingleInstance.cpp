#include "platform/win/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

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

bool SameUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof(cred);
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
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
  // The running copy may hold the lock a moment before it listens.
  for (int attempt = 0; attempt < 50; ++attempt) {
    int fd = ConnectAbstract(socketName);
    if (fd >= 0) {
      WriteFrame(fd, kFrameBroadcast, EncodeBroadcast(name, wParam, lParam), UINT64_MAX);
      ::close(fd);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

struct SingleInstance::Impl {
  int lockFd = -1;
  int listenFd = -1;
  bool exists = false;
  bool forwarding = false;
  std::thread listener;

  void Listen() {
    for (;;) {
      int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;  // shut down
      }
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
  return "/tmp/dravik-" + std::to_string(::getuid()) + "-" + SafeName(name) + ".lock";
}

bool SingleInstance::Acquire(const std::string& name) {
  Release();
  const std::string safe = SafeName(name);
  // Close-on-exec: a helper or crash reporter must not keep the lock after we exit.
  int fd = ::open(LockPathFor(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool busy = errno == EWOULDBLOCK;
    ::close(fd);
    impl_->exists = busy;
    if (busy) {
      const std::string socketName = SocketName(safe);
      SetBroadcastForwarder([socketName](UINT msg, WPARAM wp, LPARAM lp) {
        ForwardToRunningCopy(socketName, msg, wp, lp);
      });
      impl_->forwarding = true;
    }
    return false;
  }
  impl_->lockFd = fd;
  impl_->exists = false;
  impl_->listenFd = ListenAbstract(SocketName(safe));
  if (impl_->listenFd >= 0) impl_->listener = StartThread([impl = impl_.get()] { impl->Listen(); });
  return true;
}

bool SingleInstance::AlreadyExists() const { return impl_->exists; }

void SingleInstance::Release() {
  if (impl_->listenFd >= 0) {
    ::shutdown(impl_->listenFd, SHUT_RDWR);  // wakes accept()
    if (impl_->listener.joinable()) impl_->listener.join();
    ::close(impl_->listenFd);
    impl_->listenFd = -1;
  }
  if (impl_->lockFd >= 0) {
    // The file stays: unlinking it would let two copies lock two different files.
    ::close(impl_->lockFd);
    impl_->lockFd = -1;
  }
  if (impl_->forwarding) {
    SetBroadcastForwarder(nullptr);
    impl_->forwarding = false;
  }
  impl_->exists = false;
}

}  // namespace win
