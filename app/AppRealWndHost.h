// The native windows that the main window's layout places with "realwnd": each "wndclass"
// names a window class of the program, made by the factory registered for it. A class that no
// subsystem has registered yet gets an empty pane carrying the element's name, so the layout
// always opens whole.
//
// User-interface thread. The created window belongs to its element and is destroyed with it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/kit/controls/SRealWnd.h"

namespace kit {
class SHostWnd;
}

// Makes the window object of one class; the host creates its native window as a child.
using RealWndFactory = std::function<std::unique_ptr<kit::SHostWnd>(kit::SRealWnd* element)>;
void RegisterRealWndClass(const std::string& wndClass, RealWndFactory factory);
// The program's own classes (status bar, panes of the built subsystems).
void RegisterAppWindowClasses();

class AppRealWndHost : public kit::IRealWndHandler {
 public:
  win::HWND OnRealWndCreate(kit::SRealWnd* wnd) override;
  bool OnRealWndInit(kit::SRealWnd* wnd) override;
  void OnRealWndDestroy(kit::SRealWnd* wnd) override;
  // The window object made for an element, or null.
  static kit::SHostWnd* WindowOf(kit::SRealWnd* wnd);
};
