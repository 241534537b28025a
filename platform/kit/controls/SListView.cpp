#include "platform/kit/controls/SListView.h"

#include <algorithm>

#include "platform/kit/Events.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/SSkin.h"
#include "platform/kit/Text.h"
#include "platform/kit/UiDefExtras.h"
#include "platform/win/Types.h"

namespace kit {

SListViewBase::SListViewBase() { m_focusable = true; }

SListViewBase::~SListViewBase() {
  if (m_adapter) m_adapter->unregisterDataSetObserver(this);
}

void SListViewBase::OnDestroy() {
  for (auto& p : m_panels) p->NotifyDestroyedTree();
  SPanel::OnDestroy();
}

HRESULT SListViewBase::OnAttribute(const std::string& n, const std::string& v, bool loading) {
  if (n == "itemskin") {
    if (v.empty()) { m_itemSkin.reset(); return S_OK; }
    SkinPtr s = SApplication::Get().GetSkin(v);
    if (!s) return E_INVALIDARG;
    m_itemSkin = s;
    return S_OK;
  }
  auto color = [&](std::optional<COLORREF>& slot) -> HRESULT {
    auto c = ParseColor(v);
    if (!c) return E_INVALIDARG;
    slot = *c;
    return S_OK;
  };
  if (n == "template") {
    // A row template of the UI definition, by name.
    std::string xml = "<template>" + SApplication::Get().GetTemplate(v) + "</template>";
    pugi::xml_document doc;
    if (SApplication::Get().GetTemplate(v).empty() || !doc.load_string(xml.c_str())) return E_INVALIDARG;
    SetTemplate(doc.first_child());
    m_rebindAll = true;
    return S_OK;
  }
  if (n == "coloritembkgnd") return color(m_crItem);
  if (n == "coloritemhoverbkgnd") return color(m_crItemHover);
  if (n == "coloritemselbkgnd") return color(m_crItemSel);
  return SPanel::OnAttribute(n, v, loading);
}

bool SListViewBase::CreateChildrenFromXml(const pugi::xml_node& node) {
  for (pugi::xml_node c : node.children()) {
    if (c.type() != pugi::node_element) continue;
    if (EqualsNoCase(c.name(), "template")) {
      m_template.reset();
      m_template.append_copy(c);
      continue;
    }
    SWindow* child = SApplication::Get().GetFactory().CreateWindow(c.name());
    if (!child) continue;
    InsertChild(child);
    child->InitFromXml(c);
  }
  return true;
}

void SListViewBase::SetTemplate(const pugi::xml_node& node) {
  m_template.reset();
  m_template.append_copy(node);
}

void SListViewBase::SetAdapter(std::shared_ptr<ILvAdapter> adapter) {
  if (m_adapter) m_adapter->unregisterDataSetObserver(this);
  m_adapter = std::move(adapter);
  if (m_adapter) {
    m_adapter->registerDataSetObserver(this);
    m_adapter->InitByTemplate(GetTemplate());
  }
  // Panels built for another adapter's template are not reused.
  for (auto& p : m_panels) p->NotifyDestroyedTree();
  m_visible.clear();
  m_pool.clear();
  m_panels.clear();
  m_sel = m_hover = m_pressed = -1;
  m_panelsCreated = 0;
  m_siVer.pos = m_siHor.pos = 0;
  m_rebindAll = true;
  MarkDirty();
}

int SListViewBase::GetCount() const { return m_adapter ? m_adapter->getCount() : 0; }

void SListViewBase::MarkDirty() {
  m_dirty = true;
  RequestRelayout();
  Invalidate();
}

void SListViewBase::OnColorizeOrThemeChanged() {
  SPanel::OnColorizeOrThemeChanged();
  for (auto& panel : m_panels) panel->OnColorizeOrThemeChanged();
  onChanged();
}

void SListViewBase::OnLanguageChanged() {
  SPanel::OnLanguageChanged();
  for (auto& panel : m_panels) panel->OnLanguageChanged();
  onChanged();
}

void SListViewBase::onChanged() {
  m_rebindAll = true;
  MarkDirty();
}

void SListViewBase::OnItemChanged(int position) {
  auto it = m_visible.find(position);
  if (it == m_visible.end()) return;
  SItemPanel* panel = it->second;
  // One row's values changed: it is repainted alone, laid out again only when its content
  // asked for it (a live price of the same width does not), and the list is laid out again
  // only when the row's height follows its content and changed.
  m_binding = panel;
  m_bindingRelayout = false;
  Bind(panel, position);
  m_binding = nullptr;
  if (m_bindingRelayout && OnMeasured(panel)) {
    MarkDirty();
    return;
  }
  // The row's own layout would put the cells of a multi-column list where its template has
  // them, and the columns put them back: both moves for nothing when no size changed.
  if (m_bindingRelayout) panel->UpdateChildrenPosition();
  ArrangePanel(panel);
  panel->Invalidate();
}

void SListViewBase::UpdateScrollRanges() {
  // A bar that shows narrows the rows, and the content is as wide as they are: measured again
  // each pass, or rows that just fit get a horizontal bar until the next refresh.
  for (int pass = 0; pass < 3; ++pass) {
    const bool ver = HasScrollBar(true), hor = HasScrollBar(false);
    CSize content = ContentSize();
    CRect area = RowArea();
    m_siVer.min = m_siHor.min = 0;
    m_siVer.max = content.cy - 1;
    m_siVer.page = area.Height();
    m_siHor.max = content.cx - 1;
    m_siHor.page = area.Width();
    if (HasScrollBar(true) == ver && HasScrollBar(false) == hor) break;
  }
  m_siVer.pos = std::clamp(m_siVer.pos, 0, std::max(0, m_siVer.MaxPos()));
  m_siHor.pos = std::clamp(m_siHor.pos, 0, std::max(0, m_siHor.MaxPos()));
}

void SListViewBase::Bind(SItemPanel* panel, int index) {
  panel->SetItemIndex(index);
  m_adapter->getView(index, panel, GetTemplate());
  panel->SetItemData(m_adapter->getItemData(index));
  uint32_t add = 0, remove = 0;
  (index == m_sel ? add : remove) |= WndState_Check;
  (index == m_hover ? add : remove) |= WndState_Hover;
  panel->ModifyState(add, remove, false);
}

void SListViewBase::Refresh() {
  if (!m_dirty || m_inRefresh) return;
  m_inRefresh = true;
  m_dirty = false;
  int count = GetCount();
  if (count != m_count) {
    m_count = count;
    OnCountChanged(count);
  }
  if (m_sel >= count) m_sel = -1;
  if (m_hover >= count) m_hover = -1;

  std::vector<SItemPanel*> fresh;
  if (m_rebindAll) {
    // Each row still shown keeps its panel: a press on a row's button holds that panel, and
    // its release must end on the same row, not on a panel handed to another row meanwhile.
    for (auto it = m_visible.begin(); it != m_visible.end();) {
      auto& [index, panel] = *it;
      if (index >= count || m_adapter->getItemViewType(index) != panel->GetViewType()) {
        m_pool[panel->GetViewType()].push_back(panel);
        it = m_visible.erase(it);
        continue;
      }
      Bind(panel, index);
      OnMeasured(panel);
      fresh.push_back(panel);
      ++it;
    }
    m_rebindAll = false;
  }
  std::pair<int, int> range{0, 0};
  // Flexible rows change the geometry as they are measured; a few passes settle it.
  for (int pass = 0; pass < 4; ++pass) {
    UpdateScrollRanges();
    CRect area = RowArea();
    range = count > 0 ? RowsIn(m_siVer.pos, m_siVer.pos + area.Height()) : std::make_pair(0, 0);
    range.first = std::clamp(range.first, 0, count);
    range.second = std::clamp(range.second, range.first, count);
    for (auto it = m_visible.begin(); it != m_visible.end();) {
      if (it->first < range.first || it->first >= range.second) {
        m_pool[it->second->GetViewType()].push_back(it->second);
        it = m_visible.erase(it);
      } else {
        ++it;
      }
    }
    bool changed = false;
    for (int i = range.first; i < range.second; ++i) {
      if (m_visible.count(i)) continue;
      int type = m_adapter->getItemViewType(i);
      SItemPanel* panel;
      auto& free = m_pool[type];
      if (!free.empty()) {
        panel = free.back();
        free.pop_back();
      } else {
        m_panels.push_back(std::make_unique<SItemPanel>(this));
        panel = m_panels.back().get();
        panel->SetViewType(type);
        ++m_panelsCreated;
      }
      Bind(panel, i);
      m_visible[i] = panel;
      fresh.push_back(panel);
      if (OnMeasured(panel)) changed = true;
    }
    if (!changed) break;
  }
  OnRowAreaSettled();
  CRect area = RowArea();
  for (auto& [index, panel] : m_visible) {
    CRect rc = ContentRect(index);
    rc.OffsetRect(area.left - m_siHor.pos, area.top - m_siVer.pos);
    bool sizeSame = rc.Size() == panel->GetWindowRect().Size();
    panel->Move(rc);
    // A rebound row of the same size keeps its old layout unless its content asked for a new one.
    if (sizeSame && (panel->IsLayoutDirty() || std::find(fresh.begin(), fresh.end(), panel) != fresh.end()))
      panel->UpdateChildrenPosition();
    ArrangePanel(panel);
  }
  m_first = range.first;
  m_end = range.second;
  m_inRefresh = false;
  if (range != m_reported) {
    m_reported = range;
    EventVisibleItems evt(this, range.first, range.second);
    FireEvent(evt);
    if (count > 0 && range.second == count && m_onReachEnd) m_onReachEnd();
  }
}

void SListViewBase::UpdateChildrenPosition() {
  SWindow::UpdateChildrenPosition();
  m_dirty = true;
  Refresh();
}

void SListViewBase::OnSize() { m_dirty = true; }

void SListViewBase::OnScroll(bool vertical, int code, int pos) {
  m_dirty = true;
  Refresh();
  Invalidate();
  SPanel::OnScroll(vertical, code, pos);
}

void SListViewBase::OnPanelRelayout(SItemPanel* panel) {
  if (panel == m_binding) {
    m_bindingRelayout = true;
    return;
  }
  m_dirty = true;
  if (ISwndContainer* c = GetContainer()) c->OnRelayout(this);
  Invalidate();
}

void SListViewBase::PaintContent(IRenderTarget* rt, const CRect& clip) {
  Refresh();
  CRect rows;
  rows.IntersectRect(RowArea(), clip);
  if (!rows.IsRectEmpty()) {
    rt->PushClipRect(rows);
    for (auto& [index, panel] : m_visible) panel->PaintTree(rt, rows);
    rt->PopClip();
  }
  for (SWindow* c : m_children) c->PaintTree(rt, clip);
}

void SListViewBase::DrawItemBackground(IRenderTarget* rt, SItemPanel* panel) {
  const CRect& rc = panel->GetWindowRect();
  bool sel = panel->IsChecked(), hover = (panel->GetState() & WndState_Hover) != 0;
  if (m_itemSkin) {
    m_itemSkin->Draw(rt, rc, sel ? 2 : hover ? 1 : 0);
    return;
  }
  // Rows without colours of their own take the theme's, looked up at paint so a switch shows.
  std::optional<COLORREF> c = m_crItem;
  if (sel) c = m_crItemSel ? *m_crItemSel : ThemeColor("accent_soft", RGBA(220, 230, 255));
  else if (hover) c = m_crItemHover ? *m_crItemHover : ThemeColor("panel_hover", RGBA(240, 244, 255));
  if (c) rt->FillSolidRect(rc, *c);
}

SWindow* SListViewBase::SwndFromPoint(CPoint pt, bool includeDisabled) {
  if (!m_visible.empty() || m_dirty) Refresh();
  if (!IsVisible() || !m_rect.PtInRect(pt)) return nullptr;
  for (auto it = m_children.rbegin(); it != m_children.rend(); ++it)
    if ((*it)->IsVisible() && !(*it)->IsMsgTransparent())
      if (SWindow* hit = (*it)->SwndFromPoint(pt, includeDisabled)) return hit;
  if (!RowArea().PtInRect(pt)) return this;
  for (auto& [index, panel] : m_visible)
    if (panel->GetWindowRect().PtInRect(pt)) return panel->SwndFromPoint(pt, includeDisabled);
  return this;
}

void SListViewBase::SetSel(int index, bool notify) {
  if (index < -1 || index >= GetCount()) index = -1;
  if (index == m_sel) return;
  int old = m_sel;
  m_sel = index;
  if (auto it = m_visible.find(old); it != m_visible.end()) it->second->ModifyState(0, WndState_Check);
  if (auto it = m_visible.find(index); it != m_visible.end()) it->second->ModifyState(WndState_Check, 0);
  if (notify) {
    EventLVSelChanged evt(this, old, index);
    evt.itemIndex = index;
    FireEvent(evt);
  }
}

void SListViewBase::EnsureVisible(int index) {
  if (index < 0 || index >= GetCount()) return;
  m_dirty = true;
  Refresh();
  CRect rc = ContentRect(index);
  CRect area = RowArea();
  int pos = m_siVer.pos;
  if (rc.top < pos) pos = rc.top;
  else if (rc.bottom > pos + area.Height()) pos = rc.bottom - area.Height();
  SetScrollPos(true, pos);
  m_dirty = true;
  Refresh();
}

SItemPanel* SListViewBase::GetItemPanel(int index) {
  Refresh();
  auto it = m_visible.find(index);
  return it == m_visible.end() ? nullptr : it->second;
}

int SListViewBase::HitTest(CPoint pt) {
  Refresh();
  for (auto& [index, panel] : m_visible)
    if (panel->GetWindowRect().PtInRect(pt)) return index;
  return -1;
}

CRect SListViewBase::GetItemRect(int index) {
  Refresh();
  CRect rc = ContentRect(index);
  CRect area = RowArea();
  rc.OffsetRect(area.left - m_siHor.pos, area.top - m_siVer.pos);
  return rc;
}

bool SListViewBase::OnItemPanelEvent(EventArgs& evt) {
  m_events.Fire(evt);
  if (!evt.bubbleUp) return evt.handled > 0;
  ISwndContainer* c = GetContainer();
  return c && c->OnFireEvent(evt);
}

bool SListViewBase::FocusWithin(const SItemPanel* panel) const {
  const ISwndContainer* c = GetContainer();
  for (const SWindow* w = c ? c->GetFocus() : nullptr; w; w = w->GetParent())
    if (w == panel) return true;
  return false;
}

void SListViewBase::OnItemMouse(SItemPanel* panel, unsigned msg, CPoint pt) {
  int index = panel->GetItemIndex();
  if (index < 0 || IsDisabled(true)) return;
  switch (msg) {
    case win::WM_LBUTTONDOWN:
    case win::WM_RBUTTONDOWN:
      m_pressed = index;
      // A press that focused something of the row (its edit) leaves the typing there.
      if (m_focusable && !FocusWithin(panel)) SetFocus();
      SetSel(index, true);
      break;
    case win::WM_LBUTTONUP:
      if (m_pressed == index) {
        EventLVItem evt(EVT_LV_ITEMCLICK, this, index);
        evt.itemPanel = panel;
        evt.itemIndex = index;
        FireEvent(evt);
      }
      m_pressed = -1;
      break;
    case win::WM_LBUTTONDBLCLK: {
      EventLVItem evt(EVT_LV_ITEMDBCLICK, this, index);
      evt.itemPanel = panel;
      evt.itemIndex = index;
      FireEvent(evt);
      break;
    }
    case win::WM_RBUTTONUP: {
      EventCtxMenu evt(this, pt);
      evt.itemPanel = panel;
      evt.itemIndex = index;
      FireEvent(evt);
      break;
    }
    default:
      break;
  }
}

void SListViewBase::OnItemHover(SItemPanel* panel, bool entered) {
  int index = panel->GetItemIndex();
  if (entered) {
    m_hover = index;
    panel->ModifyState(WndState_Hover, 0);
  } else {
    if (m_hover == index) m_hover = -1;
    panel->ModifyState(0, WndState_Hover);
  }
  EventItemPanel evt(entered ? EVT_ITEMPANEL_HOVER : EVT_ITEMPANEL_LEAVE, this);
  evt.itemPanel = panel;
  evt.itemIndex = index;
  FireEvent(evt);
}

bool SListViewBase::OnKeyDown(unsigned vk, unsigned flags) {
  int count = GetCount();
  if (count > 0 && (vk == win::VK_UP || vk == win::VK_DOWN)) {
    int step = RowStep() * (vk == win::VK_UP ? -1 : 1);
    int next = m_sel < 0 ? 0 : std::clamp(m_sel + step, 0, count - 1);
    SetSel(next, true);
    EnsureVisible(next);
    return true;
  }
  return SPanel::OnKeyDown(vk, flags);
}

// ---- SListView ----------------------------------------------------------------------------------

SListView::SListView() : m_locator(std::make_shared<SListViewItemLocatorFix>(30, 0)) {}

HRESULT SListView::OnAttribute(const std::string& n, const std::string& v, bool loading) {
  if (n == "itemheight" || n == "dividersize" || n == "flexheight") {
    auto i = ParseInt(v);
    if (!i || *i < 0) return E_INVALIDARG;
    int h = n == "itemheight" ? *i : m_locator->GetItemHeight(0);
    int d = n == "dividersize" ? *i : m_locator->GetDividerSize();
    bool flex = n == "flexheight" ? *i != 0 : !m_locator->IsFixHeight();
    if (flex) SetItemLocator(std::make_shared<SListViewItemLocatorFlex>(h, d));
    else SetItemLocator(std::make_shared<SListViewItemLocatorFix>(h, d));
    return S_OK;
  }
  return SListViewBase::OnAttribute(n, v, loading);
}

void SListView::SetItemLocator(std::shared_ptr<IListViewItemLocator> locator) {
  if (!locator) return;
  m_locator = std::move(locator);
  m_locator->SetCount(m_count);
  m_rebindAll = true;
  MarkDirty();
}

void SListView::OnCountChanged(int count) { m_locator->SetCount(count); }

CSize SListView::ContentSize() { return {RowArea().Width(), m_locator->GetTotalHeight()}; }

std::pair<int, int> SListView::RowsIn(int top, int bottom) {
  int first = m_locator->Position2Item(top);
  int end = first;
  int count = m_locator->GetCount();
  while (end < count && m_locator->Item2Position(end) < bottom) ++end;
  return {first, end};
}

CRect SListView::ContentRect(int index) {
  int top = m_locator->Item2Position(index);
  return CRect(0, top, RowArea().Width(), top + m_locator->GetItemHeight(index));
}

bool SListView::OnMeasured(SItemPanel* panel) {
  if (m_locator->IsFixHeight()) return false;
  panel->UpdateChildrenPosition();
  int h = panel->GetDesiredSize(RowArea().Width(), -1).cy;
  int index = panel->GetItemIndex();
  if (h <= 0 || h == m_locator->GetItemHeight(index)) return false;
  m_locator->SetItemHeight(index, h);
  return true;
}

int SListView::LineSize(bool vertical) const {
  // A wheel notch moves three rows, as on the desktop.
  return vertical ? 3 * (m_locator->GetItemHeight(0) + m_locator->GetDividerSize()) : m_lineSize;
}

}  // namespace kit
