/*
 * Shows one child page at a time and draws a strip of buttons for choosing it. m_cur holds the
 * current index, or -1 when there is no page; once loading is over, the methods that change it or
 * the child list call ShowCurrent, which turns the index into visibility. UpdateChildrenPosition
 * gives the visible page the area beside the strip, while GetItemRect supplies button rectangles
 * for both painting and clicks. SRelTabCtrl moves whole pages in and out, telling the SRealWnd
 * elements inside them when a move begins and ends.
 */
#include "platform/kit/controls/STabCtrl.h"

#include <algorithm>
#include <functional>

#include <pugixml.hpp>

#include "platform/kit/Events.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/SSkin.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SRealWnd.h"
#include "platform/kit/layout/Layout.h"

namespace kit {

HRESULT STabPage::OnAttribute(const std::string& n, const std::string& v, bool loading) {
  if (n == "title") {
    m_title = Utf8ToW(v);
    // The title is painted in the parent's strip, not by the page, so the parent is what has to be
    // redrawn.
    if (m_parent) m_parent->Invalidate();
    return S_FALSE;
  }
  return SWindow::OnAttribute(n, v, loading);
}

std::wstring STabPage::GetTitle() const { return SApplication::Get().Translate(m_title); }

HRESULT STabCtrl::OnAttribute(const std::string& n, const std::string& v, bool loading) {
  if (n == "cursel") {
    auto i = ParseInt(v);
    if (!i) return E_INVALIDARG;
    // While loading, the index is stored without a range check or an event; OnInitFinished brings
    // it into range once the pages are there.
    if (loading) m_cur = *i;
    else SetCurSel(*i);
    return S_OK;
  }
  if (n == "tabheight" || n == "tabwidth" || n == "tabinterval") {
    auto i = ParseInt(v);
    if (!i || *i < 0) return E_INVALIDARG;
    (n == "tabheight" ? m_tabHeight : n == "tabwidth" ? m_tabWidth : m_tabInterval) = *i;
    RequestRelayout();
    return S_OK;
  }
  if (n == "tabalign") {
    std::string a = ToLowerAscii(Trim(v));
    if (a != "top" && a != "left") return E_INVALIDARG;
    m_alignLeft = a == "left";
    RequestRelayout();
    return S_OK;
  }
  if (n == "tabskin") {
    m_tabSkin = SApplication::Get().GetSkin(v);
    return m_tabSkin ? S_OK : E_INVALIDARG;
  }
  return SWindow::OnAttribute(n, v, loading);
}

void STabCtrl::OnInitFinished() {
  if (m_cur < 0 || m_cur >= GetItemCount()) m_cur = GetItemCount() > 0 ? 0 : -1;
  ShowCurrent();
}

void STabCtrl::ShowCurrent() {
  for (int i = 0; i < GetItemCount(); ++i) GetChild(i)->SetVisible(i == m_cur);
}

bool STabCtrl::SetCurSel(int index) {
  if (index < 0 || index >= GetItemCount()) return false;
  if (index == m_cur) return true;
  int old = m_cur;
  m_cur = index;
  ShowCurrent();
  // UpdateChildrenPosition skips hidden pages, so the page just shown may still have an old
  // rectangle and needs a layout pass.
  RequestRelayout();
  Invalidate();
  // Fired last, so handlers already see the new index and visibility.
  EventTabSelChanged evt(this, old, index);
  FireEvent(evt);
  return true;
}

int STabCtrl::GetPageIndex(std::string_view name) const {
  for (int i = 0; i < GetItemCount(); ++i)
    if (GetChild(i)->GetName() == name) return i;
  return -1;
}

bool STabCtrl::SetCurSel(std::string_view pageName) { return SetCurSel(GetPageIndex(pageName)); }

bool STabCtrl::SetCurSelById(int pageId) {
  for (int i = 0; i < GetItemCount(); ++i)
    if (GetChild(i)->GetID() == pageId) return SetCurSel(i);
  return false;
}

SWindow* STabCtrl::GetPage(std::string_view name) const { return GetChild(GetPageIndex(name)); }

int STabCtrl::InsertItem(std::string_view xml, int index) {
  pugi::xml_document doc;
  if (!doc.load_buffer(xml.data(), xml.size()) || !doc.first_child()) return -1;
  pugi::xml_node node = doc.first_child();
  SWindow* page = SApplication::Get().GetFactory().CreateWindow(node.name());
  if (!page) return -1;
  if (index < 0 || index > GetItemCount()) index = GetItemCount();
  InsertChild(page, index);
  page->InitFromXml(node);
  page->FinishInit();
  // A page put at or before the current one pushes it up by one, so the same page stays current.
  // The count test leaves out the first page of an empty control, where index 0 is already right.
  if (m_cur >= index && GetItemCount() > 1) ++m_cur;
  if (m_cur < 0) m_cur = 0;
  ShowCurrent();
  return index;
}

bool STabCtrl::RemoveItem(int index) {
  SWindow* page = GetChild(index);
  if (!page) return false;
  DestroyChild(page);
  // Removing the current page selects the one that slid into its place, or the new last page if it
  // was at the end: with three pages and m_cur 2, removing index 2 leaves m_cur 1. Removing the
  // sole page gives -1.
  if (index < m_cur || m_cur >= GetItemCount()) --m_cur;
  if (m_cur < 0 && GetItemCount() > 0) m_cur = 0;
  ShowCurrent();
  Invalidate();
  return true;
}

CRect STabCtrl::GetItemRect(int index) const {
  if (index < 0 || index >= GetItemCount() || m_tabHeight == 0) return {};
  CRect client = GetClientRect();
  int n = GetItemCount();
  if (m_alignLeft) {
    // A column of buttons "tabWidth" wide (80 when unset), each "tabHeight" tall.
    int w = m_tabWidth > 0 ? m_tabWidth : 80;
    int y = client.top + index * (m_tabHeight + m_tabInterval);
    return CRect(client.left, y, client.left + w, y + m_tabHeight);
  }
  // Without a set width the buttons share the strip equally: 300 px, three pages and an interval
  // of 6 give (300 - 12) / 3 = 96, so page 1 starts 102 px in. The range check above guarantees
  // that n is at least 1.
  int w = m_tabWidth > 0 ? m_tabWidth : std::max(1, (client.Width() - m_tabInterval * (n - 1)) / n);
  int x = client.left + index * (w + m_tabInterval);
  return CRect(x, client.top, x + w, client.top + m_tabHeight);
}

void STabCtrl::UpdateChildrenPosition() {
  CRect area = GetClientRect();
  // With no tab height there is no strip in either alignment, and pages get the whole client area.
  // The minimum keeps a strip larger than the control from turning the area inside out.
  if (m_alignLeft && m_tabHeight > 0) area.left = std::min(area.right, area.left + (m_tabWidth > 0 ? m_tabWidth : 80));
  else area.top = std::min(area.bottom, area.top + m_tabHeight);
  for (int i = 0; i < GetItemCount(); ++i) {
    SWindow* page = GetChild(i);
    if (!page->IsVisible()) continue;
    page->Move(area);
  }
  m_layoutDirty = false;
}

void STabCtrl::OnPaint(IRenderTarget* rt) {
  DrawBackground(rt, m_rect);
  for (int i = 0; m_tabHeight > 0 && i < GetItemCount(); ++i) {
    CRect rc = GetItemRect(i);
    int state = i == m_cur ? 2 : 0;
    if (m_tabSkin) m_tabSkin->Draw(rt, rc, state);
    else if (i == m_cur) rt->FillSolidRect(rc, RGBA(255, 255, 255));
    auto* page = dynamic_cast<STabPage*>(GetChild(i));
    std::wstring title = page ? page->GetTitle() : GetChild(i)->GetWindowText();
    rt->DrawText(title, rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE, GetFont(),
                 i == m_cur ? RGBA(46, 98, 255) : GetTextColor());
  }
}

void STabCtrl::OnLButtonDown(CPoint pt, unsigned flags) {
  SWindow::OnLButtonDown(pt, flags);
  for (int i = 0; i < GetItemCount(); ++i)
    if (GetItemRect(i).PtInRect(pt)) {
      SetCurSel(i);
      return;
    }
}

int SRelTabCtrl::FindPageById(int id) const {
  for (int i = GetItemCount() - 1; i >= 0; --i)
    if (GetChild(i)->GetID() == id) return i;
  return 0;
}

namespace {
void ForEachRealWnd(SWindow* wnd, const std::function<void(SRealWnd*)>& fn) {
  if (auto* real = dynamic_cast<SRealWnd*>(wnd)) fn(real);
  for (int i = 0; i < wnd->GetChildrenCount(); ++i) ForEachRealWnd(wnd->GetChild(i), fn);
}
}  // namespace

bool SRelTabCtrl::InsertPage(SWindow* page, int position) {
  if (!page || page->GetParent() == this) return false;
  if (position < 0 || position > GetItemCount()) position = GetItemCount();
  // Must be worked out before InsertChild, which raises the item count and could make an
  // out-of-range m_cur look valid.
  bool hadCurrent = m_cur >= 0 && m_cur < GetItemCount();
  InsertChild(page, position);
  if (!hadCurrent) m_cur = position;
  else if (position <= m_cur) ++m_cur;
  ShowCurrent();
  // Comes after InsertChild, so the page already sits under its new parent when its native windows
  // end their move.
  ForEachRealWnd(page, [](SRealWnd* real) { real->EndMove(); });
  RequestRelayout();
  return true;
}

bool SRelTabCtrl::RemovePage(SWindow* page) {
  int index = IndexOfChild(page);
  if (index < 0) return false;
  ForEachRealWnd(page, [](SRealWnd* real) { real->BeginMove(); });
  RemoveChild(page);
  if (index < m_cur) --m_cur;
  else if (index == m_cur) m_cur = 0;
  if (GetItemCount() == 0) m_cur = -1;
  ShowCurrent();
  RequestRelayout();
  Invalidate();
  return true;
}

}  // namespace kit
