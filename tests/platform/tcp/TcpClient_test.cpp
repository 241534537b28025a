/*
 * Checks the TCP client against small loopback servers: the order of its callbacks, the data both
 * ways, the ways a connection can end and what stays behind afterwards. The client reports to a
 * listener from a thread of its own; here that is a Recorder, which stores the callbacks under a
 * mutex and wakes the waiting test. Where a test has a server, it declares server, recorder and
 * client in that order, because destruction runs backwards: the client closes the connection, then
 * the recorder may go, and last the server joins handlers that may be reading until the peer
 * closes.
 */
#include "platform/tcp/TcpClient.h"
#include "tests/support/InheritedSockets.h"
#include "tests/support/HeldResources.h"
#include "tests/support/WaitLimit.h"

#include <gtest/gtest.h>

#include <asio.hpp>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A loopback server that runs `onAccept` for every accepted socket on its own thread.
class LocalServer {
 public:
  using Handler = std::function<void(asio::ip::tcp::socket&)>;
  // Port 0 lets the system pick a free port, which is read back for the clients. The thread starts
  // last, when the acceptor is already listening, so a client may connect as soon as the
  // constructor returns.
  explicit LocalServer(Handler onAccept) : onAccept_(std::move(onAccept)) {
    acceptor_.open(asio::ip::tcp::v4());
    acceptor_.set_option(asio::socket_base::reuse_address(true));
    acceptor_.bind({asio::ip::address_v4::loopback(), 0});
    acceptor_.listen();
    port_ = acceptor_.local_endpoint().port();
    thread_ = std::thread([this] {
      for (;;) {
        asio::ip::tcp::socket s(io_);
        asio::error_code ec;
        acceptor_.accept(s, ec);
        // The flag is looked at after accept returns, so the destructor's own connection ends the
        // loop and never reaches a handler.
        if (ec || stopping_) return;
        // The socket belongs to the worker and closes when its handler is done, so a handler that
        // simply returns ends the connection.
        workers_.emplace_back([this, s = std::move(s)]() mutable { onAccept_(s); });
      }
    });
  }
  // The flag must be set before the connection is made, or the loop would take it for a client and
  // block in accept again. Joining the workers waits for each handler, so a client still connected
  // to one that reads until the close would hold this up for good.
  ~LocalServer() {
    stopping_ = true;
    // Wake the blocking accept with a throw-away connection.
    asio::io_context io;
    asio::ip::tcp::socket poke(io);
    asio::error_code ec;
    poke.connect({asio::ip::address_v4::loopback(), port_}, ec);
    thread_.join();
    for (auto& w : workers_) w.join();
  }
  std::uint16_t port() const { return port_; }

 private:
  Handler onAccept_;
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_{io_};
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  // Needs no lock: only the accept thread adds to it, and the destructor reads it after joining
  // that thread.
  std::vector<std::thread> workers_;
};

// Any error ends the reading, a reset as well as an orderly close, and what arrived before it is
// returned. Servers also use this just to keep a connection open until the client lets go.
std::string ReadUntilClosed(asio::ip::tcp::socket& s) {
  std::string all;
  asio::error_code ec;
  char buf[4096];
  for (;;) {
    std::size_t n = s.read_some(asio::buffer(buf), ec);
    if (ec) return all;
    all.append(buf, n);
  }
}

// Records the callbacks as short texts and lets a test wait for one.
class Recorder : public tcp::CTcpClientListener {
 public:
  void OnPrepareConnect(tcp::CTcpClient*) override { Add("prepare"); }
  void OnConnect(tcp::CTcpClient*) override { Add("connect"); }
  void OnHandShake(tcp::CTcpClient* c) override {
    Add("handshake");
    if (onHandShake) onHandShake(c);
  }
  void OnSend(tcp::CTcpClient*, const char*, std::size_t n) override {
    std::lock_guard<std::mutex> l(m);
    sent += n;
  }
  void OnReceive(tcp::CTcpClient* c, const char* d, std::size_t n) override {
    // The hook runs before the lock is taken and before the read is counted. So a hook may block
    // or take other locks without holding up the test, and receives == 1 tells the test that the
    // hook has returned. The hook may delete the client, so nothing after it touches c.
    if (onReceive) onReceive(c);
    std::lock_guard<std::mutex> l(m);
    received.append(d, n);
    ++receives;
    cv.notify_all();
  }
  void OnClose(tcp::CTcpClient*, tcp::SocketOperation op, int code) override {
    // The event, the operation and the code are stored under one lock, so a test that sees "close"
    // also sees the values that belong to it.
    std::lock_guard<std::mutex> l(m);
    events.push_back("close");
    closeOp = op;
    closeCode = code;
    cv.notify_all();
  }
  void Add(const std::string& e) {
    std::lock_guard<std::mutex> l(m);
    events.push_back(e);
    cv.notify_all();
  }
  // The predicate runs with m held, so it may read the fields directly but must not lock m itself.
  // False means that the time limit passed with the predicate still false.
  bool WaitFor(const std::function<bool()>& pred) {
    std::unique_lock<std::mutex> l(m);
    return cv.wait_for(l, dravik_test::WaitLimit(), pred);
  }
  bool WaitEvent(const std::string& e) {
    return WaitFor([&] { return std::find(events.begin(), events.end(), e) != events.end(); });
  }

  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> events;
  std::string received;
  std::size_t sent = 0;
  int receives = 0;
  tcp::SocketOperation closeOp = tcp::SocketOperation::Unknown;
  // Starts at -1 because 0 is a real result, the code of a clean close.
  int closeCode = -1;
  std::function<void(tcp::CTcpClient*)> onHandShake;
  std::function<void(tcp::CTcpClient*)> onReceive;
};

