/*
 * Checks how the machine is identified and described: a 24-byte block made from a disk serial or a
 * fallback text, hex digests, language, screen size, system name and proxy. The disk tests read a
 * made-up device folder, and the proxy test a registry folder of its own. Some tests change state
 * of the whole process, such as LC_ALL and the registry folder, so the order of calls inside them
 * matters.
 */
#include "base/DeviceId.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/Md5.h"
#include "platform/win/System.h"

namespace fs = std::filesystem;
using HardwareInfo::CGetHardwareInfo;

namespace {

// Lays out name/device/serial files under a temporary folder; the process id and test name in its
// path keep tests that run at once apart.
class FakeSysBlock : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("sysblock_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  void AddDisk(const std::string& name, const std::string& serial) {
    fs::create_directories(dir_ / name / "device");
    std::ofstream(dir_ / name / "device" / "serial") << serial << "\n";
  }
  std::string Block() {
    unsigned char block[24];
    // A filler other than zero shows that GetInfoFrom itself writes the zero bytes after a short
    // serial.
    std::memset(block, 0xAA, sizeof block);
    CGetHardwareInfo::GetInfoFrom(dir_.string(), block, "KeyText15Chars!");
    return std::string(reinterpret_cast<char*>(block), 24);
  }
  fs::path dir_;
};

TEST_F(FakeSysBlock, BlankPaddedSerialThenZeroBytes) {
  AddDisk("loop0", "LOOPSERIAL");  // virtual devices never count
  // With its blanks, which are kept, the serial has 20 characters; the newline AddDisk writes is
  // dropped, and 4 zero bytes fill the block to 24.
  AddDisk("sda", "  WD-WX12345678901  ");
  std::string block = Block();
  EXPECT_EQ(block, std::string("  WD-WX12345678901  ") + std::string(4, '\0'));
  EXPECT_EQ(Md5HexOfData(block.data(), 24), Md5HexOfData(block.data(), 24));
}

TEST_F(FakeSysBlock, LongSerialIsHexFlipDecoded) {
  // Forty hex digits are read in groups of four: 3157 is the bytes 0x31 0x57, swapped to give W1,
  // so 20 characters come out.
  AddDisk("nvme0n1", "3157" "3233" "3435" "3637" "3839" "6162" "6364" "6566" "3030" "3030");
  EXPECT_EQ(CGetHardwareInfo::DiskSerial(dir_.string()), "W1" "32" "54" "76" "98" "ba" "dc" "fe" "00" "00");
}

TEST_F(FakeSysBlock, NoSerialFallsBackToVolumeText) {
  AddDisk("loop1", "X");
  std::string block = Block();
  EXPECT_EQ(block.size(), 24u);
  // The fallback block is 8 hex digits, the 15 characters of the key text and one more hex digit
  // at index 23.
  EXPECT_EQ(block.substr(8, 15), "KeyText15Chars!");
  for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 23})
    EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(block[i]))) << i;
  EXPECT_EQ(block, CGetHardwareInfo::VolumeText("KeyText15Chars!").substr(0, 24));
}

