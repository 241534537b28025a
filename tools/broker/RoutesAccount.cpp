// Account paths: sign-in of the demo account and of any number of registered ones, registration
// by e-mail or by phone with an SMS code, the web sign-in of the provider pages, the account
// record, and the profile changes (nickname, e-mail, phone, avatar).
//
// One trading session at a time: a sign-in or registration makes its account the session's, and
// puts that account's own book, vouchers, alerts and histories in place.
// Codes sent "by SMS" are kept for tests to read (Broker::SmsCode).
#include <httplib.h>

#include <cctype>

#include "base/Base64.h"
#include "base/Md5.h"
#include "tools/broker/BrokerState.h"
#include "tools/broker/Routes.h"

namespace broker {

namespace {

constexpr char kDemoUuid[] = "u-100001";
constexpr char kAuthPage[] = "/tovrapcstatic/authlogin/index.html";

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

BrokerAccount& Demo(BrokerState& s) {
  auto it = s.accounts.find(kDemoUuid);
  if (it != s.accounts.end()) return it->second;
  BrokerAccount& a = s.accounts[kDemoUuid];
  a.uuid = kDemoUuid;
  a.username = s.options.username;
  a.password = s.options.password;
  a.accountNum = "8000001";
  a.email = "demo@example.com";
  a.emailActive = 1;
  a.nickName = "Demo trader";
  a.regTime = 1700000000;
  a.totalExp = 120;
  return a;
}

// The account signed in as `name`: its username or e-mail (any case), or with a code, its phone.
BrokerAccount* Find(BrokerState& s, const std::string& name, const std::string& telCode = {}) {
  Demo(s);
  if (name.empty()) return nullptr;
  for (auto& [uuid, a] : s.accounts) {
    if (!telCode.empty()) {
      if (a.telCode == telCode && a.mobileNum == name) return &a;
    } else if (a.username == name || (!a.email.empty() && Lower(a.email) == Lower(name))) {
      return &a;
    }
  }
  return nullptr;
}

BrokerAccount* Session(BrokerState& s, const Json::Value& req) {
  if (s.tradeToken.empty() || TextOf(req, "tradeToken") != s.tradeToken) return nullptr;
  auto it = s.accounts.find(s.sessionUuid);
  return it == s.accounts.end() ? nullptr : &it->second;
}

Json::Value SessionExpired() { return Refused("00018", "session_expired"); }

bool ValidEmail(const std::string& e) {
  auto at = e.find('@');
  if (at == std::string::npos || at == 0 || e.find('@', at + 1) != std::string::npos) return false;
  auto dot = e.find('.', at);
  if (dot == std::string::npos || dot == at + 1 || dot + 1 >= e.size()) return false;
  for (char c : e)
    if (std::isspace(static_cast<unsigned char>(c))) return false;
  return true;
}

bool ValidPhone(const std::string& p) {
  if (p.size() < 6 || p.size() > 15) return false;
  for (char c : p)
    if (c < '0' || c > '9') return false;
  return true;
}

bool PasswordMatches(const BrokerAccount& a, const std::string& password) {
  // The client may also send the password's MD5, in any case.
  std::string upper = password;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return password == a.password || upper == Md5Hex(a.password);
}

// The record of the sign-in, registration and account-check replies.
Json::Value AccountInfo(const BrokerAccount& a, const std::string& token, int isReg) {
  Json::Value d;
  d["accountNum"] = a.accountNum;
  d["email"] = a.email;
  d["language"] = a.language;
  d["nickName"] = a.nickName;
  d["regTime"] = Json::UInt64(a.regTime);
  d["tradeToken"] = token;
  d["username"] = a.username;
  d["uuid"] = a.uuid;
  d["mobileNum"] = a.mobileNum;
  d["helpUrl"] = "";
  d["totalExp"] = Json::UInt64(a.totalExp);
  d["isReg"] = isReg;
  return d;
}

// The record the user information window shows.
Json::Value Profile(const BrokerAccount& a) {
  Json::Value d;
  d["accountNum"] = a.accountNum;
  d["telCode"] = a.telCode;
  d["mobileNum"] = a.mobileNum;
  d["avatar"] = a.avatar;
  d["email"] = a.email;
  d["nickName"] = a.nickName;
  d["totalExp"] = Json::UInt64(a.totalExp);
  d["vipStatus"] = a.vipStatus;
  d["vipExpireDate"] = Json::Int64(a.vipExpireDate);
  d["status"] = a.status;
  d["vipLevel"] = a.vipLevel;
  d["emailActive"] = a.emailActive;
  d["emailModify"] = a.emailModify;
  d["mobileModify"] = a.mobileModify;
  return d;
}

std::string OpenSession(BrokerState& s, BrokerAccount& a) {
  ++s.signIns;
  const std::int64_t session = s.options.ids.session - 1 + s.signIns;
  s.tradeToken = Md5Hex("token:" + a.uuid + ":" + std::to_string(session) + ":" + std::to_string(s.options.seed));
  s.sessionUuid = a.uuid;
  s.PlaceAccount(a.uuid);
  return s.tradeToken;
}

BrokerAccount& CreateAccount(BrokerState& s, const std::string& username) {
  Demo(s);
  const std::int64_t n = ++s.nextAccount;
  std::string uuid = "u-" + std::to_string(100000 + n);
  BrokerAccount& a = s.accounts[uuid];
  a.uuid = uuid;
  a.username = username;
  a.accountNum = std::to_string(8000000 + n);
  a.nickName = "Trader " + a.accountNum.substr(a.accountNum.size() - 4);
  a.regTime = static_cast<std::uint64_t>(s.market.NowMs() / 1000);
  return a;
}

std::string SmsKey(const std::string& purpose, const std::string& telCode, const std::string& phone) {
  return purpose + "|" + telCode + "|" + phone;
}

std::string SendSms(BrokerState& s, const std::string& purpose, const std::string& telCode, const std::string& phone) {
  ++s.smsSent;
  std::string digest = Md5Hex(std::to_string(s.options.seed) + ":" + std::to_string(s.smsSent) + ":" + phone);
  int code = 1000 + static_cast<int>(std::stoul(digest.substr(0, 6), nullptr, 16) % 9000);
  return s.smsCodes[SmsKey(purpose, telCode, phone)] = std::to_string(code);
}

bool CodeMatches(const BrokerState& s, const std::string& purpose, const std::string& telCode,
                 const std::string& phone, const std::string& code) {
  auto it = s.smsCodes.find(SmsKey(purpose, telCode, phone));
  return it != s.smsCodes.end() && !code.empty() && it->second == code;
}

bool PhoneTaken(BrokerState& s, const std::string& telCode, const std::string& phone) {
  return Find(s, phone, telCode) != nullptr;
}

Json::Value Login(BrokerState& s, const Json::Value& req) {
  if (s.misbehaviour.refuseSignIn) return Refused("00011", "signin_unavailable");
  std::string user = TextOf(req, "username"), password = TextOf(req, "password"), telCode = TextOf(req, "telCode");
  if (!telCode.empty() && !ValidPhone(user)) return Refused("10026", "phone_invalid");
  BrokerAccount* a = Find(s, user, telCode);
  if (!a) return Refused("10042", "account_unknown");
  if (!PasswordMatches(*a, password)) return Refused("10103", "password_wrong");
  return Ok(AccountInfo(*a, OpenSession(s, *a), 0));
}

Json::Value RegisterSmsCode(BrokerState& s, const Json::Value& req) {
  std::string phone = TextOf(req, "telNum"), telCode = TextOf(req, "telCode");
  if (telCode.empty() || !ValidPhone(phone)) return Refused("10026", "phone_invalid");
  if (PhoneTaken(s, telCode, phone)) return Refused("10026", "phone_registered");
  SendSms(s, "register", telCode, phone);
  return Ok();
}

Json::Value Register(BrokerState& s, const Json::Value& req) {
  std::string user = TextOf(req, "username"), password = TextOf(req, "password");
  std::string telCode = TextOf(req, "telCode"), code = TextOf(req, "code");
  bool byPhone = !telCode.empty() || !code.empty();
  if (byPhone) {
    if (telCode.empty() || !ValidPhone(user)) return Refused("10026", "phone_invalid");
    if (PhoneTaken(s, telCode, user)) return Refused("10026", "phone_registered");
  } else {
    if (!ValidEmail(user)) return Refused("10035", "email_invalid");
    if (Find(s, user)) return Refused("10035", "email_registered");
  }
  if (password.size() < 6) return Refused("10104", "password_short");
  if (byPhone && !CodeMatches(s, "register", telCode, user, code))
    return Refused("10036", "code_wrong");
  BrokerAccount& a = CreateAccount(s, user);
  a.password = password;
  if (byPhone) {
    a.telCode = telCode;
    a.mobileNum = user;
    s.smsCodes.erase(SmsKey("register", telCode, user));
  } else {
    a.email = user;
  }
  return Ok(AccountInfo(a, OpenSession(s, a), 1));
}

Json::Value AccountCheck(BrokerState& s, const Json::Value& req) {
  BrokerAccount* a = Session(s, req);
  if (!a) return SessionExpired();
  return Ok(AccountInfo(*a, s.tradeToken, 0));
}

Json::Value AccountPoints(BrokerState& s, const Json::Value& req) {
  BrokerAccount* a = Session(s, req);
  if (!a) return SessionExpired();
  return Ok(Profile(*a));
}

Json::Value OauthList(BrokerState& s, const Json::Value&) {
  Json::Value list(Json::arrayValue);
  const char* routes[][2] = {{"1", "#/?logintype=1"}, {"2", "#/?logintype=2&version=2.8"}};
  for (auto& r : routes) {
    Json::Value item;
    item["loginType"] = r[0];
    item["link"] = "http://" + s.options.host + ":" + std::to_string(s.apiPort) + kAuthPage + r[1];
    list.append(item);
  }
  return Ok(list);
}

// The provider pages hand the broker the e-mail address the provider vouched for; a new address
// opens a new account.
Json::Value ProviderLogin(BrokerState& s, const Json::Value& req) {
  std::string email = TextOf(req, "email");
  if (!ValidEmail(email)) return Refused("10035", "provider_no_email");
  BrokerAccount* a = Find(s, email);
  bool isNew = a == nullptr;
  if (isNew) {
    a = &CreateAccount(s, email);
    a->email = email;
    a->emailActive = 1;
  }
  Json::Value d;
  d["userinfo"] = AccountInfo(*a, OpenSession(s, *a), isNew ? 1 : 0);
  d["isNew"] = isNew;
  return Ok(d);
}

Json::Value UpdateNick(BrokerState& s, const Json::Value& req) {
  BrokerAccount* a = Session(s, req);
  if (!a) return SessionExpired();
  std::string nick = TextOf(req, "nickName");
  std::size_t chars = 0;
  for (unsigned char c : nick) chars += (c & 0xC0) != 0x80;
  if (chars < 1 || chars > 30) return Refused("10050", "nick_length");
  a->nickName = nick;
  return Ok();
}

Json::Value BindEmail(BrokerState& s, const Json::Value& req) {
  BrokerAccount* a = Session(s, req);
  if (!a) return SessionExpired();
  std::string email = TextOf(req, "email");
  if (!ValidEmail(email)) return Refused("10035", "email_invalid");
  BrokerAccount* owner = Find(s, email);
  if (owner && owner != a) return Refused("10041", "email_in_use");
  if (!a->email.empty()) return Refused("10052", "email_bound");
  a->email = email;
  a->emailActive = 0;
  return Ok();
}

Json::Value UpdateEmail(BrokerState& s, const Json::Value& req) {
  BrokerAccount* a = Session(s, req);
  if (!a) return SessionExpired();
  std::string email = TextOf(req, "email");
  if (a->emailModify == 0) return Refused("10053", "email_fixed");
  if (!PasswordMatches(*a, TextOf(req, "password"))) return Refused("20002", "password_wrong");
  if (!ValidEmail(email)) return Refused("10035", "email_invalid");
  BrokerAccount* owner = Find(s, email);
  if (owner && owner != a) return Refused("10041", "email_in_use");
  a->email = email;
  a->emailActive = 0;
  return Ok();
}

Json::Value VerifyEmail(BrokerState& s, const Json::Value& req) {
  BrokerAccount* a = Session(s, req);
  if (!a) return SessionExpired();
  std::string email = TextOf(req, "email");
  if (email.empty() || Lower(email) != Lower(a->email)) return Refused("10041", "email_not_own");
  ++s.verificationMails[a->email];
  return Ok();
}

Json::Value InfoSmsCode(BrokerState& s, const Json::Value& req) {
  BrokerAccount* a = Session(s, req);
  if (!a) return SessionExpired();
  std::string phone = TextOf(req, "mobile"), telCode = TextOf(req, "telCode");
  if (telCode.empty() || !ValidPhone(phone)) return Refused("10026", "phone_invalid");
  BrokerAccount* owner = Find(s, phone, telCode);
  if (owner && owner != a) return Refused("10006", "phone_in_use");
  SendSms(s, "info", telCode, phone);
  return Ok();
}

Json::Value ChangePhone(BrokerState& s, const Json::Value& req, bool change) {
  BrokerAccount* a = Session(s, req);
  if (!a) return SessionExpired();
  std::string phone = TextOf(req, "mobile"), telCode = TextOf(req, "telCode"), code = TextOf(req, "code");
  if (change && a->mobileModify == 0) return Refused("10054", "phone_fixed");
  if (change && !PasswordMatches(*a, TextOf(req, "password"))) return Refused("20002", "password_wrong");
  if (telCode.empty() || !ValidPhone(phone)) return Refused("10026", "phone_invalid");
  BrokerAccount* owner = Find(s, phone, telCode);
  if (owner && owner != a) return Refused("10006", "phone_in_use");
  if (!CodeMatches(s, "info", telCode, phone, code)) return Refused("10036", "code_wrong");
  s.smsCodes.erase(SmsKey("info", telCode, phone));
  a->telCode = telCode;
  a->mobileNum = phone;
  return Ok();
}

Json::Value UpdateAvatar(BrokerState& s, const Json::Value& req) {
  BrokerAccount* a = Session(s, req);
  if (!a) return SessionExpired();
  std::string png = Base64Decode(TextOf(req, "baseStr"));
  if (png.size() < 8 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0)
    return Refused("10060", "picture_unreadable");
  a->avatarPng = png;
  // A new address for every upload, so that image caches fetch the new picture.
  a->avatar = "http://" + s.options.host + ":" + std::to_string(s.apiPort) + "/avatar/" + a->uuid + "-" +
              Md5Hex(png).substr(0, 8) + ".png";
  return Ok();
}

}  // namespace

void AddAccountRoutes(RouteTable& t) {
  t.Open("/api/user/login", Login);
  t.Open("/api/user/register/smscode", RegisterSmsCode);
  t.Open("/api/user/register", Register);
  t.Open("/api/user/account/exp", AccountCheck);
  t.Open("/api/user/account/point/select", AccountPoints);
  t.Open("/api/startup/oauth/list", OauthList);
  t.Open("/api/user/google/login", ProviderLogin);
  t.Open("/api/user/facebook/login", ProviderLogin);
  auto info = [](BrokerState& s, const Json::Value& req) {
    Json::Value d = FundsModel(s);
    BrokerAccount* a = Session(s, req);
    if (!a) return SessionExpired();
    d["accountNum"] = a->accountNum;
    d["uuid"] = a->uuid;
    d["cowType"] = s.copyType;
    d["copyLimit"] = "1000";
    d["masterVoucher"] = "";
    return Ok(d);
  };
  t.SignedIn("/api/user/account/info/V2", info);
  t.SignedIn("/api/user/account/info", info);
  t.SignedIn("/api/user/info/update/nick", UpdateNick);
  t.SignedIn("/api/user/info/bind/email", BindEmail);
  t.SignedIn("/api/user/info/update/email", UpdateEmail);
  t.SignedIn("/api/user/info/bind/email/vali", VerifyEmail);
  t.SignedIn("/api/user/info/smscode", InfoSmsCode);
  t.SignedIn("/api/user/info/bind/phone", [](BrokerState& s, const Json::Value& req) { return ChangePhone(s, req, false); });
  t.SignedIn("/api/user/info/update/phone", [](BrokerState& s, const Json::Value& req) { return ChangePhone(s, req, true); });
  t.SignedIn("/api/user/info/update/avatar", UpdateAvatar);
}

void AddAccountPages(httplib::Server& server, BrokerState& state) {
  server.Get(R"(/avatar/(u-\d+)-[0-9a-fA-F]+\.png)", [&state](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(state.mutex);
    auto it = state.accounts.find(req.matches[1]);
    if (it == state.accounts.end() || it->second.avatarPng.empty()) {
      res.status = 404;
      return;
    }
    res.set_content(it->second.avatarPng, "image/png");
  });
}

std::string AccountSmsCode(BrokerState& s, const std::string& purpose, const std::string& telCode,
                           const std::string& phone) {
  auto it = s.smsCodes.find(SmsKey(purpose, telCode, phone));
  return it == s.smsCodes.end() ? std::string() : it->second;
}

BrokerAccount* FindAccount(BrokerState& s, const std::string& name) {
  if (BrokerAccount* a = Find(s, name)) return a;
  for (auto& [uuid, a] : s.accounts)
    if (!a.mobileNum.empty() && a.mobileNum == name) return &a;
  return nullptr;
}

}  // namespace broker