// The system chooses the port and the acceptor gives it up on return, so a connect to it finds no
// listener and is refused.
std::uint16_t UnusedPort() {
  asio::io_context io;
  asio::ip::tcp::acceptor a(io, {asio::ip::address_v4::loopback(), 0});
  return a.local_endpoint().port();  // closed again when `a` goes
}

}  // namespace

TEST(TcpClient, CallbacksComeInOrderAndPeerCloseIsReported) {
  LocalServer server([](asio::ip::tcp::socket& s) { asio::write(s, asio::buffer(std::string("hello$_"))); });
  Recorder rec;
  tcp::CTcpClient client(&rec);
  ASSERT_TRUE(client.Start("127.0.0.1", server.port()));
  ASSERT_TRUE(rec.WaitEvent("close"));
  // Declared after the client, so it is released before the client's destructor runs; a callback
  // still waiting for this mutex could otherwise block that destructor.
  std::lock_guard<std::mutex> l(rec.m);
  EXPECT_EQ(rec.events, (std::vector<std::string>{"prepare", "connect", "handshake", "close"}));
  EXPECT_EQ(rec.received, "hello$_");
  EXPECT_EQ(rec.closeOp, tcp::SocketOperation::Receive);
  EXPECT_EQ(rec.closeCode, 0) << "a clean peer close carries no error";
  EXPECT_FALSE(client.IsConnected());
}

TEST(TcpClient, SendFromHandshakeReachesServerAndEchoComesBack) {
  LocalServer server([](asio::ip::tcp::socket& s) {
    char buf[256];
    asio::error_code ec;
    std::size_t n = s.read_some(asio::buffer(buf), ec);
    if (!ec) asio::write(s, asio::buffer(buf, n), ec);
  });
  Recorder rec;
  // The text is 19 bytes long: the offset 2 skips "xx", and the length 17 counts what follows, 15
  // bytes of JSON and the two of "$_". The hook is set before Start, since the handshake may come
  // at once.
  rec.onHandShake = [](tcp::CTcpClient* c) { EXPECT_TRUE(c->Send("xx{\"type\":\"ping\"}$_", 17, 2)); };
  tcp::CTcpClient client(&rec);
  ASSERT_TRUE(client.Start("localhost", server.port()));
  ASSERT_TRUE(rec.WaitFor([&] { return rec.received.size() >= 17; }));
  std::lock_guard<std::mutex> l(rec.m);
  EXPECT_EQ(rec.received.substr(0, 17), "{\"type\":\"ping\"}$_") << "offset skips the first bytes";
  EXPECT_EQ(rec.sent, 17u);
}

TEST(TcpClient, AProgramStartedWhileConnectedDoesNotHoldTheConnection) {
  std::promise<std::uint16_t> peerPort;
  auto peerPortFuture = peerPort.get_future();
  LocalServer server([&](asio::ip::tcp::socket& s) {
    // The port the server sees as remote is the client's local port, which is how the test finds
    // the client's socket among those of the process. The promise can be set once, so this server
    // is good for one connection.
    peerPort.set_value(s.remote_endpoint().port());
    ReadUntilClosed(s);
  });
  Recorder rec;
  tcp::CTcpClient client(&rec);
  ASSERT_TRUE(client.Start("127.0.0.1", server.port()));
  ASSERT_TRUE(rec.WaitEvent("connect"));
  ASSERT_EQ(peerPortFuture.wait_for(dravik_test::WaitLimit()), std::future_status::ready);
  const ino_t ours = test::SocketWithLocalPort(peerPortFuture.get());
  ASSERT_NE(ours, 0u);

  // The child is looked at while the connection is up. Sockets are compared by inode, because a
  // descriptor number means something only within its own process.
  const auto held = test::SocketsAChildHolds();
  ASSERT_TRUE(held) << "the child's descriptors could not be read";
  EXPECT_EQ(held->count(ours), 0u) << "the child would keep the connection open after the client closes it";
  client.Stop();
}

