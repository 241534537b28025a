#include "platform/gtk/GtkBackend.h"

// The platform's headers come before GTK's: glib defines TRUE and FALSE as macros.
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/gfx/Surface.h"
#include "platform/gfx/WindowSurface.h"
#include "platform/gtk/GtkFileDialog.h"
#include "platform/gtk/KeyMap.h"
#include "platform/kit/RenderGfx.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/SHostWnd.h"
#include "platform/win/Input.h"
#include "platform/win/Message.h"
#include "platform/win/NotifyIcon.h"
#include "platform/win/System.h"
#include "platform/win/Window.h"

#include <X11/Xatom.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace gtk {

using win::HWND;
using win::LONG;
using win::POINT;
using win::RECT;

namespace {

// One real window per visible-able top-level window of the core. Owned by its GtkWindow (freed
// when GTK finalizes it), so a signal still running while the window goes finds it intact.
struct Native {
  GtkBackend::Impl* impl = nullptr;
  HWND hwnd = nullptr;
  GtkWidget* window = nullptr;
  GtkWidget* area = nullptr;
  GtkIMContext* im = nullptr;
  bool alive = true;
  bool noActivate = false;
  bool overlay = false;  // outside the window manager: never holds the keyboard itself
  bool layered = false;  // drawn with its alpha over what lies beneath (a compositor runs)
  bool shaped = false;   // layered without a compositor: its transparent pixels are cut away
  cairo_region_t* shape = nullptr;  // the last shape given to the display
  int shapeWidth = 0, shapeHeight = 0;  // the size of the picture it was taken from
  bool iconic = false;  // minimised, as last given to the display
  bool remade = false;  // stands in for a real window another program destroyed, not mapped yet
  RECT rect{};  // as last given to the display
  // The geometry last asked of the display, until the display shows it: what arrives meanwhile
  // is an earlier state (a window manager answers a raise or a restack with the old geometry).
  bool pending = false;
  RECT pendingRect{};
  gint64 pendingSince = 0;
  int draws = 0;
  long long drawnPixels = 0;  // the areas of all draws: what went to the display
  long long composedPixels = 0;  // the pictures' pixels composited for them
  bool inFilter = false;
  std::u32string committed;
};

struct LastPress {
  guint button = 0;
  guint32 time = 0;
  double x = 0, y = 0;
  HWND target = nullptr;
  bool wasDouble = false;
};

// A notification-area icon shown as a status icon; the tray host sends its clicks.
struct Tray {
  HWND hwnd = nullptr;
  win::UINT id = 0;
  win::UINT callback = 0;
  GtkStatusIcon* icon = nullptr;
  LastPress lastPress;
};

bool SameRect(const RECT& a, const RECT& b) { return a == b; }

kit::SHostWnd* FindHost(HWND hwnd) { return kit::SHostWnd::FromHwnd(hwnd); }

bool IsMessageOnly(HWND hwnd) {
  const auto tops = win::GetTopLevelWindows();
  return std::find(tops.begin(), tops.end(), hwnd) == tops.end();
}

win::WPARAM KeysFromState(guint state) {
  win::WPARAM keys = 0;
  if (state & GDK_BUTTON1_MASK) keys |= win::MK_LBUTTON;
  if (state & GDK_BUTTON2_MASK) keys |= win::MK_MBUTTON;
  if (state & GDK_BUTTON3_MASK) keys |= win::MK_RBUTTON;
  if (state & GDK_SHIFT_MASK) keys |= win::MK_SHIFT;
  if (state & GDK_CONTROL_MASK) keys |= win::MK_CONTROL;
  return keys;
}

const char* CursorName(int id) {
  switch (id) {
    case win::IDC_IBEAM: return "text";
    case win::IDC_WAIT: return "wait";
    case win::IDC_CROSS: return "crosshair";
    case win::IDC_SIZENWSE: return "nwse-resize";
    case win::IDC_SIZENESW: return "nesw-resize";
    case win::IDC_SIZEWE: return "ew-resize";
    case win::IDC_SIZENS: return "ns-resize";
    case win::IDC_SIZEALL: return "move";
    case win::IDC_NO: return "not-allowed";
    case win::IDC_HAND: return "pointer";
    case win::IDC_HELP: return "help";
    // The chart's own cursors: delete, move, draw, point handle.
    case 340: return "not-allowed";
    case 346: return "move";
    case 347: return "crosshair";
    case 348: return "pointer";
    default: return "default";
  }
}

// The deepest visible child of parent under a point of parent's client area.
HWND ChildAt(HWND parent, POINT client) {
  for (HWND child : win::GetChildWindows(parent)) {
    if (!win::IsWindowVisible(child)) continue;
    if (win::GetWindowLongPtr(child, win::GWL_EXSTYLE) & win::WS_EX_TRANSPARENT) continue;
    RECT r;
    win::GetWindowRect(child, &r);
    POINT tl{r.left, r.top};
    win::ScreenToClient(parent, &tl);
    RECT local{tl.x, tl.y, tl.x + (r.right - r.left), tl.y + (r.bottom - r.top)};
    if (win::PtInRect(&local, client)) return ChildAt(child, POINT{client.x - tl.x, client.y - tl.y});
  }
  return parent;
}

// Lets every invalid window of the tree paint its back buffer before the display shows it.
void PaintPending(HWND hwnd) {
  win::UpdateWindow(hwnd);
  for (HWND child : win::GetChildWindows(hwnd)) {
    if (win::IsWindow(child) && win::IsWindowVisible(child)) PaintPending(child);
  }
}

// What a window shows of itself: its back buffer (a kit host's) or the buffer it registered
// (windows that paint with their own device context: charts), with how many pixels a unit it
// holds. Null when it shows nothing of its own.
const gfx::Surface* ShownSurface(HWND hwnd, double* scale) {
  kit::SHostWnd* host = FindHost(hwnd);
  kit::GfxRenderTarget* buffer = host ? host->GetBackBuffer() : nullptr;
  const gfx::Surface* s = buffer ? &buffer->Surface() : gfx::FindWindowSurface(hwnd);
  *scale = buffer ? buffer->GetScale() / 100.0 : 1.0;
  return s && !s->IsNull() ? s : nullptr;
}

// The part of a window (in the root's units, the window at `origin`) that its own picture
// covers with opaque pixels: nothing of what lies beneath shows through there.
cairo_rectangle_int_t OpaquePart(HWND hwnd, const POINT& origin) {
  double k = 1;
  const gfx::Surface* s = ShownSurface(hwnd, &k);
  if (!s || s->Format() != gfx::PixelFormat::Rgb32) return {0, 0, 0, 0};
  RECT rc;
  win::GetClientRect(hwnd, &rc);
  const int w = std::min<int>(rc.right, static_cast<int>(s->Width() / k));
  const int h = std::min<int>(rc.bottom, static_cast<int>(s->Height() / k));
  return {origin.x, origin.y, std::max(0, w), std::max(0, h)};
}

// Composites the window tree into the real window, each window only inside `visible` (the part
// of it that is to be drawn and that no opaque window above it covers, in the root's units):
// every damaged pixel is composited from the one picture that shows there (and those beneath a
// see-through one), never from every layer of the tree. Answers the pixels composited.
long long DrawTree(cairo_t* cr, HWND hwnd, const POINT& origin, const cairo_region_t* visible, bool root) {
  long long composed = 0;
  // Children, top of the Z-order first, with their places in the root's units.
  struct Child {
    HWND hwnd;
    POINT origin;
    cairo_rectangle_int_t rect;
  };
  std::vector<Child> children;
  RECT parentScreen;
  win::GetWindowRect(hwnd, &parentScreen);
  for (HWND child : win::GetChildWindows(hwnd)) {
    if (!(win::GetWindowLongPtr(child, win::GWL_STYLE) & win::WS_VISIBLE)) continue;
    RECT r;
    win::GetWindowRect(child, &r);
    const POINT at{origin.x + (r.left - parentScreen.left), origin.y + (r.top - parentScreen.top)};
    children.push_back({child, at, {at.x, at.y, r.right - r.left, r.bottom - r.top}});
  }
  // Each child's share: inside it, under no opaque child above it.
  std::vector<cairo_region_t*> shares;
  cairo_region_t* own = cairo_region_copy(visible);
  for (const Child& c : children) {
    cairo_region_t* share = cairo_region_copy(own);
    cairo_region_intersect_rectangle(share, &c.rect);
    shares.push_back(share);
    const cairo_rectangle_int_t opaque = OpaquePart(c.hwnd, c.origin);
    if (opaque.width > 0 && opaque.height > 0) cairo_region_subtract_rectangle(own, &opaque);
  }
  if (!cairo_region_is_empty(own)) {
    double k = 1;
    if (const gfx::Surface* s = ShownSurface(hwnd, &k)) {
      cairo_surface_t* native = s->Native();
      cairo_surface_flush(native);
      cairo_pattern_t* pattern = cairo_pattern_create_for_surface(native);
      // A back buffer made for the display's scale holds that many pixels a unit: one to one.
      cairo_matrix_t m;
      cairo_matrix_init_scale(&m, k, k);
      cairo_matrix_translate(&m, -origin.x, -origin.y);
      cairo_pattern_set_matrix(pattern, &m);
      cairo_set_source(cr, pattern);
      RECT rc;
      win::GetClientRect(hwnd, &rc);
      const cairo_rectangle_int_t self{origin.x, origin.y, rc.right, rc.bottom};
      cairo_region_intersect_rectangle(own, &self);
      for (int i = 0, n = cairo_region_num_rectangles(own); i < n; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(own, i, &r);
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        composed += static_cast<long long>(r.width) * r.height;
      }
      cairo_fill(cr);
      cairo_pattern_destroy(pattern);
    } else if (root) {
      cairo_set_source_rgb(cr, 1, 1, 1);
      for (int i = 0, n = cairo_region_num_rectangles(own); i < n; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(own, i, &r);
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
      }
      cairo_fill(cr);
    }
  }
  cairo_region_destroy(own);
  for (size_t i = children.size(); i-- > 0;) {  // bottom of the Z-order first
    if (!cairo_region_is_empty(shares[i]))
      composed += DrawTree(cr, children[i].hwnd, children[i].origin, shares[i], false);
    cairo_region_destroy(shares[i]);
  }
  return composed;
}

// Where a real window's inside stands on the screen, asked of the display; false when the
// display no longer has the window (another program destroyed it and the display has not told
// us yet): no place then, where the toolkit would answer the screen's corner.
bool OriginOnScreen(GdkWindow* gw, int* x, int* y) {
  if (!GDK_IS_X11_WINDOW(gw)) {
    gdk_window_get_origin(gw, x, y);
    return true;
  }
  GdkDisplay* display = gdk_window_get_display(gw);
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  int tx = 0, ty = 0;
  Window child = None;
  gdk_x11_display_error_trap_push(display);
  const Bool found = XTranslateCoordinates(xdisplay, GDK_WINDOW_XID(gw),
                                           GDK_WINDOW_XID(gdk_screen_get_root_window(gdk_window_get_screen(gw))), 0,
                                           0, &tx, &ty, &child);
  if (gdk_x11_display_error_trap_pop(display) != 0 || !found) return false;
  const int scale = std::max(1, gdk_window_get_scale_factor(gw));
  *x = tx / scale;
  *y = ty / scale;
  return true;
}

}  // namespace

