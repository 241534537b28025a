// The price-alert store: the signed-in user's alerts as the broker last listed them, kept in an
// in-memory SQLite table ("tbl_alarm"). The main window refills it from the broker every
// 10 seconds and empties it at sign-in; the alert panel and the edit dialog store the broker's
// answer to an add or an update; readers ask for the alerts of one code (or all) and get them in
// a callback before the call returns. Every change the store makes ends with WM_ALERTS_CHANGED
// (3134) posted to the main window and broadcast to the registered windows.
//
// Threads: user-interface thread only (replies arrive there through the API client's Process).
// Errors: an SQLite error leaves the table as it was; a refused or failed request changes
// nothing and reports false to its callback.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <json/value.h>

#include "net/ChangeFate.h"
#include "net/WeakFlag.h"

namespace SQLite {
class Database;
}
class XHttpClient;
class XResponse;

struct AlarmItem {
  int32_t pid = 0;      // the broker's id; 0 never names an alert, -2 the panel's unsaved one
  int32_t opState = 0;  // read by the list's operation column (2 disables edit); 0 for alerts
  int32_t id = 0;       // copy of pid: the list's operation column keys its rows by it
  int32_t opLocked = 0; // read by the list's operation column (1 disables edit); 0 for alerts
  int32_t buyType = 0;  // 1 or 2: the first or second entry of the editors' type box
  // The instrument's code, UTF-8: the key of every query and of the quote subscription.
  std::string productCode;
  std::string productName;
  std::string customizedProfit;  // the alert price as the trader typed it
  std::string floatUpProfit;     // the float in pips, one entry of the product's point list
  int32_t pipsIndex = 0;         // the editors' float choice when no entry equals floatUpProfit
  int32_t status = 0;            // in memory only: the table has no column for it
  int32_t cycleType = 0;         // 1 or 2: the two validity kinds
  int64_t createTime = 0;        // milliseconds since 1970
  int64_t expirationTime = 0;
  int64_t updateTime = 0;
  int32_t alertFlag = 0;
};

// An alert as the broker sends it in a list, add or update reply; pid 0 when it names none.
AlarmItem ReadAlarmItem(const Json::Value& object);

class CAlarmDataMgr {
 public:
  using QueryCallback = std::function<void(bool, const std::vector<AlarmItem>&)>;
  using DoneCallback = std::function<void(bool)>;
  // Whether the alerts are gone, and what became of the delete when its reply was lost
  // (ChangeFate::kAnswered when the broker answered).
  using DeleteDone = std::function<void(bool deleted, ChangeFate fate)>;
  // mayHaveRunOut: the pids among them that may have run out as well, in a time the client saw
  // nothing of.
  using GoneCallback = std::function<void(const std::vector<AlarmItem>& gone, const std::set<int32_t>& mayHaveRunOut)>;

  static CAlarmDataMgr& GetInstance();

  // Null takes the program's API client; tests pass their own.
  explicit CAlarmDataMgr(XHttpClient* http = nullptr);
  ~CAlarmDataMgr();
  CAlarmDataMgr(const CAlarmDataMgr&) = delete;
  CAlarmDataMgr& operator=(const CAlarmDataMgr&) = delete;

