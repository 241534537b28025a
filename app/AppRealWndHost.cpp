/*
 * Makes, initialises and destroys the native window behind a layout element. A factory found by
 * class name builds the object, whose raw pointer then lives in the element's data, where the
 * later calls find it. Classes must be registered before the layout creates their elements, or
 * those get the empty pane.
 */
#include "app/AppRealWndHost.h"

#include <map>

#include "app/CDravikApp.h"
#include "app/XLeastPane.h"
#include "app/XStatusWnd.h"
#include "platform/kit/SHostWnd.h"
#include "quote/XSymbolWnd.h"

namespace {

std::map<std::string, RealWndFactory>& Factories() {
  static std::map<std::string, RealWndFactory> factories;
  return factories;
}

}  // namespace

void RegisterRealWndClass(const std::string& wndClass, RealWndFactory factory) {
  // Registering a name again replaces its earlier factory.
  Factories()[wndClass] = std::move(factory);
}

void RegisterAppWindowClasses() {
  RegisterRealWndClass("XStatusWnd", [](kit::SRealWnd*) { return std::make_unique<XStatusWnd>(); });
  RegisterRealWndClass("XSymbolWnd", [](kit::SRealWnd*) { return std::make_unique<XSymbolWnd>(); });
}

win::HWND AppRealWndHost::OnRealWndCreate(kit::SRealWnd* wnd) {
  kit::ISwndContainer* container = wnd->GetContainer();
  win::HWND parent = container ? container->GetHostHwnd() : nullptr;
  if (!parent) return nullptr;
  std::unique_ptr<kit::SHostWnd> window;
  auto it = Factories().find(wnd->GetWndClass());
  if (it != Factories().end()) window = it->second(wnd);
  // Also reached when a registered factory returns null.
  if (!window) window = std::make_unique<XLeastPane>(wnd->GetWndClass(), wnd->GetName());
  win::HWND hwnd = window->Create(parent, win::WS_CHILD | win::WS_CLIPSIBLINGS | win::WS_CLIPCHILDREN, 0, 0, 0,
                                  1, 1);
  if (!hwnd) return nullptr;
  // Ownership passes to the element only once the native window exists; on the failure above, the
  // unique_ptr frees the object.
  wnd->SetData(window.release());
  // Panes hear the program's broadcasts (sign-in, holdings, theme, language) from creation on.
  if (CDravikApp* app = CDravikApp::Instance()) app->RegisterWindow(hwnd);
  return hwnd;
}

bool AppRealWndHost::OnRealWndInit(kit::SRealWnd* wnd) {
  if (kit::SHostWnd* window = WindowOf(wnd)) window->SendMessageToSelf(win::WM_INITDIALOG, 0, 0);
  return true;
}

void AppRealWndHost::OnRealWndDestroy(kit::SRealWnd* wnd) {
  kit::SHostWnd* window = WindowOf(wnd);
  // Cleared first, so WindowOf gives null for this element while its window is being torn down.
  wnd->SetData(nullptr);
  if (!window) return;
  if (CDravikApp* app = CDravikApp::Instance()) app->UnregisterWindow(window->GetHwnd());
  if (window->GetHwnd()) window->DestroyWindow();
  // Deleted last, since the object's handle is needed to unregister and destroy the window.
  delete window;
}

kit::SHostWnd* AppRealWndHost::WindowOf(kit::SRealWnd* wnd) {
  return wnd ? static_cast<kit::SHostWnd*>(wnd->GetData()) : nullptr;
}