struct GtkBackend::Impl {
  std::thread::id thread = std::this_thread::get_id();
  win::DWORD threadId = win::GetCurrentThreadId();
  std::unordered_map<HWND, Native*> natives;

  std::mutex mutex;  // guards the cached values below, read from any thread
  win::SIZE screen{1920, 1080};
  RECT work{0, 0, 1920, 1040};
  std::string clipboard;
  int screenScale = 100;                   // of the primary monitor, for windows not shown yet
  std::unordered_map<HWND, int> scales;    // of each real window's monitor, percent

  // User-interface thread only.
  std::map<std::string, GdkCursor*> cursors;
  int cursorId = win::IDC_ARROW;
  Native* pointer = nullptr;  // the real window under the pointer
  bool clipped = false;
  RECT clip{};
  // The real window holding the display's pointer grab while a window of ours has the capture
  // (compared only: it may be gone), or null.
  GdkWindow* grab = nullptr;
  int fromDisplay = 0;  // > 0 while the core applies a change the display made
  // The window we last asked the display to focus, until it has the focus: a focus another of
  // ours gets meanwhile answers something older (the window manager's pick when a focused
  // dialog went) and does not take the activation from it.
  HWND focusAsked = nullptr;
  gint64 focusAskedSince = 0;
  LastPress lastPress;
  std::map<std::pair<HWND, win::UINT>, std::unique_ptr<Tray>> trays;
  gulong monitorsHandler = 0;
  gulong sizeHandler = 0;
  gulong windowManagerHandler = 0;
  // Input read from the display, for the core one piece at a time (WaitForEvents): the window
  // a piece goes to, and the capture and the messages it finds, are those its predecessors
  // left, as when the program keeps up with the display.
  std::deque<std::function<void()>> input;

  void Defer(std::function<void()> piece) { input.push_back(std::move(piece)); }
  bool InjectNext() {
    if (input.empty()) return false;
    const std::function<void()> piece = std::move(input.front());
    input.pop_front();
    piece();
    return true;
  }
  bool rootFiltered = false;  // OnRootEvent installed
  GdkDisplay* errorsLetGo = nullptr;  // the display whose errors nothing else traps are let go

  bool OnUiThread() const { return std::this_thread::get_id() == thread; }
  std::weak_ptr<Impl> self;
  std::weak_ptr<Impl> Self() const { return self; }

  // One of our windows has the keyboard, or the pointer rests on one that never takes it.
  bool AnyFocused() const {
    if (pointer && pointer->alive && pointer->noActivate) return true;
    for (auto& [h, n] : natives) {
      if (n->alive && gtk_window_is_active(GTK_WINDOW(n->window))) return true;
    }
    return false;
  }

  Native* Find(HWND hwnd) const {
    auto it = natives.find(hwnd);
    return it == natives.end() ? nullptr : it->second;
  }
  // A window manager keeps a window with its parent only when it manages that parent: a window
  // owned by one it leaves alone (a guide bubble of the order panel floating over the chart) is
  // transient for the first managed window among its owners, else it could be placed and stacked
  // apart from the window it belongs to, under it once that is raised. `owner` is a top-level one.
  Native* TransientParent(HWND owner, bool overlay) const {
    Native* parent = owner ? Find(owner) : nullptr;
    while (!overlay && parent && parent->overlay) {
      const HWND up = win::GetWindow(parent->hwnd, win::GW_OWNER);
      parent = up ? Find(win::GetAncestor(up, win::GA_ROOT)) : nullptr;
    }
    return parent;
  }

  GtkBackend* backend = nullptr;  // the backend holding this one

  // Takes n out of the lists: its real window is going, and nothing of ours may reach it again.
  void Forget(Native* n) {
    if (auto it = natives.find(n->hwnd); it != natives.end() && it->second == n) natives.erase(it);
    n->alive = false;
    // The grab ends with its window, which may be gone already (compared only).
    if (grab && std::none_of(natives.begin(), natives.end(),
                             [&](const auto& e) { return gtk_widget_get_window(e.second->area) == grab; }))
      grab = nullptr;
    if (pointer == n) pointer = nullptr;
    if (lastPress.target == n->hwnd) lastPress = LastPress{};
    if (n->im) gtk_im_context_set_client_window(n->im, nullptr);
  }
  // Another program destroyed n's real window (xdotool windowclose), and GTK ends the widget
  // with it. The window hears what a close from the desktop would tell it (a modal dialog ends);
  // a window that outlives the close gets a real window again.
  void Lost(Native* n) {
    const HWND hwnd = n->hwnd;
    const bool overlay = n->overlay;
    Forget(n);
    if (!win::IsWindow(hwnd)) return;
    // As the desktop's close: only a window on the screen that takes input (the owner of a
    // running modal dialog does not) hears it, and only one the trader closes as a window of its
    // own (a dialog, a page, the main window). A tool window is a panel of the window it belongs
    // to, made once and hidden by its own buttons (drawing tools, price alerts, a pop-out list),
    // and one outside the window manager (a menu, a tip, a floating panel) was never the desktop's
    // to close: closed, such a window would be gone for the session; it only comes back.
    const bool tool = (win::GetWindowLongPtr(hwnd, win::GWL_EXSTYLE) & win::WS_EX_TOOLWINDOW) != 0;
    if (!overlay && !tool && win::IsWindowVisible(hwnd) && win::IsWindowEnabled(hwnd))
      win::PostMessage(hwnd, win::WM_CLOSE, 0, 0);
    // Input waits for an empty queue: this comes once the close is handled.
    Defer([this, hwnd] {
      if (win::IsWindow(hwnd) && !Find(hwnd)) backend->Remake(hwnd);
    });
  }
  Native* RootOf(HWND hwnd) const {
    HWND root = win::GetAncestor(hwnd, win::GA_ROOT);
    return root ? Find(root) : nullptr;
  }

