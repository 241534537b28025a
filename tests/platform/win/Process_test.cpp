// Tests with real child processes. The test program itself is the child: when started
// with DRAVIK_WIN_CHILD set, it runs that role before main and exits.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <grp.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/win/Clock.h"
#include "platform/win/CrashHandler.h"
#include "platform/win/HelperProcess.h"
#include "platform/win/Message.h"
#include "platform/win/SingleInstance.h"
#include "platform/win/System.h"
#include "platform/win/ThreadPool.h"
#include "platform/win/UserFolders.h"
#include "platform/win/Window.h"
#include "tests/platform/win/TestWindows.h"
#include "tests/support/WaitLimit.h"

using namespace win;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using wintest::LogWindow;

namespace {

uint64_t Fnv(const char* data, size_t size) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < size; ++i) h = (h ^ static_cast<unsigned char>(data[i])) * 1099511628211ull;
  return h;
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string CommandLineArgs() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> parts;
  std::string cur;
  for (char c : all) {
    if (c == '\0') {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  std::string out;
  for (size_t i = 1; i < parts.size(); ++i) out += (i > 1 ? " " : "") + parts[i];
  return out;
}

// ---- child roles -----------------------------------------------------------------------

// The statistics helper: logs its command line, folder and every record, until told to exit.
int UsageHelper() {
  auto channel = HelperChannel::FromEnvironment();
  if (!channel) return 2;
  std::mutex m;
  std::ofstream out(Env("DRAVIK_WIN_OUT"));
  out << "args:" << CommandLineArgs() << "\ncwd:" << GetCurrentDirectory() << "\n" << std::flush;
  channel->SetCopyDataHandler([&](HWND sender, const COPYDATASTRUCT& cds) -> LRESULT {
    std::lock_guard<std::mutex> lock(m);
    out << "record:" << reinterpret_cast<uintptr_t>(sender) << ":" << cds.dwData << ":" << cds.cbData << ":"
        << Fnv(static_cast<const char*>(cds.lpData), cds.cbData) << "\n"
        << std::flush;
    return static_cast<LRESULT>(cds.cbData);
  });
  if (!channel->Announce("UAStat_" + std::to_string(::getpid()))) return 4;
  const UINT exitMsg = RegisterWindowMessage("WM_UA_EXIT");
  MSG msg;
  while (GetMessage(&msg, nullptr, 0, 0)) {
    if (msg.message == exitMsg) {
      std::lock_guard<std::mutex> lock(m);
      out << "exit\n" << std::flush;
      return 0;
    }
  }
  return 6;
}

int HungHelper() {
  auto channel = HelperChannel::FromEnvironment();
  if (!channel) return 2;
  channel->SetCopyDataHandler([](HWND, const COPYDATASTRUCT&) -> LRESULT {
    for (;;) ::pause();
  });
  channel->Announce("UAStat_" + std::to_string(::getpid()));
  for (;;) ::pause();
}

int SecondCopy() {
  SingleInstance instance;
  if (instance.Acquire(Env("DRAVIK_WIN_ARG"))) return 3;
  if (!instance.AlreadyExists()) return 4;
  PostMessage(HWND_BROADCAST, RegisterWindowMessage("ZumvelAppMsg"), 7, 9);
  return 0;
}

// The program at `module`, its user folders beside it (the dumps go to "<folder>/state/dravik").
void UseFoldersOf(const std::string& module) {
  SetModulePathForTesting(module);
  SetUserFoldersForTesting(fs::path(module).parent_path().string());
}

std::string gForkMark;

int Crasher() {
  UseFoldersOf(Env("DRAVIK_WIN_ARG"));
  // fork() runs these handlers, as it takes malloc's locks; a crash handler must do neither.
  gForkMark = Env("DRAVIK_WIN_OUT");
  if (!gForkMark.empty())
    ::pthread_atfork([] { ::close(::open(gForkMark.c_str(), O_WRONLY | O_CREAT, 0600)); }, nullptr, nullptr);
  InstallCrashHandler();
  ::raise(SIGSEGV);
  return 99;
}

// A crash while another thread holds the dynamic loader's lock: inside a library's constructor
// (dlopen keeps the lock while it runs) or inside dl_iterate_phdr's callback. That thread waits
// for ever, as one would that waits on a lock the crashed thread holds.
int CrashWhileLoaderLocked(bool insideDlopen) {
  UseFoldersOf(Env("DRAVIK_WIN_ARG"));
  InstallCrashHandler();
  int inside[2];
  if (::pipe(inside) != 0) return 98;
  std::thread holder([&] {
    if (insideDlopen) {
      ::setenv("DRAVIK_CTOR_FD", std::to_string(inside[1]).c_str(), 1);
      ::dlopen(DRAVIK_LOADER_LOCK_MODULE, RTLD_NOW);
    } else {
      ::dl_iterate_phdr(
          [](dl_phdr_info*, size_t, void* fd) -> int {
            const char c = 1;
            if (::write(*static_cast<int*>(fd), &c, 1) != 1) std::abort();
            for (;;) ::pause();
          },
          &inside[1]);
    }
  });
  char c = 0;
  if (::read(inside[0], &c, 1) != 1) return 97;
  ::raise(SIGSEGV);
  holder.join();
  return 99;
}

volatile bool gStopRecursing = false;

// Each frame keeps a page of its own, so the recursion soon runs off the thread's stack.
[[gnu::noinline]] int Recurse(int depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  if (gStopRecursing) return frame[0];
  return Recurse(depth + 1) + frame[0];
}

// A stack overflow on a worker of a pool, not on the thread that installed the handler.
int OverflowAWorker() {
  UseFoldersOf(Env("DRAVIK_WIN_ARG"));
  InstallCrashHandler();
  ThreadPool pool(1);
  pool.enqueue([] { Recurse(0); }).wait();
  return 99;
}

// An address that was mapped a moment ago and is no longer: nothing runs there.
uintptr_t UnmappedAddress() {
  const long page = ::sysconf(_SC_PAGESIZE);
  void* p = ::mmap(nullptr, static_cast<size_t>(page), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) std::abort();
  ::munmap(p, static_cast<size_t>(page));
  return reinterpret_cast<uintptr_t>(p);
}

// A call through a pointer to freed code: the fault is at the target, the caller's return
// address on the stack. (The sanitizer's check of the callee's type would read the target
// first and fault in the caller.)
#if defined(__clang__)
[[clang::no_sanitize("function")]]
#endif
[[gnu::noinline]] void CallThroughAWildPointer() {
  void (*volatile wild)() = reinterpret_cast<void (*)()>(UnmappedAddress());
  wild();
}

// A call through a null function pointer: the same, at address zero.
#if defined(__clang__)
[[clang::no_sanitize("function")]]
#endif
[[gnu::noinline]] void CallThroughANullPointer() {
  void (*volatile null)() = nullptr;
  null();
}

// A return through a smashed return address: what was on the stack is popped into the program
// counter.
[[gnu::noinline]] void ReturnToASmashedAddress() {
  const uintptr_t target = UnmappedAddress();
#if defined(__x86_64__)
  asm volatile("push %0\n\tret" : : "r"(target) : "memory");
#elif defined(__aarch64__)
  asm volatile("mov x30, %0\n\tret" : : "r"(target) : "x30", "memory");
#else
  reinterpret_cast<void (*)()>(target)();
#endif
}

int JumpToUnmapped(void (*jump)(), bool onAWorker) {
  UseFoldersOf(Env("DRAVIK_WIN_ARG"));
  InstallCrashHandler();
  if (onAWorker) {
    ThreadPool pool(1);
    pool.enqueue(jump).wait();
  } else {
    jump();
  }
  return 99;
}

int RunChild(const std::string& role) {
  if (role == "ua") return UsageHelper();
  if (role == "hung") return HungHelper();
  if (role == "quit") return 5;
  if (role == "second") return SecondCopy();
  if (role == "crash") return Crasher();
  if (role == "crash-in-dlopen") return CrashWhileLoaderLocked(true);
  if (role == "crash-in-phdr") return CrashWhileLoaderLocked(false);
  if (role == "overflow-worker") return OverflowAWorker();
  if (role == "wild-call") return JumpToUnmapped(CallThroughAWildPointer, false);
  if (role == "smashed-return") return JumpToUnmapped(ReturnToASmashedAddress, false);
  if (role == "wild-call-worker") return JumpToUnmapped(CallThroughAWildPointer, true);
  if (role == "null-call") return JumpToUnmapped(CallThroughANullPointer, false);
  if (role == "sleep") {
    if (const std::string started = Env("DRAVIK_WIN_OUT"); !started.empty()) std::ofstream(started) << "running";
    std::this_thread::sleep_for(30s);
    return 0;
  }
  return 100;
}

[[maybe_unused]] const bool gChildRole = [] {
  const std::string role = Env("DRAVIK_WIN_CHILD");
  if (!role.empty()) ::_exit(RunChild(role));
  return false;
}();

// ---- parent side -----------------------------------------------------------------------

std::string Self() { return fs::read_symlink("/proc/self/exe").string(); }

std::unique_ptr<HelperProcess> StartChild(const std::string& role, const std::string& arg = "",
                                          const std::string& out = "", const std::string& commandLine = "",
                                          const std::string& folder = "") {
  ::setenv("DRAVIK_WIN_CHILD", role.c_str(), 1);
  ::setenv("DRAVIK_WIN_ARG", arg.c_str(), 1);
  ::setenv("DRAVIK_WIN_OUT", out.c_str(), 1);
  auto child = HelperProcess::Start(Self(), commandLine.empty() ? Self() : commandLine, folder);
  ::unsetenv("DRAVIK_WIN_CHILD");
  ::unsetenv("DRAVIK_WIN_ARG");
  ::unsetenv("DRAVIK_WIN_OUT");
  return child;
}

std::string UniqueName(const std::string& tag) {
  static int counter = 0;
  return "dravik-test-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

fs::path TempDir(const std::string& tag) {
  fs::path dir = fs::temp_directory_path() / UniqueName(tag);
  fs::create_directories(dir);
  return dir;
}

// Removes the folder also when an assertion ends the test early.
struct RemovedAtEnd {
  fs::path dir;
  ~RemovedAtEnd() { fs::remove_all(dir); }
};

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(SingleInstance, ASecondCopyHandsOverToTheRunningOneWhichComesToTheFront) {
  const std::string name = UniqueName("instance");
  SingleInstance running;
  ASSERT_TRUE(running.Acquire(name));
  EXPECT_FALSE(running.AlreadyExists());

  const UINT appMsg = RegisterWindowMessage("ZumvelAppMsg");
  LogWindow main, other;
  WPARAM gotW = 0;
  LPARAM gotL = 0;
  main.handler = [&](HWND h, UINT m, WPARAM wp, LPARAM lp, LRESULT*) {
    if (m == appMsg) {
      gotW = wp;
      gotL = lp;
      SetForegroundWindow(h);
      PostQuitMessage(0);
    } else if (m == WM_TIMER && wp == 99) {
      ADD_FAILURE() << "the hand-over never arrived";
      PostQuitMessage(1);
    }
    return false;
  };
  ASSERT_TRUE(main.Create(nullptr, WS_POPUP | WS_VISIBLE));
  ASSERT_TRUE(other.Create(nullptr, WS_POPUP | WS_VISIBLE));
  ASSERT_EQ(GetActiveWindow(), other.hwnd);

  auto second = StartChild("second", name);
  ASSERT_TRUE(second);
  SetTimer(main.hwnd, 99, dravik_test::WaitLimitMs());
  MessageLoop loop;
  loop.Run();
  int code = -1;
  ASSERT_TRUE(second->WaitForExit(dravik_test::WaitLimitMs(), &code));
  EXPECT_EQ(code, 0) << "the second copy must find the lock taken and exit";
  EXPECT_EQ(gotW, 7u);
  EXPECT_EQ(gotL, 9);
  EXPECT_EQ(GetForegroundWindow(), main.hwnd);

  running.Release();
  auto third = StartChild("second", name);
  ASSERT_TRUE(third);
  ASSERT_TRUE(third->WaitForExit(dravik_test::WaitLimitMs(), &code));
  EXPECT_EQ(code, 3) << "once released, the next copy runs";
}

TEST(SingleInstance, TheLockIsNotInheritedByChildProcesses) {
  const std::string name = UniqueName("inherit");
  SingleInstance first;
  ASSERT_TRUE(first.Acquire(name));
  SingleInstance sameProcess;
  EXPECT_FALSE(sameProcess.Acquire(name));
  EXPECT_TRUE(sameProcess.AlreadyExists());
  sameProcess.Release();
  // The kernel lets the parent of a spawn go on before the child's exec has closed the
  // descriptors marked close-on-exec: the helper is asked for once it runs its own code.
  const RemovedAtEnd dir{TempDir("inherit")};
  const fs::path started = dir.dir / "started";
  auto child = StartChild("sleep", "", started.string());
  ASSERT_TRUE(child);
  const auto until = std::chrono::steady_clock::now() + dravik_test::WaitLimit();
  while (ReadFile(started) != "running" && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(ReadFile(started), "running") << "the helper never ran";
  first.Release();
  SingleInstance again;
  EXPECT_TRUE(again.Acquire(name)) << "a helper started by the first copy still holds its lock";
  child->Terminate();
  child->WaitForExit(dravik_test::WaitLimitMs());
}

TEST(SingleInstance, TheLockFileGoesWithTheLockAndAStaleOneIsTakenOver) {
  const std::string name = UniqueName("file");
  const fs::path path = SingleInstance::LockPathFor(name);
  {
    SingleInstance first;
    ASSERT_TRUE(first.Acquire(name));
    EXPECT_TRUE(fs::exists(path));
  }
  EXPECT_FALSE(fs::exists(path)) << "a released lock leaves no file behind";
  // A copy killed while running leaves its file, unlocked.
  { std::ofstream stale(path); }
  SingleInstance next;
  EXPECT_TRUE(next.Acquire(name));
  next.Release();
  EXPECT_FALSE(fs::exists(path));
}

// Started from another session (another runtime folder, so another lock file), a copy of the
// same name is still the second one: two copies never run on one user folder side by side.
TEST(SingleInstance, ACopyUnderAnotherRuntimeFolderFindsTheRunningOne) {
  const std::string name = UniqueName("session");
  const RemovedAtEnd first{TempDir("run-first")}, other{TempDir("run-other")};
  const char* was = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved = was ? was : "";
  struct Restore {
    bool set;
    std::string value;
    ~Restore() { set ? ::setenv("XDG_RUNTIME_DIR", value.c_str(), 1) : ::unsetenv("XDG_RUNTIME_DIR"); }
  } restore{was != nullptr, saved};

  ::setenv("XDG_RUNTIME_DIR", first.dir.c_str(), 1);
  SingleInstance running;
  ASSERT_TRUE(running.Acquire(name));
  ::setenv("XDG_RUNTIME_DIR", other.dir.c_str(), 1);
  SingleInstance second;
  EXPECT_FALSE(second.Acquire(name)) << "a copy from another session ran beside the running one";
  EXPECT_TRUE(second.AlreadyExists());
  EXPECT_FALSE(fs::exists(SingleInstance::LockPathFor(name))) << "the copy that found the running one kept a lock file";
  running.Release();
  EXPECT_TRUE(second.Acquire(name)) << "once the running copy let go, the next one runs";
}

// An environment variable set (or removed) for a scope, restored after it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* was = std::getenv(name);
    had_ = was != nullptr;
    if (had_) old_ = was;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~ScopedEnv() { had_ ? ::setenv(name_, old_.c_str(), 1) : ::unsetenv(name_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

// A process of another local user ("nobody") holding what a copy of ours would hold: the
// hand-over name, in one of the ways anyone may hold it, and a lock file when given its path. It
// counts the bytes it is sent.
class ForeignHolder {
 public:
  static constexpr uid_t kNobody = 65534;
  enum Way {
    kAccepts,    // listens, takes every connection and reads it
    kQueueFull,  // listens with a queue of one that its own connection fills, and never accepts
    kBindsOnly,  // binds the name and never listens
  };

  ~ForeignHolder() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    for (int fd : {ready_, stop_, result_})
      if (fd >= 0) ::close(fd);
  }

  bool Start(Way way, const std::string& socketName, const std::string& lockPath) {
    int ready[2], stop[2], result[2];
    if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(stop, O_CLOEXEC) != 0 || ::pipe2(result, O_CLOEXEC) != 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path + 1, socketName.data(), std::min(socketName.size(), sizeof(addr.sun_path) - 2));
    const auto addrLen = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 +
                                                std::min(socketName.size(), sizeof(addr.sun_path) - 2));
    const char* lock = lockPath.empty() ? nullptr : lockPath.c_str();
    pid_ = ::fork();
    if (pid_ == 0) {
      for (int fd : {ready[0], stop[1], result[0]}) ::close(fd);  // the test's ends: its close is the stop
      Hold(way, addr, addrLen, lock, ready[1], stop[0], result[1]);  // no return
    }
    ::close(ready[1]);
    ::close(stop[0]);
    ::close(result[1]);
    ready_ = ready[0];
    stop_ = stop[1];
    result_ = result[0];
    char said = 0;
    pollfd p{ready_, POLLIN, 0};
    return pid_ > 0 && ::poll(&p, 1, dravik_test::WaitLimitMs()) == 1 && ::read(ready_, &said, 1) == 1 && said == 'r';
  }

  // Stops it; the bytes it was sent, -1 when it cannot tell.
  long Stop() {
    ::close(stop_);
    stop_ = -1;
    long total = -1;
    pollfd p{result_, POLLIN, 0};
    if (::poll(&p, 1, dravik_test::WaitLimitMs()) != 1 || ::read(result_, &total, sizeof(total)) != sizeof(total)) {
      total = -1;
      ::kill(pid_, SIGKILL);
    }
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return total;
  }

 private:
  // What is waiting on the connection now, without waiting for more.
  static long Drain(int fd) {
    long total = 0;
    char buf[256];
    for (ssize_t got; (got = ::recv(fd, buf, sizeof(buf), MSG_DONTWAIT)) > 0;) total += got;
    return total;
  }

  // The child: system calls only, as it was forked from a process with threads.
  [[noreturn]] static void Hold(Way way, const sockaddr_un& addr, socklen_t addrLen, const char* lock, int ready,
                                int stop, int result) {
    auto fail = [ready] {
      (void)!::write(ready, "f", 1);
      ::_exit(1);
    };
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
        ::setresuid(kNobody, kNobody, kNobody) != 0 || ::getuid() != kNobody)
      fail();
    if (lock) {
      const int fd = ::open(lock, O_RDWR | O_CREAT | O_EXCL, 0666);
      if (fd < 0 || ::fchmod(fd, 0666) != 0 || ::flock(fd, LOCK_EX) != 0) fail();
    }
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (listener < 0 || ::bind(listener, reinterpret_cast<const sockaddr*>(&addr), addrLen) != 0) fail();
    if (way == kAccepts && ::listen(listener, 8) != 0) fail();
    if (way == kQueueFull) {
      // A queue of one, filled by a connection of its own: the next one to connect finds it full.
      const int own = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
      const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
      if (::listen(listener, 0) != 0 || own < 0 || probe < 0 ||
          ::connect(own, reinterpret_cast<const sockaddr*>(&addr), addrLen) != 0 ||
          ::connect(probe, reinterpret_cast<const sockaddr*>(&addr), addrLen) == 0 || errno != EAGAIN)
        fail();
      ::close(probe);
    }
    (void)!::write(ready, "r", 1);
    long total = 0;
    // Only the one that accepts watches its socket (poll ignores a negative descriptor).
    pollfd fds[18] = {{stop, POLLIN, 0}, {way == kAccepts ? listener : -1, POLLIN, 0}};
    nfds_t n = 2;
    for (;;) {
      if (::poll(fds, n, -1) < 0) continue;
      if (fds[0].revents) break;  // the test closed its end
      if ((fds[1].revents & POLLIN) && n < 18) {
        const int c = ::accept(listener, nullptr, nullptr);
        if (c >= 0) fds[n++] = {c, POLLIN, 0};
      }
      for (nfds_t i = 2; i < n; ++i) {
        if (!fds[i].revents) continue;
        char buf[256];
        const ssize_t got = ::read(fds[i].fd, buf, sizeof(buf));
        if (got > 0) {
          total += got;
        } else {
          ::close(fds[i].fd);
          fds[i--] = fds[--n];
        }
      }
    }
    // What reached the queue it never took from.
    if (way == kQueueFull) {
      ::fcntl(listener, F_SETFL, O_NONBLOCK);
      for (int c; (c = ::accept(listener, nullptr, nullptr)) >= 0;) total += Drain(c);
    }
    (void)!::write(result, &total, sizeof(total));
    ::_exit(0);
  }

  pid_t pid_ = -1;
  int ready_ = -1, stop_ = -1, result_ = -1;
};

// Any local user may bind an abstract socket name (and listen, hold its queue full, or never
// listen), and in a shared temporary folder make a file of the lock's name first. Such a holder
// is no copy of ours: the program runs at once, the log is told whose name it was, and the
// stranger is handed nothing, not even by a second copy's hand-over.
TEST(SingleInstance, ANameHeldByAnotherUserIsNoCopyOfOursAndIsHandedNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  struct Case {
    const char* name;
    ForeignHolder::Way way;
    bool sharedTemp;  // no runtime folder: the lock file lies in a temporary folder all may write
  };
  const Case cases[] = {
      {"the name, taking and reading every connection", ForeignHolder::kAccepts, false},
      {"the name and the lock file", ForeignHolder::kAccepts, true},
      {"the name, its queue full and never accepting", ForeignHolder::kQueueFull, false},
      {"the name, bound without listening", ForeignHolder::kBindsOnly, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = UniqueName("foreign");
    // Under /tmp: the other user must reach it.
    const RemovedAtEnd dir{fs::path("/tmp") / UniqueName("foreign-dir")};
    fs::create_directories(dir.dir);
    ::chmod(dir.dir.c_str(), c.sharedTemp ? 01777 : 0700);
    const ScopedEnv runtime("XDG_RUNTIME_DIR", c.sharedTemp ? nullptr : dir.dir.c_str());
    const ScopedEnv temp("TMPDIR", dir.dir.c_str());

    ForeignHolder holder;
    ASSERT_TRUE(holder.Start(c.way, SingleInstance::HandOverNameFor(name),
                             c.sharedTemp ? SingleInstance::LockPathFor(name) : std::string()));
    struct Seen {
      bool runs = false, exists = true, secondRuns = true, secondFound = false;
      std::string warning;
    };
    // On a thread of its own: a start that waits for the holder must fail the case, not hold it.
    auto start = std::async(std::launch::async, [&] {
      Seen seen;
      SingleInstance running;
      seen.runs = running.Acquire(name);
      seen.exists = running.AlreadyExists();
      seen.warning = running.Warning();
      {
        SingleInstance second;
        seen.secondRuns = second.Acquire(name);
        seen.secondFound = second.AlreadyExists();
        PostMessage(HWND_BROADCAST, RegisterWindowMessage("ZumvelAppMsg"), 7, 9);
      }
      running.Release();
      return seen;
    });
    const bool prompt = start.wait_for(dravik_test::WaitLimit()) == std::future_status::ready;
    EXPECT_TRUE(prompt) << "the start (or the second copy's hand-over) waited on the other user's process";
    const long sent = holder.Stop();  // which also ends such a wait
    const Seen seen = start.get();
    EXPECT_TRUE(seen.runs) << "another user's process kept the program from starting";
    EXPECT_FALSE(seen.exists);
    EXPECT_NE(seen.warning.find("user 65534"), std::string::npos) << "the log is not told whose: " << seen.warning;
    if (!c.sharedTemp) {
      EXPECT_TRUE(!seen.secondRuns && seen.secondFound) << "the running copy's lock was not found";
    }
    EXPECT_EQ(sent, 0) << "the other user's process was sent the hand-over";
    if (c.sharedTemp) {
      EXPECT_TRUE(fs::exists(SingleInstance::LockPathFor(name))) << "another user's file was removed";
    }
  }
}

TEST(HelperProcess, RecordsReachARealHelperWholeFromSeveralThreads) {
  const fs::path dir = TempDir("ua");
  const fs::path out = dir / "ua.log";
  LogWindow main;
  ASSERT_TRUE(main.Create());
  const auto hwndNumber = static_cast<unsigned>(reinterpret_cast<uintptr_t>(main.hwnd));
  // The statistics helper's "%s -ua -%u" command line, started in the given folder.
  const std::string commandLine = Self() + " -ua -" + std::to_string(hwndNumber);
  auto helper = StartChild("ua", "", out.string(), commandLine, dir.string());
  ASSERT_TRUE(helper);
  ASSERT_TRUE(helper->WaitForInputIdle(dravik_test::WaitLimitMs()));
  EXPECT_EQ(helper->WindowTitle(), "UAStat_" + std::to_string(helper->ProcessId()));

  std::vector<std::string> records = {
      R"({"data":{"code":"1_4_2","ext":"","time":1639000000123},"type":"event"})",
      std::string(300000, 'x') + std::string(1, '\0') + "tail",  // big and with a zero byte
  };
  std::vector<std::string> expected;
  for (const auto& r : records) {
    COPYDATASTRUCT cds;
    cds.cbData = static_cast<DWORD>(r.size());
    cds.lpData = r.data();
    LRESULT result = 0;
    ASSERT_TRUE(helper->SendCopyData(main.hwnd, cds, 10000, &result));
    EXPECT_EQ(result, static_cast<LRESULT>(r.size()));
    expected.push_back("record:" + std::to_string(reinterpret_cast<uintptr_t>(main.hwnd)) + ":0:" +
                       std::to_string(r.size()) + ":" + std::to_string(Fnv(r.data(), r.size())));
  }
  std::atomic<int> ok{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < 2; ++t) {
    pool.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        const std::string r = "event " + std::to_string(t) + "/" + std::to_string(i);
        COPYDATASTRUCT cds;
        cds.cbData = static_cast<DWORD>(r.size());
        cds.lpData = r.data();
        LRESULT result = 0;
        if (helper->SendCopyData(main.hwnd, cds, 10000, &result) && result == static_cast<LRESULT>(r.size())) ++ok;
      }
    });
  }
  for (auto& t : pool) t.join();
  EXPECT_EQ(ok.load(), 50);
  ASSERT_TRUE(helper->PostRegisteredMessage("WM_UA_EXIT", 0, 0));
  int code = -1;
  ASSERT_TRUE(helper->WaitForExit(dravik_test::WaitLimitMs(), &code));
  EXPECT_EQ(code, 0);

  std::istringstream log(ReadFile(out));
  std::vector<std::string> lines;
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "args:-ua -" + std::to_string(hwndNumber));
  EXPECT_EQ(fs::canonical(lines[1].substr(4)), fs::canonical(dir));
  ASSERT_EQ(lines.size(), 2 + 2 + 50 + 1u);
  EXPECT_EQ(lines[2], expected[0]);
  EXPECT_EQ(lines[3], expected[1]);
  EXPECT_EQ(lines.back(), "exit");
  fs::remove_all(dir);
}

