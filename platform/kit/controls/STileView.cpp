/*
 * Supplies SListViewBase with the geometry of a grid filled row by row from the left. Positions,
 * content height and row ranges all derive from GetColumns, so a change of width can move items to
 * other rows.
 */
#include "platform/kit/controls/STileView.h"

#include <algorithm>

#include "platform/kit/Events.h"

namespace kit {

HRESULT STileView::OnAttribute(const std::string& n, const std::string& v, bool loading) {
  if (n == "itemwidth" || n == "itemheight" || n == "marginsize") {
    auto i = ParseInt(v);
    if (!i || *i < 0 || (n != "marginsize" && *i == 0)) return E_INVALIDARG;
    (n == "itemwidth" ? m_itemWidth : n == "itemheight" ? m_itemHeight : m_margin) = *i;
    m_dirty = true;
    RequestRelayout();
    return S_OK;
  }
  return SListViewBase::OnAttribute(n, v, loading);
}

int STileView::GetColumns() const {
  int w = RowArea().Width();
  // The last column needs no margin after it, so one margin is added to the width first: 320 px
  // with 100 px cells and a margin of 10 gives 330 / 110 = 3 columns.
  return std::max(1, (w + m_margin) / (m_itemWidth + m_margin));
}

void STileView::SetOnVisibleRange(std::function<void(int, int)> fn) {
  m_events.Subscribe(EVT_VISIBLE_ITEMS_CHANGED, [fn = std::move(fn)](EventArgs* e) {
    auto* v = static_cast<EventVisibleItems*>(e);
    fn(v->first, v->end);
    return false;
  });
}

CSize STileView::ContentSize() {
  int cols = GetColumns();
  // Rounds up so that a partly filled last row counts: 7 items in 3 columns take 3 rows.
  int rows = (m_count + cols - 1) / cols;
  return {RowArea().Width(), rows == 0 ? 0 : rows * (m_itemHeight + m_margin) - m_margin};
}

std::pair<int, int> STileView::RowsIn(int top, int bottom) {
  int cols = GetColumns();
  int pitch = m_itemHeight + m_margin;
  int firstRow = std::max(0, top / pitch);
  // Rounds up to include a row cut by the bottom edge. With a pitch of 110, the span 120 to 330
  // gives rows 1 and 2, which in 3 columns are items 3 up to, but not including, 9.
  int endRow = (bottom + pitch - 1) / pitch;
  return {firstRow * cols, std::min(m_count, endRow * cols)};
}

CRect STileView::ContentRect(int index) {
  int cols = GetColumns();
  int x = (index % cols) * (m_itemWidth + m_margin), y = (index / cols) * (m_itemHeight + m_margin);
  return CRect(x, y, x + m_itemWidth, y + m_itemHeight);
}

}  // namespace kit