  // Reads the screen from the display (a round trip for the work area); answers whether the
  // work area changed.
  bool RefreshScreen() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return false;
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return false;
    GdkRectangle geometry, workarea;
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &workarea);
    const int scale = 100 * gdk_monitor_get_scale_factor(monitor);
    std::lock_guard<std::mutex> lock(mutex);
    screen = win::SIZE{geometry.x + geometry.width, geometry.y + geometry.height};
    const RECT before = work;
    work = RECT{workarea.x, workarea.y, workarea.x + workarea.width, workarea.y + workarea.height};
    screenScale = scale;
    return work != before;
  }
  // The desktop said its screen or work area changed: read again, and the program's windows
  // are told when the work area moved.
  void ScreenChanged() {
    if (RefreshScreen()) win::NotifyWorkAreaChanged();
  }
  // The root window's properties that hold the work area (the window manager's, GDK's own).
  std::vector<Atom> workAreaAtoms;

  // Without a window manager that tells when a frame is shown, GDK asks the display whether one
  // has come after every frame it draws (a round trip each time): frame sync is on only when one is.
  static void SyncFramesIfManaged(Native* n) {
    GdkWindow* gw = gtk_widget_get_window(n->window);
    if (!gw || !GDK_IS_X11_WINDOW(gw)) return;
    gdk_x11_window_set_frame_sync_enabled(
        gw, gdk_x11_screen_supports_net_wm_hint(gdk_window_get_screen(gw),
                                                gdk_atom_intern_static_string("_NET_WM_FRAME_DRAWN")));
  }

  void SetScale(HWND hwnd, int scale) {
    std::lock_guard<std::mutex> lock(mutex);
    if (scale > 0) scales[hwnd] = scale;
    else scales.erase(hwnd);
  }

  void QueueDraw(HWND hwnd, const RECT& client) {
    if (!win::IsWindow(hwnd)) return;
    Native* n = RootOf(hwnd);
    if (!n || !n->alive) return;
    POINT pts[2] = {{client.left, client.top}, {client.right, client.bottom}};
    if (hwnd != n->hwnd) win::MapWindowPoints(hwnd, n->hwnd, pts, 2);
    gtk_widget_queue_draw_area(n->area, pts[0].x, pts[0].y, std::max<LONG>(0, pts[1].x - pts[0].x),
                               std::max<LONG>(0, pts[1].y - pts[0].y));
  }
  void QueueDrawRootOf(HWND hwnd) {
    if (Native* n = RootOf(hwnd); n && n->alive) gtk_widget_queue_draw(n->area);
  }
  void QueueDrawAll() {
    for (auto& [h, n] : natives) gtk_widget_queue_draw(n->area);
  }

  void ApplyCursor() {
    Native* target = pointer;
    if (!target || !target->alive) return;
    GdkWindow* gw = gtk_widget_get_window(target->area);
    if (!gw) return;
    const std::string name = CursorName(cursorId);
    auto it = cursors.find(name);
    if (it == cursors.end()) {
      GdkCursor* c = gdk_cursor_new_from_name(gdk_window_get_display(gw), name.c_str());
      if (!c) c = gdk_cursor_new_from_name(gdk_window_get_display(gw), "default");
      it = cursors.emplace(name, c).first;
    }
    gdk_window_set_cursor(gw, it->second);
  }

  // Sends pointer input at a point of n's client area to the window under it.
  void SendPointer(Native* n, win::UINT msg, double x, double y, double rootX, double rootY, win::WPARAM keys,
                   int wheel = 0) {
    if (!n->alive || !win::IsWindow(n->hwnd)) return;
    RECT r;
    win::GetWindowRect(n->hwnd, &r);
    // While a move of ours is on its way, the display may still give the pointer relative to the
    // window's old place: a window following the pointer (a dragged tab's picture) would drift
    // off it. Where the pointer is on the screen holds then.
    const bool moving = n->pending;
    if (moving) {
      x = rootX - r.left;
      y = rootY - r.top;
    }
    const POINT at{static_cast<LONG>(std::floor(x)), static_cast<LONG>(std::floor(y))};
    const POINT screenPt{r.left + at.x, r.top + at.y};
    // Whether the display gave the pointer over this window itself, not beside it to a grab.
    GdkWindow* gw = gtk_widget_get_window(n->area);
    const bool over =
        !moving && gw && at.x >= 0 && at.y >= 0 && at.x < gdk_window_get_width(gw) && at.y < gdk_window_get_height(gw);
    const HWND hwnd = n->hwnd;
    Defer([hwnd, msg, screenPt, at, over, keys, wheel] {
      if (!win::IsWindow(hwnd) || (!win::GetCapture() && !win::IsWindowEnabled(hwnd))) return;
      RECT now;
      win::GetWindowRect(hwnd, &now);
      POINT point = screenPt;
      POINT client{point.x - now.left, point.y - now.top};
      // Outside the window (its grab outlasting a capture) the core finds the window under the point.
      bool inside = client.x >= 0 && client.y >= 0 && client.x < now.right - now.left && client.y < now.bottom - now.top;
      // Over the window, whose place in the core changed since (a passing state of the window
      // manager's, reported in between): the input is still the window's, at the same point of it.
      // Handed on at the old place's point, a click on a guide bubble reached the header tab there.
      if (over && !inside) {
        client = at;
        point = POINT{now.left + at.x, now.top + at.y};
        inside = client.x < now.right - now.left && client.y < now.bottom - now.top;
      }
      win::SendMouseInput(inside ? ChildAt(hwnd, client) : nullptr, msg, point, keys, wheel);
    });
  }

  // A disabled window (the owner of a modal dialog) takes no mouse input; a press brings the
  // dialog forward instead, as the user expects.
  bool Disabled(Native* n) const { return !win::IsWindowEnabled(n->hwnd); }
  // Raises the window (unless only those above it are asked for), then those the core keeps
  // above it (topmost ones, owned pop-ups), so the real stacking follows the core's without
  // touching the windows below.
  void RaiseWithThoseAbove(HWND hwnd, bool itself = true) {
    const auto tops = win::GetTopLevelWindows();
    auto self = std::find(tops.begin(), tops.end(), hwnd);
    if (self == tops.end()) return;
    for (auto it = std::make_reverse_iterator(itself ? self + 1 : self); it != tops.rend(); ++it) {
      Native* t = Find(*it);
      if (t && gtk_widget_get_visible(t->window)) gdk_window_raise(gtk_widget_get_window(t->window));
    }
  }
  // Our windows outside the window manager stand where the core keeps them: the display puts
  // one on top of everything when it is shown and leaves it there while the window manager stacks
  // its own windows beneath, so a dialog opened over a floating panel would lie under it. One owned
  // by a managed window goes just above that window's frame (under every window the manager stacks
  // over it: a dialog, the sign-in box after signing out), others just above the nearest window of
  // ours below it; topmost ones (menus, a dragged tab's picture, notices) above everything, as they
  // have no layer of their own.
  void RestackOverlays() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return;
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    const auto tops = win::GetTopLevelWindows();
    Window below = None;
    std::map<HWND, Window> overOwner;  // the last one stacked over each managed owner
    gdk_x11_display_error_trap_push(display);  // a window may go meanwhile
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
      Native* t = Find(*it);
      GdkWindow* gw = t && t->alive && gtk_widget_get_visible(t->window) ? gtk_widget_get_window(t->window) : nullptr;
      if (!gw || !GDK_IS_X11_WINDOW(gw)) continue;
      const Window xid = gdk_x11_window_get_xid(gw);
      if (!t->overlay) {
        below = FrameOf(x, xid);
        overOwner[*it] = below;
        continue;
      }
      if (win::GetWindowLongPtr(*it, win::GWL_EXSTYLE) & win::WS_EX_TOPMOST) {
        XRaiseWindow(x, xid);
        below = xid;
        continue;
      }
      const auto owned = overOwner.find(win::GetAncestor(*it, win::GA_ROOTOWNER));
      const Window sibling = owned != overOwner.end() ? owned->second : below;
      if (sibling != None) {
        XWindowChanges changes{};
        changes.sibling = sibling;
        changes.stack_mode = Above;
        XConfigureWindow(x, xid, CWSibling | CWStackMode, &changes);
      }
      if (owned != overOwner.end()) owned->second = xid;
      below = xid;
    }
    gdk_x11_display_error_trap_pop_ignored(display);
  }
  // The window manager restacks its windows by itself too (a raise it was asked for and does
  // later, a window filling the screen moved into a layer above the others): each time, our
  // windows outside it go back where the core keeps them, once the display is idle.
  bool restackQueued = false;
  void RestackOverlaysSoon() {
    if (restackQueued) return;
    restackQueued = true;
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          if (auto impl = static_cast<std::weak_ptr<Impl>*>(data)->lock()) {
            impl->restackQueued = false;
            impl->RestackOverlays();
          }
          return G_SOURCE_REMOVE;
        },
        new std::weak_ptr<Impl>(Self()), [](gpointer data) { delete static_cast<std::weak_ptr<Impl>*>(data); });
  }
  // The window of the screen's root holding a managed window (the window manager's frame), or
  // the window itself.
  static Window FrameOf(Display* x, Window w) {
    for (int depth = 0; depth < 8; ++depth) {
      Window root = None, parent = None, *children = nullptr;
      unsigned count = 0;
      if (!XQueryTree(x, w, &root, &parent, &children, &count)) return w;
      if (children) XFree(children);
      if (parent == root || parent == None) return w;
      w = parent;
    }
    return w;
  }
  void PresentPopupOf(Native* n, guint32 time) {
    HWND popup = win::GetLastActivePopup(n->hwnd);
    Native* p = popup && popup != n->hwnd ? Find(popup) : nullptr;
    if (p && p->alive && !p->noActivate && gtk_widget_get_visible(p->window)) Present(p, time);
  }
  void Present(Native* n, guint32 time) {
    if (!gtk_window_is_active(GTK_WINDOW(n->window))) {
      focusAsked = n->hwnd;
      focusAskedSince = g_get_monotonic_time();
    }
    gtk_window_present_with_time(GTK_WINDOW(n->window), time);
  }
  // Whether a focus the display gives this window is older than our last request for another.
  // A request the window manager does not follow holds for two seconds.
  bool FocusAskedElsewhere(HWND hwnd) {
    if (!focusAsked || focusAsked == hwnd) return false;
    Native* asked = Find(focusAsked);
    if (!asked || !asked->alive || !gtk_widget_get_visible(asked->window) ||
        gtk_window_is_active(GTK_WINDOW(asked->window)) ||
        g_get_monotonic_time() - focusAskedSince >= 2 * G_USEC_PER_SEC) {
      focusAsked = nullptr;
      return false;
    }
    return true;
  }
  // Whether the display's focus is in the window now, as the display answers it, not as read from
  // what it sent. A program that reads its events late (a loaded machine) reads focuses that have
  // moved on since: the window manager's pick for the owner of a dialog that went, or the
  // toolkit's own late answer to the window manager's ask for it, which moves the focus there
  // and back again. Taken for the trader's, such a focus deactivated, and closed, the pop-up
  // that had taken the focus back from its dialog.
  static bool HasDisplayFocusNow(Native* n) {
    GdkWindow* gw = gtk_widget_get_window(n->window);
    if (!gw || !GDK_IS_X11_WINDOW(gw)) return true;
    Display* x = GDK_WINDOW_XDISPLAY(gw);
    const Window own = GDK_WINDOW_XID(gw);
    Window focus = None;
    int revert = 0;
    XGetInputFocus(x, &focus, &revert);
    // The focus may rest on a window inside it (the toolkit's own focus window).
    for (int depth = 0; depth < 8 && focus != None && focus != PointerRoot; ++depth) {
      if (focus == own) return true;
      Window root = None, parent = None, *children = nullptr;
      unsigned count = 0;
      if (!XQueryTree(x, focus, &root, &parent, &children, &count)) return false;
      if (children) XFree(children);
      if (parent == root) return false;
      focus = parent;
    }
    return false;
  }
  // The display's time now: a window manager that keeps windows from stealing the focus takes
  // a request without a time as an old one, and leaves the window under the one it focused.
  static guint32 ServerTime(Native* n) {
    GdkWindow* gw = gtk_widget_get_window(n->window);
    return gw && GDK_IS_X11_WINDOW(gw) ? gdk_x11_get_server_time(gw) : GDK_CURRENT_TIME;
  }

  // Minimised windows leave the screen: iconified when a window manager can give them back
  // from its task bar, hidden otherwise.
  static bool WindowManagerIconifies(GtkWidget* w) {
    GdkScreen* screen = gtk_widget_get_screen(w);
    return GDK_IS_X11_SCREEN(screen) &&
           gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_WM_STATE_HIDDEN"));
  }
  void SyncIconic(Native* n) {
    const bool iconic = win::IsIconic(n->hwnd) != 0;
    if (iconic == n->iconic) return;
    n->iconic = iconic;
    GtkWindow* w = GTK_WINDOW(n->window);
    const bool wm = WindowManagerIconifies(n->window);
    if (iconic) {
      if (wm) gtk_window_iconify(w);
      else gtk_widget_hide(n->window);
    } else {
      if (wm) gtk_window_deiconify(w);
      else if (win::IsWindowVisible(n->hwnd)) gtk_widget_show_all(n->window);
    }
  }

  // The real window's geometry as the display reports it: the core follows every size and place
  // the display gives (its layout and paint with it), except an earlier state arriving while a
  // request of ours is on its way.
  void TakeFromDisplay(Native* n, const RECT& r) {
    if (n->pending) {
      if (SameRect(r, n->pendingRect)) {
        n->pending = false;  // granted: the core has it already
        return;
      }
      if (g_get_monotonic_time() - n->pendingSince < 2 * G_USEC_PER_SEC) return;
      n->pending = false;  // never granted: the display decided otherwise
    }
    if (SameRect(r, n->rect)) return;
    n->rect = r;
    ++fromDisplay;
    win::SetWindowPos(n->hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                      win::SWP_NOZORDER | win::SWP_NOACTIVATE);
    --fromDisplay;
  }
  // A request the display has not shown after a while: whatever it shows then is what holds.
  void SettleLater(HWND hwnd) {
    struct Pending {
      std::weak_ptr<Impl> impl;
      HWND hwnd;
    };
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, 2100,
        [](gpointer data) -> gboolean {
          auto* p = static_cast<Pending*>(data);
          auto impl = p->impl.lock();
          Native* m = impl ? impl->Find(p->hwnd) : nullptr;
          GdkWindow* gw = m && m->alive ? gtk_widget_get_window(m->window) : nullptr;
          if (gw && m->pending && g_get_monotonic_time() - m->pendingSince >= 2 * G_USEC_PER_SEC &&
              gtk_widget_get_visible(m->window)) {
            int x = 0, y = 0;
            if (OriginOnScreen(gw, &x, &y))
              impl->TakeFromDisplay(m, RECT{x, y, x + gdk_window_get_width(gw), y + gdk_window_get_height(gw)});
          }
          return G_SOURCE_REMOVE;
        },
        new Pending{Self(), hwnd}, [](gpointer data) { delete static_cast<Pending*>(data); });
  }

  // Every pointer event comes to the capture's real window, wherever the pointer is: also over
  // another window of ours, which would otherwise take it.
  // The core hands it on to the capture. A window that cannot be grabbed yet (not mapped) leaves
  // the grab where it is; its mapping takes it over.
  void Grab(HWND capture) {
    Native* n = win::IsWindow(capture) ? RootOf(capture) : nullptr;
    if (!n || !n->alive || !gtk_widget_get_visible(n->window)) return;
    GdkWindow* gw = gtk_widget_get_window(n->area);
    if (!gw || gw == grab || !gdk_window_is_viewable(gw)) return;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gw));
    if (seat && gdk_seat_grab(seat, gw, GDK_SEAT_CAPABILITY_ALL_POINTING, FALSE, nullptr, nullptr, nullptr, nullptr) ==
                    GDK_GRAB_SUCCESS)
      grab = gw;
  }
  void Ungrab() {
    if (!grab) return;
    grab = nullptr;
    GdkDisplay* display = gdk_display_get_default();
    if (GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr) gdk_seat_ungrab(seat);
  }
  // A capture let go while a button is still down is often taken again at once by another
  // window (a drag handed to its drag window): the grab waits for that, since a pointer ungrabbed
  // with the button down belongs to whatever lies under it.
  void UngrabUnlessTakenAgain() {
    const bool buttonDown = win::GetAsyncKeyState(win::VK_LBUTTON) < 0 || win::GetAsyncKeyState(win::VK_RBUTTON) < 0 ||
                            win::GetAsyncKeyState(win::VK_MBUTTON) < 0;
    if (!buttonDown) {
      Ungrab();
      return;
    }
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto impl = static_cast<std::weak_ptr<Impl>*>(data)->lock();
          if (impl && !win::GetCapture()) impl->Ungrab();
          return G_SOURCE_REMOVE;
        },
        new std::weak_ptr<Impl>(Self()), [](gpointer data) { delete static_cast<std::weak_ptr<Impl>*>(data); });
  }

  void KeepInClip(GdkDevice* device, Native* n, double x, double y) {
    if (!clipped || !device || !n->alive) return;
    RECT r;
    win::GetWindowRect(n->hwnd, &r);
    const int sx = r.left + static_cast<int>(std::floor(x));
    const int sy = r.top + static_cast<int>(std::floor(y));
    const int cx = std::clamp(sx, static_cast<int>(clip.left), static_cast<int>(clip.right) - 1);
    const int cy = std::clamp(sy, static_cast<int>(clip.top), static_cast<int>(clip.bottom) - 1);
    if (cx != sx || cy != sy) gdk_device_warp(device, gtk_widget_get_screen(n->window), cx, cy);
  }
};

