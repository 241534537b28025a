/*
 * Keeps the program's window tree in shared core state and runs window procedures against it.
 * Creation, destruction, stacking, geometry, focus, capture and painting are worked out under one
 * reader/writer lock, and functions ending in Locked expect the caller to hold it. Changes follow
 * one path: alter the record under the lock, release it, then send messages, tell the backend and
 * run the event hooks. Handlers run with the lock free and may destroy the window, so code that
 * continues after a message looks the handle up again. Messages pass through a per-call copy of
 * the subclass list, then the window procedure, then the default handling here.
 */
#include "platform/win/Window.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/win/Input.h"
#include "platform/win/WinCore.h"
#include "platform/win/WindowBackend.h"

namespace win {

using namespace detail;

namespace {

using SharedLock = std::shared_lock<ShardedSharedMutex>;
using UniqueLock = std::unique_lock<ShardedSharedMutex>;

// ---- class registry --------------------------------------------------------------------

std::mutex gClassMutex;
// Callers hold gClassMutex. The map is allocated on first use and not freed, so it stays usable
// while static objects are being destroyed at exit.
std::map<std::string, std::shared_ptr<WNDPROC>>& Classes() {
  static auto* classes = new std::map<std::string, std::shared_ptr<WNDPROC>>;
  return *classes;
}

// ---- procedure chains ------------------------------------------------------------------

struct ChainFrame {
  HWND hwnd;
  // A copy of the window's list, so subclasses added or removed by a handler do not shift the
  // indexes of the message in progress.
  std::vector<Window::Subclass> subs;
  std::shared_ptr<WNDPROC> proc;
  // Index of the subclass to run next; once it reaches subs.size(), what remains is the window
  // procedure.
  size_t next = 0;
};
// Chains now running on this thread, innermost last. The pointers refer to locals in
// CallWindowChain, so each must be popped before its frame goes out of scope.
thread_local std::vector<ChainFrame*> tFrames;

// Ties the push and pop to a scope, so the stack stays correct on early return and when a handler
// throws.
struct FrameScope {
  explicit FrameScope(ChainFrame* f) { tFrames.push_back(f); }
  ~FrameScope() { tFrames.pop_back(); }
};

// Runs the rest of the chain from f.next. With subclasses A and B, A runs while next is 1; its
// DefSubclassProc call runs B with next at 2, and B's call reaches the window procedure.
LRESULT InvokeFrom(ChainFrame& f, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (f.next < f.subs.size()) {
    const size_t at = f.next++;
    const Window::Subclass& s = f.subs[at];
    LRESULT r = (*s.proc)(f.hwnd, msg, wParam, lParam, s.id);
    // Putting the index back lets a handler call DefSubclassProc more than once: after B returns,
    // next is 1 again and A's second call reaches B, not the window procedure.
    f.next = at;
    return r;
  }
  // The pointer is null for a class nobody registered, and the function inside it may be empty;
  // both cases fall to DefWindowProc.
  if (f.proc && *f.proc) return (*f.proc)(f.hwnd, msg, wParam, lParam);
  return DefWindowProc(f.hwnd, msg, wParam, lParam);
}

// ---- geometry under the lock -----------------------------------------------------------

POINT ScreenOriginLocked(const Window* w) {
  // Each rect is relative to the parent, so the offsets add up on the way to the root. A child at
  // (10,20) in a top-level window at (100,50) starts at (110,70) on the screen.
  POINT p{0, 0};
  while (w) {
    p.x += w->rect.left;
    p.y += w->rect.top;
    w = w->parent ? FindLocked(w->parent) : nullptr;
  }
  return p;
}

// w must not be null here, unlike in ScreenOriginLocked, because its size is read from the record.
RECT ScreenRectLocked(const Window* w) {
  POINT o = ScreenOriginLocked(w);
  return RECT{o.x, o.y, o.x + (w->rect.right - w->rect.left), o.y + (w->rect.bottom - w->rect.top)};
}

// Returns the list that holds w, front window first, or null for a message-only window or a
// missing parent. The pointer is good only while the lock is held.
std::vector<uintptr_t>* SiblingsLocked(Window* w) {
  if (w->parent) {
    Window* p = FindLocked(w->parent);
    return p ? &p->children : nullptr;
  }
  return w->messageOnly ? nullptr : &Core().topLevel;
}

// An id without a record counts as not topmost, so it ends the band counted by
// FirstNonTopmostLocked.
bool IsTopmostLocked(uintptr_t id) {
  Window* w = FindLocked(id);
  return w && (w->exStyle & WS_EX_TOPMOST);
}

// Counts the topmost windows at the front, which is also the highest place for a normal window.
// For [T1, T2, A, B] with two topmost windows the result is 2.
size_t FirstNonTopmostLocked(const std::vector<uintptr_t>& list) {
  size_t i = 0;
  while (i < list.size() && IsTopmostLocked(list[i])) ++i;
  return i;
}

// Follows the owner chain, so indirect ownership counts too. The limit of 64 steps ends the walk
// even if the owners form a loop.
bool OwnedByLocked(const Window* w, uintptr_t owner) {
  for (int guard = 0; w && guard < 64; ++guard) {
    if (w->owner == owner) return true;
    w = w->owner ? FindLocked(w->owner) : nullptr;
  }
  return false;
}

// Owned windows stay above their owner.
void RaiseOwnedLocked(Window* w) {
  auto& list = Core().topLevel;
  auto self = std::find(list.begin(), list.end(), w->id);
  // Child and message-only windows are not in the top-level list and have nothing to raise here.
  if (self == list.end()) return;
  std::vector<uintptr_t> owned;
  // Looks only behind w, since owned windows already in front of it are where they belong.
  for (auto it = self + 1; it != list.end(); ++it) {
    Window* o = FindLocked(*it);
    if (o && OwnedByLocked(o, w->id)) owned.push_back(*it);
  }
  if (owned.empty()) return;
  std::erase_if(list, [&](uintptr_t id) { return std::find(owned.begin(), owned.end(), id) != owned.end(); });
  // The erase invalidated the iterator, so w is searched for again. With P owned by W, [W, A, P]
  // becomes [W, A] and then [P, W, A]; several owned windows keep their order among themselves.
  self = std::find(list.begin(), list.end(), w->id);
  list.insert(self, owned.begin(), owned.end());
}

// Moves w within its sibling list and keeps the topmost style in step with the requested place.
// The handle is either one of the special values or the sibling that w is to go directly behind.
void ApplyZOrderLocked(Window* w, HWND after) {
  std::vector<uintptr_t>* list = SiblingsLocked(w);
  if (!list) return;
  // w is taken out before a position is computed, so every index below refers to the list without
  // it.
  std::erase(*list, w->id);
  const bool topLevel = !w->parent;
  size_t pos = 0;
  if (after == HWND_TOPMOST && topLevel) {
    w->exStyle |= WS_EX_TOPMOST;
    pos = 0;
  } else if (after == HWND_NOTOPMOST && topLevel) {
    w->exStyle &= ~WS_EX_TOPMOST;
    pos = FirstNonTopmostLocked(*list);
  } else if (after == HWND_BOTTOM) {
    if (topLevel) w->exStyle &= ~WS_EX_TOPMOST;
    pos = list->size();
  } else if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
    // For a child the topmost values mean no more than the front of its siblings. A normal
    // top-level window stops behind the topmost band.
    pos = (topLevel && !(w->exStyle & WS_EX_TOPMOST)) ? FirstNonTopmostLocked(*list) : 0;
  } else {
    auto it = std::find(list->begin(), list->end(), Id(after));
    // An unknown sibling gives position 0, which the band check below still corrects for a
    // top-level window.
    pos = it == list->end() ? 0 : static_cast<size_t>(it - list->begin()) + 1;
    if (topLevel) {
      // Keep the topmost band first.
      const size_t band = FirstNonTopmostLocked(*list);
      // With [T1, A, B] the band is 1: a topmost window asked to go behind B is pulled from 3 to
      // 1, and a normal window asked for 0 is pushed to 1.
      if (w->exStyle & WS_EX_TOPMOST) pos = std::min(pos, band);
      else pos = std::max(pos, band);
    }
  }
  list->insert(list->begin() + static_cast<ptrdiff_t>(std::min(pos, list->size())), w->id);
  // A window sent to the bottom has everything else in front of it, its owned windows included, so
  // nothing needs raising.
  if (topLevel && after != HWND_BOTTOM) RaiseOwnedLocked(w);
}

// Removes w from its siblings and from the core's focus, active, foreground, capture and tracking
// slots, without messages. The entry in the window table stays; callers erase it afterwards,
// because finding the sibling list needs the parent's record.
void UnlinkLocked(Window* w) {
  if (auto* list = SiblingsLocked(w)) std::erase(*list, w->id);
  CoreState& c = Core();
  if (c.focus == w->id) c.focus = 0;
  if (c.active == w->id) c.active = 0;
  if (c.foreground == w->id) c.foreground = 0;
  if (c.capture == w->id) c.capture = 0;
  if (c.tracked == w->id) c.tracked = 0;
}

// Lists a parent before its children. DestroyWindow relies on this, going forwards for WM_DESTROY
// and backwards for WM_NCDESTROY.
void CollectSubtreeLocked(Window* w, std::vector<uintptr_t>* out) {
  out->push_back(w->id);
  for (uintptr_t child : w->children) {
    if (Window* cw = FindLocked(child)) CollectSubtreeLocked(cw, out);
  }
}

// Id 0 stands for no window, so an unset focus or capture slot does not match.
bool WithinLocked(uintptr_t id, const std::vector<uintptr_t>& set) {
  return id && std::find(set.begin(), set.end(), id) != set.end();
}

// The lock is released on return, so the answer and the pointer in out describe a past moment;
// DestroyWindow looks the window up again before changing it.
bool OnOwnThread(HWND hwnd, Window** out = nullptr) {
  SharedLock lock(Core().lock);
  Window* w = FindLocked(hwnd);
  if (out) *out = w;
  return w && w->threadId == GetCurrentThreadId();
}

// Does nothing when there is no backend. Callers release the core lock first, so a backend may
// call window functions from inside its callback.
void Backend(const std::function<void(WindowBackend&)>& fn) {
  if (auto b = GetWindowBackend()) fn(*b);
}

// ---- change notices --------------------------------------------------------------------

struct EventHook {
  HWINEVENTHOOK id;
  DWORD threadId;
  std::shared_ptr<WINEVENTPROC> proc;
};
// Guards the hook list and the id counter in SetWinEventHook. It is not held while a hook runs.
std::mutex gHookMutex;
std::vector<EventHook>& Hooks() {
  static auto* hooks = new std::vector<EventHook>;
  return *hooks;
}

// Tells the hooks of the calling thread that a top-level window of it changed (null: the
// activation went to no window).
void NotifyWinEvent(DWORD event, HWND hwnd) {
  // Shared copies of the procedures let a hook add or remove hooks while it runs. One removed
  // during the round is still called for this event.
  std::vector<std::shared_ptr<WINEVENTPROC>> procs;
  {
    std::lock_guard<std::mutex> lock(gHookMutex);
    if (Hooks().empty()) return;
    const DWORD thread = GetCurrentThreadId();
    for (const EventHook& h : Hooks())
      if (h.threadId == thread) procs.push_back(h.proc);
  }
  if (procs.empty()) return;
  if (hwnd) {
    SharedLock lock(Core().lock);
    Window* w = FindLocked(hwnd);
    // Children, message-only windows and windows already gone produce no notice. The lock ends
    // with this block, before the hooks run.
    if (!w || w->parent || w->messageOnly) return;
  }
  for (const auto& proc : procs) (*proc)(event, hwnd);
}

// Activation: WM_ACTIVATE to the window losing and the window gaining it.
HWND Activate(HWND hwnd, bool giveFocus) {
  HWND old;
  bool minimized = false;
  {
    UniqueLock lock(Core().lock);
    CoreState& c = Core();
    old = Handle(c.active);
    // Nothing is sent when the window is already active, which also ends the recursion when a
    // handler activates it again.
    if (old == hwnd) return old;
    if (hwnd) {
      Window* w = FindLocked(hwnd);
      if (!w) return nullptr;
      minimized = w->minimized;
      // Every owner up the chain remembers this window, which is what GetLastActivePopup later
      // reads.
      for (Window* o = w->owner ? FindLocked(w->owner) : nullptr; o; o = o->owner ? FindLocked(o->owner) : nullptr)
        o->lastActivePopup = w->id;
      w->lastActivePopup = w->id;
    }
    // The slot changes before any message goes out, so a WM_ACTIVATE handler that calls
    // GetActiveWindow sees the new window.
    c.active = Id(hwnd);
  }
  if (old && IsWindow(old)) SendMessage(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hwnd));
  if (hwnd) {
    SendMessage(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, minimized ? 1 : 0), reinterpret_cast<LPARAM>(old));
    if (giveFocus) {
      // The WM_ACTIVATE handler may already have put the focus on the window or on a control
      // inside it; that choice is kept.
      HWND focus = GetFocus();
      if (!focus || (focus != hwnd && !IsChild(hwnd, focus))) SetFocus(hwnd);
    }
  }
  NotifyWinEvent(EVENT_SYSTEM_FOREGROUND, hwnd);
  return old;
}

