// The user's files live in the user's folders: what an earlier run kept beside the program comes
// over once, keeping the permissions it had, also from a program folder the user may not change;
// and a start with a sign-in leaves nothing in the program folder but what was installed there.
#include <linux/capability.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "AppTestEnv.h"
#include "app/UserFiles.h"
#include "base/AppMessages.h"
#include "base/UserDataMgr.h"
#include "platform/win/System.h"
#include "platform/win/UserFolders.h"
#include "tests/support/FileCuts.h"

extern char** environ;

namespace apptest {
namespace {

namespace fs = std::filesystem;

// A test run as root gives up every capability in the child, so that a folder without write
// permission holds for it as for its owner. It stays root's uid: another user could not reach a
// checkout inside a folder only root may enter.
bool DropCapabilities() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
  return ::syscall(SYS_capset, &header, none) == 0;
}

// ---- the take-over in a process of its own ------------------------------------------------------

// Takes over "<folder>/program" into "<folder>/user", without root's powers; writes how many
// names came over to "<folder>/brought".
int TakeOverInChild(const fs::path& folder) {
  if (::geteuid() == 0 && !DropCapabilities()) return 3;
  win::SetRegistryFolderForTesting((folder / "registry").string());
  win::SetUserFoldersForTesting((folder / "user").string());
  const std::vector<std::string> brought =
      TakeOverEarlierFiles((folder / "program").string(), "dravik", UserFiles::Made());
  std::ofstream(folder / "brought") << brought.size();
  return 0;
}

[[maybe_unused]] const bool gChildRole = [] {
  const char* role = std::getenv("DRAVIK_APP_CHILD");
  if (role && std::string(role) == "takeover") ::_exit(TakeOverInChild(std::getenv("DRAVIK_APP_ARG")));
  return false;
}();

// What an earlier run kept beside the program, and where each belongs.
struct Earlier {
  const char* beside;
  const char* folder;  // the user folder, under "<root>/<folder>/dravik"
  const char* as;
  bool ownerOnly;
  bool mine;  // the user folder holds one of its own in the "both present" case
};
const Earlier kEarlier[] = {
    {"Dravik.cfg", "config", "Dravik.cfg", true, true},
    {"Dravik.cfg-journal", "config", "Dravik.cfg-journal", true, false},
    {"Dravik.cfg.damaged-1700000000", "config", "Dravik.cfg.damaged-1700000000", true, false},
    {"UserData/100042/drawtool/key_draw_index.idx", "data", "UserData/100042/drawtool/key_draw_index.idx", false, true},
    {"UserData/100042/drawtool/key_draw_data_EURUSD.draw", "data", "UserData/100042/drawtool/key_draw_data_EURUSD.draw",
     false, false},
    {"cache/code.json", "cache", "code.json", false, false},
    {"cache/areaCode.json", "cache", "areaCode.json", false, false},
    {"avatar/cfg.json", "cache", "avatar/cfg.json", false, false},
    {"log/Dravik_20250101.log", "state", "log/Dravik_20250101.log", false, false},
    {"dump.info", "state", "dump.info", true, false},
    {"dravik_20250101_101010.dmp", "state", "dravik_20250101_101010.dmp", true, false},
};

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

unsigned Mode(const fs::path& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

void Write(const fs::path& path, const std::string& text, unsigned mode) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
  ::chmod(path.c_str(), mode);
}

// Every file under folder, relative to it.
std::set<std::string> FilesUnder(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file()) names.insert(fs::relative(it->path(), folder).string());
  return names;
}

class EarlierFiles : public ::testing::Test {
 protected:
  void TearDown() override {
    SetProgramFolderMode(0755);
    fs::remove_all(folder_);
  }

  fs::path Program() const { return folder_ / "program"; }
  // Every folder of the installation, as an installed copy has them.
  void SetProgramFolderMode(unsigned mode) {
    std::error_code ec;
    ::chmod(Program().c_str(), mode);
    for (fs::recursive_directory_iterator it(Program(), ec), end; !ec && it != end; it.increment(ec))
      if (it->is_directory() && !it->is_symlink()) ::chmod(it->path().c_str(), mode);
  }
  fs::path User(const Earlier& e) const { return folder_ / "user" / e.folder / "dravik" / e.as; }

  void Fresh(const std::string& name) {
    if (!folder_.empty()) TearDown();
    folder_ = teststandin::FreshFolder("earlier-" + name);
    fs::create_directories(Program());
    // What is installed beside the program, which stays.
    Write(Program() / "server.ini", "[server]\n", 0644);
    Write(Program() / "theme" / "default" / "uires.idx", "index", 0644);
  }

