// Paged history records: newest first, one row per id, stale replies void, pages advanced by
// their replies only.
#include <gtest/gtest.h>

#include "trade/HistoryRecords.h"

namespace {

PositionHistoryModel Closed(int64_t id, const char* profit = "") {
  PositionHistoryModel h;
  h.orderId = id;
  h.profitLoss = profit;
  return h;
}

std::vector<int64_t> Rows(const THistoryRecords<PositionHistoryModel>& list) {
  std::vector<int64_t> ids;
  for (int i = 0; i < list.RowCount(); ++i) ids.push_back(list.At(i) ? list.At(i)->orderId : -999);
  return ids;
}

PagerManager Pager(uint32_t current, uint32_t total) {
  PagerManager p;
  p.currentPage = current;
  p.totalPage = total;
  return p;
}

TEST(HistoryRecords, NewestFirstOneRowPerIdAndAPlaceholderWhilePagesRemain) {
  THistoryRecords<PositionHistoryModel> list;
  EXPECT_EQ(list.RowCount(), 0) << "before the first reply there is no placeholder row";
  list.TakePage(1, Pager(1, 3), {Closed(5), Closed(9, "1"), Closed(0)});
  list.Merge({Closed(9, "2"), Closed(7)});
  // 2^63 and above compare as unsigned: the largest ids stay on top.
  list.Merge({Closed(static_cast<int64_t>(0x8000000000000001ull))});
  EXPECT_EQ(Rows(list), (std::vector<int64_t>{static_cast<int64_t>(0x8000000000000001ull), 9, 7, 5, 0, -999}));
  EXPECT_EQ(list.At(1)->profitLoss, "2") << "a record sent again replaces the first";
  EXPECT_EQ(list.NextPage(), 2u);

  list.TakePage(3, Pager(3, 3), {});
  EXPECT_FALSE(list.HasMore());
  EXPECT_EQ(list.NextPage(), 0u) << "every page loaded: load more asks nothing";
  EXPECT_EQ(list.RowCount(), 5);
}

TEST(HistoryRecords, ResetVoidsRepliesOfEarlierFilters) {
  THistoryRecords<PositionHistoryModel> list;
  list.TakePage(1, Pager(1, 4), {Closed(1)});
  const uint64_t asked = list.Generation();
  list.Reset();  // the trader picked another symbol before the reply came
  EXPECT_FALSE(list.IsCurrent(asked));
  EXPECT_TRUE(list.IsCurrent(list.Generation()));
  EXPECT_EQ(list.RowCount(), 0);
  EXPECT_EQ(list.CurrentPage(), 1u);
  EXPECT_EQ(list.TotalPage(), 0u);
}

TEST(HistoryRecords, ThePageMovesOnOnlyWithItsReply) {
  THistoryRecords<PositionHistoryModel> list;
  list.TakePage(1, Pager(1, 3), {Closed(3)});
  const uint32_t asked = list.NextPage();
  EXPECT_EQ(asked, 2u);
  EXPECT_EQ(list.CurrentPage(), 1u) << "asking does not advance";
  // The request failed: asking again asks the same page.
  EXPECT_EQ(list.NextPage(), 2u);
  list.TakePage(asked, PagerManager{}, {Closed(2)});
  EXPECT_EQ(list.CurrentPage(), 2u) << "a reply without a pager counts as the page asked";
  EXPECT_EQ(list.TotalPage(), 0u);
}

// The pane asks its page again when it is shown; that reply may come after load more's.
TEST(HistoryRecords, ALateReplyForAnEarlierPageKeepsThePagesLoadedSince) {
  THistoryRecords<PositionHistoryModel> list;
  list.TakePage(1, Pager(1, 3), {Closed(9), Closed(8)});
  list.TakePage(2, Pager(2, 3), {Closed(7), Closed(6)});
  list.TakePage(1, Pager(1, 3), {Closed(9), Closed(8)});
  EXPECT_EQ(list.CurrentPage(), 2u);
  EXPECT_EQ(list.NextPage(), 3u) << "load more asks the page after those listed";
  EXPECT_EQ(Rows(list), (std::vector<int64_t>{9, 8, 7, 6, -999}));
}

}  // namespace
