/*
 * Holds the signed-in account and the application's settings for the rest of the program. Init
 * opens the settings file and restores the last user from it; SaveAccount later replaces the
 * account and writes it back. Settings are keyed by uuid, with an empty uuid for global ones, so
 * the per-user getters and setters depend on which account is current. That account is guarded by
 * accountMutex_, which is released before the settings are touched. The sign-in password goes to a
 * SecretStore when one is available and otherwise, enciphered, to the settings.
 */
#include "base/UserDataMgr.h"


#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>

#include "base/Base64.h"
#include "base/Des.h"
#include "base/FileUtil.h"
#include "base/JsonUtil.h"
#include "base/TimeUtil.h"
#include "platform/win/System.h"
#include "platform/win/UserFolders.h"

namespace {

constexpr char kSettingsFile[] = "Dravik.cfg";
constexpr char kAreaCodeFile[] = "/areaCode.json";
// Marks a value as enciphered; DecodeStoredSecret decides by it alone whether to decipher.
constexpr char kSecretPrefix[] = "DRV$";
// Only its first 8 characters take part in the cipher.
constexpr char kSecretKey[] = "Dr4v1k#Settings#Key-2026";
static_assert(sizeof(kSecretKey) - 1 == 24, "the stored-value key is 24 characters");

// Gives each amount a dash to show until real figures replace it.
TradeAccount InitialFunds() {
  TradeAccount funds;
  for (std::string* amount : {&funds.freeMargin, &funds.equity, &funds.marginRatio, &funds.plAmount,
                              &funds.plFeeAmount, &funds.useMargin, &funds.balance, &funds.voucherAmount}) {
    *amount = " -";
  }
  return funds;
}

}  // namespace

// Keys that are absent leave their fields as they were, but a key of the wrong type fails the
// whole item. Fields read before the failure have then already been written, so a caller should
// drop the record on false.
bool ReadAreaCode(const Json::Value& item, AreaCodeInfo* out) {
  if (!item.isObject()) return false;
  for (auto [key, field] : {std::pair{"areaCode", &out->areaCode}, std::pair{"countryName", &out->countryName},
                            std::pair{"telCode", &out->telCode}}) {
    if (!item.isMember(key)) continue;
    if (!item[key].isString()) return false;
    *field = item[key].asString();
  }
  if (item.isMember("countryId")) {
    if (!item["countryId"].isInt()) return false;
    out->countryId = item["countryId"].asInt();
  }
  out->telCode = TelCodeDigits(out->telCode);
  return true;
}

std::string TelCodeDigits(std::string_view code) {
  const size_t begin = code.find_first_not_of("+ \t");
  if (begin == std::string_view::npos) return {};
  // Finds a character whenever begin did, because the one at begin is no blank. "+44 " gives "44";
  // blanks inside the code are kept, so "+1 242" gives "1 242".
  const size_t end = code.find_last_not_of(" \t");
  return std::string(code.substr(begin, end - begin + 1));
}

std::string EncodeStoredSecret(const std::string& plain) {
  return kSecretPrefix + Base64Encode(DesEncryptString(plain, kSecretKey));
}

std::string DecodeStoredSecret(const std::string& stored) {
  // A value without the prefix is returned unchanged, which is how plain values from the settings
  // still read.
  if (stored.rfind(kSecretPrefix, 0) != 0) return stored;
  return DesDecryptString(Base64Decode(stored.substr(sizeof(kSecretPrefix) - 1)), kSecretKey);
}

CUserDataMgr& CUserDataMgr::GetInstance() {
  static CUserDataMgr instance;
  return instance;
}

CUserDataMgr::CUserDataMgr() : funds_(InitialFunds()) {}

CUserDataMgr::~CUserDataMgr() = default;

void CUserDataMgr::Init() {
  win::CreateUserFolder(win::UserFolder::kConfig);
  InitAt(win::GetUserFolder(win::UserFolder::kConfig), win::GetUserFolder(win::UserFolder::kCache));
}

