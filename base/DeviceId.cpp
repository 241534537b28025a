/*
 * Builds the device identifier and gathers machine facts such as language, screen bucket, system
 * name and proxies. The identifier comes from the first non-virtual disk that reports a serial.
 * Without one, a text of machine id, key and root file system size stands in, and the 24-byte
 * block holding either is hashed with MD5. Language code and code-page name both rest on the code
 * page GetOemCodePage picks from the locale variables. The short system tag is kept between calls:
 * WindowsOsName sets it, so it must run before GetShortSystemTag has anything to return.
 */
#include "base/DeviceId.h"

#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <random>

#include "base/Md5.h"
#include "base/StrCoding.h"
#include "base/StrUtil.h"
#include "base/SysProbe.h"
#include "platform/win/PlainFile.h"
#include "platform/win/System.h"

namespace fs = std::filesystem;

namespace {

// Enters only the volume text, i.e. the identifier of machines without a readable disk serial.
constexpr char kDeviceKeyText[] = "DrvDeviceKey#26";
// The length decides how much of the volume text fits the 24-byte block, so another length would
// change the identifier of machines that fall back to it.
static_assert(sizeof(kDeviceKeyText) - 1 == 15);

std::mutex g_tagMutex;
std::string g_shortSystemTag;

std::string ReadFirstLine(const fs::path& path) {
  // A fact of the system (/sys, /etc): read only when a plain file, within a small text's bound.
  std::istringstream in(win::ReadPlainFile(path.string(), win::FileKind::kConfig).bytes);
  std::string line;
  if (!std::getline(in, line)) return {};
  return line;
}

bool IsVirtualDisk(const std::string& name) {
  // Matched as prefixes, so "sr" covers sr0 and "dm-" covers dm-3. Loop and mapped devices can
  // come and go without the hardware changing, and the identifier must not follow them.
  static const char* kPrefixes[] = {"loop", "ram", "zram", "sr", "dm-", "md", "nbd", "fd"};
  for (const char* p : kPrefixes)
    if (name.rfind(p, 0) == 0) return true;
  return false;
}

uint32_t VolumeSerial() {
  // The machine id is this system's stand-in for the serial of the volume it was set up on.
  std::string id = ReadFirstLine("/etc/machine-id");
  if (id.size() < 8) return 0;
  uint32_t serial = 0;
  // Eight hex digits fill the 32 bits exactly: "1a2b3c4d..." gives 0x1A2B3C4D. One character that
  // is no hex digit makes the whole serial 0.
  for (int i = 0; i < 8; ++i) {
    unsigned char v = HexDigitValue(id[i]);
    if (v == 0xFF) return 0;
    serial = serial << 4 | v;
  }
  return serial;
}

int HexFlipValue(char c) {
  if (c >= '1' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

}  // namespace

namespace HardwareInfo {

// "3257" splits into 0x32 and 0x57 and comes out as "W2", because each group holds its two
// characters in swapped order.
std::string CGetHardwareInfo::HexFlipDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); i += 4) {
    // Zero-filled, so in a cut last group the missing characters count as 0: "41" gives just "A".
    char g[4] = {};
    for (size_t k = 0; k < 4 && i + k < text.size(); ++k) g[k] = text[i + k];
    const int second = 16 * HexFlipValue(g[2]) + HexFlipValue(g[3]);
    const int first = 16 * HexFlipValue(g[0]) + HexFlipValue(g[1]);
    if (second) out += static_cast<char>(second);
    if (first) out += static_cast<char>(first);
  }
  return out;
}

std::string CGetHardwareInfo::DiskSerial(const std::string& sysBlockDir) {
  std::error_code ec;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(sysBlockDir, ec)) {
    std::string name = entry.path().filename().string();
    if (!IsVirtualDisk(name)) names.push_back(name);
  }
  // Directory iteration has no specified order. Sorting makes the same disk come first on each
  // call, sda before sdb, which keeps the identifier stable.
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    for (const char* rel : {"device/serial", "serial"}) {
      std::string serial = ReadFirstLine(fs::path(sysBlockDir) / name / rel);
      if (serial.size() >= 21) serial = HexFlipDecode(serial);
      // A serial that decodes to nothing is passed over for the next path or disk. 40 hex
      // characters decode to at most 20 bytes, the length kept here.
      if (!serial.empty() && serial[0] != '\0') return serial.substr(0, 20);
    }
  }
  return {};
}