TEST(HexFlipDecode, Cases) {
  // The short group 313 is filled to 3130, the bytes 0x31 0x30, and comes out swapped as 0x30
  // 0x31.
  const std::pair<std::string, std::string> cases[] = {
      {"3157", "\x57\x31"},
      {"ABCD3132", "\x32\x31"},  // upper-case letters count as 0: the first pairs vanish
      {"0031", "\x31"},          // zero bytes are dropped
      {"313", "\x30\x31"},       // short group filled with zero characters
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(CGetHardwareInfo::HexFlipDecode(in), out) << in;
}

TEST(DeviceId, StableDigest) {
  std::string id = GetDeviceId();
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_EQ(GetDeviceId(), id);
}

TEST(CreateGuidString, NewDigestEveryCall) {
  std::string a = CreateGuidString(), b = CreateGuidString();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_NE(a, b);
}

TEST(Language, CodePagesAndLocales) {
  const std::pair<unsigned, const char*> cases[] = {
      {437, "en-US"}, {20273, "de-DE"}, {1141, "de-DE"}, {936, "zh-CN"}, {950, "zh-TW"},
      {860, "pt-PT"}, {20284, "es-ES"}, {1147, "fr-FR"}, {1258, "vi-VN"}, {20280, "it-IT"}};
  for (const auto& [cp, code] : cases) EXPECT_EQ(LanguageCodeForCodePage(cp), code) << cp;

  const char* old = std::getenv("LC_ALL");
  // Copied because setenv may change or free what getenv pointed to; afterwards old only tells
  // whether the variable was set.
  std::string saved = old ? old : "";
  setenv("LC_ALL", "zh_CN.UTF-8", 1);
  EXPECT_EQ(GetSystemLanguageCode(), "zh-CN");
  EXPECT_NE(GetCodePageName().find("936"), std::string::npos);
  setenv("LC_ALL", "C.UTF-8", 1);
  EXPECT_EQ(GetSystemLanguageCode(), "en-US");
  if (old) setenv("LC_ALL", saved.c_str(), 1);
  else unsetenv("LC_ALL");
}

TEST(ScreenResolution, Buckets) {
  // Sizes need not match exactly: at height 800, width 1153 still falls to 1152, but 1155 goes up
  // to 1280. A tiny 100x100 gets 360x640, while 4096x2160 and 3840x2161 give an empty text.
  const std::tuple<long, long, const char*> cases[] = {
      {1024, 620, "1024x600"}, {1153, 800, "1152x864"}, {1155, 800, "1280x800"},
      {4096, 2160, ""},        {1920, 1080, "1920x1080"}, {1366, 768, "1366x768"},
      {100, 100, "360x640"},   {3840, 2161, ""},
  };
  for (const auto& [w, h, text] : cases) EXPECT_EQ(ScreenResolutionForSize(w, h), text) << w << "x" << h;
}

TEST(OsName, WindowsFallbackTableAndTag) {
  EXPECT_EQ(WindowsOsName(6, 0, 6002, true, true, ""), "Windows Vista (6002)");
  // The tag takes no argument and follows the WindowsOsName call before it, so each tag check must
  // stay right after its call.
  EXPECT_EQ(GetShortSystemTag(), "");
  EXPECT_EQ(WindowsOsName(5, 2, 3790, true, true, ""), "Windows XP x64");
  // Only the fourth argument differs from the call above, and it alone turns XP x64 into 2003.
  EXPECT_EQ(WindowsOsName(5, 2, 3790, false, true, ""), "Windows 2003");
  EXPECT_EQ(WindowsOsName(5, 1, 2600, true, false, "Service Pack 3"), "Windows XPService Pack 3");
  EXPECT_EQ(WindowsOsName(4, 0, 1, true, false, "Service Pack 6"), "");
  EXPECT_EQ(WindowsOsName(6, 1, 7601, false, true, ""), "Windows 2008 R2 (7601)");
  EXPECT_EQ(GetShortSystemTag(), "win2k8");
  EXPECT_EQ(WindowsOsName(10, 0, 19045, true, true, ""), "Windows 10 (19045)");
  EXPECT_EQ(GetShortSystemTag(), "win10");
  EXPECT_FALSE(GetOsName().empty());
}

TEST(ProxySettings, FromInternetSettings) {
  auto dir = fs::temp_directory_path() / ("proxyreg_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  win::SetRegistryFolderForTesting(dir.string());
  const std::string key = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
  // The stale entry shows that the list is emptied even when the answer is false.
  std::vector<std::string> list = {"stale"};
  EXPECT_FALSE(GetProxySettings(&list));
  EXPECT_TRUE(list.empty());
  ASSERT_TRUE(win::RegSetValue(key, "ProxyEnable", "1"));
  // The empty entry between the two semicolons is dropped, and https= is cut from its entry while
  // http= stays.
  ASSERT_TRUE(win::RegSetValue(key, "ProxyServer", "http=h1:80;;https=h2:443;"));
  EXPECT_TRUE(GetProxySettings(&list));
  EXPECT_EQ(list, (std::vector<std::string>{"http=h1:80", "h2:443"}));
  ASSERT_TRUE(win::RegSetValue(key, "ProxyEnable", "0"));
  EXPECT_FALSE(GetProxySettings(&list));
  win::SetRegistryFolderForTesting("");
  fs::remove_all(dir);
}

}  // namespace
