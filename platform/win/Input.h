// Keyboard and mouse: input injection (for display backends and test drivers), key state,
// cursor position, shapes and clipping, and clipboard text.
//
// Injected input is posted as the Windows messages with their parameter packing:
// mouse messages carry the key state (MK_*) in wParam and the client point in lParam;
// WM_MOUSEWHEEL carries MAKEWPARAM(keys, delta) and the screen point; key messages carry
// the repeat count, scan code, extended, previous-state and transition bits in lParam.
#pragma once

#include <string>

#include "platform/win/Types.h"

namespace win {

// Mouse input at a screen point. hwnd = the window under the point as the backend sees
// it (null = found with WindowFromPoint); a window holding the capture gets it instead.
// Updates the cursor position (held inside ClipCursor) and the button state, sends
// WM_SETCURSOR (hit test HTCLIENT, the mouse message in the high word) to the target,
// activates an inactive top-level window on a button press (unless WS_EX_NOACTIVATE), and
// posts WM_MOUSELEAVE / WM_MOUSEHOVER to windows that asked through TrackMouseEvent.
// FALSE when no window takes the input.
BOOL SendMouseInput(HWND hwnd, UINT msg, POINT screenPt, WPARAM keys, int wheelDelta = 0);
// The pointer left every window of the program (for another program's window or off the
// display): the window that last took mouse input hears WM_MOUSELEAVE when it asked for it.
void SendMouseLeave();
// Key input to the focus window (else the active window). msg is WM_KEYDOWN, WM_KEYUP,
// WM_SYSKEYDOWN or WM_SYSKEYUP.
BOOL SendKeyInput(UINT msg, UINT vk, UINT repeat = 1, UINT scanCode = 0, bool extended = false);
// A WM_CHAR to the focus window (else the active window).
BOOL SendCharInput(UINT ch);

// lParam of a key message.
LPARAM MakeKeyLParam(UINT repeat, UINT scanCode, bool extended, bool altDown, bool previousDown,
                     bool keyUp);

// High bit set while the key is down. GetKeyState: as of the input messages this thread
// has taken from its queue so far (what a message handler wants); GetAsyncKeyState: now.
int16_t GetKeyState(int vk);
int16_t GetAsyncKeyState(int vk);

BOOL GetCursorPos(POINT* pt);
BOOL SetCursorPos(int x, int y);
// Confines the cursor to a screen rectangle; null frees it.
BOOL ClipCursor(const RECT* rect);
BOOL GetClipCursor(RECT* rect);  // the whole screen when not clipped

// Cursor shapes by IDC_* id or a program resource id (e.g. 345).
HCURSOR LoadCursor(int id);
HCURSOR SetCursor(HCURSOR cursor);  // returns the previous one
HCURSOR GetCursor();
int GetCursorId(HCURSOR cursor);

// Clipboard text (UTF-8) through the display backend.
BOOL SetClipboardText(const std::string& utf8);
BOOL GetClipboardText(std::string* utf8);

}  // namespace win
