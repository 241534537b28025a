#include <gtest/gtest.h>

#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "base/AesCipher.h"
#include "base/JsonUtil.h"
#include "base/RequestEnvelope.h"
#include "platform/gfx/Image.h"
#include "tools/broker/Broker.h"
#include "tools/broker/BrokerState.h"

namespace {

class BrokerPages : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(broker.Start()); }
  broker::Broker broker;

  // The API as the program calls it, its reply's data deciphered.
  Json::Value call(const std::string& path, const Json::Value& request) {
    const Json::Value outer = ParseJson(broker.HandleApi(path, MakeRequestEnvelope(request)));
    return ParseJson(AesDecryptFromBase64(outer["data"].asString()));
  }
  // A request carrying the demo trader's session, signed in.
  Json::Value SignedInDemo() {
    Json::Value login;
    login["username"] = "demo";
    login["password"] = "demo1234";
    Json::Value signedIn(Json::objectValue);
    signedIn["tradeToken"] = call("/api/user/login", login)["data"]["tradeToken"];
    return signedIn;
  }
};

TEST_F(BrokerPages, EveryPageSpeaksThroughTheBridgeAndFollowsTheTheme) {
  httplib::Client client("127.0.0.1", broker.ApiPort());
  for (const char* path : {"/pages/help", "/pages/support", "/pages/deposit", "/pages/banner", "/pages/benefit", "/pages/bridge",
                           "/pages/calendar", "/pages/academy",
                           "/tovrapcstatic/authlogin/index.html", "/o/oauth2/auth", "/facebook/dialog/oauth",
                           "/tovrapcstatic/rechargebanner/learn.html",
                           "/tovrapcstatic/rechargebanner/master_trader.html"}) {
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

// Every page the client opens resolves on the stand-in: the site's fixed addresses (under the
// site "server.ini" names) and the addresses of the start-up replies, with the port.
TEST_F(BrokerPages, ThePagesTheClientOpensAreServedOnLoopback) {
  httplib::Client client("127.0.0.1", broker.ApiPort());
  client.set_follow_location(true);
  std::vector<std::string> paths = {"/tovrapcstatic/welfare_center/banner.html?language=en&theme=1",
                                    "/tovrapcstatic/how_to_trade.html", "/tovrapcstatic/knowledge.html",
                                    "/tovrapcstatic/deposit.html?rechargeSource=2", "/tovrapcstatic/withdraw.html",
                                    "/tovrapcstatic/vip.html", "/activity/withdraw/banner/Asset_guarantee.html",
                                    "/reset"};
  for (const char* api : {"/api/startup/init", "/api/helpline/click/V2"}) {
    const Json::Value reply = ParseJson(broker.HandleApi(api, MakeRequestEnvelope(Json::Value(Json::objectValue))));
    const Json::Value data = ParseJson(AesDecryptFromBase64(reply["data"].asString()))["data"];
    for (const char* member : {"feedbackUrl", "url", "directUrl"}) {
      if (!data.isMember(member)) continue;
      const std::string url = data[member].asString();
      ASSERT_EQ(url.rfind(broker.BaseUrl() + "/", 0), 0u) << api << " names " << url;
      paths.push_back(url.substr(broker.BaseUrl().size()));
    }
  }
  for (const std::string& path : paths) {
    auto page = client.Get(path);
    ASSERT_TRUE(page) << path;
    EXPECT_EQ(page->status, 200) << path;
    EXPECT_NE(page->body.find("</html>"), std::string::npos) << path;
  }
  auto banner = client.Get("/tovrapcstatic/welfare_center/banner.html?theme=0");
  ASSERT_TRUE(banner);
  EXPECT_NE(banner->body.find("#FFFFFF"), std::string::npos) << "the redirect keeps the query";
  // The banner fills the order panel's strip: no heading pushes its slides out of the box.
  EXPECT_EQ(banner->body.find("<header>"), std::string::npos);
  EXPECT_NE(banner->body.find("<body class=\"strip\">"), std::string::npos);
}

// Every site page the program opens (web dialogs, web views, menus and links, under the site
// "server.ini" names) is served with a page of its own, and so is every address the stand-in's
// replies hand the program. The program's sources are read for the site addresses they build, so
// that one added there without a page here fails.
TEST_F(BrokerPages, EveryPageTheClientOpensIsServedWithAPageOfItsOwn) {
  struct SitePage {
    const char* address;  // under the site root
    const char* title;
  };
  const SitePage pages[] = {
      {"/", "Dravik Speed"},
      {"/tovrapcstatic/pc_rule/quick_rules.html", "Quick trade rules"},
      {"/tovrapcstatic/pc_rule/Check_rules.html", "Check-in rules"},
      {"/activity/withdraw/banner/Asset_guarantee.html", "Asset protection"},
      {"/tovrapcstatic/how_to_trade.html", "How to trade"},
      {"/tovrapcstatic/knowledge.html", "Trading academy"},
      {"/tovrapcstatic/welfare_center/banner.html", "News"},
      {"/tovrapcstatic/welfare_center/index.html", "Welfare centre"},
      {"/tovrapcstatic/deposit.html?rechargeSource=", "Deposit"},
      {"/tovrapcstatic/withdraw.html", "Withdraw"},
      {"/tovrapcstatic/vip.html", "VIP club"},
      {"/tovrapcstatic/authlogin/index.html#/?logintype=1", "Sign in"},
      {"/tovrapcstatic/rechargebanner/learn.html", "Copy trading"},
      {"/tovrapcstatic/rechargebanner/master_trader.html", "Master trader"},
      {"/reset", "Reset your password"},
  };
  // The site addresses in the program's sources: paths of pages under the site root.
  std::set<std::string> inSources;
  const std::regex sitePath(R"re("(?:https?://[^"/]*)?(/(?:tovrapcstatic|activity)/[^"#?]*\.html|/reset)[#?"])re");
  for (const char* folder : {"app", "account", "copytrade", "message", "quicktrade", "trade", "wallet", "alarm", "quote"})
    for (const auto& file : std::filesystem::recursive_directory_iterator(std::string(DRAVIK_SOURCE_DIR) + "/" + folder)) {
      if (file.path().extension() != ".cpp" && file.path().extension() != ".h") continue;
      std::ifstream in(file.path());
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      for (std::sregex_iterator it(text.begin(), text.end(), sitePath), end; it != end; ++it) inSources.insert((*it)[1].str());
    }
  ASSERT_GT(inSources.size(), 8u) << "the program's sources were not read";
  std::set<std::string> listed;
  for (const SitePage& p : pages) listed.insert(std::string(p.address).substr(0, std::string(p.address).find_first_of("?#")));
  for (const std::string& path : inSources) EXPECT_TRUE(listed.count(path)) << "the program opens " << path << ", not listed here";

  httplib::Client client("127.0.0.1", broker.ApiPort());
  client.set_follow_location(true);
  const std::regex title("<title>([^<]*)</title>");
  const auto titleOf = [&](const std::string& address) {
    auto page = client.Get(address.substr(0, address.find('#')));
    EXPECT_TRUE(page) << address;
    if (!page) return std::string();
    EXPECT_EQ(page->status, 200) << address;
    EXPECT_NE(page->get_header_value("Content-Type").find("text/html"), std::string::npos) << address;
    std::smatch m;
    EXPECT_TRUE(std::regex_search(page->body, m, title)) << address << " has no title";
    return m.empty() ? std::string() : m[1].str();
  };
  for (const SitePage& p : pages) EXPECT_EQ(titleOf(p.address), p.title) << p.address;

  // The addresses the replies hand the program: pages, and the pictures of its lists.
  const Json::Value signedIn = SignedInDemo();
  std::set<std::string> addresses;
  std::function<void(const Json::Value&)> collect = [&](const Json::Value& v) {
    if (v.isString() && v.asString().rfind(broker.BaseUrl() + "/", 0) == 0) addresses.insert(v.asString().substr(broker.BaseUrl().size()));
    if (v.isObject() || v.isArray())
      for (const Json::Value& member : v) collect(member);
  };
  for (const char* path : {"/api/startup/init", "/api/helpline/click/V2", "/api/startup/auto/update/version",
                           "/api/startup/select/buttons", "/api/startup/switch", "/api/startup/oauth/list",
                           "/api/user/voucher/wallet/v2", "/api/notice/list", "/api/mc/select/mail", "/api/mc/select/gg",
                           "/api/information/analysis", "/api/activity/banner/list", "/api/trade/copyorder/list"})
    collect(call(path, signedIn));
  Json::Value pay = signedIn;
  pay["amount"] = "100";
  pay["methodId"] = "1";
  collect(call("/api/recharge/pay", pay));
  for (int type : {0, 1, 2}) {
    Json::Value tasks = signedIn;
    tasks["taskType"] = type;
    collect(call("/api/user/task/select/type", tasks));
  }
  EXPECT_GT(addresses.size(), 20u);
  for (const std::string& address : addresses) {
    if (address.find(".png") != std::string::npos) {
      auto picture = client.Get(address);
      ASSERT_TRUE(picture) << address;
      EXPECT_EQ(picture->status, 200) << address;
      EXPECT_EQ(picture->get_header_value("Content-Type"), "image/png") << address;
      continue;
    }
    EXPECT_FALSE(titleOf(address).empty()) << address;
  }
}

// Every slide, banner and quick entry leads where its words say: the trading week to a welfare
// tab of that name (not a second "Welfare centre"), the daily tasks to the task centre's "Daily" tab.
TEST_F(BrokerPages, EveryEntryLeadsWhereItsWordsSay) {
  httplib::Client client("127.0.0.1", broker.ApiPort());
  std::string dailyType;
  std::vector<std::pair<std::string, std::string>> entries;  // (words, link)
  broker.WithApiState([&](broker::BrokerState& s) {
    for (const Json::Value& tab : s.taskTabs)
      if (tab["title"].asString() == "Daily") dailyType = tab["taskType"].asString();
    for (const Json::Value& b : s.banners) entries.emplace_back(b["title"].asString(), b["link"].asString());
  });
  ASSERT_FALSE(dailyType.empty());
  auto strip = client.Get("/pages/banner");
  ASSERT_TRUE(strip);
  const std::regex slide(R"re(location\.href='([^']+)'\">([^<]+)</div>)re");
  for (std::sregex_iterator it(strip->body.begin(), strip->body.end(), slide), end; it != end; ++it)
    entries.emplace_back((*it)[2].str(), (*it)[1].str());
  const Json::Value signedIn = SignedInDemo();
  const Json::Value more = call("/api/user/voucher/wallet/v2", signedIn)["data"]["moreCredits"];
  for (const Json::Value& m : more) entries.emplace_back(m["activityName"].asString(), m["link"].asString());
  int daily = 0, week = 0;
  for (const auto& [words, link] : entries) {
    if (words.find("Daily tasks") == 0) {
      ++daily;
      EXPECT_EQ(link, "zerkit://mission?taskType=" + dailyType) << words;
    }
    const std::string::size_type url = link.find("welfareCenter?url=");
    if (words.find("Trading week") == 0 && url != std::string::npos) {
      ++week;
      const std::string address = link.substr(url + 18);
      auto page = client.Get(address.substr(address.find("/pages/")));
      ASSERT_TRUE(page) << address;
      EXPECT_NE(page->body.find("<title>Trading week</title>"), std::string::npos) << words << " opens " << address;
    }
  }
  EXPECT_EQ(daily, 3) << "the banner, the order panel's strip and the wallet each offer the daily tasks";
  EXPECT_EQ(week, 1);
}

// The help centre names the order button by the label the program gives it.
TEST_F(BrokerPages, TheHelpCentreNamesTheOrderButtonAsTheProgramLabelsIt) {
  std::ifstream table(std::string(DRAVIK_SOURCE_DIR) + "/theme/default/lang/en.xml");
  const std::string text((std::istreambuf_iterator<char>(table)), std::istreambuf_iterator<char>());
  std::smatch label;
  ASSERT_TRUE(std::regex_search(text, label, std::regex(R"re(<item src="3_22">([^<]+)</item>)re")));
  httplib::Client client("127.0.0.1", broker.ApiPort());
  auto help = client.Get("/pages/help");
  ASSERT_TRUE(help);
  EXPECT_NE(help->body.find("press " + label[1].str()), std::string::npos) << help->body;
}

// Every copy trader has a picture of the stand-in's own.
TEST_F(BrokerPages, CopyTradersHaveAvatarsTheStandInServes) {
  std::vector<std::string> avatars;
  broker.WithApiState([&](broker::BrokerState& s) {
    for (const auto& t : s.traders) avatars.push_back(t.avatar);
  });
  ASSERT_FALSE(avatars.empty());
  httplib::Client client("127.0.0.1", broker.ApiPort());
  std::set<std::string> pictures;
  for (const std::string& path : avatars) {
    auto png = client.Get(path);
    ASSERT_TRUE(png) << path;
    ASSERT_EQ(png->status, 200) << path;
    EXPECT_EQ(png->get_header_value("Content-Type"), "image/png") << path;
    std::string why;
    const auto picture =
        gfx::DecodeImage(std::span(reinterpret_cast<const uint8_t*>(png->body.data()), png->body.size()), &why);
    ASSERT_TRUE(picture) << path << ": " << why;
    EXPECT_EQ(picture->Width(), picture->Height()) << path;
    pictures.insert(png->body);
  }
  EXPECT_EQ(pictures.size(), avatars.size()) << "two traders look alike";
  auto none = client.Get("/static/avatar/99.png");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->status, 404);
}

// The symbol pane's quick-entry buttons point at pictures and pages the stand-in serves itself.
TEST_F(BrokerPages, QuickEntryPicturesAndPagesComeFromTheStandIn) {
  const Json::Value reply = ParseJson(
      broker.HandleApi("/api/startup/select/buttons", MakeRequestEnvelope(Json::Value(Json::objectValue))));
  const Json::Value buttons = ParseJson(AesDecryptFromBase64(reply["data"].asString()))["data"];
  ASSERT_EQ(buttons.size(), 4u);
  httplib::Client client("127.0.0.1", broker.ApiPort());
  const std::string base = broker.BaseUrl();
  for (const Json::Value& button : buttons) {
    const std::string icon = button["icon"].asString(), title = button["title"].asString();
    ASSERT_EQ(icon.rfind(base + "/", 0), 0u) << title << ": " << icon;
    auto png = client.Get(icon.substr(base.size()));
    ASSERT_TRUE(png) << title;
    EXPECT_EQ(png->status, 200) << title;
    EXPECT_EQ(png->get_header_value("Content-Type"), "image/png") << title;
    std::string why;
    const auto picture = gfx::DecodeImage(
        std::span(reinterpret_cast<const uint8_t*>(png->body.data()), png->body.size()), &why);
    ASSERT_TRUE(picture) << title << ": " << why;
    ASSERT_EQ(picture->Width(), picture->Height()) << title;
    // A coloured tile with a white sign on it.
    const gfx::Surface& pixels = picture->frames[0].pixels;
    const int middle = picture->Width() / 2;
    EXPECT_EQ(pixels.GetPixelA(middle, 2) >> 24, 0xFFu) << title << ": the tile is not opaque";
    EXPECT_NE(pixels.GetPixel(middle, 2) & 0xFFFFFF, 0xFFFFFFu) << title;
    bool white = false;
    for (int y = 0; y < picture->Height(); ++y) white |= (pixels.GetPixel(middle, y) & 0xFFFFFF) == 0xFFFFFF;
    EXPECT_TRUE(white) << title << " has no sign on its tile";

    const std::string link = button["link"].asString();
    if (link.rfind("http", 0) != 0) continue;
    ASSERT_EQ(link.rfind(base + "/", 0), 0u) << title << ": " << link;
    auto page = client.Get(link.substr(base.size()));
    ASSERT_TRUE(page) << title;
    EXPECT_EQ(page->status, 200) << title << ": " << link;
  }
  auto unknown = client.Get("/static/quick/nothing.png");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 404);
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
