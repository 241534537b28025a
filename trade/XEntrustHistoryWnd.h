// The pane of the trader's finished pending orders ("XEntrustHistoryWnd", layout
// "LAYOUT:XML_ENTRUST_HISTORY"): pages of 30 from "/api/trade/entrust/history/list", newest
// first, filtered by symbol, direction and status; while shown and signed in it asks every 3 s
// for the orders newer than its newest (timer 1004). Columns kept per user under
// "EntrustHistoryHeader". See HistoryPane.h for threads, ownership and messages.
#pragma once

#include "trade/HistoryPane.h"

class XEntrustHistoryWnd : public THistoryPane<EntrustHistoryModel> {
 public:
  static constexpr unsigned kRefreshTimer = 1004;
  static constexpr unsigned kRefreshMs = 3000;

  XEntrustHistoryWnd();
  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
  int FilterStatus() const { return status_; }

 protected:
  void FillRow(const EntrustHistoryModel& record, kit::SItemPanel* panel) override;
  void AddPageParams(Json::Value& params) const override { params["status"] = status_; }
  Json::Value NewerParams(const EntrustHistoryModel& newest) const override;
  bool ReadRecords(const std::string& dataText, std::vector<EntrustHistoryModel>* out) const override;
  std::string InstrumentCode(const EntrustHistoryModel& record) const override { return record.code; }
  void OnInitFilters() override;
  void OnShown(bool shown) override;
  void OnSignedIn() override;

 private:
  void OnStatusChanged();
  kit::SComboBox* statusCombo_ = nullptr;
  int status_ = 0;
};
