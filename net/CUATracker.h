// The usage-event tracker: every user action reports an event code ("0_2_1") and an extra
// text; each report becomes a JSON record that a worker hands to the statistics process
// (ua::CUAClient). A login record describing device, user and system goes out at start-up and
// after every login.
//
// Threads: Track builds the record on the caller's thread and queues it on a pool of two
// workers, so two records may reach the statistics process in either order. ReportLogin sends
// on the calling thread. Uninit makes queued records no-ops and joins the workers.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <json/value.h>

#include "platform/win/ThreadPool.h"

namespace ua {
class CUAClient;
}

class CUATracker {
 public:
  static CUATracker& GetInstance();

  // Tests give a client of their own; the program's tracker uses ua::CUAClient::GetInstance.
  explicit CUATracker(ua::CUAClient& client);
  ~CUATracker();
  CUATracker(const CUATracker&) = delete;
  CUATracker& operator=(const CUATracker&) = delete;

  // Start reason, set by the shell before Init: "1" normal, "3" autostart, "4" restart.
  void SetStartReason(const std::string& reason);

  // Creates the pool (once) and sends a login record.
  void Init();
  void ReportLogin();
  // Either text null: nothing is recorded. Before Init and after Uninit: dropped.
  void Track(const char* code, const char* ext);
  void Uninit();

  // {"data":{"code","ext","time"},"type":"event"}, time in milliseconds since 1970.
  static std::string EventRecord(const std::string& code, const std::string& ext, int64_t timeMs);
  // The login record for the signed-in account (empty "userId" before sign-in).
  std::string LoginRecord();
  // Whole hours east of UTC from a bias in minutes west of UTC, truncated toward zero.
  static std::string UserTimeZoneText(int biasMinutes);

 private:
  ua::CUAClient& client_;
  std::mutex mutex_;
  std::shared_ptr<int> alive_;  // queued records hold it weakly
  std::unique_ptr<win::ThreadPool> pool_;
  Json::Value common_;
  std::string startReason_ = "1";
};

namespace ua {
// A usage event through the process-wide tracker, the windows' shorthand.
inline void Track(const char* code, const std::string& ext = {}) { CUATracker::GetInstance().Track(code, ext.c_str()); }
}  // namespace ua
