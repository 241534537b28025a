// The usage tracker and the statistics process channel. The statistics process is this test
// program itself, linked as "UAStat.app" into a temporary folder: started with
// DRAVIK_NET_CHILD set, it plays that role before main and exits.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

#include "base/AppServices.h"
#include "base/JsonUtil.h"
#include "base/UserDataMgr.h"
#include "net/CUATracker.h"
#include "net/UAClient.h"
#include "platform/win/Clock.h"
#include "platform/win/HelperProcess.h"
#include "platform/win/Message.h"
#include "platform/win/System.h"
#include "platform/win/Window.h"
#include "tests/net/ChannelTestSupport.h"
#include "tests/support/WaitLimit.h"

namespace fs = std::filesystem;
using nettest::WaitFor;

namespace {

// An unset variable and an empty one both come back as "", so a caller has only one case to test.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// ---- the statistics process ------------------------------------------------------------

std::string Arguments() {
  // The kernel ends each argument with a NUL byte, so the loop cuts at every NUL and skips the
  // first piece, the program name. "UAStat.app\0-ua\0-123\0" becomes "-ua -123".
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string out;
  bool first = true;
  std::size_t start = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i] != '\0') continue;
    if (!first) out += (out.empty() ? "" : " ") + all.substr(start, i - start);
    first = false;
    start = i + 1;
  }
  return out;
}

// Logs its arguments, folder and every record; "slow" takes 100 ms per record, "hung" never
// answers.
int StatisticsProcess(const std::string& role) {
  // Each way out has its own exit code: 2 without a channel, 4 if the announcement fails, 6 if the
  // message loop ends by itself, 7 if the parent is gone and 0 after WM_UA_EXIT.
  auto channel = win::HelperChannel::FromEnvironment();
  if (!channel) return 2;
  // An orphan is handed to another parent, so a changed getppid() means the test program has
  // ended. The value must be read before the watcher thread starts comparing.
  const pid_t parent = ::getppid();
  // No statistics process of a test outlives the test program.
  std::thread([parent] {
    while (::getppid() == parent) ::usleep(20000);
    ::_exit(7);
  }).detach();
  // Shared by the record handler and the message loop, so that lines written to the log never mix.
  std::mutex m;
  std::ofstream out(Env("DRAVIK_NET_OUT"));
  // Flushed at once, as are the later lines, because the test polls the file while this process is
  // still running.
  out << "args:" << Arguments() << "\ncwd:" << win::GetCurrentDirectory() << "\n" << std::flush;
  channel->SetCopyDataHandler([&](win::HWND sender, const win::COPYDATASTRUCT& cds) -> win::LRESULT {
    // Hung until the test lets go (or has gone), so that no process outlives the test.
    if (role == "hung") {
      while (!fs::exists(Env("DRAVIK_NET_OUT") + ".release") && ::getppid() == parent) ::usleep(20000);
    }
    // The delay comes before the lock is taken, so records handled at the same time do not wait
    // for each other's sleep.
    if (role == "slow") std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::lock_guard<std::mutex> lock(m);
    // Sender, dwData and text are joined by colons. Records() in the fixture matches this exact
    // form, so the two must change together.
    out << "record:" << reinterpret_cast<uintptr_t>(sender) << ":" << cds.dwData << ":"
        << std::string(static_cast<const char*>(cds.lpData), cds.cbData) << "\n"
        << std::flush;
    return 1;
  });
  if (!channel->Announce("UAStat_" + std::to_string(::getpid()))) return 4;
  const win::UINT exitMsg = win::RegisterWindowMessage("WM_UA_EXIT");
  win::MSG msg;
  while (win::GetMessage(&msg, nullptr, 0, 0)) {
    // The message number is registered by name at run time, so it cannot be a case label and is
    // compared here.
    if (msg.message == exitMsg) {
      std::lock_guard<std::mutex> lock(m);
      out << "exit\n" << std::flush;
      return 0;
    }
  }
  return 6;
}

// Initialising this variable runs the child role before main. _exit then ends the process without
// running the tests or static destructors; with the variable unset, start-up goes on as usual.
[[maybe_unused]] const bool gChildRole = [] {
  const std::string role = Env("DRAVIK_NET_CHILD");
  if (!role.empty()) ::_exit(StatisticsProcess(role));
  return false;
}();

// ---- the client side -------------------------------------------------------------------

