#include "platform/win/UserFolders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace win {

namespace {

constexpr char kProgramFolder[] = "dravik";

struct Override {
  std::mutex mutex;
  std::string root;
};

Override& TestRoot() {
  static Override* o = new Override;  // reached during static destruction too
  return *o;
}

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
  return "/tmp";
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

}  // namespace

std::string GetUserFolder(UserFolder which) {
  const Base base = BaseOf(which);
  {
    std::lock_guard<std::mutex> lock(TestRoot().mutex);
    if (!TestRoot().root.empty()) return TestRoot().root + "/" + base.testName + "/" + kProgramFolder;
  }
  const char* value = std::getenv(base.variable);
  const std::string root = value && *value == '/' ? std::string(value) : Home() + base.underHome;
  return root + "/" + kProgramFolder;
}

std::string CreateUserFolder(UserFolder which) {
  const std::string folder = GetUserFolder(which);
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    std::filesystem::create_directories(std::filesystem::path(folder).parent_path(), ec);
    if (::mkdir(folder.c_str(), 0700) != 0 && !std::filesystem::is_directory(folder, ec)) return {};
  }
  return folder;
}

void SetUserFoldersForTesting(const std::string& root) {
  std::lock_guard<std::mutex> lock(TestRoot().mutex);
  TestRoot().root = root;
}

}  // namespace win
