#include "platform/win/UserFolders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

namespace win {

namespace {

constexpr char kProgramFolder[] = "dravik";

struct Override {
  std::mutex mutex;
  std::string root;
  std::map<UserFolder, std::string> privateFolders;  // made for this run, see Shared
  std::string warning;
};

Override& TestRoot() {
  static Override* o = new Override;  // reached during static destruction too
  return *o;
}

// Empty when no home folder is known.
std::string Home() {
  const char* home = std::getenv("HOME");
  if (home && *home == '/') return home;
  // A session without HOME (a service, a bare environment): the account's own home.
  passwd entry{};
  passwd* found = nullptr;
  char buf[4096];
  if (::getpwuid_r(::getuid(), &entry, buf, sizeof buf, &found) == 0 && found && found->pw_dir &&
      *found->pw_dir == '/')
    return found->pw_dir;
  return {};
}

std::string TemporaryRoot() {
  const char* tmp = std::getenv("TMPDIR");
  std::string root = tmp && *tmp == '/' ? std::string(tmp) : std::string("/tmp");
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

struct Base {
  const char* variable;
  const char* underHome;
  const char* testName;
};

Base BaseOf(UserFolder which) {
  switch (which) {
    case UserFolder::kConfig: return {"XDG_CONFIG_HOME", "/.config", "config"};
    case UserFolder::kData: return {"XDG_DATA_HOME", "/.local/share", "data"};
    case UserFolder::kCache: return {"XDG_CACHE_HOME", "/.cache", "cache"};
    case UserFolder::kState: return {"XDG_STATE_HOME", "/.local/state", "state"};
  }
  return {"XDG_CONFIG_HOME", "/.config", "config"};
}

// Why a folder under the temporary root is not ours alone, or empty when it is (or is not there):
// another local user may have made it, or a link in its place, before this program.
std::string NotOursAlone(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? std::string() : "cannot be read";
  if (S_ISLNK(st.st_mode)) return "is a link";
  if (!S_ISDIR(st.st_mode)) return "is not a folder";
  if (st.st_uid != ::getuid()) return "belongs to user " + std::to_string(st.st_uid);
  if (st.st_mode & 077) return "is open to other users";
  return {};
}

// The folders from below the temporary root down to the program's.
std::vector<std::string> SharedChain(const std::string& folder) {
  std::vector<std::string> chain;
  const std::string root = TemporaryRoot();
  for (std::filesystem::path p = folder; p.string().size() > root.size(); p = p.parent_path()) chain.insert(chain.begin(), p.string());
  return chain;
}

// No home folder: the base directories' defaults lie in the temporary folder, where any local
// user may make a name first. The program's folder there is used when every folder of it is
// ours alone (make: made when missing, as the user's alone); else this run gets a private one
// of its own, and the log says why. Once private, it stays so for the run.
std::string Shared(UserFolder which, const Base& base, bool make) {
  const std::string folder = TemporaryRoot() + base.underHome + "/" + kProgramFolder;
  std::lock_guard<std::mutex> lock(TestRoot().mutex);
  auto made = TestRoot().privateFolders.find(which);
  if (made != TestRoot().privateFolders.end()) return made->second;
  std::string why;
  for (const std::string& step : SharedChain(folder)) {
    if (make) ::mkdir(step.c_str(), 0700);
    why = NotOursAlone(step);
    if (!why.empty()) {
      why = step + " " + why;
      break;
    }
  }
  if (why.empty()) return folder;
  std::string own = TemporaryRoot() + "/" + kProgramFolder + "-" + base.testName + "-XXXXXX";
  if (!::mkdtemp(own.data())) own = folder + "-refused";  // a name nobody made: writes fail there
  TestRoot().privateFolders[which] = own;
  TestRoot().warning += (TestRoot().warning.empty() ? "" : "; ") + std::string("user folders: no home folder, and ") +
                        why + ": this run keeps its files in " + own;
  return own;
}

}  // namespace

std::string GetUserFolder(UserFolder which) {
  const Base base = BaseOf(which);
  {
    std::lock_guard<std::mutex> lock(TestRoot().mutex);
    if (!TestRoot().root.empty()) return TestRoot().root + "/" + base.testName + "/" + kProgramFolder;
  }
  const char* value = std::getenv(base.variable);
  if (value && *value == '/') return std::string(value) + "/" + kProgramFolder;
  const std::string home = Home();
  if (home.empty()) return Shared(which, base, false);
  return home + base.underHome + "/" + kProgramFolder;
}

std::string CreateUserFolder(UserFolder which, std::string* why) {
  const Base base = BaseOf(which);
  const char* value = std::getenv(base.variable);
  const bool named = value && *value == '/';
  bool testing = false;
  {
    std::lock_guard<std::mutex> lock(TestRoot().mutex);
    testing = !TestRoot().root.empty();
  }
  auto refuse = [why](const std::string& reason) {
    if (why) *why = reason;
    return std::string();
  };
  if (!testing && !named && Home().empty()) {
    const std::string folder = Shared(which, base, true);
    std::error_code ec;
    return std::filesystem::is_directory(folder, ec) ? folder : refuse("it cannot be made");
  }
  const std::string folder = GetUserFolder(which);
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    std::filesystem::create_directories(std::filesystem::path(folder).parent_path(), ec);
    if (ec) return refuse(ec.message());
    if (::mkdir(folder.c_str(), 0700) != 0) {
      const std::error_code made(errno, std::generic_category());
      if (!std::filesystem::is_directory(folder, ec)) return refuse(made.message());
    }
  }
  // A folder that is there but closed to the user (another's, read-only) keeps nothing either.
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return refuse(std::error_code(errno, std::generic_category()).message());
  return folder;
}

std::string UserFolderWarning() {
  std::lock_guard<std::mutex> lock(TestRoot().mutex);
  return TestRoot().warning;
}

void SetUserFoldersForTesting(const std::string& root) {
  std::lock_guard<std::mutex> lock(TestRoot().mutex);
  TestRoot().root = root;
}

}  // namespace win