class UsageTracker : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests that run at the same time out of each other's
    // folders.
    dir = fs::temp_directory_path() / ("dravik_ua_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The link needs the resolved path: a link to /proc/self/exe itself would mean whichever
    // process opens it.
    fs::create_symlink(fs::read_symlink("/proc/self/exe"), dir / "UAStat.app");
    // The client looks for UAStat.app beside the module path. No file named "dravik" has to exist
    // there.
    win::SetModulePathForTesting((dir / "dravik").string());
    main = win::CreateWindowEx(0, "Static", "main", 0, 0, 0, 10, 10, nullptr);
    ASSERT_NE(main, nullptr);
  }
  void TearDown() override {
    win::DestroyWindow(main);
    win::SetModulePathForTesting("");
    // The account lives in a singleton, so an empty one is stored to keep a user id from leaking
    // into the next test.
    CUserDataMgr::GetInstance().SaveAccount(AccountInfoModel{}, false);
    fs::remove_all(dir);
  }

  // Starts the statistics process in the given role through the client.
  bool Connect(ua::CUAClient& client, const std::string& role) {
    ::setenv("DRAVIK_NET_CHILD", role.c_str(), 1);
    ::setenv("DRAVIK_NET_OUT", Log().c_str(), 1);
    // The child inherits the two variables while Init starts it. They are removed straight
    // afterwards, so that no process started later takes on the role by accident.
    const bool ok = client.Init(main);
    ::unsetenv("DRAVIK_NET_CHILD");
    ::unsetenv("DRAVIK_NET_OUT");
    return ok;
  }

  std::string Log() const { return (dir / "ua.log").string(); }
  // Reads the whole log anew on each call, which suits polling. A log that does not exist yet
  // gives an empty list.
  std::vector<std::string> Lines() const {
    std::ifstream in(Log());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::vector<Json::Value> Records() const {
    std::vector<Json::Value> out;
    // Only records sent in the name of the main window with dwData 0 count. For a handle of 7 the
    // prefix is "record:7:0:", and the JSON text follows it.
    const std::string prefix = "record:" + std::to_string(reinterpret_cast<uintptr_t>(main)) + ":0:";
    for (const std::string& line : Lines()) {
      if (line.rfind(prefix, 0) == 0) out.push_back(ParseJson(line.substr(prefix.size())));
    }
    return out;
  }

  fs::path dir;
  win::HWND main = nullptr;
};

TEST_F(UsageTracker, LoginAndEventRecordsReachTheStatisticsProcess) {
  {
    // Declared before the tracker, so it is destroyed after the tracker that was built on it.
    ua::CUAClient client;
    CUATracker tracker(client);
    tracker.SetStartReason("4");
    tracker.Init();  // before the channel exists: this login record is dropped
    ASSERT_TRUE(Connect(client, "ua"));
    AccountInfoModel account;
    account.uuid = "u-100001";
    CUserDataMgr::GetInstance().SaveAccount(account, false);
    tracker.ReportLogin();
    tracker.Track("1_4_2", "");
    tracker.Track("0_2_1", "3");
    tracker.Track(nullptr, "");
    tracker.Track("0_0_1", nullptr);
    // Three records are the login from ReportLogin and two events. The calls with a null code or a
    // null ext add nothing.
    ASSERT_TRUE(WaitFor([&] { return Records().size() == 3; })) << Records().size() << " records arrived";
    tracker.Uninit();
    tracker.Track("9_9_9", "");  // after Uninit: dropped
  }  // the client tells the process to exit
  ASSERT_TRUE(WaitFor([&] { return !Lines().empty() && Lines().back() == "exit"; })) << "WM_UA_EXIT did not arrive";

  const std::vector<std::string> lines = Lines();
  // The command line carries the window handle cut to an unsigned int, while the log's record
  // lines print it in full.
  EXPECT_EQ(lines[0], "args:-ua -" + std::to_string(static_cast<unsigned>(reinterpret_cast<uintptr_t>(main))));
  // substr(4) removes "cwd:". Both sides are made canonical because the temporary folder may be
  // reached through a symbolic link.
  EXPECT_EQ(fs::canonical(lines[1].substr(4)), fs::canonical(dir)) << "not started in the executable's folder";

  const std::vector<Json::Value> records = Records();
  // Counted again after the process has exited, so a late "9_9_9" would show up here as a fourth
  // record.
  ASSERT_EQ(records.size(), 3u);
  const Json::Value& login = records[0];
  EXPECT_EQ(JsonGetString(login, "type"), "login");
  EXPECT_EQ(JsonGetString(login["data"], "userId"), "u-100001");
  EXPECT_EQ(JsonGetString(login["data"], "startReason"), "4");
  EXPECT_EQ(JsonGetString(login["data"], "appVersion"), "1.1.2");
  // The two workers may deliver the events in either order.
  std::set<std::string> events;
  for (std::size_t i = 1; i < records.size(); ++i) {
    EXPECT_EQ(JsonGetString(records[i], "type"), "event");
    // The bound lies in the year 2020 when read as milliseconds. A time in seconds would be about
    // a thousand times smaller and fail.
    EXPECT_GT(JsonGetInt64(records[i]["data"], "time"), 1600000000000LL) << "time is not in milliseconds";
    events.insert(JsonGetString(records[i]["data"], "code") + "/" + JsonGetString(records[i]["data"], "ext"));
  }
  EXPECT_EQ(events, (std::set<std::string>{"1_4_2/", "0_2_1/3"}));
}

