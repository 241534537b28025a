// The pane of the trader's closed positions ("XPositionHistoryWnd", layout
// "LAYOUT:XML_XPOSITION_HISTORY"): pages of 30 from "/api/trade/positions/history/list", newest
// first, filtered by symbol and direction, columns kept per user under "PositionHistoryHeader".
// Shown again, it asks its current page and the records newer than its newest. See
// HistoryPane.h for threads, ownership and messages.
#pragma once

#include "trade/HistoryPane.h"

class XPositionHistoryWnd : public THistoryPane<PositionHistoryModel> {
 public:
  XPositionHistoryWnd();

 protected:
  void FillRow(const PositionHistoryModel& record, kit::SItemPanel* panel) override;
  void AddPageParams(Json::Value&) const override {}
  Json::Value NewerParams(const PositionHistoryModel& newest) const override;
  bool ReadRecords(const std::string& dataText, std::vector<PositionHistoryModel>* out) const override;
  std::string InstrumentCode(const PositionHistoryModel& record) const override { return record.productName; }
  void OnInitFilters() override;
};