void Invalidate(HWND hwnd) { InvalidateRect(hwnd, nullptr, TRUE); }

// Hides a window; activation passes to the owner when the active window goes. An owner that never
// takes the activation (a panel floating over the main window) passes it on to its own owner:
// left with it, the program would have no window in front that the trader can use.
void HideNow(HWND hwnd, bool sendShowMessage) {
  if (sendShowMessage) SendMessage(hwnd, WM_SHOWWINDOW, FALSE, 0);
  HWND activateNext = nullptr;
  bool wasActive = false;
  {
    UniqueLock lock(Core().lock);
    Window* w = FindLocked(hwnd);
    // The WM_SHOWWINDOW handler may have destroyed the window.
    if (!w) return;
    w->style &= ~WS_VISIBLE;
    CoreState& c = Core();
    wasActive = c.active == w->id;
    // The walk ends at the first hidden owner. If dialog D is owned by a no-activate panel P,
    // itself owned by main window M, hiding D skips P and activates M, provided both are visible.
    for (Window* o = wasActive && w->owner ? FindLocked(w->owner) : nullptr; o && (o->style & WS_VISIBLE);
         o = o->owner ? FindLocked(o->owner) : nullptr) {
      if (o->exStyle & WS_EX_NOACTIVATE) continue;
      activateNext = Handle(o->id);
      break;
    }
  }
  Backend([&](WindowBackend& b) { b.OnShow(hwnd, false); });
  NotifyWinEvent(EVENT_OBJECT_HIDE, hwnd);
  // Comes last, when the window is already marked hidden. With no suitable owner the handle is
  // null and no window stays active.
  if (wasActive) Activate(activateNext, true);
}

// The visible bit is set after WM_SHOWWINDOW, so that handler still finds the window hidden. The
// full client area is then invalidated to get a first paint.
void ShowNow(HWND hwnd, bool sendShowMessage) {
  if (sendShowMessage) SendMessage(hwnd, WM_SHOWWINDOW, TRUE, 0);
  {
    UniqueLock lock(Core().lock);
    Window* w = FindLocked(hwnd);
    if (!w) return;
    w->style |= WS_VISIBLE;
  }
  Backend([&](WindowBackend& b) { b.OnShow(hwnd, true); });
  Invalidate(hwnd);
  NotifyWinEvent(EVENT_OBJECT_SHOW, hwnd);
}

}  // namespace

namespace detail {

// Takes a snapshot of the subclasses and the procedure, then runs them without the lock, since
// handlers call functions that take it. Changes made by a handler apply from the next message; the
// shared pointers keep replaced procedures alive until this one ends.
LRESULT CallWindowChain(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ChainFrame frame;
  {
    SharedLock lock(Core().lock);
    Window* w = FindLocked(hwnd);
    if (!w) return 0;
    frame.hwnd = hwnd;
    frame.subs = w->subclasses;
    frame.proc = w->proc;
  }
  FrameScope scope(&frame);
  return InvokeFrom(frame, msg, wParam, lParam);
}

// Drops a thread's windows without sending messages or telling the backend. Ids are collected
// first, then all are unlinked, then erased: erasing inside the first loop would break its
// iterator, and unlinking needs the parents' records.
void ForgetThreadWindows(DWORD threadId) {
  UniqueLock lock(Core().lock);
  CoreState& c = Core();
  std::vector<uintptr_t> ids;
  for (auto& [id, w] : c.windows) {
    if (w->threadId == threadId) ids.push_back(id);
  }
  for (uintptr_t id : ids) {
    if (Window* w = FindLocked(id)) UnlinkLocked(w);
  }
  for (uintptr_t id : ids) c.windows.erase(id);
}

}  // namespace detail