void CUserDataMgr::InitAt(const std::string& folder, const std::string& cacheFolder) {
  std::string path = folder + "/" + kSettingsFile;
  std::error_code ec;
  // Taken before Open, so it tells whether a settings file was already there. SaveAccount writes
  // lastUID only while remember_ is true.
  remember_ = std::filesystem::exists(path, ec);
  settings_.Open(path);

  std::string loginAcct = GetGlobalValue("loginAcct");
  {
    std::lock_guard<std::mutex> lock(accountMutex_);
    account_.username = loginAcct;
  }
  language_ = GetGlobalValue("language");

  std::string lastUid = GetGlobalValue("lastUID");
  if (!lastUid.empty()) {
    {
      // The uuid has to be in place before the reads below, because GetUserValue looks values up
      // under the current uuid. The lock ends with this block since GetUserValue takes the same
      // mutex, which is not recursive and would deadlock.
      std::lock_guard<std::mutex> lock(accountMutex_);
      account_.uuid = lastUid;
    }
    std::string token = DecodeStoredSecret(GetUserValue("tradeToken"));
    std::string accountNum = GetUserValue("accountNum");
    std::string password = DecodeStoredSecret(GetUserValue("password"));
    {
      // The values were read without the lock; only the copying into the account needs it.
      std::lock_guard<std::mutex> lock(accountMutex_);
      account_.tradeToken = token;
      account_.accountNum = accountNum;
      account_.password = password;
    }
    remember_ = true;
  }
  LoadAreaCodes((cacheFolder.empty() ? folder + "/cache" : cacheFolder) + kAreaCodeFile);
}

SecretStore& CUserDataMgr::Secrets() {
  // The desktop store is created on first use. A store given through SetSecretStore before that
  // takes its place, and giving a null one makes the next call create the desktop store again.
  if (!secrets_) secrets_ = SecretStore::Desktop();
  return *secrets_;
}

// Destroys the previous store, so a reference obtained earlier from Secrets() must not be used
// afterwards.
void CUserDataMgr::SetSecretStore(std::unique_ptr<SecretStore> secrets) { secrets_ = std::move(secrets); }

void CUserDataMgr::RememberPassword(const std::string& signInName, const std::string& password, bool keep) {
  if (Secrets().Available()) {
    // The copy in the settings is emptied first, because RememberedPassword prefers it and would
    // otherwise return an outdated password.
    SetUserValue("loginPwd", "");
    // Only the trader's "keep me signed in" keeps it; signing in without it forgets one kept before.
    if (keep && !password.empty())
      Secrets().Store(signInName, password);
    else
      Secrets().Clear(signInName);
    return;
  }
  SetUserValue("loginPwd", keep && !password.empty() ? EncodeStoredSecret(password) : std::string());
}

std::string CUserDataMgr::RememberedPassword(const std::string& signInName) {
  const std::string stored = DecodeStoredSecret(GetUserValue("loginPwd"));
  if (!Secrets().Available()) return stored;
  if (!stored.empty()) {
    // Moves a password found in the settings into the secret store. The settings copy is emptied
    // only once the store has accepted it, so a failed move loses nothing and is tried again on
    // the next call.
    if (Secrets().Store(signInName, stored)) SetUserValue("loginPwd", "");
    return stored;
  }
  return Secrets().Lookup(signInName).value_or(std::string());
}

// Clears both places, since the password may still wait in the settings for its move to the store.
void CUserDataMgr::ForgetPassword(const std::string& signInName) {
  SetUserValue("loginPwd", "");
  if (Secrets().Available()) Secrets().Clear(signInName);
}

