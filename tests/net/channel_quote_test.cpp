// The quote channel against the broker stand-in's channel server over loopback sockets.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>
#include <vector>

#include "net/XNetClient.h"
#include "tests/net/ChannelTestSupport.h"

using nettest::WaitFor;

namespace {

// Stands in for the program's goods and catalogue, so that the tests can see what the quote
// channel writes and in which order. The client receives records in the background and caches the
// latest for each code; DispatchQuotes then applies them to the catalogue and calls the
// subscribers on the calling thread. Tests therefore connect, wait for the server to know the
// subscribed codes, publish, wait for the cache to fill and only then dispatch. A subscription
// lasts as long as the WeakFlag its owner holds.
struct FakeGoods : IQuoteGoods {
  int64_t quoteTime = -1;
  std::map<int16_t, std::string> values;
  // Kept beside the map because the map sorts by id and would lose the order of the calls.
  std::vector<int16_t> order;
  void SetQuoteTime(int64_t seconds) override { quoteTime = seconds; }
  void SetValue(const std::string& text, int16_t id) override {
    values[id] = text;
    order.push_back(id);
  }
};

struct FakeCatalog : IQuoteCatalog {
  std::map<std::string, FakeGoods> goods;
  // Uses find, not operator[], so that asking for an unknown code does not add it. The pointer
  // stays valid when other codes are added, because map nodes do not move.
  IQuoteGoods* FindGoodsA(const std::string& code) override {
    auto it = goods.find(code);
    return it == goods.end() ? nullptr : &it->second;
  }
};

// Builds the eleven fields a record must have. Only the code, the bid and the time vary, so the
// tests can expect fixed values for the rest.
std::string Record(const std::string& code, const std::string& bid, const std::string& timeMs = "1700000000123") {
  return "DRAVIK," + code + "," + bid + ",3,4,5,6,-0.5,-1.2," + timeMs + ",10";
}

class QuoteChannel : public ::testing::Test {
 protected:
  void SetUp() override {
    server = nettest::StartServer();
    ASSERT_TRUE(server);
    client.SetServers(nettest::ConfigFor(*server));
    client.SetCatalog(&catalog);
    // Naming the key is enough to create the goods. BTCUSD and USDJPY are left out on purpose.
    catalog.goods["EURUSD"];
    catalog.goods["XAUUSD"];
  }

  void ConnectAndWait() {
    client.Connect();
    ASSERT_TRUE(WaitFor([&] { return server->AuthenticatedCount() == 1; })) << "the connect message was not accepted";
    // The server counts the channel before its answer has reached the client, so the client's own
    // state is awaited as well.
    ASSERT_TRUE(WaitFor([&] { return client.GetState() == XNetClient::kConnected; }));
  }

  // Publishes and waits until the channel has cached `count` codes.
  void PublishAndWait(const std::map<std::string, std::string>& records, std::size_t count) {
    server->PublishQuotes(records);
    // The count is of all cached codes, not of new records: if that many are cached already, this
    // returns before the new ones arrive.
    ASSERT_TRUE(WaitFor([&] { return client.CachedQuoteCount() >= count; }));
  }

