// What the client writes about the protocol: nothing on its standard streams, debug-level lines
// in the log only, and never a password, a token or a channel's authentication at any level.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "base/JsonUtil.h"
#include "net/ProtocolLog.h"
#include "net/XNetClient.h"
#include "platform/kit/SLogger.h"
#include "platform/win/System.h"
#include "tests/net/ChannelTestSupport.h"
#include "tests/net/api_fixture.h"

namespace {

// The debug output (what the program would print on its standard streams) and the log's lines,
// caught while it lives, with the log at the level given.
class Caught {
 public:
  // Remembers the previous level and both previous sinks for the destructor. The sinks may be
  // called from the channel's threads, hence the lock in each of them and in the readers.
  explicit Caught(kit::LogLevel level) {
    kit::SLogger& log = kit::SLogger::Get();
    level_ = log.GetLevel();
    log.SetLevel(level);
    sink_ = log.SetSink([this](kit::LogLevel l, const std::string& tag, const std::string& line) {
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.push_back({l, tag + " " + line});
    });
    out_ = win::SetDebugOutputSink([this](const std::string& text) {
      std::lock_guard<std::mutex> lock(mutex_);
      printed_ += text;
    });
  }
  // Both sinks capture this object, so they must be replaced before its members go away. Restoring
  // the old level also keeps one test's debug setting from reaching the next.
  ~Caught() {
    kit::SLogger::Get().SetSink(sink_);
    kit::SLogger::Get().SetLevel(level_);
    win::SetDebugOutputSink(out_);
  }
  std::string Printed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return printed_;
  }
  // Every log line that holds the text, with its level.
  std::vector<std::pair<kit::LogLevel, std::string>> LinesWith(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::pair<kit::LogLevel, std::string>> found;
    for (const auto& l : lines_)
      if (l.second.find(text) != std::string::npos) found.push_back(l);
    return found;
  }
  // Joins both outputs, so one search for a secret covers the printed text and the log lines of
  // every level.
  std::string All() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string all = printed_;
    for (const auto& l : lines_) all += l.second + "\n";
    return all;
  }

 private:
  std::mutex mutex_;
  std::string printed_;
  std::vector<std::pair<kit::LogLevel, std::string>> lines_;
  kit::LogLevel level_;
  kit::SLogger::Sink sink_;
  win::DebugOutputSink out_;
};

TEST(ProtocolLog, SecretMembersAreHiddenAtAnyDepthAndNothingElse) {
  struct Case {
    const char* name;
    const char* in;
    const char* out;
  };
  // The text is parsed and written again with its members in byte order of their names, which is
  // why PassWord moves ahead of accessToken and newPwd goes last. Text that does not parse cannot
  // be masked member by member, so only its length is given: "tradeToken=T-1" is 10 + 1 + 3 = 14
  // bytes.
  const Case cases[] = {
      {"a channel's authentication", R"({"p":{"auth":"d8f0","t":"17"},"type":"connect"})",
       R"({"p":{"auth":"***","t":"17"},"type":"connect"})"},
      {"a password and a trade token", R"({"password":"demo1234","tradeToken":"T-1","username":"demo"})",
       R"({"password":"***","tradeToken":"***","username":"demo"})"},
      {"names in any case, inside lists", R"({"list":[{"newPwd":"x","PassWord":"y","accessToken":"z","code":"EURUSD"}]})",
       R"({"list":[{"PassWord":"***","accessToken":"***","code":"EURUSD","newPwd":"***"}]})"},
      {"an order has no secret", R"({"copyId":0,"price":"1.08489","type":1})", R"({"copyId":0,"price":"1.08489","type":1})"},
      {"a ping", R"({"type":"ping"})", R"({"type":"ping"})"},
      {"no JSON", "tradeToken=T-1", "<14 bytes, not JSON>"},
  };
  for (const Case& c : cases) EXPECT_EQ(protocol_log::RedactedText(c.in), c.out) << c.name;
}

class ProtocolLogChannel : public ::testing::Test {
 protected:
  void SetUp() override {
    server = nettest::StartServer();
    ASSERT_TRUE(server);
    client.SetServers(nettest::ConfigFor(*server));
  }
  // Connects, pings and waits until both frames have gone out.
  void ConnectAndPing(Caught& caught, bool logged) {
    client.Connect();
    ASSERT_TRUE(nettest::WaitFor([&] { return server->AuthenticatedCount() == 1; }));
    // The server may count the connection before the client has handled the reply, so both sides
    // are awaited before the ping.
    ASSERT_TRUE(nettest::WaitFor([&] { return client.GetState() == XNetClient::kConnected; }));
    client.Ping();
    // The ping's log line is the signal that it went out, and it appears only at debug level;
    // waiting for it at info level would run into the time limit.
    if (logged) {
      ASSERT_TRUE(nettest::WaitFor([&] { return !caught.LinesWith("ping").empty(); }));
    }
  }
  // Declared before the client, so the client is destroyed first, while its server still exists.
  std::unique_ptr<broker::ChannelServer> server;
  XNetClient client;
};

