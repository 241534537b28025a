// The price-alert store as the chart reads it. Least form: the alerts handed in by SetAlarms,
// selected by product code. The requests to the broker, the table and the alert windows come
// with the price-alerts subsystem.
//
// Threads: user-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct AlarmItem {
  int32_t pid = 0;
  int32_t buyType = 0;           // 1 sell side, 2 buy side
  std::string productCode;
  std::string customizedProfit;  // the alert price as text
  int64_t createTime = 0;
};

class CAlarmDataMgr {
 public:
  static CAlarmDataMgr& GetInstance();

  void SetAlarms(std::vector<AlarmItem> alarms) { alarms_ = std::move(alarms); }
  int GetAlarmCount() const { return static_cast<int>(alarms_.size()); }
  // The alerts of a code (all for an empty code), newest first; calls back before returning.
  void GetAlarms(const std::string& code, const std::function<void(bool, const std::vector<AlarmItem>&)>& callback) const;

 private:
  std::vector<AlarmItem> alarms_;
};
