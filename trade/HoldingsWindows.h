// The entry points of the holdings panes for the application shell: the window object of a
// "realwnd" class of the bill area and the history pop-up. The shell's native-window host
// creates the returned object's window as a child, names its root after the element, registers
// it for broadcasts and sends it WM_INITDIALOG.
//
// User-interface thread only.
#pragma once

#include <memory>
#include <string>

namespace kit {
class SHostWnd;
}

// "XPositionWnd", "XEntrustWnd", "XPositionHistoryWnd", "XEntrustHistoryWnd"; null for a class
// of another subsystem.
std::unique_ptr<kit::SHostWnd> CreateHoldingsWindow(const std::string& wndClass);
