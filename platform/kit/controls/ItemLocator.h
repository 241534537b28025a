#pragma once
// Where the rows of a list view lie: offsets from the top of the content. A fixed locator gives
// every row the same height; a flexible one keeps measured heights (default until measured) in a
// Fenwick tree, so offset <-> row answers in O(log n) however many rows there are.

#include <vector>

namespace kit {

class IListViewItemLocator {
 public:
  virtual ~IListViewItemLocator() = default;
  virtual void SetCount(int count) = 0;
  virtual int GetCount() const = 0;
  virtual bool IsFixHeight() const = 0;
  virtual int GetItemHeight(int index) const = 0;
  virtual void SetItemHeight(int index, int height) = 0;
  // Content height including dividers.
  virtual int GetTotalHeight() const = 0;
  // Top of a row.
  virtual int Item2Position(int index) const = 0;
  // Row at an offset (clamped to the rows).
  virtual int Position2Item(int position) const = 0;
  virtual int GetDividerSize() const = 0;
};

class SListViewItemLocatorFix : public IListViewItemLocator {
 public:
  SListViewItemLocatorFix(int height, int divider = 0) : m_height(height > 0 ? height : 1), m_divider(divider) {}
  void SetCount(int count) override { m_count = count; }
  int GetCount() const override { return m_count; }
  bool IsFixHeight() const override { return true; }
  int GetItemHeight(int) const override { return m_height; }
  void SetItemHeight(int, int) override {}
  int GetTotalHeight() const override;
  int Item2Position(int index) const override { return index * (m_height + m_divider); }
  int Position2Item(int position) const override;
  int GetDividerSize() const override { return m_divider; }

 private:
  int m_height, m_divider;
  int m_count = 0;
};

class SListViewItemLocatorFlex : public IListViewItemLocator {
 public:
  SListViewItemLocatorFlex(int defHeight, int divider = 0) : m_default(defHeight > 0 ? defHeight : 1), m_divider(divider) {}
  void SetCount(int count) override;
  int GetCount() const override { return static_cast<int>(m_heights.size()); }
  bool IsFixHeight() const override { return false; }
  int GetItemHeight(int index) const override;
  void SetItemHeight(int index, int height) override;
  int GetTotalHeight() const override;
  int Item2Position(int index) const override;
  int Position2Item(int position) const override;
  int GetDividerSize() const override { return m_divider; }

 private:
  long long Prefix(int n) const;  // sum of the first n row heights (with dividers)
  int m_default, m_divider;
  std::vector<int> m_heights;
  std::vector<long long> m_tree;  // Fenwick tree over height + divider
};

}  // namespace kit
