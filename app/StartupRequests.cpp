/*
 * Finds the API host and gathers what the program needs before its main window is of use.
 * DiscoverApiHost runs two look-ups side by side and joins them through PickRegionHost.
 * RunStartupRequests sends its requests together but reads the replies in a fixed order, ending at
 * the first one start-up cannot do without. The symbol and country lists pass through TextOrCache,
 * so a good reply renews the file that a later failed one falls back on. Nothing is applied until
 * ApplyStartup puts the collected StartupResult into the shared clients, the store and the
 * catalogue.
 */
#include "app/StartupRequests.h"

#include <future>

#include "account/AccountInfoReader.h"
#include "base/FileUtil.h"
#include "base/JsonUtil.h"
#include "base/UrlHost.h"
#include "base/UserDataMgr.h"
#include "net/XHttpClient.h"
#include "net/XNetClient.h"
#include "net/XPushClient.h"
#include "platform/http/Http.h"
#include "platform/win/Thread.h"
#include "quote/CGoodsManagerNew.h"

namespace {

// Compares byte by byte, so "de" equals "DE" but a longer code never matches by its beginning. The
// casts matter: tolower is undefined for a negative char.
bool IEquals(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

http::Response Get(const std::string& url, int timeoutMs) {
  http::Session s;
  s.SetUrl(http::Url{url});
  s.SetTimeout(http::Timeout{timeoutMs});
  return s.Get();
}

// The reply's data text when it succeeded (also kept in the cache file), else the cached text.
std::string TextOrCache(const XResponse& reply, const std::string& path) {
  if (reply.IsSuccess()) {
    std::string text = reply.GetText();
    std::string dir;
    // The folder is made first, since on a first run there may be none to save into.
    if (GetDirectoryPart(path, &dir)) CreateDirectoryTreeA(dir);
    SaveStringToFile(path, text);
    return text;
  }
  return ReadFileToString(path);
}

std::string FailureText(const XResponse& reply) {
  std::string info = reply.GetErrorInfo();
  return info.empty() ? "Network Error" : info;
}

}  // namespace

std::string PickRegionHost(const std::string& domainListJson, const std::string& countryCode) {
  Json::Value root = JsonParse(domainListJson);
  if (!root.isObject()) return {};
  const Json::Value& regions = root["regions"];
  // An entry whose country matches but whose "apiHost" is not text is passed over and the search
  // goes on, down to "default" in the end.
  if (regions.isArray())
    for (const Json::Value& r : regions)
      if (r.isObject() && r["country"].isString() && IEquals(r["country"].asString(), countryCode) &&
          r["apiHost"].isString())
        return r["apiHost"].asString();
  return root["default"].isString() ? root["default"].asString() : std::string();
}

std::string DiscoverApiHost(const DiscoveryConfig& config) {
  // Both lambdas hold config by reference, so neither transfer may outlive this call.
  auto geo = win::StartAsync([&] { return Get(config.geoUrl, config.geoTimeoutMs); });
  auto domains = win::StartAsync([&] { return Get(config.domainListUrl, config.domainTimeoutMs); });
  http::Response g = geo.get();
  std::string host;
  Json::Value root = g.status_code == 200 ? JsonParse(g.text) : Json::Value();
  // The region list is waited for here only when the country is known. Its status is not looked
  // at: a text that is no JSON object gives an empty host.
  if (root.isObject() && root["status"].isString() &&
      root["status"].asString() == "success" && root["countryCode"].isString())
    host = PickRegionHost(domains.get().text, root["countryCode"].asString());
  if (!host.empty() && !urlhost::IsOwnAddress(host, config.ownHosts, /*allowLoopbackHttp=*/true)) host.clear();
  return host;  // the domain future's destructor waits for the transfer
}

StartupResult RunStartupRequests(const std::string& cacheDir) {
  XHttpClient& http = XHttpClient::GetInstance();
  const Json::Value none;
  // Taken before the requests go out, so it tells what was remembered at start, whatever the
  // account reply says.
  const bool remembered = !CUserDataMgr::GetInstance().GetAccount().tradeToken.empty();
  // All five at once: start-up waits about as long as the slowest of them.
  auto init = http.PostToServerAsync("/api/startup/init", none, 10000);
  auto symbols = http.PostToServerAsync("/api/quotation/symbol/list", none, 10000);
  auto country = http.PostToServerAsync("/api/dict/login/country", none, 10000);
  auto account = http.PostToServerAsync("/api/user/account/exp", none, 10000);
  auto email = http.PostToServerAsync("/api/user/register/emailEnable", none, 10000);

  StartupResult r;
  XResponse initReply = init.get();
  // This reply has no cached copy to fall back on, so its failure ends start-up at once.
  if (!initReply.IsSuccess()) {
    r.error = FailureText(initReply);
    return r;
  }
  Json::Value data = JsonParse(initReply.GetText());
  if (!data.isObject()) {
    r.error = "System Error";
    return r;
  }
  // The broker's quote servers are its "config", the push servers its "winPushConfig".
  r.quoteChannel = ChannelConfig::FromJson(data["config"]);
  r.pushChannel = ChannelConfig::FromJson(data["winPushConfig"]);
  r.feedbackUrl = JsonGetString(data, "feedbackUrl");
  r.profileUrl = JsonGetString(data, "profileUrl");

  XResponse symbolReply = symbols.get();
  std::string text = TextOrCache(symbolReply, cacheDir + "/code.json");
  // A failed request is no error while the cached list can be read. When it cannot, a good reply
  // with unusable text gives "System Error" and a failed one its own text.
  if (text.empty() || !ReadExchangeModels(text, &r.products)) {
    r.error = symbolReply.IsSuccess() ? "System Error" : FailureText(symbolReply);
    return r;
  }

  XResponse emailReply = email.get();
  // Failure here does not stop start-up: emailEnableKnown stays false and ApplyStartup leaves the
  // stored setting alone.
  if (emailReply.IsSuccess()) {
    r.emailEnableKnown = true;
    const Json::Value d = emailReply.GetData();
    r.emailEnable = d.isObject() && d["emailEnable"].isBool() && d["emailEnable"].asBool();
  }

  XResponse countryReply = country.get();
  text = TextOrCache(countryReply, cacheDir + "/areaCode.json");
  if (!ReadAreaCodeModels(text, &r.areaCodes)) {
    r.error = countryReply.IsSuccess() ? "System Error" : FailureText(countryReply);
    return r;
  }

  const XResponse accountReply = account.get();
  // Without a remembered session the server refuses the same way: only a session that was
  // remembered and is refused now has a reason to tell.
  if (accountReply.IsRelogin() && remembered) r.signInNotice = accountReply.GetErrorInfo();
  // A refused, failed or unreadable account leaves signedIn false, yet the result is still ok: the
  // user can sign in by hand.
  if (accountReply.IsSuccess()) {
    std::string error;
    AccountInfoModel model;
    if (LoadAccountInfo(model, accountReply.GetText(), &error)) {
      r.account = model;
      r.signedIn = true;
    }
  }
  r.ok = true;
  return r;
}

std::vector<ExchangeGroup> ApplyStartup(const StartupResult& r) {
  XNetClient::GetInstance().SetServers(r.quoteChannel);
  XPushClient::GetInstance().SetServers(r.pushChannel);
  CUserDataMgr& store = CUserDataMgr::GetInstance();
  store.SetProfileUrl(r.profileUrl);
  std::vector<ExchangeGroup> groups = FillCatalog(r.products, CGoodsManagerNew::GetInstance());
  if (r.emailEnableKnown) store.SetEmailEnable(r.emailEnable);
  store.SetAreaCodes(r.areaCodes);
  // The sign-in flag is lowered first and raised only after the account is saved, so it is never
  // up for an account the store does not hold yet.
  XHttpClient::GetInstance().SetLogin(false);
  if (r.signedIn) {
    store.SaveAccount(r.account, true);
    XHttpClient::GetInstance().SetLogin(true);
  }
  return groups;
}
