#include "alarm/CAlarmDataMgr.h"

#include <algorithm>

CAlarmDataMgr& CAlarmDataMgr::GetInstance() {
  static CAlarmDataMgr instance;
  return instance;
}

void CAlarmDataMgr::GetAlarms(const std::string& code,
                              const std::function<void(bool, const std::vector<AlarmItem>&)>& callback) const {
  std::vector<AlarmItem> out;
  for (const AlarmItem& a : alarms_)
    if (code.empty() || a.productCode == code) out.push_back(a);
  std::stable_sort(out.begin(), out.end(), [](const AlarmItem& a, const AlarmItem& b) { return a.createTime > b.createTime; });
  if (callback) callback(true, out);
}
