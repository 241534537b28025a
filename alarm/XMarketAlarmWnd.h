// The price-alert panel of one instrument ("LAYOUT:XML_MARKET_ALERT"): its code with the live
// bid and ask, the count title "lb_alert_title", the instrument's alerts from the alert store
// (type, price, float, expiry) with each row's edit and delete buttons, "btn_add", the
// instrument search "wnd_search" and "btn_hide". Add and a row's edit open the editor
// "wnd_edit_alarm" over the row (type, price, float in pips, expiry; the price band of the float
// as the tooltip of "bt_info"); Save sends "/api/quotation/reminder/add" or "/update" and stores
// the broker's version. A row's delete asks the main window (3135): the row goes when the store
// announces the deletion (3134), so a refused delete never hides a live alert.
//
// The main window owns it: created hidden as an owned pop-up, given an instrument and shown on
// WM_OPEN_PRICE_ALERT, destroyed at quit. User-interface thread only; replies and quote
// callbacks are guarded by the panel's weak flag, renewed on every reload. Messages answered:
// WM_INITDIALOG, WM_MOVE, 3130 (the add guide), 3134 (the store changed).
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "alarm/AlarmEditor.h"
#include "alarm/CAlarmDataMgr.h"
#include "base/UserDataModels.h"
#include "ctrls/XWndEx.h"
#include "net/WeakFlag.h"

class IGoods;
class XNetClient;

class XMarketAlarmWnd : public XWndEx {
 public:
  // Null stores and channel take the program's.
  explicit XMarketAlarmWnd(CAlarmDataMgr* store = nullptr, XNetClient* quotes = nullptr);
  ~XMarketAlarmWnd() override;

  // Creates the window hidden, owned by owner, and initialises it.
  bool CreateHidden(win::HWND owner);
  // Ends any edit, resets the add button ("2_67", shown), shows the title and, for an
  // instrument, reloads.
  void SetGoods(IGoods* goods);
  // A guide bubble at the add button; empty hides it.
  void SetGuideText(const std::wstring& text);
  IGoods* GetGoods() const { return goods_; }
  const std::vector<AlarmItem>& GetRows() const { return rows_; }
  // The pid being edited: 0 none, -2 the new alert.
  int32_t EditedPid() const { return editedPid_; }
  void Reload();

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
  void OnLanguageChanged() override;

 private:
  class RowAdapter;
  void OnInit();
  void OnAlarms(const std::vector<AlarmItem>& list);
  void OnAdd();
  void OnEditRow(int row);
  void OnDeleteRow(int row);
  void OnSave();
  // pid: the edited alert's, 0 for a new one; known: the pids the panel showed when it was sent.
  void OnSaveReply(int32_t pid, const alarm_editor::Values& values, const std::set<int32_t>& known,
                   const XResponse& reply);
  void OnCancel();
  void OnHide();
  void OnSearch();
  void OnPriceChanged();
  void FillEditor();
  void SetEditing(bool on);
  void PlaceEditor();
  void UpdatePriceHint();
  void UpdateHeader();
  void ShowAddGuide();
  void RefreshRows();
  // The store's alerts of the instrument again, unless an edit is open (then once it ends).
  void TakeStoreChange();
  bool HasSetting() const { return !setting_.code.empty(); }
  std::vector<std::string> PointList() const;

  CAlarmDataMgr* store_;
  XNetClient* quotes_;
  IGoods* goods_ = nullptr;
  ReminderSetting setting_;
  std::vector<AlarmItem> rows_;
  int32_t editedPid_ = 0;
  int editedIndex_ = -1;
  bool storeChanged_ = false;  // the store changed while an edit was open
  std::wstring guideText_;
  std::shared_ptr<RowAdapter> adapter_;
  nbase::WeakFlagPtr flag_ = std::make_shared<nbase::WeakFlag>();
};
