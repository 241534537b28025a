#pragma once
// "shellnotifyicon": a layout element that gives its host window a tray icon for as long as it
// lives. Attributes: "ico" (icon resources separated by ";"), "tip", "menu" (a menu resource),
// "deficoidx" (the icon shown), "startframe" and "duration" (stored only). A hidden message-only
// window owns the icon: it offers the tray's messages (WM_TRAY_ICON_NOTIFY, wParam 100, lParam =
// the mouse message) and the tray menu's WM_COMMAND to the host first; what the host leaves
// unhandled gets the default: a left click hides the host, or posts WM_TRAY_RESTORE to it when it
// is minimised or hidden; a right click opens the tray menu. The icon is added again when the
// shell announces "TaskbarCreated". UI thread only.

#include <memory>
#include <string>
#include <vector>

#include "platform/kit/SWindow.h"
#include "platform/win/NotifyIcon.h"

inline constexpr win::UINT WM_TRAY_ICON_NOTIFY = 2135;

// A picture's pixels as the desktop takes an icon (premultiplied 0xAARRGGBB, rows top-down),
// scaled to size × size (0 keeps its size); false for a picture without pixels.
bool IconPixels(const kit::IBitmap* bmp, int size, int* width, int* height, std::vector<uint32_t>* pixels);
inline constexpr win::UINT kTrayIconId = 100;

class SShellNotifyIcon : public kit::SWindow {
 public:
  static constexpr const char* kClassName = "shellnotifyicon";
  const char* GetObjectClass() const override { return kClassName; }
  SShellNotifyIcon();
  ~SShellNotifyIcon() override;

  void OnPaint(kit::IRenderTarget*) override {}
  void PaintTree(kit::IRenderTarget*, const kit::CRect&) override {}
  void OnHostCreated() override;

  // The message window, null before the host exists.
  win::HWND GetNotifyHwnd() const { return m_notifyHwnd; }
  int GetMenuKind() const { return m_menuKind; }
  const std::string& GetTip() const { return m_tip; }
  // Shows the tray menu at the cursor (what a right click does).
  void ShowMenu();

 protected:
  kit::HRESULT OnAttribute(const std::string& lname, const std::string& value, bool loading) override;
  void OnDestroy() override;

 private:
  win::LRESULT NotifyProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp);
  void AddIcon();
  void RemoveIcon();

  std::vector<kit::BitmapPtr> m_icons;
  std::string m_tip;
  std::string m_menuName;
  int m_menuKind = 2;
  int m_iconIndex = 0;
  int m_startFrame = 1;
  int m_frameDuration = 200;
  win::NOTIFYICONDATA m_data;
  win::HWND m_notifyHwnd = nullptr;
  win::UINT m_taskbarCreated = 0;
};
