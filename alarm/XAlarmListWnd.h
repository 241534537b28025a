// The list of the trader's price alerts ("LAYOUT:XML_ALARMLISTWND"), as the alert store holds
// them, newest first: three lists that scroll, hover and select as one (the instrument column
// "lv_symbol", the body "lv_alarm" with type, price, float range and expiry, the buttons column
// "lv_op" with each row's edit and delete), the instrument filter "cb_symbol" (first entry "3_37",
// all instruments, then each instrument that takes alerts), "bt_close_all" for every alert of the
// filter, and "btn_pop_history" to the bill page. Choosing a row opens its instrument in the
// chart area (3027); edit opens the alert edit dialog; delete asks the main window (3135); the
// rows change only when the store announces a change (3134). While it runs, the store is asked
// for the broker's list every 10 seconds (timer 1012). The body's column layout is kept per user
// under "alarmHeader" and shared by every alert list (3190).
//
// Created by the native-window host from a "realwnd" of class "XAlarmListWnd", which registers it
// for broadcasts, sends WM_INITDIALOG and destroys it with its layout; several may exist.
// User-interface thread only. Messages answered: WM_INITDIALOG, WM_TIMER 1012, WM_SIZE, 3100,
// 3112, 3134, 3190.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "alarm/CAlarmDataMgr.h"
#include "net/WeakFlag.h"
#include "platform/kit/SHostWnd.h"

class SimpleDataAdapter;
namespace kit {
class SComboBox;
class SMCListView;
class SScrollBar;
}  // namespace kit

class XAlarmListWnd : public kit::SHostWnd {
 public:
  // A null store takes the program's.
  explicit XAlarmListWnd(CAlarmDataMgr* store = nullptr);
  ~XAlarmListWnd() override;

  const std::vector<AlarmItem>& GetRows() const { return rows_; }
  // The instrument code the filter chose; empty for every alert.
  std::string FilterCode() const;

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;

 private:
  class BodyAdapter;
  class SymbolAdapter;
  class OpAdapter;

  void OnInitDialog();
  void FillSymbolFilter();
  void OnSymbolChanged();
  void LoadAlarms();
  void OnAlarmsChanged();
  void SetAlarms(const std::vector<AlarmItem>& alarms);
  void RefreshList();
  void ArmTimer();
  void OnListScroll(kit::EventArgs* e);
  void OnItemHover(kit::EventArgs* e, bool entered);
  void SelectRow(int row, kit::SWindow* except);
  void OnSelChanged(int row);
  void OnItemDbClick(kit::EventArgs* e);
  void OnEditClick(int32_t pid);
  void OnDeleteClick(int32_t pid);
  void OnContextMenu(kit::EventArgs* e);
  void OpenEditDialog(const AlarmItem& alarm);
  void OnCloseAll();
  void SyncHorizontalBar();
  void SaveHeaderLayout();
  void RestoreHeaderLayout();
  std::vector<kit::SMCListView*> Lists() const;
  CAlarmDataMgr& Store() const;

  CAlarmDataMgr* store_;
  std::vector<AlarmItem> rows_;
  kit::SMCListView* body_ = nullptr;
  kit::SMCListView* symbols_ = nullptr;
  kit::SMCListView* ops_ = nullptr;
  kit::SComboBox* filter_ = nullptr;
  kit::SScrollBar* scrollH_ = nullptr;
  std::shared_ptr<BodyAdapter> bodyAdapter_;
  std::shared_ptr<SymbolAdapter> symbolAdapter_;
  std::shared_ptr<OpAdapter> opAdapter_;
  std::shared_ptr<SimpleDataAdapter> filterAdapter_;
  // The code behind each filter entry, entry 0 (all) empty: names are shown, codes filter.
  std::vector<std::string> filterCodes_;
  bool syncing_ = false;
  bool timerArmed_ = false;
  nbase::WeakFlagPtr flag_;
};
