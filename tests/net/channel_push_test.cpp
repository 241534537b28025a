// The push channel against the broker stand-in's channel server over loopback sockets.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "base/JsonUtil.h"
#include "base/UserDataMgr.h"
#include "net/XPushClient.h"
#include "platform/win/Clock.h"
#include "tests/net/ChannelTestSupport.h"

using nettest::WaitFor;

namespace {

// Runs a real client against a loopback server in each test. SetUp signs an account in before
// anything connects, because its uuid decides which notices the server sends to the channel. A
// test then connects, waits until the server counts the channel as authenticated, pushes notices
// and collects them with PopMessages. That call also drives reconnecting, so the tests poll it as
// a timer would. The account is held by a singleton, so TearDown puts an empty one in its place
// for the tests that follow.
class PushChannel : public ::testing::Test {
 protected:
  void SetUp() override {
    server = nettest::StartServer();
    ASSERT_TRUE(server);
    AccountInfoModel account;
    account.uuid = "u-42";
    CUserDataMgr::GetInstance().SaveAccount(account, false);
    client.SetServers(nettest::ConfigFor(*server));
  }
  void TearDown() override { CUserDataMgr::GetInstance().SaveAccount(AccountInfoModel{}, false); }

  void ConnectAndWait() {
    client.Connect();
    // A fatal assertion leaves only this helper, not the test that called it, so the test's later
    // checks still run after a failed connect.
    ASSERT_TRUE(WaitFor([&] { return server->AuthenticatedCount() == 1; })) << "the connect message was not accepted";
  }

  // Each poll may bring only some of the notices, so they are gathered across polls. The result of
  // WaitFor is ignored: on a time-out the list is short, and callers must check its size before
  // indexing.
  std::vector<PushMessage> WaitForMessages(std::size_t count) {
    std::vector<PushMessage> all;
    WaitFor([&] {
      std::vector<PushMessage> some;
      client.PopMessages(some);
      all.insert(all.end(), some.begin(), some.end());
      return all.size() >= count;
    });
    return all;
  }

