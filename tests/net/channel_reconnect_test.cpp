// The quote and push channels made again and again against the stand-in's channel server: a
// connection that ends, however it ends, leaves no thread and no descriptor behind. Each left one
// thread and three descriptors for the life of the program, and a day of network blinks ran the
// program out of descriptors.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "base/UserDataMgr.h"
#include "net/XNetClient.h"
#include "net/XPushClient.h"
#include "platform/win/Clock.h"
#include "tests/net/ChannelTestSupport.h"
#include "tests/support/HeldResources.h"

using nettest::WaitFor;

namespace {

constexpr int kRounds = 200;

struct Way {
  const char* name;
  std::function<void()> endAndConnectAgain;  // returns with the new connection signed in
};

void HoldsNothingAfterManyRounds(const char* channel, const std::vector<Way>& ways) {
  for (const Way& way : ways) way.endAndConnectAgain();  // what the first use sets up for good
  ASSERT_FALSE(testing::Test::HasFatalFailure());
  const test::Held before = test::WaitUntilBackTo(test::HeldNow());
  for (const Way& way : ways) {
    for (int i = 0; i < kRounds && !testing::Test::HasFatalFailure(); ++i) way.endAndConnectAgain();
    ASSERT_FALSE(testing::Test::HasFatalFailure()) << channel << ", " << way.name;
    const test::Held after = test::WaitUntilBackTo(before);
    EXPECT_TRUE(after <= before) << kRounds << " " << channel << " connections ended by " << way.name << " left "
                                 << after.threads - before.threads << " threads and "
                                 << after.descriptors - before.descriptors << " descriptors behind";
  }
}

TEST(ChannelReconnects, TheQuoteChannelHoldsNoMoreAfterEveryWayItsConnectionEnds) {
  auto server = nettest::StartServer();
  ASSERT_TRUE(server);
  XNetClient client;
  client.SetServers(nettest::ConfigFor(*server));
  const auto signedIn = [&](int accepts) {
    return client.GetState() == XNetClient::kConnected && server->ConnectsAccepted() == accepts &&
           server->AuthenticatedCount() == 1;
  };
  client.Connect();
  ASSERT_TRUE(WaitFor([&] { return signedIn(1); }));
  int accepts = 1;
  const std::vector<Way> ways = {
      {"the server's close", [&] {
         server->DropConnections();
         ASSERT_TRUE(WaitFor([&] { return client.GetState() == XNetClient::kClosed; })) << "the close went unnoticed";
         client.Stop();  // what the status bar does on its next tick
         client.Connect();
         ++accepts;
         ASSERT_TRUE(WaitFor([&] { return signedIn(accepts); }));
       }},
      {"connecting again while open", [&] {
         client.Connect();  // a second sign-in
         ++accepts;
         ASSERT_TRUE(WaitFor([&] { return signedIn(accepts); }));
       }},
      {"sign-out and sign-in", [&] {
         client.Stop();
         ASSERT_TRUE(WaitFor([&] { return server->ConnectionCount() == 0; }));
         client.Connect();
         ++accepts;
         ASSERT_TRUE(WaitFor([&] { return signedIn(accepts); }));
       }},
  };
  HoldsNothingAfterManyRounds("quote", ways);
  client.Stop();
}

TEST(ChannelReconnects, ThePushChannelHoldsNoMoreAfterEveryWayItsConnectionEnds) {
  auto server = nettest::StartServer();
  ASSERT_TRUE(server);
  AccountInfoModel account;
  account.uuid = "u-42";
  CUserDataMgr::GetInstance().SaveAccount(account, false);
  // The channel makes a lost connection again from the main window's timer after a back-off.
  win::UseManualClock(true);
  XPushClient client;
  client.SetServers(nettest::ConfigFor(*server));
  std::uint64_t accepts = 0;
  const auto signedIn = [&] {
    std::vector<PushMessage> none;
    client.PopMessages(none);
    return client.AcceptedConnects() == accepts && server->AuthenticatedCount() == 1;
  };
  const auto madeAgainByTheTimer = [&] {
    ++accepts;
    ASSERT_TRUE(WaitFor([&] {
      win::AdvanceTime(std::chrono::milliseconds(XPushClient::kLastRetryMs));
      return signedIn();
    })) << "the lost connection was not made again";
  };
  client.Connect();
  ++accepts;
  ASSERT_TRUE(WaitFor(signedIn));
  const std::vector<Way> ways = {
      {"the server's close", [&] {
         server->DropConnections();
         madeAgainByTheTimer();
       }},
      {"the network's break", [&] {
         client.BreakForTesting();
         madeAgainByTheTimer();
       }},
      {"sign-out and sign-in", [&] {
         client.Stop();
         ASSERT_TRUE(WaitFor([&] { return server->ConnectionCount() == 0; }));
         client.Connect();
         ++accepts;
         ASSERT_TRUE(WaitFor(signedIn));
       }},
  };
  HoldsNothingAfterManyRounds("push", ways);
  client.Stop();
  win::UseManualClock(false);
  CUserDataMgr::GetInstance().SaveAccount(AccountInfoModel{}, false);
}

}  // namespace