void CUserDataMgr::LoadAreaCodes(const std::string& path) {
  std::string text = ReadFileToString(path);
  // A UTF-8 byte order mark is cut off before the text goes to the JSON parser.
  if (text.size() > 2 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  Json::Value root = ParseJson(text);
  if (!root.isArray()) return;
  std::vector<AreaCodeInfo> codes;
  for (const auto& item : root) {
    AreaCodeInfo info;
    // One bad entry drops the whole file, so the list in use is replaced completely or not at all.
    if (!ReadAreaCode(item, &info)) return;
    codes.push_back(info);
  }
  SetAreaCodes(codes);
}

std::string CUserDataMgr::CurrentUuid() const {
  std::lock_guard<std::mutex> lock(accountMutex_);
  return account_.uuid;
}

bool CUserDataMgr::SetUserValue(const std::string& key, const std::string& value) {
  // Works on a copy of the uuid taken under the lock; if the account changes meanwhile, the write
  // still goes to the user who was current here. Without a current user nothing is written and the
  // result is false.
  std::string uuid = CurrentUuid();
  if (uuid.empty()) return false;
  return settings_.Set({{{std::move(uuid), key}, value}});
}

std::string CUserDataMgr::GetUserValue(const std::string& key) {
  std::string uuid = CurrentUuid();
  if (uuid.empty()) return std::string();
  return settings_.Get({std::move(uuid), key});
}

bool CUserDataMgr::RiseFallReversed() { return GetUserValue("rise_fall_color") == "1"; }

bool CUserDataMgr::SetGlobalValue(const std::string& key, const std::string& value) {
  return settings_.Set({{{std::string(), key}, value}});
}

std::string CUserDataMgr::GetGlobalValue(const std::string& key) { return settings_.Get({std::string(), key}); }

bool CUserDataMgr::FlushSettings() { return settings_.Flush(); }

std::string CUserDataMgr::SettingsSetAside() const { return settings_.SetAside(); }

std::string CUserDataMgr::SettingsRefused() const { return settings_.Refused(); }

void CUserDataMgr::SetKeepLogin(bool keep) {
  // The sign-in name is part of a global key, so the choice can be read while no uuid is known:
  // "ann" is kept under "annkeep_login".
  SetGlobalValue(GetAccount().username + "keep_login", keep ? "1" : "0");
}

bool CUserDataMgr::GetKeepLogin() { return GetGlobalValue(GetAccount().username + "keep_login") == "1"; }

void CUserDataMgr::SetLanguage(const std::string& code) {
  if (code == language_) return;
  language_ = code;
  SetUserValue("language", code);
}

std::string CUserDataMgr::GetLanguage() { return GetUserValue("language"); }

std::string CUserDataMgr::GetInfoStatus() {
  if (infoStatus_.empty()) infoStatus_ = GetUserValue("InfoStatus");
  return infoStatus_;
}

void CUserDataMgr::SetInfoStatus(const std::string& text) {
  infoStatus_ = text;
  SetUserValue("InfoStatus", text);
}

AccountInfoModel CUserDataMgr::GetAccount() const {
  std::lock_guard<std::mutex> lock(accountMutex_);
  return account_;
}

namespace {

// Where a uuid's settings kept under one sign-in name wait while another name has the uuid: no
// server uuid reads so.
std::string AsideKey(const std::string& uuid, const std::string& name) { return "aside\n" + uuid + "\n" + name; }

}  // namespace

// Swaps the settings under a uuid when a different sign-in name takes it over. Say the uuid holds
// a=1 and b=2 for "ann", and b=3 is set aside for "bob". When bob signs in, ann's two values go to
// her aside key, a is emptied under the uuid, b becomes 3 there, and bob's aside copy is emptied.
// Nothing happens if the uuid, the new name or the stored owner is empty, or if the owner is
// unchanged.
void CUserDataMgr::TakeUserFor(const std::string& uuid, const std::string& name) {
  const std::string owner = settings_.Get({uuid, "username"});
  if (uuid.empty() || name.empty() || owner.empty() || owner == name) return;
  std::vector<SettingsFile::Write> writes;
  const std::map<std::string, std::string> mine = settings_.Of(uuid);
  const std::map<std::string, std::string> back = settings_.Of(AsideKey(uuid, name));
  // Empties what an earlier swap left aside for the owner and the current settings no longer have;
  // it would otherwise come back at the next swap.
  for (const auto& [key, value] : settings_.Of(AsideKey(uuid, owner)))
    if (!mine.count(key)) writes.push_back({{AsideKey(uuid, owner), key}, std::string()});
  for (const auto& [key, value] : mine) {
    writes.push_back({{AsideKey(uuid, owner), key}, value});
    // Keys that the new name also has are left out here because the next loop writes them. So no
    // key occurs twice in the batch, and the result does not depend on the order of the writes.
    if (!back.count(key)) writes.push_back({{uuid, key}, std::string()});
  }
  for (const auto& [key, value] : back) {
    writes.push_back({{uuid, key}, value});
    writes.push_back({{AsideKey(uuid, name), key}, std::string()});
  }
  settings_.Set(writes);
}

// With persist false only the account in memory changes and the settings stay untouched.
void CUserDataMgr::SaveAccount(const AccountInfoModel& account, bool persist) {
  // Before the account is current, so that nothing of the other name's is read for it.
  if (persist) TakeUserFor(account.uuid, account.username);
  {
    std::lock_guard<std::mutex> lock(accountMutex_);
    account_ = account;
  }
  if (!persist) return;
  // Written together: one transaction and one journal for all of them.
  std::vector<SettingsFile::Write> writes;
  auto user = [&](const char* key, std::string value) {
    // Without a uuid the per-user values are dropped, as they would otherwise land among the
    // global settings.
    if (!account.uuid.empty()) writes.push_back({{account.uuid, key}, std::move(value)});
  };
  user("accountNum", account.accountNum);
  user("email", account.email);
  user("nickName", account.nickName);
  user("regTime", std::to_string(account.regTime));
  user("tradeToken", EncodeStoredSecret(account.tradeToken));
  user("username", account.username);
  // Kept in the same enciphered form as the trade token; older plain values still read.
  user("password", EncodeStoredSecret(account.password));
  // An account without a uuid empties lastUID, so the next InitAt restores no user.
  if (remember_) writes.push_back({{std::string(), "lastUID"}, account.uuid});
  settings_.Set(writes);
}

void CUserDataMgr::SetAreaCodes(const std::vector<AreaCodeInfo>& codes) {
  // An empty list is ignored, so a failed or empty load does not wipe the codes already held.
  if (!codes.empty()) areaCodes_ = codes;
}

Json::Value CUserDataMgr::GetCopyOrderState() {
  // The first call stamps the state with the current time in milliseconds; later calls return a
  // copy of the same state while it stays non-empty.
  if (copyOrderState_.empty()) {
    // An empty array cannot take a member: it becomes an object.
    copyOrderState_ = Json::Value(Json::objectValue);
    copyOrderState_["orderLastTime"] = Json::UInt64(static_cast<uint64_t>(GetCurrentTimeMs()));
  }
  return copyOrderState_;
}

// Matches the product against code or name and takes the first hit in list order; out is left
// untouched when there is none.
bool CUserDataMgr::FindReminderSetting(const std::string& product, ReminderSetting* out) const {
  for (const auto& r : reminders_) {
    if (r.code == product || r.name == product) {
      *out = r;
      return true;
    }
  }
  return false;
}

void CUserDataMgr::GetReminderSettings(std::vector<ReminderSetting>* out) const {
  for (const auto& r : reminders_) {
    // Entries without points are skipped. The rest are appended, so whatever the caller's list
    // already holds stays in it.
    if (!r.pointListStr.empty()) out->push_back(r);
  }
}

void CUserDataMgr::ResetTaskLists() {
  taskLists_.clear();
  taskInfo_ = Json::Value();
}

std::string CUserDataMgr::AddTimestampParam() const {
  int64_t seconds = GetCurrentTimeMs() / 1000;
  // The first parameter needs "?", further ones "&": "me?id=7" becomes
  // "me?id=7&timestamp_e=1700000000". The stored address itself is not changed.
  char separator = profileUrl_.find('?') == std::string::npos ? '?' : '&';
  return profileUrl_ + separator + "timestamp_e=" + std::to_string(seconds);
}

bool CUserDataMgr::GetAboutYouStatus() const {
  if (!rechargeConfig_.isObject() || !rechargeConfig_.isMember("aboutYouStatus")) return false;
  const Json::Value& v = rechargeConfig_["aboutYouStatus"];
  // The status may arrive as text or as a number. The type is settled first because converting
  // text with asDouble would throw.
  if (v.isString()) return v.asString() == "1";
  return v.isNumeric() && v.asDouble() == 1;
}

// In seconds, for the present moment, so the result changes with summer time. The hours set
// through SetTimeZoneHours have no effect on it.
int CUserDataMgr::GetTimeZoneOffset() {
  auto now = std::chrono::system_clock::now();
  return LocalUtcOffsetSeconds(std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count());
}