// ---- signal handlers ------------------------------------------------------------------------
namespace {

// The shape of a picture's pixels inside r (in its pixels), from their alpha.
cairo_region_t* AlphaRegion(cairo_surface_t* s, const cairo_rectangle_int_t& r) {
  cairo_surface_t* part = cairo_surface_create_for_rectangle(s, r.x, r.y, r.width, r.height);
  cairo_region_t* region = gdk_cairo_region_create_from_surface(part);
  cairo_surface_destroy(part);
  cairo_region_translate(region, r.x, r.y);
  return region;
}

// Without a compositor a layered window cannot blend with what lies beneath: what its picture
// leaves transparent is cut out of the window instead, so no black stands in for it.
void ShapeFromAlpha(Native* n, const cairo_region_t* damaged) {
  kit::SHostWnd* host = FindHost(n->hwnd);
  kit::GfxRenderTarget* buffer = host ? host->GetBackBuffer() : nullptr;
  if (!buffer || buffer->Surface().IsNull()) return;
  cairo_surface_t* s = buffer->Surface().Native();
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  cairo_region_t* region = nullptr;
  if (n->shape && w == n->shapeWidth && h == n->shapeHeight) {
    // Outside what is drawn now the picture is what the shape was taken from: only the drawn
    // part is read again (a pulsing dot would otherwise rescan the whole bubble every frame).
    const double k = buffer->GetScale() / 100.0;
    cairo_rectangle_int_t e;
    cairo_region_get_extents(damaged, &e);
    const int x0 = std::clamp(static_cast<int>(std::floor(e.x * k)), 0, w);
    const int y0 = std::clamp(static_cast<int>(std::floor(e.y * k)), 0, h);
    const int x1 = std::clamp(static_cast<int>(std::ceil((e.x + e.width) * k)), 0, w);
    const int y1 = std::clamp(static_cast<int>(std::ceil((e.y + e.height) * k)), 0, h);
    region = cairo_region_copy(n->shape);
    if (x1 > x0 && y1 > y0) {
      const cairo_rectangle_int_t drawn{x0, y0, x1 - x0, y1 - y0};
      cairo_region_subtract_rectangle(region, &drawn);
      cairo_region_t* part = AlphaRegion(s, drawn);
      cairo_region_union(region, part);
      cairo_region_destroy(part);
    }
  } else {
    region = gdk_cairo_region_create_from_surface(s);
  }
  n->shapeWidth = w;
  n->shapeHeight = h;
  if (n->shape && cairo_region_equal(n->shape, region)) {
    cairo_region_destroy(region);
    return;
  }
  if (n->shape) cairo_region_destroy(n->shape);
  n->shape = region;
  // Set on the X window itself: asked through the toolkit during a draw, the shape never reaches
  // the server.
  GdkWindow* gw = gtk_widget_get_window(n->window);
  if (!gw) return;
  std::vector<XRectangle> rects(static_cast<size_t>(cairo_region_num_rectangles(region)));
  for (size_t i = 0; i < rects.size(); ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(region, static_cast<int>(i), &r);
    rects[i] = XRectangle{static_cast<short>(r.x), static_cast<short>(r.y), static_cast<unsigned short>(r.width),
                          static_cast<unsigned short>(r.height)};
  }
  XShapeCombineRectangles(GDK_WINDOW_XDISPLAY(gw), GDK_WINDOW_XID(gw), ShapeBounding, 0, 0, rects.data(),
                          static_cast<int>(rects.size()), ShapeSet, YXBanded);
}

gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer data) {
  auto* n = static_cast<Native*>(data);
  if (!n->alive || !win::IsWindow(n->hwnd)) return TRUE;
  PaintPending(n->hwnd);
  if (!n->alive || !win::IsWindow(n->hwnd)) return TRUE;  // a paint may end the window
  // What the display asks for: the parts damaged since the last draw.
  cairo_region_t* damaged = cairo_region_create();
  auto add = [&](double x0, double y0, double x1, double y1) {
    const int x = static_cast<int>(std::floor(x0)), y = static_cast<int>(std::floor(y0));
    const cairo_rectangle_int_t r{x, y, static_cast<int>(std::ceil(x1)) - x, static_cast<int>(std::ceil(y1)) - y};
    cairo_region_union_rectangle(damaged, &r);
  };
  cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr);
  if (clip && clip->status == CAIRO_STATUS_SUCCESS) {
    for (int i = 0; i < clip->num_rectangles; ++i) {
      const cairo_rectangle_t& c = clip->rectangles[i];
      add(c.x, c.y, c.x + c.width, c.y + c.height);
    }
  } else {  // a clip of other shapes: its bounds
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    add(x0, y0, x1, y1);
  }
  if (clip) cairo_rectangle_list_destroy(clip);
  if (n->shaped) {
    ShapeFromAlpha(n, damaged);
    // The half-transparent edges the shape keeps stand on the theme's background, not on the
    // toolkit's light window colour (a pale fringe in a dark theme).
    const kit::COLORREF bg = kit::SApplication::Get().GetNamedColor("defBkgnd").value_or(kit::RGBA(255, 255, 255));
    cairo_set_source_rgb(cr, kit::GetRValue(bg) / 255.0, kit::GetGValue(bg) / 255.0, kit::GetBValue(bg) / 255.0);
    cairo_paint(cr);
  }
  if (n->layered) cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  for (int i = 0, count = cairo_region_num_rectangles(damaged); i < count; ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(damaged, i, &r);
    n->drawnPixels += static_cast<long long>(r.width) * r.height;
  }
  n->composedPixels += DrawTree(cr, n->hwnd, POINT{0, 0}, damaged, true);
  cairo_region_destroy(damaged);
  ++n->draws;
  return TRUE;
}

gboolean OnMotion(GtkWidget*, GdkEventMotion* e, gpointer data) {
  auto* n = static_cast<Native*>(data);
  GtkBackend::Impl* impl = n->impl;
  if (!n->alive) return TRUE;
  if (impl->pointer != n) {
    impl->pointer = n;
    impl->ApplyCursor();
  }
  impl->KeepInClip(e->device, n, e->x, e->y);
  impl->SendPointer(n, win::WM_MOUSEMOVE, e->x, e->y, e->x_root, e->y_root, KeysFromState(e->state));
  return TRUE;
}

gboolean OnButton(GtkWidget*, GdkEventButton* e, gpointer data) {
  auto* n = static_cast<Native*>(data);
  GtkBackend::Impl* impl = n->impl;
  if (!n->alive) return TRUE;
  // Double clicks are told apart here, as the core expects: down, up, double, up.
  if (e->type != GDK_BUTTON_PRESS && e->type != GDK_BUTTON_RELEASE) return TRUE;
  const bool press = e->type == GDK_BUTTON_PRESS;
  win::UINT down, up, dbl;
  win::WPARAM bit;
  switch (e->button) {
    case 1: down = win::WM_LBUTTONDOWN, up = win::WM_LBUTTONUP, dbl = win::WM_LBUTTONDBLCLK, bit = win::MK_LBUTTON; break;
    case 2: down = win::WM_MBUTTONDOWN, up = win::WM_MBUTTONUP, dbl = win::WM_MBUTTONDBLCLK, bit = win::MK_MBUTTON; break;
    case 3: down = win::WM_RBUTTONDOWN, up = win::WM_RBUTTONUP, dbl = win::WM_RBUTTONDBLCLK, bit = win::MK_RBUTTON; break;
    default: return TRUE;
  }
  win::WPARAM keys = KeysFromState(e->state);
  keys = press ? (keys | bit) : (keys & ~bit);
  win::UINT msg = press ? down : up;
  if (press && !win::GetCapture() && impl->Disabled(n)) {
    impl->PresentPopupOf(n, e->time);
    return TRUE;
  }
  if (press) {
    // The keyboard follows the click (on a display without a window manager it would stay
    // wherever the pointer happens to be).
    if (!n->noActivate && !n->overlay) {
      impl->Present(n, e->time);
      // Without a window manager nothing keeps its owned pop-ups (a floating panel) over it.
      impl->RaiseWithThoseAbove(n->hwnd);
      impl->RestackOverlays();
    }
    gint doubleTime = 400, doubleDistance = 5;
    g_object_get(gtk_settings_get_for_screen(gtk_widget_get_screen(n->window)), "gtk-double-click-time", &doubleTime,
                 "gtk-double-click-distance", &doubleDistance, nullptr);
    RECT r;
    win::GetWindowRect(n->hwnd, &r);
    const HWND target = ChildAt(n->hwnd, POINT{static_cast<LONG>(e->x), static_cast<LONG>(e->y)});
    LastPress& last = impl->lastPress;
    const bool isDouble = !last.wasDouble && last.button == e->button && last.target == target &&
                          e->time - last.time <= static_cast<guint32>(doubleTime) &&
                          std::fabs(e->x_root - last.x) <= doubleDistance && std::fabs(e->y_root - last.y) <= doubleDistance;
    last = LastPress{e->button, e->time, e->x_root, e->y_root, target, isDouble};
    if (isDouble) msg = dbl;
  }
  impl->SendPointer(n, msg, e->x, e->y, e->x_root, e->y_root, keys);
  return TRUE;
}

// The capture's window is on the screen now: the grab can be given to it.
gboolean OnMapped(GtkWidget*, GdkEvent*, gpointer data) {
  auto* n = static_cast<Native*>(data);
  const HWND capture = win::GetCapture();
  if (n->alive && capture && n->impl->RootOf(capture) == n) n->impl->Grab(capture);
  // A window made again for one another program destroyed comes up on top: what the core keeps
  // above it (its modal dialog) goes back over it.
  if (n->alive && n->remade) {
    n->remade = false;
    n->impl->RaiseWithThoseAbove(n->hwnd, false);
  }
  // A window manager stacks a window it maps over its own ones only.
  if (n->alive) n->impl->RestackOverlays();
  return FALSE;
}

// The display ended the grab itself (its window went off the screen, another program grabbed).
gboolean OnGrabBroken(GtkWidget* widget, GdkEventGrabBroken*, gpointer data) {
  auto* n = static_cast<Native*>(data);
  if (n->impl->grab == gtk_widget_get_window(widget)) n->impl->grab = nullptr;
  return FALSE;
}