  std::unique_ptr<broker::ChannelServer> server;
  FakeCatalog catalog;
  XNetClient client;  // declared last: destroyed first, while the catalogue still exists
};

TEST_F(QuoteChannel, LatestRecordIsAppliedAndEverySubscriberIsCalledOnceOnTheCallingThread) {
  auto owner = std::make_shared<nbase::WeakFlag>();
  const auto uiThread = std::this_thread::get_id();
  std::vector<std::string> calls;
  auto note = [&](const std::string& who) {
    // The name is captured by value because the callback outlives the argument it came from; the
    // rest are locals of the test and may be captured by reference.
    return [&, who] {
      EXPECT_EQ(std::this_thread::get_id(), uiThread) << who << " ran off the user-interface thread";
      calls.push_back(who);
    };
  };
  ConnectAndWait();
  client.Subscribe("EURUSD", owner, note("first"));
  client.Subscribe("EURUSD", owner, note("second"));
  client.SubscribeCodes({"XAUUSD", "BTCUSD"}, owner, note("multi"));
  // No record of USDJPY is published, yet "pane" is expected among the calls: this callback runs
  // even when the new quotes are for other codes.
  client.SetExtraCodes({"USDJPY"}, owner, note("pane"));
  ASSERT_TRUE(WaitFor([&] {
    // EURUSD has two subscribers but appears once, as the server is sent a merged list of codes.
    return server->SubscribedCodes() == std::set<std::string>{"BTCUSD", "EURUSD", "USDJPY", "XAUUSD"};
  }));

  // Two records of one code between ticks: only the later one counts. BTCUSD is not in the
  // catalogue and is skipped at dispatch, yet it still wakes the subscribers.
  server->PublishQuotes({{"EURUSD", Record("EURUSD", "1.1000")}});
  // Both EURUSD records share one cache entry, so a count of two is reached only when BTCUSD has
  // arrived too.
  PublishAndWait({{"EURUSD", Record("EURUSD", "1.2000", "1700000000999")}, {"BTCUSD", Record("BTCUSD", "9")}}, 2);
  ASSERT_TRUE(WaitFor([&] { return client.CachedQuoteCount() == 2; }));
  server->PublishQuotes({});
  client.DispatchQuotes();

  const FakeGoods& eur = catalog.goods["EURUSD"];
  EXPECT_EQ(eur.quoteTime, 1700000000) << "milliseconds are cut to whole seconds";
  // The ids do not follow the order of the fields: the bid 1.2000 goes to 7, the next field, 3, to
  // 1, then 4 to 0, and the last, 10, to 6.
  const std::map<int16_t, std::string> expected = {{7, "1.2000"}, {1, "3"},       {0, "4"},     {2, "5"},
                                                   {3, "6"},      {-120, "-0.5"}, {-140, "-1.2"}, {6, "10"}};
  EXPECT_EQ(eur.values, expected);
  EXPECT_EQ(eur.order, (std::vector<int16_t>{7, 6, 1, 0, 2, 3, -120, -140}));
  EXPECT_EQ(catalog.goods["XAUUSD"].quoteTime, -1) << "no record of XAUUSD arrived";
  // One code's list runs from the last subscriber to the first.
  EXPECT_EQ(calls, (std::vector<std::string>{"second", "first", "multi", "pane"}));

  calls.clear();
  client.DispatchQuotes();
  EXPECT_TRUE(calls.empty()) << "a dispatch without new quotes called subscribers";
}

TEST_F(QuoteChannel, AnOwnerThatHasGoneLeavesTheNextSubscription) {
  auto stays = std::make_shared<nbase::WeakFlag>();
  auto leaves = std::make_shared<nbase::WeakFlag>();
  int stayed = 0, left = 0;
  ConnectAndWait();
  client.Subscribe("EURUSD", stays, [&] { ++stayed; });
  client.Subscribe("XAUUSD", leaves, [&] { ++left; });
  ASSERT_TRUE(WaitFor([&] { return server->SubscribedCodes().size() == 2; }));
  // This was the last reference to the flag. The client is not told and finds the owner gone when
  // it next looks.
  leaves.reset();
  PublishAndWait({{"EURUSD", Record("EURUSD", "1.1")}}, 1);
  client.DispatchQuotes();
  EXPECT_EQ(stayed, 1);
  EXPECT_EQ(left, 0);

  // A new subscription makes the client send its codes again, and XAUUSD, whose owner has gone, is
  // then left out.
  client.Subscribe("BTCUSD", stays, [] {});
  EXPECT_TRUE(WaitFor([&] { return server->SubscribedCodes() == std::set<std::string>{"BTCUSD", "EURUSD"}; }))
      << "the code of the gone owner is still subscribed";
}

TEST_F(QuoteChannel, SubscriptionsMadeBeforeConnectingAreSentAtHandshake) {
  auto owner = std::make_shared<nbase::WeakFlag>();
  int called = 0;
  // With no connection yet, the code is only remembered; it goes out once the channel has signed
  // in.
  client.Subscribe("EURUSD", owner, [&] { ++called; });
  ConnectAndWait();
  ASSERT_TRUE(WaitFor([&] { return server->SubscribedCodes() == std::set<std::string>{"EURUSD"}; }));
  PublishAndWait({{"EURUSD", Record("EURUSD", "1.3")}}, 1);
  client.DispatchQuotes();
  EXPECT_EQ(called, 1);
  EXPECT_EQ(catalog.goods["EURUSD"].values[7], "1.3");
}

TEST_F(QuoteChannel, GarbageAndOversizedMessagesAreDroppedAndTheStreamGoesOn) {
  auto owner = std::make_shared<nbase::WeakFlag>();
  client.Subscribe("EURUSD", owner, [] {});
  ConnectAndWait();
  const std::string good = Record("EURUSD", "1.5");
  std::string raw;
  // The second delimiter ends an empty message, which is skipped.
  raw += "not a record$_$_";
  raw += "{\"type\":\"connect\"}$_";
  raw += "DRAVIK,EURUSD,1,2,3,4,5,6,7,8$_";         // 10 fields
  raw += "DRAVIK,EURUSD,1,2,3,4,5,6,7,8,9,10$_";    // 12 fields
  raw += "dravik,EURUSD,1,2,3,4,5,6,7,8,9$_";       // marker in lower case
  raw += "DRAVIK,EURUSD,1,,3,4,5,6,7,8,9,10$_";     // an empty field would shift the rest
  raw += std::string(3 * XNetClient::kMaxMessageBytes, 'D');  // never ended in time
  server->SendRaw(raw);
  // The x bytes and the first delimiter still belong to the oversized message begun above; the
  // good record after them shows that reading picks up again at the next message.
  server->SendRaw(std::string(1000, 'x') + "$_" + good + "$_");
  // The malformed records name EURUSD too and would fill the same entry, so the count alone proves
  // little; the applied values are checked below.
  ASSERT_TRUE(WaitFor([&] { return client.CachedQuoteCount() == 1; }));
  // Malformed records within the size cap are ignored without being counted, so only the oversized
  // message shows here.
  EXPECT_EQ(client.DroppedMessageCount(), 1u);
  client.DispatchQuotes();
  EXPECT_EQ(catalog.goods["EURUSD"].values[7], "1.5");
  EXPECT_EQ(catalog.goods["EURUSD"].values[1], "3") << "a malformed record was applied";
  EXPECT_EQ(client.GetState(), XNetClient::kConnected);
}

TEST_F(QuoteChannel, ADroppedChannelIsRestartedAndSubscribesAgain) {
  auto owner = std::make_shared<nbase::WeakFlag>();
  int called = 0;
  ConnectAndWait();
  client.Subscribe("EURUSD", owner, [&] { ++called; });
  ASSERT_TRUE(WaitFor([&] { return !server->SubscribedCodes().empty(); }));
  server->DropConnections();
  // The channel reports the loss as kClosed and is restarted by its caller, unlike the push
  // channel, which reconnects while being polled.
  ASSERT_TRUE(WaitFor([&] { return client.GetState() == XNetClient::kClosed; })) << "the close went unnoticed";

  // What the status bar does on its next tick.
  client.Stop();
  client.Connect();
  ASSERT_TRUE(WaitFor([&] { return server->AuthenticatedCount() == 1; }));
  // The test does not subscribe again: the client kept the subscription through Stop and sends it
  // on the new connection.
  ASSERT_TRUE(WaitFor([&] { return server->SubscribedCodes() == std::set<std::string>{"EURUSD"}; }));
  PublishAndWait({{"EURUSD", Record("EURUSD", "1.7")}}, 1);
  client.DispatchQuotes();
  EXPECT_EQ(called, 1);
  EXPECT_EQ(catalog.goods["EURUSD"].values[7], "1.7");
}

TEST_F(QuoteChannel, ConnectingAgainClosesTheOpenConnectionFirst) {
  auto owner = std::make_shared<nbase::WeakFlag>();
  int called = 0;
  client.Subscribe("EURUSD", owner, [&] { ++called; });
  ConnectAndWait();
  client.Connect();  // as the sign-in handler does on a second sign-in
  // kConnected may still be the first connection's state, so the second accept is what proves the
  // new one.
  ASSERT_TRUE(WaitFor([&] { return client.GetState() == XNetClient::kConnected && server->ConnectsAccepted() == 2 &&
                                 server->AuthenticatedCount() == 1; }));
  EXPECT_TRUE(WaitFor([&] { return server->ConnectionCount() == 1; })) << "the first connection was left open";
  ASSERT_TRUE(WaitFor([&] { return !server->SubscribedCodes().empty(); }));
  PublishAndWait({{"EURUSD", Record("EURUSD", "1.8")}}, 1);
  client.DispatchQuotes();
  // A single call shows that the codes were sent again without the subscriber being added twice.
  EXPECT_EQ(called, 1);
}

TEST_F(QuoteChannel, StopKeepsSubscribersAndForgetsCachedQuotes) {
  auto owner = std::make_shared<nbase::WeakFlag>();
  int called = 0;
  client.Subscribe("EURUSD", owner, [&] { ++called; });
  ConnectAndWait();
  // The quote is cached but not yet dispatched, so Stop has one to forget.
  PublishAndWait({{"EURUSD", Record("EURUSD", "1.1")}}, 1);
  client.Stop();
  // Checked without waiting: the state is already kClosed when Stop returns, whereas the server
  // notices the close a little later.
  EXPECT_EQ(client.GetState(), XNetClient::kClosed);
  client.DispatchQuotes();
  EXPECT_EQ(called, 0) << "quotes of a stopped channel were dispatched";
  EXPECT_TRUE(WaitFor([&] { return server->ConnectionCount() == 0; }));
  ConnectAndWait();
  EXPECT_TRUE(WaitFor([&] { return server->SubscribedCodes() == std::set<std::string>{"EURUSD"}; }));
}

}  // namespace