TEST(TcpClient, RefusedConnectionClosesWithConnectError) {
  Recorder rec;
  tcp::CTcpClient client(&rec);
  // Started without waiting, so Start succeeds although the connect will fail; the failure arrives
  // through OnClose.
  ASSERT_TRUE(client.Start("127.0.0.1", UnusedPort()));
  ASSERT_TRUE(rec.WaitEvent("close"));
  std::lock_guard<std::mutex> l(rec.m);
  EXPECT_EQ(rec.events, (std::vector<std::string>{"prepare", "close"}));
  EXPECT_EQ(rec.closeOp, tcp::SocketOperation::Connect);
  EXPECT_NE(rec.closeCode, 0);
  EXPECT_FALSE(client.Send("x", 1)) << "nothing is queued on a closed client";
}

TEST(TcpClient, SynchronousStartReportsTheOutcome) {
  LocalServer server([](asio::ip::tcp::socket& s) { ReadUntilClosed(s); });
  Recorder ok, refused;
  tcp::CTcpClient good(&ok), bad(&refused);
  // With false as the last argument Start waits for the connect and returns its outcome, so
  // IsConnected can be checked at once without waiting for a callback.
  EXPECT_TRUE(good.Start("127.0.0.1", server.port(), false));
  EXPECT_TRUE(good.IsConnected());
  EXPECT_FALSE(good.Start("127.0.0.1", server.port(), false)) << "a client starts once";
  EXPECT_FALSE(bad.Start("127.0.0.1", UnusedPort(), false));
  good.Stop();
}

