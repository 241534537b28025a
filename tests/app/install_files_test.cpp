// The program itself, started from a program folder of the test's own, with something that is no
// file (a FIFO, a folder, a socket, /dev/zero), a file too large or a damaged one in place of a
// file it was installed with, or of one of the user's: it neither hangs nor crashes. A file of the
// installation is told once, in the log and on the standard error, and the start ends with
// status 1; one of the user's is told as a closed home is, and the program runs on.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "AppTestEnv.h"
#include "base/FileUtil.h"
#include "ctrls/XTipsWnd.h"
#include "platform/kit/Text.h"
#include "tests/support/Spawn.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;

// What stands in a file's place.
enum class Thing { kFifo, kFolder, kSocket, kZero, kOversize, kDamaged };

const char* Name(Thing t) {
  switch (t) {
    case Thing::kFifo: return "a FIFO";
    case Thing::kFolder: return "a folder";
    case Thing::kSocket: return "a socket";
    case Thing::kZero: return "/dev/zero";
    case Thing::kOversize: return "a 2 GB file";
    case Thing::kDamaged: return "a damaged file";
  }
  return "";
}

// What the refusal says of it.
const char* Told(Thing t) {
  switch (t) {
    case Thing::kFifo: return "is a FIFO";
    case Thing::kFolder: return "is a folder";
    case Thing::kSocket: return "is a socket";
    case Thing::kZero: return "is a device";
    case Thing::kOversize: return "more than a file of its kind may hold";
    case Thing::kDamaged: return "is ";
  }
  return "";
}

// Puts the thing in path's place (the file or link there goes); a socket is left bound by an
// open descriptor, returned (else -1).
int PutInPlace(const fs::path& path, Thing t) {
  std::error_code ec;
  fs::remove(path, ec);
  fs::create_directories(path.parent_path(), ec);
  switch (t) {
    case Thing::kFifo: ::mkfifo(path.c_str(), 0600); break;
    case Thing::kFolder: fs::create_directory(path); break;
    case Thing::kZero: fs::create_symlink("/dev/zero", path); break;
    case Thing::kOversize:
      std::ofstream(path).put('<');
      fs::resize_file(path, uintmax_t{2} << 30);  // a hole: no disk taken
      break;
    case Thing::kDamaged: std::ofstream(path) << "<language><item src=\"x\">"; break;
    case Thing::kSocket: {
      // Bound at a short name (a socket's name has room for 107 bytes), then moved in place.
      const std::string shortName = "/tmp/dravik-socket-" + std::to_string(::getpid());
      ::unlink(shortName.c_str());
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::strncpy(addr.sun_path, shortName.c_str(), sizeof(addr.sun_path) - 1);
      if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 1) != 0 ||
          ::rename(shortName.c_str(), path.c_str()) != 0) {
        ADD_FAILURE() << "no socket at " << path << ": " << std::strerror(errno);
        ::close(fd);
        return -1;
      }
      return fd;
    }
  }
  return -1;
}

std::string EndOf(int status) {
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("killed by ") + ::strsignal(WTERMSIG(status));
  return "status " + std::to_string(status);
}

class InstallFiles : public AppEnv {
 protected:
  void SetUp() override {
    AppEnv::SetUp();
    // The installation is the test's own copy, to put things in its files' places.
    for (const char* part : {"theme", "skin"}) {
      fs::remove(folder_ / part);
      fs::copy(fs::path(DRAVIK_SOURCE_DIR) / part, folder_ / part, fs::copy_options::recursive);
    }
    fs::remove(folder_ / "formulasys.dat");
    fs::copy_file(fs::path(DRAVIK_BINARY_DIR) / "formulasys.dat", folder_ / "formulasys.dat");
    fs::create_directory_symlink(fs::path(DRAVIK_SOURCE_DIR) / "html", folder_ / "html");
    std::error_code ec;
    fs::create_hard_link(DRAVIK_PROGRAM, folder_ / "dravik", ec);
    if (ec) fs::copy_file(DRAVIK_PROGRAM, folder_ / "dravik", ec);
    ASSERT_FALSE(ec) << ec.message();
  }

