/*
 * Turns mouse and keyboard events into window messages and keeps the key, cursor and clip state
 * behind them. The Send functions update the shared live state first and then post to the window
 * that has the capture, the focus or the pointer. Key state is kept twice: gKeys changes as events
 * enter, tKeys as the retrieving thread passes each message to NoteRetrievedInput, so
 * TranslateMessage judges Shift and Ctrl as they stood at that message. Core().tracked remembers
 * the window last under the pointer, so that a move to another can post WM_MOUSELEAVE.
 */
#include "platform/win/Input.h"

#include <array>
#include <algorithm>
#include <atomic>

#include "platform/win/WinCore.h"
#include "platform/win/WindowBackend.h"

namespace win {

using namespace detail;

namespace {

std::array<std::atomic<bool>, 256> gKeys{};  // live state (GetAsyncKeyState)
thread_local std::array<bool, 256> tKeys{};   // as of the last input message retrieved
// Both halves share one atomic, so a reader cannot get x of one move with y of another. (-1, 2) is
// stored as 0x00000002FFFFFFFF, and the casts to int32_t in CursorPosNow bring the -1 back.
std::atomic<uint64_t> gCursor{0};  // x in the low half, y in the high half
std::atomic<int> gCursorId{IDC_ARROW};
std::mutex gClipMutex;
// gClip counts only while this is true; gClipMutex guards both.
bool gClipped = false;
RECT gClip{};

constexpr UINT_PTR kHoverTimerId = 0xFFFF0001;

uint64_t PackPoint(POINT p) {
  return static_cast<uint64_t>(static_cast<uint32_t>(p.x)) | (static_cast<uint64_t>(static_cast<uint32_t>(p.y)) << 32);
}

// right and bottom lie outside the clip: with left 10 and right 20, x 25 becomes 19.
POINT ClampToClip(POINT p) {
  std::lock_guard<std::mutex> lock(gClipMutex);
  if (!gClipped) return p;
  p.x = std::max<LONG>(gClip.left, std::min<LONG>(p.x, gClip.right - 1));
  p.y = std::max<LONG>(gClip.top, std::min<LONG>(p.y, gClip.bottom - 1));
  return p;
}

void MoveCursor(POINT p) { gCursor.store(PackPoint(p)); }

// A double-click message stands for the second press, so it sets the button as a plain press does.
void UpdateButtons(UINT msg) {
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      gKeys[VK_LBUTTON] = true;
      break;
    case WM_LBUTTONUP:
      gKeys[VK_LBUTTON] = false;
      break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      gKeys[VK_RBUTTON] = true;
      break;
    case WM_RBUTTONUP:
      gKeys[VK_RBUTTON] = false;
      break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
      gKeys[VK_MBUTTON] = true;
      break;
    case WM_MBUTTONUP:
      gKeys[VK_MBUTTON] = false;
      break;
    default:
      break;
  }
}

}  // namespace

namespace detail {
HWND KeyTarget() {
  HWND focus = GetFocus();
  return focus ? focus : GetActiveWindow();
}

void NoteRetrievedInput(const MSG& msg) {
  // A left or right Shift or Ctrl also sets the general key, which is the one TranslateMessage
  // reads.
  auto set = [](UINT vk, bool down) {
    tKeys[vk & 0xFF] = down;
    if (vk == VK_LSHIFT || vk == VK_RSHIFT) tKeys[VK_SHIFT] = down;
    if (vk == VK_LCONTROL || vk == VK_RCONTROL) tKeys[VK_CONTROL] = down;
  };
  switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      set(static_cast<UINT>(msg.wParam), true);
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      set(static_cast<UINT>(msg.wParam), false);
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_MBUTTONUP:
    case WM_MOUSEMOVE:
      // The MK_ flags give all three buttons as they were at this message, whichever button it is
      // about.
      tKeys[VK_LBUTTON] = (msg.wParam & MK_LBUTTON) != 0;
      tKeys[VK_RBUTTON] = (msg.wParam & MK_RBUTTON) != 0;
      tKeys[VK_MBUTTON] = (msg.wParam & MK_MBUTTON) != 0;
      break;
    default:
      break;
  }
}

