#include "platform/kit/controls/SItemPanel.h"

#include <pugixml.hpp>

#include "platform/kit/Events.h"
#include "platform/kit/SHostWnd.h"
#include "platform/kit/SSkin.h"
#include "platform/kit/controls/Adapter.h"
#include "platform/kit/controls/SListView.h"
#include "platform/win/Window.h"

namespace kit {

void InitPanel(SItemPanel* pItem, const pugi::xml_node& xmlTemplate) {
  if (pItem->GetChildrenCount() == 0 && xmlTemplate) {
    pItem->InitFromXml(xmlTemplate);
    pItem->FinishInit();
  }
}

SItemPanel::SItemPanel(SListViewBase* owner) : m_owner(owner) {
  m_container = this;
  m_msgTransparent = false;
}

ISwndContainer* SItemPanel::Outer() const { return m_owner->GetContainer(); }

CRect SItemPanel::GetScreenRect() const {
  CRect rc = m_rect;
  if (SHostWnd* host = m_owner->GetHostWnd(); host && host->GetHwnd()) {
    win::POINT p{0, 0};
    win::ClientToScreen(host->GetHwnd(), &p);
    rc.OffsetRect(p.x, p.y);
  }
  return rc;
}

void SItemPanel::OnPaint(IRenderTarget* rt) {
  m_owner->DrawItemBackground(rt, this);
  SWindow::OnPaint(rt);
}

bool SItemPanel::OnFireEvent(EventArgs& evt) {
  evt.itemPanel = this;
  evt.itemIndex = m_index;
  return m_owner->OnItemPanelEvent(evt);
}

void SItemPanel::OnInvalidateRect(const CRect& rc) {
  CRect clip;
  clip.IntersectRect(rc, m_owner->GetClientRect());
  if (!clip.IsRectEmpty()) m_owner->InvalidateRect(clip);
}

void SItemPanel::OnRelayout(SWindow*) { m_owner->OnPanelRelayout(this); }
win::HWND SItemPanel::GetHostHwnd() const { return Outer() ? Outer()->GetHostHwnd() : nullptr; }
SWindow* SItemPanel::GetFocus() const { return Outer() ? Outer()->GetFocus() : nullptr; }
void SItemPanel::OnSetFocus(SWindow* wnd) {
  if (Outer()) Outer()->OnSetFocus(wnd);
}
SWindow* SItemPanel::GetCapture() const { return Outer() ? Outer()->GetCapture() : nullptr; }
void SItemPanel::OnSetCapture(SWindow* wnd) {
  if (Outer()) Outer()->OnSetCapture(wnd);
}
bool SItemPanel::OnSetTimer(SWindow* wnd, unsigned id, unsigned elapseMs) {
  return Outer() && Outer()->OnSetTimer(wnd, id, elapseMs);
}
void SItemPanel::OnKillTimer(SWindow* wnd, unsigned id) {
  if (Outer()) Outer()->OnKillTimer(wnd, id);
}
void SItemPanel::OnWindowDestroyed(SWindow* wnd) {
  if (Outer()) Outer()->OnWindowDestroyed(wnd);
}
void SItemPanel::OnContainedMouse(unsigned msg, CPoint pt) { m_owner->OnItemMouse(this, msg, pt); }
void SItemPanel::OnContainedHover(bool entered) { m_owner->OnItemHover(this, entered); }
SWindow* SItemPanel::GetOwnerWindow() const { return m_owner; }

}  // namespace kit