gboolean OnScroll(GtkWidget*, GdkEventScroll* e, gpointer data) {
  auto* n = static_cast<Native*>(data);
  if (!n->alive) return TRUE;
  win::UINT msg = win::WM_MOUSEWHEEL;
  int delta = 0;
  switch (e->direction) {
    case GDK_SCROLL_UP: delta = win::WHEEL_DELTA; break;
    case GDK_SCROLL_DOWN: delta = -win::WHEEL_DELTA; break;
    case GDK_SCROLL_LEFT: msg = win::WM_MOUSEHWHEEL, delta = -win::WHEEL_DELTA; break;
    case GDK_SCROLL_RIGHT: msg = win::WM_MOUSEHWHEEL, delta = win::WHEEL_DELTA; break;
    default: return TRUE;
  }
  n->impl->SendPointer(n, msg, e->x, e->y, e->x_root, e->y_root, KeysFromState(e->state), delta);
  return TRUE;
}

gboolean OnCrossing(GtkWidget*, GdkEventCrossing* e, gpointer data) {
  auto* n = static_cast<Native*>(data);
  GtkBackend::Impl* impl = n->impl;
  if (!n->alive || e->mode != GDK_CROSSING_NORMAL) return FALSE;
  if (e->type == GDK_ENTER_NOTIFY) {
    impl->pointer = n;
    impl->ApplyCursor();
  } else if (e->detail != GDK_NOTIFY_INFERIOR) {
    if (impl->pointer == n) impl->pointer = nullptr;
    // A captured drag keeps its window; otherwise the pointer is over no window of ours.
    impl->Defer([] {
      if (!win::GetCapture()) win::SendMouseLeave();
    });
  }
  return FALSE;
}

void OnCommit(GtkIMContext*, gchar* text, gpointer data) {
  auto* n = static_cast<Native*>(data);
  if (!n->alive || !text) return;
  std::u32string chars;
  for (const gchar* p = text; *p; p = g_utf8_next_char(p)) chars.push_back(g_utf8_get_char(p));
  if (n->inFilter) {
    n->committed += chars;  // the key handler decides how it reaches the window
  } else {
    n->impl->Defer([chars] {
      for (char32_t ch : chars) win::SendCharInput(static_cast<win::UINT>(ch));
    });
  }
}

gboolean OnKey(GtkWidget*, GdkEventKey* e, gpointer data) {
  auto* n = static_cast<Native*>(data);
  if (!n->alive) return TRUE;
  const bool press = e->type == GDK_KEY_PRESS;
  // The key's code does not depend on Shift; the keypad keeps what Num Lock made of it.
  guint keysym = e->keyval;
  const bool keypad = e->keyval >= GDK_KEY_KP_Space && e->keyval <= GDK_KEY_KP_9;
  if (!keypad) {
    guint base = 0;
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(e->window));
    if (gdk_keymap_translate_keyboard_state(keymap, e->hardware_keycode, static_cast<GdkModifierType>(0), e->group, &base,
                                            nullptr, nullptr, nullptr))
      keysym = base;
  }
  const KeyInfo key = KeyFromKeysym(keysym);
  const bool shift = (e->state & GDK_SHIFT_MASK) != 0;
  const bool ctrl = (e->state & GDK_CONTROL_MASK) != 0;
  const bool alt = (e->state & GDK_MOD1_MASK) != 0 || (key.vk == win::VK_MENU && press);
  const win::UINT scan = (e->hardware_keycode - 8) & 0xFF;
  const bool sys = (alt && !ctrl) || key.vk == win::VK_F10;

  n->committed.clear();
  n->inFilter = true;
  const bool consumed = n->im && gtk_im_context_filter_keypress(n->im, e);
  n->inFilter = false;
  if (!n->alive) return TRUE;
  const std::u32string text = std::move(n->committed);
  n->committed.clear();

  n->impl->Defer([key, press, sys, shift, ctrl, scan, consumed, text] {
    if (!press) {
      if (key.vk) win::SendKeyInput(sys ? win::WM_SYSKEYUP : win::WM_KEYUP, key.vk, 1, scan, key.extended);
      return;
    }
    const win::UINT msg = sys ? win::WM_SYSKEYDOWN : win::WM_KEYDOWN;
    if (!text.empty()) {
      // The core's TranslateMessage makes a character of some keys; the input method's text
      // goes as it is only where that would not give the same character.
      const unsigned translated = key.vk ? TranslatedChar(key.vk, shift, ctrl) : 0;
      if (text.size() == 1 && translated != 0 && text[0] == translated) {
        win::SendKeyInput(msg, key.vk, 1, scan, key.extended);
      } else {
        win::SendKeyInput(msg, key.vk && !translated ? key.vk : win::VK_PROCESSKEY, 1, scan, key.extended);
        for (char32_t ch : text) win::SendCharInput(static_cast<win::UINT>(ch));
      }
    } else if (consumed) {
      win::SendKeyInput(msg, win::VK_PROCESSKEY, 1, scan, key.extended);  // composing
    } else if (key.vk) {
      win::SendKeyInput(msg, key.vk, 1, scan, key.extended);
    }
  });
  return TRUE;
}

gboolean OnFocus(GtkWidget*, GdkEventFocus* e, gpointer data) {
  auto* n = static_cast<Native*>(data);
  if (!n->alive || !win::IsWindow(n->hwnd)) return FALSE;
  GtkBackend::Impl* impl = n->impl;
  if (e->in) {
    if (n->im) gtk_im_context_focus_in(n->im);
    if (!n->noActivate && win::GetActiveWindow() != n->hwnd && win::IsWindowEnabled(n->hwnd) &&
        !impl->FocusAskedElsewhere(n->hwnd) && GtkBackend::Impl::HasDisplayFocusNow(n)) {
      ++impl->fromDisplay;
      win::SetActiveWindow(n->hwnd);
      --impl->fromDisplay;
    }
    if (impl->focusAsked == n->hwnd) impl->focusAsked = nullptr;
    // The window manager raises the window it focuses, also over our topmost pop-ups.
    if (!n->overlay) impl->RestackOverlays();
  } else {
    if (n->im) gtk_im_context_focus_out(n->im);
    // Decided a moment later: the focus may be moving to another window of ours (its focus-in
    // activates it) or, on a display without a window manager, follow the pointer onto one
    // of our pop-ups that never take activation.
    struct Pending {
      std::weak_ptr<GtkBackend::Impl> impl;
      HWND hwnd;
      bool fromNoActivate;
    };
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, 50,
        [](gpointer data) -> gboolean {
          auto* p = static_cast<Pending*>(data);
          auto impl = p->impl.lock();
          // The window losing the focus loses the activation; when the focus rested on a
          // no-activate pop-up in between, the active window does.
          const HWND active = win::GetActiveWindow();
          if (impl && active && (active == p->hwnd || p->fromNoActivate) && !impl->AnyFocused()) {
            ++impl->fromDisplay;
            win::SetActiveWindow(nullptr);
            --impl->fromDisplay;
          }
          return G_SOURCE_REMOVE;
        },
        new Pending{impl->Self(), n->hwnd, n->noActivate}, [](gpointer data) { delete static_cast<Pending*>(data); });
  }
  return FALSE;
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* n = static_cast<Native*>(data);
  // A disabled window (the owner of a running modal dialog) cannot be closed by the user.
  if (n->alive && win::IsWindow(n->hwnd) && win::IsWindowEnabled(n->hwnd))
    win::PostMessage(n->hwnd, win::WM_CLOSE, 0, 0);
  return TRUE;  // the window goes when the core destroys it
}

gboolean OnConfigure(GtkWidget* widget, GdkEventConfigure* e, gpointer data) {
  auto* n = static_cast<Native*>(data);
  if (!n->alive || !win::IsWindow(n->hwnd)) return FALSE;
  GdkWindow* gw = gtk_widget_get_window(widget);
  if (!gw) return FALSE;
  int x = 0, y = 0;
  if (OriginOnScreen(gw, &x, &y)) n->impl->TakeFromDisplay(n, RECT{x, y, x + e->width, y + e->height});
  return FALSE;
}

gboolean OnTrayButton(GtkStatusIcon*, GdkEventButton* e, gpointer data) {
  auto* t = static_cast<Tray*>(data);
  if (!win::IsWindow(t->hwnd) || !t->callback) return TRUE;
  if (e->type != GDK_BUTTON_PRESS && e->type != GDK_BUTTON_RELEASE) return TRUE;
  const bool press = e->type == GDK_BUTTON_PRESS;
  win::UINT msg = 0;
  switch (e->button) {
    case 1: msg = press ? win::WM_LBUTTONDOWN : win::WM_LBUTTONUP; break;
    case 2: msg = press ? win::WM_MBUTTONDOWN : win::WM_MBUTTONUP; break;
    case 3: msg = press ? win::WM_RBUTTONDOWN : win::WM_RBUTTONUP; break;
    default: return TRUE;
  }
  if (press) {
    gint doubleTime = 400;
    g_object_get(gtk_settings_get_default(), "gtk-double-click-time", &doubleTime,
                 nullptr);
    LastPress& last = t->lastPress;
    const bool isDouble = !last.wasDouble && last.button == e->button &&
                          e->time - last.time <= static_cast<guint32>(doubleTime);
    last = LastPress{e->button, e->time, e->x_root, e->y_root, nullptr, isDouble};
    if (isDouble) msg += win::WM_LBUTTONDBLCLK - win::WM_LBUTTONDOWN;
  }
  // The program opens its menu at the cursor: the core learns where the click was.
  win::SetCursorPos(static_cast<int>(e->x_root), static_cast<int>(e->y_root));
  win::PostMessage(t->hwnd, t->callback, t->id, static_cast<win::LPARAM>(msg));
  return TRUE;
}

GdkPixbuf* PixbufFromArgb(int w, int h, const std::vector<uint32_t>& argb) {
  if (w <= 0 || h <= 0 || argb.size() < static_cast<size_t>(w) * h) return nullptr;
  GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, w, h);
  if (!pb) return nullptr;
  guchar* px = gdk_pixbuf_get_pixels(pb);
  const int stride = gdk_pixbuf_get_rowstride(pb);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t v = argb[static_cast<size_t>(y) * w + x];
      const unsigned a = v >> 24;
      guchar* p = px + static_cast<size_t>(y) * stride + x * 4;
      for (int c = 0; c < 3; ++c) {
        const unsigned premul = (v >> (16 - 8 * c)) & 0xFF;
        p[c] = static_cast<guchar>(a ? std::min(255u, (premul * 255 + a / 2) / a) : 0);
      }
      p[3] = static_cast<guchar>(a);
    }
  }
  return pb;
}