TEST(HelperProcess, AHungHelperTimesOutAndBlocksNoThread) {
  auto helper = StartChild("hung");
  ASSERT_TRUE(helper);
  ASSERT_TRUE(helper->WaitForInputIdle(dravik_test::WaitLimitMs()));
  const std::string record = "record";
  COPYDATASTRUCT cds;
  cds.cbData = static_cast<DWORD>(record.size());
  cds.lpData = record.data();
  LRESULT result = 0;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(helper->SendCopyData(nullptr, cds, 200, &result));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);

  std::vector<std::future<bool>> senders;
  for (int i = 0; i < 3; ++i) {
    senders.push_back(std::async(std::launch::async, [&] {
      LRESULT r = 0;
      return helper->SendCopyData(nullptr, cds, 300, &r);
    }));
  }
  for (auto& s : senders) {
    ASSERT_EQ(s.wait_for(dravik_test::WaitLimit()), std::future_status::ready) << "a sender stayed blocked";
    EXPECT_FALSE(s.get());
  }

  // The time-out runs on the process clock: a test drives it without waiting.
  UseManualClock(true);
  auto driven = std::async(std::launch::async, [&] {
    LRESULT r = 0;
    return helper->SendCopyData(nullptr, cds, 60000, &r);
  });
  EXPECT_EQ(driven.wait_for(100ms), std::future_status::timeout);
  AdvanceTime(60001ms);
  // A loaded machine may start the sender only after that move, and its time-out then runs
  // from there.
  if (driven.wait_for(2s) != std::future_status::ready) AdvanceTime(60001ms);
  EXPECT_EQ(driven.wait_for(dravik_test::WaitLimit()), std::future_status::ready);
  UseManualClock(false);
  EXPECT_FALSE(driven.get());

  helper->Terminate();
  int code = 0;
  ASSERT_TRUE(helper->WaitForExit(dravik_test::WaitLimitMs(), &code));
  EXPECT_EQ(code, 128 + SIGKILL);
  EXPECT_FALSE(helper->SendCopyData(nullptr, cds, 100, &result)) << "gone helper";
}

