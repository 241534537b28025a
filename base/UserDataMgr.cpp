#include "base/UserDataMgr.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
constexpr char kSecretPrefix[] = "DRV$";
// Only its first 8 characters take part in the cipher.
constexpr char kSecretKey[] = "Dr4v1k#Settings#Key-2026";
static_assert(sizeof(kSecretKey) - 1 == 24, "the stored-value key is 24 characters");

constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;

const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS t_global(p_key VARCHAR(255), p_value TEXT, PRIMARY KEY (p_key));",
    ("CREATE TABLE IF NOT EXISTS t_user(p_uuid VARCHAR(64),p_key VARCHAR(255), p_value TEXT, PRIMARY KEY "
     "(p_uuid,p_key));"),
    "CREATE INDEX IF NOT EXISTS pk_ukv on t_user(p_uuid,p_key);",
};

// Values travel as bound parameters, so quotes in nick names or JSON texts stay intact.
constexpr char kSetUser[] = "replace into t_user(p_uuid, p_key, p_value) values(?,?,?);";
constexpr char kGetUser[] = "select p_value from t_user where p_key = ? and p_uuid = ?;";
constexpr char kSetGlobal[] = "replace into t_global(p_key, p_value) values(?,?);";
constexpr char kGetGlobal[] = "select p_value from t_global where p_key = ?;";

TradeAccount InitialFunds() {
  TradeAccount funds;
  for (std::string* amount : {&funds.freeMargin, &funds.equity, &funds.marginRatio, &funds.plAmount,
                              &funds.plFeeAmount, &funds.useMargin, &funds.balance, &funds.voucherAmount}) {
    *amount = " -";
  }
  return funds;
}

}  // namespace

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
  return true;
}

std::string EncodeStoredSecret(const std::string& plain) {
  return kSecretPrefix + Base64Encode(DesEncryptString(plain, kSecretKey));
}

std::string DecodeStoredSecret(const std::string& stored) {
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
  remember_ = std::filesystem::exists(path, ec);
  OpenSettingsFile(path);

  std::string loginAcct = GetGlobalValue("loginAcct");
  {
    std::lock_guard<std::mutex> lock(accountMutex_);
    account_.username = loginAcct;
    ++changes_;
  }
  language_ = GetGlobalValue("language");

  std::string lastUid = GetGlobalValue("lastUID");
  if (!lastUid.empty()) {
    {
      std::lock_guard<std::mutex> lock(accountMutex_);
      account_.uuid = lastUid;
      ++changes_;
    }
    std::string token = DecodeStoredSecret(GetUserValue("tradeToken"));
    std::string accountNum = GetUserValue("accountNum");
    std::string password = DecodeStoredSecret(GetUserValue("password"));
    {
      std::lock_guard<std::mutex> lock(accountMutex_);
      account_.tradeToken = token;
      account_.accountNum = accountNum;
      account_.password = password;
    }
    remember_ = true;
  }
  LoadAreaCodes((cacheFolder.empty() ? folder + "/cache" : cacheFolder) + kAreaCodeFile);
}

namespace {

// Created (or tightened) for its owner alone before SQLite opens it: its journals follow it.
void MakeOwnerOnly(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ::fchmod(fd, 0600);
  ::close(fd);
}

// What SQLite's own check says of the file: damaged only when it says so (a file busy in
// another program is not damaged).
bool IsDamaged(ndb::SQLiteDB& db) {
  ndb::SQLiteStatement check;
  int rc = db.Prepare(check, "PRAGMA integrity_check;");
  if (rc == SQLITE_OK) rc = check.Step();
  if (rc == SQLITE_ROW) {
    const char* verdict = check.ColumnText(0);
    return !verdict || std::string(verdict) != "ok";
  }
  const int primary = rc & 0xFF;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

std::string AsideName(const std::string& path) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &tm);
  std::string name = path + ".damaged-" + stamp;
  std::error_code ec;
  for (int n = 2; std::filesystem::exists(name, ec); ++n) name = path + ".damaged-" + stamp + "-" + std::to_string(n);
  return name;
}

}  // namespace

void CUserDataMgr::OpenSettingsFile(const std::string& path) {
  MakeOwnerOnly(path);
  if (!db_.Open(path.c_str(), std::string(), kOpenFlags)) return;  // no file there: defaults
  if (!IsDamaged(db_)) {
    for (const char* sql : kSchema) db_.Execute(sql);
    return;
  }
  db_.Close();
  // Writes to a damaged file may answer success and never read back: start afresh, and keep
  // the old file (and its journal) for a look.
  const std::string aside = AsideName(path);
  std::error_code ec;
  std::filesystem::rename(path, aside, ec);
  if (ec) return;
  std::filesystem::rename(path + "-journal", aside + "-journal", ec);
  win::OutputDebugStringA(("settings: " + path + " was damaged; kept as " + aside + ", a new one started\n").c_str());
  MakeOwnerOnly(path);
  if (db_.Open(path.c_str(), std::string(), kOpenFlags))
    for (const char* sql : kSchema) db_.Execute(sql);
}

SecretStore& CUserDataMgr::Secrets() {
  if (!secrets_) secrets_ = SecretStore::Desktop();
  return *secrets_;
}

void CUserDataMgr::SetSecretStore(std::unique_ptr<SecretStore> secrets) { secrets_ = std::move(secrets); }

void CUserDataMgr::RememberPassword(const std::string& signInName, const std::string& password, bool keep) {
  if (Secrets().Available()) {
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
    if (Secrets().Store(signInName, stored)) SetUserValue("loginPwd", "");
    return stored;
  }
  return Secrets().Lookup(signInName).value_or(std::string());
}

