// The older HTTP client: requests report through messages to the main window, and the relay
// hands them to the callback on the user-interface thread.
#include <httplib.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "base/AppServices.h"
#include "net/HttpClient.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "tests/net/ChannelTestSupport.h"
#include "tests/support/InheritedSockets.h"
#include "tests/support/WaitLimit.h"

namespace fs = std::filesystem;
using nettest::WaitFor;

namespace {

// Every callback becomes one string, so a test compares kind, order and payload with a single
// vector equality; completion of user 7 with body GIF89a is recorded as "complete:7:GIF89a". There
// is no lock, because the callbacks are meant to run on the thread that pumps the messages.
struct Recorder : IHttpClientCallback {
  // Set by completion and error but not by progress, so it names the thread of the last terminal
  // event.
  std::thread::id thread;
  std::vector<std::string> events;
  void OnHttpComplete(int, const char* data, std::size_t size, uint32_t user) override {
    thread = std::this_thread::get_id();
    events.push_back("complete:" + std::to_string(user) + ":" + std::string(data, size));
  }
  void OnHttpError(int, int code, const char*, uint32_t user) override {
    thread = std::this_thread::get_id();
    events.push_back("error:" + std::to_string(user) + ":" + std::to_string(code));
  }
  void OnHttpProgress(int, int kind, int value, uint32_t) override {
    events.push_back("progress:" + std::to_string(kind) + ":" + std::to_string(value));
  }
};

class OlderHttpClient : public ::testing::Test {
 protected:
  // The server is bound and running before a URL is built, and the main window is registered
  // before the client starts, since results travel to the callback through that window.
  void SetUp() override {
    server.Get("/file", [](const httplib::Request&, httplib::Response& res) { res.set_content("GIF89a", "image/gif"); });
    server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("gone", "text/plain");
    });
    server.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.set_content("", "text/plain"); });
    // Answered once the test lets it go, so the request's connection stays open until then.
    server.Get("/held", [this](const httplib::Request& req, httplib::Response& res) {
      std::unique_lock<std::mutex> lock(heldMutex);
      heldPeerPort = req.remote_port;
      // The test and the handler wait on the same condition variable, each for its own predicate,
      // so both sides wake everyone.
      heldChanged.notify_all();
      // The time limit keeps this server thread from blocking for good when a test ends early. A
      // release that came before the wait is seen at once through the predicate.
      heldChanged.wait_for(lock, dravik_test::WaitLimit(), [this] { return heldReleased; });
      res.set_content("late", "text/plain");
    });
    // Binding on this thread fixes the port before the server thread starts, so Url can use it
    // without synchronisation.
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The main window's filter relays the three messages.
    main = win::CreateWindowEx(0, "Static", "main", 0, 0, 0, 10, 10, nullptr,
                               [](win::HWND h, win::UINT msg, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
                                 // The relay takes a whole message as a message loop would see it,
                                 // so one is rebuilt from the window procedure's arguments.
                                 win::MSG m;
                                 m.hwnd = h;
                                 m.message = msg;
                                 m.wParam = w;
                                 m.lParam = l;
                                 if (RelayHttpClientMessage(&m)) return 0;
                                 return win::DefWindowProc(h, msg, w, l);
                               });
    AppServices::SetMainHwnd(main);
    HttpClientGlobalInit();
  }
  void TearDown() override {
    // A handler still waiting in "/held" has to finish first, or stopping the server and joining
    // its thread would be held up until the wait limit.
    ReleaseHeld();
    HttpClientGlobalCleanup();
    // The handle is cleared before the window is destroyed, so AppServices does not keep one to a
    // dead window.
    AppServices::SetMainHwnd(nullptr);
    win::DestroyWindow(main);
    server.stop();
    thread.join();
  }

  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
  // Pumps on each check, which is what lets the callbacks run, and counts only events that end a
  // request. For two progress events followed by "complete:7:GIF89a" the count is 1.
  bool PumpUntil(const Recorder& r, std::size_t terminalEvents) {
    return WaitFor([&] {
      win::PumpPendingMessages();
      std::size_t n = 0;
      for (const auto& e : r.events) n += e.rfind("progress", 0) == 0 ? 0 : 1;
      return n >= terminalEvents;
    });
  }

  // The client port of the request "/held" holds; 0 when none came in time.
  int WaitHeld() {
    std::unique_lock<std::mutex> lock(heldMutex);
    heldChanged.wait_for(lock, dravik_test::WaitLimit(), [this] { return heldPeerPort != 0; });
    return heldPeerPort;
  }
  // The flag stays set, so a second call, such as the one in TearDown, changes nothing, and a
  // later "/held" request is answered without waiting.
  void ReleaseHeld() {
    std::lock_guard<std::mutex> lock(heldMutex);
    heldReleased = true;
    heldChanged.notify_all();
  }

  std::mutex heldMutex;
  std::condition_variable heldChanged;
  // Seen from the server, the remote port is the client's local port; 0 means that no request has
  // arrived.
  int heldPeerPort = 0;
  bool heldReleased = false;
  httplib::Server server;
  int port = 0;
  std::thread thread;
  win::HWND main = nullptr;
};

