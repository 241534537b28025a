#include "platform/http/Http.h"

#include <httplib.h>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "platform/win/Clock.h"
#include "tests/support/DrivenTimeouts.h"
#include "tests/support/HangsUpServer.h"
#include "tests/support/InheritedSockets.h"
#include "tests/support/SelfSignedCert.h"
#include "tests/support/WaitLimit.h"

using namespace std::chrono_literals;

namespace {

// Runs an httplib server on an ephemeral loopback port for the life of the object.
template <typename Server>
class Running {
 public:
  explicit Running(Server& s) : server_(s) {
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
  }
  ~Running() {
    server_.stop();
    thread_.join();
  }
  int port() const { return port_; }
  std::string url(const std::string& path, const std::string& scheme = "http") const {
    return scheme + "://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  Server& server_;
  int port_ = 0;
  std::thread thread_;
};

// A loopback port that nothing listens on.
int UnusedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// Requests to "/held" get no answer until the test opens the gate (or half a minute passes), so
// that only the client's time-out can end them.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  int arrived = 0;
  bool open = false;

  void Hold() {
    std::unique_lock<std::mutex> lock(mutex);
    ++arrived;
    changed.notify_all();
    changed.wait_for(lock, dravik_test::WaitLimit(), [this] { return open; });
  }
  bool WaitArrived(int count) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, dravik_test::WaitLimit(), [&] { return arrived >= count; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex);
    open = true;
    changed.notify_all();
  }
};

void RegisterRoutes(httplib::Server& s, Gate* gate = nullptr) {
  s.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
    res.set_header("X-Seen-Type", req.get_header_value("Content-Type"));
    res.set_content(req.body, "text/plain");
  });
  s.Post("/bad", [](const httplib::Request&, httplib::Response& res) {
    res.status = 502;
    res.set_content("upstream down", "text/plain");
  });
  s.Post("/held", [gate](const httplib::Request&, httplib::Response& res) {
    if (gate) gate->Hold();
    res.set_content("late", "text/plain");
  });
  s.Get("/file", [](const httplib::Request&, httplib::Response& res) { res.set_content("GIF89a", "image/gif"); });
}

}  // namespace

TEST(HttpSession, PostCarriesBodyAndHeadersAndReadsTheReply) {
  httplib::Server server;
  RegisterRoutes(server);
  Running<httplib::Server> run(server);

  http::Session s;
  s.SetUrl({run.url("/echo")});
  s.SetHeader({{"Content-Type", "application/json"}});
  s.SetTimeout({3000});
  s.SetBody({"{\"data\":\"x\",\"t\":1}"});
  http::Response r = s.Post();
  EXPECT_FALSE(r.error) << r.error.message;
  EXPECT_EQ(r.status_code, 200);
  EXPECT_EQ(r.text, "{\"data\":\"x\",\"t\":1}");
  EXPECT_EQ(r.header["x-seen-type"], "application/json") << "header names compare without case";
  EXPECT_EQ(r.status_line, "HTTP/1.1 200 OK");
  EXPECT_EQ(r.url, run.url("/echo"));

  // The same session is reused for the next request, as the API client's handle pool does.
  s.SetBody({""});
  r = s.Post();
  EXPECT_EQ(r.status_code, 200);
  EXPECT_EQ(r.text, "");

  s.SetUrl({run.url("/file")});
  r = s.Get();
  EXPECT_EQ(r.text, "GIF89a");
}

// A change whose connection closes before a byte of reply may have been carried out: sent once,
// it reaches the server once and comes back as an empty reply. Reads keep using the connection.
TEST(HttpSession, ABodySentOnceReachesTheServerOnceWhenItsConnectionHangsUp) {
  teststandin::HangsUpAfterChanges server({"/order"});
  http::Session s;
  s.SetUrl(http::Url{server.Url("/read")});
  for (int i = 0; i < 2; ++i) {
    const http::Response r = s.Post();
    ASSERT_FALSE(r.error) << r.error.message;
    EXPECT_EQ(r.text, "{}");
  }
  EXPECT_EQ(server.Connections(), 1) << "reads over one kept connection";
  s.SetSendOnce(true);
  s.SetUrl(http::Url{server.Url("/order")});
  const http::Response r = s.Post();
  EXPECT_EQ(r.error.code, http::ErrorCode::EMPTY_RESPONSE) << r.error.message;
  EXPECT_EQ(server.Taken("/order"), 1);
  // Over the connection kept for the reads, libcurl would have sent it again on a new one.
  EXPECT_EQ(server.Connections(), 2);
}

