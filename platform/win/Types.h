// Win32-style basic types, constants and parameter-packing helpers.
// Values match the Windows numbering so that message ids, styles and key codes in the
// program read and compare exactly as on Windows.
#pragma once

#include <cstdint>

namespace win {

// The struct is only a tag: pointers to different tags are different types, so passing an HCURSOR
// where an HWND is expected does not compile. The value is a window id and not an address (Id and
// Handle in WinCore.h cast between the two), so it must not be dereferenced.
struct HWND__;
using HWND = HWND__*;  // opaque; nullptr = none. A handle is never reused after destruction.
struct HCURSOR__;
using HCURSOR = HCURSOR__*;

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using INT = int32_t;
using LONG = int32_t;
using BOOL = int;
using UINT_PTR = uintptr_t;
using DWORD_PTR = uintptr_t;
using INT_PTR = intptr_t;
using LONG_PTR = intptr_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using COLORREF = uint32_t;  // 0x00BBGGRR

// A typed constant, not a macro. A header that defines TRUE as a macro and is included earlier
// would break this declaration, since macros ignore namespaces. BOOL is a plain int, so test a
// result against FALSE: any nonzero value means true, not just 1.
inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// Stays an aggregate despite the default values, so both POINT{} (0, 0) and POINT{x, y} work;
// MAKEPOINT relies on the second form. Adding a constructor would change that.
struct POINT {
  LONG x = 0;
  LONG y = 0;
  friend bool operator==(const POINT&, const POINT&) = default;
};

struct SIZE {
  LONG cx = 0;
  LONG cy = 0;
  friend bool operator==(const SIZE&, const SIZE&) = default;
};

// right and bottom are exclusive.
struct RECT {
  // With exclusive edges the width is right - left: left 10 and right 30 give 20 columns, 10 to
  // 29. A default RECT is empty.
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
  friend bool operator==(const RECT&, const RECT&) = default;
};

// Queues hold these by value (ThreadQueue::posted), and copying one copies lParam as a bare
// number. Whatever a pointer in it refers to must live until the message has been handled.
struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;  // GetTickCount() when posted
  POINT pt;        // cursor position when posted
  DWORD lPrivate = 0;  // the core's own marks (WinCore.h); zero for what a program posts
};

// ---- packing helpers -------------------------------------------------------------------
constexpr WORD LOWORD(uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
// Takes bits 16 to 31, not the top of a 64-bit value: 0x12345678 gives 0x1234, and sign-extension
// bits above 31 are dropped.
constexpr WORD HIWORD(uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr BYTE LOBYTE(uintptr_t v) { return static_cast<BYTE>(v & 0xFF); }
// The second byte, bits 8 to 15, whatever the width of v: 0x12345678 gives 0x56.
constexpr BYTE HIBYTE(uintptr_t v) { return static_cast<BYTE>((v >> 8) & 0xFF); }
// Low part first: MAKEWORD(0x34, 0x12) is 0x1234. The masks keep an oversized lo from spilling
// into the high byte.
constexpr WORD MAKEWORD(uintptr_t lo, uintptr_t hi) {
  return static_cast<WORD>((lo & 0xFF) | ((hi & 0xFF) << 8));
}
// The masks also cut down negative arguments that arrive converted to uintptr_t: -1 becomes 0xFFFF
// and leaves the other half untouched.
constexpr DWORD MAKELONG(uintptr_t lo, uintptr_t hi) {
  return static_cast<DWORD>((lo & 0xFFFF) | ((hi & 0xFFFF) << 16));
}
// Both halves are 16-bit; negative coordinates survive through GET_X/Y_LPARAM.
constexpr LPARAM MAKELPARAM(intptr_t lo, intptr_t hi) {
  // The step through int32_t extends bit 31 over a 64-bit LPARAM, so (10, -1) packs to 0xFFFF000A
  // and is returned as -65526. Without it the result would be a large positive number, unequal to
  // the same value held as a signed 32-bit one.
  return static_cast<LPARAM>(static_cast<int32_t>(MAKELONG(static_cast<uintptr_t>(lo), static_cast<uintptr_t>(hi))));
}
// Unlike MAKELPARAM this extends with zeros, as WPARAM is unsigned: (0, -120) gives 0xFF880000
// with nothing set above bit 31.
constexpr WPARAM MAKEWPARAM(intptr_t lo, intptr_t hi) {
  return static_cast<WPARAM>(MAKELONG(static_cast<uintptr_t>(lo), static_cast<uintptr_t>(hi)));
}
constexpr LRESULT MAKELRESULT(intptr_t lo, intptr_t hi) { return MAKELPARAM(lo, hi); }
// The int16_t cast restores the sign: a low word of 0xFFFB is -5, where LOWORD alone would give
// 65531. Negative positions are ordinary, for instance on a monitor left of the primary one.
// Coordinates outside -32768 to 32767 do not survive the packing.
constexpr int GET_X_LPARAM(LPARAM lp) { return static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lp))); }
constexpr int GET_Y_LPARAM(LPARAM lp) { return static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lp))); }
// Signed like the coordinates: a high word of 0xFF88 is -120, one notch towards the user. Read as
// a WORD it would look like a huge forward turn.
constexpr int GET_WHEEL_DELTA_WPARAM(WPARAM wp) { return static_cast<int16_t>(HIWORD(wp)); }
// The low half of the same wParam, holding the MK_ flags. Testing those flags on the whole wParam
// also works, since they all lie below bit 16.
constexpr WORD GET_KEYSTATE_WPARAM(WPARAM wp) { return LOWORD(wp); }
constexpr POINT MAKEPOINT(LPARAM lp) { return POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}; }