POINT CursorPosNow() {
  const uint64_t v = gCursor.load(std::memory_order_relaxed);
  return POINT{static_cast<LONG>(static_cast<int32_t>(v & 0xFFFFFFFF)), static_cast<LONG>(static_cast<int32_t>(v >> 32))};
}
}  // namespace detail

BOOL SendMouseInput(HWND hwnd, UINT msg, POINT screenPt, WPARAM keys, int wheelDelta) {
  screenPt = ClampToClip(screenPt);
  MoveCursor(screenPt);
  UpdateButtons(msg);
  // A captured window gets the input wherever the pointer is; the caller's hwnd comes next, then
  // the window at the point.
  HWND target = GetCapture();
  if (!target) target = hwnd ? hwnd : WindowFromPoint(screenPt);

  // Leave tracking: the window the pointer was over hears that it left.
  HWND leaving = nullptr;
  bool hover = false;
  DWORD hoverTime = 400;
  {
    std::unique_lock<ShardedSharedMutex> lock(Core().lock);
    CoreState& c = Core();
    if (c.tracked && c.tracked != Id(target)) {
      if (Window* old = FindLocked(c.tracked)) {
        if (old->trackFlags & TME_LEAVE) leaving = Handle(old->id);
        // Cleared so that one tracking request yields at most one leave; the window has to ask
        // again.
        old->trackFlags = 0;
      }
    }
    c.tracked = Id(target);
    if (Window* w = FindLocked(target); w && msg == WM_MOUSEMOVE && (w->trackFlags & TME_HOVER)) {
      hover = true;
      hoverTime = w->hoverTime;
    }
  }
  if (leaving) {
    KillTimer(leaving, kHoverTimerId);
    PostMessage(leaving, WM_MOUSELEAVE, 0, 0);
  }
  // Checked only now, so that a window the pointer left for no window still hears of it.
  if (!target) return FALSE;

  if (hover) {
    const WPARAM k = keys;
    // Each move sets the timer anew, so it fires once the pointer has rested for hoverTime. The
    // callback kills it and cancels the request, giving one WM_MOUSEHOVER with the keys of the
    // last move but the position of that moment.
    SetTimer(target, kHoverTimerId, hoverTime, [k](HWND h, UINT, UINT_PTR id, DWORD) {
      KillTimer(h, id);
      TRACKMOUSEEVENT cancel{TME_HOVER | TME_CANCEL, h, 0};
      TrackMouseEvent(&cancel);
      POINT p = CursorPosNow();
      ScreenToClient(h, &p);
      PostMessage(h, WM_MOUSEHOVER, k, MAKELPARAM(p.x, p.y));
    });
  }
  if (msg != WM_MOUSEWHEEL && msg != WM_MOUSEHWHEEL) {
    // As on Windows: the window under the pointer picks the cursor shape first, and a
    // button press activates an inactive top-level window that allows it.
    SendMessage(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(HTCLIENT, msg));
    const bool press = msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN;
    if (press && GetWindowThreadId(target) == GetCurrentThreadId()) {
      HWND root = GetAncestor(target, GA_ROOT);
      if (root && root != GetActiveWindow() && !(GetWindowLongPtr(root, GWL_EXSTYLE) & WS_EX_NOACTIVATE))
        SetActiveWindow(root);
    }
  }
  // Wheel messages keep screen coordinates and carry the delta in the high word: -120 with
  // MK_CONTROL (8) gives 0xFF880008. The others get client coordinates below.
  if (msg == WM_MOUSEWHEEL || msg == WM_MOUSEHWHEEL) {
    return PostMessage(target, msg, MAKEWPARAM(keys, wheelDelta), MAKELPARAM(screenPt.x, screenPt.y));
  }
  POINT client = screenPt;
  ScreenToClient(target, &client);
  return PostMessage(target, msg, keys, MAKELPARAM(client.x, client.y));
}

