#pragma once
// XNativeHost: the kit's real-window handler. A layout places a pane that is itself a window of
// the program as <realwnd wndclass="XPositionWnd" wndname="..." parentname="..."><params .../>;
// the handler creates that class's host window as a native child (of the layout's window, or of
// the "realwnd" named by "parentname"), gives its root the "wndname", registers it for the
// shell's broadcasts and sends it WM_INITDIALOG; when the element goes, the window leaves the
// broadcast set and is destroyed with its object. Class names compare exactly; an unknown one
// creates nothing.
//
// The classes live above this layer: the shell registers a creator per class name at start-up
// (the subsystems' panes, the chart blocks with their display options). The element owns the
// created object. UI thread only.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/kit/controls/SRealWnd.h"

namespace kit { class SHostWnd; }

class XNativeHost : public kit::IRealWndHandler {
 public:
  struct Entry {
    // Makes the object from the element (its "params" child is there to read).
    std::function<kit::SHostWnd*(kit::SRealWnd*)> make;
    // After the native window exists (chart blocks: period, skins, shown); may be empty.
    std::function<void(kit::SHostWnd*)> created;
  };
  using WindowHook = std::function<void(win::HWND)>;

  // registerWindow / unregisterWindow: the shell's broadcast set.
  XNativeHost(WindowHook registerWindow = {}, WindowHook unregisterWindow = {});

  void RegisterClass(const std::string& wndclass, Entry entry);
  bool HasClass(const std::string& wndclass) const { return m_classes.count(wndclass) != 0; }

  win::HWND OnRealWndCreate(kit::SRealWnd* wnd) override;
  bool OnRealWndInit(kit::SRealWnd* wnd) override;
  void OnRealWndDestroy(kit::SRealWnd* wnd) override;

 private:
  std::map<std::string, Entry> m_classes;
  WindowHook m_register, m_unregister;
};
