/*
 * Loads and saves indicator settings and asks the server for the recharge data, writing the
 * results into the user-data store. Indicator settings are looked up in the cache first, then in
 * the store while the server's copy is fetched; its arrival fills the cache and a broadcast lets
 * the windows load again. Weak flags do two jobs: a renewed flag cancels old answers, and a flag
 * owned by a callback shows that its request is still out. The about-you answer leads on to the
 * gift request, which reads the configuration just stored.
 */
#include "net/UserDataRequests.h"

#include <fmt/format.h>

#include <cstdlib>
#include <utility>

#include "base/AppServices.h"
#include "base/JsonUtil.h"
#include "base/NumberUtil.h"
#include "base/UserDataMgr.h"
#include "net/ChangeFate.h"

namespace {

constexpr int kRechargeVersionNo = 5;

std::string IndicatorKey(const std::string& name) { return name == "MA" ? "SMA" : name; }

// A member read as an integer whether the server sent it as a number or as text.
int64_t IntOf(const Json::Value& object, const char* key) {
  // Absent members, nulls, objects and arrays read as 0. A fraction is cut off, so 2.9 gives 2,
  // and true gives 1.
  if (!object.isObject() || !object.isMember(key)) return 0;
  const Json::Value& v = object[key];
  if (v.isIntegral()) return v.asInt64();
  if (v.isDouble()) return static_cast<int64_t>(v.asDouble());
  if (v.isBool()) return v.asBool() ? 1 : 0;
  int64_t out = 0;
  if (v.isString()) StringToInt64(v.asString(), &out);
  return out;
}

std::string TextOf(const Json::Value& object, const char* key) {
  if (!object.isObject() || !object.isMember(key)) return {};
  const Json::Value& v = object[key];
  if (v.isString()) return v.asString();
  if (v.isNull()) return {};
  // Objects and arrays become JSON text, since jsoncpp's asString throws on them; a number 5
  // becomes "5".
  return v.isObject() || v.isArray() ? JsonToString(v) : v.asString();
}

// The configuration's member with its own type, or empty text when absent.
Json::Value CopiedOrEmpty(const Json::Value& object, const char* key) {
  // Only an absent member turns into the empty text; one present as null stays null.
  if (object.isObject() && object.isMember(key)) return object[key];
  return Json::Value("");
}

}  // namespace

CUserDataRequests& CUserDataRequests::GetInstance() {
  // The client is built while the arguments are evaluated, before this object, and is therefore
  // destroyed after it.
  static CUserDataRequests instance(CUserDataMgr::GetInstance(), XHttpClient::GetInstance());
  return instance;
}

CUserDataRequests::CUserDataRequests(CUserDataMgr& store, XHttpClient& client) : store_(store), client_(client) {
  // Makes the first flag as well; without it the guards handed out with the requests would be
  // expired from the start.
  ResetIndicatorCache();
}

void CUserDataRequests::ResetIndicatorCache() {
  // Replacing the flag expires the guards of loads and saves alike, so a save's lost reply no
  // longer leads to a second sending either.
  flag_ = std::make_shared<nbase::WeakFlag>();
  indicatorCache_.clear();
  // With the tokens forgotten, a key can be asked for again at once, even while its old request is
  // still running.
  indicatorLoads_.clear();
}

void CUserDataRequests::LoadIndicatorSettings(const std::string& name, IndicatorSettingsModel* record) {
  const std::string key = IndicatorKey(name);
  record->params.clear();
  record->styles.clear();
  std::string text;
  // A cached empty text counts as a copy too: the record then stays empty, and neither the local
  // setting nor the server is asked.
  auto cached = indicatorCache_.find(key);
  if (cached != indicatorCache_.end()) {
    text = cached->second;
  } else {
    text = store_.GetUserValue(key);
    // A key seen for the first time gets an empty weak pointer here, which counts as expired, so
    // the request goes out.
    if (indicatorLoads_[key].expired()) {
      auto token = std::make_shared<nbase::WeakFlag>();
      // The map holds the token weakly and the callback owns it. When the callback goes, answered
      // or dropped, the token expires and a later load may ask again.
      indicatorLoads_[key] = token;
      Json::Value params(Json::objectValue);
      params["optKey"] = key;
      client_.PostAsync("/api/user/value/list", params, flag_,
                        [this, key, token](const XResponse& reply) {
                          if (!reply.IsSuccess()) return;
                          const Json::Value data = reply.GetData();
                          // An empty list leaves the key uncached, so the next load shows the
                          // local setting and asks again.
                          if (!data.isArray() || data.empty()) return;
                          indicatorCache_[key] = TextOf(data[0], "optData");
                          AppServices::BroadcastMessage(WM_INDICATOR_SETTINGS_LOADED, 0, 0);
                        },
                        false);
    }
  }
  if (text.empty()) return;
  // A settings text that does not read leaves what was read before the fault.
  IndicatorSettingsFromJson(text, record);
  // The text is read as hexadecimal: "ff8000" gives 16744448.
  for (IndStyleModel& style : record->styles)
    style.colorValue = static_cast<uint32_t>(std::strtol(style.color.c_str(), nullptr, 16));
  if (record->name == "SMA") record->name = "MA";
}

