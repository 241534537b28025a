#pragma once
// "tileview": items in a grid of "itemWidth" x "itemHeight" cells with "marginSize" between them,
// as many columns as fit. Reports its visible range [first, end) through EVT_VISIBLE_ITEMS_CHANGED
// and the callback set with SetOnVisibleRange.

#include <functional>

#include "platform/kit/controls/SListView.h"

namespace kit {

class STileView : public SListViewBase {
 public:
  static constexpr const char* kClassName = "tileview";
  const char* GetObjectClass() const override { return kClassName; }
  int GetColumns() const;
  void SetOnVisibleRange(std::function<void(int first, int end)> fn);

 protected:
  HRESULT OnAttribute(const std::string& lname, const std::string& value, bool loading) override;
  CSize ContentSize() override;
  std::pair<int, int> RowsIn(int top, int bottom) override;
  CRect ContentRect(int index) override;
  int RowStep() const override { return GetColumns(); }
  int LineSize(bool vertical) const override { return vertical ? m_itemHeight + m_margin : m_lineSize; }

 private:
  int m_itemWidth = 100, m_itemHeight = 100, m_margin = 0;
};

}  // namespace kit