TEST(HttpSession, HttpErrorStatusIsNotATransferError) {
  httplib::Server server;
  RegisterRoutes(server);
  Running<httplib::Server> run(server);
  http::Session s;
  s.SetUrl({run.url("/bad")});
  http::Response r = s.Post();
  EXPECT_FALSE(r.error);
  EXPECT_EQ(r.status_code, 502);
  EXPECT_EQ(r.reason, "Bad Gateway");
  EXPECT_EQ(r.text, "upstream down");
}

// The server holds its reply until after the call: only the time-out can have ended it.
TEST(HttpSession, TimeOutIsKindEightWithItsOwnMessage) {
  Gate gate;
  httplib::Server server;
  RegisterRoutes(server, &gate);
  Running<httplib::Server> run(server);
  http::Session s;
  s.SetUrl({run.url("/held")});
  s.SetTimeout({200});
  http::Response r = s.Post();
  gate.Open();
  EXPECT_EQ(r.error.code, http::ErrorCode::OPERATION_TIMEDOUT);
  EXPECT_EQ(static_cast<int>(r.error.code), 8);
  EXPECT_FALSE(r.error.message.empty());
  EXPECT_EQ(r.status_code, 0);
}

TEST(HttpSession, OnTheProcessClockATransferTimesOutWhenTheClockPassesItsTimeOut) {
  DrivenTimeouts driven;
  Gate gate;
  httplib::Server server;
  RegisterRoutes(server, &gate);
  Running<httplib::Server> run(server);
  http::Session s;
  s.SetTimeout({60000});  // longer than the waits below: on real time it could not end in them
  s.SetUrl({run.url("/echo")});
  s.SetBody({"{}"});
  http::Response echoed = s.Post();
  EXPECT_FALSE(echoed.error) << echoed.error.message;
  EXPECT_EQ(echoed.text, "{}") << "a reply must come back while the clock stands still";

  s.SetUrl({run.url("/held")});
  std::future<http::Response> held = std::async(std::launch::async, [&] { return s.Post(); });
  ASSERT_TRUE(gate.WaitArrived(1));
  win::AdvanceTime(59999ms);
  EXPECT_EQ(held.wait_for(100ms), std::future_status::timeout) << "timed out before its time-out";
  win::AdvanceTime(1ms);
  ASSERT_EQ(held.wait_for(dravik_test::WaitLimit()), std::future_status::ready) << "the clock passed the time-out unnoticed";
  gate.Open();
  http::Response r = held.get();
  EXPECT_EQ(r.error.code, http::ErrorCode::OPERATION_TIMEDOUT);
  EXPECT_FALSE(r.error.message.empty());
  EXPECT_EQ(r.status_code, 0);
}

