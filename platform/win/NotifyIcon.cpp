/*
 * Keeps one process-wide list of tray icons, keyed by window and id, and passes each accepted
 * change to the window backend. Shell_NotifyIcon edits the list under a mutex, copies the
 * resulting record and hands that copy on once the lock is released. Entries whose window is gone
 * are dropped lazily, at the next change or listing.
 */
#include "platform/win/NotifyIcon.h"

#include <algorithm>
#include <mutex>

#include "platform/win/Window.h"
#include "platform/win/WindowBackend.h"

namespace win {

namespace {

std::mutex gIconsMutex;
// Allocated once and never freed, so the list stays usable while other statics are destroyed at
// exit.
std::vector<NOTIFYICONDATA>& Icons() {
  static auto* icons = new std::vector<NOTIFYICONDATA>;
  return *icons;
}

// 127 characters, never a cut through a UTF-8 sequence (the tray would show garbage).
std::string ShortTip(const std::string& tip) {
  size_t chars = 0;
  for (size_t i = 0; i < tip.size(); ++i) {
    if ((static_cast<unsigned char>(tip[i]) & 0xC0) == 0x80) continue;
    // The 128th lead byte ends the copy: with two-byte characters that is i = 254, so 254 bytes
    // are kept.
    if (chars++ == 127) return tip.substr(0, i);
  }
  return tip;
}

void PruneLocked() {
  auto& icons = Icons();
  icons.erase(std::remove_if(icons.begin(), icons.end(), [](const NOTIFYICONDATA& d) { return !IsWindow(d.hWnd); }),
              icons.end());
}

}  // namespace

BOOL Shell_NotifyIcon(DWORD message, const NOTIFYICONDATA& data) {
  if (!IsWindow(data.hWnd)) return FALSE;
  NOTIFYICONDATA merged;
  {
    std::lock_guard<std::mutex> lock(gIconsMutex);
    // Must come before the search, since erasing entries would invalidate the iterator.
    PruneLocked();
    auto& icons = Icons();
    auto it = std::find_if(icons.begin(), icons.end(),
                           [&](const NOTIFYICONDATA& d) { return d.hWnd == data.hWnd && d.uID == data.uID; });
    switch (message) {
      case NIM_ADD:
        if (it != icons.end()) return FALSE;
        it = icons.insert(icons.end(), NOTIFYICONDATA{data.hWnd, data.uID, 0, 0, 0, 0, {}, {}});
        break;
      case NIM_MODIFY:
        if (it == icons.end()) return FALSE;
        break;
      case NIM_DELETE:
        if (it == icons.end()) return FALSE;
        merged = *it;
        icons.erase(it);
        break;
      default:
        return FALSE;
    }
    if (message != NIM_DELETE) {
      if (data.uFlags & NIF_MESSAGE) it->uCallbackMessage = data.uCallbackMessage;
      if (data.uFlags & NIF_ICON) {
        it->iconWidth = data.iconWidth;
        it->iconHeight = data.iconHeight;
        it->iconPixels = data.iconPixels;
      }
      if (data.uFlags & NIF_TIP) it->szTip = ShortTip(data.szTip);
      // Flags accumulate: NIF_ICON after an earlier NIF_TIP gives 0x6, so merged tells the backend
      // of every field set so far.
      it->uFlags |= data.uFlags;
      merged = *it;
    }
  }
  GetWindowBackend()->OnNotifyIcon(message, merged);
  return TRUE;
}

std::vector<NOTIFYICONDATA> GetNotifyIcons() {
  std::lock_guard<std::mutex> lock(gIconsMutex);
  PruneLocked();
  return Icons();
}

bool IsTrayAvailable() {
  std::shared_ptr<WindowBackend> backend = GetWindowBackend();
  return backend && backend->TrayAvailable();
}

}  // namespace win
