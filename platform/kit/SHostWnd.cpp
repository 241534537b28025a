/*
 * Connects a native window to a tree of elements: a layout's XML becomes the tree, Create makes
 * the window, and WndProc turns its messages into calls on single elements. Mouse input goes to
 * the element under the pointer or the one holding the capture, keys to the focused one, and
 * events fired by elements come back through the event map. Invalidated areas and relayout
 * requests collect in m_dirty and m_layoutPending, and the next paint settles both into a back
 * buffer. The host keeps raw pointers into the tree (focus, capture, hover, tip owner, timers), so
 * they must be dropped before their element goes. Handlers may delete the host itself; code that
 * runs on after one checks a copy of m_alive first.
 */
#include "platform/kit/SHostWnd.h"

#include <algorithm>

#include <pugixml.hpp>

#include "platform/kit/RenderGfx.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/Text.h"
#include "platform/win/Input.h"
#include "platform/win/System.h"
#include "platform/win/Window.h"

namespace kit {

using namespace win;

namespace {

// One observer serves every host. It lives in a function static, so it is built at first use,
// whatever the order in which other globals are initialised.
SHostWnd::PaintObserver& Observer() {
  static SHostWnd::PaintObserver observer;
  return observer;
}

// An open pop-up to be closed by a press elsewhere. The key only identifies the entry for removal;
// popup is the window whose own presses, and those of windows it owns, leave it open.
struct Closer {
  const void* key;
  HWND popup;
  std::function<void()> close;
};
// Counts left and right presses, double-clicks included, over all hosts. Two equal readings mean
// that no host handled a press in between.
unsigned g_pressSeq = 0;

std::vector<Closer>& Closers() {
  static std::vector<Closer> closers;
  return closers;
}

// A press in another window closes the open pop-ups: not the one pressed in, nor one that owns
// it (a sub-menu belongs to its menu).
void CloseOthers(HWND pressed) {
  // Works on a copy because a close callback may call RemoveClickAwayCloser, which would
  // invalidate the iterators of the live list.
  std::vector<Closer> now = Closers();
  for (auto& c : now) {
    bool inside = false;
    // Walks from the pressed window up its chain of owners. With a sub-menu S owned by menu M, a
    // press in S visits S and then M, so neither closes. A null window never enters the loop, so
    // every pop-up closes.
    for (HWND w = pressed; w && !inside; w = GetWindow(w, GW_OWNER)) inside = w == c.popup;
    if (!inside) c.close();
  }
}

// Names are matched exactly, in lower case. A number is taken as a cursor id, so "345" gives 345,
// and a name that is neither known nor a number gives the arrow.
int CursorId(const std::string& name) {
  if (name == "hand") return IDC_HAND;
  if (name == "ibeam") return IDC_IBEAM;
  if (name == "sizewe") return IDC_SIZEWE;
  if (name == "sizens") return IDC_SIZENS;
  if (name == "sizeall") return IDC_SIZEALL;
  if (name == "wait") return IDC_WAIT;
  if (name == "cross") return IDC_CROSS;
  if (auto id = ParseInt(name)) return *id;  // the program's own cursor resources (345, 346, ...)
  return IDC_ARROW;
}

// Elements that own windows of their own (a guide's bubble) learn that their host shows or hides;
// a host hidden as a whole changes no element's own visibility.
void TellHostShown(SWindow* w, WPARAM shown) {
  w->SSendMessage(WM_SHOWWINDOW, shown, 0);
  for (int i = 0; i < w->GetChildrenCount(); ++i) TellHostShown(w->GetChild(i), shown);
}

}  // namespace

SHostWnd* SHostWnd::FromHwnd(HWND hwnd) {
  return hwnd ? SApplication::Get().HostOf(hwnd) : nullptr;
}

// Replaces the previous observer. An empty function switches observing off, since PaintRect tests
// for one before it calls.
void SHostWnd::SetPaintObserver(PaintObserver observer) { Observer() = std::move(observer); }

// Each key has at most one entry: adding it again replaces the window and callback and puts the
// entry last in the closing order.
void SHostWnd::AddClickAwayCloser(const void* key, HWND popup, std::function<void()> close) {
  RemoveClickAwayCloser(key);
  Closers().push_back({key, popup, std::move(close)});
}

unsigned SHostWnd::PressSequence() { return g_pressSeq; }

void SHostWnd::RemoveClickAwayCloser(const void* key) {
  std::erase_if(Closers(), [key](const Closer& c) { return c.key == key; });
}

// The layout is only stored here; Create loads it if SetLayout has not done so before. The root
// starts as an empty element, so it can be used before any layout is loaded.
SHostWnd::SHostWnd(std::string layout) : m_layout(std::move(layout)), m_root(std::make_unique<SWindow>()) {
  m_root->SetContainer(this);
}

SHostWnd::~SHostWnd() {
  *m_alive = false;
  // The tip is handed back to the factory that the application holds now, while the host is still
  // registered.
  if (m_toolTip) {
    if (IToolTipFactory* f = SApplication::Get().GetToolTipFactory()) f->DestroyToolTip(m_toolTip);
    m_toolTip = nullptr;
  }
  SApplication::Get().RemoveHost(this, m_hWnd);
  if (m_hWnd && IsWindow(m_hWnd)) {
    // Destroying from the destructor: the final message must not reach a half-destroyed object.
    HWND h = m_hWnd;
    SetWindowProc(h, [](HWND hw, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(hw, m, w, l); });
    m_hWnd = nullptr;
    win::DestroyWindow(h);
  }
  // The pointers into the tree are cleared before the tree is destroyed, so nothing called during
  // its destruction can reach an element through them.
  m_focus = m_capture = m_hover = m_tipOwner = nullptr;
  m_root.reset();
}

// Takes either XML text, recognised by a leading '<', or a resource id. The document is parsed
// before anything is replaced, so on false the old layout, attributes and tree are untouched.
bool SHostWnd::SetLayout(const std::string& layout) {
  pugi::xml_document doc;
  bool ok = !layout.empty() && layout[0] == '<' ? static_cast<bool>(doc.load_buffer(layout.data(), layout.size()))
                                                : SApplication::Get().LoadXmlResource(layout, doc);
  pugi::xml_node top = doc.document_element();
  if (!ok || !top) return false;
  m_layout = layout;
  m_layoutLoaded = true;
  m_hostAttrs.clear();
  // Names are stored in lower case and looked up the same way, so attribute names match in any
  // case.
  for (pugi::xml_attribute a : top.attributes()) m_hostAttrs[ToLowerAscii(a.name())] = a.value();
  m_layoutSize = CSize();
  // The single attributes override the pair: a size of 300 by 200 together with width="400" gives
  // 400 by 200. A value that does not parse leaves what was there.
  if (auto s = ParseSize(GetHostAttribute("size"))) m_layoutSize = *s;
  if (auto w = ParseInt(GetHostAttribute("width"))) m_layoutSize.cx = *w;
  if (auto h = ParseInt(GetHostAttribute("height"))) m_layoutSize.cy = *h;

  // From here on the old tree is on its way out. Pointers and timers that refer to its elements go
  // first, then the elements are told, and only then is the tree replaced.
  m_focus = m_capture = m_hover = m_tipOwner = m_focusToRestore = nullptr;
  for (auto& [native, t] : m_timers)
    if (m_hWnd) KillTimer(m_hWnd, native);
  m_timers.clear();
  if (m_root) m_root->NotifyDestroyedTree();
  m_root = std::make_unique<SWindow>();
  m_root->SetContainer(this);
  // The tree comes from a "root" child if there is one, otherwise from the top element itself. In
  // that case a copy is stripped of the window's size and position, which would otherwise be
  // applied to the root element too.
  pugi::xml_node rootNode = top.child("root") ? top.child("root") : top;
  if (rootNode == top) {
    // The top element's host attributes are not element attributes.
    pugi::xml_document copy;
    pugi::xml_node n = copy.append_copy(top);
    for (const char* a : {"size", "width", "height", "pos"}) n.remove_attribute(a);
    m_root->InitFromXml(n);
  } else {
    m_root->InitFromXml(rootNode);
  }
  m_root->FinishInit();
  m_layoutPending = true;
  {
    // The layout is built: the event map hears it once, from the root.
    EventArgs done(EVT_INIT_FINISH, m_root.get());
    m_root->FireEvent(done);
  }
  // With a window open, the new tree is fitted to it at once. Without one, Create places the root
  // later.
  if (m_hWnd) {
    RECT rc;
    GetClientRect(m_hWnd, &rc);
    m_root->Move(CRect(0, 0, rc.right, rc.bottom));
    OnInvalidateRect(m_root->GetWindowRect());
  }
  return true;
}

// A missing attribute gives an empty string, so callers cannot tell it from one that is present
// but empty.
std::string SHostWnd::GetHostAttribute(std::string_view name) const {
  auto it = m_hostAttrs.find(ToLowerAscii(name));
  return it == m_hostAttrs.end() ? std::string() : it->second;
}

// Returns the existing window when there is one, ignoring the arguments. Null means that the
// layout could not be loaded or that the window was not made or did not survive its creation.
HWND SHostWnd::Create(HWND parent, DWORD style, DWORD exStyle, int x, int y, int cx, int cy) {
  if (m_hWnd) return m_hWnd;
  if (!m_layoutLoaded && !m_layout.empty() && !SetLayout(m_layout)) return nullptr;
  // The size is worked out only when neither dimension was given. The layout's size comes first
  // and the tree's desired size fills the gaps: a layout width of 400 without a height, with a
  // desired size of 350 by 220, gives 400 by 220.
  if (cx <= 0 && cy <= 0) {
    CSize s = m_layoutSize;
    if (s.cx <= 0 || s.cy <= 0) {
      CSize d = m_root->GetDesiredSize(-1, -1);
      if (s.cx <= 0) s.cx = d.cx;
      if (s.cy <= 0) s.cy = d.cy;
    }
    cx = std::max(1, s.cx);
    cy = std::max(1, s.cy);
  }
  // Made before the window, because messages can arrive while CreateWindowEx is still running and
  // WM_SIZE already resizes this buffer. A layered window gets a buffer that can be seen through.
  m_backBuffer = std::make_unique<GfxRenderTarget>(CSize(cx, cy), (exStyle & WS_EX_LAYERED) != 0);
  // The position 0,0 counts as none given, so an owned window made there is centred over its owner
  // when it first opens.
  m_placed = x != 0 || y != 0;
  HWND h = CreateWindowEx(exStyle, "SHostWnd", WToUtf8(SApplication::Get().Translate(Utf8ToW(GetHostAttribute("title")))),
                          style, x, y, cx, cy, parent,
                          [this](HWND hw, UINT m, WPARAM w, LPARAM l) { return WndProc(hw, m, w, l); });
  // WndProc stores the handle at the first message, so a creation that fails later may have left
  // one behind; it must not look like an open window.
  if (!h) {
    m_hWnd = nullptr;
    return nullptr;
  }
  m_hWnd = h;
  std::shared_ptr<bool> alive = m_alive;
  SApplication::Get().AddHost(this, h);
  if (IToolTipFactory* f = SApplication::Get().GetToolTipFactory()) m_toolTip = f->CreateToolTip(h);
  RECT rc;
  GetClientRect(h, &rc);
  m_backBuffer->SetScale(win::GetDisplayScale(h));
  // The window was made with the outer size. Where a frame takes part of it, the client area is
  // smaller, and the buffer has to match the client area.
  if (CSize(rc.right, rc.bottom) != m_backBuffer->GetSize()) m_backBuffer->Resize(CSize(rc.right, rc.bottom));
  m_root->Move(CRect(0, 0, rc.right, rc.bottom));
  // The layout's "minsize" (on its top element or its root) holds for the window.
  if (auto min = ParseSize(GetHostAttribute("minsize")); min && m_root->GetMinSize() == CSize())
    m_root->SetAttribute("minsize", GetHostAttribute("minsize"), true);
  if (m_root->GetMinSize() != CSize()) m_root->ApplyMinSize();
  std::function<void(SWindow*)> created = [&](SWindow* w) {
    w->OnHostCreated();
    for (int i = 0; i < w->GetChildrenCount(); ++i) created(w->GetChild(i));
  };
  created(m_root.get());
  if (!*alive) return nullptr;
  m_dirty = CRect(0, 0, rc.right, rc.bottom);
  InvalidateRect(h, nullptr, FALSE);
  return h;
}

// Ends the native window only. WndProc clears m_hWnd on WM_NCDESTROY; the object stays unless an
// OnFinalMessage override deletes it.
void SHostWnd::DestroyWindow() {
  if (m_hWnd) win::DestroyWindow(m_hWnd);
}

bool SHostWnd::ShowWindow(int cmd) { return m_hWnd && win::ShowWindow(m_hWnd, cmd); }

void SHostWnd::CenterWindow(HWND over) {
  if (m_hWnd) win::CenterWindow(m_hWnd, over);
}

// ---- event map ------------------------------------------------------------------------------

void SHostWnd::OnEvent(int eventId, std::string name, EventHandler handler) {
  // An id of 0 matches any sender's id and an empty name any sender's name, so an entry with both
  // left open hears every event of its type.
  m_eventMap.push_back({eventId, std::move(name), 0, std::move(handler)});
}

void SHostWnd::OnEventId(int eventId, int id, EventHandler handler) {
  m_eventMap.push_back({eventId, {}, id, std::move(handler)});
}

void SHostWnd::OnCommand(std::string name, std::function<void()> handler) {
  OnEvent(EVT_CMD, std::move(name), [h = std::move(handler)](EventArgs*) {
    h();
    // Returning true ends the search, so a later entry for the same command is not reached.
    return true;
  });
}

void SHostWnd::OnCommandId(int id, std::function<void()> handler) {
  OnEventId(EVT_CMD, id, [h = std::move(handler)](EventArgs*) {
    h();
    return true;
  });
}

// Entries are tried in the order they were registered, and the first handler to return true ends
// the search. One that returns false has looked on only, and later entries still get the event.
bool SHostWnd::_HandleEvent(EventArgs* evt) {
  bool handled = false;
  // Copy: a handler may register more handlers or close the window.
  auto entries = m_eventMap;
  for (auto& e : entries) {
    if (e.eventId != evt->id) continue;
    if (!e.name.empty() && e.name != evt->nameFrom) continue;
    if (e.id != 0 && e.id != evt->idFrom) continue;
    if (e.handler(evt)) {
      handled = true;
      break;
    }
  }
  return handled;
}

// Events from the tree enter here. The call is virtual, so SHostDialog's override can end the
// dialog on an IDOK or IDCANCEL command that the map left unhandled.
bool SHostWnd::OnFireEvent(EventArgs& evt) { return _HandleEvent(&evt); }

// ---- messages -------------------------------------------------------------------------------

bool SHostWnd::ProcessWindowMessage(HWND, UINT, WPARAM, LPARAM, LRESULT&) { return false; }

void SHostWnd::OnFinalMessage(HWND) {}

LRESULT SHostWnd::WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // The first messages arrive before CreateWindowEx has returned the handle to Create, and the
  // handlers below already need it.
  if (!m_hWnd) m_hWnd = hwnd;
  // Handled before ProcessWindowMessage, so an override never sees it. All member access must come
  // before OnFinalMessage, because the object may be gone when that returns.
  if (msg == WM_NCDESTROY) {
    m_hWnd = nullptr;
    SApplication::Get().RemoveHost(this, hwnd);
    m_timers.clear();
    OnFinalMessage(hwnd);  // may delete this
    return 0;
  }
  if (msg == WM_SHOWWINDOW && m_root) TellHostShown(m_root.get(), wp);
  // Placement runs before the program's own handler, which therefore sees the corrected position.
  // Here the position can be changed in place; WM_SHOWWINDOW carries none, so there the window has
  // to be moved.
  if (msg == WM_WINDOWPOSCHANGING) PlaceForOpening(reinterpret_cast<WINDOWPOS*>(lp));
  if (msg == WM_SHOWWINDOW && wp) PlaceForOpening(nullptr);
  LRESULT result = 0;
  if (ProcessWindowMessage(hwnd, msg, wp, lp, result)) return result;
  return HandleMessage(msg, wp, lp);
}