// ---- procedures ------------------------------------------------------------------------

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE:
      // Zero would make CreateWindowEx give up and destroy the window.
      return TRUE;
    case WM_CLOSE:
      // A window that wants to refuse closing handles WM_CLOSE itself and does not pass it on.
      DestroyWindow(hwnd);
      return 0;
    case WM_SETTEXT: {
      {
        UniqueLock lock(Core().lock);
        Window* w = FindLocked(hwnd);
        if (!w) return FALSE;
        // A null pointer clears the text.
        w->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
      }
      Backend([&](WindowBackend& b) { b.OnTextChanged(hwnd); });
      return TRUE;
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(GetWindowText(hwnd).size());
    case WM_GETTEXT: {
      if (wParam == 0 || !lParam) return 0;
      const std::string text = GetWindowText(hwnd);
      // wParam is the buffer size including the terminator. With a size of 4, "Hello" is cut to
      // "Hel" plus the zero byte and the result is 3.
      const size_t n = std::min<size_t>(text.size(), wParam - 1);
      std::memcpy(reinterpret_cast<char*>(lParam), text.data(), n);
      reinterpret_cast<char*>(lParam)[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case WM_PAINT:
      // Clears the update rectangle of a window that does not paint; otherwise it would remain due
      // for painting.
      ValidateRect(hwnd, nullptr);
      return 0;
    case WM_NCHITTEST:
      return HTCLIENT;
    case WM_SETCURSOR: {
      // The parent may choose first; otherwise the arrow.
      HWND parent = nullptr;
      {
        SharedLock lock(Core().lock);
        Window* w = FindLocked(hwnd);
        if (w && w->parent) parent = Handle(w->parent);
      }
      // The parent's default handling asks its own parent in turn, so the outermost window is
      // asked first and the first TRUE ends the search.
      if (parent && SendMessage(parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
      if (LOWORD(static_cast<uintptr_t>(lParam)) == HTCLIENT) SetCursor(LoadCursor(IDC_ARROW));
      return FALSE;
    }
    case WM_MOUSEACTIVATE:
      return 1;  // MA_ACTIVATE
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL: {
      // Unhandled wheel input goes up to the parent, as on Windows.
      HWND parent = nullptr;
      {
        SharedLock lock(Core().lock);
        Window* w = FindLocked(hwnd);
        if (w && w->parent) parent = Handle(w->parent);
      }
      return parent ? SendMessage(parent, msg, wParam, lParam) : 0;
    }
    case WM_SYSCOMMAND:
      // The low four bits are masked off before the command is compared.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE:
          // Goes through WM_CLOSE and not straight to DestroyWindow, so the window's own handler
          // can still keep it open.
          SendMessage(hwnd, WM_CLOSE, 0, 0);
          break;
        case SC_MINIMIZE:
          ShowWindow(hwnd, SW_MINIMIZE);
          break;
        case SC_MAXIMIZE:
          ShowWindow(hwnd, SW_MAXIMIZE);
          break;
        case SC_RESTORE:
          ShowWindow(hwnd, SW_RESTORE);
          break;
        default:
          break;
      }
      return 0;
    default:
      return 0;
  }
}

// Registering a name again replaces the procedure for later windows. Existing windows hold the
// earlier shared pointer and keep their behaviour.
BOOL RegisterClass(const std::string& className, WNDPROC proc) {
  if (className.empty()) return FALSE;
  std::lock_guard<std::mutex> lock(gClassMutex);
  Classes()[className] = std::make_shared<WNDPROC>(std::move(proc));
  return TRUE;
}

// Builds the record privately, links it under the lock, then reports it to the backend and sends
// WM_NCCREATE, WM_CREATE, WM_SIZE and WM_MOVE before showing it. The window belongs to the calling
// thread, and only that thread can destroy it. Null means a bad parent, a refusal by a handler, or
// a window destroyed on the way.
HWND CreateWindowEx(DWORD exStyle, const std::string& className, const std::string& windowName,
                    DWORD style, int x, int y, int cx, int cy, HWND parent, WNDPROC proc,
                    void* createParam) {
  auto w = std::make_shared<Window>();
  w->queue = CurrentQueue();
  w->threadId = GetCurrentThreadId();
  w->className = className;
  w->text = windowName;
  // A procedure passed in wins over the registered class. An unknown class is no error: the
  // pointer stays null and messages get the default handling.
  if (proc) {
    w->proc = std::make_shared<WNDPROC>(std::move(proc));
  } else {
    std::lock_guard<std::mutex> lock(gClassMutex);
    auto it = Classes().find(className);
    if (it != Classes().end()) w->proc = it->second;
  }
  // The visible bit is held back until the end. ShowWindow would otherwise take the window for
  // visible already and skip the show message and the backend call.
  w->style = style & ~WS_VISIBLE;
  w->exStyle = exStyle;
  cx = std::max(cx, 0);
  cy = std::max(cy, 0);
  w->rect = RECT{x, y, x + cx, y + cy};
  w->restoreRect = w->rect;
  HWND hwnd;
  {
    UniqueLock lock(Core().lock);
    CoreState& c = Core();
    if (style & WS_CHILD) {
      Window* p = FindLocked(parent);
      // A parent being destroyed is refused, because its subtree may already have been collected
      // and the new child would be left behind.
      if (!p || p->destroying) return nullptr;
      w->parent = p->id;
    } else if (parent == HWND_MESSAGE) {
      w->messageOnly = true;
    } else if (parent) {
      Window* o = FindLocked(parent);
      if (!o || o->destroying) return nullptr;
      while (o->parent) o = FindLocked(o->parent);  // owners are top-level windows
      w->owner = o->id;
    }
    w->id = c.nextId;
    // Ids grow by 0x10 and are not handed out again, so an old handle does not come to name a
    // newer window.
    c.nextId += 0x10;
    hwnd = Handle(w->id);
    c.windows.emplace(w->id, w);
    if (w->parent) {
      // The front of the list is the top of the stack, so a new child starts above its siblings.
      FindLocked(w->parent)->children.insert(FindLocked(w->parent)->children.begin(), w->id);
    } else if (!w->messageOnly) {
      const size_t pos = (exStyle & WS_EX_TOPMOST) ? 0 : FirstNonTopmostLocked(c.topLevel);
      c.topLevel.insert(c.topLevel.begin() + static_cast<ptrdiff_t>(pos), w->id);
      RaiseOwnedLocked(w.get());
      if (w->owner) {
        // A new owned window goes above its owner even when the owner is not on top.
        auto& list = c.topLevel;
        auto self = std::find(list.begin(), list.end(), w->id);
        auto owner = std::find(list.begin(), list.end(), w->owner);
        // True when the owner is nearer the front, as with a topmost owner and a normal owned
        // window: [O, N] becomes [N, O].
        if (owner < self) {
          list.erase(self);
          list.insert(std::find(list.begin(), list.end(), w->owner), w->id);
        }
      }
    }
  }
  Backend([&](WindowBackend& b) { b.OnCreate(hwnd); });
  CREATESTRUCT cs;
  cs.lpCreateParams = createParam;
  cs.hwndParent = parent;
  cs.x = x;
  cs.y = y;
  cs.cx = cx;
  cs.cy = cy;
  cs.style = style;
  cs.dwExStyle = exStyle;
  // The text pointers borrow from the arguments, so handlers must copy what they want to keep
  // after the message.
  cs.lpszName = windowName.c_str();
  cs.lpszClass = className.c_str();
  // WM_CREATE is sent only after WM_NCCREATE accepted. On either refusal DestroyWindow still sends
  // WM_DESTROY and WM_NCDESTROY, so a procedure must cope with those without a finished setup.
  if (!SendMessage(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
      SendMessage(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  // A handler can report success and still have destroyed the window.
  if (!IsWindow(hwnd)) return nullptr;
  SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(cx, cy));
  SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(x, y));
  if ((style & WS_VISIBLE) && IsWindow(hwnd)) ShowWindow(hwnd, SW_SHOW);
  return IsWindow(hwnd) ? hwnd : nullptr;
}

// Works from the outside in: owned windows first, then hiding, then focus and capture, then the
// messages and the removal of the whole subtree. Returns FALSE on a thread other than the window's
// own.
BOOL DestroyWindow(HWND hwnd) {
  Window* w = nullptr;
  if (!OnOwnThread(hwnd, &w)) return FALSE;
  std::vector<uintptr_t> owned;
  {
    UniqueLock lock(Core().lock);
    w = FindLocked(hwnd);
    if (!w || w->destroying) return FALSE;
    // Makes a second DestroyWindow from a handler return FALSE, and stops CreateWindowEx from
    // adding children or owned windows.
    w->destroying = true;
    for (uintptr_t id : Core().topLevel) {
      Window* o = FindLocked(id);
      // The ids are gathered first because destroying an owned window edits the list being walked.
      if (o && o->owner == w->id) owned.push_back(id);
    }
  }
  for (uintptr_t id : owned) DestroyWindow(Handle(id));

  // Hiding happens while the record and its owner link still exist, so activation can pass to the
  // owner.
  if (IsWindowVisible(hwnd) || (GetWindowLongPtr(hwnd, GWL_STYLE) & WS_VISIBLE)) HideNow(hwnd, false);

  std::vector<uintptr_t> subtree;
  HWND capture = nullptr;
  HWND focus = nullptr;
  {
    UniqueLock lock(Core().lock);
    // The calls above ran handlers, so the earlier pointer may no longer be valid.
    w = FindLocked(hwnd);
    if (!w) return FALSE;
    CollectSubtreeLocked(w, &subtree);
    for (uintptr_t id : subtree) FindLocked(id)->destroying = true;
    CoreState& c = Core();
    // The slots are emptied before the messages are sent, so a handler asking for the capture or
    // focus no longer gets a dying window.
    if (WithinLocked(c.capture, subtree)) {
      capture = Handle(c.capture);
      c.capture = 0;
    }
    if (WithinLocked(c.focus, subtree)) {
      focus = Handle(c.focus);
      c.focus = 0;
    }
    if (WithinLocked(c.active, subtree)) c.active = 0;
  }
  if (capture) {
    SendMessage(capture, WM_CAPTURECHANGED, 0, 0);
    Backend([&](WindowBackend& b) { b.OnCapture(nullptr); });
  }
  if (focus) SendMessage(focus, WM_KILLFOCUS, 0, 0);

  // WM_DESTROY goes from parent to children and WM_NCDESTROY from children to parent. For window A
  // with child B: destroy A, destroy B, final B, final A.
  for (uintptr_t id : subtree) SendMessage(Handle(id), WM_DESTROY, 0, 0);
  for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) {
    const HWND h = Handle(*it);
    SendMessage(h, WM_NCDESTROY, 0, 0);
    std::shared_ptr<Window> keep;
    {
      UniqueLock lock(Core().lock);
      auto found = Core().windows.find(*it);
      if (found == Core().windows.end()) continue;
      // Keeps the record alive past the erase, since its queue is still needed to purge messages
      // for this id.
      keep = found->second;
      UnlinkLocked(keep.get());
      Core().windows.erase(found);
    }
    PurgeWindowMessages(*keep->queue, *it);
    Backend([&](WindowBackend& b) { b.OnDestroy(h); });
  }
  return TRUE;
}

// Stays TRUE during WM_DESTROY and WM_NCDESTROY, because the record is erased after the latter.
// The lock is released on return, so the answer can go out of date.
BOOL IsWindow(HWND hwnd) {
  if (!hwnd) return FALSE;
  SharedLock lock(Core().lock);
  return FindLocked(hwnd) ? TRUE : FALSE;
}

// ---- subclassing and attributes --------------------------------------------------------

BOOL SetWindowSubclass(HWND hwnd, SUBCLASSPROC proc, UINT_PTR id) {
  if (!proc) return FALSE;
  UniqueLock lock(Core().lock);
  Window* w = FindLocked(hwnd);
  if (!w) return FALSE;
  auto p = std::make_shared<SUBCLASSPROC>(std::move(proc));
  // A known id gets its procedure swapped in place and keeps its position in the chain. A message
  // already running still uses the old one through its own copy.
  for (auto& s : w->subclasses) {
    if (s.id == id) {
      s.proc = std::move(p);
      return TRUE;
    }
  }
  // The newest subclass goes first, so it sees messages before the older ones and decides whether
  // they go on.
  w->subclasses.insert(w->subclasses.begin(), Window::Subclass{id, std::move(p)});
  return TRUE;
}

// A chain already running keeps its own copy, so the removed procedure can still be reached by
// that message.
BOOL RemoveWindowSubclass(HWND hwnd, UINT_PTR id) {
  UniqueLock lock(Core().lock);
  Window* w = FindLocked(hwnd);
  if (!w) return FALSE;
  return std::erase_if(w->subclasses, [id](const Window::Subclass& s) { return s.id == id; }) ? TRUE : FALSE;
}

LRESULT DefSubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Searches from the innermost chain outwards for this window. If a handler of A sends to B and
  // B's handler calls this for A, A's frame is found and continued, although B's is on top.
  for (auto it = tFrames.rbegin(); it != tFrames.rend(); ++it) {
    if ((*it)->hwnd == hwnd) return InvokeFrom(**it, msg, wParam, lParam);
  }
  // Called outside a chain: the window procedure itself.
  std::shared_ptr<WNDPROC> proc;
  {
    SharedLock lock(Core().lock);
    Window* w = FindLocked(hwnd);
    if (!w) return 0;
    proc = w->proc;
  }
  return (proc && *proc) ? (*proc)(hwnd, msg, wParam, lParam) : DefWindowProc(hwnd, msg, wParam, lParam);
}

// Returns a copy of the previous procedure for the caller to forward to; without one it hands back
// DefWindowProc, so forwarding works in either case. An empty result means there is no such
// window.
WNDPROC SetWindowProc(HWND hwnd, WNDPROC proc) {
  UniqueLock lock(Core().lock);
  Window* w = FindLocked(hwnd);
  if (!w) return {};
  WNDPROC old = w->proc ? *w->proc : WNDPROC(&DefWindowProc);
  // A new pointer is stored, not a new value in the old one: that one may be shared with the class
  // registry and other windows of the class.
  w->proc = std::make_shared<WNDPROC>(std::move(proc));
  return old;
}

// A stored zero, an unknown index and a missing window all give 0, so the result alone cannot tell
// them apart.
LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
  SharedLock lock(Core().lock);
  Window* w = FindLocked(hwnd);
  if (!w) return 0;
  switch (index) {
    case GWL_STYLE:
      return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE:
      return static_cast<LONG_PTR>(w->exStyle);
    case GWLP_ID:
      return w->ctrlId;
    case GWLP_USERDATA:
      return w->userData;
    default:
      return 0;
  }
}

