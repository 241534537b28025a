// What the program plugs into the lower layers at start-up: its controls and tooltips, the
// chart tables of "skin/", the native panes that the main window's layout places ("realwnd"),
// the sign-in dialog and the account, holdings and order windows' hooks into the shell (message
// box, toast, tips, web dialog, broadcast set).
//
// User-interface thread; InstallProgramWindows runs once the kit application exists and before
// the first layout loads, UninstallProgramWindows before the kit is reset.
#pragma once

#include <string>

namespace kit {
class SHostWnd;
class SRealWnd;
}  // namespace kit

class CDravikApp;

void InstallProgramWindows(CDravikApp& app);
void UninstallProgramWindows();

// The pane that a "realwnd" element holds (null when none was made).
kit::SHostWnd* PaneOf(kit::SRealWnd* element);