TEST(HelperProcess, AHelperThatEndsBeforeAnnouncingIsNotWaitedFor) {
  auto helper = StartChild("quit");
  ASSERT_TRUE(helper);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(helper->WaitForInputIdle(10000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  int code = 0;
  ASSERT_TRUE(helper->WaitForExit(dravik_test::WaitLimitMs(), &code));
  EXPECT_EQ(code, 5);
  COPYDATASTRUCT cds;
  LRESULT r = 0;
  EXPECT_FALSE(helper->SendCopyData(nullptr, cds, 100, &r));
  EXPECT_EQ(HelperProcess::Start("/nonexistent/UAStat.app", "/nonexistent/UAStat.app -ua -1", ""), nullptr);
}

TEST(HelperProcess, CommandLinesSplitLikeWindowsOnes) {
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"-ua -65536", {"-ua", "-65536"}},
      {"  a\t b  ", {"a", "b"}},
      {R"("/opt/my app/x" -ua)", {"/opt/my app/x", "-ua"}},
      {R"(a "" b)", {"a", "", "b"}},
      {"", {}},
  };
  for (const auto& [line, args] : cases) EXPECT_EQ(SplitCommandLine(line), args) << line;
}

TEST(CrashHandler, ACrashInAChildLeavesADumpAndStartsTheReporterWithItsPath) {
  const fs::path dir = TempDir("crash dir");  // a space in the path on purpose
  const fs::path module = dir / "my app";
  const fs::path reported = dir / "reported";
  {
    std::ofstream s(dir / "XCrashReport.app");
    s << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << reported.string() << "'\n";
  }
  fs::permissions(dir / "XCrashReport.app", fs::perms::owner_all);
  auto stamp = [](std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof(buf), "%Y%m%d_%H%M%S", &tm);
    return std::string(buf);
  };
  const std::string before = stamp(std::time(nullptr));
  auto child = StartChild("crash", module.string());
  ASSERT_TRUE(child);
  int code = 0;
  ASSERT_TRUE(child->WaitForExit(dravik_test::WaitLimitMs(), &code));
  const std::string after = stamp(std::time(nullptr));
  EXPECT_EQ(code, 128 + SIGSEGV) << "the process still ends with its signal";

  std::string report;
  for (const auto end = std::chrono::steady_clock::now() + dravik_test::WaitLimit();
       report.empty() && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(10ms);
    report = ReadFile(reported);
  }
  // "1|<dir>/state/dravik/my app_YYYYMMDD_HHMMSS.dmp": one argument, the dump's path, in the
  // user's state folder.
  const std::string prefix = "1|" + (dir / "state" / "dravik" / "my app").string() + "_";
  ASSERT_EQ(report.rfind(prefix, 0), 0u) << report;
  const std::string time = report.substr(prefix.size(), 15);
  ASSERT_EQ(report.substr(prefix.size() + 15), ".dmp") << report;
  ASSERT_EQ(time.find_first_not_of("0123456789_"), std::string::npos) << time;
  EXPECT_EQ(time[8], '_');
  EXPECT_GE(time, before);
  EXPECT_LE(time, after);
  const std::string dump = ReadFile(report.substr(2));
  EXPECT_EQ(dump.rfind("DRAVIK CRASH DUMP 1\nsignal: 11 (SIGSEGV)\n", 0), 0u) << dump.substr(0, 200);
  EXPECT_NE(dump.find("backtrace:"), std::string::npos);
  EXPECT_NE(dump.find("maps:"), std::string::npos);
  fs::remove_all(dir);
}