  // Starts the program; its pid, with a descriptor that says when it ended in *ended.
  pid_t StartProgram(int* ended) {
    std::vector<std::string> env = ProgramCopyEnvironment(folder_);
    std::vector<char*> envp;
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string path = (folder_ / "dravik").string();
    char* argv[] = {path.data(), nullptr};
    const std::string output = Output().string();
    fs::remove(Output());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    test::WithFreshSessionSignals(&attributes);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed) return -1;
    *ended = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    return pid;
  }

  // Waits for the end (killing a program that outlives the wait limit); its status, or -1.
  static int WaitForEnd(pid_t pid, int ended) {
    pollfd p{ended, POLLIN, 0};
    const bool over = ended >= 0 && ::poll(&p, 1, static_cast<int>(dravik_test::WaitLimit().count())) == 1;
    if (!over) ::kill(pid, SIGKILL);
    if (ended >= 0) ::close(ended);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return over ? status : -1;
  }

  // What the program said: its standard output and error, and its log files.
  std::string Said() const {
    std::string all = ReadFileToString(Output().string());
    std::error_code ec;
    for (fs::directory_iterator it(StateDir() / "log", ec), end; !ec && it != end; it.increment(ec))
      if (it->is_regular_file()) all += ReadFileToString(it->path().string());
    return all;
  }

  // Waits until the program has said `text` (looked for again at each of its moments) or ended.
  bool WaitUntilSaid(const std::string& text, int ended) const {
    const auto until = std::chrono::steady_clock::now() + dravik_test::WaitLimit();
    while (Said().find(text) == std::string::npos) {
      pollfd p{ended, POLLIN, 0};
      if (std::chrono::steady_clock::now() > until || ::poll(&p, 1, 20) != 0) return Said().find(text) != std::string::npos;
    }
    return true;
  }

  // Crash dumps the program left.
  int Dumps() const {
    int n = 0;
    std::error_code ec;
    for (fs::directory_iterator it(StateDir(), ec), end; !ec && it != end; it.increment(ec))
      n += it->path().extension() == ".dmp";
    return n;
  }

  fs::path Output() const { return folder_ / "program.out"; }
};

// Every file of the installation that the start reads, and the layouts it reads later (a
// torn-off tab's window): each thing in its place ends the start at once, told.
TEST_F(InstallFiles, AnInstalledFileThatIsNoFileEndsTheStartToldWithStatusOne) {
  const struct {
    const char* file;
    std::vector<Thing> things;
  } files[] = {
      {"formulasys.dat", {Thing::kFifo, Thing::kFolder, Thing::kZero, Thing::kOversize, Thing::kDamaged}},
      {"theme/default/layout/app/main.xml", {Thing::kFifo, Thing::kFolder, Thing::kSocket, Thing::kZero, Thing::kOversize}},
      {"theme/default/layout/web_browser_wnd.xml", {Thing::kFifo, Thing::kFolder}},
      {"theme/default/lang/en.xml", {Thing::kFifo, Thing::kZero, Thing::kDamaged}},
      {"theme/default/uires.idx", {Thing::kFifo, Thing::kDamaged}},
      {"skin/colortable.xml", {Thing::kFifo, Thing::kFolder, Thing::kOversize, Thing::kDamaged}},
      {"logger.cfg", {Thing::kFifo, Thing::kZero}},
      {"server.ini", {Thing::kFifo, Thing::kFolder}},
  };
  for (const auto& f : files) {
    const fs::path path = folder_ / f.file;
    const std::string saved = ReadFileToString(path.string());
    for (const Thing thing : f.things) {
      SCOPED_TRACE(std::string(f.file) + " as " + Name(thing));
      const int socket = PutInPlace(path, thing);
      int ended = -1;
      const pid_t pid = StartProgram(&ended);
      ASSERT_GT(pid, 0);
      const int status = WaitForEnd(pid, ended);
      if (socket >= 0) ::close(socket);
      const std::string said = Said();
      ASSERT_NE(status, -1) << "the program hangs:\n" << said;
      EXPECT_EQ(EndOf(status), "exit 1") << said;
      const std::string told = "install: " + path.string() + " ";
      const size_t first = said.find(told);
      ASSERT_NE(first, std::string::npos) << "not told:\n" << said;
      const std::string line = said.substr(first, said.find('\n', first) - first);
      EXPECT_NE(line.find(Told(thing)), std::string::npos) << line;
      // Once on the standard error ("dravik: install: ..."), once in the log.
      const std::string out = ReadFileToString(Output().string());
      EXPECT_NE(out.find(told), std::string::npos) << "not on the standard error:\n" << out;
      EXPECT_EQ(out.find(told), out.rfind(told)) << "told more than once:\n" << out;
      EXPECT_EQ(Dumps(), 0) << "a crash dump";
      fs::remove_all(path);
      if (!saved.empty()) std::ofstream(path, std::ios::binary) << saved;
      if (f.file == std::string("server.ini")) WriteServerIni(saved);
      fs::remove_all(StateDir() / "log");
    }
  }
}

std::string DayLog() {
  char day[16];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  std::strftime(day, sizeof day, "%Y%m%d", &local);
  return std::string("Dravik_") + day + ".log";
}