TEST_F(OlderHttpClient, ResultsReachTheCallbackThroughTheRelayOnTheUserInterfaceThread) {
  struct Case {
    const char* path;
    uint32_t flags;
    std::vector<std::string> events;
  };
  // All rows use user value 7, which comes back in the terminal event. The same 404 reply
  // completes with its body when no flag is given, but becomes error 404 with kHttpProgress. Both
  // progress events for "/file" carry 6, matching the six bytes of GIF89a.
  const Case cases[] = {
      {"/file", 0, {"complete:7:GIF89a"}},
      {"/file", kHttpProgress, {"progress:1:6", "progress:2:6", "complete:7:GIF89a"}},
      {"/missing", 0, {"complete:7:gone"}},           // a status is no transfer error without progress
      {"/missing", kHttpProgress, {"error:7:404"}},  // with progress only 200 counts
      {"/empty", kHttpProgress, {"error:7:100"}},
      {"/file", kHttpFirstChunk, {"complete:7:GIF89a"}},
  };
  for (const Case& c : cases) {
    Recorder r;
    int id = 0;
    ASSERT_EQ(CHttpClient::Get(Url(c.path).c_str(), &r, &id, 7, c.flags), 1) << c.path;
    EXPECT_GT(id, 100);
    ASSERT_TRUE(PumpUntil(r, 1)) << c.path;
    EXPECT_EQ(r.events, c.events) << c.path << " flags " << c.flags;
    EXPECT_EQ(r.thread, std::this_thread::get_id()) << "a callback ran off the user-interface thread";
  }
  EXPECT_EQ(CHttpClient::RequestCount(), 0u) << "finished requests stay registered";
}

TEST_F(OlderHttpClient, RefusedAndUnfetchedRequestsReportErrors) {
  Recorder r;
  int id = 0;
  EXPECT_EQ(CHttpClient::Get("", &r, &id, 0, 0), 0);
  EXPECT_EQ(CHttpClient::Get(nullptr, &r, &id, 0, 0), 0);
  // The URL alone would be served, so the 0 here comes from the other arguments.
  EXPECT_EQ(CHttpClient::Post(Url("/file").c_str(), "/etc/hostname", &r, &id, 0, 0), 0);
  EXPECT_EQ(CHttpClient::RequestCount(), 0u);
  // Unlike the calls above, this one is accepted with 1 and fails through the callback. No message
  // is pumped before the check, so the event must already be there.
  ASSERT_EQ(CHttpClient::Get("ftp://127.0.0.1/x", &r, &id, 1, kHttpSync), 1);
  EXPECT_EQ(r.events, std::vector<std::string>{"error:1:100"}) << "kHttpSync calls back before Get returns";
  // Without this the old error would satisfy PumpUntil at once, before the next request had ended.
  r.events.clear();
  ASSERT_EQ(CHttpClient::Get("http://127.0.0.1:1/x", &r, &id, 2, 0), 1);
  ASSERT_TRUE(PumpUntil(r, 1));
  EXPECT_EQ(r.events, std::vector<std::string>{"error:2:7"}) << "libcurl's connection failure";
}