// Red is in the lowest byte, the reverse of the usual RRGGBB notation: RGB(255, 128, 0) is
// 0x000080FF. Each part is masked and not clamped, so 256 becomes 0.
constexpr COLORREF RGB(unsigned r, unsigned g, unsigned b) {
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }

// ---- window messages -------------------------------------------------------------------
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_ENABLE = 0x000A;
inline constexpr UINT WM_SETREDRAW = 0x000B;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
// ThreadQueue keeps a quit flag and exit code of its own beside the posted messages.
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_SETTINGCHANGE = 0x001A;
inline constexpr UINT WM_ACTIVATEAPP = 0x001C;
inline constexpr UINT WM_CANCELMODE = 0x001F;
inline constexpr UINT WM_SETCURSOR = 0x0020;
inline constexpr UINT WM_MOUSEACTIVATE = 0x0021;
inline constexpr UINT WM_GETMINMAXINFO = 0x0024;
inline constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
inline constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
inline constexpr UINT WM_COPYDATA = 0x004A;
inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr UINT WM_CONTEXTMENU = 0x007B;
inline constexpr UINT WM_DISPLAYCHANGE = 0x007E;
inline constexpr UINT WM_NCCREATE = 0x0081;
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_NCCALCSIZE = 0x0083;
inline constexpr UINT WM_NCHITTEST = 0x0084;
inline constexpr UINT WM_NCPAINT = 0x0085;
inline constexpr UINT WM_NCACTIVATE = 0x0086;
inline constexpr UINT WM_GETDLGCODE = 0x0087;
// An alias of WM_KEYDOWN that marks the lower end of the keyboard range, for filters and range
// tests. Both names in one switch would be a duplicate case.
inline constexpr UINT WM_KEYFIRST = 0x0100;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_DEADCHAR = 0x0103;
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
inline constexpr UINT WM_SYSKEYUP = 0x0105;
inline constexpr UINT WM_SYSCHAR = 0x0106;
inline constexpr UINT WM_KEYLAST = 0x0109;
// The input method's messages lie above WM_KEYLAST, so a keyboard range filter does not pick them
// up.
inline constexpr UINT WM_IME_STARTCOMPOSITION = 0x010D;
inline constexpr UINT WM_IME_ENDCOMPOSITION = 0x010E;
inline constexpr UINT WM_IME_COMPOSITION = 0x010F;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_HSCROLL = 0x0114;
inline constexpr UINT WM_VSCROLL = 0x0115;
// Lower end of the mouse range, equal to WM_MOUSEMOVE. The range ends at WM_MOUSEHWHEEL, so
// WM_CAPTURECHANGED, WM_MOUSEHOVER and WM_MOUSELEAVE fall outside it and need tests of their own.
inline constexpr UINT WM_MOUSEFIRST = 0x0200;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
inline constexpr UINT WM_MBUTTONDOWN = 0x0207;
inline constexpr UINT WM_MBUTTONUP = 0x0208;
inline constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;
inline constexpr UINT WM_MOUSEHWHEEL = 0x020E;
inline constexpr UINT WM_MOUSELAST = 0x020E;
inline constexpr UINT WM_CAPTURECHANGED = 0x0215;
inline constexpr UINT WM_MOUSEHOVER = 0x02A1;
inline constexpr UINT WM_MOUSELEAVE = 0x02A3;
inline constexpr UINT WM_PRINT = 0x0317;
inline constexpr UINT WM_PRINTCLIENT = 0x0318;
inline constexpr UINT WM_USER = 0x0400;
// On Windows, ids from WM_USER up to 0x7FFF belong to the window class and may clash between
// controls, while those from WM_APP to 0xBFFF are for the application.
inline constexpr UINT WM_APP = 0x8000;

