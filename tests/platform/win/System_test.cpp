#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/win/System.h"
#include "platform/win/UserFolders.h"
#include "tests/support/FileCuts.h"
#include "tests/support/WithoutRootPowers.h"
#include "tests/support/WaitLimit.h"

using namespace win;
namespace fs = std::filesystem;

extern char** environ;

namespace {

// ---- a user without a home folder, in a process of its own --------------------------------------

constexpr uid_t kHomeless = 54321;  // no account names it
constexpr uid_t kNobody = 65534;

// Makes the configuration folder and writes the registry there; prints the folder, whether the
// write succeeded and the warning, a line each.
int HomelessChild() {
  const std::string folder = CreateUserFolder(UserFolder::kConfig);
  const bool written = RegSetValue("Key", "name", "value");
  std::printf("%s\n%d\n%s\n", folder.c_str(), written ? 1 : 0, UserFolderWarning().c_str());
  std::fflush(stdout);
  return 0;
}

[[maybe_unused]] const bool gHomelessRole = [] {
  if (std::getenv("DRAVIK_HOMELESS_CHILD")) ::_exit(HomelessChild());
  return false;
}();

fs::path FreshTempDir(const std::string& tag) {
  fs::path dir = fs::temp_directory_path() / ("dravik-win-" + tag + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

TEST(Registry, ValuesRoundTripAcrossKeysAndSurviveAwkwardCharacters) {
  const fs::path dir = FreshTempDir("reg");
  SetRegistryFolderForTesting(dir.string());
  const std::string key = "Software\\Talvo Capital\\Dravik Speed";
  std::string value;
  EXPECT_FALSE(RegGetValue(key, "GID", &value)) << "nothing stored yet";
  ASSERT_TRUE(RegSetValue(key, "GID", "0123456789ABCDEF0123456789ABCDEF"));
  ASSERT_TRUE(RegSetValue(key, "odd", "a=b\\c\nline2 [x]"));
  ASSERT_TRUE(RegSetValue("Other", "GID", "x"));
  ASSERT_TRUE(RegGetValue(key, "GID", &value));
  EXPECT_EQ(value, "0123456789ABCDEF0123456789ABCDEF");
  ASSERT_TRUE(RegGetValue(key, "odd", &value));
  EXPECT_EQ(value, "a=b\\c\nline2 [x]");
  ASSERT_TRUE(RegSetValue(key, "GID", "replaced"));
  ASSERT_TRUE(RegGetValue(key, "GID", &value));
  EXPECT_EQ(value, "replaced");
  ASSERT_TRUE(RegGetValue("Other", "GID", &value));
  EXPECT_EQ(value, "x");
  EXPECT_FALSE(RegGetValue(key, "missing", &value));
  EXPECT_TRUE(fs::exists(dir / "registry.ini"));
  SetRegistryFolderForTesting("");
  fs::remove_all(dir);
}

TEST(Registry, AnUnwritableFolderFailsCleanly) {
  SetRegistryFolderForTesting("/proc/no-such-place");
  EXPECT_FALSE(RegSetValue("k", "n", "v"));
  std::string value = "kept";
  EXPECT_FALSE(RegGetValue("k", "n", &value));
  EXPECT_EQ(value, "kept");
  SetRegistryFolderForTesting("");
}

// A power cut at any moment of a write leaves the registry as it was or as written, whole: an
// empty or missing one gives the machine a new identity at the next start. Once the write has
// answered, a cut keeps it.
TEST(Registry, APowerCutLeavesTheOldValuesOrTheNewNeverLess) {
  const struct {
    const char* name;
    const char* folder;  // made by the write when not ""
    const char* before;  // the registry file's text, null: none yet
  } cases[] = {
      {"the first value", "", nullptr},
      {"the first value, in a folder of its own", "config/dravik", nullptr},
      {"a value beside others", "", "[Software\\Dravik]\nGID=0123456789ABCDEF\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = FreshTempDir("regcut");
    SetRegistryFolderForTesting((dir / c.folder).string());
    const std::string path = GetRegistryPath();
    std::map<std::string, std::string> before;
    if (c.before) {
      std::ofstream(path) << c.before;
      before[path] = c.before;
    }
    filecuts::Recorder disk({dir.string()}, before);
    {
      filecuts::Recorder::Watch watch(&disk);
      ASSERT_TRUE(RegSetValue("Software\\Dravik", "proxy", "on"));
    }
    std::ifstream in(path);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const std::string& fault : disk.ReplaceFaults(path, c.before ? std::optional<std::string>(c.before) : std::nullopt, written))
      ADD_FAILURE() << fault;
    SetRegistryFolderForTesting("");
    fs::remove_all(dir);
  }
}

// A write killed half-way leaves its temporary beside the target; the next start clears the
// ones whose writer is gone and nothing else.
TEST(StaleTemporaries, OnlyTheDeadWritersTemporariesGo) {
  const fs::path dir = FreshTempDir("stale");
  long pidMax = 4194304;
  std::ifstream("/proc/sys/kernel/pid_max") >> pidMax;
  const std::string dead = std::to_string(pidMax + 1);  // no process has this id
  const std::string self = std::to_string(::getpid());
  struct Case {
    const char* name;
    std::string file;
    bool stays;
  } cases[] = {
      {"settings write of a killed copy", "Dravik.cfg.tmp" + dead + "_3", false},
      {"registry write of a killed copy", "registry.ini.tmp" + dead, false},
      {"nested cache file", "cache/code.json.tmp" + dead + "_0", false},
      {"three folders down", "UserData/123/drawtool/key_draw_index.idx.tmp" + dead + "_7", false},
      {"four folders down: out of reach", "a/b/c/d/x.tmp" + dead + "_1", true},
      {"this process's own", "Dravik.cfg.tmp" + self + "_1", true},
      {"a running process's", "Dravik.cfg.tmp1_1", true},
      {"not a temporary", "Dravik.cfg", true},
      {"bare .tmp", "notes.tmp", true},
      {"letters after .tmp", "notes.tmpfile", true},
      {"no counter after the underscore", "notes.tmp" + dead + "_", true},
  };
  for (const Case& c : cases) {
    fs::create_directories((dir / c.file).parent_path());
    std::ofstream(dir / c.file) << "half";
  }
  fs::create_directories(dir / ("folder.tmp" + dead));  // a folder is never removed
  EXPECT_EQ(RemoveStaleTemporaries(dir.string(), 4), 4);
  for (const Case& c : cases) EXPECT_EQ(fs::exists(dir / c.file), c.stays) << c.name;
  EXPECT_TRUE(fs::is_directory(dir / ("folder.tmp" + dead)));
  fs::remove_all(dir);
}

TEST(ModulePath, IsTheRunningExecutableUnlessOverridden) {
  const std::string real = GetModulePath();
  ASSERT_FALSE(real.empty());
  EXPECT_TRUE(fs::exists(real));
  EXPECT_EQ(fs::path(real).filename(), "platform_win_tests");
  SetModulePathForTesting("/opt/dravik app/dravik");
  EXPECT_EQ(GetModulePath(), "/opt/dravik app/dravik");
  EXPECT_EQ(GetModuleDir(), "/opt/dravik app");
  SetModulePathForTesting("");
  EXPECT_EQ(GetModulePath(), real);
}

// The user's folders follow the base directories: a variable that is set to an absolute path
// names the folder; one unset, empty or relative leaves the default under the home folder.
TEST(UserFolders, TheBaseDirectoriesNameThemAndTheirDefaultsLieUnderHome) {
  const char* const names[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"};
  std::vector<std::optional<std::string>> saved;
  for (const char* n : names) saved.push_back(std::getenv(n) ? std::optional<std::string>(std::getenv(n)) : std::nullopt);
  ::setenv("HOME", "/home/ann", 1);
  const struct {
    UserFolder folder;
    const char* variable;
    const char* value;  // null: unset
    const char* expected;
  } cases[] = {
      {UserFolder::kConfig, "XDG_CONFIG_HOME", nullptr, "/home/ann/.config/dravik"},
      {UserFolder::kConfig, "XDG_CONFIG_HOME", "/etc/ann", "/etc/ann/dravik"},
      {UserFolder::kConfig, "XDG_CONFIG_HOME", "", "/home/ann/.config/dravik"},
      {UserFolder::kConfig, "XDG_CONFIG_HOME", "relative/conf", "/home/ann/.config/dravik"},
      {UserFolder::kData, "XDG_DATA_HOME", nullptr, "/home/ann/.local/share/dravik"},
      {UserFolder::kData, "XDG_DATA_HOME", "/data/ann", "/data/ann/dravik"},
      {UserFolder::kCache, "XDG_CACHE_HOME", nullptr, "/home/ann/.cache/dravik"},
      {UserFolder::kCache, "XDG_CACHE_HOME", "/var/cache/ann", "/var/cache/ann/dravik"},
      {UserFolder::kState, "XDG_STATE_HOME", nullptr, "/home/ann/.local/state/dravik"},
      {UserFolder::kState, "XDG_STATE_HOME", "/state/ann", "/state/ann/dravik"},
  };
  for (const auto& c : cases) {
    if (c.value) ::setenv(c.variable, c.value, 1);
    else ::unsetenv(c.variable);
    EXPECT_EQ(GetUserFolder(c.folder), c.expected) << c.variable << "=" << (c.value ? c.value : "(unset)");
  }
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(GetRegistryPath(), "/home/ann/.config/dravik/registry.ini") << "the registry is a setting";

  // Made on demand, the program's folder for its user alone.
  const fs::path dir = FreshTempDir("userfolders");
  ::setenv("XDG_STATE_HOME", (dir / "deep" / "state").c_str(), 1);
  EXPECT_EQ(CreateUserFolder(UserFolder::kState), (dir / "deep" / "state" / "dravik").string());
  struct stat st{};
  ASSERT_EQ(::stat((dir / "deep" / "state" / "dravik").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ::setenv("XDG_STATE_HOME", "/proc/no-such-place", 1);
  EXPECT_EQ(CreateUserFolder(UserFolder::kState), "") << "a folder that cannot be made";
  // The registry, written first at every start, makes the configuration folder so too.
  ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  ASSERT_TRUE(RegSetValue("Key", "name", "value"));
  ASSERT_EQ(::stat((dir / "config" / "dravik").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  for (size_t i = 0; i < std::size(names); ++i) {
    if (saved[i]) ::setenv(names[i], saved[i]->c_str(), 1);
    else ::unsetenv(names[i]);
  }
  fs::remove_all(dir);
}

// A folder the user may not write: another user's, open to read (as root's own 0755 folders are
// to everyone else), or, for a test not run as root, the user's own without write permission.
void MakeClosedFolder(const fs::path& path) {
  ::mkdir(path.c_str(), 0755);
  if (::geteuid() == 0) EXPECT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
  else ::chmod(path.c_str(), 0555);
}

// A home the user may not write, or one that is not there under such a folder, keeps nothing:
// the folder is refused, with what stood in the way for the log, rather than answered as made.
TEST(UserFolders, AFolderTheUserMayNotWriteIsRefusedWithWhatStoodInTheWay) {
  const char* const names[] = {"HOME", "XDG_CONFIG_HOME"};
  std::vector<std::optional<std::string>> saved;
  for (const char* n : names) saved.push_back(std::getenv(n) ? std::optional<std::string>(std::getenv(n)) : std::nullopt);
  const fs::path dir = FreshTempDir("closedhome");
  MakeClosedFolder(dir / "closed");
  fs::create_directories(dir / "open" / ".config" / "dravik");
  fs::create_directories(dir / "mine" / ".config");
  MakeClosedFolder(dir / "mine" / ".config" / "dravik");
  const struct {
    const char* name;
    fs::path home;
    bool made;
  } cases[] = {
      {"a folder of another user", dir / "closed", false},
      {"a home that is not there", dir / "closed" / "ann", false},
      {"the program's folder closed to the user", dir / "mine", false},
      {"a home of the user's own", dir / "open", true},
  };
  ::unsetenv("XDG_CONFIG_HOME");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::setenv("HOME", c.home.c_str(), 1);
    std::string why = "(not set)";
    std::string folder;
    {
      dravik_test::WithoutRootPowers user;
      ASSERT_TRUE(user.Ok());
      folder = CreateUserFolder(UserFolder::kConfig, &why);
    }
    if (c.made) {
      EXPECT_EQ(folder, (c.home / ".config" / "dravik").string());
      EXPECT_EQ(why, "(not set)");
    } else {
      EXPECT_EQ(folder, "") << "a folder the user may not write is answered as made";
      EXPECT_NE(why.find("ermission denied"), std::string::npos) << "what stood in the way is not said: " << why;
    }
    EXPECT_EQ(GetUserFolder(UserFolder::kConfig), (c.home / ".config" / "dravik").string()) << "where it was tried";
  }
  for (size_t i = 0; i < std::size(names); ++i) {
    if (saved[i]) ::setenv(names[i], saved[i]->c_str(), 1);
    else ::unsetenv(names[i]);
  }
  ::chmod((dir / "closed").c_str(), 0755);
  ::chmod((dir / "mine" / ".config" / "dravik").c_str(), 0755);
  fs::remove_all(dir);
}

struct Homeless {
  bool ran = false;
  std::string folder;
  bool written = false;
  std::string warning;
};

// This test program as a user without a home folder (no HOME, no account), its temporary
// folder `tmp`.
Homeless RunHomeless(const fs::path& program, const fs::path& tmp) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    if (v.rfind("HOME=", 0) != 0 && v.rfind("XDG_", 0) != 0 && v.rfind("TMPDIR=", 0) != 0 &&
        v.rfind("ASAN_OPTIONS=", 0) != 0)
      env.push_back(v);
  }
  env.push_back("TMPDIR=" + tmp.string());
  env.push_back("DRAVIK_HOMELESS_CHILD=1");
  env.push_back("ASAN_OPTIONS=detect_leaks=0");
  std::vector<char*> envp;
  for (std::string& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string self = program.string();
  char* argv[] = {self.data(), nullptr};
  int out[2];
  Homeless h;
  if (::pipe2(out, O_CLOEXEC) != 0) return h;
  const pid_t pid = ::fork();
  if (pid == 0) {
    // System calls only: forked from a process with threads.
    if (::dup2(out[1], 1) < 0 || ::setgroups(0, nullptr) != 0 || ::setresgid(kHomeless, kHomeless, kHomeless) != 0 ||
        ::setresuid(kHomeless, kHomeless, kHomeless) != 0)
      ::_exit(126);
    ::execve(self.c_str(), argv, envp.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string text;
  char buf[512];
  for (ssize_t got; (got = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(got));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::istringstream lines(text);
  std::string written;
  h.ran = pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 && std::getline(lines, h.folder) &&
          std::getline(lines, written);
  std::getline(lines, h.warning);
  h.written = written == "1";
  return h;
}

// Every name under a folder, with its owner and mode.
std::map<std::string, std::string> Listing(const fs::path& folder) {
  std::map<std::string, std::string> names;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    struct stat st {};
    ::lstat(it->path().c_str(), &st);
    names[it->path().string()] = std::to_string(st.st_uid) + " " + std::to_string(st.st_mode);
  }
  return names;
}

// Without a home folder the configuration folder's default lies in the temporary folder, where
// any local user may make ".config" first. The program's folder there is used only when it is
// the user's alone, all the way down; else the run keeps its files in a private folder of its
// own and says so, and nothing is made in or through what another user holds.
TEST(UserFolders, WithoutAHomeAFolderAnotherUserCanReachIsNeverUsed) {
  if (::geteuid() != 0 || ::getpwuid(kHomeless) != nullptr) {
    std::printf("not run: needs root, and uid %u without an account\n", static_cast<unsigned>(kHomeless));
    return;
  }
  struct Case {
    const char* name;
    // Makes what lies at "<tmp>/.config" before the program runs; `elsewhere` is a folder of
    // another user outside tmp.
    void (*make)(const fs::path& config, const fs::path& elsewhere);
    bool used;  // the program's folder there is used
  };
  static const Case cases[] = {
      {"nothing there yet", [](const fs::path&, const fs::path&) {}, true},
      {"made by an earlier run",
       [](const fs::path& config, const fs::path&) {
         for (const fs::path& p : {config, config / "dravik"}) {
           ::mkdir(p.c_str(), 0700);
           EXPECT_EQ(::chown(p.c_str(), kHomeless, kHomeless), 0);
         }
       },
       true},
      {"a folder of another user, open to all",
       [](const fs::path& config, const fs::path&) {
         ::mkdir(config.c_str(), 0777);
         ::chmod(config.c_str(), 0777);
         EXPECT_EQ(::chown(config.c_str(), kNobody, kNobody), 0);
       },
       false},
      {"the user's own, open to others",
       [](const fs::path& config, const fs::path&) {
         ::mkdir(config.c_str(), 0777);
         ::chmod(config.c_str(), 0777);
         ::mkdir((config / "dravik").c_str(), 0700);
         EXPECT_EQ(::chown(config.c_str(), kHomeless, kHomeless), 0);
         EXPECT_EQ(::chown((config / "dravik").c_str(), kHomeless, kHomeless), 0);
       },
       false},
      {"a link to another user's folder",
       [](const fs::path& config, const fs::path& elsewhere) {
         EXPECT_EQ(::symlink(elsewhere.c_str(), config.c_str()), 0);
         EXPECT_EQ(::lchown(config.c_str(), kNobody, kNobody), 0);
       },
       false},
      {"a file of another user",
       [](const fs::path& config, const fs::path&) {
         std::ofstream(config) << "x";
         EXPECT_EQ(::chown(config.c_str(), kNobody, kNobody), 0);
       },
       false},
  };
  // The other user must reach the program and the cases whatever folder this checkout lies in
  // (a clone in a folder closed to others is common): both lie in a folder of their own in /tmp.
  char made[] = "/tmp/dravik-homeless-XXXXXX";
  ASSERT_NE(::mkdtemp(made), nullptr);
  const fs::path base = made;
  ::chmod(base.c_str(), 0755);
  const fs::path program = base / "program";
  std::error_code ec;
  fs::copy_file(fs::read_symlink("/proc/self/exe"), program, ec);
  ASSERT_FALSE(ec) << ec.message();
  ::chmod(program.c_str(), 0755);
  struct RemovedAtEnd {
    fs::path dir;
    ~RemovedAtEnd() {
      std::error_code ignored;
      fs::remove_all(dir, ignored);
    }
  } removed{base};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = base / ("case-" + std::to_string(n++));
    ::mkdir(dir.c_str(), 0755);
    const fs::path tmp = dir / "tmp", elsewhere = dir / "elsewhere";
    ::chmod(dir.c_str(), 0755);
    ::mkdir(tmp.c_str(), 01777);
    ::chmod(tmp.c_str(), 01777);
    ::mkdir(elsewhere.c_str(), 0777);
    ::chmod(elsewhere.c_str(), 0777);
    ASSERT_EQ(::chown(elsewhere.c_str(), kNobody, kNobody), 0);
    c.make(tmp / ".config", elsewhere);
    const auto before = Listing(tmp / ".config");
    const auto beforeElsewhere = Listing(elsewhere);

    const Homeless h = RunHomeless(program, tmp);
    ASSERT_TRUE(h.ran) << "the child did not run";
    EXPECT_TRUE(h.written) << "the registry was not written";
    if (c.used) {
      EXPECT_EQ(h.folder, (tmp / ".config" / "dravik").string());
      EXPECT_EQ(h.warning, "");
    } else {
      EXPECT_EQ(h.folder.rfind((tmp / "dravik-config-").string(), 0), 0u) << "used " << h.folder;
      EXPECT_NE(h.warning.find(".config"), std::string::npos) << "the log is not told why: " << h.warning;
      EXPECT_EQ(Listing(tmp / ".config"), before) << "something was made in another user's reach";
      EXPECT_EQ(Listing(elsewhere), beforeElsewhere) << "something was made through the link";
    }
    struct stat st {};
    ASSERT_EQ(::lstat(h.folder.c_str(), &st), 0) << h.folder;
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, kHomeless);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(fs::exists(fs::path(h.folder) / "registry.ini"));
    fs::remove_all(dir);
  }
}

TEST(TimeZone, BiasHasTheWindowsSignAndCountsHalfHoursAndSummerTime) {
  const char* saved = std::getenv("TZ");
  const std::string savedTz = saved ? saved : "";
  struct Case {
    const char* tz;
    int bias;
  };
  // POSIX TZ strings name the offset west of UTC, the same sign as the Windows bias.
  const Case cases[] = {{"UTC0", 0}, {"CST-8", -480}, {"IST-5:30", -330}, {"NST3:30", 210}, {"EST5", 300}};
  for (const Case& c : cases) {
    ::setenv("TZ", c.tz, 1);
    ::tzset();
    EXPECT_EQ(GetTimeZoneBiasMinutes(), c.bias) << c.tz;
  }
  // A zone that is always in summer time (the rule spans the whole year): one hour less.
  ::setenv("TZ", "XST5XDT,J1/0,J365/25", 1);
  ::tzset();
  EXPECT_EQ(GetTimeZoneBiasMinutes(), 240);
  if (saved) {
    ::setenv("TZ", savedTz.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

TEST(DebugOutput, GoesToTheInstalledSinkFromAnyThread) {
  std::mutex m;
  std::vector<std::string> lines;
  auto previous = SetDebugOutputSink([&](const std::string& line) {
    std::lock_guard<std::mutex> lock(m);
    lines.push_back(line);
  });
  OutputDebugStringA("[CTechnique::Calc] start\n");
  std::thread([] { OutputDebugStringA("worker\n"); }).join();
  OutputDebugStringA(nullptr);
  SetDebugOutputSink(previous);
  EXPECT_EQ(lines, (std::vector<std::string>{"[CTechnique::Calc] start\n", "worker\n"}));
}

TEST(DebugOutput, WithNobodyListeningNothingReachesStderr) {
  DebugOutputSink previous = SetDebugOutputSink(nullptr);
  ::unsetenv("DRAVIK_DEBUG_OUTPUT");
  testing::internal::CaptureStderr();
  OutputDebugStringA("XMainWnd:RemoveMessageFilter 0x1\r\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ::setenv("DRAVIK_DEBUG_OUTPUT", "1", 1);
  testing::internal::CaptureStderr();
  OutputDebugStringA("asked for\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "asked for\n");
  ::unsetenv("DRAVIK_DEBUG_OUTPUT");
  SetDebugOutputSink(previous);
}

TEST(ShellOpen, TheUrlIsOneArgumentNeverShellText) {
  const fs::path dir = FreshTempDir("shell");
  const fs::path script = dir / "opener";
  const fs::path out = dir / "args";
  {
    std::ofstream s(script);
    s << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" << out.string() << "'\n";
  }
  fs::permissions(script, fs::perms::owner_all);
  SetShellOpenCommandForTesting(script.string());
  const std::string url = "https://example.test/a?b=1&c=$(touch " + (dir / "pwned").string() + ");d";
  ASSERT_TRUE(ShellExecuteOpen(url));
  SetShellOpenCommandForTesting("");
  std::string got;
  for (const auto end = std::chrono::steady_clock::now() + dravik_test::WaitLimit();
       got.empty() && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out);
    std::getline(in, got);
  }
  EXPECT_EQ(got, "1|" + url + "|");
  EXPECT_FALSE(fs::exists(dir / "pwned"));
  EXPECT_FALSE(ShellExecuteOpen(""));
  fs::remove_all(dir);
}

// A library asked for the session bus launches one when none is named: only what it would
// take for the user's bus counts.
TEST(SessionBus, NamedOnlyByAnAddressOrTheUsersOwnSocket) {
  const fs::path run = FreshTempDir("bus");
  struct Case {
    const char* name;
    const char* address;  // null: unset
    const char* runtimeEntry;  // "socket", "file" or null: none
    bool named;
  };
  const Case cases[] = {
      {"an address", "unix:path=/run/user/1000/bus", nullptr, true},
      {"an empty address and no runtime bus", "", nullptr, false},
      {"nothing at all", nullptr, nullptr, false},
      {"the user's bus socket", nullptr, "socket", true},
      {"a plain file where the socket would be", nullptr, "file", false},
  };
  for (const Case& c : cases) {
    fs::remove(run / "bus");
    if (c.runtimeEntry && std::string(c.runtimeEntry) == "socket") {
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", (run / "bus").c_str());
      ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
      close(fd);
    } else if (c.runtimeEntry) {
      std::ofstream(run / "bus") << "x";
    }
    if (c.address) setenv("DBUS_SESSION_BUS_ADDRESS", c.address, 1);
    else unsetenv("DBUS_SESSION_BUS_ADDRESS");
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    EXPECT_EQ(SessionBusNamed(), c.named) << c.name;
  }
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  unsetenv("XDG_RUNTIME_DIR");
  fs::remove_all(run);
}

TEST(Screen, MetricsComeFromTheBackend) {
  const SIZE s = GetScreenSize();
  const RECT work = GetWorkArea();
  EXPECT_GT(s.cx, 0);
  EXPECT_GT(s.cy, 0);
  EXPECT_LE(work.right, s.cx);
  EXPECT_LE(work.bottom, s.cy);
}

}  // namespace