std::string CGetHardwareInfo::VolumeText(const char* keyText) {
  uint64_t totalBytes = 0;
  struct statvfs st {};
  if (statvfs("/", &st) == 0) totalBytes = static_cast<uint64_t>(st.f_blocks) * st.f_frsize;
  char buf[64];
  // %8s is a minimum width, not a limit: with the 15-character key the text has 8 + 15 + 8 = 31
  // characters. GetInfoFrom keeps 24 of them: the serial, the key and the first digit of the size.
  std::snprintf(buf, sizeof buf, "%08X%8s%08X", VolumeSerial(), keyText ? keyText : "",
                static_cast<unsigned>(static_cast<uint32_t>(totalBytes >> 10)));
  return buf;
}

void CGetHardwareInfo::GetInfoFrom(const std::string& sysBlockDir, unsigned char block[24],
                                   const char* keyText) {
  // The block is hashed whole, so the bytes after a short serial must be zero rather than whatever
  // the caller's array held.
  std::memset(block, 0, 24);
  std::string serial = DiskSerial(sysBlockDir);
  if (!serial.empty()) {
    std::memcpy(block, serial.data(), std::min<size_t>(20, serial.size()));
    return;
  }
  std::string volume = VolumeText(keyText);
  std::memcpy(block, volume.data(), std::min<size_t>(24, volume.size()));
}

void CGetHardwareInfo::GetInfo(unsigned char block[24], const char* keyText) {
  GetInfoFrom("/sys/block", block, keyText);
}

}  // namespace HardwareInfo

std::string GetDeviceId() {
  unsigned char block[24];
  HardwareInfo::CGetHardwareInfo::GetInfo(block, kDeviceKeyText);
  return Md5HexOfData(block, sizeof block);
}

std::string CreateGuidString() {
  std::random_device rd;
  unsigned char b[16];
  for (auto& x : b) x = static_cast<unsigned char>(rd());
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  // Without the cast, a first byte of 0x80 or more would be shifted into the sign bit of an int.
  unsigned data1 = static_cast<unsigned>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
  unsigned data2 = static_cast<unsigned>(b[4]) << 8 | b[5];
  unsigned data3 = static_cast<unsigned>(b[6]) << 8 | b[7];
  char text[64];
  std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", data1, data2,
                data3, b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  // The hash covers the 36-character text with its hyphens and upper-case digits, not the 16 raw
  // bytes.
  return Md5Hex(text);
}

std::string LanguageCodeForCodePage(unsigned codePage) {
  switch (codePage) {
    case 860: return "pt-PT";
    case 936: return "zh-CN";
    case 950: return "zh-TW";
    case 1141: case 20273: return "de-DE";
    case 1145: case 20284: return "es-ES";
    case 1147: case 20297: return "fr-FR";
    case 1258: return "vi-VN";
    case 20280: return "it-IT";
    default: return "en-US";
  }
}

unsigned GetOemCodePage() {
  std::string locale;
  // POSIX order of precedence; a variable set to an empty text counts as unset.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) {
      locale = v;
      break;
    }
  }
  struct Entry { const char* prefix; unsigned codePage; };
  // Compared as prefixes: "de_AT.UTF-8" gives 20273, while "pt_BR" matches no row and ends as 437,
  // hence "en-US".
  static const Entry kByLocale[] = {
      {"zh_CN", 936}, {"zh_SG", 936},   {"zh_TW", 950},   {"zh_HK", 950},   {"pt_PT", 860},
      {"de", 20273},  {"es", 20284},    {"fr", 20297},    {"it", 20280},    {"vi", 1258},
  };
  for (const auto& e : kByLocale)
    if (locale.rfind(e.prefix, 0) == 0) return e.codePage;
  return 437;
}

std::string GetSystemLanguageCode() { return LanguageCodeForCodePage(GetOemCodePage()); }

std::string GetCodePageName() {
  struct Entry { unsigned codePage; const char* name; };
  // Holds a row for each code page GetOemCodePage can return; one added there without a row here
  // shows as its bare number.
  static const Entry kNames[] = {
      {437, "437   (OEM - United States)"},
      {860, "860   (OEM - Portuguese)"},
      {936, "936   (ANSI/OEM - Simplified Chinese GBK)"},
      {950, "950   (ANSI/OEM - Traditional Chinese Big5)"},
      {1258, "1258  (ANSI/OEM - Vietnamese)"},
      {20273, "20273 (IBM EBCDIC - Germany)"},
      {20280, "20280 (IBM EBCDIC - Italy)"},
      {20284, "20284 (IBM EBCDIC - Latin America/Spain)"},
      {20297, "20297 (IBM EBCDIC - France)"},
  };
  unsigned cp = GetOemCodePage();
  for (const auto& e : kNames)
    if (e.codePage == cp) return AnsiToUtf8(e.name);
  return std::to_string(cp);
}