// ---- message parameters ----------------------------------------------------------------
inline constexpr WPARAM SIZE_RESTORED = 0;
inline constexpr WPARAM SIZE_MINIMIZED = 1;
inline constexpr WPARAM SIZE_MAXIMIZED = 2;
inline constexpr WPARAM WA_INACTIVE = 0;
inline constexpr WPARAM WA_ACTIVE = 1;
inline constexpr WPARAM WA_CLICKACTIVE = 2;
// Windows uses the low four bits of a WM_SYSCOMMAND wParam itself, so mask with 0xFFF0 before
// comparing: 0xF002 is still SC_SIZE.
inline constexpr WPARAM SC_SIZE = 0xF000;
inline constexpr WPARAM SC_MOVE = 0xF010;
inline constexpr WPARAM SC_MINIMIZE = 0xF020;
inline constexpr WPARAM SC_MAXIMIZE = 0xF030;
inline constexpr WPARAM SC_CLOSE = 0xF060;
inline constexpr WPARAM SC_RESTORE = 0xF120;
// Notification codes are WORDs because they travel in the high word of WM_COMMAND's wParam, with
// the control's id in the low word.
inline constexpr WORD EN_SETFOCUS = 0x0100;
inline constexpr WORD EN_KILLFOCUS = 0x0200;
inline constexpr WORD EN_CHANGE = 0x0300;
inline constexpr LRESULT HTCLIENT = 1;
inline constexpr int WHEEL_DELTA = 120;

// Key-message lParam flag bits (high word of lParam).
inline constexpr LPARAM KF_EXTENDED = 0x0100;
// Test these against HIWORD(lParam), or shift them up by 16 first: KF_REPEAT then becomes
// 0x40000000, bit 30. Applied to lParam directly they would test the repeat count.
inline constexpr LPARAM KF_ALTDOWN = 0x2000;
inline constexpr LPARAM KF_REPEAT = 0x4000;
inline constexpr LPARAM KF_UP = 0x8000;

// ---- mouse key state (wParam of mouse messages) ----------------------------------------
inline constexpr WPARAM MK_LBUTTON = 0x0001;
inline constexpr WPARAM MK_RBUTTON = 0x0002;
inline constexpr WPARAM MK_SHIFT = 0x0004;
inline constexpr WPARAM MK_CONTROL = 0x0008;
inline constexpr WPARAM MK_MBUTTON = 0x0010;