// Every top-level window opens wholly on the screen: where the program put it, or centred
// over its owner when it was never put anywhere. Moves of an open window (the user's drags
// among them) are left alone.
void SHostWnd::PlaceForOpening(WINDOWPOS* pos) {
  // Any move sets the flag, even while the window is hidden. A position chosen before the first
  // showing is thus kept instead of being centred away.
  if (pos && !(pos->flags & SWP_NOMOVE)) m_placed = true;
  const bool opening = pos ? (pos->flags & SWP_SHOWWINDOW) != 0 : true;
  // A picture following the pointer (a dragged tab) is no window that opens.
  if (!opening || !m_hWnd || (GetWindowLongPtr(m_hWnd, GWL_STYLE) & WS_CHILD) ||
      (GetWindowLongPtr(m_hWnd, GWL_EXSTYLE) & WS_EX_TRANSPARENT) || IsIconic(m_hWnd) ||
      IsZoomed(m_hWnd))
    return;
  RECT now{};
  GetWindowRect(m_hWnd, &now);
  POINT at{now.left, now.top};
  SIZE size{now.right - now.left, now.bottom - now.top};
  // The message describes where the window is going, so its values replace the current rectangle,
  // except for the parts its flags declare unchanged.
  if (pos && !(pos->flags & SWP_NOMOVE)) at = POINT{pos->x, pos->y};
  if (pos && !(pos->flags & SWP_NOSIZE)) size = SIZE{pos->cx, pos->cy};
  HWND owner = GetWindow(m_hWnd, GW_OWNER);
  RECT over{};
  if (owner && IsWindowVisible(owner) && !IsIconic(owner)) GetWindowRect(owner, &over);
  // An ownerless window never put anywhere stays where it was made.
  const bool centre = !m_placed && owner;
  const RECT r = OpeningRect(size, centre ? nullptr : &at, over, win::GetWorkArea());
  // Centring happens at most once: a window hidden and shown again comes back where it was.
  m_placed = true;
  if (r.left == at.x && r.top == at.y) return;
  if (pos) {
    pos->x = r.left;
    pos->y = r.top;
    // Without clearing this flag, the new coordinates would be ignored when the window is shown
    // without a move.
    pos->flags &= ~SWP_NOMOVE;
  } else {
    // This sends WM_WINDOWPOSCHANGING again, but without SWP_SHOWWINDOW, so the nested call
    // returns early and does not recurse.
    SetWindowPos(m_hWnd, nullptr, r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// A case that returns has dealt with the message. One that breaks goes on to the root element for
// program messages (WM_USER and above) and then to the default handling.
LRESULT SHostWnd::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  HWND hwnd = m_hWnd;
  switch (msg) {
    case WM_SIZE: {
      CSize s(LOWORD(static_cast<uintptr_t>(lp)), HIWORD(static_cast<uintptr_t>(lp)));
      // An empty client area, as when minimised, keeps the old buffer, since there is nothing to
      // draw into a buffer of no size.
      if (m_backBuffer && s.cx > 0 && s.cy > 0 && s != m_backBuffer->GetSize()) m_backBuffer->Resize(s);
      if (m_root) m_root->Move(CRect(0, 0, s.cx, s.cy));
      m_dirty = CRect(0, 0, s.cx, s.cy);
      return 0;
    }
    case WM_PAINT:
      OnPaintMessage();
      return 0;
    case WM_ERASEBKGND:
      // Claims the background as erased: PaintRect fills or clears the area itself, and a separate
      // erase would flicker.
      return 1;
    case WM_CLOSE:
      OnClose();
      return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: {
      MSG m;
      m.hwnd = hwnd;
      m.message = msg;
      m.wParam = wp;
      m.lParam = lp;
      // A move is told to the tip after the host has named the element under the pointer: told
      // before, the move that lands on an element was judged against the element left, and a
      // pointer that came to rest in one move (a small mark) never showed its tip.
      if (m_toolTip && msg != WM_MOUSEMOVE) m_toolTip->RelayEvent(&m);
      // The flag is shared, so this copy outlives the host. A handler run by OnMouse may delete
      // the host, and m_toolTip must not be read after that.
      std::shared_ptr<bool> alive = m_alive;
      OnMouse(msg, wp, CPoint(GET_X_LPARAM(lp), GET_Y_LPARAM(lp)));
      if (*alive && m_toolTip && msg == WM_MOUSEMOVE) m_toolTip->RelayEvent(&m);
      return 0;
    }
    case WM_MOUSELEAVE:
      // Arrives because SetHover asked for it through TrackMouseEvent; without it the last element
      // would stay hovered after the pointer has left the window.
      SetHover(nullptr, CPoint());
      return 0;
    case WM_SETCURSOR: {
      // Asked before every move: the element under the pointer names the shape. Left to the
      // default handling, the arrow came back at each move while the host thought it had set
      // the element's shape already.
      if (reinterpret_cast<HWND>(wp) != hwnd || LOWORD(static_cast<uintptr_t>(lp)) != HTCLIENT || !m_root) break;
      POINT p{};
      GetCursorPos(&p);
      ScreenToClient(hwnd, &p);
      const CPoint pt(p.x, p.y);
      SWindow* target = m_capture ? m_capture : m_root->SwndFromPoint(pt);
      ShowCursorOf(target, pt);
      return TRUE;
    }
    case WM_MOUSEWHEEL: {
      // Unlike the other mouse messages, the wheel reports screen coordinates, so they are
      // converted before the hit test.
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      ScreenToClient(hwnd, &p);
      CPoint pt(p.x, p.y);
      SWindow* target = m_capture ? m_capture : m_root->SwndFromPoint(pt);
      if (target) target->OnMouseWheel(GET_WHEEL_DELTA_WPARAM(wp), pt);
      return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      OnKeyDownHost(static_cast<unsigned>(wp), static_cast<unsigned>(lp));
      return 0;
    case WM_CHAR:
      if (m_focus && !m_focus->IsDisabled(true)) m_focus->OnChar(static_cast<wchar_t>(wp));
      return 0;
    case WM_TIMER: {
      // These two ids belong to the host's own tip text, used when there is no tooltip object: the
      // text appears when the first timer fires and is cleared 5000 ms later.
      if (wp == kTipShowTimer || wp == kTipHideTimer) {
        KillTimer(hwnd, wp);
        if (wp == kTipShowTimer && m_tipOwner) {
          m_tipText = m_tipOwner->GetToolTipText();
          SetTimer(hwnd, kTipHideTimer, 5000);
        } else {
          m_tipText.clear();
        }
        return 0;
      }
      auto it = m_timers.find(wp);
      // A timer message may still be queued when its timer is killed. Its id then has no entry,
      // and the message is dropped.
      if (it != m_timers.end()) it->second.wnd->OnTimer(it->second.id);
      return 0;
    }
    case WM_KILLFOCUS:
      // The element keeping the keyboard loses it with the window and gets it back with it.
      if (m_focus) {
        m_focusToRestore = m_focus;
        OnSetFocus(nullptr);
      }
      return 0;
    case WM_SETFOCUS:
      if (m_focusToRestore && !m_focus) {
        SWindow* w = m_focusToRestore;
        m_focusToRestore = nullptr;
        // The element may have been disabled or hidden while the window was without the keyboard,
        // so it is asked again. A destroyed one is no longer remembered, see OnWindowDestroyed.
        if (w->IsFocusable()) OnSetFocus(w);
      }
      return 0;
    case WM_ACTIVATEAPP:
    case WM_CANCELMODE:
      // The user went to another program: open pop-ups close, as on the desktop.
      if ((msg == WM_CANCELMODE || wp == FALSE) && !Closers().empty()) CloseOthers(nullptr);
      return DefWindowProc(hwnd, msg, wp, lp);
    case WM_CAPTURECHANGED:
      // Another window took the capture. The pointer is cleared before the element is told, so its
      // handler already finds the capture gone.
      if (m_capture && reinterpret_cast<HWND>(lp) != hwnd) {
        SWindow* c = m_capture;
        m_capture = nullptr;
        c->OnCaptureChanged();
      }
      return 0;
    case WM_DESTROY:
      if (m_toolTip) {
        if (IToolTipFactory* f = SApplication::Get().GetToolTipFactory()) f->DestroyToolTip(m_toolTip);
        m_toolTip = nullptr;
      }
      // The native window still exists at this point, so timers can be killed and elements told.
      // The tree itself is kept, and a later Create can use it again.
      for (auto& [native, t] : m_timers) KillTimer(hwnd, native);
      m_timers.clear();
      if (m_root) m_root->NotifyDestroyedTree();
      return 0;
    default:
      break;
  }
  // The program's own messages sent to the host reach the root element's handler.
  if (msg >= WM_USER && m_root) {
    bool handled = false;
    LRESULT r = m_root->SSendMessage(msg, wp, lp, &handled);
    if (handled) return r;
  }
  return DefWindowProc(hwnd, msg, wp, lp);
}

void SHostWnd::ShowCursorOf(SWindow* target, CPoint pt) {
  if (!m_hWnd) return;
  // Against the shape shown now, not the last one set here: others set it too (the default
  // handling of a child window, a page that changed its own).
  const int cursor = CursorId(target ? target->GetCursorName(pt) : "arrow");
  if (win::GetCursorId(win::GetCursor()) != cursor) win::SetCursor(win::LoadCursor(cursor));
}

void SHostWnd::OnMouse(UINT msg, WPARAM wp, CPoint pt) {
  if (!m_root) return;
  // A pending layout must run first, or the hit test would use positions that are about to change.
  UpdateLayout();
  SWindow* hit = m_root->SwndFromPoint(pt);
  // A captured element gets the input wherever the pointer is, while the hover follows the element
  // really under it.
  SWindow* target = m_capture ? m_capture : hit;
  unsigned flags = static_cast<unsigned>(wp);
  // Remembered before the element acts: a click may destroy the element, and
  // OnWindowDestroyed clears this when it takes the container with it.
  ISwndContainer* contained = target ? target->GetContainer() : nullptr;
  m_mouseContainer = contained != this ? contained : nullptr;
  std::shared_ptr<bool> alive = m_alive;
  switch (msg) {
    case WM_MOUSEMOVE: {
      SetHover(hit, pt);
      if (target && !target->IsDisabled(true)) target->OnMouseMove(pt, flags);
      if (!*alive) return;
      ShowCursorOf(target, pt);
      break;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // Counted before the element is looked at, so a press on a disabled element or on empty
      // space counts and closes pop-ups too.
      ++g_pressSeq;
      if (!Closers().empty()) {
        CloseOthers(m_hWnd);
        if (!*alive) return;
      }
      if (!target || target->IsDisabled(true)) break;
      // Typing goes to the window last pressed in, unless it is a pop-up that takes no focus.
      if (m_hWnd && win::GetFocus() != m_hWnd && !(GetWindowLongPtr(m_hWnd, GWL_EXSTYLE) & WS_EX_NOACTIVATE)) {
        win::SetFocus(m_hWnd);
        if (!*alive) return;
      }
      SetHover(hit, pt);
      m_tipText.clear();
      // Captured before the element is told, so it gets the release even when the button comes up
      // outside it.
      OnSetCapture(target);
      if (msg == WM_LBUTTONDOWN) target->OnLButtonDown(pt, flags);
      else target->OnLButtonDblClk(pt, flags);
      break;
    case WM_LBUTTONUP:
      if (target) {
        // The capture ends before the release is delivered: on an ordinary click the element hears
        // OnCaptureChanged first and OnLButtonUp after it.
        if (m_capture == target) OnSetCapture(nullptr);
        if (!target->IsDisabled(true)) target->OnLButtonUp(pt, flags);
      }
      break;
    case WM_RBUTTONDOWN:
      ++g_pressSeq;
      if (!Closers().empty()) {
        CloseOthers(m_hWnd);
        if (!*alive) return;
      }
      if (target && !target->IsDisabled(true)) target->OnRButtonDown(pt, flags);
      break;
    case WM_RBUTTONUP:
      if (target && !target->IsDisabled(true)) target->OnRButtonUp(pt, flags);
      break;
    default:
      break;
  }
  if (!*alive) return;
  // The container hears of presses and releases after its element has acted, even when that
  // element is disabled. Moves are left out; containers learn of those through OnContainedHover.
  if (ISwndContainer* c = m_mouseContainer) {
    m_mouseContainer = nullptr;
    if (msg != WM_MOUSEMOVE) c->OnContainedMouse(msg, pt);
  }
}

void SHostWnd::SetHover(SWindow* wnd, CPoint pt) {
  if (wnd == m_hover) return;
  SWindow* old = m_hover;
  m_hover = wnd;
  if (old) old->OnMouseLeave();
  ISwndContainer* oldC = old ? old->GetContainer() : nullptr;
  ISwndContainer* newC = wnd ? wnd->GetContainer() : nullptr;
  // Told only when the pointer crosses from one container to another: moving between two elements
  // of the same container causes no leave and enter.
  if (oldC != newC) {
    if (oldC && oldC != this) oldC->OnContainedHover(false);
    if (newC && newC != this) newC->OnContainedHover(true);
  }
  if (wnd && m_hWnd) {
    // The request is used up once the leave is reported, so it is made anew whenever an element
    // becomes hovered.
    TRACKMOUSEEVENT tme;
    tme.dwFlags = TME_LEAVE;
    tme.hwndTrack = m_hWnd;
    TrackMouseEvent(&tme);
  }
  (void)pt;
  UpdateTip(wnd);
}

void SHostWnd::UpdateTip(SWindow* wnd) {
  // The tip belongs to the nearest element up the tree that has one.
  SWindow* owner = wnd;
  while (owner && owner->GetToolTipText().empty()) owner = owner->GetParent();
  if (owner == m_tipOwner) return;
  m_tipOwner = owner;
  m_tipText.clear();
  if (m_toolTip) {
    if (owner) {
      // The element's address serves as the tip's id, split into its upper and lower 32 bits:
      // 0x120003000 becomes 0x1 and 0x20003000. Different live elements therefore get different
      // ids.
      auto addr = reinterpret_cast<uintptr_t>(owner);
      TIPID id{static_cast<uint32_t>(static_cast<uint64_t>(addr) >> 32), static_cast<uint32_t>(addr)};
      m_toolTip->UpdateTip(id, owner->GetWindowRect(), owner->GetToolTipText(), 100);
    } else {
      m_toolTip->ClearTip();
    }
    return;  // the program's tooltip shows and hides itself
  }
  if (!m_hWnd) return;
  KillTimer(m_hWnd, kTipHideTimer);
  // Setting a running timer restarts it, so passing quickly over several elements shows nothing
  // until the pointer has stayed with one tip owner for 500 ms.
  if (owner) SetTimer(m_hWnd, kTipShowTimer, 500);
  else KillTimer(m_hWnd, kTipShowTimer);
}

void SHostWnd::OnKeyDownHost(unsigned vk, unsigned flags) {
  // Tab moves the focus unless the focused element claims all keys. Other keys go to the focused
  // element, or to the root when there is none.
  if (vk == VK_TAB && !(m_focus && m_focus->WantsAllKeys())) {
    FocusNext((flags & 0x80000000u) != 0);
    return;
  }
  SWindow* target = m_focus ? m_focus : m_root.get();
  if (target && !target->IsDisabled(true)) target->OnKeyDown(vk, flags);
}

void SHostWnd::OnClose() { DestroyWindow(); }

LRESULT SHostWnd::SendMessageToSelf(UINT msg, WPARAM wp, LPARAM lp) {
  // Without a window the message goes straight to the handling, past ProcessWindowMessage and the
  // placement done in WndProc.
  return m_hWnd ? SendMessage(m_hWnd, msg, wp, lp) : HandleMessage(msg, wp, lp);
}

void SHostWnd::FocusNext(bool backwards) {
  std::vector<SWindow*> order;
  std::function<void(SWindow*)> walk = [&](SWindow* w) {
    // A hidden or disabled element takes its whole subtree out of the order.
    if (!w->IsVisible() || w->IsDisabled()) return;
    if (w->IsFocusable()) order.push_back(w);
    for (int i = 0; i < w->GetChildrenCount(); ++i) walk(w->GetChild(i));
  };
  walk(m_root.get());
  if (order.empty()) return;
  auto it = std::find(order.begin(), order.end(), m_focus);
  size_t n = order.size(), i;
  // Without a current element the walk starts at the near end. Otherwise it wraps: with four
  // elements, forward from 3 gives (3 + 1) % 4 = 0 and backward from 0 gives (0 + 3) % 4 = 3.
  // Adding n - 1 avoids going below zero in an unsigned type.
  if (it == order.end()) i = backwards ? n - 1 : 0;
  else i = (static_cast<size_t>(it - order.begin()) + (backwards ? n - 1 : 1)) % n;
  OnSetFocus(order[i]);
}

// ---- container ------------------------------------------------------------------------------

void SHostWnd::OnInvalidateRect(const CRect& rc) {
  // Collected even without a window, where UpdateWindowNow paints from it directly.
  m_dirty.UnionRect(m_dirty, rc);
  if (m_hWnd) {
    RECT r{rc.left, rc.top, rc.right, rc.bottom};
    InvalidateRect(m_hWnd, &r, FALSE);
  }
}

void SHostWnd::OnRelayout(SWindow* wnd) {
  // The layout runs at the next paint, which the element's own area brings about: what the
  // layout then moves invalidates itself, so the rest of the window is not painted again.
  // An element out of the window's sight (scrolled away) would bring about no paint.
  CRect inSight;
  if (wnd && wnd->IsVisible() && m_root) inSight.IntersectRect(wnd->GetWindowRect(), m_root->GetWindowRect());
  const bool placed = !inSight.IsRectEmpty();
  if (placed) wnd->Invalidate();
  // Any number of requests before the next paint lead to one layout pass.
  if (m_layoutPending) return;
  m_layoutPending = true;
  if (m_hWnd && !placed) InvalidateRect(m_hWnd, nullptr, FALSE);
}

void SHostWnd::UpdateLayout() {
  if (!m_layoutPending || !m_root) return;
  // Cleared before the move, so a relayout requested while elements are being placed is kept for
  // the next pass instead of being lost.
  m_layoutPending = false;
  CRect rc = m_root->GetWindowRect();
  if (m_hWnd) {
    RECT r;
    GetClientRect(m_hWnd, &r);
    rc = CRect(0, 0, r.right, r.bottom);
  }
  m_root->Move(rc);
}

void SHostWnd::OnSetFocus(SWindow* wnd) {
  if (wnd == m_focus) return;
  SWindow* old = m_focus;
  // Changed before the old element is told. Its handler may move the focus again, and then wnd
  // must not be told that it has it.
  m_focus = wnd;
  if (old) old->OnKillFocus();
  if (wnd && m_focus == wnd) wnd->OnSetFocus();
}

void SHostWnd::OnSetCapture(SWindow* wnd) {
  // The native capture is taken and released only at the ends, not when it passes between
  // elements. m_capture is changed first, so the WM_CAPTURECHANGED caused by the release finds
  // nothing to report and the old element is told once.
  SWindow* old = m_capture;
  m_capture = wnd;
  if (m_hWnd) {
    if (wnd && !old) win::SetCapture(m_hWnd);
    else if (!wnd && old && win::GetCapture() == m_hWnd) win::ReleaseCapture();
  }
  if (old && old != wnd) old->OnCaptureChanged();
}

bool SHostWnd::OnSetTimer(SWindow* wnd, unsigned id, unsigned elapseMs) {
  if (!m_hWnd) return false;
  // Elements choose their timer ids independently, so each pair of element and id gets its own
  // native id: two elements can both use id 1. Setting the same pair again only changes the
  // interval of its timer.
  for (auto& [native, t] : m_timers)
    if (t.wnd == wnd && t.id == id) return SetTimer(m_hWnd, native, elapseMs) != 0;
  UINT_PTR native = m_nextTimer++;
  if (!SetTimer(m_hWnd, native, elapseMs)) return false;
  m_timers[native] = {wnd, id};
  return true;
}

void SHostWnd::OnKillTimer(SWindow* wnd, unsigned id) {
  for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
    if (it->second.wnd == wnd && it->second.id == id) {
      if (m_hWnd) KillTimer(m_hWnd, it->first);
      m_timers.erase(it);
      return;
    }
}

// Drops every reference to an element that is going away. An element that leaves without this call
// would later be reached through a dangling pointer.
void SHostWnd::OnWindowDestroyed(SWindow* wnd) {
  if (m_focusToRestore == wnd) m_focusToRestore = nullptr;
  if (m_mouseContainer && dynamic_cast<SWindow*>(m_mouseContainer) == wnd) m_mouseContainer = nullptr;
  if (m_focus == wnd) m_focus = nullptr;
  // Goes through OnSetCapture so that the native capture is released too; the departing element
  // still gets its OnCaptureChanged.
  if (m_capture == wnd) OnSetCapture(nullptr);
  if (m_hover == wnd) m_hover = nullptr;
  if (m_tipOwner == wnd) {
    m_tipOwner = nullptr;
    if (m_toolTip) m_toolTip->ClearTip();
    m_tipText.clear();
  }
  for (auto it = m_timers.begin(); it != m_timers.end();) {
    if (it->second.wnd == wnd) {
      if (m_hWnd) KillTimer(m_hWnd, it->first);
      it = m_timers.erase(it);
    } else {
      ++it;
    }
  }
}

// ---- painting -------------------------------------------------------------------------------

int SHostWnd::GetScale() const { return m_backBuffer ? m_backBuffer->GetScale() : 100; }

void SHostWnd::SyncScale() {
  if (!m_hWnd || !m_backBuffer) return;
  // The scale can change while the window is open, for example on a move to another display, so it
  // is compared before every paint and a change repaints everything.
  const int scale = win::GetDisplayScale(m_hWnd);
  if (scale == m_backBuffer->GetScale()) return;
  m_backBuffer->SetScale(scale);
  const CSize s = m_backBuffer->GetSize();
  OnInvalidateRect(CRect(0, 0, s.cx, s.cy));
}

void SHostWnd::OnPaintMessage() {
  PAINTSTRUCT ps;
  BeginPaint(m_hWnd, &ps);
  SyncScale();
  UpdateLayout();
  CRect rc(ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom);
  // What the two steps above invalidated is in m_dirty but not in ps.rcPaint, which BeginPaint had
  // already fixed. The union is one bounding box: (0,0,50,20) and (40,10,90,60) give (0,0,90,60).
  rc.UnionRect(rc, m_dirty);
  PaintRect(rc);
  EndPaint(m_hWnd, &ps);
}

void SHostWnd::PaintRect(const CRect& area) {
  const CRect rc = area;  // area may be m_dirty itself
  // Cleared before painting, so an area invalidated by an element while it paints stays marked for
  // the next time.
  m_dirty = CRect();
  if (!m_backBuffer || !m_root) return;
  CRect clip;
  CSize s = m_backBuffer->GetSize();
  clip.IntersectRect(rc, CRect(0, 0, s.cx, s.cy));
  if (clip.IsRectEmpty()) return;
  ++m_paintCount;
  m_backBuffer->PushClipRect(clip);
  // A layered window shows what lies beneath wherever its elements paint nothing.
  if (m_backBuffer->IsSeeThrough()) m_backBuffer->ClearRect(clip);
  else m_backBuffer->FillSolidRect(clip, SApplication::Get().GetNamedColor("defBkgnd").value_or(RGBA(255, 255, 255)));
  m_root->PaintTree(m_backBuffer.get(), clip);
  m_backBuffer->PopClip();
  // The observer gets the finished surface and the part that changed. Painting without a window is
  // not reported.
  if (m_hWnd && Observer()) Observer()(m_hWnd, m_backBuffer->Surface(), clip);
}

void SHostWnd::UpdateWindowNow() {
  SyncScale();
  UpdateLayout();
  if (m_hWnd) {
    // Delivers WM_PAINT at once when an area is waiting. Without a window there is no such
    // message, and the collected area is painted directly.
    UpdateWindow(m_hWnd);
  } else if (!m_dirty.IsRectEmpty()) {
    PaintRect(m_dirty);
  }
}

void SHostWnd::PaintAll() {
  SyncScale();
  UpdateLayout();
  if (!m_backBuffer) {
    // A host that was never created has no buffer yet. It gets one as large as its root's area, at
    // least 1 by 1.
    CRect r = m_root->GetWindowRect();
    m_backBuffer = std::make_unique<GfxRenderTarget>(CSize(std::max(1, r.right), std::max(1, r.bottom)));
  }
  CSize s = m_backBuffer->GetSize();
  PaintRect(CRect(0, 0, s.cx, s.cy));
  // Everything has just been drawn, so a paint still waiting for the window is dropped.
  if (m_hWnd) ValidateRect(m_hWnd, nullptr);
}

void SHostWnd::ClientToScreen(CPoint& pt) const {
  // Without a window the point is left as it is, in client coordinates.
  if (!m_hWnd) return;
  POINT p{pt.x, pt.y};
  win::ClientToScreen(m_hWnd, &p);
  pt = CPoint(p.x, p.y);
}

// ---- broadcasts ------------------------------------------------------------------------------

void SHostWnd::OnLanguageChanged() {
  if (m_root) m_root->OnLanguageChanged();
  // Translated anew from the layout's own text, not from the title now shown, which is already in
  // the previous language.
  if (m_hWnd) win::SetWindowText(m_hWnd, WToUtf8(SApplication::Get().Translate(Utf8ToW(GetHostAttribute("title")))));
}

void SHostWnd::OnThemeChanged() {
  if (m_root) m_root->OnColorizeOrThemeChanged();
}

}  // namespace kit