TEST_F(OlderHttpClient, ASecondGetWithTheSameIdAndCallbackDropsTheFirstResult) {
  Recorder r;
  int id = 0;
  ASSERT_EQ(CHttpClient::Get(Url("/file").c_str(), &r, &id, 1, 0), 1);
  const int first = id;
  // The id goes in as well as out: it still holds the first request's value here, which is what
  // makes this call replace that request.
  ASSERT_EQ(CHttpClient::Get(Url("/missing").c_str(), &r, &id, 2, 0), 1);
  EXPECT_NE(id, first);
  ASSERT_TRUE(PumpUntil(r, 1));
  // PumpUntil returns at the first terminal event, so a late result of the dropped request gets
  // time to arrive and be pumped before the comparison.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  win::PumpPendingMessages();
  EXPECT_EQ(r.events, std::vector<std::string>{"complete:2:gone"});

  Recorder cancelled;
  ASSERT_EQ(CHttpClient::Get(Url("/file").c_str(), &cancelled, &id, 3, 0), 1);
  // Nothing is pumped between Get and the cancel, so a transfer that has already finished still
  // must not call back. The second cancel returns 0 because the id is no longer known.
  EXPECT_EQ(CHttpClient::CancelHttpRequest(id), 1);
  EXPECT_EQ(CHttpClient::CancelHttpRequest(id), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  win::PumpPendingMessages();
  EXPECT_TRUE(cancelled.events.empty()) << "a cancelled request called back";
}

TEST_F(OlderHttpClient, AProgramStartedDuringARequestDoesNotHoldItsConnection) {
  Recorder r;
  int id = 0;
  ASSERT_EQ(CHttpClient::Get(Url("/held").c_str(), &r, &id, 4, 0), 1);
  const int peer = WaitHeld();
  // Looking up by the client's port finds the client's end of the connection, as the server's end
  // has the server's port as its local one. The inode then identifies that socket among the
  // child's descriptors.
  const ino_t ours = peer ? test::SocketWithLocalPort(static_cast<std::uint16_t>(peer)) : 0;
  const auto held = ours ? test::SocketsAChildHolds() : std::nullopt;
  // The child is examined while the request is still held, since the connection must be open for
  // the check to mean anything. The assertions come after the release.
  ReleaseHeld();
  ASSERT_NE(peer, 0) << "the request never reached the server";
  ASSERT_NE(ours, 0u);
  ASSERT_TRUE(held) << "the child's descriptors could not be read";
  EXPECT_EQ(held->count(ours), 0u) << "the child would keep the connection open after the client closes it";
  ASSERT_TRUE(PumpUntil(r, 1));
  EXPECT_EQ(r.events, std::vector<std::string>{"complete:4:late"});
}

TEST(OlderHttpRelay, OnlyItsThreeMessagesAreTaken) {
  CHttpClient::CancelAllHttpRequest();  // nothing registered: nothing happens
  const std::pair<win::UINT, bool> cases[] = {
      {WM_HTTPCLIENT_COMPLETE, true}, {WM_HTTPCLIENT_ERROR, true}, {WM_HTTPCLIENT_PROGRESS, true},
      {10993, false},                 {10997, false},              {win::WM_TIMER, false},
  };
  for (const auto& [message, taken] : cases) {
    win::MSG m;
    m.message = message;
    // A message is taken by its number alone: the relay returns true even though no request has
    // this id.
    m.wParam = 999999;  // no such request
    // Progress carries its values in a heap object that travels with the message, and the test
    // does not delete it after the call.
    if (message == WM_HTTPCLIENT_PROGRESS) m.lParam = reinterpret_cast<win::LPARAM>(new HttpProgress{2, 5});
    EXPECT_EQ(RelayHttpClientMessage(&m), taken) << message;
  }
  EXPECT_FALSE(RelayHttpClientMessage(nullptr));
}

TEST(OlderHttpFilter, EntriesOfTheFilterSectionInKeyOrder) {
  const fs::path file = fs::temp_directory_path() / ("HCFilter_" + std::to_string(::getpid()) + ".ini");
  // The temporary stream closes at the end of this statement, so the text is on disk before it is
  // read. URL1 of [OTHER] is ignored, URL2 and URL1 come back in key order despite the mixed line
  // ends, and URL100, the empty URL3 and NAME are left out.
  std::ofstream(file) << "[OTHER]\nURL1=nope\n[FILTER]\r\nURL2=b.example\r\nURL1=a.example\nURL100=big\nURL3=\nNAME=x\n";
  EXPECT_EQ(ReadHttpFilterFile(file.string()), (std::vector<std::string>{"a.example", "b.example"}));
  EXPECT_TRUE(ReadHttpFilterFile((file.string() + ".missing")).empty());
  fs::remove(file);
  EXPECT_FALSE(MatchHttpFilter(""));
}

}  // namespace