// Changes the stored value and nothing else: no message, repaint, reordering or backend call
// follows. ShowWindow, EnableWindow and SetWindowPos are the calls that carry those effects.
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
  UniqueLock lock(Core().lock);
  Window* w = FindLocked(hwnd);
  if (!w) return 0;
  LONG_PTR old = 0;
  switch (index) {
    case GWL_STYLE:
      old = static_cast<LONG_PTR>(w->style);
      w->style = static_cast<DWORD>(value);
      break;
    case GWL_EXSTYLE:
      old = static_cast<LONG_PTR>(w->exStyle);
      w->exStyle = static_cast<DWORD>(value);
      break;
    case GWLP_ID:
      old = w->ctrlId;
      w->ctrlId = value;
      break;
    case GWLP_USERDATA:
      old = w->userData;
      w->userData = value;
      break;
    default:
      break;
  }
  return old;
}

BOOL SetWindowText(HWND hwnd, const std::string& text) {
  if (!IsWindow(hwnd)) return FALSE;
  // Sent as a message so that subclasses and the window procedure can see or change the text; the
  // default handling is what stores it.
  return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())) ? TRUE : FALSE;
}

// Reads the record directly without WM_GETTEXT. DefWindowProc answers that message with this
// function, so sending it here would loop.
std::string GetWindowText(HWND hwnd) {
  SharedLock lock(Core().lock);
  Window* w = FindLocked(hwnd);
  return w ? w->text : std::string();
}

std::string GetClassName(HWND hwnd) {
  SharedLock lock(Core().lock);
  Window* w = FindLocked(hwnd);
  return w ? w->className : std::string();
}

// ---- relations -------------------------------------------------------------------------

HWND GetParent(HWND hwnd) {
  SharedLock lock(Core().lock);
  Window* w = FindLocked(hwnd);
  if (!w) return nullptr;
  // A top-level window reports its owner here. GetAncestor with GA_PARENT gives the real parent
  // only.
  return Handle(w->parent ? w->parent : w->owner);
}

