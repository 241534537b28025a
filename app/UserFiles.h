// Where the program keeps what is the user's, in the user's folders (platform/win/UserFolders.h):
//   configuration  "Dravik.cfg" (the settings store), the "registry"
//   data           "UserData/<account>/..." (drawings)
//   cache          "code.json", "areaCode.json" (the last good lists), "avatar/" (pictures)
//   state          "log/", crash dumps "<program>_<time>.dmp", "dump.info" (the crash reporter's)
// What is installed beside the program (themes, skins, pages, the formula store, "server.ini",
// "logger.cfg") is only read, from there.
//
// Earlier runs kept these files beside the program. TakeOverEarlierFiles brings them over once,
// at start, before anything opens them: each is moved (renamed, or copied and then removed)
// into its user folder unless that folder holds one of its name already, which is then the one
// used; a folder of both is merged name by name. From a folder the program may not change the
// files are copied and stay. A copy is written beside its place and renamed into it, so a copy
// cut short is never taken for the file. Files keep their permissions (the settings store and
// the crash files are the user's alone). Once all is over, the registry says so for that
// program folder and it is not read again; what could not come is tried again at the next start.
//
// User-interface thread, at start, with the single-instance lock held.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct UserFiles {
  std::string config, data, cache, state;
  // Those of the folders above that cannot be made or written (a home folder closed to the
  // user, or none there), each with what stood in the way; what goes there is not kept.
  std::vector<std::pair<std::string, std::string>> refused;

  // The program's user folders, made when missing.
  static UserFiles Made();
};

// Brings over what an earlier run kept in programFolder (the executable's name names its crash
// dumps); answers the names brought over, relative to programFolder.
std::vector<std::string> TakeOverEarlierFiles(const std::string& programFolder, const std::string& programName,
                                              const UserFiles& to);