// ---- virtual keys ----------------------------------------------------------------------
inline constexpr UINT VK_LBUTTON = 0x01;
inline constexpr UINT VK_RBUTTON = 0x02;
inline constexpr UINT VK_MBUTTON = 0x04;
inline constexpr UINT VK_BACK = 0x08;
inline constexpr UINT VK_TAB = 0x09;
inline constexpr UINT VK_RETURN = 0x0D;
inline constexpr UINT VK_SHIFT = 0x10;
inline constexpr UINT VK_CONTROL = 0x11;
inline constexpr UINT VK_MENU = 0x12;
inline constexpr UINT VK_PAUSE = 0x13;
inline constexpr UINT VK_CAPITAL = 0x14;
inline constexpr UINT VK_ESCAPE = 0x1B;
inline constexpr UINT VK_SPACE = 0x20;
inline constexpr UINT VK_PRIOR = 0x21;
inline constexpr UINT VK_NEXT = 0x22;
inline constexpr UINT VK_END = 0x23;
inline constexpr UINT VK_HOME = 0x24;
inline constexpr UINT VK_LEFT = 0x25;
inline constexpr UINT VK_UP = 0x26;
inline constexpr UINT VK_RIGHT = 0x27;
inline constexpr UINT VK_DOWN = 0x28;
inline constexpr UINT VK_INSERT = 0x2D;
inline constexpr UINT VK_DELETE = 0x2E;
inline constexpr UINT VK_NUMPAD0 = 0x60;
// The digits are contiguous, so key - VK_NUMPAD0 is the digit: 0x65 gives 5. The operator keys
// after them have a gap at 0x6C.
inline constexpr UINT VK_NUMPAD9 = 0x69;
inline constexpr UINT VK_MULTIPLY = 0x6A;
inline constexpr UINT VK_ADD = 0x6B;
inline constexpr UINT VK_SUBTRACT = 0x6D;
inline constexpr UINT VK_DECIMAL = 0x6E;
inline constexpr UINT VK_DIVIDE = 0x6F;
inline constexpr UINT VK_F1 = 0x70;
inline constexpr UINT VK_F10 = 0x79;
inline constexpr UINT VK_F12 = 0x7B;
inline constexpr UINT VK_LSHIFT = 0xA0;
inline constexpr UINT VK_RSHIFT = 0xA1;
inline constexpr UINT VK_LCONTROL = 0xA2;
inline constexpr UINT VK_RCONTROL = 0xA3;
inline constexpr UINT VK_OEM_PLUS = 0xBB;
inline constexpr UINT VK_OEM_COMMA = 0xBC;
inline constexpr UINT VK_OEM_MINUS = 0xBD;
inline constexpr UINT VK_OEM_PERIOD = 0xBE;
// Windows reports this key in place of the real one when an input method has taken the keystroke,
// so it should not trigger shortcuts.
inline constexpr UINT VK_PROCESSKEY = 0xE5;

// ---- window styles ---------------------------------------------------------------------
inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_MINIMIZE = 0x20000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
inline constexpr DWORD WS_MAXIMIZE = 0x01000000;
// Two bits, WS_BORDER | WS_DLGFRAME. Compare (style & WS_CAPTION) == WS_CAPTION; a nonzero test
// would also accept a window with only a border.
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_DLGFRAME = 0x00400000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
// Shares its bit with WS_GROUP, as WS_MAXIMIZEBOX does with WS_TABSTOP. The bit alone does not
// tell which is meant: the first pair concerns controls, the second windows with a caption.
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
// Comes to 0x00CF0000. WS_VISIBLE is not part of it.
inline constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// Extended styles live in a word of their own (Window::exStyle) and reuse the bit values of the
// WS_ set: 0x00080000 is WS_EX_LAYERED here but WS_SYSMENU there. Mixing the two words compiles
// without complaint.
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008;
inline constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;
inline constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
inline constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
inline constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
inline constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;
inline constexpr DWORD WS_EX_APPWINDOW = 0x00040000;
inline constexpr DWORD WS_EX_LAYERED = 0x00080000;
inline constexpr DWORD WS_EX_NOACTIVATE = 0x08000000;

// ---- ShowWindow commands ---------------------------------------------------------------
inline constexpr int SW_HIDE = 0;
// The commands are single choices and not flags, so they must not be combined. Values 1 and 3 each
// have two names, which cannot both be case labels in one switch.
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_NORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_MAXIMIZE = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWMINNOACTIVE = 7;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;
inline constexpr int SW_SHOWDEFAULT = 10;

// ---- SetWindowPos ----------------------------------------------------------------------
inline constexpr UINT SWP_NOSIZE = 0x0001;
// Most of these bits switch something off, so flags of 0 asks for the move, the resize and the
// Z-order change together. SWP_NOSIZE | SWP_NOMOVE, 0x0003, leaves position and size alone.
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOREDRAW = 0x0008;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_FRAMECHANGED = 0x0020;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline constexpr UINT SWP_NOCOPYBITS = 0x0100;
inline constexpr UINT SWP_NOOWNERZORDER = 0x0200;
inline constexpr UINT SWP_NOSENDCHANGING = 0x0400;
inline constexpr UINT SWP_DEFERERASE = 0x2000;
inline constexpr UINT SWP_ASYNCWINDOWPOS = 0x4000;

// Special insert-after and target handles.
inline HWND const HWND_TOP = reinterpret_cast<HWND>(0);
// The special handles are markers and not windows. They are const and not constexpr because
// reinterpret_cast is not allowed in a constant expression.
inline HWND const HWND_BOTTOM = reinterpret_cast<HWND>(1);
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(-1);
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(-2);
inline HWND const HWND_MESSAGE = reinterpret_cast<HWND>(-3);
// Window ids start at 0x10000 (CoreState::nextId), just above this value, so no early window can
// be mistaken for it.
inline HWND const HWND_BROADCAST = reinterpret_cast<HWND>(0xFFFF);
// Same value as HWND_TOP and as no window at all; only the parameter it is passed to tells which
// is meant.
inline HWND const HWND_DESKTOP = nullptr;