// For a pointer that is over no window any more: with tracked at 0, the next SendMouseInput has no
// old window to notify.
void SendMouseLeave() {
  HWND leaving = nullptr;
  {
    std::unique_lock<ShardedSharedMutex> lock(Core().lock);
    CoreState& c = Core();
    if (Window* old = c.tracked ? FindLocked(c.tracked) : nullptr) {
      if (old->trackFlags & TME_LEAVE) leaving = Handle(old->id);
      old->trackFlags = 0;
    }
    c.tracked = 0;
  }
  if (leaving) {
    KillTimer(leaving, kHoverTimerId);
    PostMessage(leaving, WM_MOUSELEAVE, 0, 0);
  }
}

// Repeat count in bits 0 to 15, scan code in 16 to 23, flags above. Releasing a key with scan code
// 0x1E gives 0xC01E0001: count 1, previously down, going up.
LPARAM MakeKeyLParam(UINT repeat, UINT scanCode, bool extended, bool altDown, bool previousDown, bool keyUp) {
  uint32_t v = (repeat & 0xFFFF) | ((scanCode & 0xFF) << 16);
  if (extended) v |= 1u << 24;
  if (altDown) v |= 1u << 29;
  if (previousDown) v |= 1u << 30;
  if (keyUp) v |= 1u << 31;
  // Sign-extend like a 32-bit LPARAM so HIWORD() reads the flags on every width.
  return static_cast<LPARAM>(static_cast<int32_t>(v));
}

BOOL SendKeyInput(UINT msg, UINT vk, UINT repeat, UINT scanCode, bool extended) {
  vk &= 0xFF;
  const bool up = msg == WM_KEYUP || msg == WM_SYSKEYUP;
  // exchange returns the old state, so a second key-down without a release in between is marked as
  // a repeat by bit 30. The state is recorded even when no window takes the key.
  const bool wasDown = gKeys[vk].exchange(!up);
  if (vk == VK_LSHIFT || vk == VK_RSHIFT) gKeys[VK_SHIFT] = !up;
  if (vk == VK_LCONTROL || vk == VK_RCONTROL) gKeys[VK_CONTROL] = !up;
  HWND target = detail::KeyTarget();
  if (!target) return FALSE;
  const LPARAM lp = MakeKeyLParam(up ? 1 : repeat, scanCode, extended, gKeys[VK_MENU].load(), up ? true : wasDown, up);
  return detail::PostInput(target, msg, vk, lp);
}

BOOL SendCharInput(UINT ch) {
  HWND target = detail::KeyTarget();
  if (!target) return FALSE;
  return detail::PostInput(target, WM_CHAR, ch, MakeKeyLParam(1, 0, false, false, false, false));
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  const UINT vk = static_cast<UINT>(msg->wParam);
  const bool shift = tKeys[VK_SHIFT];
  const bool ctrl = tKeys[VK_CONTROL];
  UINT ch = 0;
  if (vk >= 'A' && vk <= 'Z') {
    // Ctrl wins over Shift: Ctrl+C gives 3, Shift+C 67, C alone 99.
    ch = ctrl ? vk - 'A' + 1 : (shift ? vk : vk + ('a' - 'A'));
  } else if (vk >= '0' && vk <= '9' && !shift) {
    ch = vk;
  } else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
    ch = '0' + (vk - VK_NUMPAD0);
  } else {
    switch (vk) {
      case VK_SPACE: ch = ' '; break;
      case VK_RETURN: ch = '\r'; break;
      case VK_BACK: ch = 8; break;
      case VK_TAB: ch = '\t'; break;
      case VK_ESCAPE: ch = 27; break;
      case VK_DECIMAL: ch = '.'; break;
      case VK_ADD: ch = '+'; break;
      case VK_SUBTRACT: ch = '-'; break;
      case VK_MULTIPLY: ch = '*'; break;
      case VK_DIVIDE: ch = '/'; break;
      case VK_OEM_PERIOD: ch = shift ? '>' : '.'; break;
      case VK_OEM_COMMA: ch = shift ? '<' : ','; break;
      case VK_OEM_MINUS: ch = shift ? '_' : '-'; break;
      case VK_OEM_PLUS: ch = shift ? '+' : '='; break;
      default: break;
    }
  }
  if (!ch) return FALSE;
  // The character comes right after its key-down, ahead of anything queued later.
  auto q = CurrentQueue();
  const MSG charMsg{msg->hwnd, msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR, ch, msg->lParam, msg->time, msg->pt};
  // Slots before localHead are already used up, so stepping back from 3 to 2 makes room without
  // moving anything; at 0 the vector has to grow at the front.
  if (q->localHead > 0) {
    q->local[--q->localHead] = charMsg;
  } else {
    q->local.insert(q->local.begin(), charMsg);
  }
  return TRUE;
}

