// The alert editor that the alert panel and the alert edit dialog share: the children
// "cb_alert_type", "et_alert_price", "cb_alert_pips", "cb_alert_expired", "lb_err_txt" and the
// price band hint on "bt_info", filled from an alert and read back into what a save sends.
// Missing children are skipped. User-interface thread only.
#pragma once

#include <set>
#include <string>
#include <vector>

#include <json/value.h>

#include "alarm/CAlarmDataMgr.h"
#include "base/UserDataModels.h"
#include "net/ChangeFate.h"

namespace kit {
class SWindow;
}

namespace alarm_editor {

// The setting's float choices in pips, in order.
std::vector<std::string> PointList(const ReminderSetting& setting);

// Shows the alert: type, price (as many decimals as the product's prices take), the float
// choices with the alert's selected (the entry equal to floatUpProfit, else pipsIndex), expiry.
// Answers the float entry selected.
int Fill(kit::SWindow& root, const ReminderSetting& setting, const AlarmItem& alarm);

// What the trader chose.
struct Values {
  int32_t buyType = 1;
  std::string floatUpProfit;
  std::string price;  // as typed
  int32_t cycleType = 1;
};
// False for a price below 1e-8 (empty, zero, negative or not a number): the price box goes
// into its warning state and "lb_err_txt" shows.
bool Read(kit::SWindow& root, const ReminderSetting& setting, const AlarmItem& alarm, Values* out);
// Nothing the broker would see differs from the alert.
bool Unchanged(const AlarmItem& alarm, const Values& values);
// The members of an add or update request (the caller adds "pid" to an update).
Json::Value Params(const ReminderSetting& setting, const Values& values);

// What became of a save whose reply was lost, from the alert list the client read again after it:
// the edited alert (pid) or, for a new one (pid <= 0), an alert of the code that is not among
// `known`, showing the values. found: that alert (pid 0 when none). The store takes the list
// read again, so the windows show the broker's alerts whatever the fate.
ChangeFate SettleLostSave(const XResponse& reply, const std::string& code, const Values& values, int32_t pid,
                          const std::set<int32_t>& known, CAlarmDataMgr& store, AlarmItem* found);

// The tooltip of "bt_info": the band of the float around the typed price, in the product's
// decimals. An empty price clears it unless emptyIsZero (the band around 0 then).
void UpdatePriceHint(kit::SWindow& root, const ReminderSetting& setting, const std::string& name, bool emptyIsZero);

}  // namespace alarm_editor
