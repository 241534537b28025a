#include <gtest/gtest.h>

#include <httplib.h>

#include <string>

#include "base/JsonUtil.h"
#include "tools/broker/Broker.h"

namespace {

class BrokerPages : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(broker.Start()); }
  broker::Broker broker;
};

TEST_F(BrokerPages, EveryPageSpeaksThroughTheBridgeAndFollowsTheTheme) {
  httplib::Client client("127.0.0.1", broker.ApiPort());
  for (const char* path : {"/pages/help", "/pages/deposit", "/pages/banner", "/pages/benefit", "/pages/bridge",
                           "/tovrapcstatic/authlogin/index.html", "/o/oauth2/auth", "/facebook/dialog/oauth"}) {
    auto dark = client.Get(std::string(path) + "?theme=1");
    ASSERT_TRUE(dark) << path;
    EXPECT_EQ(dark->status, 200) << path;
    EXPECT_NE(dark->get_header_value("Content-Type").find("text/html"), std::string::npos) << path;
    EXPECT_NE(dark->body.find("window.mbQuery"), std::string::npos) << path;
    EXPECT_NE(dark->body.find("#131722"), std::string::npos) << path << " is not dark under theme=1";
    auto light = client.Get(std::string(path) + "?theme=0");
    ASSERT_TRUE(light) << path;
    EXPECT_NE(light->body.find("#FFFFFF"), std::string::npos) << path << " is not light under theme=0";
  }
}

TEST_F(BrokerPages, TheSignInPageSignsInTheAddressTheProviderVouchedFor) {
  httplib::Client client("127.0.0.1", broker.ApiPort());
  auto first = client.Post("/tovrapcstatic/authlogin/api/user/google/login", R"({"email":"new.trader@example.com"})",
                           "application/json");
  ASSERT_TRUE(first);
  Json::Value reply = ParseJson(first->body);
  ASSERT_TRUE(reply["success"].asBool()) << first->body;
  EXPECT_TRUE(reply["data"]["isNew"].asBool());
  EXPECT_FALSE(reply["data"]["userinfo"]["tradeToken"].asString().empty()) << first->body;

  auto again = client.Post("/tovrapcstatic/authlogin/api/user/facebook/login", R"({"email":"new.trader@example.com"})",
                           "application/json");
  ASSERT_TRUE(again);
  reply = ParseJson(again->body);
  ASSERT_TRUE(reply["success"].asBool()) << again->body;
  EXPECT_FALSE(reply["data"]["isNew"].asBool()) << "the same address opened a second account";

  auto refused = client.Post("/tovrapcstatic/authlogin/api/user/google/login", "not json", "application/json");
  ASSERT_TRUE(refused);
  EXPECT_FALSE(ParseJson(refused->body)["success"].asBool());
}

}  // namespace