// A crash inside malloc leaves its locks held; fork() would wait for them for ever.
TEST(CrashHandler, TheReporterStartsWithoutWhatForkDoesBeforeItForks) {
  const fs::path dir = TempDir("crash-fork");
  const fs::path reported = dir / "reported";
  const fs::path forkMark = dir / "fork-handlers-ran";
  {
    std::ofstream s(dir / "XCrashReport.app");
    s << "#!/bin/sh\ntouch '" << reported.string() << "'\n";
  }
  fs::permissions(dir / "XCrashReport.app", fs::perms::owner_all);
  auto child = StartChild("crash", (dir / "app").string(), forkMark.string());
  ASSERT_TRUE(child);
  int code = 0;
  ASSERT_TRUE(child->WaitForExit(dravik_test::WaitLimitMs(), &code));
  EXPECT_EQ(code, 128 + SIGSEGV);
  for (const auto end = std::chrono::steady_clock::now() + dravik_test::WaitLimit();
       !fs::exists(reported) && std::chrono::steady_clock::now() < end;)
    std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(fs::exists(reported)) << "the reporter still starts";
  EXPECT_FALSE(fs::exists(forkMark)) << "the signal handler ran the process's fork handlers";
  for (const auto& e : fs::directory_iterator(dir / "state" / "dravik")) {
    if (e.path().extension() != ".dmp") continue;
    EXPECT_EQ(fs::status(e.path()).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none)
        << "a dump is the owner's alone";
  }
  fs::remove_all(dir);
}

