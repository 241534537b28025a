/*
 * Turns row indexes into content offsets and back, by plain arithmetic for equal rows and through
 * a Fenwick tree for measured ones. A tree node holds the sum of a run of rows, height plus
 * divider, so SetCount and SetItemHeight keep m_tree in step with m_heights for Prefix and
 * Position2Item to answer correctly.
 */
#include "platform/kit/controls/ItemLocator.h"

#include <algorithm>

namespace kit {

int SListViewItemLocatorFix::GetTotalHeight() const {
  if (m_count <= 0) return 0;
  // No divider follows the last row: 3 rows of 20 with divider 2 make 3 * 22 - 2 = 64.
  return m_count * (m_height + m_divider) - m_divider;
}

int SListViewItemLocatorFix::Position2Item(int position) const {
  if (m_count <= 0) return 0;
  // A divider counts to the row above it: with those sizes offset 21 gives row 0 and offset 22
  // gives row 1.
  return std::clamp(position / (m_height + m_divider), 0, m_count - 1);
}

void SListViewItemLocatorFlex::SetCount(int count) {
  count = std::max(0, count);
  // Rows that remain keep their measured heights; only added rows get the default.
  m_heights.resize(static_cast<size_t>(count), m_default);
  // Rebuild the tree in O(n).
  m_tree.assign(static_cast<size_t>(count) + 1, 0);
  for (int i = 1; i <= count; ++i) {
    m_tree[static_cast<size_t>(i)] += m_heights[static_cast<size_t>(i - 1)] + m_divider;
    int parent = i + (i & -i);
    if (parent <= count) m_tree[static_cast<size_t>(parent)] += m_tree[static_cast<size_t>(i)];
  }
}

int SListViewItemLocatorFlex::GetItemHeight(int index) const {
  if (index < 0 || index >= GetCount()) return m_default;
  return m_heights[static_cast<size_t>(index)];
}

void SListViewItemLocatorFlex::SetItemHeight(int index, int height) {
  if (index < 0 || index >= GetCount() || height < 0) return;
  long long delta = height - m_heights[static_cast<size_t>(index)];
  if (delta == 0) return;
  m_heights[static_cast<size_t>(index)] = height;
  // The tree counts from 1, so the row sits at node index + 1; only nodes whose run covers it take
  // the difference.
  for (int i = index + 1; i <= GetCount(); i += i & -i) m_tree[static_cast<size_t>(i)] += delta;
}

long long SListViewItemLocatorFlex::Prefix(int n) const {
  long long sum = 0;
  for (int i = std::min(n, GetCount()); i > 0; i -= i & -i) sum += m_tree[static_cast<size_t>(i)];
  return sum;
}

int SListViewItemLocatorFlex::GetTotalHeight() const {
  if (GetCount() == 0) return 0;
  return static_cast<int>(Prefix(GetCount()) - m_divider);
}

int SListViewItemLocatorFlex::Item2Position(int index) const { return static_cast<int>(Prefix(index)); }

int SListViewItemLocatorFlex::Position2Item(int position) const {
  int n = GetCount();
  if (n == 0) return 0;
  // Largest k with Prefix(k) <= position: descend the tree.
  int k = 0;
  long long rest = position;
  int step = 1;
  while (step * 2 <= n) step *= 2;
  for (; step > 0; step /= 2) {
    int next = k + step;
    // With 3 rows of 20 and divider 2, offset 45 takes node 2 (44), leaving 1, then refuses node 3
    // (22): k is 2, the row whose top is 44.
    if (next <= n && m_tree[static_cast<size_t>(next)] <= rest) {
      k = next;
      rest -= m_tree[static_cast<size_t>(next)];
    }
  }
  // An offset past the last row makes k equal n, which is no row.
  return std::clamp(k, 0, n - 1);
}

}  // namespace kit
