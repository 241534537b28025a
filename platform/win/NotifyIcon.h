// Notification-area ("tray") icons: an icon with a tip whose mouse input comes back to the
// owning window as its callback message (wParam = the icon's id, lParam = WM_LBUTTONUP,
// WM_RBUTTONUP, WM_LBUTTONDBLCLK, ...). The display backend shows them; without a display
// they exist only here. User-interface thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/Types.h"

namespace win {

inline constexpr DWORD NIM_ADD = 0x0;
inline constexpr DWORD NIM_MODIFY = 0x1;
inline constexpr DWORD NIM_DELETE = 0x2;
inline constexpr UINT NIF_MESSAGE = 0x1;
inline constexpr UINT NIF_ICON = 0x2;
inline constexpr UINT NIF_TIP = 0x4;

// Icons are told apart by window and id; uFlags says which fields a call sets.
struct NOTIFYICONDATA {
  HWND hWnd = nullptr;
  UINT uID = 0;
  UINT uFlags = 0;
  UINT uCallbackMessage = 0;
  // Premultiplied 0xAARRGGBB pixels, rows top-down.
  int iconWidth = 0;
  int iconHeight = 0;
  std::vector<uint32_t> iconPixels;
  std::string szTip;  // UTF-8; the first 127 characters are kept
};

// NIM_ADD fails for an icon that exists, NIM_MODIFY and NIM_DELETE for one that does not, all
// of them for a window that is gone. Icons of destroyed windows disappear with them.
BOOL Shell_NotifyIcon(DWORD message, const NOTIFYICONDATA& data);
// The icons as the program has set them (tip already shortened).
std::vector<NOTIFYICONDATA> GetNotifyIcons();
// Whether the desktop has a notification area to show the icons in.
bool IsTrayAvailable();

}  // namespace win
