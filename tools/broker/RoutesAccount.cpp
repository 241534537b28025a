// Account paths: sign-in and the signed-in account's data.
#include "base/Md5.h"
#include "tools/broker/BrokerState.h"
#include "tools/broker/Routes.h"

namespace broker {

namespace {

Json::Value Login(BrokerState& s, const Json::Value& req) {
  if (s.misbehaviour.refuseSignIn) return Fail("00011", "Sign-in is not possible at the moment.");
  std::string user = TextOf(req, "username"), password = TextOf(req, "password");
  auto upper = [](std::string text) {
    for (char& c : text)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
  };
  bool passwordOk = password == s.options.password || upper(password) == Md5Hex(s.options.password);
  if (user != s.options.username || !passwordOk) return Fail("00005", "Incorrect account or password.");
  ++s.signIns;
  s.tradeToken = Md5Hex("token:" + user + ":" + std::to_string(s.signIns) + ":" + std::to_string(s.options.seed));
  Json::Value d;
  d["accountNum"] = "8000001";
  d["email"] = "demo@example.com";
  d["language"] = "en-US";
  d["nickName"] = "Demo trader";
  d["regTime"] = Json::UInt64(1700000000);
  d["tradeToken"] = s.tradeToken;
  d["username"] = user;
  d["uuid"] = "u-100001";
  d["mobileNum"] = "";
  d["helpUrl"] = "";
  d["totalExp"] = Json::UInt64(0);
  d["isReg"] = 0;
  return Ok(d);
}

}  // namespace

void AddAccountRoutes(RouteTable& t) {
  t.Open("/api/user/login", Login);
  auto info = [](BrokerState& s, const Json::Value&) {
    Json::Value d = FundsModel(s);
    d["accountNum"] = "8000001";
    d["uuid"] = "u-100001";
    return Ok(d);
  };
  t.SignedIn("/api/user/account/info/V2", info);
  t.SignedIn("/api/user/account/info", info);
}

}  // namespace broker