std::string ScreenResolutionForSize(long width, long height) {
  struct Bucket { const char* text; long w, h; };
  static const Bucket kBuckets[] = {
      {"360x640", 360, 640},     {"480x640", 480, 640},     {"480x800", 480, 800},
      {"640x480", 640, 480},     {"640x960", 640, 960},     {"800x480", 800, 480},
      {"800x600", 800, 600},     {"854x480", 854, 480},     {"960x640", 960, 640},
      {"1024x600", 1024, 640},   {"1024x768", 1024, 768},   {"1152x864", 1154, 864},
      {"1280x720", 1280, 720},   {"1280x768", 1280, 768},   {"1280x800", 1280, 800},
      {"1280x960", 1280, 960},   {"1280x1024", 1280, 1024}, {"1360x1024", 1360, 1024},
      {"1366x768", 1366, 768},   {"1400x1050", 1400, 1050}, {"1440x900", 1440, 900},
      {"1600x900", 1600, 900},   {"1600x1200", 1600, 1200}, {"1680x1050", 1680, 1050},
      {"1920x1080", 1920, 1080}, {"1920x1200", 1920, 1200}, {"2048x1536", 2048, 1536},
      {"2560x1440", 2560, 1440}, {"2560x1600", 2560, 1600}, {"2880x1800", 2880, 1800},
      {"3840x2160", 3840, 2160},
  };
  // The first row that holds both sides wins, not the closest one, so the row order is part of the
  // result: 1300x700 gives "1360x1024" although 1366x768 is a tighter fit.
  for (const auto& b : kBuckets)
    if (b.w >= width && b.h >= height) return b.text;
  return {};
}

std::string GetScreenResolution() {
  win::SIZE size = win::GetScreenSize();
  return ScreenResolutionForSize(size.cx, size.cy);
}

std::string WindowsOsName(unsigned major, unsigned minor, unsigned build, bool workstation, bool x64,
                          const std::string& servicePack) {
  std::string name, tag;
  char buf[64];
  auto withBuild = [&](const char* form) {
    std::snprintf(buf, sizeof buf, form, static_cast<int>(build));
    return std::string(buf);
  };
  if (major == 5 && minor == 0) name = "Windows 2000";
  else if (major == 5 && minor == 1) name = "Windows XP";
  else if (major == 5 && minor == 2) name = workstation && x64 ? "Windows XP x64" : "Windows 2003";
  else if (major == 6 && minor == 0)
    name = withBuild(workstation ? "Windows Vista (%d)" : "Windows 2008 (%d)");
  else if (major == 6 && minor == 1) {
    name = withBuild(workstation ? "Windows 7 (%d)" : "Windows 2008 R2 (%d)");
    tag = workstation ? "win7" : "win2k8";
  } else if (major == 6 && minor == 2) {
    name = withBuild("Windows 8 (%d)");
    tag = "win8";
  } else if (major == 10) {
    name = withBuild("Windows 10 (%d)");
    tag = "win10";
  }
  if (!tag.empty()) {
    std::lock_guard<std::mutex> lock(g_tagMutex);
    g_shortSystemTag = tag;
  }
  if (!name.empty() && servicePack.find("Service Pack") != std::string::npos) name += servicePack;
  return name;
}

std::string GetOsName() {
  // Newest first: "or greater" also holds on later versions, so testing 6.1 first would name
  // Windows 10 "Windows 7". These names do not pass through WindowsOsName and leave the short tag
  // as it was.
  if (IsWindowsVersionOrGreater(10, 0)) return "Windows 10";
  if (IsWindowsVersionOrGreater(6, 3)) return "Windows 8.1";
  if (IsWindowsVersionOrGreater(6, 2)) return "Windows 8";
  if (IsWindowsVersionOrGreater(6, 1)) return "Windows 7";
  // Not Windows: name the running system and its release.
  struct utsname u {};
  if (uname(&u) != 0) return {};
  return std::string(u.sysname) + " " + u.release;
}

std::string GetShortSystemTag() {
  std::lock_guard<std::mutex> lock(g_tagMutex);
  return g_shortSystemTag;
}

bool GetProxySettings(std::vector<std::string>* list) {
  list->clear();
  const std::string key = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
  std::string enable, servers;
  if (!win::RegGetValue(key, "ProxyEnable", &enable)) return false;
  // Base 0 also reads "0x1" as on; a text that does not start with a number counts as 0, which is
  // off.
  if (std::strtol(enable.c_str(), nullptr, 0) == 0) return false;
  if (!win::RegGetValue(key, "ProxyServer", &servers)) return false;
  // "http=a:1;https=b:2" gives "http=a:1" and "b:2": only the "https=" mark is dropped.
  for (const auto& piece : SplitString(servers, ";"))
    list->push_back(StringReplaceAllCopy(piece, "https=", ""));
  return !list->empty();
}
