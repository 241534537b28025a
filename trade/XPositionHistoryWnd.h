// The pane of the trader's closed positions ("XPositionHistoryWnd", layout
// "LAYOUT:XML_XPOSITION_HISTORY"): pages of 30 from "/api/trade/positions/history/list", newest
// first, filtered by symbol and direction, columns kept per user under "PositionHistoryHeader".
// Shown again, it asks its current page and the records newer than its newest. See
// HistoryPane.h for threads, ownership and messages.
#pragma once

#include <cstdint>
#include <set>

#include "trade/HistoryPane.h"

class XPositionHistoryWnd : public THistoryPane<PositionHistoryModel> {
 public:
  XPositionHistoryWnd();
  // Also answers 3035 (the holdings were reloaded): when a position the holdings held has left
  // them, the pages loaded so far are asked again, so that it joins the list wherever its id
  // puts it (a position opened before the newest shown is no newer record).
  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;

 protected:
  void FillRow(const PositionHistoryModel& record, kit::SItemPanel* panel) override;
  void AddPageParams(Json::Value&) const override {}
  Json::Value NewerParams(const PositionHistoryModel& newest) const override;
  bool ReadRecords(const std::string& dataText, std::vector<PositionHistoryModel>* out) const override;
  std::string InstrumentCode(const PositionHistoryModel& record) const override { return record.productName; }
  void OnInitFilters() override;

 private:
  void OnPositionsChanged();
  static std::set<int64_t> HeldIds();
  std::set<int64_t> openIds_;  // the positions the holdings held at the last reload
};
