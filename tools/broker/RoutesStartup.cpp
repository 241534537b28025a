// Start-up paths: the init reply naming the channel servers, the dictionaries and switches the
// splash asks for, the update check and the small open helpers.
#include <cstdlib>

#include "tools/broker/BrokerState.h"
#include "tools/broker/Routes.h"
#include "tools/broker/Texts.h"

namespace broker {

namespace {

Json::Value Channel(const BrokerState& s, std::uint16_t port) {
  Json::Value c;
  Json::Value server;
  server["ip"] = s.options.host;
  server["port"] = std::to_string(port);
  c["ipList"].append(server);
  c["k"] = s.options.channelKey;
  return c;
}

}  // namespace

void AddStartupRoutes(RouteTable& t) {
  t.Open("/api/startup/init", [](BrokerState& s, const Json::Value&) {
    Json::Value d;
    d["config"] = Channel(s, s.quotePort);
    d["winPushConfig"] = Channel(s, s.pushPort);
    d["feedbackUrl"] = "http://" + s.options.host + ":" + std::to_string(s.apiPort) + "/feedback";
    d["profileUrl"] = "http://" + s.options.host + ":" + std::to_string(s.apiPort) + "/pages/about-you";
    return Ok(d);
  });
  t.Open("/api/dict/login/country", [](BrokerState&, const Json::Value& req) {
    Json::Value list(Json::arrayValue);
    // The calling code's digits: the client writes the "+" itself.
    const char* countries[][4] = {{"GB", "44", "country_gb", "44"}, {"DE", "49", "country_de", "49"},
                                  {"SG", "65", "country_sg", "65"}, {"US", "1", "country_us", "1"}};
    for (auto& c : countries) {
      Json::Value a;
      a["areaCode"] = c[0];
      a["countryId"] = std::atoi(c[1]);
      a["countryName"] = Tr(LangOfCall(req), c[2]);
      a["telCode"] = c[3];
      list.append(a);
    }
    return Ok(list);
  });
  t.Open("/api/user/register/emailEnable", [](BrokerState&, const Json::Value&) {
    Json::Value d;
    d["enable"] = 1;
    d["emailEnable"] = true;
    return Ok(d);
  });
  t.Open("/api/startup/auto/update/version", [](BrokerState& s, const Json::Value&) {
    Json::Value d;
    d["version"] = "1.1.2";
    // The download button leads to the stand-in's page, not to a site that is not there.
    d["url"] = "http://" + s.options.host + ":" + std::to_string(s.apiPort) + "/pages/download";
    d["force"] = 0;
    return Ok(d);
  });
  t.Open("/api/helpline/click/V2", [](BrokerState& s, const Json::Value&) {
    // The customer-service page, and the help centre that the program's "Contact support" buttons
    // open directly (its own "Contact support" leads on to the customer-service page).
    const std::string site = "http://" + s.options.host + ":" + std::to_string(s.apiPort);
    Json::Value d;
    d["url"] = site + "/pages/support";
    d["directUrl"] = site + "/pages/help";
    return Ok(d);
  });
  t.Open("/api/check/time", [](BrokerState& s, const Json::Value&) {
    Json::Value d;
    d["time"] = static_cast<Json::Int64>(s.fixedTime ? s.fixedTime : RealNowMs());
    return Ok(d);
  });
  // What the main window loads after every sign-in and refreshes while signed in.
  t.SignedIn("/api/startup/switch", [](BrokerState& s, const Json::Value& req) {
    Json::Value d;
    d["option"] = 1;
    d["tabs"] = s.mainTabs;
    // The welfare centre's pages (RoutesNews.cpp); without them there is no welfare button.
    Json::Value pages(Json::arrayValue);
    for (Json::Value page : s.welfarePages) {
      page["jumpLink"] = "http://" + s.options.host + ":" + std::to_string(s.apiPort) + page["jumpLink"].asString();
      page["title"] = Localize(LangOfCall(req), page["title"].asString());
      pages.append(page);
    }
    d["welfareArea"] = pages.empty() ? 0 : 1;
    d["welfareTitleList"] = pages;
    return Ok(d);
  });
  t.SignedIn("/api/trade/copyorder/latest/check", [](BrokerState& s, const Json::Value&) {
    return Ok(Json::Value(s.copyOrderNews));
  });
}

}  // namespace broker
