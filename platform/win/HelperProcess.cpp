/*
 * Starts a program with one end of a socket pair and exchanges framed messages with it.
 * HelperProcess is the starter's end and HelperChannel the helper's, each with a reader thread
 * that takes frames off the socket. A copy-data request carries a sequence number; the helper's
 * reader answers with the same number, and the starter's reader hands the result to the waiting
 * sender through a map and a condition variable. Copy-data requests are refused until the helper
 * has announced itself, while posted messages need no announcement.
 */
#include "platform/win/HelperProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/win/Clock.h"
#include "platform/win/LocalSocket.h"
#include "platform/win/Message.h"
#include "platform/win/Thread.h"

extern char** environ;

namespace win {

using namespace detail;

namespace {

constexpr const char* kFdVariable = "DRAVIK_HELPER_FD";
constexpr uint32_t kHello = 1;
constexpr uint32_t kCopyData = 2;
constexpr uint32_t kReply = 3;
constexpr uint32_t kPost = 4;

void Put64(std::string* out, uint64_t v) { out->append(reinterpret_cast<const char*>(&v), 8); }

// A field that does not fit in the payload reads as 0. A reply cut short thus gives sequence 0,
// which no sender waits for because nextSeq starts at 1.
uint64_t Get64(const std::string& in, size_t at) {
  uint64_t v = 0;
  if (in.size() >= at + 8) std::memcpy(&v, in.data() + at, 8);
  return v;
}

// Exit code 3 gives 3, and a helper ended by SIGKILL (9) gives 137.
int DecodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

// Quotes toggle grouping anywhere in a word and are dropped: x"y z" "" gives two arguments, xy z
// and an empty one. have tells an empty quoted argument from a run of blanks, and an unclosed
// quote runs to the end.
std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
  std::vector<std::string> out;
  std::string cur;
  bool inQuotes = false, have = false;
  for (char c : commandLine) {
    if (c == '"') {
      inQuotes = !inQuotes;
      have = true;
    } else if ((c == ' ' || c == '\t') && !inQuotes) {
      if (have) out.push_back(cur);
      cur.clear();
      have = false;
    } else {
      cur += c;
      have = true;
    }
  }
  if (have) out.push_back(cur);
  return out;
}

// ---- starter side ----------------------------------------------------------------------

struct HelperProcess::Impl {
  pid_t pid = -1;
  int fd = -1;
  std::mutex mutex;
  std::condition_variable cv;
  std::string title;
  bool announced = false;
  bool closed = false;
  bool broken = false;
  uint64_t nextSeq = 1;
  // Sequence numbers whose senders still wait; a reply to any other number is dropped, so late
  // ones cannot pile up in replies.
  std::set<uint64_t> waiting;
  std::map<uint64_t, LRESULT> replies;
  // Held for a whole frame, so that frames from several senders do not interleave. It is separate
  // from mutex, so the reader can go on while a write is stuck.
  std::mutex writeMutex;
  std::thread reader;
  bool reaped = false;
  int exitCode = -1;

  // ReadFrame waits without the mutex. Setting closed at the end wakes every waiter, so none sits
  // out its time-out for a helper that has gone.
  void Read() {
    uint32_t type = 0;
    std::string payload;
    while (ReadFrame(fd, &type, &payload)) {
      std::lock_guard<std::mutex> lock(mutex);
      if (type == kHello) {
        title = payload;
        announced = true;
      } else if (type == kReply) {
        const uint64_t seq = Get64(payload, 0);
        if (waiting.count(seq)) replies[seq] = static_cast<LRESULT>(Get64(payload, 8));
      }
      cv.notify_all();
    }
    std::lock_guard<std::mutex> lock(mutex);
    closed = true;
    cv.notify_all();
  }

  // Another sender may be stuck writing to a helper that stopped reading; never wait for
  // it past our own deadline.
  bool LockWriter(uint64_t deadline) {
    for (;;) {
      if (writeMutex.try_lock()) return true;
      if (ClockNowMs() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }

  bool Send(uint32_t type, const std::string& payload, uint64_t deadline) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (closed || broken) return false;
    }
    if (!LockWriter(deadline)) return false;
    const bool ok = WriteFrame(fd, type, payload, deadline);
    writeMutex.unlock();
    if (!ok) {
      // Part of the frame may be out: the stream cannot carry another one.
      std::lock_guard<std::mutex> lock(mutex);
      broken = true;
    }
    return ok;
  }