// Changes the place in the tree but not the stored rect, which now counts from the new parent. A
// child at x 10 in a parent at screen x 100 moves from 110 to 10 when made top-level. Null is
// returned on failure and also when there was no parent before.
HWND SetParent(HWND hwnd, HWND newParent) {
  HWND old = nullptr;
  {
    UniqueLock lock(Core().lock);
    Window* w = FindLocked(hwnd);
    if (!w) return nullptr;
    Window* p = newParent ? FindLocked(newParent) : nullptr;
    if (newParent && (!p || p == w)) return nullptr;
    for (Window* a = p; a; a = a->parent ? FindLocked(a->parent) : nullptr) {
      if (a == w) return nullptr;  // would make a cycle
    }
    old = Handle(w->parent);
    // Must come before the parent field changes, because that field decides which list holds w.
    if (auto* list = SiblingsLocked(w)) std::erase(*list, w->id);
    if (p) {
      w->parent = p->id;
      w->owner = 0;
      w->style |= WS_CHILD;
      p->children.insert(p->children.begin(), w->id);
    } else {
      w->parent = 0;
      w->style &= ~WS_CHILD;
      auto& top = Core().topLevel;
      top.insert(top.begin() + static_cast<ptrdiff_t>(FirstNonTopmostLocked(top)), w->id);
    }
  }
  Backend([&](WindowBackend& b) { b.OnZOrder(hwnd); });
  return old;
}

HWND GetWindow(HWND hwnd, UINT cmd) {
  SharedLock lock(Core().lock);
  Window* w = FindLocked(hwnd);
  if (!w) return nullptr;
  // Owner and first child are answered from the record; the other commands need the sibling list,
  // which a message-only window lacks.
  if (cmd == GW_OWNER) return Handle(w->owner);
  if (cmd == GW_CHILD) return w->children.empty() ? nullptr : Handle(w->children.front());
  std::vector<uintptr_t>* list = SiblingsLocked(w);
  if (!list || list->empty()) return nullptr;
  auto it = std::find(list->begin(), list->end(), w->id);
  switch (cmd) {
    case GW_HWNDFIRST:
      return Handle(list->front());
    case GW_HWNDLAST:
      return Handle(list->back());
    // Next means further back in the stack and previous means nearer the front; both give null at
    // the ends.
    case GW_HWNDNEXT:
      return (it == list->end() || it + 1 == list->end()) ? nullptr : Handle(*(it + 1));
    case GW_HWNDPREV:
      return (it == list->end() || it == list->begin()) ? nullptr : Handle(*(it - 1));
    default:
      return nullptr;
  }
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  SharedLock lock(Core().lock);
  Window* w = FindLocked(hwnd);
  if (!w) return nullptr;
  if (flags == GA_PARENT) return Handle(w->parent);
  while (w->parent) w = FindLocked(w->parent);
  // GA_ROOT stops at the top of the parent chain, and GA_ROOTOWNER goes on from there along the
  // owners.
  if (flags == GA_ROOTOWNER) {
    while (w->owner) w = FindLocked(w->owner);
  }
  return Handle(w->id);
}

// Counts descendants at any depth. A window is not its own child, and ownership does not count.
BOOL IsChild(HWND parent, HWND hwnd) {
  SharedLock lock(Core().lock);
  Window* w = FindLocked(hwnd);
  while (w && w->parent) {
    if (w->parent == Id(parent)) return TRUE;
    w = FindLocked(w->parent);
  }
  return FALSE;
}

std::vector<HWND> GetChildWindows(HWND parent) {
  SharedLock lock(Core().lock);
  std::vector<HWND> out;
  if (Window* w = FindLocked(parent)) {
    for (uintptr_t id : w->children) out.push_back(Handle(id));
  }
  return out;
}

std::vector<HWND> GetTopLevelWindows() {
  SharedLock lock(Core().lock);
  std::vector<HWND> out;
  for (uintptr_t id : Core().topLevel) out.push_back(Handle(id));
  return out;
}

HWND FindWindow(const std::string& className, const std::string& windowName) {
  SharedLock lock(Core().lock);
  // Goes from front to back, so the frontmost match wins. An empty class or title argument matches
  // every window.
  for (uintptr_t id : Core().topLevel) {
    Window* w = FindLocked(id);
    if (!w) continue;
    if (!className.empty() && w->className != className) continue;
    if (!windowName.empty() && w->text != windowName) continue;
    return Handle(id);
  }
  // Message-only windows are found by name too, as on Windows with HWND_MESSAGE parents.
  for (auto& [id, w] : Core().windows) {
    if (!w->messageOnly) continue;
    if (!className.empty() && w->className != className) continue;
    if (!windowName.empty() && w->text != windowName) continue;
    return Handle(id);
  }
  return nullptr;
}

BOOL EnumWindows(const std::function<BOOL(HWND)>& callback) {
  // Walks a copy without the lock, so the callback may create or destroy windows; those gone by
  // their turn are skipped. FALSE means the callback stopped the walk.
  for (HWND h : GetTopLevelWindows()) {
    if (IsWindow(h) && !callback(h)) return FALSE;
  }
  return TRUE;
}

// ---- show / enable ---------------------------------------------------------------------

BOOL ShowWindow(HWND hwnd, int cmd) {
  bool wasVisible, isChild, noActivate, minimized, maximized, maximizedBeforeMinimize;
  {
    SharedLock lock(Core().lock);
    Window* w = FindLocked(hwnd);
    if (!w) return FALSE;
    wasVisible = (w->style & WS_VISIBLE) != 0;
    isChild = w->parent != 0;
    // Message-only windows are treated as no-activate, so showing one does not move the
    // activation.
    noActivate = (w->exStyle & WS_EX_NOACTIVATE) != 0 || w->messageOnly;
    minimized = w->minimized;
    maximized = w->maximized;
    maximizedBeforeMinimize = w->maximizedBeforeMinimize;
  }
  if (cmd == SW_HIDE) {
    if (wasVisible) HideNow(hwnd, true);
    return wasVisible ? TRUE : FALSE;
  }
  if (!wasVisible) ShowNow(hwnd, true);

  // Shared step for minimising, maximising and restoring: updates the record, then reports the new
  // rectangle to the backend, the window and the hooks.
  auto resize = [&](RECT r, WPARAM kind, bool min, bool max) {
    {
      UniqueLock lock(Core().lock);
      Window* w = FindLocked(hwnd);
      if (!w) return;
      // Saved only when leaving the normal state. Going from normal to maximised to minimised
      // keeps the normal rectangle, where saving each time would replace it with the work area.
      if (!w->minimized && !w->maximized) w->restoreRect = w->rect;
      if (min && !w->minimized) w->maximizedBeforeMinimize = w->maximized;
      w->minimized = min;
      w->maximized = max;
      w->rect = r;
    }
    RECT screen{};
    GetWindowRect(hwnd, &screen);
    Backend([&](WindowBackend& b) { b.OnMove(hwnd, screen); });
    // A minimised window is told a size of zero although its rect in the record is unchanged.
    SendMessage(hwnd, WM_SIZE, kind, min ? 0 : MAKELPARAM(r.right - r.left, r.bottom - r.top));
    Invalidate(hwnd);
    NotifyWinEvent(EVENT_OBJECT_LOCATIONCHANGE, hwnd);
  };
  RECT restore{};
  {
    SharedLock lock(Core().lock);
    // Read before the state changes; in the normal state the current rect is the one to keep.
    if (Window* w = FindLocked(hwnd)) restore = (w->minimized || w->maximized) ? w->restoreRect : w->rect;
  }
  bool activate = false;
  switch (cmd) {
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
      if (!minimized) {
        RECT cur{};
        {
          SharedLock lock(Core().lock);
          if (Window* w = FindLocked(hwnd)) cur = w->rect;
        }
        resize(cur, SIZE_MINIMIZED, true, false);
      }
      // A minimised window gives up the activation to its owner, or to no window when it has none.
      if (GetActiveWindow() == hwnd) Activate(GetWindow(hwnd, GW_OWNER), true);
      break;
    case SW_MAXIMIZE:
      // Children do not maximise: the work area is in screen coordinates, while a child's rect is
      // relative to its parent.
      if (!maximized && !isChild) {
        RECT work = GetWindowBackend()->GetWorkArea();
        resize(work, SIZE_MAXIMIZED, false, true);
      }
      activate = true;
      break;
    case SW_RESTORE:
      // A maximised window minimised comes back maximised, as the desktop shows it brought back
      // from the task bar; its normal rectangle is kept for the restore after that.
      if (minimized && maximizedBeforeMinimize && !isChild) {
        resize(GetWindowBackend()->GetWorkArea(), SIZE_MAXIMIZED, false, true);
        activate = true;
        break;
      }
      [[fallthrough]];
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
      if (minimized || maximized) resize(restore, SIZE_RESTORED, false, false);
      activate = true;
      break;
    case SW_SHOW:
      activate = true;
      break;
    default:  // SW_SHOWNA, SW_SHOWNOACTIVATE
      break;
  }
  if (activate && !isChild && !noActivate) {
    // Raises the window without activating it, since the next call does that and takes care of the
    // focus.
    SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Activate(hwnd, true);
  }
  return wasVisible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
  SharedLock lock(Core().lock);
  Window* w = FindLocked(hwnd);
  return w && VisibleLocked(w) ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) {
  SharedLock lock(Core().lock);
  Window* w = FindLocked(hwnd);
  return w && w->minimized ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
  SharedLock lock(Core().lock);
  Window* w = FindLocked(hwnd);
  return w && w->maximized ? TRUE : FALSE;
}

