// The X server's windows asked in-process, on GDK's connection (initialised by the caller):
// the desktop tests poll for windows many times a second, and a helper process started per poll
// took more of a loaded machine than the program under test got. No Xlib types here, so its
// macros stay out of the tests.
#pragma once

#include <string>
#include <vector>

namespace e2e {

// The shown (viewable) windows, at any depth, whose title (_NET_WM_NAME, else WM_NAME) is
// exactly `title`.
std::vector<unsigned long> ShownWindowsTitled(const std::string& title);

// The shown top-level windows that the window manager leaves alone (override-redirect): the
// program's menus, drop-down lists and tips.
std::vector<unsigned long> ShownPopups();

// Where the window's inside sits on the screen and its size; false when it is gone.
bool WindowGeometry(unsigned long id, int& x, int& y, int& width, int& height);

// Whether a window manager has taken the screen (_NET_SUPPORTING_WM_CHECK on the root).
bool WindowManagerRunning();

// The serial of the pointer's shape the X server shows now (XFixes): each shape a program makes
// has its own; 0 when the server cannot tell.
unsigned long ShownCursor();

}  // namespace e2e