  // block is set only by the destructor's detached thread, since the mutex stays held through
  // waitpid.
  bool Reap(bool block) {
    std::lock_guard<std::mutex> lock(mutex);
    if (reaped) return true;
    int status = 0;
    pid_t r = ::waitpid(pid, &status, block ? 0 : WNOHANG);
    if (r == pid) {
      reaped = true;
      exitCode = DecodeStatus(status);
    }
    return reaped;
  }
};

HelperProcess::HelperProcess() : impl_(std::make_shared<Impl>()) {}

// The shutdown ends the reader's ReadFrame, and the descriptor is closed only after the join, so
// the reader cannot read from a reused number.
HelperProcess::~HelperProcess() {
  ::shutdown(impl_->fd, SHUT_RDWR);
  if (impl_->reader.joinable()) impl_->reader.join();
  ::close(impl_->fd);
  if (!impl_->Reap(false)) {
    // The helper may outlive us; reap it whenever it ends so it leaves no zombie.
    StartThread([impl = impl_] { impl->Reap(true); }).detach();
  }
}

std::unique_ptr<HelperProcess> HelperProcess::Start(const std::string& appPath, const std::string& commandLine,
                                                    const std::string& folder) {
  if (appPath.empty()) return nullptr;
  std::string rest = commandLine;
  // With appPath /opt/h, the line /opt/h -x 1 leaves -x 1, and argv becomes /opt/h, -x, 1. A line
  // without the program name is taken as arguments alone.
  if (rest.rfind(appPath, 0) == 0) {
    rest = rest.substr(appPath.size());
  } else if (rest.rfind("\"" + appPath + "\"", 0) == 0) {
    rest = rest.substr(appPath.size() + 2);
  }
  std::vector<std::string> args = SplitCommandLine(rest);
  args.insert(args.begin(), appPath);

  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return nullptr;
  const int childFd = sv[1] == 3 ? 4 : 3;  // dup2 onto itself would keep close-on-exec

  std::vector<std::string> env;
  const std::string prefix = std::string(kFdVariable) + "=";
  // An inherited entry is left out, so the helper finds only the descriptor added below.
  for (char** e = environ; e && *e; ++e) {
    if (std::strncmp(*e, prefix.c_str(), prefix.size()) != 0) env.emplace_back(*e);
  }
  env.push_back(prefix + std::to_string(childFd));

  // These point into args and env, which must stay unchanged until posix_spawn returns.
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy lacks close-on-exec and survives into the new program, while the pair itself does
  // not.
  posix_spawn_file_actions_adddup2(&actions, sv[1], childFd);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, appPath.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(sv[1]);
  // Our copy of the helper's end is closed by now; kept open, it would hide the helper's exit from
  // the reader.
  if (rc != 0) {
    ::close(sv[0]);
    return nullptr;
  }
  std::unique_ptr<HelperProcess> helper(new HelperProcess);
  helper->impl_->pid = pid;
  helper->impl_->fd = sv[0];
  helper->impl_->reader = StartThread([impl = helper->impl_.get()] { impl->Read(); });
  return helper;
}

DWORD HelperProcess::ProcessId() const { return static_cast<DWORD>(impl_->pid); }

bool HelperProcess::WaitForInputIdle(DWORD timeoutMs) {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  return WaitUntilClock(lock, impl_->cv, ClockNowMs() + timeoutMs,
                        [&] { return impl_->announced || impl_->closed; }) &&
         impl_->announced;
}

std::string HelperProcess::WindowTitle() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->title;
}

bool HelperProcess::SendCopyData(HWND sender, const COPYDATASTRUCT& data, DWORD timeoutMs, LRESULT* result) {
  // One deadline covers the wait for the writer, the write and the wait for the answer.
  const uint64_t deadline = ClockNowMs() + timeoutMs;
  uint64_t seq;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (!impl_->announced || impl_->closed || impl_->broken) return false;
    seq = impl_->nextSeq++;
    // Entered before the frame goes out, or a fast reply would be dropped as unwanted.
    impl_->waiting.insert(seq);
  }
  // Layout: sequence at 0, sender at 8, dwData at 16, bytes from 24; five bytes of data make a
  // payload of 29.
  std::string payload;
  Put64(&payload, seq);
  Put64(&payload, reinterpret_cast<uintptr_t>(sender));
  Put64(&payload, data.dwData);
  if (data.cbData && data.lpData) payload.append(static_cast<const char*>(data.lpData), data.cbData);
  bool answered = false;
  if (impl_->Send(kCopyData, payload, deadline)) {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    answered = WaitUntilClock(lock, impl_->cv, deadline, [&] { return impl_->replies.count(seq) || impl_->closed; }) &&
               impl_->replies.count(seq);
    if (answered && result) *result = impl_->replies[seq];
  }
  // Runs after a failure or time-out too, so that a reply arriving later is ignored.
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->waiting.erase(seq);
  impl_->replies.erase(seq);
  return answered;
}

