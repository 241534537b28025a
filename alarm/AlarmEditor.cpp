/*
 * Carries one price alert between its record, the editing controls and the server. Fill puts an
 * alert into the controls, Read checks them and returns Values, Unchanged compares those with the
 * alert, and Params turns them into the request body. SettleLostSave finds out from the alert list
 * whether a save without a reply took effect. The functions keep no state and find controls by
 * name under the given root, so any window with those names can use them.
 */
#include "alarm/AlarmEditor.h"

#include <cmath>

#include "alarm/AlarmShell.h"
#include "base/NumberUtil.h"
#include "base/StrCoding.h"
#include "ctrls/UiText.h"
#include "net/XResponse.h"
#include "platform/kit/SWindow.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/kit/controls/SEdit.h"

namespace alarm_editor {

namespace {

// Text that is no number counts as 0, which Read then refuses as a price.
double Number(const std::string& text) {
  double v = 0;
  return StringToDouble(text, &v) ? v : 0;
}

// Null when the control is missing or of another type; callers test for it.
template <class T>
T* Child(kit::SWindow& root, const char* name) {
  return dynamic_cast<T*>(root.FindChildByName(name));
}

}  // namespace

// Empty parts are dropped: "10,,20" gives two points. The combo's rows are numbered by this list,
// so Fill, Read and UpdatePriceHint must all take it from here.
std::vector<std::string> PointList(const ReminderSetting& setting) {
  std::vector<std::string> points;
  if (setting.pointListStr.empty()) return points;
  for (const std::string& p : SplitString(setting.pointListStr, ","))
    if (!p.empty()) points.push_back(p);
  return points;
}

int Fill(kit::SWindow& root, const ReminderSetting& setting, const AlarmItem& alarm) {
  if (auto* price = Child<kit::SEdit>(root, "et_alert_price")) {
    price->EnableWindow(true, true);
    price->SetNumberMode(true, AlarmShell::Get().PriceDecimals(alarm.productCode));
    price->SetWindowText(kit::Utf8ToW(alarm.customizedProfit));
  }
  const std::vector<std::string> points = PointList(setting);
  // The alert's own index is only the fallback: a point of equal value replaces it. Comparing as
  // numbers lets "10" match "10.0".
  int chosen = alarm.pipsIndex;
  for (size_t i = 0; i < points.size(); ++i)
    if (std::fabs(Number(points[i]) - Number(alarm.floatUpProfit)) < 1e-9) chosen = static_cast<int>(i);
  if (auto* pips = Child<kit::SComboBox>(root, "cb_alert_pips")) {
    pips->ResetContent();
    for (const std::string& p : points) pips->AddString(kit::Utf8ToW(p) + ui_text::Tr(L"3_13"));
    pips->SetCurSel(chosen >= 0 && chosen < static_cast<int>(points.size()) ? chosen : -1);
  }
  if (auto* type = Child<kit::SComboBox>(root, "cb_alert_type")) type->SetCurSel(alarm.buyType == 1 ? 0 : 1);
  if (auto* expiry = Child<kit::SComboBox>(root, "cb_alert_expired")) expiry->SetCurSel(alarm.cycleType == 1 ? 0 : 1);
  // Not limited to the list: without a match this is alarm.pipsIndex, even where the combo was set
  // to -1.
  return chosen;
}

bool Read(kit::SWindow& root, const ReminderSetting& setting, const AlarmItem& alarm, Values* out) {
  auto* priceBox = Child<kit::SEdit>(root, "et_alert_price");
  const std::string price = priceBox ? kit::WToUtf8(priceBox->GetWindowText(true)) : std::string();
  // Refuses empty, unreadable, zero and negative prices, and a missing price box too. *out is not
  // written in that case.
  if (Number(price) < 1e-8) {
    if (priceBox) priceBox->SetErrorState(true);
    if (kit::SWindow* err = root.FindChildByName("lb_err_txt")) err->SetVisible(true, true);
    return false;
  }
  auto* type = Child<kit::SComboBox>(root, "cb_alert_type");
  auto* pips = Child<kit::SComboBox>(root, "cb_alert_pips");
  auto* expiry = Child<kit::SComboBox>(root, "cb_alert_expired");
  const std::vector<std::string> points = PointList(setting);
  // No selection is -1 and becomes the first row.
  const int p = pips ? std::max(pips->GetCurSel(), 0) : 0;
  // The reverse of Fill: row 0 is 1 and any other is 2. A missing combo gives 1, but one without a
  // selection (-1) gives 2.
  out->buyType = type && type->GetCurSel() != 0 ? 2 : 1;
  // Without a point list the alert keeps its value. Otherwise the row is held within the list: row
  // 5 of 3 points reads the last one, index 2.
  out->floatUpProfit = points.empty() ? alarm.floatUpProfit : points[static_cast<size_t>(std::min<int>(p, points.size() - 1))];
  out->price = price;
  out->cycleType = expiry && expiry->GetCurSel() != 0 ? 2 : 1;
  return true;
}

bool Unchanged(const AlarmItem& alarm, const Values& v) {
  // The price is compared as a number, so "1.10" equals "1.1"; floatUpProfit is compared as text.
  return v.buyType == alarm.buyType && v.floatUpProfit == alarm.floatUpProfit && v.cycleType == alarm.cycleType &&
         std::fabs(Number(v.price) - Number(alarm.customizedProfit)) < 1e-7;
}

Json::Value Params(const ReminderSetting& setting, const Values& v) {
  Json::Value params(Json::objectValue);
  params["buyType"] = v.buyType;
  params["code"] = setting.code;
  params["excode"] = setting.excode;
  params["customizedProfit"] = v.price;
  params["floatPoint"] = v.floatUpProfit;
  params["cycleType"] = v.cycleType;
  return params;
}

ChangeFate SettleLostSave(const XResponse& reply, const std::string& code, const Values& values, int32_t pid,
                          const std::set<int32_t>& known, CAlarmDataMgr& store, AlarmItem* found) {
  *found = AlarmItem();
  const ChangeFate fate = FateOf(reply, [&](const Json::Value& data) -> std::optional<bool> {
    if (!data.isObject() || !data["list"].isArray()) return std::nullopt;
    bool edited = false;
    for (const Json::Value& e : data["list"]) {
      const AlarmItem a = ReadAlarmItem(e);
      // An edit looks only at its own pid. A new alert has none yet, so entries known before the
      // save are passed over: with known 4 and 7 and a list of 4, 7 and 9, only 9 is examined, and
      // only for the same product.
      if (pid > 0 ? a.pid != pid : a.pid <= 0 || a.productCode != code || known.count(a.pid)) continue;
      edited = true;
      if (Unchanged(a, values)) {
        *found = a;
        return true;
      }
    }
    // An edited alert that is gone was deleted meanwhile: the list cannot tell what the edit did.
    if (pid > 0 && !edited) return std::nullopt;
    // The list was readable and holds no alert with the sent values, so the save did not take
    // effect.
    return false;
  });
  // A list that was read again goes to the store whatever the fate, so it is not fetched in vain.
  if (reply.Reread()) store.TakeList(*reply.Reread());
  return fate;
}

void UpdatePriceHint(kit::SWindow& root, const ReminderSetting& setting, const std::string& name, bool emptyIsZero) {
  kit::SWindow* info = root.FindChildByName("bt_info");
  auto* priceBox = Child<kit::SEdit>(root, "et_alert_price");
  if (!info) return;
  const std::string price = priceBox ? kit::WToUtf8(priceBox->GetWindowText(true)) : std::string();
  if (price.empty() && !emptyIsZero) {
    info->SetToolTipText(L"");
    return;
  }
  auto* pips = Child<kit::SComboBox>(root, "cb_alert_pips");
  const std::vector<std::string> points = PointList(setting);
  const int p = pips ? pips->GetCurSel() : -1;
  // Without a valid row there is no band to compute, and the earlier tooltip stays.
  if (p < 0 || p >= static_cast<int>(points.size())) return;
  // 20 points at a pip of 0.0001 make a band of 0.002, so a price of 1.1 gives 1.098 and 1.102.
  const double band = Number(points[static_cast<size_t>(p)]) * AlarmShell::Get().OnePip(setting.code);
  int digits = AlarmShell::Get().PriceDecimals(setting.code);
  // When the product's decimals are unknown, the hint uses as many as the typed price has.
  if (digits < 0) digits = std::max(GetDecimalCount(price), 0);
  const double at = Number(price);
  info->SetToolTipText(ui_text::Format(L"2_74", {kit::Utf8ToW(name), kit::Utf8ToW(DoubleToString(at - band, digits)),
                                                 kit::Utf8ToW(DoubleToString(at + band, digits)), L""}));
}

}  // namespace alarm_editor