  // The take-over as the program runs it at start: in a process of its own, as a user who may
  // not change the program folder when readOnly. Answers how many names came over.
  int TakeOver(bool readOnly) {
    fs::remove(folder_ / "brought");
    SetProgramFolderMode(readOnly ? 0555 : 0755);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.push_back("DRAVIK_APP_CHILD=takeover");
    env.push_back("DRAVIK_APP_ARG=" + folder_.string());
    env.push_back("ASAN_OPTIONS=detect_leaks=0");
    std::vector<char*> envp;
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string arg0 = self;
    char* argv[] = {arg0.data(), nullptr};
    // A program started earlier in this process left it in a folder of its own, since removed:
    // the child starts in the test's folder instead.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder_.c_str());
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    SetProgramFolderMode(0755);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::stoi("0" + Read(folder_ / "brought"));
  }

  fs::path folder_;
};

TEST_F(EarlierFiles, ComeOverOnceToTheUsersFoldersWithTheirPermissions) {
  const struct {
    const char* name;
    bool earlier;   // an earlier run's files beside the program
    bool mine;      // the user folders hold files of their own already
    bool readOnly;  // the program folder may not be changed
  } cases[] = {
      {"first run", false, false, false},
      {"earlier files beside the program", true, false, false},
      {"both present", true, true, false},
      {"read-only program folder", true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh(std::to_string(&c - cases));
    if (c.earlier)
      for (const Earlier& e : kEarlier) Write(Program() / e.beside, std::string("earlier ") + e.beside, e.ownerOnly ? 0600 : 0644);
    if (c.mine)
      for (const Earlier& e : kEarlier)
        if (e.mine) Write(User(e), "mine", 0600);

    const int brought = TakeOver(c.readOnly);
    ASSERT_GE(brought, 0) << "the take-over did not run";
    for (const Earlier& e : kEarlier) {
      SCOPED_TRACE(e.beside);
      // With a settings store of its own, the user folder takes no journal of another one.
      const bool staysOut = c.mine && (e.mine || std::string(e.beside) == "Dravik.cfg-journal");
      if (c.mine && e.mine) {
        EXPECT_EQ(Read(User(e)), "mine") << "the user folder's own file is the one used";
      } else if (c.earlier && !staysOut) {
        EXPECT_EQ(Read(User(e)), std::string("earlier ") + e.beside);
        EXPECT_EQ(Mode(User(e)), e.ownerOnly ? 0600u : 0644u) << "the permissions come along";
      } else {
        EXPECT_FALSE(fs::exists(User(e)));
      }
      const bool leftBeside = c.earlier && (c.readOnly || staysOut);
      EXPECT_EQ(fs::exists(Program() / e.beside), leftBeside);
    }
    // The folders it made are the user's alone (one the user had is left as it was).
    for (const char* folder : {"cache", "state", c.mine ? nullptr : "config", c.mine ? nullptr : "data"})
      if (folder) {
        EXPECT_EQ(Mode(folder_ / "user" / folder / "dravik"), 0700u) << folder;
      }
    std::set<std::string> installed = {"server.ini", "theme/default/uires.idx"};
    if (c.earlier && (c.readOnly || c.mine)) installed = FilesUnder(Program());
    EXPECT_EQ(FilesUnder(Program()), installed) << "the program folder holds only what was installed";
    EXPECT_EQ(FilesUnder(Program()).count("cache/code.json"), c.readOnly ? 1u : 0u);

    // Once: another start brings nothing, even of a file that is beside the program again or
    // gone from the user folder.
    if (c.earlier) {
      Write(Program() / "Dravik.cfg", "again", 0600);
      const Earlier& settings = kEarlier[0];
      fs::remove(User(settings));
      EXPECT_EQ(TakeOver(c.readOnly), 0);
      EXPECT_FALSE(fs::exists(User(settings))) << "the program folder was read again";
    } else {
      EXPECT_EQ(brought, 0);
      // A later run's first files beside the program (an older copy ran there) still come.
      Write(Program() / "Dravik.cfg", "later", 0600);
      EXPECT_EQ(TakeOver(false), 1);
      EXPECT_EQ(Read(User(kEarlier[0])), "later");
    }
  }
}

// From another file system the earlier files come as copies, and the originals are removed. A
// power cut at any moment of the take-over leaves each file whole beside the program or in its
// user folder; once the take-over has answered, in its user folder.
TEST(EarlierFilesCut, APowerCutLeavesEachFileWholeBesideTheProgramOrInItsUserFolder) {
  std::string memory = "/dev/shm/dravik-program-XXXXXX";
  if (!::mkdtemp(memory.data())) GTEST_SKIP() << "no file system in memory to copy from";
  const fs::path program = memory;
  const fs::path folder = teststandin::FreshFolder("earlier-cut");
  win::SetRegistryFolderForTesting((folder / "registry").string());
  win::SetUserFoldersForTesting((folder / "user").string());
  const UserFiles files = UserFiles::Made();
  // A file alone, and files in folders the user folder lacks (made on the way, nested too).
  const Earlier* const brought[] = {&kEarlier[0], &kEarlier[3], &kEarlier[7]};
  std::map<std::string, std::string> before;
  for (const Earlier* e : brought) {
    Write(program / e->beside, std::string("earlier ") + e->beside, 0600);
    before[(program / e->beside).string()] = std::string("earlier ") + e->beside;
  }
  filecuts::Recorder disk({program.string(), folder.string()}, before);
  {
    filecuts::Recorder::Watch watch(&disk);
    EXPECT_EQ(TakeOverEarlierFiles(program.string(), "dravik", files).size(), std::size(brought));
  }
  const size_t steps = disk.Steps();
  int bad = 0;
  disk.ForEachCut([&](size_t cut, const std::function<filecuts::Found(const std::string&)>& at) {
    for (const Earlier* e : brought) {
      const std::string text = std::string("earlier ") + e->beside;
      const filecuts::Found beside = at((program / e->beside).string());
      const filecuts::Found mine = at((folder / "user" / e->folder / "dravik" / e->as).string());
      const bool inPlace = mine.present && mine.whole && mine.content == text;
      const bool kept = inPlace || (cut < steps && beside.present && beside.whole && beside.content == text);
      if (!kept && bad++ < 3)
        ADD_FAILURE() << "a cut after " << cut << " of " << steps << " steps leaves " << e->beside
                      << (cut == steps ? " not in its user folder" : " nowhere whole");
    }
  });
  win::SetRegistryFolderForTesting("");
  win::SetUserFoldersForTesting("");
  fs::remove_all(program);
  fs::remove_all(folder);
}

// ---- the program itself ---------------------------------------------------------------------

using UserFilesTest = AppEnv;

// An earlier run's settings beside the program remember its trader after the move; a start with a
// sign-in, a drawing index and a quit leaves the program folder as it was installed.
TEST_F(UserFilesTest, AStartReadsTheEarlierRunsSettingsAndLeavesOnlyWhatWasInstalled) {
  {
    CUserDataMgr earlier;
    earlier.InitAt(folder_.string());
    ASSERT_TRUE(earlier.SetGlobalValue("loginAcct", "demo"));
  }
  ASSERT_TRUE(fs::exists(folder_ / "Dravik.cfg"));
  const std::set<std::string> installed = {"server.ini", "theme", "skin", "formulasys.dat"};

  CDravikApp& app = NewApp();
  ASSERT_EQ(Start(app), 1);
  std::wstring remembered;
  WhenSignInOpens([&](XLoginDlg& dlg) {
    remembered = dlg.FindChildByName("et_account")->GetWindowText();
    driver_->Type(dlg.FindChildByName("et_pwd"), L"demo1234");
    driver_->Click(dlg.FindChildByName("bt_login"));
  });
  ASSERT_TRUE(PumpUntil([&] { return app.IsLoggedIn(); }));
  EXPECT_EQ(remembered, L"demo") << "the earlier run's settings were not read";
  EXPECT_TRUE(fs::exists(ConfigDir() / "Dravik.cfg"));
  app.GetUserDataDirA();  // the account's drawing folder
  const win::HWND hwnd = app.GetMainWnd()->GetHwnd();
  win::PostMessage(hwnd, WM_APP_QUIT, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return !win::IsWindow(hwnd); }));
  app.ExitInstance();

  std::set<std::string> beside;
  for (const fs::directory_entry& e : fs::directory_iterator(folder_))
    if (e.path().filename() != "user" && e.path().filename() != "registry") beside.insert(e.path().filename().string());
  EXPECT_EQ(beside, installed) << "the program folder holds the user's files";
  EXPECT_TRUE(fs::exists(StateDir() / "dump.info"));
  EXPECT_TRUE(fs::is_directory(DataDir() / "UserData"));
  EXPECT_FALSE(FilesUnder(StateDir() / "log").empty()) << "the log is the user's state";
  EXPECT_TRUE(fs::exists(CacheDir() / "code.json"));
}

}  // namespace
}  // namespace apptest
