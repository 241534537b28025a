#pragma once
// What an element needs from the window that holds it: a host window, or a list row panel that
// relays to the list's host. Elements reach focus, capture, timers, repaint and the event map
// only through this interface.

#include <cstdint>

#include "platform/kit/Types.h"
#include "platform/win/Types.h"

namespace kit {

class SWindow;
struct EventArgs;

class ISwndContainer {
 public:
  virtual ~ISwndContainer() = default;
  // Last stop of a bubbling event: the host window's event map. True when handled.
  virtual bool OnFireEvent(EventArgs& evt) = 0;
  virtual void OnInvalidateRect(const CRect& rc) = 0;  // rc in the container's coordinates
  virtual void OnRelayout(SWindow* wnd) = 0;           // wnd asked for a new layout
  virtual win::HWND GetHostHwnd() const = 0;
  virtual SWindow* GetFocus() const = 0;
  virtual void OnSetFocus(SWindow* wnd) = 0;           // null clears the focus
  virtual SWindow* GetCapture() const = 0;
  virtual void OnSetCapture(SWindow* wnd) = 0;         // null releases
  // Element timers ride on the host's native timers; false when the host has no window yet.
  virtual bool OnSetTimer(SWindow* wnd, unsigned id, unsigned elapseMs) = 0;
  virtual void OnKillTimer(SWindow* wnd, unsigned id) = 0;
  virtual void OnWindowDestroyed(SWindow* wnd) = 0;    // drop every reference to wnd
  // Converts a point from the container's coordinates to the host window's client area.
  virtual CPoint ContainerToHost(CPoint pt) const = 0;
  // Mouse input reached an element of this container (after the element handled it), and the
  // pointer entered or left the container: list rows select and highlight themselves this way.
  virtual void OnContainedMouse(unsigned /*msg*/, CPoint /*pt*/) {}
  virtual void OnContainedHover(bool /*entered*/) {}
  // The element that holds this container (a list for its rows); null for a host window.
  virtual SWindow* GetOwnerWindow() const { return nullptr; }
};

}  // namespace kit