// The user's files: the program starts, says what stands in the file's place, and ends as asked
// (TERM) with status 0.
TEST_F(InstallFiles, AUserFileThatIsNoFileIsToldAndTheProgramRunsOn) {
  const struct {
    const char* name;
    fs::path path;
    Thing thing;
    std::string told;  // what the program says of it
  } cases[] = {
      {"the settings as a FIFO", ConfigDir() / "Dravik.cfg", Thing::kFifo, "user files: " + (ConfigDir() / "Dravik.cfg").string() + " is a FIFO"},
      {"the settings as a folder", ConfigDir() / "Dravik.cfg", Thing::kFolder, "user files: " + (ConfigDir() / "Dravik.cfg").string() + " is a folder"},
      {"the settings as /dev/zero", ConfigDir() / "Dravik.cfg", Thing::kZero, "user files: " + (ConfigDir() / "Dravik.cfg").string() + " is a device"},
      {"the registry as a FIFO", ConfigDir() / "registry.ini", Thing::kFifo, "user files: " + (ConfigDir() / "registry.ini").string() + " is a FIFO"},
      {"the registry as /dev/zero", ConfigDir() / "registry.ini", Thing::kZero, "user files: " + (ConfigDir() / "registry.ini").string() + " is a device"},
      {"today's log as a FIFO", StateDir() / "log" / DayLog(), Thing::kFifo, "(is a FIFO); the log goes to the standard error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PutInPlace(c.path, c.thing);
    int ended = -1;
    const pid_t pid = StartProgram(&ended);
    ASSERT_GT(pid, 0);
    const bool told = WaitUntilSaid(c.told, ended);
    ::kill(pid, SIGTERM);
    const int status = WaitForEnd(pid, ended);
    const std::string said = Said();
    EXPECT_TRUE(told) << said;
    ASSERT_NE(status, -1) << "the program does not end:\n" << said;
    EXPECT_EQ(EndOf(status), "exit 0") << said;
    EXPECT_EQ(said.find("install: "), std::string::npos) << said;
    EXPECT_EQ(Dumps(), 0) << "a crash dump";
    std::error_code ec;
    fs::remove_all(c.path, ec);
    fs::remove_all(StateDir() / "log", ec);
  }
}

// In the program's own window: something in the settings' or the registry's place is told at
// the start as a home closed to the trader is, naming the file, once.
TEST_F(InstallFiles, SomethingInTheSettingsPlaceIsToldOnScreenAsAClosedHomeIs) {
  const struct {
    const char* name;
    fs::path path;
    Thing thing;
  } cases[] = {
      {"the settings as a FIFO", ConfigDir() / "Dravik.cfg", Thing::kFifo},
      {"the settings as /dev/zero", ConfigDir() / "Dravik.cfg", Thing::kZero},
      {"the registry as a folder", ConfigDir() / "registry.ini", Thing::kFolder},
  };
  win::SetRegistryFolderForTesting(ConfigDir().string());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PutInPlace(c.path, c.thing);
    std::vector<std::wstring> titles, bodies;
    bool quit = false;
    {
      CDravikApp& app = NewApp();
      ASSERT_EQ(Start(app), 1);
      const win::HWND hwnd = app.GetMainWnd()->GetHwnd();
      // The notices stand by the time the sign-in asks: the trader's first sight.
      WhenSignInOpens([&](XLoginDlg& dlg) {
        for (kit::SHostWnd* h : kit::SApplication::Get().Hosts())
          if (auto* tips = dynamic_cast<XTipsWnd*>(h); tips && tips->GetHwnd() && win::IsWindowVisible(tips->GetHwnd())) {
            titles.push_back(tips->FindChildByName("msgTitle")->GetWindowText());
            bodies.push_back(tips->FindChildByName("msgContent")->GetWindowText());
          }
        driver_->Click(dlg.FindChildByName("bt_close"));
      });
      driver_->PumpUntilIdle();
      quit = PumpUntil([&] { return !win::IsWindow(hwnd); });
      app.ExitInstance();
      apps_.clear();
    }
    EXPECT_TRUE(quit) << "closing the sign-in dialog quits";
    ASSERT_EQ(titles.size(), 1u) << "not told once";
    EXPECT_EQ(titles[0], L"Settings cannot be saved");
    EXPECT_NE(bodies[0].find(kit::Utf8ToW(c.path.string())), std::wstring::npos) << kit::WToUtf8(bodies[0]);
    std::error_code ec;
    fs::remove_all(c.path, ec);
  }
}

}  // namespace
}  // namespace apptest