// WINDOWPOS, the lParam of WM_WINDOWPOSCHANGING / WM_WINDOWPOSCHANGED.
struct WINDOWPOS {
  HWND hwnd = nullptr;
  // Either a real window or one of the markers above, so check for those before looking it up.
  HWND hwndInsertAfter = nullptr;
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
  // SWP_ bits. They decide which of the other fields count: with SWP_NOMOVE, x and y carry no
  // request.
  UINT flags = 0;
};

// WM_COPYDATA payload (lParam points to it; valid only during the call).
struct COPYDATASTRUCT {
  uintptr_t dwData = 0;
  // Length of lpData in bytes. A receiver that needs the data after the call must copy that many.
  DWORD cbData = 0;
  const void* lpData = nullptr;
};

// ---- dialog results and message-box button sets ----------------------------------------
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDCLOSE = 8;
inline constexpr UINT MB_OK = 0;
// The button sets are numbers and not bits: MB_OKCANCEL | MB_ABORTRETRYIGNORE is 3, which is
// MB_YESNOCANCEL.
inline constexpr UINT MB_OKCANCEL = 1;
inline constexpr UINT MB_ABORTRETRYIGNORE = 2;
inline constexpr UINT MB_YESNOCANCEL = 3;
inline constexpr UINT MB_YESNO = 4;
inline constexpr UINT MB_RETRYCANCEL = 5;

// ---- PeekMessage -----------------------------------------------------------------------
inline constexpr UINT PM_NOREMOVE = 0x0000;
// The bit to test, since PM_NOREMOVE is 0 and can never be found with &.
inline constexpr UINT PM_REMOVE = 0x0001;
inline constexpr UINT PM_NOYIELD = 0x0002;

// ---- GetWindow / GetAncestor / Get/SetWindowLongPtr ------------------------------------
inline constexpr UINT GW_HWNDFIRST = 0;
inline constexpr UINT GW_HWNDLAST = 1;
// Next means further down the Z-order, a higher index in Window::children, which lists the topmost
// first.
inline constexpr UINT GW_HWNDNEXT = 2;
inline constexpr UINT GW_HWNDPREV = 3;
inline constexpr UINT GW_OWNER = 4;
inline constexpr UINT GW_CHILD = 5;
inline constexpr UINT GA_PARENT = 1;
inline constexpr UINT GA_ROOT = 2;
inline constexpr UINT GA_ROOTOWNER = 3;
// The indexes are negative because on Windows those from 0 up address a window's extra bytes.
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWLP_ID = -12;
inline constexpr int GWLP_USERDATA = -21;

// ---- TrackMouseEvent -------------------------------------------------------------------
inline constexpr DWORD TME_HOVER = 0x00000001;
inline constexpr DWORD TME_LEAVE = 0x00000002;
// Combined with the request it ends: TME_CANCEL | TME_LEAVE is 0x80000002.
inline constexpr DWORD TME_CANCEL = 0x80000000;
inline constexpr DWORD HOVER_DEFAULT = 0xFFFFFFFF;

// ---- cursors (LoadCursor ids) ----------------------------------------------------------
inline constexpr int IDC_ARROW = 32512;
inline constexpr int IDC_IBEAM = 32513;
inline constexpr int IDC_WAIT = 32514;
inline constexpr int IDC_CROSS = 32515;
inline constexpr int IDC_UPARROW = 32516;
inline constexpr int IDC_SIZENWSE = 32642;
inline constexpr int IDC_SIZENESW = 32643;
inline constexpr int IDC_SIZEWE = 32644;
inline constexpr int IDC_SIZENS = 32645;
inline constexpr int IDC_SIZEALL = 32646;
inline constexpr int IDC_NO = 32648;
inline constexpr int IDC_HAND = 32649;
inline constexpr int IDC_HELP = 32651;

// ---- clipboard formats -----------------------------------------------------------------
inline constexpr UINT CF_TEXT = 1;
inline constexpr UINT CF_UNICODETEXT = 13;

}  // namespace win
