/*
 * Ties a native window to a layout element. Layout, visibility and host notifications either
 * create the window through the application's handler or call Sync, which places it and shows or
 * hides it. OnDestroy ends the window, except between BeginMove and EndMove, when m_moving keeps
 * it for the next host.
 */
#include "platform/kit/controls/SRealWnd.h"

#include "platform/kit/SApplication.h"
#include "platform/kit/SHostWnd.h"
#include "platform/win/Window.h"

namespace kit {

SRealWnd::~SRealWnd() {
  m_moving = false;  // nobody took it: the window ends with the element
  if (m_hwnd) OnDestroy();
}

void SRealWnd::BeginMove() {
  if (!m_hwnd || !win::IsWindow(m_hwnd)) return;
  m_moving = true;
  win::ShowWindow(m_hwnd, win::SW_HIDE);
}

void SRealWnd::EndMove() {
  if (!m_moving) return;
  SHostWnd* host = GetHostWnd();
  if (!host || !host->GetHwnd()) return;  // placed, but not on a window yet: stays moving
  m_moving = false;
  // The parent changes before Sync, because a child window is placed in its parent's coordinates.
  if (win::IsWindow(m_hwnd)) win::SetParent(m_hwnd, host->GetHwnd());
  Sync();
}

HRESULT SRealWnd::OnAttribute(const std::string& n, const std::string& v, bool loading) {
  if (n == "wndclass") { m_wndClass = v; return S_FALSE; }
  if (n == "wndname") { m_wndName = v; return S_FALSE; }
  if (n == "parentname") { m_parentName = v; return S_FALSE; }
  if (n == "init") { m_initEarly = ParseBool(v); return S_FALSE; }
  return SWindow::OnAttribute(n, v, loading);
}

bool SRealWnd::CreateChildrenFromXml(const pugi::xml_node& node) {
  // A deep copy, so GetParams does not depend on the lifetime of the layout's document.
  if (pugi::xml_node p = node.child("params")) m_params.append_copy(p);
  return true;
}

win::HWND SRealWnd::GetRealHwnd(bool create) {
  if (!m_hwnd && create && !m_createTried) {
    IRealWndHandler* handler = SApplication::Get().GetRealWndHandler();
    SHostWnd* host = GetHostWnd();
    if (!handler || !host || !host->GetHwnd()) return nullptr;
    // Set only once a handler and a host window exist, so calls made too early can be repeated
    // later.
    m_createTried = true;  // a class the handler does not know is not asked again at every layout
    m_hwnd = handler->OnRealWndCreate(this);
    if (m_hwnd) {
      // m_hwnd is already stored here, so the handler can get the window from the element while
      // initialising it.
      handler->OnRealWndInit(this);
      Sync();
    }
  }
  return m_hwnd;
}

void SRealWnd::Sync() {
  if (!m_hwnd || !win::IsWindow(m_hwnd)) return;
  IRealWndHandler* handler = SApplication::Get().GetRealWndHandler();
  bool shown = IsVisible(true) && !m_rect.IsRectEmpty();
  // A handler that returns true from OnRealWndSize skips both later steps, and one that returns
  // true from OnRealWndPosition skips MoveWindow. Showing or hiding follows in each case.
  if (!handler || !handler->OnRealWndSize(this))
    if (!handler || !handler->OnRealWndPosition(this, m_rect))
      win::MoveWindow(m_hwnd, m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), win::TRUE);
  win::ShowWindow(m_hwnd, shown ? win::SW_SHOWNA : win::SW_HIDE);
}

void SRealWnd::OnSize() {
  if (!m_hwnd && (m_initEarly || IsVisible(true))) GetRealHwnd(true);
  else Sync();
}

void SRealWnd::OnHostCreated() {
  if (m_initEarly && !m_hwnd) GetRealHwnd(true);
}

void SRealWnd::OnVisibilityChanged() {
  // An element with an empty rectangle has no place for a window yet, so creation waits.
  if (!m_hwnd && IsVisible(true) && !m_rect.IsRectEmpty()) GetRealHwnd(true);
  else Sync();
}

void SRealWnd::OnDestroy() {
  if (m_moving) {  // taken out to be placed elsewhere: the window goes along
    SWindow::OnDestroy();
    return;
  }
  if (m_hwnd) {
    win::HWND h = m_hwnd;
    if (IRealWndHandler* handler = SApplication::Get().GetRealWndHandler()) handler->OnRealWndDestroy(this);
    // The handler may have destroyed the window itself, hence the saved handle and the check.
    if (win::IsWindow(h)) win::DestroyWindow(h);
    m_hwnd = nullptr;
  }
  // Lets an element that is used again ask the handler once more.
  m_createTried = false;
  SWindow::OnDestroy();
}

}  // namespace kit
