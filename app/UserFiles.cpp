#include "app/UserFiles.h"

#include <filesystem>
#include <utility>

#include "platform/win/DurableFile.h"
#include "platform/win/System.h"
#include "platform/win/UserFolders.h"

namespace fs = std::filesystem;

namespace {

// The registry key whose names are the program folders already brought over.
constexpr char kTakenKey[] = "EarlierFiles";
constexpr char kSettings[] = "Dravik.cfg";

bool Exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

// One file into place; false when it stayed where it was and is not in place either. The
// original goes only once its new place is on the disk, with its name: the registry, synced,
// then says it was brought, and a cut at any moment leaves the file at one place or the other.
bool BringFile(const fs::path& from, const fs::path& to) {
  if (win::RenameFile(from.string(), to.string())) {
    win::SyncFolder(to.parent_path().string());
    win::SyncFolder(from.parent_path().string());
    return true;
  }
  // Another file system, or a folder the program may not change: a copy, whole or not at all.
  if (!win::CopyFileDurably(from.string(), to.string())) return false;
  win::RemoveFile(from.string());
  return true;
}

class Bringer {
 public:
  explicit Bringer(fs::path programFolder) : from_(std::move(programFolder)) {}

  // Brings `name` of the program folder to `to`; a folder is merged name by name.
  void Bring(const fs::path& name, const fs::path& folder, const fs::path& as) {
    if (!Exists(from_ / name)) return;
    found_ = true;
    std::error_code ec;
    if (fs::equivalent(from_ / name, folder / as, ec)) return;
    Move(from_ / name, folder / as);
  }

  // Whether everything found is in the user's folders now (brought, or there already).
  bool Done() const { return found_ && !failed_; }
  const std::vector<std::string>& Brought() const { return brought_; }

 private:
  void Move(const fs::path& from, const fs::path& to) {
    const std::string name = from.lexically_relative(from_).string();
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(from, ec);
    if (!fs::is_directory(status)) {
      // What the user folder holds already is the one used.
      if (Exists(to)) return;
      if (BringFile(from, to)) brought_.push_back(name);
      else failed_ = true;
      return;
    }
    if (!Exists(to)) {
      if (win::RenameFile(from.string(), to.string())) {
        win::SyncFolder(to.parent_path().string());
        win::SyncFolder(from.parent_path().string());
        brought_.push_back(name);
        return;
      }
      // Made with its name on the disk: what is brought into it goes from beside the program.
      if (!win::MakeFolders(to.string(), 0700)) {
        failed_ = true;
        return;
      }
      // The folder's permissions, and the user's to write: it is the user's folder now.
      fs::permissions(to, fs::status(from, ec).permissions() | fs::perms::owner_all, ec);
    } else if (!fs::is_directory(to, ec)) {
      return;
    }
    std::vector<fs::path> entries;
    for (const fs::directory_entry& e : fs::directory_iterator(from, ec)) entries.push_back(e.path());
    for (const fs::path& e : entries) Move(e, to / e.filename());
    fs::remove(from, ec);  // only when it is empty now
  }

  fs::path from_;
  bool found_ = false;
  bool failed_ = false;
  std::vector<std::string> brought_;
};

}  // namespace

UserFiles UserFiles::Made() {
  UserFiles files;
  const std::pair<win::UserFolder, std::string*> folders[] = {{win::UserFolder::kConfig, &files.config},
                                                              {win::UserFolder::kData, &files.data},
                                                              {win::UserFolder::kCache, &files.cache},
                                                              {win::UserFolder::kState, &files.state}};
  // A folder that cannot be made is named all the same: what is kept there then fails as it
  // does in any folder the user may not write, never landing elsewhere.
  for (const auto& [which, folder] : folders) {
    std::string why;
    const bool made = !win::CreateUserFolder(which, &why).empty();
    *folder = win::GetUserFolder(which);
    if (!made) files.refused.emplace_back(*folder, why);
  }
  return files;
}


std::vector<std::string> TakeOverEarlierFiles(const std::string& programFolder, const std::string& programName,
                                              const UserFiles& to) {
  std::string taken;
  if (programFolder.empty() || (win::RegGetValue(kTakenKey, programFolder, &taken) && taken == "1")) return {};
  Bringer bring{fs::path(programFolder)};
  // A journal that a cut transaction left belongs to its database: it comes only with it, first.
  if (!Exists(fs::path(to.config) / kSettings))
    bring.Bring(std::string(kSettings) + "-journal", to.config, std::string(kSettings) + "-journal");
  bring.Bring(kSettings, to.config, kSettings);
  bring.Bring("UserData", to.data, "UserData");
  bring.Bring("cache/code.json", to.cache, "code.json");
  bring.Bring("cache/areaCode.json", to.cache, "areaCode.json");
  bring.Bring("avatar", to.cache, "avatar");
  bring.Bring("log", to.state, "log");
  bring.Bring("dump.info", to.state, "dump.info");
  // Settings stores set aside as damaged, and crash dumps.
  std::error_code ec;
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(programFolder, ec)) names.push_back(e.path().filename().string());
  const std::string damaged = std::string(kSettings) + ".damaged-";
  for (const std::string& name : names) {
    if (name.rfind(damaged, 0) == 0) bring.Bring(name, to.config, name);
    const bool dump = !programName.empty() && name.rfind(programName + "_", 0) == 0 && name.size() > 4 &&
                      name.compare(name.size() - 4, 4, ".dmp") == 0;
    if (dump) bring.Bring(name, to.state, name);
  }
  fs::remove(fs::path(programFolder) / "cache", ec);  // once empty
  // Brought over once: a file that could not come (no room, no folder) is tried again next time.
  if (bring.Done()) win::RegSetValue(kTakenKey, programFolder, "1");
  return bring.Brought();
}