gboolean OnWindowState(GtkWidget* widget, GdkEventWindowState* e, gpointer data) {
  auto* n = static_cast<Native*>(data);
  if (!n->alive || !win::IsWindow(n->hwnd) || !(e->changed_mask & GDK_WINDOW_STATE_ICONIFIED)) return FALSE;
  const bool iconified = (e->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  if (iconified == (win::IsIconic(n->hwnd) != 0)) return FALSE;
  // Without a window manager GDK takes any unmap it did not ask for as a minimise, also the one
  // that comes first when another program destroys the window: that window is closed, not minimised.
  int x = 0, y = 0;
  GdkWindow* gw = gtk_widget_get_window(widget);
  if (iconified && (!gw || !OriginOnScreen(gw, &x, &y))) return FALSE;
  // The user minimised or restored the window through the desktop: the window hears it as the
  // system command it is (what it hides while minimised comes back on SC_RESTORE), and the
  // default handling shows it so; a window that keeps the command to itself is shown so here.
  n->iconic = iconified;
  const HWND hwnd = n->hwnd;
  auto* impl = n->impl;  // the handler may end the window, and `n` with it
  ++impl->fromDisplay;
  win::SendMessage(hwnd, win::WM_SYSCOMMAND, iconified ? win::SC_MINIMIZE : win::SC_RESTORE, 0);
  if (win::IsWindow(hwnd) && iconified != (win::IsIconic(hwnd) != 0))
    win::ShowWindow(hwnd, iconified ? win::SW_MINIMIZE : win::SW_RESTORE);
  --impl->fromDisplay;
  return FALSE;
}

// The window manager keeps a user's resize to the window's smallest size.
void ApplyMinSize(Native* n, win::SIZE size) {
  GdkGeometry geometry{};
  geometry.min_width = std::max<int>(1, size.cx);
  geometry.min_height = std::max<int>(1, size.cy);
  gtk_window_set_geometry_hints(GTK_WINDOW(n->window), nullptr, &geometry, GDK_HINT_MIN_SIZE);
}

// GTK ends the widget of a real window that the core did not destroy: another program
// destroyed it.
void OnWidgetDestroy(GtkWidget*, gpointer data) {
  auto* n = static_cast<Native*>(data);
  if (n->alive) n->impl->Lost(n);
}

void FreeNative(gpointer data) {
  auto* n = static_cast<Native*>(data);
  if (n->im) g_object_unref(n->im);
  if (n->shape) cairo_region_destroy(n->shape);
  delete n;
}

void OnScreenChanged(GdkScreen*, gpointer data) { static_cast<GtkBackend::Impl*>(data)->ScreenChanged(); }

void OnWindowManagerChanged(GdkScreen*, gpointer data) {
  for (auto& [h, n] : static_cast<GtkBackend::Impl*>(data)->natives)
    if (n->alive) GtkBackend::Impl::SyncFramesIfManaged(n);
}

// A managed window of the screen (a window manager's frame) changed place, size or stacking.
// Our windows outside the manager report with override-redirect set and are left alone, so
// re-placing them does not come back here. Or a property of the root that holds the work area
// changed: a panel came, went or moved, or the window manager started.
GdkFilterReturn OnRootEvent(GdkXEvent* xevent, GdkEvent*, gpointer data) {
  const XEvent* e = static_cast<const XEvent*>(xevent);
  auto* impl = static_cast<GtkBackend::Impl*>(data);
  if (e->type == ConfigureNotify && !e->xconfigure.override_redirect &&
      e->xconfigure.event == DefaultRootWindow(e->xconfigure.display))
    impl->RestackOverlaysSoon();
  if (e->type == PropertyNotify && e->xproperty.window == DefaultRootWindow(e->xproperty.display) &&
      std::find(impl->workAreaAtoms.begin(), impl->workAreaAtoms.end(), e->xproperty.atom) != impl->workAreaAtoms.end())
    impl->ScreenChanged();
  return GDK_FILTER_CONTINUE;
}

void InvalidateTree(HWND hwnd) {
  win::InvalidateRect(hwnd, nullptr, FALSE);
  for (HWND child : win::GetChildWindows(hwnd)) InvalidateTree(child);
}

// The window went to a monitor of another scale: its hosts take it at their next paint.
void OnScaleFactor(GObject*, GParamSpec*, gpointer data) {
  auto* n = static_cast<Native*>(data);
  if (!n->alive || !win::IsWindow(n->hwnd)) return;
  n->impl->SetScale(n->hwnd, 100 * gtk_widget_get_scale_factor(n->window));
  InvalidateTree(n->hwnd);
}

}  // namespace

// ---- backend ----------------------------------------------------------------------------------

GtkBackend::GtkBackend() : impl_(std::make_shared<Impl>()) {
  impl_->self = impl_;
  impl_->backend = this;
  impl_->RefreshScreen();
  if (GdkScreen* screen = gdk_screen_get_default()) {
    impl_->monitorsHandler = g_signal_connect(screen, "monitors-changed", G_CALLBACK(OnScreenChanged), impl_.get());
    impl_->sizeHandler = g_signal_connect(screen, "size-changed", G_CALLBACK(OnScreenChanged), impl_.get());
  }
  if (GdkScreen* screen = gdk_screen_get_default(); screen && GDK_IS_X11_SCREEN(screen))
    impl_->windowManagerHandler =
        g_signal_connect(screen, "window-manager-changed", G_CALLBACK(OnWindowManagerChanged), impl_.get());
  // The root's children changing: added to what the root already reports to us.
  GdkDisplay* display = gdk_display_get_default();
  if (display && GDK_IS_X11_DISPLAY(display)) {
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    const Window root = DefaultRootWindow(x);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(x, root, &attributes))
      XSelectInput(x, root, attributes.your_event_mask | SubstructureNotifyMask | PropertyChangeMask);
    const std::string own = "_GTK_WORKAREAS_D" + std::to_string(DefaultScreen(x));
    impl_->workAreaAtoms = {XInternAtom(x, "_NET_WORKAREA", False), XInternAtom(x, own.c_str(), False)};
    gdk_window_add_filter(nullptr, OnRootEvent, impl_.get());
    impl_->rootFiltered = true;
    // Another program may destroy a window of ours at any moment: what is asked of it until the
    // display tells us (a move, a paint, the toolkit's own requests) answers with an error, for
    // which the display's default handling ends the program. Such errors are let go; a trap of
    // a call's own still takes the errors of its requests.
    gdk_x11_display_error_trap_push(display);
    impl_->errorsLetGo = display;
  }
}

GtkBackend::~GtkBackend() {
  if (impl_->rootFiltered) gdk_window_remove_filter(nullptr, OnRootEvent, impl_.get());
  for (auto& [key, t] : impl_->trays) g_object_unref(t->icon);
  impl_->trays.clear();
  for (auto& [h, n] : impl_->natives) {
    n->alive = false;
    gtk_widget_destroy(n->window);
  }
  impl_->natives.clear();
  if (GdkScreen* screen = gdk_screen_get_default()) {
    if (impl_->monitorsHandler) g_signal_handler_disconnect(screen, impl_->monitorsHandler);
    if (impl_->sizeHandler) g_signal_handler_disconnect(screen, impl_->sizeHandler);
    if (impl_->windowManagerHandler) g_signal_handler_disconnect(screen, impl_->windowManagerHandler);
  }
  for (auto& [name, c] : impl_->cursors) {
    if (c) g_object_unref(c);
  }
  if (impl_->errorsLetGo) gdk_x11_display_error_trap_pop_ignored(impl_->errorsLetGo);
}

void* GtkBackend::DisplayWindowOf(HWND hwnd, POINT* clientOrigin) const {
  if (!impl_->OnUiThread() || !win::IsWindow(hwnd)) return nullptr;
  Native* n = impl_->RootOf(hwnd);
  GdkWindow* gw = n && n->alive ? gtk_widget_get_window(n->window) : nullptr;
  if (!gw) return nullptr;
  POINT origin{0, 0};
  if (hwnd != n->hwnd) win::MapWindowPoints(hwnd, n->hwnd, &origin, 1);
  if (clientOrigin) *clientOrigin = origin;
  return gw;
}

