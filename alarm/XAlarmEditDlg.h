// The edit dialog of one stored price alert ("LAYOUT:XML_MARKET_ALERT_EDIT"): the instrument's
// code with its live bid and ask, and the alert's type, price, float in pips and expiry in the
// editor the alert panel uses. Save sends "/api/quotation/reminder/update" and stores the
// broker's version; it never adds an alert. Ends with 1 once the update was stored, with 2 on
// Cancel, on closing, and on a Save that changed nothing (nothing was sent).
//
// The alert list runs it modally and destroys it after the run. User-interface thread only; the
// quote callbacks and the update's reply carry the dialog's weak flag, so nothing reaches a
// dialog that is gone.
#pragma once

#include <memory>

#include "alarm/AlarmEditor.h"
#include "alarm/CAlarmDataMgr.h"
#include "base/UserDataModels.h"
#include "ctrls/XDlg.h"
#include "net/WeakFlag.h"

class IGoods;
class XNetClient;

class XAlarmEditDlg : public XDlg {
 public:
  // Null store and channel take the program's.
  explicit XAlarmEditDlg(CAlarmDataMgr* store = nullptr, XNetClient* quotes = nullptr);
  ~XAlarmEditDlg() override;

  // Before the run: the alert's instrument and a copy of the alert.
  void SetAlarm(IGoods* goods, const AlarmItem& alarm);
  const AlarmItem& GetAlarm() const { return alarm_; }

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;

 private:
  void OnInitDialog();
  void UpdateHeader();
  void OnPriceChanged();
  void OnSave();
  void OnSaveReply(const alarm_editor::Values& values, const XResponse& reply);

  CAlarmDataMgr* store_;
  XNetClient* quotes_;
  AlarmItem alarm_;
  IGoods* goods_ = nullptr;
  ReminderSetting setting_;
  nbase::WeakFlagPtr flag_ = std::make_shared<nbase::WeakFlag>();
};
