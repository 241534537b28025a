// The records of a paged history pane (closed positions, finished pending orders): one record
// per orderId, shown newest first (ids compared as unsigned), pages of 30 asked one at a time.
//
// Every request is stamped with the generation of the filters it was made for; a reply whose
// generation is no longer current (the trader changed a filter, signed in again, changed the
// language) is dropped, so a slow reply never mixes another filter's records or pager into the
// list. The page moves on only when its reply arrives: a failed page can be asked again.
// Plain values; the pane's (user-interface) thread only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "base/ReplyModels.h"

template <class Record>
class THistoryRecords {
 public:
  static constexpr int kPageSize = 30;

  // Empties the list for new filters: page 1, no pages known, older replies void.
  void Reset() {
    records_.clear();
    keys_.clear();
    currentPage_ = 1;
    totalPage_ = 0;
    ++generation_;
  }
  uint64_t Generation() const { return generation_; }
  bool IsCurrent(uint64_t generation) const { return generation == generation_; }

  uint32_t CurrentPage() const { return currentPage_; }
  uint32_t TotalPage() const { return totalPage_; }
  // A row under the last record stands for the pages not loaded yet.
  bool HasMore() const { return currentPage_ < totalPage_; }
  int KeyCount() const { return static_cast<int>(keys_.size()); }
  int RowCount() const { return KeyCount() + (HasMore() ? 1 : 0); }
  // The record of a row; null for the placeholder row and rows outside the list.
  const Record* At(int row) const {
    if (row < 0 || row >= KeyCount()) return nullptr;
    return &records_.at(keys_[static_cast<size_t>(row)]);
  }
  // The newest record (first row); null when the list is empty.
  const Record* Newest() const { return At(0); }

  // The page that "load more" asks for, or 0 when every page is loaded.
  uint32_t NextPage() const { return currentPage_ < totalPage_ ? currentPage_ + 1 : 0; }

  // A page reply of the current generation: its pager is taken (the page asked when the reply
  // names none) and its records merged. A late reply for an earlier page (the page shown again
  // when the pane came back) leaves the pages loaded since as they are: load more would
  // otherwise ask a page already listed.
  void TakePage(uint32_t askedPage, const PagerManager& pager, const std::vector<Record>& records) {
    currentPage_ = std::max(currentPage_, pager.currentPage != 0 ? pager.currentPage : askedPage);
    totalPage_ = pager.totalPage;
    Merge(records);
  }

  // Adds new ids, replaces known ones, keeps the newest first.
  void Merge(const std::vector<Record>& records) {
    for (const Record& r : records) {
      auto [it, added] = records_.insert_or_assign(r.orderId, r);
      if (added) keys_.push_back(r.orderId);
    }
    std::sort(keys_.begin(), keys_.end(),
              [](int64_t a, int64_t b) { return static_cast<uint64_t>(a) > static_cast<uint64_t>(b); });
  }

 private:
  std::map<int64_t, Record> records_;
  std::vector<int64_t> keys_;
  uint32_t currentPage_ = 1;
  uint32_t totalPage_ = 0;
  uint64_t generation_ = 0;
};