void CUserDataMgr::ForgetPassword(const std::string& signInName) {
  SetUserValue("loginPwd", "");
  if (Secrets().Available()) Secrets().Clear(signInName);
}

void CUserDataMgr::LoadAreaCodes(const std::string& path) {
  std::string text = ReadFileToString(path);
  if (text.size() > 2 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  Json::Value root = ParseJson(text);
  if (!root.isArray()) return;
  std::vector<AreaCodeInfo> codes;
  for (const auto& item : root) {
    AreaCodeInfo info;
    if (!ReadAreaCode(item, &info)) return;
    codes.push_back(info);
  }
  SetAreaCodes(codes);
}

std::string CUserDataMgr::CurrentUuid() const {
  std::lock_guard<std::mutex> lock(accountMutex_);
  return account_.uuid;
}

bool CUserDataMgr::Write(const char* sql, std::initializer_list<const std::string*> params) {
  ndb::SQLiteStatement st;
  if (db_.Prepare(st, sql) != SQLITE_OK) return false;
  int index = 1;
  for (const std::string* p : params) {
    if (st.BindText(index++, p->data(), static_cast<int>(p->size())) != SQLITE_OK) return false;
  }
  const bool written = st.Step() == SQLITE_DONE;
  ++changes_;
  return written;
}

std::string CUserDataMgr::Read(const char* sql, std::initializer_list<const std::string*> params) {
  ndb::SQLiteStatement st;
  if (db_.Prepare(st, sql) != SQLITE_OK) return std::string();
  int index = 1;
  for (const std::string* p : params) {
    if (st.BindText(index++, p->data(), static_cast<int>(p->size())) != SQLITE_OK) return std::string();
  }
  if (st.Step() != SQLITE_ROW) return std::string();
  const char* text = st.ColumnText(0);
  std::string value = text ? std::string(text, static_cast<size_t>(st.ColumnBytes(0))) : std::string();
  // Exactly one row counts; zero or several read as "not set".
  if (st.Step() != SQLITE_DONE) return std::string();
  return value;
}

bool CUserDataMgr::SetUserValue(const std::string& key, const std::string& value) {
  std::string uuid = CurrentUuid();
  if (uuid.empty()) return false;
  return Write(kSetUser, {&uuid, &key, &value});
}

std::string CUserDataMgr::GetUserValue(const std::string& key) {
  std::string uuid = CurrentUuid();
  if (uuid.empty()) return std::string();
  return Read(kGetUser, {&key, &uuid});
}

bool CUserDataMgr::RiseFallReversed() {
  std::lock_guard<std::mutex> lock(riseFallMutex_);
  const std::uint64_t now = changes_.load();
  if (now != riseFallRead_) {
    riseFallReversed_ = GetUserValue("rise_fall_color") == "1";
    riseFallRead_ = now;
  }
  return riseFallReversed_;
}

bool CUserDataMgr::SetGlobalValue(const std::string& key, const std::string& value) {
  return Write(kSetGlobal, {&key, &value});
}

std::string CUserDataMgr::GetGlobalValue(const std::string& key) { return Read(kGetGlobal, {&key}); }

void CUserDataMgr::SetKeepLogin(bool keep) {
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

void CUserDataMgr::SaveAccount(const AccountInfoModel& account, bool persist) {
  {
    std::lock_guard<std::mutex> lock(accountMutex_);
    account_ = account;
    ++changes_;
  }
  if (!persist) return;
  // One transaction: one journal and one sync for all of them, at every start that signs in.
  ndb::SQLiteAutoTransaction transaction(&db_);
  SetUserValue("accountNum", account.accountNum);
  SetUserValue("email", account.email);
  SetUserValue("nickName", account.nickName);
  SetUserValue("regTime", std::to_string(account.regTime));
  SetUserValue("tradeToken", EncodeStoredSecret(account.tradeToken));
  SetUserValue("username", account.username);
  // Kept in the same enciphered form as the trade token; older plain values still read.
  SetUserValue("password", EncodeStoredSecret(account.password));
  if (remember_) SetGlobalValue("lastUID", account.uuid);
  // Inside a caller's transaction ours never began, and must not end the caller's.
  if (transaction.IsBegun()) transaction.Commit();
}

void CUserDataMgr::SetAreaCodes(const std::vector<AreaCodeInfo>& codes) {
  if (!codes.empty()) areaCodes_ = codes;
}

Json::Value CUserDataMgr::GetCopyOrderState() {
  if (copyOrderState_.empty()) {
    // An empty array cannot take a member: it becomes an object.
    copyOrderState_ = Json::Value(Json::objectValue);
    copyOrderState_["orderLastTime"] = Json::UInt64(static_cast<uint64_t>(GetCurrentTimeMs()));
  }
  return copyOrderState_;
}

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
    if (!r.pointListStr.empty()) out->push_back(r);
  }
}

void CUserDataMgr::ResetTaskLists() {
  taskLists_.clear();
  taskInfo_ = Json::Value();
}

std::string CUserDataMgr::AddTimestampParam() const {
  int64_t seconds = GetCurrentTimeMs() / 1000;
  char separator = profileUrl_.find('?') == std::string::npos ? '?' : '&';
  return profileUrl_ + separator + "timestamp_e=" + std::to_string(seconds);
}

bool CUserDataMgr::GetAboutYouStatus() const {
  if (!rechargeConfig_.isObject() || !rechargeConfig_.isMember("aboutYouStatus")) return false;
  const Json::Value& v = rechargeConfig_["aboutYouStatus"];
  if (v.isString()) return v.asString() == "1";
  return v.isNumeric() && v.asDouble() == 1;
}

int CUserDataMgr::GetTimeZoneOffset() {
  auto now = std::chrono::system_clock::now();
  return LocalUtcOffsetSeconds(std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count());
}
