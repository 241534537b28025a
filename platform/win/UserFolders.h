// The user's own folders, where the program keeps what is the user's, as the XDG base
// directories name them, each holding the program's folder "dravik":
//   configuration  $XDG_CONFIG_HOME, else ~/.config         settings, the "registry"
//   data           $XDG_DATA_HOME, else ~/.local/share      the accounts' drawings
//   cache          $XDG_CACHE_HOME, else ~/.cache           lists and pictures fetched again at will
//   state          $XDG_STATE_HOME, else ~/.local/state     logs, crash dumps
// A variable that is unset, empty or not an absolute path is ignored, as the base directories
// ask. Without a home folder (no HOME, an account without one) the defaults lie under the
// temporary folder ($TMPDIR, else /tmp), where another local user may make a name first: the
// program's folder there is used only when it and every folder above it there is the user's
// alone; else the run keeps its files in a private folder of its own (UserFolderWarning says
// so). What is installed beside the program (themes, skins, pages, "server.ini") stays there.
// Thread-safe.
#pragma once

#include <string>

namespace win {

enum class UserFolder { kConfig, kData, kCache, kState };

// The program's folder inside that user folder ("/home/ann/.config/dravik"), without a
// trailing separator. Not made by asking.
std::string GetUserFolder(UserFolder which);
// Makes the folder when missing, the program's own folder readable by the user alone (0700),
// and answers it; empty when it cannot be made or written, and then *why (when given) says what
// stood in the way.
std::string CreateUserFolder(UserFolder which, std::string* why = nullptr);
// What was refused, for the log; empty when nothing was.
std::string UserFolderWarning();
// Tests: the user folders as if $XDG_CONFIG_HOME were "<root>/config", $XDG_DATA_HOME
// "<root>/data", $XDG_CACHE_HOME "<root>/cache" and $XDG_STATE_HOME "<root>/state"; empty =
// back to the environment.
void SetUserFoldersForTesting(const std::string& root);

}  // namespace win
