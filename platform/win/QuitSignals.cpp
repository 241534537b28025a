#include "platform/win/QuitSignals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

#include "platform/win/Message.h"
#include "platform/win/Thread.h"

namespace win {

namespace {

constexpr int kQuitSignals[] = {SIGTERM, SIGHUP, SIGINT};
constexpr size_t kQuitCount = sizeof(kQuitSignals) / sizeof(kQuitSignals[0]);

// Made once and never closed: a handler that runs on another thread while Stop puts the old
// handlers back must never write to a descriptor that was closed (and perhaps reused).
int gQuitRead = -1;
std::atomic<int> gQuitWrite{-1};

std::mutex gQuitMutex;  // the fields below
bool gQuitHeld = false;
bool gQuitReplaced[kQuitCount] = {};
struct sigaction gQuitBefore[kQuitCount];
std::thread gQuitWatcher;

void OnQuitSignal(int signal) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal);
  const int fd = gQuitWrite.load(std::memory_order_relaxed);
  // A full pipe drops it: what is in the pipe already asks for the same end.
  if (fd >= 0) (void)!::write(fd, &byte, 1);
  errno = saved;
}

bool MakeQuitPipe() {
  if (gQuitWrite.load() >= 0) return true;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  gQuitRead = fds[0];
  gQuitWrite.store(fds[1]);
  return true;
}

// Byte 0 ends the thread; every other is a signal for the target.
void WatchQuitPipe(HWND target, UINT msg) {
  for (;;) {
    pollfd p{gQuitRead, POLLIN, 0};
    if (::poll(&p, 1, -1) < 0 && errno != EINTR) return;
    unsigned char byte = 0;
    for (ssize_t n; (n = ::read(gQuitRead, &byte, 1)) == 1;) {
      if (byte == 0) return;
      PostMessage(target, msg, byte, 0);
    }
  }
}

}  // namespace

QuitSignals::~QuitSignals() { Stop(); }

bool QuitSignals::Start(HWND target, UINT msg) {
  std::lock_guard lock(gQuitMutex);
  if (started_ || gQuitHeld || !MakeQuitPipe()) return false;
  // What an earlier holder left unread is not for this one.
  for (unsigned char stale; ::read(gQuitRead, &stale, 1) == 1;) {
  }
  gQuitWatcher = StartThread([target, msg] { WatchQuitPipe(target, msg); });
  struct sigaction handler {};
  handler.sa_handler = &OnQuitSignal;
  sigemptyset(&handler.sa_mask);
  handler.sa_flags = SA_RESTART;
  for (size_t i = 0; i < kQuitCount; ++i) {
    gQuitReplaced[i] = false;
    if (::sigaction(kQuitSignals[i], nullptr, &gQuitBefore[i]) != 0) continue;
    if (!(gQuitBefore[i].sa_flags & SA_SIGINFO) && gQuitBefore[i].sa_handler == SIG_IGN) continue;
    gQuitReplaced[i] = ::sigaction(kQuitSignals[i], &handler, nullptr) == 0;
  }
  gQuitHeld = started_ = true;
  return true;
}

void QuitSignals::Stop() {
  std::lock_guard lock(gQuitMutex);
  if (!started_) return;
  for (size_t i = 0; i < kQuitCount; ++i)
    if (gQuitReplaced[i]) ::sigaction(kQuitSignals[i], &gQuitBefore[i], nullptr);
  const unsigned char end = 0;
  for (;;) {
    if (::write(gQuitWrite.load(), &end, 1) == 1) break;
    if (errno != EINTR && errno != EAGAIN) break;
    pollfd p{gQuitWrite.load(), POLLOUT, 0};
    ::poll(&p, 1, 100);
  }
  if (gQuitWatcher.joinable()) gQuitWatcher.join();
  gQuitHeld = started_ = false;
}

const char* QuitSignals::Name(int signal) {
  switch (signal) {
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGINT:
      return "SIGINT";
    default:
      return "a signal";
  }
}

}  // namespace win