  // Once at start-up; a second call changes nothing.
  void CreateTable();
  // Empties the table (a user signs in or out). A list asked before belongs to the account
  // signed in then: its reply changes nothing.
  void Clear();
  // "/api/quotation/reminder/list": a reply that carries the list replaces the table and reports
  // true; any other reply, or one to a list asked before the last Clear, keeps it and reports
  // false. Dropped once the caller's guard is gone.
  void RequestAlarmList(nbase::WeakFlagGuard guard, DoneCallback done);
  // A list reply read elsewhere (after a change whose reply was lost): taken as RequestAlarmList
  // takes its reply, announced when taken; false (nothing changed) for anything but a list.
  bool TakeList(const XResponse& reply);
  // The number of alerts in the table: the rows every list shows, after each list reply, save
  // and delete alike.
  int GetAlarmCount() const;
  // The whole list arrives as one page.
  bool HasMorePages() const { return false; }
  // The alerts of a code (every alert for an empty code), highest pid first; the callback runs
  // once before the call returns.
  void GetAlarms(const std::string& code, const QueryCallback& callback) const;
  void GetAlarms(const std::string& code, nbase::WeakFlagGuard guard, const QueryCallback& callback) const;
  // The stored alert of a pid; false (out untouched) for pid 0 or one the table lacks.
  bool GetAlarm(int32_t pid, AlarmItem* out) const;
  // Replaces the alert's row with the broker's version and announces the change; false (and
  // no announcement) when the table refuses it.
  bool SaveAlarm(const AlarmItem& alarm);
  // "/api/quotation/reminder/batch/delete" for the pids (delAll "1" deletes all of the code);
  // the rows go once the broker agreed. Nothing is sent for an empty set without delAll. After a
  // lost reply the list read again replaces the table, and tells whether the alerts went; done
  // runs again when that list could only tell later (ChangeFate::kCannotTellYet).
  void DeleteAlarms(const std::set<int32_t>& pids, const std::string& productCode, const std::string& delAll,
                    DeleteDone done);
  // Deletes every alert of the code, or every alert for an empty code.
  void DeleteSymbolAlarms(const std::string& productCode, DeleteDone done);
  // Told after a list of RequestAlarmList replaced the table: the alerts the table held when the
  // list was asked and the list no longer holds, though the trader asked to delete none of them
  // and none was due to run out by the broker's clock as its last quotes tell it (within a
  // minute). Such an alert fired, or went some other way the broker did not tell.
  // The first list after a Clear is held against the account's last list, kept in its settings
  // ("alerts_listed") as the table changes: what left it while the account was signed out or
  // the program closed is told too, those whose run-out time has passed since as mayHaveRunOut.
  void SetGoneCallback(GoneCallback gone) { gone_ = std::move(gone); }

 private:
  XHttpClient& Http() const;
  // asked: the Clear count when the list was asked; held: the table then.
  void OnListReply(const XResponse& reply, uint64_t asked, const std::vector<AlarmItem>& held, bool sinceSignIn,
                   const DoneCallback& done);
  // Of the alerts held, those the table lacks now and nothing explains; sinceSignIn: held from the
  // account's last list, those that may have run out are kept and named in mayHaveRunOut.
  std::vector<AlarmItem> Unexplained(const std::vector<AlarmItem>& held, bool sinceSignIn,
                                     std::set<int32_t>* mayHaveRunOut) const;
  // The table into the account's settings, once a list since the last Clear filled it.
  void KeepList();
  std::vector<AlarmItem> KeptList() const;
  // The table from a list reply; false (nothing changed) for anything but a list.
  bool ReplaceFrom(const XResponse& reply);
  // A delete's reply: removes the rows `deleted` names once the broker agreed, or takes the list
  // read again after a lost reply (unless the table was cleared since `asked`); then done.
  void OnDeleteReply(const XResponse& reply, uint64_t asked, const std::function<bool(const AlarmItem&)>& deleted,
                     const DeleteDone& done);
  void SaveAlarms(const std::vector<AlarmItem>& alarms);
  void ClearTable();
  static void AnnounceChange();

  XHttpClient* http_;
  std::unique_ptr<SQLite::Database> db_;
  uint64_t clears_ = 0;  // Clear calls so far: tells a list asked before the last one
  bool listed_ = false;  // a list replaced the table since the last Clear
  std::set<int32_t> deleting_;  // pids the trader asked to delete since the last Clear
  GoneCallback gone_;
  // Guards the delete replies: each is handled while the store lives (told twice when its list
  // could only tell later).
  nbase::WeakFlagPtr life_ = std::make_shared<nbase::WeakFlag>();
};
