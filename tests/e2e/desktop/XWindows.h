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

// The titles of all shown windows, for telling what the screen held when a step failed.
std::vector<std::string> ShownTitles();

// The shown top-level windows that the window manager leaves alone (override-redirect): the
// program's menus, drop-down lists and tips.
std::vector<unsigned long> ShownPopups();

// Where the window's inside sits on the screen and its size; false when it is gone.
bool WindowGeometry(unsigned long id, int& x, int& y, int& width, int& height);

// Whether a window manager has taken the screen (_NET_SUPPORTING_WM_CHECK on the root).
bool WindowManagerRunning();

// The window the window manager has given the focus (_NET_ACTIVE_WINDOW); 0 without one.
unsigned long ActiveWindow();

// The window the window declares itself transient for (WM_TRANSIENT_FOR), which a window manager
// keeps it with and over; 0 without one.
unsigned long TransientFor(unsigned long id);

// The serial of the pointer's shape the X server shows now (XFixes): each shape a program makes
// has its own; 0 when the server cannot tell.
unsigned long ShownCursor();

// Turns the keyboard's auto-repeat off on the test's display: a key the test types is pressed
// and released by a helper process, and on a loaded machine that process may hold a key past
// the repeat delay, typing it twice. True when the display took the change.
bool KeyRepeatOff();

// Waits until the window manager has handled what the display gave it so far, at most
// `timeoutMs`; true at once without one. A window manager that focuses a window on a click holds
// the pointer from the press until it has done so, while keys go on: typing sent right after a
// click reached the program before the click. Asked through a request of its own that it answers
// in turn (the frame a window would get), so its answer comes after the click was passed on.
bool WindowManagerCaughtUp(int timeoutMs);

}  // namespace e2e