  std::unique_ptr<broker::ChannelServer> server;
  XPushClient client;
};

TEST_F(PushChannel, NoticesForTheSignedInAccountAreQueuedInOrderWithTheirBody) {
  ConnectAndWait();
  // The server sends notices for "u-42" only to a channel that named that uuid.
  server->Push(R"({"type":"notice","sendType":3,"title":"A","message":"from message"})", "u-42");
  server->Push(R"({"type":"notice","sendType":4,"body":"own body","message":"ignored"})", "u-42");
  server->Push(R"({"type":"notice","sendType":5,"body":"someone else"})", "u-7");
  const std::vector<PushMessage> got = WaitForMessages(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(JsonGetInt(got[0], "sendType"), 3);
  // The first notice has no body, so its message text takes that place; the second has both, and
  // its own body wins.
  EXPECT_EQ(JsonGetString(got[0], "body"), "from message");
  EXPECT_EQ(JsonGetString(got[0], "title"), "A");
  EXPECT_EQ(JsonGetString(got[1], "body"), "own body");

  std::vector<PushMessage> again;
  client.PopMessages(again);
  EXPECT_TRUE(again.empty()) << "a notice was handed out twice";
}

TEST_F(PushChannel, AnswersGarbageAndOversizedMessagesAreDropped) {
  ConnectAndWait();
  std::string raw;
  // The delimiters are written out by hand here. This one is a well-formed answer, but its type is
  // not notice, so it must not reach the queue.
  raw += R"({"type":"connect","p":{"code":0}})" "$_";
  raw += R"({"sendType":1,"body":"no type"})" "$_";
  raw += "[1,2,3]$_42$_not json$_";
  // Twice the cap is certain to be too long, so the message is dropped while being read and never
  // gets as far as the JSON parser.
  raw += R"({"type":"notice","body":")" + std::string(2 * XPushClient::kMaxMessageBytes, 'x') + "\"}$_";
  // The good notice goes last: once it arrives, everything before it in the stream has been dealt
  // with.
  raw += R"({"type":"notice","body":"kept"})" "$_";
  server->SendRaw(raw);
  const std::vector<PushMessage> got = WaitForMessages(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(JsonGetString(got[0], "body"), "kept");
  // Only the oversized message counts. Those that came whole but were no notice are discarded
  // without being counted.
  EXPECT_EQ(client.DroppedMessageCount(), 1u);
}

TEST_F(PushChannel, ConnectingAgainClosesTheOpenConnectionAndStopDropsTheQueue) {
  ConnectAndWait();
  client.Connect();
  // The second connection must be the one signed in before a notice can prove the first is gone.
  ASSERT_TRUE(WaitFor([&] {
    // One authenticated channel would also be true of the first connection alone; two accepts show
    // that the second was made, and one open connection that the first has gone.
    return server->ConnectsAccepted() == 2 && server->AuthenticatedCount() == 1 && server->ConnectionCount() == 1;
  })) << "the first connection was left open";
  server->Push(R"({"type":"notice","body":"once"})");
  const std::vector<PushMessage> got = WaitForMessages(1);
  ASSERT_EQ(got.size(), 1u) << "a notice arrived over two connections";

  server->Push(R"({"type":"notice","body":"late"})");
  server->SendRaw(R"({"type":"notice","body":"marker"})" "$_");
  ASSERT_TRUE(WaitFor([&] { return server->ConnectionCount() == 1; }));
  // Gives the two notices time to be queued, so that Stop has something to drop.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  client.Stop();
  std::vector<PushMessage> after;
  client.PopMessages(after);
  EXPECT_TRUE(after.empty()) << "Stop kept queued notices";
  EXPECT_TRUE(WaitFor([&] { return server->ConnectionCount() == 0; }));
}

// A sign-in connects again for its own account: what the connection before queued was sent for
// the account signed in then and goes with it. The server's accepts are counted, its refusals not.
TEST_F(PushChannel, ANewConnectionDropsWhatTheOneBeforeQueuedAndCountsTheServersAccepts) {
  ConnectAndWait();
  ASSERT_TRUE(WaitFor([&] { return client.AcceptedConnects() == 1; }));
  server->Push(R"({"type":"notice","id":5,"title":"for u-42"})", "u-42");
  // The queue is watched by its count and not popped, since popping would leave nothing for the
  // new connection to drop.
  ASSERT_TRUE(WaitFor([&] { return client.QueuedCount() == 1; }));

  AccountInfoModel next;
  next.uuid = "u-7";
  // The account has to change before Connect, because the server matches notices to the uuid the
  // channel named when it connected.
  CUserDataMgr::GetInstance().SaveAccount(next, false);
  client.Connect();
  ASSERT_TRUE(WaitFor([&] { return client.AcceptedConnects() == 2; })) << "the server's answer is counted";
  server->Push(R"({"type":"notice","id":6,"title":"for u-7"})", "u-7");
  const std::vector<PushMessage> got = WaitForMessages(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(JsonGetString(got[0], "title"), "for u-7") << "the first account's notice reached the second";
}

TEST_F(PushChannel, AClosedChannelIsMadeAgainFromTheTimerAfterABackOff) {
  // The back-off is measured on this clock, so it runs out only when the test moves the time.
  win::UseManualClock(true);
  ConnectAndWait();
  server->DropConnections();
  ASSERT_TRUE(WaitFor([&] { return server->ConnectionCount() == 0; }));
  // Without the clock moving, the 250 ms timer's calls do not reconnect yet.
  std::vector<PushMessage> none;
  // About 40 ms of real time pass here while the manual clock stands still.
  for (int i = 0; i < 20; ++i) {
    client.PopMessages(none);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(server->ConnectionCount(), 0) << "reconnected without waiting";
  ASSERT_TRUE(WaitFor([&] {
    // Each poll adds 250 ms before PopMessages looks at the clock, so the back-off runs out after
    // a few polls without a real wait.
    win::AdvanceTime(std::chrono::milliseconds(250));
    client.PopMessages(none);
    return server->AuthenticatedCount() == 1;
  })) << "the push channel stayed closed";
  server->Push(R"({"type":"notice","body":"after the drop"})", "u-42");
  const std::vector<PushMessage> got = WaitForMessages(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(JsonGetString(got[0], "body"), "after the drop");

  // After Stop (quit) nothing reconnects.
  client.Stop();
  ASSERT_TRUE(WaitFor([&] { return server->ConnectionCount() == 0; }));
  // One millisecond past kLastRetryMs, so a retry still pending with that delay would be due at
  // the next PopMessages.
  win::AdvanceTime(std::chrono::milliseconds(XPushClient::kLastRetryMs + 1));
  client.PopMessages(none);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(server->ConnectionCount(), 0);
  win::UseManualClock(false);
}

}  // namespace