TEST_F(ProtocolLogChannel, FramesSentAreDebugLinesOfTheLogWithoutTheirAuthentication) {
  {
    // The inner scope ends this capture before the second begins, so the second starts with no
    // lines and the two do not restore each other's sinks.
    Caught caught(kit::LogLevel::Info);
    ConnectAndPing(caught, false);
    client.Stop();
    // The next connection's count must not be met by this one before the server sees it gone.
    ASSERT_TRUE(nettest::WaitFor([&] { return server->AuthenticatedCount() == 0; }));
    EXPECT_EQ(caught.Printed(), "") << "the channel printed its frames";
    EXPECT_TRUE(caught.LinesWith("connect").empty()) << "a frame in the log above debug level";
    EXPECT_TRUE(caught.LinesWith("ping").empty()) << "a frame in the log above debug level";
  }
  Caught caught(kit::LogLevel::Debug);
  ConnectAndPing(caught, true);
  EXPECT_EQ(caught.Printed(), "") << "the channel printed its frames";
  // The quotes are part of the search, so it matches the frame's JSON type and not other lines
  // that merely mention connecting.
  const auto connects = caught.LinesWith("\"connect\"");
  ASSERT_EQ(connects.size(), 1u) << caught.All();
  EXPECT_EQ(connects[0].first, kit::LogLevel::Debug);
  // Requiring the masked member shows that the frame was logged with its authentication hidden,
  // not that the member was missing.
  EXPECT_NE(connects[0].second.find(R"("auth":"***")"), std::string::npos)
      << "the channel's authentication is in the log: " << connects[0].second;
  for (const auto& line : caught.LinesWith("ping")) EXPECT_EQ(line.first, kit::LogLevel::Debug) << line.second;
}

class ProtocolLogApi : public apitest::ApiTest {};

TEST_F(ProtocolLogApi, OrderBodiesRepliesAndFailedRequestsKeepTheirSecretsOutOfEveryOutput) {
  Caught caught(kit::LogLevel::Debug);
  // Replies are logged too while this is on, so the sign-in reply with its token passes through
  // the log. The setting belongs to AppServices, not to the fixture, so it is switched off again
  // below.
  AppServices::SetReplyLogging(true);
  SignIn();  // its reply carries the trade token
  const std::string token = store_->GetAccount().tradeToken;
  // An empty token would be found in any text, and the search at the end would say nothing about
  // the log.
  ASSERT_FALSE(token.empty());

  Json::Value order;
  order["code"] = "EURUSD";
  order["buyType"] = 1;
  order["productId"] = "1011";
  order["createPrice"] = "";
  order["orderNumber"] = 1;
  order["copyId"] = 0;
  bool done = false;
  client_->DoCreatePosition(order, flag_, [&](const XResponse&) { done = true; });
  ASSERT_TRUE(PumpUntil([&] { return done; }));

  // Set only after the order has been answered, so the order takes the normal path and the login
  // below takes the failing one.
  broker::Misbehaviour refused;
  refused.httpStatus = 503;
  broker_->SetMisbehaviour(refused);
  Json::Value login;
  login["username"] = "demo";
  login["password"] = "demo1234";
  // The password is in the body of a request that fails with 503, so the error path has to keep it
  // out of its log line as well.
  EXPECT_FALSE(client_->PostToServer("/api/user/login", login, 0).IsSuccess());
  AppServices::SetReplyLogging(false);

  EXPECT_EQ(caught.Printed(), "") << "the client printed protocol texts";
  // The brace after the path limits the search to lines that show the JSON body; a line naming
  // only the path does not count.
  const auto orders = caught.LinesWith("/api/trade/positions/create/V2 {");
  ASSERT_FALSE(orders.empty()) << "the order body is not in the debug log";
  for (const auto& line : orders) EXPECT_EQ(line.first, kit::LogLevel::Debug) << line.second;
  // Shows that the failure did reach the log, so the missing password below is not just the result
  // of nothing being written.
  EXPECT_FALSE(caught.LinesWith("ErrorCode=503").empty()) << "the failed request is not logged";
  const std::string all = caught.All();
  EXPECT_EQ(all.find(token), std::string::npos) << "the trade token is in the log";
  EXPECT_EQ(all.find("demo1234"), std::string::npos) << "the password is in the log";
}

}  // namespace