// -0x8000 sets the top bit, so a pressed key tests negative; the low toggle bit is never set.
int16_t GetKeyState(int vk) { return (vk >= 0 && vk < 256 && tKeys[vk]) ? int16_t(-0x8000) : 0; }
int16_t GetAsyncKeyState(int vk) { return (vk >= 0 && vk < 256 && gKeys[vk].load()) ? int16_t(-0x8000) : 0; }

BOOL GetCursorPos(POINT* pt) {
  if (!pt) return FALSE;
  *pt = CursorPosNow();
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  POINT p = ClampToClip(POINT{x, y});
  MoveCursor(p);
  if (auto b = GetWindowBackend()) b->OnCursorPos(p);
  return TRUE;
}

BOOL ClipCursor(const RECT* rect) {
  {
    std::lock_guard<std::mutex> lock(gClipMutex);
    gClipped = rect != nullptr && !IsRectEmpty(rect);
    if (gClipped) gClip = *rect;
  }
  if (rect) {
    // The cursor may lie outside the new clip, so it is pulled in at once.
    POINT p = ClampToClip(CursorPosNow());
    MoveCursor(p);
  }
  if (auto b = GetWindowBackend()) b->OnClipCursor(rect);
  return TRUE;
}

BOOL GetClipCursor(RECT* rect) {
  if (!rect) return FALSE;
  {
    std::lock_guard<std::mutex> lock(gClipMutex);
    if (gClipped) {
      *rect = gClip;
      return TRUE;
    }
  }
  SIZE s = GetWindowBackend()->GetScreenSize();
  *rect = RECT{0, 0, s.cx, s.cy};
  return TRUE;
}

// The handle is the id itself, so nothing is loaded or freed; ids of 0 or less give null, and null
// reads back as 0.
HCURSOR LoadCursor(int id) { return id > 0 ? reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(id)) : nullptr; }

int GetCursorId(HCURSOR cursor) { return static_cast<int>(reinterpret_cast<uintptr_t>(cursor)); }

HCURSOR SetCursor(HCURSOR cursor) {
  const int id = GetCursorId(cursor);
  const int old = gCursorId.exchange(id);
  // Setting the same shape again, as a window may do on every mouse move, does not reach the
  // backend.
  if (old != id) {
    if (auto b = GetWindowBackend()) b->OnSetCursor(id);
  }
  return LoadCursor(old);
}

HCURSOR GetCursor() { return LoadCursor(gCursorId.load()); }

BOOL SetClipboardText(const std::string& utf8) { return GetWindowBackend()->SetClipboardText(utf8) ? TRUE : FALSE; }

BOOL GetClipboardText(std::string* utf8) { return GetWindowBackend()->GetClipboardText(utf8) ? TRUE : FALSE; }

}  // namespace win