void GtkBackend::OnCreate(HWND hwnd) {
  if (!impl_->OnUiThread()) return;
  const auto style = static_cast<win::DWORD>(win::GetWindowLongPtr(hwnd, win::GWL_STYLE));
  const auto exStyle = static_cast<win::DWORD>(win::GetWindowLongPtr(hwnd, win::GWL_EXSTYLE));
  if ((style & win::WS_CHILD) || IsMessageOnly(hwnd)) return;

  auto* n = new Native;
  n->impl = impl_.get();
  n->hwnd = hwnd;
  n->noActivate = (exStyle & win::WS_EX_NOACTIVATE) != 0;
  HWND owner = win::GetWindow(hwnd, win::GW_OWNER);
  // A window owned by a child window belongs to that child's top-level window, as on the
  // platform the program was written for.
  if (owner) owner = win::GetAncestor(owner, win::GA_ROOT);
  // Pop-ups that never take the activation (tips, notices, drop marks) and owned topmost tool
  // pop-ups (menus, drop-down lists) are placed exactly where the program puts them, outside
  // the window manager; their keys come through the focused window of ours. Everything else
  // is a managed window without a frame (the kit draws its own captions).
  const bool overlay = (style & win::WS_POPUP) &&
                       ((exStyle & (win::WS_EX_NOACTIVATE | win::WS_EX_TRANSPARENT)) ||
                        (owner && (exStyle & win::WS_EX_TOOLWINDOW) && (exStyle & win::WS_EX_TOPMOST)));
  n->overlay = overlay;
  n->window = gtk_window_new(overlay ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
  GtkWindow* w = GTK_WINDOW(n->window);
  g_object_set_data_full(G_OBJECT(n->window), "dravik-native", n, FreeNative);
  gtk_window_set_decorated(w, FALSE);
  gtk_window_set_title(w, win::GetWindowText(hwnd).c_str());
  if (exStyle & win::WS_EX_TOOLWINDOW) gtk_window_set_type_hint(w, GDK_WINDOW_TYPE_HINT_UTILITY);
  if (exStyle & win::WS_EX_TOPMOST) gtk_window_set_keep_above(w, TRUE);
  if (n->noActivate) {
    gtk_window_set_accept_focus(w, FALSE);
    gtk_window_set_focus_on_map(w, FALSE);
  }
  if (Native* parent = impl_->TransientParent(owner, overlay))
    gtk_window_set_transient_for(w, GTK_WINDOW(parent->window));
  if ((owner && !(exStyle & win::WS_EX_APPWINDOW)) || (exStyle & win::WS_EX_TOOLWINDOW)) {
    gtk_window_set_skip_taskbar_hint(w, TRUE);
    gtk_window_set_skip_pager_hint(w, TRUE);
  }
  if (exStyle & win::WS_EX_LAYERED) {
    GdkScreen* screen = gtk_widget_get_screen(n->window);
    GdkVisual* visual = gdk_screen_get_rgba_visual(screen);
    if (visual && gdk_screen_is_composited(screen)) {
      gtk_widget_set_visual(n->window, visual);
      gtk_widget_set_app_paintable(n->window, TRUE);
      n->layered = true;
    } else {
      n->shaped = true;
    }
  }

  n->area = gtk_drawing_area_new();
  gtk_widget_add_events(n->area, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                     GDK_SCROLL_MASK | GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
  gtk_container_add(GTK_CONTAINER(n->window), n->area);
  g_signal_connect(n->area, "draw", G_CALLBACK(OnDraw), n);
  g_signal_connect(n->area, "motion-notify-event", G_CALLBACK(OnMotion), n);
  g_signal_connect(n->area, "button-press-event", G_CALLBACK(OnButton), n);
  g_signal_connect(n->area, "button-release-event", G_CALLBACK(OnButton), n);
  g_signal_connect(n->area, "scroll-event", G_CALLBACK(OnScroll), n);
  g_signal_connect(n->area, "grab-broken-event", G_CALLBACK(OnGrabBroken), n);
  g_signal_connect(n->window, "map-event", G_CALLBACK(OnMapped), n);
  g_signal_connect(n->area, "enter-notify-event", G_CALLBACK(OnCrossing), n);
  g_signal_connect(n->area, "leave-notify-event", G_CALLBACK(OnCrossing), n);
  g_signal_connect(n->window, "key-press-event", G_CALLBACK(OnKey), n);
  g_signal_connect(n->window, "key-release-event", G_CALLBACK(OnKey), n);
  g_signal_connect(n->window, "focus-in-event", G_CALLBACK(OnFocus), n);
  g_signal_connect(n->window, "focus-out-event", G_CALLBACK(OnFocus), n);
  g_signal_connect(n->window, "delete-event", G_CALLBACK(OnDelete), n);
  g_signal_connect(n->window, "configure-event", G_CALLBACK(OnConfigure), n);
  g_signal_connect(n->window, "window-state-event", G_CALLBACK(OnWindowState), n);
  g_signal_connect(n->window, "destroy", G_CALLBACK(OnWidgetDestroy), n);

  n->im = gtk_im_multicontext_new();
  g_signal_connect(n->im, "commit", G_CALLBACK(OnCommit), n);
  gtk_widget_realize(n->window);
  Impl::SyncFramesIfManaged(n);
  gtk_im_context_set_client_window(n->im, gtk_widget_get_window(n->window));
  impl_->SetScale(hwnd, 100 * gtk_widget_get_scale_factor(n->window));
  g_signal_connect(n->window, "notify::scale-factor", G_CALLBACK(OnScaleFactor), n);

  RECT r;
  win::GetWindowRect(hwnd, &r);
  n->rect = r;
  if (const win::SIZE min = win::GetWindowMinSize(hwnd); min.cx > 0 || min.cy > 0) ApplyMinSize(n, min);
  gtk_window_move(w, r.left, r.top);
  gtk_window_resize(w, std::max<LONG>(1, r.right - r.left), std::max<LONG>(1, r.bottom - r.top));
  impl_->natives[hwnd] = n;
}

void GtkBackend::OnDestroy(HWND hwnd) {
  if (!impl_->OnUiThread()) return;
  impl_->SetScale(hwnd, 0);
  for (auto it = impl_->trays.begin(); it != impl_->trays.end();) {
    if (it->first.first != hwnd) {
      ++it;
      continue;
    }
    g_object_unref(it->second->icon);
    it = impl_->trays.erase(it);
  }
  Native* n = impl_->Find(hwnd);
  if (!n) {
    impl_->QueueDrawAll();  // a child went: its place shows its parent again
    return;
  }
  impl_->Forget(n);
  gtk_widget_destroy(n->window);  // n itself is freed when GTK lets go of the window
}

void GtkBackend::Remake(HWND hwnd) {
  OnCreate(hwnd);
  Native* n = impl_->Find(hwnd);
  if (!n) return;
  n->remade = true;
  // Asked for where the core has the window: until the display shows it there, what it tells
  // is an earlier state (the new window's corner before a window manager has placed it).
  n->pending = true;
  n->pendingRect = n->rect;
  n->pendingSince = g_get_monotonic_time();
  impl_->SettleLater(hwnd);
  // The windows it owns lost their tie to it with the real window that went.
  for (auto& [h, m] : impl_->natives) {
    const HWND owner = win::GetWindow(h, win::GW_OWNER);
    if (m != n && owner && impl_->TransientParent(win::GetAncestor(owner, win::GA_ROOT), m->overlay) == n)
      gtk_window_set_transient_for(GTK_WINDOW(m->window), GTK_WINDOW(n->window));
  }
  if (win::IsWindowVisible(hwnd)) OnShow(hwnd, true);
}

void GtkBackend::OnShow(HWND hwnd, bool visible) {
  if (!impl_->OnUiThread()) return;
  Native* n = impl_->Find(hwnd);
  if (!n) {
    impl_->QueueDrawRootOf(hwnd);
    return;
  }
  if (visible) {
    RECT r;
    win::GetWindowRect(hwnd, &r);
    OnMove(hwnd, r);
    // A place asked for while the window was hidden is on its way from now on: the display first
    // shows the window where it stood before (the corner it was made at), which is no decision
    // against the request. Taken as one, the core held the window there and handed a click on it
    // to whatever of ours stood at that point of the corner.
    if (n->pending && !gtk_widget_get_visible(n->window)) {
      n->pendingSince = g_get_monotonic_time();
      impl_->SettleLater(hwnd);
    }
    // The window manager would focus every window it maps; the core decides instead (a window
    // shown with SW_SHOWNA stays inactive), so the focus follows once ShowWindow is done.
    gtk_window_set_focus_on_map(GTK_WINDOW(n->window), FALSE);
    if (!n->iconic || Impl::WindowManagerIconifies(n->window)) gtk_widget_show_all(n->window);
    if (n->overlay) impl_->RestackOverlays();  // shown on top of everything
    if (!n->noActivate && !n->overlay) {
      struct Pending {
        std::weak_ptr<Impl> impl;
        HWND hwnd;
      };
      g_idle_add_full(
          G_PRIORITY_DEFAULT,
          [](gpointer data) -> gboolean {
            auto* p = static_cast<Pending*>(data);
            auto impl = p->impl.lock();
            Native* m = impl ? impl->Find(p->hwnd) : nullptr;
            if (m && m->alive && win::GetActiveWindow() == p->hwnd && gtk_widget_get_visible(m->window)) {
              // Stamped: without, the sign-in dialog after signing out stayed under the main window.
              impl->Present(m, Impl::ServerTime(m));
            }
            return G_SOURCE_REMOVE;
          },
          new Pending{impl_, hwnd}, [](gpointer data) { delete static_cast<Pending*>(data); });
    }
  } else {
    if (impl_->grab && impl_->grab == gtk_widget_get_window(n->area)) impl_->grab = nullptr;  // ends off the screen
    gtk_widget_hide(n->window);
  }
}

void GtkBackend::OnMove(HWND hwnd, const RECT& r) {
  if (!impl_->OnUiThread()) return;
  Native* n = impl_->Find(hwnd);
  if (!n) {
    impl_->QueueDrawRootOf(hwnd);
    return;
  }
  if (impl_->fromDisplay > 0 || SameRect(r, n->rect)) {
    n->rect = r;
    if (impl_->fromDisplay == 0) impl_->SyncIconic(n);
    return;
  }
  n->rect = r;
  n->pending = true;
  n->pendingRect = r;
  n->pendingSince = g_get_monotonic_time();
  impl_->SettleLater(hwnd);
  gtk_window_move(GTK_WINDOW(n->window), r.left, r.top);
  gtk_window_resize(GTK_WINDOW(n->window), std::max<LONG>(1, r.right - r.left), std::max<LONG>(1, r.bottom - r.top));
  gtk_widget_queue_draw(n->area);
  impl_->SyncIconic(n);
}

void GtkBackend::OnZOrder(HWND hwnd) {
  if (!impl_->OnUiThread()) return;
  Native* n = impl_->Find(hwnd);
  if (!n) {
    impl_->QueueDrawRootOf(hwnd);
    return;
  }
  if (!gtk_widget_get_window(n->window)) return;
  impl_->RaiseWithThoseAbove(hwnd);
  impl_->RestackOverlays();
}

void GtkBackend::OnMinSize(HWND hwnd, win::SIZE size) {
  if (!impl_->OnUiThread()) return;
  if (Native* n = impl_->Find(hwnd)) ApplyMinSize(n, size);
}

void GtkBackend::OnIcon(HWND hwnd, int width, int height, const std::vector<uint32_t>& pixels) {
  if (!impl_->OnUiThread()) return;
  Native* n = impl_->Find(hwnd);
  if (!n) return;
  GdkPixbuf* pb = PixbufFromArgb(width, height, pixels);
  gtk_window_set_icon(GTK_WINDOW(n->window), pb);
  if (pb) g_object_unref(pb);
}

void GtkBackend::OnTextChanged(HWND hwnd) {
  if (!impl_->OnUiThread()) return;
  if (Native* n = impl_->Find(hwnd)) gtk_window_set_title(GTK_WINDOW(n->window), win::GetWindowText(hwnd).c_str());
}

void GtkBackend::OnForeground(HWND hwnd) {
  if (!impl_->OnUiThread() || impl_->fromDisplay > 0) return;
  Native* n = impl_->Find(hwnd);
  if (!n || !gtk_widget_get_visible(n->window)) return;
  if (n->noActivate) {
    if (GdkWindow* gw = gtk_widget_get_window(n->window)) gdk_window_raise(gw);
  } else {
    impl_->Present(n, Impl::ServerTime(n));
  }
}

void GtkBackend::OnCapture(HWND capture) {
  if (!impl_->OnUiThread()) return;
  if (capture) impl_->Grab(capture);
  else impl_->UngrabUnlessTakenAgain();
}

void GtkBackend::OnInvalidate(HWND hwnd, const RECT& clientRect) {
  if (impl_->OnUiThread()) {
    impl_->QueueDraw(hwnd, clientRect);
    return;
  }
  struct Pending {
    std::weak_ptr<Impl> impl;
    HWND hwnd;
    RECT rect;
  };
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* p = static_cast<Pending*>(data);
        if (auto impl = p->impl.lock()) impl->QueueDraw(p->hwnd, p->rect);
        return G_SOURCE_REMOVE;
      },
      new Pending{impl_, hwnd, clientRect}, [](gpointer data) { delete static_cast<Pending*>(data); });
}

void GtkBackend::OnSetCursor(int cursorId) {
  if (!impl_->OnUiThread()) return;
  impl_->cursorId = cursorId;
  impl_->ApplyCursor();
}

void GtkBackend::OnCursorPos(POINT screen) {
  if (!impl_->OnUiThread()) return;
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer) gdk_device_warp(pointer, gdk_display_get_default_screen(display), screen.x, screen.y);
}

void GtkBackend::OnClipCursor(const RECT* rect) {
  if (!impl_->OnUiThread()) return;
  impl_->clipped = rect != nullptr && !win::IsRectEmpty(rect);
  if (impl_->clipped) impl_->clip = *rect;
}

void GtkBackend::OnImeArea(HWND hwnd, const RECT& area) {
  if (!impl_->OnUiThread()) return;
  Native* n = impl_->RootOf(hwnd);
  if (!n || !n->alive || !n->im) return;
  // The input method composes for the real window; a child window is drawn into it.
  POINT origin{0, 0};
  if (hwnd != n->hwnd) win::MapWindowPoints(hwnd, n->hwnd, &origin, 1);
  GdkRectangle r{area.left + origin.x, area.top + origin.y, area.right - area.left, area.bottom - area.top};
  gtk_im_context_set_cursor_location(n->im, &r);
}