BOOL SetWindowMinSize(HWND hwnd, SIZE size) {
  RECT r{};
  {
    UniqueLock lock(Core().lock);
    Window* w = FindLocked(hwnd);
    if (!w) return FALSE;
    w->minSize = SIZE{std::max<LONG>(size.cx, 0), std::max<LONG>(size.cy, 0)};
    r = w->rect;
  }
  Backend([&](WindowBackend& b) { b.OnMinSize(hwnd, size); });
  const LONG width = r.right - r.left, height = r.bottom - r.top;
  // Grows a window that is now too small. With 300x200 and a minimum of 400x150 the new size is
  // 400x200; larger windows are left alone.
  if (width < size.cx || height < size.cy)
    SetWindowPos(hwnd, nullptr, 0, 0, std::max(width, size.cx), std::max(height, size.cy),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return TRUE;
}

BOOL SetWindowIcon(HWND hwnd, int width, int height, const std::vector<uint32_t>& pixels) {
  // Too few pixels for the given size count as no icon, so the backend gets zero sizes and an
  // empty list. The cast makes the product size_t, which avoids int overflow.
  const bool empty = width <= 0 || height <= 0 || pixels.size() < static_cast<size_t>(width) * height;
  {
    UniqueLock lock(Core().lock);
    Window* w = FindLocked(hwnd);
    if (!w) return FALSE;
    w->iconSize = empty ? SIZE{} : SIZE{width, height};
  }
  static const std::vector<uint32_t> kNone;
  Backend([&](WindowBackend& b) { b.OnIcon(hwnd, empty ? 0 : width, empty ? 0 : height, empty ? kNone : pixels); });
  return TRUE;
}

SIZE GetWindowIconSize(HWND hwnd) {
  SharedLock lock(Core().lock);
  Window* w = FindLocked(hwnd);
  return w ? w->iconSize : SIZE{};
}

SIZE GetWindowMinSize(HWND hwnd) {
  SharedLock lock(Core().lock);
  Window* w = FindLocked(hwnd);
  return w ? w->minSize : SIZE{};
}

// The result tells whether the window was disabled before the call, not whether the call worked.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
  bool wasDisabled;
  bool releaseCapture = false;
  {
    UniqueLock lock(Core().lock);
    Window* w = FindLocked(hwnd);
    if (!w) return FALSE;
    wasDisabled = (w->style & WS_DISABLED) != 0;
    // Already in the requested state, so no message is sent. For example, a disabled window with
    // enable FALSE compares true with true.
    if (wasDisabled == !enable) return wasDisabled ? TRUE : FALSE;
    if (enable) {
      w->style &= ~WS_DISABLED;
    } else {
      w->style |= WS_DISABLED;
      releaseCapture = Core().capture == w->id;
    }
  }
  // Waits until the lock is free, because ReleaseCapture takes it and sends a message.
  if (releaseCapture) ReleaseCapture();
  SendMessage(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  Invalidate(hwnd);
  NotifyWinEvent(EVENT_OBJECT_STATECHANGE, hwnd);
  return wasDisabled ? TRUE : FALSE;
}

// Tests the window's own style bit; a disabled parent does not change the answer.
BOOL IsWindowEnabled(HWND hwnd) {
  SharedLock lock(Core().lock);
  Window* w = FindLocked(hwnd);
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

// ---- geometry --------------------------------------------------------------------------

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  if (!rect) return FALSE;
  SharedLock lock(Core().lock);
  Window* w = FindLocked(hwnd);
  if (!w) return FALSE;
  *rect = ScreenRectLocked(w);
  return TRUE;
}

// The client area is the whole window moved to (0,0), so there is no frame to subtract.
BOOL GetClientRect(HWND hwnd, RECT* rect) {
  if (!rect) return FALSE;
  SharedLock lock(Core().lock);
  Window* w = FindLocked(hwnd);
  if (!w) return FALSE;
  *rect = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int cx, int cy, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, cx, cy,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : SWP_NOREDRAW));
}

// Lets the window adjust the request, applies it under the lock, then handles visibility,
// activation, messages, backend and hooks in that order. Coordinates are relative to the parent.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  if (!IsWindow(hwnd)) return FALSE;
  WINDOWPOS pos{hwnd, insertAfter, x, y, std::max(cx, 0), std::max(cy, 0), flags};
  if (!(flags & SWP_NOSENDCHANGING)) SendMessage(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
  // The handler may have edited the structure, so flags, position and size are taken from it from
  // here on.
  flags = pos.flags;
  bool moved = false, sized = false, zChanged = false, maximized = false;
  bool visible, topLevel, noActivate;
  {
    UniqueLock lock(Core().lock);
    Window* w = FindLocked(hwnd);
    if (!w) return FALSE;
    RECT r = w->rect;
    if (!(flags & SWP_NOMOVE) && (pos.x != r.left || pos.y != r.top)) {
      const int width = r.right - r.left, height = r.bottom - r.top;
      r = RECT{pos.x, pos.y, pos.x + width, pos.y + height};
      moved = true;
    }
    if (!(flags & SWP_NOSIZE)) {
      // Applied after WM_WINDOWPOSCHANGING, so a handler cannot take the window below its minimum.
      // With a minimum width of 400, a request for 300 becomes 400, and a window already that wide
      // does not count as resized.
      pos.cx = std::max<int>(pos.cx, w->minSize.cx);
      pos.cy = std::max<int>(pos.cy, w->minSize.cy);
    }
    if (!(flags & SWP_NOSIZE) && (pos.cx != r.right - r.left || pos.cy != r.bottom - r.top)) {
      r.right = r.left + std::max(pos.cx, 0);
      r.bottom = r.top + std::max(pos.cy, 0);
      sized = true;
    }
    w->rect = r;
    if (!(flags & SWP_NOZORDER)) {
      auto* list = SiblingsLocked(w);
      // w is always taken out and put back, so comparing with a copy shows whether the order
      // really changed and keeps needless notices away.
      const std::vector<uintptr_t> before = list ? *list : std::vector<uintptr_t>{};
      const DWORD exBefore = w->exStyle;
      ApplyZOrderLocked(w, pos.hwndInsertAfter);
      zChanged = (list && *list != before) || exBefore != w->exStyle;
    }
    visible = (w->style & WS_VISIBLE) != 0;
    topLevel = w->parent == 0 && !w->messageOnly;
    noActivate = (w->exStyle & WS_EX_NOACTIVATE) != 0;
    maximized = w->maximized;
    // From here pos holds the final values, including those the flags left unchanged; the messages
    // below read them.
    pos.x = r.left;
    pos.y = r.top;
    pos.cx = r.right - r.left;
    pos.cy = r.bottom - r.top;
  }
  if ((flags & SWP_SHOWWINDOW) && !visible) {
    ShowNow(hwnd, false);
    visible = true;
  } else if ((flags & SWP_HIDEWINDOW) && visible) {
    HideNow(hwnd, false);
    visible = false;
  }
  // Tested after the show and hide step, so a window shown by this call can be activated and one
  // just hidden is not.
  if (!(flags & SWP_NOACTIVATE) && topLevel && !noActivate && visible) Activate(hwnd, true);
  SendMessage(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  if (moved) SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(pos.x, pos.y));
  if (sized) SendMessage(hwnd, WM_SIZE, maximized ? SIZE_MAXIMIZED : SIZE_RESTORED, MAKELPARAM(pos.cx, pos.cy));
  if (moved || sized) {
    RECT screen{};
    GetWindowRect(hwnd, &screen);
    Backend([&](WindowBackend& b) { b.OnMove(hwnd, screen); });
  }
  if (zChanged) Backend([&](WindowBackend& b) { b.OnZOrder(hwnd); });
  // Only a new size needs a repaint here; a plain move leaves the client content as it is.
  if (sized && !(flags & SWP_NOREDRAW)) Invalidate(hwnd);
  if (moved || sized) NotifyWinEvent(EVENT_OBJECT_LOCATIONCHANGE, hwnd);
  if (zChanged) NotifyWinEvent(EVENT_OBJECT_REORDER, hwnd);
  return TRUE;
}

