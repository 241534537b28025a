#pragma once
// The GTK 3 display backend: every top-level window of the platform core is shown as a real
// window drawing its host's back buffer; child windows are drawn into their top-level window
// at their place. Real mouse and keyboard input (with the input method's text) becomes the
// core's input injection, so it reaches windows through their queues and modal loops: one piece
// each time the thread's queue is empty, so that what one piece led to (a message its handler
// posted, the capture its press took) comes before the next, as when the program keeps up.
// A real window that another program destroys is closed as the desktop closes one (WM_CLOSE to
// a dialog, a page or the main window, unless disabled); a window that outlives that close, and
// a tool window or one outside the window manager (a panel, a menu, a tip), gets a new real window.
//
// GTK is used on one thread only, the user-interface thread that installed the backend.
// Hooks arriving on other threads (invalidation, clipboard, screen queries) are handed to it
// through GLib's main context or answered from values cached on it.

#include <functional>
#include <memory>
#include <string>

#include "platform/win/WindowBackend.h"

namespace gfx {
class Surface;
}

namespace gtk {

// True when the environment names a display (DISPLAY or WAYLAND_DISPLAY).
bool DisplayAvailable();

class GtkBackend;

// Starts GTK on the calling thread and installs the display backend there; false (and the
// headless backend stays) when there is no display or GTK cannot open it. Call once at start,
// on the user-interface thread, before any window is created.
bool UseDisplayBackend();
// The installed display backend, or null when the headless one runs.
std::shared_ptr<GtkBackend> GetDisplayBackend();

class GtkBackend : public win::WindowBackend {
 public:
  GtkBackend();
  ~GtkBackend() override;

  void OnCreate(win::HWND hwnd) override;
  void OnDestroy(win::HWND hwnd) override;
  void OnShow(win::HWND hwnd, bool visible) override;
  void OnMove(win::HWND hwnd, const win::RECT& screenRect) override;
  void OnZOrder(win::HWND hwnd) override;
  void OnTextChanged(win::HWND hwnd) override;
  void OnMinSize(win::HWND hwnd, win::SIZE size) override;
  void OnIcon(win::HWND hwnd, int width, int height, const std::vector<uint32_t>& pixels) override;
  void OnForeground(win::HWND hwnd) override;
  void OnCapture(win::HWND captureOrNull) override;
  void OnInvalidate(win::HWND hwnd, const win::RECT& clientRect) override;
  void OnSetCursor(int cursorId) override;
  void OnCursorPos(win::POINT screen) override;
  void OnClipCursor(const win::RECT* screenRectOrNull) override;
  void OnImeArea(win::HWND hwnd, const win::RECT& clientArea) override;

  void OnNotifyIcon(win::DWORD message, const win::NOTIFYICONDATA& icon) override;

  // GTK's events run inside the core's message loops while the UI thread has nothing due.
  win::DWORD EventThread() override;
  void WaitForEvents(int timeoutMs) override;
  void WakeEventThread() override;

  bool SetClipboardText(const std::string& utf8) override;
  bool GetClipboardText(std::string* utf8) override;
  win::SIZE GetScreenSize() override;
  win::RECT GetWorkArea() override;
  bool TrayAvailable() override;
  // GDK's scale factor of the monitor that shows the window's real window.
  int GetDisplayScale(win::HWND hwnd) override;

  // ---- the web engine's pages (user-interface thread) ---------------------------------------
  // The display's window (a GdkWindow) that shows hwnd, and where hwnd's client area starts in
  // it; null while hwnd is on none. Pages drawn off the screen open their pop-ups from there.
  void* DisplayWindowOf(win::HWND hwnd, win::POINT* clientOrigin) const;
  // Serves GLib's events only (no messages of the window core) until done() holds or timeoutMs
  // of real time pass: for a call that must wait for the display's answer.
  bool WaitForGlib(const std::function<bool()>& done, int timeoutMs);

  // ---- for drivers and tests (user-interface thread) ---------------------------------------
  // Handles the display's pending events without blocking; answers how many were handled. The
  // input they bring reaches the core as its loops ask for it (GetMessage, PeekMessage).
  int PumpDisplay();
  // Serves the display (and nothing else) until done() holds or timeoutMs of real time pass.
  bool WaitForDisplay(const std::function<bool()>& done, int timeoutMs);
  // The real window showing hwnd (a top-level window): its GtkWidget, X window id, times drawn.
  void* NativeWidget(win::HWND hwnd) const;
  unsigned long NativeWindowId(win::HWND hwnd) const;
  int DrawCount(win::HWND hwnd) const;
  // Pixels drawn to hwnd's real window so far, all draws added up.
  long long DrawnPixels(win::HWND hwnd) const;
  // Pixels of the windows' pictures composited into hwnd's real window so far: a pixel drawn
  // counts once for each picture composited there.
  long long ComposedPixels(win::HWND hwnd) const;
  size_t NativeWindowCount() const;
  // The status icon showing a notification-area icon (a GtkStatusIcon), or null.
  void* NativeTrayIcon(win::HWND hwnd, win::UINT id) const;
  // The pixels the display shows for hwnd's client area, read back from the screen.
  bool ReadScreenPixels(win::HWND hwnd, gfx::Surface* out);

  struct Impl;

 private:
  // A new real window for a window of the core whose own another program destroyed, shown when
  // the core shows the window.
  void Remake(win::HWND hwnd);

  std::shared_ptr<Impl> impl_;
};

}  // namespace gtk
