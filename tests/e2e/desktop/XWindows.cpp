/*
 * Answers questions about the X server's windows with plain Xlib calls, mostly on the display
 * connection GDK already holds. Title searches share one recursive walk from the root window,
 * which hands each match to a callback, while focus and window manager checks read one window id
 * from a root property. Most queries keep an error trap for their whole body, so a window that
 * vanishes midway gives a failed call and not a dead process. Waiting for the window manager is
 * the exception: it keeps its own connection and probe window between calls.
 */
#include "tests/e2e/desktop/XWindows.h"

#include <chrono>
#include <optional>
#include <thread>

#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

namespace e2e {
namespace {

Display* Connection() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }

// X errors (a window gone between two requests) are answers here, not faults of the process.
class ErrorTrap {
 public:
  ErrorTrap() { gdk_x11_display_error_trap_push(gdk_display_get_default()); }
  // Does not wait for the server: GDK notes which requests were made under the trap and drops
  // their errors even if they arrive later.
  ~ErrorTrap() { gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default()); }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;
};

// Tries the UTF-8 property first and falls back to the older name when it is absent. The length
// 1024 counts 32-bit units, so at most 4096 bytes of a title are read. On false, `out` is left as
// it was.
bool Title(Display* dpy, Window w, std::string& out) {
  static const Atom netName = XInternAtom(dpy, "_NET_WM_NAME", False);
  static const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success &&
      data) {
    out.assign(reinterpret_cast<const char*>(data), count);
    XFree(data);
    return true;
  }
  if (data) XFree(data);
  char* name = nullptr;
  if (XFetchName(dpy, w, &name) && name) {
    out = name;
    XFree(name);
    return true;
  }
  return false;
}

// Walks the tree under w; `take` is given each shown window with a title.
template <typename Take>
void Collect(Display* dpy, Window w, const Take& take) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  // A window gone since its parent was listed ends only this branch; the walk goes on with its
  // siblings. The starting window itself is never handed to `take`.
  if (!XQueryTree(dpy, w, &root, &parent, &children, &count)) return;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attrs;
    std::string name;
    if (XGetWindowAttributes(dpy, children[i], &attrs) && attrs.map_state == IsViewable &&
        Title(dpy, children[i], name))
      take(children[i], name);
    // Goes down whether or not this child was taken: under a window manager the titled window
    // often sits inside a frame that has no title.
    Collect(dpy, children[i], take);
  }
  if (children) XFree(children);
}

}  // namespace

std::vector<unsigned long> ShownWindowsTitled(const std::string& title) {
  std::vector<unsigned long> out;
  Display* dpy = Connection();
  ErrorTrap trap;
  Collect(dpy, DefaultRootWindow(dpy), [&](Window w, const std::string& name) {
    if (name == title) out.push_back(w);
  });
  return out;
}

std::vector<std::string> ShownTitles() {
  std::vector<std::string> out;
  Display* dpy = Connection();
  ErrorTrap trap;
  Collect(dpy, DefaultRootWindow(dpy), [&](Window, const std::string& name) { out.push_back(name); });
  return out;
}

std::vector<unsigned long> ShownPopups() {
  std::vector<unsigned long> out;
  Display* dpy = Connection();
  ErrorTrap trap;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  // One level only, the root's direct children, so nothing nested inside another window is listed.
  if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) return out;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attrs;
    if (XGetWindowAttributes(dpy, children[i], &attrs) && attrs.map_state == IsViewable && attrs.override_redirect)
      out.push_back(children[i]);
  }
  if (children) XFree(children);
  return out;
}

bool WindowGeometry(unsigned long id, int& x, int& y, int& width, int& height) {
  Display* dpy = Connection();
  ErrorTrap trap;
  XWindowAttributes attrs;
  Window child = 0;
  // The attributes give a position relative to the parent, which may be a frame, so the window's
  // own corner 0,0 is translated to the root. Width and height are written only on success.
  if (!XGetWindowAttributes(dpy, id, &attrs) || !XTranslateCoordinates(dpy, id, attrs.root, 0, 0, &x, &y, &child))
    return false;
  width = attrs.width;
  height = attrs.height;
  return true;
}