void GtkBackend::OnNotifyIcon(win::DWORD message, const win::NOTIFYICONDATA& data) {
  if (!impl_->OnUiThread()) return;
  const auto key = std::make_pair(data.hWnd, data.uID);
  auto it = impl_->trays.find(key);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS  // the status icon is what GTK 3 has for the tray
  if (message == win::NIM_DELETE) {
    if (it != impl_->trays.end()) {
      gtk_status_icon_set_visible(it->second->icon, FALSE);
      g_object_unref(it->second->icon);
      impl_->trays.erase(it);
    }
    return;
  }
  if (it == impl_->trays.end()) {
    auto t = std::make_unique<Tray>();
    t->hwnd = data.hWnd;
    t->id = data.uID;
    t->icon = gtk_status_icon_new();
    g_signal_connect(t->icon, "button-press-event", G_CALLBACK(OnTrayButton), t.get());
    g_signal_connect(t->icon, "button-release-event", G_CALLBACK(OnTrayButton), t.get());
    it = impl_->trays.emplace(key, std::move(t)).first;
  }
  Tray& t = *it->second;
  t.callback = data.uCallbackMessage;
  gtk_status_icon_set_tooltip_text(t.icon, data.szTip.c_str());
  gtk_status_icon_set_title(t.icon, data.szTip.c_str());
  if (GdkPixbuf* pb = PixbufFromArgb(data.iconWidth, data.iconHeight, data.iconPixels)) {
    gtk_status_icon_set_from_pixbuf(t.icon, pb);
    g_object_unref(pb);
  }
  gtk_status_icon_set_visible(t.icon, TRUE);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

void* GtkBackend::NativeTrayIcon(HWND hwnd, win::UINT id) const {
  auto it = impl_->trays.find(std::make_pair(hwnd, id));
  return it == impl_->trays.end() ? nullptr : it->second->icon;
}

win::DWORD GtkBackend::EventThread() { return impl_->threadId; }

void GtkBackend::WaitForEvents(int timeoutMs) {
  if (!impl_->OnUiThread()) return;
  // The core asks only when its queue is empty: input read earlier goes on, one piece each
  // time, so that what a piece led to (a message its handler posted, the capture its press took)
  // comes before the next piece, however much of it a busy program read at once. The display's
  // events themselves are all taken at once, so the display routes them as it read them.
  if (impl_->InjectNext()) return;
  if (timeoutMs == 0) {
    PumpDisplay();
    impl_->InjectNext();
    return;
  }
  // One pass of GLib's loop: it sleeps in poll() until an event, the time-out or a wake-up.
  bool fired = false;
  const guint timer = timeoutMs > 0 ? g_timeout_add(static_cast<guint>(timeoutMs),
                                                    [](gpointer data) -> gboolean {
                                                      *static_cast<bool*>(data) = true;
                                                      return G_SOURCE_REMOVE;
                                                    },
                                                    &fired)
                                    : 0;
  g_main_context_iteration(nullptr, TRUE);
  if (timer && !fired) g_source_remove(timer);
  impl_->InjectNext();
}

void GtkBackend::WakeEventThread() { g_main_context_wakeup(nullptr); }

bool GtkBackend::SetClipboardText(const std::string& utf8) {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->clipboard = utf8;
  }
  if (impl_->OnUiThread()) {
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), utf8.c_str(), static_cast<gint>(utf8.size()));
    return true;
  }
  struct Pending {
    std::string text;
  };
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* p = static_cast<Pending*>(data);
        gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), p->text.c_str(),
                               static_cast<gint>(p->text.size()));
        return G_SOURCE_REMOVE;
      },
      new Pending{utf8}, [](gpointer data) { delete static_cast<Pending*>(data); });
  return true;
}

bool GtkBackend::GetClipboardText(std::string* utf8) {
  if (impl_->OnUiThread()) {
    gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->clipboard = text ? text : "";
    g_free(text);
  }
  // Other threads get the last text this program set or read: waiting for the display from
  // there could wait on the very thread that waits for them.
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (utf8) *utf8 = impl_->clipboard;
  return true;
}

int GtkBackend::GetDisplayScale(HWND hwnd) {
  HWND root = hwnd ? win::GetAncestor(hwnd, win::GA_ROOT) : nullptr;
  std::lock_guard<std::mutex> lock(impl_->mutex);
  auto it = impl_->scales.find(root ? root : hwnd);
  return it != impl_->scales.end() ? it->second : impl_->screenScale;
}

win::SIZE GtkBackend::GetScreenSize() {
  if (impl_->OnUiThread()) impl_->ScreenChanged();
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->screen;
}

RECT GtkBackend::GetWorkArea() {
  // As the desktop last told it (the work area's properties and the screen's signals): asked
  // at every placement, a read from the display was a round trip each time.
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->work;
}

bool GtkBackend::TrayAvailable() {
  // A notification area is a client owning the screen's system-tray selection.
  GdkDisplay* display = gdk_display_get_default();
  if (!impl_->OnUiThread() || !display || !GDK_IS_X11_DISPLAY(display)) return false;
  GdkScreen* screen = gdk_display_get_default_screen(display);
  const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(gdk_x11_screen_get_screen_number(screen));
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  return XGetSelectionOwner(x, XInternAtom(x, name.c_str(), False)) != None;
}

// ---- drivers and tests --------------------------------------------------------------------------

int GtkBackend::PumpDisplay() {
  int n = 0;
  while (n < 10000 && g_main_context_iteration(nullptr, FALSE)) ++n;
  return n;
}

namespace {
// Handles the next GLib event, waiting at most 10 ms for one.
void IterateOnce() {
  bool fired = false;
  const guint tick = g_timeout_add(
      10,
      [](gpointer data) -> gboolean {
        *static_cast<bool*>(data) = true;
        return G_SOURCE_REMOVE;
      },
      &fired);
  g_main_context_iteration(nullptr, TRUE);
  if (!fired) g_source_remove(tick);
}
}  // namespace

bool GtkBackend::WaitForDisplay(const std::function<bool()>& done, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    PumpDisplay();
    win::PumpPendingMessages();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    IterateOnce();
  }
}

bool GtkBackend::WaitForGlib(const std::function<bool()>& done, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    IterateOnce();
  }
  return true;
}

void* GtkBackend::NativeWidget(HWND hwnd) const {
  Native* n = impl_->Find(hwnd);
  return n ? n->window : nullptr;
}

unsigned long GtkBackend::NativeWindowId(HWND hwnd) const {
  Native* n = impl_->Find(hwnd);
  GdkWindow* gw = n ? gtk_widget_get_window(n->window) : nullptr;
  if (!gw || !GDK_IS_X11_WINDOW(gw)) return 0;
  return gdk_x11_window_get_xid(gw);
}

int GtkBackend::DrawCount(HWND hwnd) const {
  Native* n = impl_->Find(hwnd);
  return n ? n->draws : 0;
}

long long GtkBackend::DrawnPixels(HWND hwnd) const {
  Native* n = impl_->Find(hwnd);
  return n ? n->drawnPixels : 0;
}

long long GtkBackend::ComposedPixels(HWND hwnd) const {
  Native* n = impl_->Find(hwnd);
  return n ? n->composedPixels : 0;
}

size_t GtkBackend::NativeWindowCount() const { return impl_->natives.size(); }

bool GtkBackend::ReadScreenPixels(HWND hwnd, gfx::Surface* out) {
  Native* n = impl_->Find(hwnd);
  GdkWindow* gw = n ? gtk_widget_get_window(n->area) : nullptr;
  if (!gw || !out || !gdk_window_is_viewable(gw)) return false;
  gdk_display_sync(gdk_window_get_display(gw));
  int x = 0, y = 0;
  gdk_window_get_origin(gw, &x, &y);
  const int w = gdk_window_get_width(gw), h = gdk_window_get_height(gw);
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, w, h);
  if (!pixbuf) return false;
  // On a scaled display the picture has the display's pixels, more than the window's units.
  const int pw = gdk_pixbuf_get_width(pixbuf), ph = gdk_pixbuf_get_height(pixbuf);
  gfx::Surface s(pw, ph, gfx::PixelFormat::Rgb32);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* src = gdk_pixbuf_read_pixels(pixbuf);
  uint32_t* dst = s.Bits();
  for (int row = 0; row < ph; ++row) {
    const guchar* p = src + static_cast<size_t>(row) * stride;
    for (int col = 0; col < pw; ++col, p += channels)
      dst[static_cast<size_t>(row) * pw + col] = 0xFF000000u | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
  }
  s.MarkDirty();
  g_object_unref(pixbuf);
  *out = std::move(s);
  return true;
}

// ---- start ----------------------------------------------------------------------------------------

namespace {
std::mutex gDisplayMutex;
std::shared_ptr<GtkBackend>& DisplaySlot() {
  static auto* slot = new std::shared_ptr<GtkBackend>;
  return *slot;
}

// Where an assistive technology runs, its bus is named in the environment, on the display's
// root window, or by the session bus (asked for it). GTK's accessibility bridge looks in that
// order and, with no session bus either, launches one of its own at every start: a process
// start and a PATH search before the first window, for a bus no assistive technology reaches.
// The connection opened to look at the root window is handed back open (*probe): an X server
// whose last client leaves starts over and turns new clients away meanwhile, so it stays until
// GTK has its own.
bool AccessibilityBusNamed(Display** probe) {
  const char* address = std::getenv("AT_SPI_BUS_ADDRESS");
  if ((address && *address) || win::SessionBusNamed()) return true;
  Display* display = XOpenDisplay(nullptr);
  *probe = display;
  if (!display) return false;
  bool named = false;
  if (const Atom atom = XInternAtom(display, "AT_SPI_BUS", True); atom != None) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), atom, 0, 1024, False, XA_STRING, &type, &format,
                           &items, &after, &data) == Success)
      named = data && items > 0;
    if (data) XFree(data);
  }
  return named;
}
}  // namespace

bool DisplayAvailable() {
  const char* x = std::getenv("DISPLAY");
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wl && *wl);
}

bool UseDisplayBackend() {
  std::lock_guard<std::mutex> lock(gDisplayMutex);
  if (DisplaySlot()) {
    win::SetWindowBackend(DisplaySlot());
    return true;
  }
  if (!DisplayAvailable()) return false;
  // Windows are placed by the program (pop-ups beside their targets), which only X allows;
  // on a Wayland desktop this runs through its X server.
  gdk_set_allowed_backends("x11");
  // Windows draw with cairo and pages without GL, so GDK's GL probe at display open would only
  // map the software GL driver and LLVM (a third of a second at start). Asked for by name, it
  // stays; the program's child processes get the environment as it was.
  const bool glNamed = std::getenv("GDK_GL") != nullptr;
  if (!glNamed) setenv("GDK_GL", "disable", 1);
  Display* probe = nullptr;
  const bool bridgeOff = !std::getenv("NO_AT_BRIDGE") && !AccessibilityBusNamed(&probe);
  if (bridgeOff) setenv("NO_AT_BRIDGE", "1", 1);
  const bool opened = gtk_init_check(nullptr, nullptr);
  if (probe) XCloseDisplay(probe);
  if (bridgeOff) unsetenv("NO_AT_BRIDGE");
  if (!glNamed) unsetenv("GDK_GL");
  // GTK took the user's locale for everything. Numbers are read and written with a point
  // everywhere (prices, the server's texts, files): under a locale with a decimal comma
  // "1.08345" would read as 1. Texts, input and dates keep the user's locale.
  setlocale(LC_NUMERIC, "C");
  if (!opened) return false;
  auto backend = std::make_shared<GtkBackend>();
  DisplaySlot() = backend;
  win::SetWindowBackend(backend);
  InstallFileDialog();
  return true;
}

std::shared_ptr<GtkBackend> GetDisplayBackend() {
  std::lock_guard<std::mutex> lock(gDisplayMutex);
  return DisplaySlot();
}

}  // namespace gtk
