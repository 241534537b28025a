/*
 * The element's data pointer carries the host object from one callback to the next: creation
 * stores it, initialisation reads it, and destruction clears it and deletes the object. With a
 * null pointer the last two do nothing. Both broadcast hooks are optional and tested before use.
 */
#include "ctrls/XNativeHost.h"

#include "platform/kit/SHostWnd.h"
#include "platform/win/Window.h"

using namespace win;

XNativeHost::XNativeHost(WindowHook registerWindow, WindowHook unregisterWindow)
    : m_register(std::move(registerWindow)), m_unregister(std::move(unregisterWindow)) {}

void XNativeHost::RegisterClass(const std::string& wndclass, Entry entry) { m_classes[wndclass] = std::move(entry); }

HWND XNativeHost::OnRealWndCreate(kit::SRealWnd* wnd) {
  kit::SHostWnd* layoutHost = wnd->GetHostWnd();
  HWND parent = layoutHost ? layoutHost->GetHwnd() : nullptr;
  // A named element that is absent, is not a real-window element or yields no handle leaves the
  // layout's own window as parent.
  if (!wnd->GetParentName().empty() && layoutHost) {
    if (auto* other = dynamic_cast<kit::SRealWnd*>(layoutHost->FindChildByName(wnd->GetParentName())))
      if (HWND h = other->GetRealHwnd(true)) parent = h;
  }
  auto it = m_classes.find(wnd->GetWndClass());
  if (it == m_classes.end() || !it->second.make) return nullptr;
  kit::SHostWnd* object = it->second.make(wnd);
  if (!object) return nullptr;
  // Made at the place the layout gives it (when it has one), so its surface is sized once.
  const kit::CRect place = wnd->GetWindowRect();
  HWND h = place.IsRectEmpty()
               ? object->Create(parent, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 0, 0, 0)
               : object->Create(parent, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, place.left, place.top,
                                place.Width(), place.Height());
  // The element does not hold the object yet, so OnRealWndDestroy could not free it.
  if (!h) {
    delete object;
    return nullptr;
  }
  object->GetRoot()->SetName(wnd->GetWndName());
  if (it->second.created) it->second.created(object);
  wnd->SetData(object);
  return h;
}

bool XNativeHost::OnRealWndInit(kit::SRealWnd* wnd) {
  auto* object = static_cast<kit::SHostWnd*>(wnd->GetData());
  if (object && object->GetHwnd()) {
    // Registered first, so the window is already in the broadcast set while it handles
    // WM_INITDIALOG.
    if (m_register) m_register(object->GetHwnd());
    SendMessage(object->GetHwnd(), WM_INITDIALOG, 0, 0);
  }
  return false;
}

void XNativeHost::OnRealWndDestroy(kit::SRealWnd* wnd) {
  auto* object = static_cast<kit::SHostWnd*>(wnd->GetData());
  if (!object) return;
  // Cleared before the teardown, so a repeated call finds null and cannot delete the object twice.
  wnd->SetData(nullptr);
  // The pane's window may be gone already with its parent's: its handle still leaves the set.
  HWND h = wnd->GetRealHwnd(false);
  if (h && m_unregister) m_unregister(h);
  if (object->GetHwnd()) object->DestroyWindow();
  delete object;
}