namespace {

// The one window id the root window's property holds, if it holds one.
std::optional<unsigned long> RootWindowProperty(const char* name) {
  Display* dpy = Connection();
  ErrorTrap trap;
  const Atom property = XInternAtom(dpy, name, False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<unsigned long> id;
  // Asks for a single item of type window. A missing property or one of another type gives a count
  // of 0 and so no id. Xlib hands 32-bit items over as unsigned long, even where that is 64 bits
  // wide, hence the cast below.
  if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), property, 0, 1, False, XA_WINDOW, &type, &format, &count,
                         &after, &data) == Success &&
      data && count == 1)
    id = *reinterpret_cast<unsigned long*>(data);
  if (data) XFree(data);
  return id;
}

}  // namespace

bool WindowManagerRunning() { return RootWindowProperty("_NET_SUPPORTING_WM_CHECK").has_value(); }

unsigned long ActiveWindow() {
  if (!WindowManagerRunning()) return 0;
  // 0 stands for a missing property as well as for a missing window manager.
  return RootWindowProperty("_NET_ACTIVE_WINDOW").value_or(0);
}

unsigned long TransientFor(unsigned long id) {
  Display* dpy = Connection();
  ErrorTrap trap;
  Window parent = None;
  return XGetTransientForHint(dpy, static_cast<Window>(id), &parent) ? parent : 0;
}

unsigned long ShownCursor() {
  Display* dpy = Connection();
  ErrorTrap trap;
  int event = 0, error = 0;
  if (!XFixesQueryExtension(dpy, &event, &error)) return 0;
  XFixesCursorImage* image = XFixesGetCursorImage(dpy);
  if (!image) return 0;
  // Copied out before the image is freed.
  const unsigned long serial = image->cursor_serial;
  XFree(image);
  return serial;
}

bool KeyRepeatOff() {
  Display* dpy = Connection();
  XKeyboardControl control{};
  control.auto_repeat_mode = AutoRepeatModeOff;
  XChangeKeyboardControl(dpy, KBAutoRepeatMode, &control);
  XKeyboardState state{};
  // Reading the state back is a round trip, so the server has handled the change before the answer
  // is judged.
  XGetKeyboardControl(dpy, &state);
  return state.global_auto_repeat == AutoRepeatModeOff;
}

bool WindowManagerCaughtUp(int timeoutMs) {
  if (!WindowManagerRunning()) return true;
  // A connection of its own, whose events GDK does not read; a window of its own to ask about.
  static Display* const dpy = XOpenDisplay(nullptr);
  if (!dpy) return false;
  // Made once and never mapped, so it does not show. Property events are selected at creation,
  // before any request could be answered.
  static const Window probe = [] {
    const Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(dpy, w, PropertyChangeMask);
    return w;
  }();
  const Atom extents = XInternAtom(dpy, "_NET_FRAME_EXTENTS", False);
  XDeleteProperty(dpy, probe, extents);
  // The deletion raises a property event of its own, and an answer to an earlier call that timed
  // out may be waiting too. The sync brings in what the server has sent so far, and the loop below
  // throws it away, so it is not taken for this call's answer.
  XSync(dpy, False);
  XEvent ev;
  while (XCheckTypedWindowEvent(dpy, probe, PropertyNotify, &ev)) {
  }
  XEvent ask{};
  ask.xclient.type = ClientMessage;
  ask.xclient.window = probe;
  ask.xclient.message_type = XInternAtom(dpy, "_NET_REQUEST_FRAME_EXTENTS", False);
  ask.xclient.format = 32;
  // Sent to the root with the substructure masks, which is how a client message reaches the window
  // manager.
  XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &ask);
  XFlush(dpy);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Empties the queue before looking at the clock, so even a timeout of 0 checks once. Only a
    // newly written value counts, not a deletion.
    while (XCheckTypedWindowEvent(dpy, probe, PropertyNotify, &ev))
      if (ev.xproperty.atom == extents && ev.xproperty.state == PropertyNewValue) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace e2e
