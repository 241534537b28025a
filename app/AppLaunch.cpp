/*
 * Turns start arguments, a folder path, random bytes and a date literal into the short values
 * startup works with. The functions don't call one another, and only the build text keeps state.
 * The lock name and the identity are both MD5 digests.
 */
#include "app/AppLaunch.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>

#include "base/Md5.h"

StartMode ParseStartMode(const std::vector<std::string>& args) {
  StartMode m;
  for (size_t i = 1; i < args.size(); ++i)
    if (args[i] == "-autostart") {
      m.autostart = true;
      m.mode = "3";
    }
  // A second pass lets "-restart" decide the mode in either order: with both switches the mode is
  // "4" and autostart stays true.
  for (size_t i = 1; i < args.size(); ++i)
    if (args[i] == "-restart") m.mode = "4";
  return m;
}

std::string InstanceMutexName(const std::string& exeDir) {
  // "/a/b/" and "/a/b" must hash to one name, or the same folder could hold two locks; a lone "/"
  // stays.
  std::string dir = exeDir;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return Md5Hex(dir + "DravikSpeed");
}

bool IsValidGid(const std::string& gid) {
  if (gid.size() != 32) return false;
  for (char c : gid)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

std::string CreateGid() {
  std::random_device rd;
  std::mt19937_64 gen((static_cast<uint64_t>(rd()) << 32) ^ rd());
  unsigned char b[16];
  for (int i = 0; i < 16; i += 8) {
    uint64_t v = gen();
    std::memcpy(b + i, &v, 8);
  }
  char text[40];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0],
                b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return Md5Hex(text);
}

std::string GetBuildVersionText(int n) {
  static std::once_flag once;
  static std::string text;
  std::call_once(once, [n] {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const char* date = "Nov 15 2021";
    char mon[4] = {};
    int day = 0, year = 0;
    std::sscanf(date, "%3s %d %d", mon, &day, &year);
    int month = 0;
    for (int i = 0; i < 12; ++i)
      if (std::strcmp(mon, kMonths[i]) == 0) month = i + 1;
    char buf[32];
    // With n = 3 this gives "2111153"; n is not padded.
    std::snprintf(buf, sizeof buf, "%02d%02d%02d%d", year % 100, month, day, n);
    text = buf;
  });
  return text;
}