// Neither the connection nor the socket pairs libcurl makes for itself during a transfer reach a
// program started meanwhile (the web engine's helpers): those it kept, ten or more, for good.
TEST(HttpSession, AProgramStartedDuringATransferHoldsNoneOfItsSockets) {
  Gate gate;
  std::atomic<int> peerPort{0};
  httplib::Server server;
  server.Post("/held", [&](const httplib::Request& req, httplib::Response& res) {
    peerPort = req.remote_port;
    gate.Hold();
    res.set_content("late", "text/plain");
  });
  Running<httplib::Server> run(server);

  const std::set<ino_t> pairsBefore = test::LocalSocketsOfThisProcess();
  http::Session s;
  s.SetUrl({run.url("/held")});
  auto reply = std::async(std::launch::async, [&] { return s.Post(); });
  const bool arrived = gate.WaitArrived(1);
  ino_t ours = 0;
  std::set<ino_t> pairsDuring;
  std::optional<std::set<ino_t>> held;
  if (arrived) {
    ours = test::SocketWithLocalPort(static_cast<std::uint16_t>(peerPort.load()));
    for (ino_t pair : test::LocalSocketsOfThisProcess())
      if (!pairsBefore.count(pair)) pairsDuring.insert(pair);
    held = test::SocketsAChildHolds();
  }
  gate.Open();
  ASSERT_TRUE(arrived);
  ASSERT_NE(ours, 0u);
  ASSERT_TRUE(held) << "the child's descriptors could not be read";
  EXPECT_EQ(held->count(ours), 0u) << "the child would keep the connection open after the client closes it";
  int pairsHeld = 0;
  for (ino_t pair : pairsDuring) pairsHeld += static_cast<int>(held->count(pair));
  EXPECT_EQ(pairsHeld, 0) << "the child holds " << pairsHeld << " of the " << pairsDuring.size()
                          << " socket pairs made during the transfer";
  EXPECT_EQ(reply.get().text, "late");
}

TEST(HttpSession, RefusedConnectionIsKindOne) {
  http::Session s;
  s.SetUrl({"http://127.0.0.1:" + std::to_string(UnusedPort()) + "/api/startup/init"});
  s.SetTimeout({2000});
  http::Response r = s.Post();
  EXPECT_EQ(static_cast<int>(r.error.code), 1);
}

TEST(HttpSession, ProxyOfTheUrlSchemeIsUsed) {
  httplib::Server server;
  RegisterRoutes(server);
  Running<httplib::Server> run(server);
  const std::string deadProxy = "http://127.0.0.1:" + std::to_string(UnusedPort());

  http::Session s;
  s.SetUrl({run.url("/echo")});
  s.SetTimeout({2000});
  s.SetProxies({{"https", deadProxy}});
  EXPECT_EQ(s.Post().status_code, 200) << "an https proxy does not apply to http";
  s.SetProxies({{"http", deadProxy}});
  EXPECT_EQ(s.Post().error.code, http::ErrorCode::CONNECTION_FAILURE) << "the http proxy was not used";
}

TEST(HttpErrorCodeFromCurl, KindsTheApiClientRelieson) {
  struct Case {
    CURLcode curl;
    int kind;
  } cases[] = {
      {CURLE_OK, 0},
      {CURLE_COULDNT_CONNECT, 1},
      {CURLE_GOT_NOTHING, 2},
      {CURLE_COULDNT_RESOLVE_HOST, 3},
      {CURLE_URL_MALFORMAT, 5},
      {CURLE_RECV_ERROR, 6},
      {CURLE_SEND_ERROR, 7},
      {CURLE_OPERATION_TIMEDOUT, 8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<int>(http::ErrorCodeFromCurl(c.curl)), c.kind) << "curl code " << c.curl;
  }
}

// Orders and trade tokens must not go to a server that cannot prove who it is.
TEST(HttpSession, UntrustedCertificateIsRefused) {
  auto dir = std::filesystem::temp_directory_path() / ("dravik_http_tls_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  MakeSelfSignedCert(dir);
  httplib::SSLServer server((dir / "cert.pem").c_str(), (dir / "key.pem").c_str());
  ASSERT_TRUE(server.is_valid());
  RegisterRoutes(server);
  {
    Running<httplib::SSLServer> run(server);
    http::Session s;
    s.SetUrl({run.url("/echo", "https")});
    s.SetTimeout({60000});  // a loaded machine may take seconds to shake hands: the refusal must decide
    s.SetBody({"{}"});
    http::Response r = s.Post();
    EXPECT_TRUE(r.error) << "a self-signed certificate was accepted";
    EXPECT_NE(r.error.code, http::ErrorCode::OPERATION_TIMEDOUT);
    EXPECT_EQ(r.status_code, 0);
    EXPECT_TRUE(r.text.empty()) << "the server's reply reached the caller";
  }
  std::filesystem::remove_all(dir);
}