TEST_F(UsageTracker, RecordsQueuedBeforeUninitAreNotSent) {
  ua::CUAClient client;
  ASSERT_TRUE(Connect(client, "slow"));
  CUATracker tracker(client);
  tracker.Init();
  // Waiting for the login record first makes the "- 1" in the counts below exact.
  ASSERT_TRUE(WaitFor([&] { return Records().size() == 1; }));  // the login record
  for (int i = 0; i < 20; ++i) tracker.Track("1_1_1", "");
  tracker.Uninit();  // at most the two records in the workers' hands still go out
  // The handler logs a record before it answers, so once Uninit has returned this count must
  // already be final.
  const std::size_t sent = Records().size() - 1;
  EXPECT_LE(sent, 2u);
  // Three times the 100 ms a record takes, long enough for a stray send to reach the log.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(Records().size() - 1, sent) << "a record was sent after Uninit";
}

TEST_F(UsageTracker, AHungStatisticsProcessDoesNotHoldTheSenderForEver) {
  ua::CUAClient client;
  ASSERT_TRUE(Connect(client, "hung"));
  // Switched on only after connecting, so that start-up runs on real time and the send time-out
  // passes only through AdvanceTime.
  win::UseManualClock(true);
  auto send = std::async(std::launch::async, [&] { return client.Send("{\"type\":\"event\"}"); });
  // This wait uses the real clock and shows that the sender is blocked before any manual time has
  // passed.
  EXPECT_EQ(send.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  win::AdvanceTime(std::chrono::milliseconds(ua::CUAClient::kSendTimeoutMs + 1));
  ASSERT_EQ(send.wait_for(dravik_test::WaitLimit()), std::future_status::ready) << "the sender is still blocked";
  EXPECT_EQ(send.get(), 0);
  win::UseManualClock(false);
  // Creating this file ends the handler's loop in the child. The temporary stream closes at the
  // end of the statement.
  std::ofstream(Log() + ".release") << "go";
}

TEST_F(UsageTracker, WithoutAStatisticsProcessNothingIsSentAndNothingFails) {
  ua::CUAClient client;
  fs::remove(dir / "UAStat.app");
  EXPECT_FALSE(Connect(client, "ua"));
  EXPECT_EQ(client.Send("{}"), 0);
  CUATracker tracker(client);
  tracker.Track("1_4_2", "");  // before Init: dropped
  tracker.Init();
  tracker.Track("1_4_2", "");
  tracker.Uninit();
  // The child creates the log as it starts, so a missing file proves that none ran.
  EXPECT_FALSE(fs::exists(Log()));
}

TEST(UsageRecords, EventAndLoginRecordsHaveTheirFixedShape) {
  EXPECT_EQ(CUATracker::EventRecord("1_4_2", "", 1639000000123),
            R"({"data":{"code":"1_4_2","ext":"","time":1639000000123},"type":"event"})");

  ua::CUAClient unconnected;
  CUATracker tracker(unconnected);
  CUserDataMgr::GetInstance().SaveAccount(AccountInfoModel{}, false);
  const Json::Value login = ParseJson(tracker.LoginRecord());
  EXPECT_EQ(JsonGetString(login, "type"), "login");
  const Json::Value& data = login["data"];
  // JsonCpp returns member names sorted, so the expected list is alphabetical.
  EXPECT_EQ(data.getMemberNames(),
            (std::vector<std::string>{"appVersion", "deviceId", "deviceType", "language", "netType", "osName",
                                      "osVersion", "startReason", "userId", "userTimeZone"}));
  EXPECT_EQ(JsonGetString(data, "userId"), "") << "no one has signed in";
  EXPECT_EQ(JsonGetString(data, "startReason"), "1");
  EXPECT_EQ(JsonGetString(data, "deviceType"), "3");
  EXPECT_EQ(JsonGetString(data, "netType"), "lan");
  EXPECT_EQ(JsonGetString(data, "deviceId").size(), 32u);

  // The bias is in minutes and has the opposite sign to the zone. Part hours are cut towards zero:
  // -330 is 5.5 and gives "5", 210 is -3.5 and gives "-3".
  const std::pair<int, const char*> zones[] = {{-480, "8"}, {-330, "5"}, {300, "-5"}, {210, "-3"}, {0, "0"}};
  for (const auto& [bias, text] : zones) EXPECT_EQ(CUATracker::UserTimeZoneText(bias), text) << bias;
}

}  // namespace