TEST(CrashHandler, NoDumpMeansNoReport) {
  const fs::path dir = TempDir("nodump");
  const fs::path reported = dir / "reported";
  {
    std::ofstream s(dir / "XCrashReport.app");
    s << "#!/bin/sh\ntouch '" << reported.string() << "'\n";
  }
  fs::permissions(dir / "XCrashReport.app", fs::perms::owner_all);
  // A file name too long for the dump: the dump cannot be created, the reporter exists.
  auto child = StartChild("crash", (dir / std::string(250, 'x')).string());
  ASSERT_TRUE(child);
  int code = 0;
  ASSERT_TRUE(child->WaitForExit(dravik_test::WaitLimitMs(), &code));
  EXPECT_EQ(code, 128 + SIGSEGV);
  std::this_thread::sleep_for(500ms);
  EXPECT_FALSE(fs::exists(reported)) << "the reporter was started for a dump that does not exist";
  fs::remove_all(dir);
}

// The back trace is written without the loader's lock: whoever holds it, the crash still ends
// in a whole dump and an exit.
TEST(CrashHandler, ACrashWhileAnotherThreadHoldsTheLoaderLockStillDumpsAndExits) {
  const struct {
    const char* role;
    const char* holder;
  } cases[] = {{"crash-in-dlopen", "a thread inside a library's constructor"},
               {"crash-in-phdr", "a thread inside dl_iterate_phdr's callback"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.holder);
    const fs::path dir = TempDir("crash-loader");
    const fs::path module = dir / "app";
    auto child = StartChild(c.role, module.string());
    ASSERT_TRUE(child);
    int code = 0;
    const bool exited = child->WaitForExit(dravik_test::WaitLimitMs(), &code);
    if (!exited) child->Terminate();
    ASSERT_TRUE(exited) << "the crash handler hung";
    EXPECT_EQ(code, 128 + SIGSEGV);
    std::string dump;
    for (const auto& e : fs::directory_iterator(dir / "state" / "dravik"))
      if (e.path().extension() == ".dmp") dump = ReadFile(e.path());
    const size_t trace = dump.find("backtrace:\n");
    ASSERT_NE(trace, std::string::npos) << dump.substr(0, 300);
    EXPECT_EQ(dump.compare(trace + 11, 4, "#0 0"), 0) << "no frame after the header: " << dump.substr(trace, 200);
    EXPECT_NE(dump.find("\nmaps:\n", trace), std::string::npos) << "the dump stops before the memory map";
    fs::remove_all(dir);
  }
}