// True means that the frame was written, not that the helper handled it. Layout: wParam at 0,
// lParam at 8, name from 16.
bool HelperProcess::PostRegisteredMessage(const std::string& name, WPARAM wParam, LPARAM lParam) {
  std::string payload;
  Put64(&payload, wParam);
  Put64(&payload, static_cast<uint64_t>(lParam));
  payload += name;
  return impl_->Send(kPost, payload, ClockNowMs() + 1000);
}

bool HelperProcess::HasExited(int* exitCode) {
  if (!impl_->Reap(false)) return false;
  if (exitCode) *exitCode = impl_->exitCode;
  return true;
}

bool HelperProcess::WaitForExit(DWORD timeoutMs, int* exitCode) {
  const uint64_t deadline = ClockNowMs() + timeoutMs;
  while (!HasExited(exitCode)) {
    if (ClockNowMs() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void HelperProcess::Terminate() {
  // Reaping first keeps the signal from an id that the system may have given to another process.
  if (!impl_->Reap(false)) ::kill(impl_->pid, SIGKILL);
}

// ---- helper side -----------------------------------------------------------------------

struct HelperChannel::Impl {
  int fd = -1;
  DWORD ownerThread = 0;
  std::mutex mutex;
  CopyDataHandler handler;
  std::mutex writeMutex;
  std::thread reader;

  bool Write(uint32_t type, const std::string& payload) {
    std::lock_guard<std::mutex> lock(writeMutex);
    return WriteFrame(fd, type, payload, ClockNowMs() + 10000);
  }

  void Read() {
    uint32_t type = 0;
    std::string payload;
    while (ReadFrame(fd, &type, &payload)) {
      if (type == kCopyData && payload.size() >= 24) {
        CopyDataHandler h;
        {
          std::lock_guard<std::mutex> lock(mutex);
          // Copied so the handler runs without the mutex and may itself set another.
          h = handler;
        }
        const std::string bytes = payload.substr(24);
        COPYDATASTRUCT cds;
        cds.dwData = static_cast<uintptr_t>(Get64(payload, 16));
        cds.cbData = static_cast<DWORD>(bytes.size());
        cds.lpData = bytes.data();
        const LRESULT r = h ? h(reinterpret_cast<HWND>(static_cast<uintptr_t>(Get64(payload, 8))), cds) : 0;
        std::string reply;
        Put64(&reply, Get64(payload, 0));
        Put64(&reply, static_cast<uint64_t>(r));
        if (!Write(kReply, reply)) return;
      } else if (type == kPost && payload.size() > 16) {
        const UINT msg = RegisterWindowMessage(payload.substr(16));
        PostThreadMessage(ownerThread, msg, static_cast<WPARAM>(Get64(payload, 0)),
                          static_cast<LPARAM>(Get64(payload, 8)));
      }
    }
  }
};

HelperChannel::HelperChannel() : impl_(std::make_unique<Impl>()) {}

// The join waits for a handler that is still running, so the channel must not be destroyed from
// inside it.
HelperChannel::~HelperChannel() {
  ::shutdown(impl_->fd, SHUT_RDWR);
  if (impl_->reader.joinable()) impl_->reader.join();
  ::close(impl_->fd);
}

std::unique_ptr<HelperChannel> HelperChannel::FromEnvironment() {
  const char* value = std::getenv(kFdVariable);
  if (!value || !*value) return nullptr;
  char* end = nullptr;
  const long fd = std::strtol(value, &end, 10);
  // Text after the number, such as 3x, a negative value or a descriptor that is not open means no
  // channel.
  if (*end != '\0' || fd < 0 || ::fcntl(static_cast<int>(fd), F_GETFD) < 0) return nullptr;
  ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);  // not for our own children
  ::unsetenv(kFdVariable);
  // The variable is gone by now, so a second call returns null and the helper's own children do
  // not look for this channel.
  std::unique_ptr<HelperChannel> channel(new HelperChannel);
  channel->impl_->fd = static_cast<int>(fd);
  // Make sure this thread has a queue before anything is posted to it.
  MSG m;
  PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);
  channel->impl_->ownerThread = GetCurrentThreadId();
  channel->impl_->reader = StartThread([impl = channel->impl_.get()] { impl->Read(); });
  return channel;
}

void HelperChannel::SetCopyDataHandler(CopyDataHandler handler) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->handler = std::move(handler);
}

bool HelperChannel::Announce(const std::string& windowTitle) { return impl_->Write(kHello, windowTitle); }

}  // namespace win
