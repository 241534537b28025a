// What the program decides before its windows exist: the start mode from the command line,
// the name of the one-copy-per-folder lock, the machine identity and the build text.
// Stateless except GetBuildVersionText's cache; safe on any thread.
#pragma once

#include <string>
#include <vector>

inline constexpr char kAppVersion[] = "1.1.2";

struct StartMode {
  std::string mode = "1";  // "1" plain, "3" started with the session, "4" restarted
  bool autostart = false;  // wait before starting, so that the desktop settles first
};
// Only whole arguments after the program path count, so a path that contains "-restart" is
// not taken for the switch.
StartMode ParseStartMode(const std::vector<std::string>& args);

// Upper-case hexadecimal MD5 of the folder followed by "DravikSpeed": one copy per folder.
std::string InstanceMutexName(const std::string& exeDir);

// 32 upper-case hexadecimal digits, as CreateGid makes them.
bool IsValidGid(const std::string& gid);
// A new random identity: the MD5 of a random GUID text.
std::string CreateGid();

// Two-digit year, month and day of the build, followed by n (the first call's n sticks).
std::string GetBuildVersionText(int n);