// What a reporter writes into the pipe fd until it closes it; empty when none wrote within
// the shared wait limit.
std::string ReadReport(int fd) {
  std::string text;
  pollfd p{fd, POLLIN, 0};
  // Before a writer opens it the pipe reports nothing; after the last writer goes, POLLHUP.
  while (::poll(&p, 1, dravik_test::WaitLimitMs()) > 0) {
    char buf[512];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) text.append(buf, static_cast<size_t>(n));
    else if (n == 0 || !(p.revents & POLLIN)) break;
  }
  return text;
}

// Starts the child in `role` with a reporter beside its module in dir, waits for it to die of
// SIGSEGV and for the reporter to be handed the dump, and gives the dump's text. The program's
// own signal stacks serve, not the sanitizer's.
void CrashAndReadDump(const char* role, const fs::path& dir, std::string* dump) {
  const fs::path reported = dir / "reported";
  {
    std::ofstream s(dir / "XCrashReport.app");
    s << "#!/bin/sh\nprintf '%s' \"$1\" > '" << reported.string() << "'\n";
  }
  fs::permissions(dir / "XCrashReport.app", fs::perms::owner_all);
  // The reporter writes into a pipe: the test waits for what it writes, not for a time.
  ASSERT_EQ(::mkfifo(reported.c_str(), 0600), 0);
  const int reportFd = ::open(reported.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reportFd, 0);
  const std::string sanitizer = Env("ASAN_OPTIONS");
  ::setenv("ASAN_OPTIONS", (sanitizer + (sanitizer.empty() ? "" : ":") + "use_sigaltstack=0").c_str(), 1);
  auto child = StartChild(role, (dir / "app").string());
  ::setenv("ASAN_OPTIONS", sanitizer.c_str(), 1);
  if (!child) ::close(reportFd);
  ASSERT_TRUE(child);
  int code = 0;
  const bool exited = child->WaitForExit(dravik_test::WaitLimitMs(), &code);
  if (!exited) child->Terminate();
  const std::string report = exited ? ReadReport(reportFd) : std::string();
  ::close(reportFd);
  ASSERT_TRUE(exited) << "the crash did not end the process, or its handler hung";
  EXPECT_EQ(code, 128 + SIGSEGV);
  ASSERT_FALSE(report.empty()) << "no report was started";
  *dump = ReadFile(report);
  ASSERT_EQ(dump->rfind("DRAVIK CRASH DUMP 1\nsignal: 11 (SIGSEGV)\n", 0), 0u) << dump->substr(0, 200);
}

