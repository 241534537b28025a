// The entry points of the holdings panes for the application shell: the window object of a
// "realwnd" class of the bill area and the history pop-up. The shell's native-window host
// creates the returned object's window as a child, names its root after the element, registers
// it for broadcasts and sends it WM_INITDIALOG.
//
// User-interface thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/win/Types.h"

namespace kit {
class SHostWnd;
}

// "XPositionWnd", "XEntrustWnd", "XPositionHistoryWnd", "XEntrustHistoryWnd"; null for a class
// of another subsystem.
std::unique_ptr<kit::SHostWnd> CreateHoldingsWindow(const std::string& wndClass);

// Makes the holdings lists open the position and pending-order edit dialogs (modal over the main
// window) through HoldingsShell; registerWindow adds a dialog to the shell's broadcasts (true) or
// removes it (false), so that it follows the stores' change broadcasts.
void UseHoldingsEditDialogs(std::function<void(win::HWND hwnd, bool on)> registerWindow = {});
