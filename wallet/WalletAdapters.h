// The wallet window's list models. PairAdapter shows two records a row (the voucher and offer
// cards: cells "<prefix>1" and "<prefix>2", the second hidden on a row with one record);
// HistoryAdapter one record a row plus a last row that holds the list's load-more button.
//
// A cell's or footer's button knows its record by the record's index (user data), never by a
// server id, so two records can never be confused. User-interface thread only; owned by the
// wallet window through the lists' shared references.
#pragma once

#include <functional>
#include <string>

#include "platform/kit/controls/Adapter.h"

namespace kit {
class SWindow;
}

class PairAdapter : public kit::SAdapterBase {
 public:
  // Fills one cell; first: the row's left cell.
  using FillCell = std::function<void(size_t record, kit::SWindow* cell, bool first)>;
  // A cell's "btn_go" was pressed.
  using Go = std::function<void(size_t record)>;
  PairAdapter(std::string cellPrefix, FillCell fill, Go go);

  // The list now holds this many records (rebinds the rows in view).
  void SetCount(size_t records);
  size_t Records() const { return records_; }

  int getCount() override { return static_cast<int>((records_ + 1) / 2); }
  void getView(int position, kit::SItemPanel* item, const pugi::xml_node& xmlTemplate) override;

 private:
  std::string prefix_;
  FillCell fill_;
  Go go_;
  size_t records_ = 0;
};

class HistoryAdapter : public kit::SAdapterBase {
 public:
  // What the last row shows: nothing more to ask, the button, a page on its way.
  enum class Footer { kEnd, kMore, kLoading };
  using FillRow = std::function<void(size_t record, kit::SWindow* panel)>;
  HistoryAdapter(std::string buttonName, FillRow fill, std::function<void()> loadMore);

  void Set(size_t records, Footer footer);
  Footer GetFooter() const { return footer_; }

  int getCount() override { return static_cast<int>(records_ + 1); }
  void getView(int position, kit::SItemPanel* item, const pugi::xml_node& xmlTemplate) override;

 private:
  std::string button_;
  FillRow fill_;
  std::function<void()> loadMore_;
  size_t records_ = 0;
  Footer footer_ = Footer::kEnd;
};
