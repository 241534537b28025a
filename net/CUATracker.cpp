/*
 * Turns user actions and logins into JSON records and passes them to the statistics client. Init
 * creates the worker pool once and reports a login; from then on Track queues event records, until
 * Uninit takes the pool away. mutex_ guards the pool, the alive_ token and the start reason, since
 * callers and shutdown may meet on different threads.
 */
#include "net/CUATracker.h"

#include "base/AppServices.h"
#include "base/DeviceId.h"
#include "base/JsonUtil.h"
#include "base/TimeUtil.h"
#include "base/UserDataMgr.h"
#include "net/UAClient.h"
#include "platform/win/System.h"

CUATracker& CUATracker::GetInstance() {
  static CUATracker instance(ua::CUAClient::GetInstance());
  return instance;
}

CUATracker::CUATracker(ua::CUAClient& client) : client_(client) {}

CUATracker::~CUATracker() { Uninit(); }

void CUATracker::SetStartReason(const std::string& reason) {
  std::lock_guard<std::mutex> lock(mutex_);
  startReason_ = reason;
}

void CUATracker::Init() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!pool_) {
      alive_ = std::make_shared<int>(0);
      pool_ = std::make_unique<win::ThreadPool>(2);
    }
  }
  // Outside the lock, because LoginRecord locks mutex_ itself and a std::mutex cannot be locked
  // twice by one thread.
  ReportLogin();
}

// A bias of -480 gives "8", -330 gives "5" and 210 gives "-3".
std::string CUATracker::UserTimeZoneText(int biasMinutes) { return std::to_string(biasMinutes / -60); }

std::string CUATracker::EventRecord(const std::string& code, const std::string& ext, int64_t timeMs) {
  Json::Value record;
  record["type"] = "event";
  record["data"]["code"] = code;
  record["data"]["ext"] = ext;
  record["data"]["time"] = Json::Int64(timeMs);
  return JsonToString(record);
}

std::string CUATracker::LoginRecord() {
  const std::string deviceId = GetDeviceId();
  const std::string uuid = CUserDataMgr::GetInstance().GetAccount().uuid;
  std::string reason;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    common_ = Json::Value(Json::objectValue);
    common_["d"] = deviceId;
    common_["v"] = kAppVersionText;
    common_["u"] = uuid;
    common_["t"] = "2";
    common_["de"] = "3";
    reason = startReason_;
  }
  Json::Value record;
  record["type"] = "login";
  Json::Value& data = record["data"];
  data["appVersion"] = kAppVersionText;
  data["deviceId"] = deviceId;
  data["deviceType"] = "3";
  data["language"] = GetSystemLanguageCode();
  data["netType"] = "lan";
  data["osName"] = GetShortSystemTag();
  data["osVersion"] = GetOsName();
  data["startReason"] = reason;
  data["userId"] = uuid;
  data["userTimeZone"] = UserTimeZoneText(win::GetTimeZoneBiasMinutes());
  return JsonToString(record);
}

void CUATracker::ReportLogin() { client_.Send(LoginRecord()); }

void CUATracker::Track(const char* code, const char* ext) {
  if (!code || !ext) return;
  // Held until the record is queued, so Uninit cannot take the pool between the check and the
  // enqueue.
  std::lock_guard<std::mutex> lock(mutex_);
  if (!pool_) return;
  std::string record = EventRecord(code, ext, GetCurrentTimeMs());
  // The time was taken above, on the caller's thread, so a wait in the queue does not shift it.
  // The task holds the token weakly, so Uninit's reset is enough to expire it.
  std::weak_ptr<int> alive = alive_;
  ua::CUAClient* client = &client_;
  pool_->enqueue([alive, client, record = std::move(record)] {
    if (alive.expired()) return;
    client->Send(record);
  });
}

void CUATracker::Uninit() {
  std::unique_ptr<win::ThreadPool> pool;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    alive_.reset();  // queued records turn into no-ops
    pool = std::move(pool_);
  }
  // Joined after the lock is released, so a Track call meanwhile returns at once instead of
  // waiting for the workers. A second Uninit finds no pool and does nothing.
  pool.reset();  // joins the workers; a record being sent finishes first
}