// Signal stacks are per thread: an overflow on a thread without one of its own has nowhere to
// run the handler, and the process died with no dump and no report.
TEST(CrashHandler, AStackOverflowOnAWorkerThreadLeavesADumpAndAReport) {
  const fs::path dir = TempDir("overflow");
  const RemovedAtEnd removeDir{dir};
  std::string dump;
  ASSERT_NO_FATAL_FAILURE(CrashAndReadDump("overflow-worker", dir, &dump));
  const size_t pid = dump.find("\npid: "), thread = dump.find("\nthread: ");
  ASSERT_NE(pid, std::string::npos);
  ASSERT_NE(thread, std::string::npos);
  EXPECT_NE(dump.substr(pid + 6, dump.find('\n', pid + 1) - pid - 6),
            dump.substr(thread + 9, dump.find('\n', thread + 1) - thread - 9))
      << "the dump was written by the worker that overflowed";
  EXPECT_NE(dump.find("\nmaps:\n"), std::string::npos);
}

// A jump to an unmapped address left the unwinder reading code where there is none: the fault
// inside the handler ended the process with the dump cut after "backtrace:" and no report. A call
// through a null pointer was traced no further than the signal frame, without its caller.
TEST(CrashHandler, AJumpToAnUnmappedAddressLeavesAWholeDumpAndAReport) {
  const struct {
    const char* role;
    bool tracesTheCaller;  // the caller's return address is on the stack
  } cases[] = {{"wild-call", true}, {"smashed-return", false}, {"wild-call-worker", true}, {"null-call", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.role);
    const fs::path dir = TempDir(c.role);
    const RemovedAtEnd removeDir{dir};
    std::string dump;
    ASSERT_NO_FATAL_FAILURE(CrashAndReadDump(c.role, dir, &dump));
    const size_t address = dump.find("\naddress: 0x");
    ASSERT_NE(address, std::string::npos);
    const std::string pc = dump.substr(address + 10, dump.find('\n', address + 1) - address - 10);
    const size_t registers = dump.find("\nregisters:\n"), trace = dump.find("\nbacktrace:\n"),
                 maps = dump.find("\nmaps:\n");
    ASSERT_NE(registers, std::string::npos) << dump.substr(0, 400);
    ASSERT_NE(trace, std::string::npos) << dump.substr(0, 400);
    EXPECT_NE(dump.substr(registers, trace - registers).find(" " + pc + "\n"), std::string::npos)
        << "the program counter is not among the registers: " << dump.substr(registers, trace - registers);
    EXPECT_EQ(dump.compare(trace + 12, 4, "#0 0"), 0) << dump.substr(trace, 300);
    ASSERT_NE(maps, std::string::npos) << "the dump stops inside the back trace: " << dump.substr(trace, 2000);
    EXPECT_NE(dump.find(" " + Self() + "\n", maps), std::string::npos) << "the memory map lacks the program";
    EXPECT_EQ(dump.substr(dump.size() - std::min<size_t>(dump.size(), 12)), "end of dump\n");
    if (c.tracesTheCaller) {
      // The frame at the wild address, then its caller in the program.
      const size_t wild = dump.find(" " + pc + "\n#", trace);
      ASSERT_NE(wild, std::string::npos) << dump.substr(trace, maps - trace);
      const size_t next = dump.find('\n', wild + 1) + 1;
      const std::string caller = dump.substr(next, dump.find('\n', next) - next);
      EXPECT_NE(caller.find(" " + (dir / "app").string() + "+0x"), std::string::npos) << caller;
    }
  }
}

TEST(CrashHandler, DumpsGoToTheStateFolderAndTheReporterIsBesideTheExecutable) {
  EXPECT_EQ(CrashDumpPath("/home/ann/.local/state/dravik", "/opt/app/run", 2021, 11, 15, 9, 5, 7),
            "/home/ann/.local/state/dravik/run_20211115_090507.dmp");
  EXPECT_EQ(CrashReporterPath("/opt/app/run"), "/opt/app/XCrashReport.app");
  EXPECT_EQ(CrashReporterPath("/opt/my app/run"), "/opt/my app/XCrashReport.app");
}

}  // namespace
