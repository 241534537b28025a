// What the chart windows need of the application shell, as hooks the shell installs at start-up
// (tests answer them): the broadcast set, the tips window and the colour dialog. Without a hook
// the matching step does nothing, except the colour dialog: the chart windows' own (XColorDlg).
//
// User-interface thread only.
#pragma once

#include <functional>
#include <string>

#include "platform/gfx/Canvas.h"
#include "platform/win/Types.h"

class ChartWndShell {
 public:
  static ChartWndShell& Get();

  std::function<void(win::HWND)> registerWindow;
  std::function<void(win::HWND)> unregisterWindow;
  // A tips window with an icon skin and a title text id.
  std::function<void(const std::string& icon, const std::wstring& title)> tips;
  // A colour dialog in place of XColorDlg: true with the chosen colour when the user confirms.
  std::function<bool(win::HWND owner, gfx::COLORREF* colour)> chooseColor;

  void Register(win::HWND hwnd) const {
    if (registerWindow && hwnd) registerWindow(hwnd);
  }
  void Unregister(win::HWND hwnd) const {
    if (unregisterWindow && hwnd) unregisterWindow(hwnd);
  }
};
