// Machine and process services: module path, the machine "registry" value, time zone,
// screen metrics, shell open, and the debug-output sink. Thread-safe unless noted.
#pragma once

#include <functional>
#include <string>

#include "platform/win/Types.h"

namespace win {

// UTF-8 full path of the running executable.
std::string GetModulePath();
// Folder of GetModulePath(), without a trailing separator.
std::string GetModuleDir();
// Empty path = back to the real executable.
void SetModulePathForTesting(const std::string& path);

// Working folder.
std::string GetCurrentDirectory();
bool SetCurrentDirectory(const std::string& path);

// The machine "registry": string values by key and name, kept in one small file
// "registry.ini" in the program's configuration folder (UserFolders.h). Reading a missing key
// or name answers false. Writes replace the file whole. Something else in the file's place (a
// FIFO, a device, a folder, a file larger than a registry may be, one closed to the user) is
// neither read nor written over: reads answer false, writes false.
bool RegGetValue(const std::string& key, const std::string& name, std::string* value);
bool RegSetValue(const std::string& key, const std::string& name, const std::string& value);
// What stood in the registry's place when it was last read ("<path> is a FIFO"); empty when it
// was a file or none was there.
std::string RegistryFault();
// Folder holding the registry file; empty = back to the default.
void SetRegistryFolderForTesting(const std::string& folder);
std::string GetRegistryPath();

// Removes the temporaries that writes killed half-way left behind: regular files named
// "<target>.tmp<pid>" or "<target>.tmp<pid>_<n>" (how the program's writers name them) whose
// writing process no longer runs. Looks depth folders deep (1: the folder alone) and answers
// how many it removed. Call at start, before this process writes anything there.
int RemoveStaleTemporaries(const std::string& folder, int depth);

// Minutes to add to local time to get UTC (Windows sign: UTC+8 answers -480), for the
// offset in force now (daylight saving included).
int GetTimeZoneBiasMinutes();

// Screen size and the work area of the (single) monitor, from the display backend. The work
// area is kept as the desktop last said it was (no question to the display): ask it freely.
SIZE GetScreenSize();
RECT GetWorkArea();
// wParam of WM_SETTINGCHANGE: the work area changed (a panel came, went or moved, the screen
// changed size).
inline constexpr WPARAM SPI_SETWORKAREA = 0x002F;
// Display backends call this once the desktop's work area has changed: every top-level window
// is posted WM_SETTINGCHANGE with SPI_SETWORKAREA.
void NotifyWorkAreaChanged();
// Device pixels per unit of the display that shows the window, in percent (100, 200, ...).
int GetDisplayScale(HWND hwnd);

// The desktop names its session bus: DBUS_SESSION_BUS_ADDRESS, or the user's bus socket
// ("$XDG_RUNTIME_DIR/bus"). Libraries that find none launch a bus of their own (a process
// start at every use, and a bus nobody else reaches): ask this before calling them.
bool SessionBusNamed();

// Opens a URL or file with the desktop's handler (xdg-open), detached. Answers false
// when the handler could not be started.
bool ShellExecuteOpen(const std::string& target);
// Program run instead of xdg-open (tests); empty = xdg-open.
void SetShellOpenCommandForTesting(const std::string& program);

// Debug output: every line goes to the sink (the logger installs one); without a sink it is
// dropped, or goes to stderr when DRAVIK_DEBUG_OUTPUT is set. The sink may be called from any
// thread.
void OutputDebugStringA(const char* text);
using DebugOutputSink = std::function<void(const std::string& line)>;
// Returns the previous sink.
DebugOutputSink SetDebugOutputSink(DebugOutputSink sink);

// Milliseconds to sleep on the process clock; under the manual clock this waits until
// the test has advanced time far enough.
void Sleep(DWORD ms);

}  // namespace win
