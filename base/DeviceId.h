// Facts about this machine that the API server and the usage statistics receive: a device
// identifier stable across installations, a random machine id, the language code, the code-page
// name, a screen-size bucket and the operating-system name. Computed anew on each call; call
// them from one thread at a time (start-up, login).
#pragma once

#include <string>
#include <vector>

namespace HardwareInfo {

class CGetHardwareInfo {
 public:
  virtual ~CGetHardwareInfo() = default;

  // Fills the 24-byte block with the first disk serial found (at most 20 characters, zero
  // padded) or, when no disk reports one, with the first 24 characters of the volume text.
  static void GetInfo(unsigned char block[24], const char* keyText);
  // The same with the disk list read from another folder than /sys/block.
  static void GetInfoFrom(const std::string& sysBlockDir, unsigned char block[24], const char* keyText);

  // Serial of the first disk under sysBlockDir that reports one; serials of 21 characters or
  // more are hexadecimal and are decoded with HexFlipDecode. Empty when none.
  static std::string DiskSerial(const std::string& sysBlockDir);
  // "%08X%8s%08X" of the volume serial, the key text and the root file system's size in KiB.
  static std::string VolumeText(const char* keyText);
  // Groups of four hex characters, each giving the byte of its second pair, then its first;
  // upper-case letters and other characters count as 0; zero bytes are dropped.
  static std::string HexFlipDecode(const std::string& text);
};

}  // namespace HardwareInfo

// MD5 of the 24-byte hardware block: 32 upper-case hex digits.
std::string GetDeviceId();
// MD5 of a fresh random GUID's text.
std::string CreateGuidString();
// Five-character language code of the system's OEM code page ("zh-CN", "en-US", ...).
std::string GetSystemLanguageCode();
std::string LanguageCodeForCodePage(unsigned codePage);
// The system's OEM code page (derived from the locale here).
unsigned GetOemCodePage();
// Descriptive name of the OEM code page, UTF-8.
std::string GetCodePageName();
// Screen-size bucket ("1920x1080"), or empty for screens beyond 3840x2160.
std::string GetScreenResolution();
std::string ScreenResolutionForSize(long width, long height);
// Operating-system name; the Windows names come from WindowsOsName.
std::string GetOsName();
// Windows name by version: "Windows 7 (7601)", ...; sets the short system tag where one
// applies. Empty for versions it does not know.
std::string WindowsOsName(unsigned major, unsigned minor, unsigned build, bool workstation,
                          bool x64, const std::string& servicePack);
// "win7", "win2k8", "win8", "win10" or empty.
std::string GetShortSystemTag();
// Proxy servers of the user's Internet settings; false when there are none.
bool GetProxySettings(std::vector<std::string>* list);