TEST(TcpClient, LargeStreamsArriveWholeInBothDirections) {
  const std::string big = [] {
    // 3 MiB and 17 bytes of a pattern that repeats every 23 letters. As 23 does not divide a power
    // of two, a lost or swapped block shows: the byte at 4096 is 'c', not 'a', because 4096 = 178
    // * 23 + 2.
    std::string s(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>('a' + i % 23);
    return s;
  }();
  std::promise<std::string> serverGot;
  auto serverGotFuture = serverGot.get_future();
  LocalServer server([&](asio::ip::tcp::socket& s) {
    // The server reads nothing until all of this is written, so the client has to go on receiving
    // while its own data is still waiting to be sent. If it did not, both sides could stand with
    // full buffers.
    asio::write(s, asio::buffer(big));
    asio::error_code ec;
    std::string all;
    char buf[65536];
    while (all.size() < big.size()) {
      std::size_t n = s.read_some(asio::buffer(buf), ec);
      if (ec) break;
      all.append(buf, n);
    }
    // Reached after a read error too, so the test gets the short text to compare instead of a
    // broken promise.
    serverGot.set_value(all);
  });
  Recorder rec;
  tcp::CTcpClient client(&rec);
  ASSERT_TRUE(client.Start("127.0.0.1", server.port()));
  ASSERT_TRUE(rec.WaitEvent("handshake"));
  ASSERT_TRUE(client.Send(big));
  ASSERT_TRUE(rec.WaitFor([&] { return rec.received.size() >= big.size(); }));
  ASSERT_TRUE(rec.WaitFor([&] { return rec.sent >= big.size(); }));
  ASSERT_EQ(serverGotFuture.wait_for(dravik_test::WaitLimit()), std::future_status::ready);
  EXPECT_TRUE(serverGotFuture.get() == big) << "sent stream differs";
  // Stop comes before the lock: it waits for a running callback, and that callback may need the
  // same mutex.
  client.Stop();
  std::lock_guard<std::mutex> l(rec.m);
  EXPECT_TRUE(rec.received == big) << "received stream differs";
  EXPECT_GT(rec.receives, 1) << "a large stream comes in several reads";
}

TEST(TcpClient, StopEndsCallbacksAndANewClientReconnects) {
  LocalServer server([](asio::ip::tcp::socket& s) {
    asio::write(s, asio::buffer(std::string("hi")));
    ReadUntilClosed(s);
  });
  Recorder first;
  auto c1 = std::make_unique<tcp::CTcpClient>(&first);
  ASSERT_TRUE(c1->Start("127.0.0.1", server.port()));
  ASSERT_TRUE(first.WaitFor([&] { return first.received == "hi"; }));
  // The first Stop ends the connection and says so; the second finds nothing to end and answers
  // false.
  EXPECT_TRUE(c1->Stop());
  EXPECT_FALSE(c1->Stop());
  EXPECT_FALSE(c1->IsConnected());
  {
    std::lock_guard<std::mutex> l(first.m);
    EXPECT_EQ(first.events.back(), "handshake") << "Stop reports no close";
  }
  c1.reset();

  Recorder second;
  tcp::CTcpClient c2(&second);
  ASSERT_TRUE(c2.Start("127.0.0.1", server.port()));
  EXPECT_TRUE(second.WaitFor([&] { return second.received == "hi"; }));
}

TEST(TcpClient, ClientMayBeDestroyedFromItsOwnCallback) {
  LocalServer server([](asio::ip::tcp::socket& s) {
    asio::write(s, asio::buffer(std::string("bye")));
    ReadUntilClosed(s);
  });
  Recorder rec;
  // Guards the pointer, not the client. The callback runs on another thread and may come before
  // Start has returned, so without the lock the client could be deleted in the middle of its own
  // Start.
  std::mutex ownerLock;
  std::unique_ptr<tcp::CTcpClient> client = std::make_unique<tcp::CTcpClient>(&rec);
  rec.onReceive = [&](tcp::CTcpClient*) {
    std::lock_guard<std::mutex> l(ownerLock);
    client.reset();
  };
  {
    std::lock_guard<std::mutex> l(ownerLock);
    ASSERT_TRUE(client->Start("127.0.0.1", server.port()));
  }
  ASSERT_TRUE(rec.WaitFor([&] { return rec.receives == 1; }));
  // The count shows only that the hook has returned. The pause lets the client's thread run on
  // past the callback, so that a late use of the deleted client has time to show.
  std::this_thread::sleep_for(50ms);
  std::lock_guard<std::mutex> l(ownerLock);
  EXPECT_EQ(client, nullptr);
}

TEST(TcpClient, StopWaitsForARunningCallbackSoTheListenerCanGo) {
  LocalServer server([](asio::ip::tcp::socket& s) {
    asio::write(s, asio::buffer(std::string("slow")));
    ReadUntilClosed(s);
  });
  auto rec = std::make_unique<Recorder>();
  std::atomic<bool> inside{false}, finished{false};
  rec->onReceive = [&](tcp::CTcpClient*) {
    // Stop is called once this is set, while the callback still sleeps for 100 ms. A Stop that did
    // not wait would return with finished still false.
    inside = true;
    std::this_thread::sleep_for(100ms);
    finished = true;
  };
  tcp::CTcpClient client(rec.get());
  ASSERT_TRUE(client.Start("127.0.0.1", server.port()));
  for (const auto end = std::chrono::steady_clock::now() + dravik_test::WaitLimit();
       !inside && std::chrono::steady_clock::now() < end;)
    std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(inside);
  client.Stop();
  EXPECT_TRUE(finished) << "Stop returned while a callback still used the listener";
  // The client is destroyed only at the end of the test, after its listener, so its destructor
  // must not call back once Stop has returned.
  rec.reset();
}

// A connection, however it ends, leaves nothing behind: no I/O thread, no name look-up thread, no
// socket and none of the event queue's descriptors.
TEST(TcpClient, EveryWayAConnectionEndsFreesItsThreadsAndDescriptors) {
  LocalServer holding([](asio::ip::tcp::socket& s) {
    asio::error_code ec;
    asio::write(s, asio::buffer(std::string("hi")), ec);
    ReadUntilClosed(s);
  });
  LocalServer closing([](asio::ip::tcp::socket& s) {
    asio::error_code ec;
    asio::write(s, asio::buffer(std::string("bye")), ec);
  });
  LocalServer resetting([](asio::ip::tcp::socket& s) {
    asio::error_code ec;
    s.set_option(asio::socket_base::linger(true, 0), ec);  // the close sends a reset
    s.close(ec);
  });
  const std::uint16_t refused = UnusedPort();

  using Client = std::unique_ptr<tcp::CTcpClient>;
  // One way to end a connection. The ASSERT macros return only from the lambda they stand in, so
  // the caller has to ask gtest whether a run failed.
  struct Ending {
    const char* name;
    std::function<void(Recorder& rec, Client& client, std::mutex& owner)> run;
  };
  const std::vector<Ending> endings = {
      {"the peer closes", [&](Recorder& rec, Client& client, std::mutex&) {
         ASSERT_TRUE(client->Start("127.0.0.1", closing.port()));
         ASSERT_TRUE(rec.WaitEvent("close"));
       }},
      {"the peer resets", [&](Recorder& rec, Client& client, std::mutex&) {
         ASSERT_TRUE(client->Start("127.0.0.1", resetting.port()));
         ASSERT_TRUE(rec.WaitEvent("close"));
       }},
      {"a refused connect", [&](Recorder& rec, Client& client, std::mutex&) {
         ASSERT_TRUE(client->Start("127.0.0.1", refused));
         ASSERT_TRUE(rec.WaitEvent("close"));
       }},
      {"a refused connect waited for", [&](Recorder&, Client& client, std::mutex&) {
         ASSERT_FALSE(client->Start("127.0.0.1", refused, false));
       }},
      {"Stop while connected", [&](Recorder& rec, Client& client, std::mutex&) {
         ASSERT_TRUE(client->Start("127.0.0.1", holding.port()));
         ASSERT_TRUE(rec.WaitEvent("handshake"));
         ASSERT_TRUE(client->Stop());
       }},
      {"Stop during the name look-up", [&](Recorder&, Client& client, std::mutex&) {
         ASSERT_TRUE(client->Start("localhost", holding.port()));
         // No callback is waited for, so Stop comes while the connection may still be at its first
         // steps.
         ASSERT_TRUE(client->Stop());
       }},
      {"the destructor while connected", [&](Recorder& rec, Client& client, std::mutex&) {
         ASSERT_TRUE(client->Start("127.0.0.1", holding.port()));
         ASSERT_TRUE(rec.WaitEvent("handshake"));
       }},
      {"Stop from a callback", [&](Recorder& rec, Client& client, std::mutex&) {
         // Here Stop runs on the thread that delivers the callback, so it must not wait for that
         // callback to finish.
         rec.onReceive = [](tcp::CTcpClient* c) { c->Stop(); };
         ASSERT_TRUE(client->Start("127.0.0.1", holding.port()));
         ASSERT_TRUE(rec.WaitFor([&] { return rec.receives == 1; }));
       }},
      {"destroyed from a callback", [&](Recorder& rec, Client& client, std::mutex& owner) {
         rec.onReceive = [&](tcp::CTcpClient*) {
           std::lock_guard<std::mutex> l(owner);
           client.reset();
         };
         {
           std::lock_guard<std::mutex> l(owner);
           ASSERT_TRUE(client->Start("127.0.0.1", holding.port()));
         }
         ASSERT_TRUE(rec.WaitFor([&] { return rec.receives == 1; }));
       }},
  };

  // One whole life of a client. The recorder is declared first and so outlives it. The final reset
  // does the work for the endings that leave the client alive and does nothing where the callback
  // has already deleted it.
  const auto once = [](const Ending& ending) {
    Recorder rec;
    std::mutex owner;
    Client client = std::make_unique<tcp::CTcpClient>(&rec);
    ending.run(rec, client, owner);
    std::lock_guard<std::mutex> l(owner);
    client.reset();
  };
  for (const Ending& ending : endings) once(ending);  // what the first use sets up for good
  // Taken after one run of each ending, so that lasting one-time setup counts as already there.
  // The servers run in this process too, and their workers need a moment to notice a close, hence
  // the wait for the numbers to settle.
  const test::Held before = test::WaitUntilBackTo(test::HeldNow());

  // With 40 rounds for each of the nine endings, something lost on every connection adds up to 40
  // and stands out clearly. The check runs after each ending, so a failure names the one that
  // caused it.
  constexpr int kRounds = 40;
  for (const Ending& ending : endings) {
    for (int i = 0; i < kRounds && !testing::Test::HasFatalFailure(); ++i) once(ending);
    ASSERT_FALSE(testing::Test::HasFatalFailure()) << ending.name;
    const test::Held after = test::WaitUntilBackTo(before);
    EXPECT_TRUE(after <= before) << kRounds << " connections ended by " << ending.name << " left "
                                 << after.threads - before.threads << " threads and "
                                 << after.descriptors - before.descriptors << " descriptors behind";
  }
}

TEST(ResolveFirstIPv4, GivesTheDottedAddressOrNothing) {
  EXPECT_EQ(tcp::ResolveFirstIPv4("127.0.0.1"), "127.0.0.1");
  // The name has to give the IPv4 loopback address even on a machine where it also stands for the
  // IPv6 one.
  EXPECT_EQ(tcp::ResolveFirstIPv4("localhost"), "127.0.0.1");
  EXPECT_EQ(tcp::ResolveFirstIPv4(""), "");
  EXPECT_EQ(tcp::ResolveFirstIPv4("::1"), "") << "an IPv6 literal has no IPv4 address";
}