// Without SWP_NOACTIVATE this also activates a visible top-level window, unless its style forbids
// it.
BOOL BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

BOOL ClientToScreen(HWND hwnd, POINT* pt) {
  if (!pt) return FALSE;
  SharedLock lock(Core().lock);
  Window* w = FindLocked(hwnd);
  if (!w) return FALSE;
  POINT o = ScreenOriginLocked(w);
  pt->x += o.x;
  pt->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* pt) {
  if (!pt) return FALSE;
  SharedLock lock(Core().lock);
  Window* w = FindLocked(hwnd);
  if (!w) return FALSE;
  POINT o = ScreenOriginLocked(w);
  pt->x -= o.x;
  pt->y -= o.y;
  return TRUE;
}

// A null handle stands for the screen, with origin (0,0). From a window at (100,50) to one at
// (30,20) the shift is (70,30), so point (5,5) becomes (75,35).
int MapWindowPoints(HWND from, HWND to, POINT* pts, UINT count) {
  SharedLock lock(Core().lock);
  POINT a{0, 0}, b{0, 0};
  if (from) {
    Window* w = FindLocked(from);
    if (!w) return 0;
    a = ScreenOriginLocked(w);
  }
  if (to) {
    Window* w = FindLocked(to);
    if (!w) return 0;
    b = ScreenOriginLocked(w);
  }
  const int dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; i < count; ++i) {
    pts[i].x += dx;
    pts[i].y += dy;
  }
  // Packs the horizontal shift in the low word and the vertical in the high word; the casts keep
  // the low 16 bits of a negative shift. Zero can mean failure or simply no shift.
  return static_cast<int>(MAKELONG(static_cast<uint16_t>(dx), static_cast<uint16_t>(dy)));
}

namespace {
// Descends to the deepest child under the point, front siblings first. Hidden and disabled
// children are passed over, so the hit falls to what lies behind them or to w itself.
uintptr_t HitChildLocked(Window* w, POINT screenPt) {
  for (uintptr_t id : w->children) {
    Window* c = FindLocked(id);
    if (!c || !(c->style & WS_VISIBLE) || (c->style & WS_DISABLED)) continue;
    RECT r = ScreenRectLocked(c);
    if (PtInRect(&r, screenPt)) return HitChildLocked(c, screenPt);
  }
  return w->id;
}
}  // namespace

HWND WindowFromPoint(POINT screenPt) {
  SharedLock lock(Core().lock);
  for (uintptr_t id : Core().topLevel) {
    Window* w = FindLocked(id);
    // Windows marked transparent let the point through to the next one. A disabled top-level
    // window is still returned, unlike a disabled child.
    if (!w || !(w->style & WS_VISIBLE) || (w->exStyle & WS_EX_TRANSPARENT) || w->minimized) continue;
    RECT r = ScreenRectLocked(w);
    if (PtInRect(&r, screenPt)) return Handle(HitChildLocked(w, screenPt));
  }
  return nullptr;
}

// Centres over the given area unless a position is passed, then keeps the result in the work area.
// A 400x300 window with no area to centre over, in a work area of 1920x1040 at (0,0), opens at
// (760,370).
RECT OpeningRect(SIZE size, const POINT* placedAt, const RECT& over, const RECT& work) {
  const RECT& area = IsRectEmpty(&over) ? work : over;
  const int w = size.cx, h = size.cy;
  int x = placedAt ? placedAt->x : area.left + ((area.right - area.left) - w) / 2;
  int y = placedAt ? placedAt->y : area.top + ((area.bottom - area.top) - h) / 2;
  // The left edge is applied last, so a window too wide keeps its left side in view: width 2000 in
  // 1920 gives -40, then -80, then 0. The next line does the same for the top.
  x = std::max<int>(work.left, std::min<int>(x, work.right - w));
  y = std::max<int>(work.top, std::min<int>(y, work.bottom - h));
  return RECT{x, y, x + w, y + h};
}