void CUserDataRequests::SaveIndicatorSettings(const IndicatorSettingsModel& record) {
  // Works on a copy, so the caller's record keeps the name "MA" and its own color texts.
  IndicatorSettingsModel copy = record;
  copy.name = IndicatorKey(copy.name);
  // Six digits with leading zeros, the form the load reads back: 255 gives "0000ff".
  for (IndStyleModel& style : copy.styles) style.color = fmt::format("{:06x}", style.colorValue);
  const std::string text = IndicatorSettingsToJson(copy);
  indicatorCache_[copy.name] = text;
  store_.SetUserValue(copy.name, text);
  SendUserValue(copy.name, text, true);
}

void CUserDataRequests::SendUserValue(const std::string& key, const std::string& text, bool again) {
  Json::Value params(Json::objectValue);
  params["optKey"] = key;
  params["optData"] = text;
  client_.PostAsync("/api/user/value/add", params, flag_,
                    [this, key, text, again](const XResponse& reply) {
                      // A lost reply: the key's value read again shows whether the server holds
                      // the settings. Storing a value is the same however often it is done, so
                      // settings the server shows it lacks are sent once more, not lost.
                      const ChangeFate fate = FateOf(reply, [&text](const Json::Value& data) -> std::optional<bool> {
                        if (!data.isArray()) return std::nullopt;
                        // An empty list or a different text means the server does not hold these
                        // settings.
                        return !data.empty() && TextOf(data[0], "optData") == text;
                      });
                      // The second sending passes false, so a save goes out twice at the most.
                      if (fate == ChangeFate::kNotCarriedOut && again) SendUserValue(key, text, false);
                    },
                    false);
}

void CUserDataRequests::QueryAboutYouStatus() {
  const Json::Value config = store_.GetRechargeConfig();
  if (!config.isNull() && IntOf(config, "aboutYouStatus") != 0) return;
  if (!aboutYouQuery_.expired()) return;
  // The flag travels inside the callback, so the answer is always delivered.
  auto alive = std::make_shared<nbase::WeakFlag>();
  aboutYouQuery_ = alive;
  Json::Value params(Json::objectValue);
  params["rechargeVersionNo"] = kRechargeVersionNo;
  client_.PostAsync("/api/user/ay/status/select", params, alive,
                    [this, alive](const XResponse& reply) {
                      // Answered: the next query may go, even while the sending side still
                      // holds this callback (and so the flag).
                      aboutYouQuery_.reset();
                      if (!reply.IsSuccess()) return;
                      // Stored before the gift request, which takes currency, country and status
                      // from it.
                      store_.SetRechargeConfig(reply.GetData());
                      RequestRechargeGift();
                    },
                    false);
}

void CUserDataRequests::RequestRechargeGift() {
  // A stored gift of type -1, sent as text or as a number, ends the asking.
  if (TextOf(store_.GetRechargeGift(), "rechargeType") == "-1") return;
  if (!giftRequest_.expired()) return;
  auto alive = std::make_shared<nbase::WeakFlag>();
  giftRequest_ = alive;
  const Json::Value config = store_.GetRechargeConfig();
  Json::Value params(Json::objectValue);
  params["rechargeVersionNo"] = kRechargeVersionNo;
  params["currency"] = CopiedOrEmpty(config, "currency");
  params["countryId"] = CopiedOrEmpty(config, "countryId");
  // Status 0, also when there is no configuration yet, asks for type 1; any other status asks for
  // type 2.
  params["type"] = IntOf(config, "aboutYouStatus") != 0 ? 2 : 1;
  client_.PostAsync("/api/recharge/pop/gift/cycle", params, alive,
                    [this, alive](const XResponse& reply) {
                      // Cleared on failure too, so the next call may ask again; the gift stored
                      // before is then kept.
                      giftRequest_.reset();
                      if (reply.IsSuccess()) store_.SetRechargeGift(reply.GetData());
                    },
                    false);
}

// Unlike the two requests above, it keeps no mark of a request still out: each call sends its own.
void CUserDataRequests::RequestRechargeTypeList(nbase::WeakFlagGuard guard, XResponse::Callback callback) {
  const Json::Value config = store_.GetRechargeConfig();
  Json::Value params(Json::objectValue);
  params["rechargeVersionNo"] = kRechargeVersionNo;
  params["currency"] = CopiedOrEmpty(config, "currency");
  params["countryId"] = CopiedOrEmpty(config, "countryId");
  client_.PostAsync("/api/recharge/type/list", params, std::move(guard), std::move(callback), false);
}
