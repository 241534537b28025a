// The decisions taken before any window: "server.ini", the command line, the machine identity,
// and the small text services of the application object.
#include <gtest/gtest.h>

#include "app/AppLaunch.h"
#include "app/CDravikApp.h"
#include "app/ServerConfig.h"

namespace {

// Each row parses a text, not a path, and names the two addresses and the flag expected. A
// default-built ServerConfig supplies the expected value for each address the text leaves out, so
// the cases hold whatever the built-in addresses are. The flag turns true once either address is
// given with a value.
TEST(ServerConfigTest, ReadsWhatTheFileNamesAndKeepsTheRest) {
  struct Case {
    const char* name;
    const char* ini;
    const char* api;
    const char* kline;
    bool configured;
  };
  // Must outlive the table below, whose rows keep c_str() pointers into its strings.
  const ServerConfig builtIn;
  const Case cases[] = {
      {"no file", "", builtIn.apiUrl.c_str(), builtIn.klineUrl.c_str(), false},
      {"addr only", "[server]\naddr=http://a:1\n", "http://a:1", builtIn.klineUrl.c_str(), true},
      {"kline only keeps the API address", "[server]\nkline_addr=http://k:2\n", builtIn.apiUrl.c_str(), "http://k:2",
       true},
      {"empty value counts as absent", "[server]\naddr=\n", builtIn.apiUrl.c_str(), builtIn.klineUrl.c_str(), false},
      {"other section ignored", "[proxy]\naddr=http://x\n", builtIn.apiUrl.c_str(), builtIn.klineUrl.c_str(), false},
      {"names without case, CRLF", "[SERVER]\r\nAddr = http://b:3\r\n", "http://b:3", builtIn.klineUrl.c_str(), true},
  };
  for (const Case& c : cases) {
    ServerConfig cfg = ServerConfig::Parse(c.ini);
    EXPECT_EQ(cfg.apiUrl, c.api) << c.name;
    EXPECT_EQ(cfg.klineUrl, c.kline) << c.name;
    EXPECT_EQ(cfg.serverConfigured, c.configured) << c.name;
  }
}

// The switch and the address sit in different sections: enableProxy under [server], ip and port
// under [proxy].
TEST(ServerConfigTest, TheProxyCarriesBothSchemesAndResolvesNamesAtTheProxy) {
  ServerConfig on = ServerConfig::Parse("[server]\nenableProxy=1\n[proxy]\nip=10.0.0.5\nport=1080\n");
  http::Proxies p = on.ApiProxies();
  EXPECT_EQ(p["http"], "socks5h://10.0.0.5:1080");
  EXPECT_EQ(p["https"], "socks5h://10.0.0.5:1080");
  // Switched on without an address, the proxy is still set, with an empty host and port 0.
  EXPECT_EQ(ServerConfig::Parse("[server]\nenableProxy=1\n").ApiProxies()["https"], "socks5h://:0");
  // An address without the switch gives no proxy at all.
  EXPECT_TRUE(ServerConfig::Parse("[proxy]\nip=10.0.0.5\nport=1080\n").ApiProxies().empty());
  EXPECT_TRUE(ServerConfig::Parse("[server]\nenableLogOut=1\n").replyLogging);
}

// The first argument is skipped as the program path, so "-restart" inside a folder name does not
// count. With both switches given, "-restart" decides the mode ("4") while autostart stays true.
TEST(StartModeTest, OnlyWholeArgumentsAfterTheProgramPathCount) {
  struct Case {
    std::vector<std::string> args;
    const char* mode;
    bool autostart;
  };
  const Case cases[] = {
      {{"/opt/dravik"}, "1", false},
      {{"/opt/dravik", "-restart"}, "4", false},
      {{"/opt/dravik", "-autostart"}, "3", true},
      {{"/opt/dravik", "-autostart", "-restart"}, "4", true},
      {{"/opt/x-restart/dravik"}, "1", false},
      {{"/opt/dravik", "--restart-later"}, "1", false},
      {{"/opt/dravik", "-Restart"}, "1", false},
  };
  for (const Case& c : cases) {
    StartMode m = ParseStartMode(c.args);
    EXPECT_EQ(m.mode, c.mode) << c.args.back();
    EXPECT_EQ(m.autostart, c.autostart) << c.args.back();
  }
}

// A trailing slash does not change the lock's name, but another folder does.
TEST(IdentityTest, TheLockIsPerFolderAndTheGidIsChecked) {
  EXPECT_EQ(InstanceMutexName("/opt/a"), InstanceMutexName("/opt/a/"));
  EXPECT_NE(InstanceMutexName("/opt/a"), InstanceMutexName("/opt/b"));
  EXPECT_EQ(InstanceMutexName("/opt/a").size(), 32u);
  std::string gid = CreateGid();
  EXPECT_TRUE(IsValidGid(gid)) << gid;
  EXPECT_NE(gid, CreateGid());
  EXPECT_FALSE(IsValidGid(gid.substr(0, 31)));
  // The right length, so the characters alone must fail it.
  EXPECT_FALSE(IsValidGid(std::string(32, 'g')));
  // Also 32 long: the one lower-case letter at the end is enough to refuse it.
  EXPECT_FALSE(IsValidGid(std::string(31, 'A') + "a"));
  // Needs to be the first call in the process, because the text is kept from then on and a later
  // argument is ignored.
  EXPECT_EQ(GetBuildVersionText(1), "2111151");
  EXPECT_EQ(GetBuildVersionText(7), "2111151") << "the first call's number sticks";
}

// A placeholder is replaced wherever it occurs, and one whose value was not passed stays in the
// text as it is.
TEST(AppTextTest, PlaceholdersAreFilledOnlyByTheValuesGiven) {
  EXPECT_EQ(CDravikApp::FormatText(L"a &value& b &value& c &value2&", L"X"), L"a X b X c &value2&");
  // Values go by number, not by place in the text: the fourth value comes out first, giving "43".
  EXPECT_EQ(CDravikApp::FormatText(L"&value4&&value3&", L"", L"", L"3", L"4"), L"43");
  EXPECT_EQ(CDravikApp::GetLanguageCode(8), "vi-VN");
  EXPECT_EQ(CDravikApp::GetLanguageCode(9), "en-US");
}

}  // namespace