BOOL CenterWindow(HWND hwnd, HWND over) {
  RECT self{};
  if (!GetWindowRect(hwnd, &self)) return FALSE;
  const RECT work = GetWindowBackend()->GetWorkArea();
  if (!over) over = GetWindow(hwnd, GW_OWNER);
  RECT area{};
  // A hidden or minimised window leaves the area empty, which makes OpeningRect centre on the work
  // area.
  if (over && IsWindowVisible(over) && !IsIconic(over)) GetWindowRect(over, &area);
  const RECT r = OpeningRect(SIZE{self.right - self.left, self.bottom - self.top}, nullptr, area, work);
  POINT p{r.left, r.top};
  HWND parent = GetAncestor(hwnd, GA_PARENT);
  // The rectangle was worked out in screen coordinates, but SetWindowPos expects a child's
  // position relative to its parent.
  if (parent) ScreenToClient(parent, &p);
  return SetWindowPos(hwnd, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- focus, activation, capture --------------------------------------------------------

HWND SetFocus(HWND hwnd) {
  if (hwnd && !IsWindow(hwnd)) return nullptr;
  const HWND old = GetFocus();
  if (hwnd == old) return old;
  if (hwnd) {
    HWND root = GetAncestor(hwnd, GA_ROOT);
    // Passing false keeps Activate from putting the focus on the root first; this function sets it
    // on the requested window below.
    if (root != GetActiveWindow()) Activate(root, false);
  }
  {
    UniqueLock lock(Core().lock);
    // Stored before the messages, so a WM_KILLFOCUS handler that calls GetFocus gets the new
    // window.
    Core().focus = Id(hwnd);
  }
  if (old && IsWindow(old)) SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  if (hwnd && IsWindow(hwnd)) SendMessage(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus() {
  SharedLock lock(Core().lock);
  return Handle(Core().focus);
}

HWND SetActiveWindow(HWND hwnd) {
  if (hwnd) {
    // Activation belongs to top-level windows, so a child stands for its root. Null is accepted
    // and clears the activation.
    hwnd = GetAncestor(hwnd, GA_ROOT);
    if (!hwnd) return nullptr;
  }
  return Activate(hwnd, true);
}

HWND GetActiveWindow() {
  SharedLock lock(Core().lock);
  return Handle(Core().active);
}

BOOL SetForegroundWindow(HWND hwnd) {
  HWND root = GetAncestor(hwnd, GA_ROOT);
  if (!root) return FALSE;
  // Raising comes without activation because Activate follows; a window already active is thus
  // still brought to the front.
  SetWindowPos(root, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  Activate(root, true);
  {
    UniqueLock lock(Core().lock);
    Core().foreground = Id(root);
  }
  Backend([&](WindowBackend& b) { b.OnForeground(root); });
  return TRUE;
}

HWND GetForegroundWindow() {
  SharedLock lock(Core().lock);
  CoreState& c = Core();
  // Falls back to the active window when no foreground window was recorded or its record is gone.
  if (c.foreground && FindLocked(c.foreground)) return Handle(c.foreground);
  return Handle(c.active);
}

HWND GetLastActivePopup(HWND owner) {
  SharedLock lock(Core().lock);
  Window* w = FindLocked(owner);
  if (!w) return nullptr;
  Window* p = w->lastActivePopup ? FindLocked(w->lastActivePopup) : nullptr;
  // The remembered popup may have been closed, hidden, disabled or given another owner since. It
  // counts only if all checks pass; otherwise the owner itself is the answer.
  if (p && p != w && (p->style & WS_VISIBLE) && !(p->style & WS_DISABLED) && OwnedByLocked(p, w->id))
    return Handle(p->id);
  return owner;
}

HWND SetCapture(HWND hwnd) {
  if (!IsWindow(hwnd)) return nullptr;
  HWND old;
  {
    UniqueLock lock(Core().lock);
    old = Handle(Core().capture);
    Core().capture = Id(hwnd);
  }
  // Capturing again for the same window sends no WM_CAPTURECHANGED, though the backend is still
  // told.
  if (old && old != hwnd && IsWindow(old)) SendMessage(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  Backend([&](WindowBackend& b) { b.OnCapture(hwnd); });
  return old;
}

BOOL ReleaseCapture() {
  HWND old;
  {
    UniqueLock lock(Core().lock);
    old = Handle(Core().capture);
    // Cleared before the message, so a WM_CAPTURECHANGED handler that calls ReleaseCapture again
    // finds nothing to release and the recursion ends.
    Core().capture = 0;
  }
  if (old && IsWindow(old)) SendMessage(old, WM_CAPTURECHANGED, 0, 0);
  if (old) Backend([&](WindowBackend& b) { b.OnCapture(nullptr); });
  return TRUE;
}

HWND GetCapture() {
  SharedLock lock(Core().lock);
  return Handle(Core().capture);
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* tme) {
  if (!tme) return FALSE;
  UniqueLock lock(Core().lock);
  Window* w = FindLocked(tme->hwndTrack);
  if (!w) return FALSE;
  if (tme->dwFlags & TME_CANCEL) {
    // Cancels only the kinds named in the request; cancelling hover leaves a leave request
    // standing.
    w->trackFlags &= ~(tme->dwFlags & (TME_HOVER | TME_LEAVE));
  } else {
    w->trackFlags |= tme->dwFlags & (TME_HOVER | TME_LEAVE);
    w->hoverTime = tme->dwHoverTime == HOVER_DEFAULT ? 400 : tme->dwHoverTime;
  }
  return TRUE;
}

// ---- painting --------------------------------------------------------------------------

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  std::shared_ptr<ThreadQueue> q;
  RECT r{};
  {
    UniqueLock lock(Core().lock);
    Window* w = FindLocked(hwnd);
    if (!w) return FALSE;
    const RECT client{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    if (rect) {
      IntersectRect(&r, rect, &client);
    } else {
      r = client;
    }
    // Nothing of the rect lies inside the client area, or the window has no size. This is a
    // success, but no paint is scheduled.
    if (IsRectEmpty(&r)) return TRUE;
    if (w->hasUpdate) {
      // One bounding rectangle is kept, not a region: (0,0,10,10) and (90,90,100,100) merge into
      // (0,0,100,100).
      UnionRect(&w->update, &w->update, &r);
    } else {
      w->update = r;
    }
    w->hasUpdate = true;
    // Once erasing is asked for it stays asked for until validation, even if later calls do not
    // want it.
    w->updateErase = w->updateErase || erase;
    ++w->paintSerial;
    // The shared pointer keeps the queue alive after the core lock is released, so the queue's own
    // lock is taken without holding both.
    q = w->queue;
  }
  {
    std::lock_guard<std::mutex> lock(q->mutex);
    q->paintDirty = true;
    WakeLocked(*q);
  }
  Backend([&](WindowBackend& b) { b.OnInvalidate(hwnd, r); });
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  UniqueLock lock(Core().lock);
  Window* w = FindLocked(hwnd);
  if (!w) return FALSE;
  if (!w->hasUpdate) return TRUE;
  // The update is dropped only if rect covers all of it. For an update 50 wide, validating the
  // first 40 leaves the full 50 pending.
  RECT both{};
  // Rectangles only: a partial validation keeps the whole update rectangle.
  if (!rect || (IntersectRect(&both, rect, &w->update) && both == w->update)) {
    w->hasUpdate = false;
    w->updateErase = false;
  }
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL /*erase*/) {
  SharedLock lock(Core().lock);
  Window* w = FindLocked(hwnd);
  if (!w || !w->hasUpdate) {
    if (rect) *rect = RECT{};
    return FALSE;
  }
  if (rect) *rect = w->update;
  return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
  bool paint;
  {
    SharedLock lock(Core().lock);
    Window* w = FindLocked(hwnd);
    if (!w) return FALSE;
    // A hidden window keeps its update rectangle and is not painted now.
    paint = w->hasUpdate && VisibleLocked(w);
  }
  if (paint) {
    MSG m{hwnd, WM_PAINT, 0, 0, 0, {}};
    // Dispatches WM_PAINT directly, so the painting is done before this returns instead of waiting
    // for the message loop.
    DispatchMessage(&m);
  }
  return TRUE;
}

BOOL BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  if (!ps) return FALSE;
  bool erase;
  {
    SharedLock lock(Core().lock);
    Window* w = FindLocked(hwnd);
    if (!w) return FALSE;
    // Must be read before ValidateRect, which ends the pending update.
    ps->rcPaint = w->hasUpdate ? w->update : RECT{};
    erase = w->hasUpdate && w->updateErase;
  }
  // Validating before the handler draws means that an invalidation made during painting counts as
  // new and is not lost.
  ValidateRect(hwnd, nullptr);
  ps->fErase = FALSE;
  // fErase is TRUE when erasing was asked for but WM_ERASEBKGND returned zero, which leaves the
  // background to the caller.
  if (erase && !SendMessage(hwnd, WM_ERASEBKGND, 0, 0)) ps->fErase = TRUE;
  return TRUE;
}

// BeginPaint has already validated the window, so only the handle is checked.
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT*) { return IsWindow(hwnd); }

// ---- change notices --------------------------------------------------------------------

HWINEVENTHOOK SetWinEventHook(WINEVENTPROC proc) {
  if (!proc) return 0;
  static HWINEVENTHOOK next = 0;
  std::lock_guard<std::mutex> lock(gHookMutex);
  // The hook is tied to the calling thread and hears only changes notified on it. Ids start at 1,
  // which leaves 0 to report failure.
  Hooks().push_back(EventHook{++next, GetCurrentThreadId(), std::make_shared<WINEVENTPROC>(std::move(proc))});
  return next;
}

BOOL UnhookWinEvent(HWINEVENTHOOK hook) {
  std::lock_guard<std::mutex> lock(gHookMutex);
  return std::erase_if(Hooks(), [&](const EventHook& h) { return h.id == hook; }) > 0 ? TRUE : FALSE;
}

// ---- rectangles ------------------------------------------------------------------------

BOOL SetRect(RECT* rc, int left, int top, int right, int bottom) {
  if (!rc) return FALSE;
  *rc = RECT{left, top, right, bottom};
  return TRUE;
}

// Null, zero width or height, and swapped edges all count as empty.
BOOL IsRectEmpty(const RECT* rc) { return !rc || rc->right <= rc->left || rc->bottom <= rc->top ? TRUE : FALSE; }

BOOL PtInRect(const RECT* rc, POINT pt) {
  // Right and bottom edges lie outside. With neighbours spanning 0 to 10 and 10 to 20, x = 10
  // belongs to the second alone.
  return rc && pt.x >= rc->left && pt.x < rc->right && pt.y >= rc->top && pt.y < rc->bottom ? TRUE : FALSE;
}

BOOL OffsetRect(RECT* rc, int dx, int dy) {
  if (!rc) return FALSE;
  rc->left += dx;
  rc->right += dx;
  rc->top += dy;
  rc->bottom += dy;
  return TRUE;
}

// Each side moves, so the width changes by twice dx. Negative values shrink the rectangle and can
// swap its edges, which IsRectEmpty reports as empty.
BOOL InflateRect(RECT* rc, int dx, int dy) {
  if (!rc) return FALSE;
  rc->left -= dx;
  rc->right += dx;
  rc->top -= dy;
  rc->bottom += dy;
  return TRUE;
}

BOOL IntersectRect(RECT* dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  // Computed in a local first, so dst may be the same object as a or b. Rectangles that only touch
  // give an empty result and FALSE.
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&r)) {
    *dst = RECT{};
    return FALSE;
  }
  *dst = r;
  return TRUE;
}

BOOL UnionRect(RECT* dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  // An empty input is ignored; otherwise a zeroed rectangle would stretch the result to the
  // origin. dst may be one of the inputs, as in InvalidateRect.
  if (IsRectEmpty(a)) {
    *dst = *b;
  } else if (IsRectEmpty(b)) {
    *dst = *a;
  } else {
    *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                std::max(a->bottom, b->bottom)};
  }
  return IsRectEmpty(dst) ? FALSE : TRUE;
}

}  // namespace win
