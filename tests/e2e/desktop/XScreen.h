// The real program on an X server, as the desktop road tests and the road's benchmarks drive
// it: a program folder of its own beside a broker stand-in, the process started from it, its
// windows found by title, their pixels read back from the X server (GDK, initialised by the
// caller), real input through xdotool, and where a layout's element sits in a window of a given
// size (the layout laid out headless by the same kit code the program runs). No test framework:
// every call answers with a value, and every wait is on a condition with a limit.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/kit/SHostDialog.h"
#include "platform/kit/TestDriver.h"
#include "platform/win/Window.h"
#include "tests/e2e/desktop/XWindows.h"
#include "tests/support/Spawn.h"
#include "tests/support/WaitLimit.h"

// After the window core: GLib's TRUE and FALSE macros would rename its constants.
#include <gdk/gdk.h>

namespace e2e {

using dravik_test::WaitLimit;

// A window of the X server: its id and where it is on the screen.
struct XWindow {
  unsigned long id = 0;
  int x = 0, y = 0, width = 0, height = 0;
};

// A picture read back from the X server; empty (width 0) when the server gave none.
struct ScreenPicture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  // How many of the pixels differ from those of `other` (same size), inside the rectangle.
  int Differing(const ScreenPicture& other, int left, int top, int right, int bottom) const {
    int n = 0;
    for (int y = std::max(0, top); y < std::min({bottom, height, other.height}); ++y)
      for (int x = std::max(0, left); x < std::min({right, width, other.width}); ++x) n += At(x, y) != other.At(x, y);
    return n;
  }
  int DistinctColours() const {
    std::vector<uint32_t> sorted = pixels;
    std::sort(sorted.begin(), sorted.end());
    return static_cast<int>(std::unique(sorted.begin(), sorted.end()) - sorted.begin());
  }
};

// Checks cond every few milliseconds until it holds or the limit passes. Conditions read the
// screen's pixels: checked more often, they would take the machine from the program they watch.
inline bool WaitFor(const std::function<bool()>& cond, std::chrono::milliseconds limit,
                    std::chrono::milliseconds every = std::chrono::milliseconds(50)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (cond()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(every);
  }
}

// Runs a command; its standard output.
inline std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// ---- the program's folder and process ------------------------------------------------------

// A program folder as an installed copy has it: the program (a link of the built one, when
// `program` is given), "theme", "skin", "html" and the formula store beside it, and "server.ini" naming
// the stand-in. "config", "data", "cache", "state" and "run" are the folders a launched program
// is given (its user folders and its runtime folder).
inline void MakeProgramFolder(const std::filesystem::path& folder, const std::string& brokerUrl,
                              const std::string& program = {}) {
  namespace fs = std::filesystem;
  fs::remove_all(folder);
  fs::create_directories(folder / "config");
  fs::create_directories(folder / "run");
  ::chmod((folder / "run").c_str(), 0700);
  if (!program.empty()) {
    std::error_code ec;
    fs::create_hard_link(program, folder / "dravik", ec);
    if (ec) fs::copy_file(program, folder / "dravik");
  }
  for (const char* resource : {"theme", "skin", "html"})
    fs::create_directory_symlink(fs::path(DRAVIK_SOURCE_DIR) / resource, folder / resource);
  fs::create_symlink(fs::path(DRAVIK_BINARY_DIR) / "formulasys.dat", folder / "formulasys.dat");
  std::ofstream(folder / "server.ini") << "[server]\naddr=" << brokerUrl << "\nkline_addr=" << brokerUrl
                                       << "\nroot_url=" << brokerUrl << "\ndeposit=" << brokerUrl
                                       << "/tovrapcstatic/deposit.html?rechargeSource=\nwithdraw=" << brokerUrl
                                       << "/tovrapcstatic/withdraw.html\nvip_url=" << brokerUrl
                                       << "/tovrapcstatic/vip.html\n";
}

// How each program reaped by a case ended (its wait status), so that a failure report tells a
// program the case saw end from one that ended by itself.
inline std::map<pid_t, int>& ReapedPrograms() {
  static std::map<pid_t, int> reaped;
  return reaped;
}
// waitpid without blocking: true once the process has ended (its status then kept).
inline bool Reap(pid_t pid, int* status = nullptr) {
  int s = 0;
  if (waitpid(pid, &s, WNOHANG) != pid) return false;
  ReapedPrograms()[pid] = s;
  if (status) *status = s;
  return true;
}
// Starts the folder's program with its own configuration folder, output to `log` (nowhere when
// empty); the pid, or -1.
inline pid_t LaunchProgram(const std::filesystem::path& folder, const std::string& log = {}) {
  std::vector<std::pair<std::string, std::string>> env{{"XDG_CONFIG_HOME", (folder / "config").string()},
                                                       {"XDG_DATA_HOME", (folder / "data").string()},
                                                       {"XDG_CACHE_HOME", (folder / "cache").string()},
                                                       {"XDG_STATE_HOME", (folder / "state").string()},
                                                       {"XDG_RUNTIME_DIR", (folder / "run").string()},
                                                       {"ASAN_OPTIONS", "detect_leaks=0"}};
  const pid_t pid = ::test::Spawn({(folder / "dravik").string()}, log.empty() ? "/dev/null" : log, env);
  ReapedPrograms().erase(pid);  // an earlier program's number, given again
  return pid;
}

// Waits for the process to end by itself; its exit status, or -1 after the limit.
inline int WaitExit(pid_t pid, std::chrono::milliseconds limit) {
  int status = 0;
  const bool ended = WaitFor([&] {
    if (auto seen = ReapedPrograms().find(pid); seen != ReapedPrograms().end()) {
      status = seen->second;
      return true;
    }
    return Reap(pid, &status);
  }, limit);
  return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
inline bool Running(pid_t pid) { return !ReapedPrograms().count(pid) && !Reap(pid); }
// Ends the process: asked first, killed when it does not end within seconds.
inline void StopProgram(pid_t pid) {
  if (!Running(pid)) return;
  kill(pid, SIGTERM);
  if (WaitExit(pid, std::chrono::seconds(3)) == -1 && Running(pid)) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

// ---- windows, pictures, input --------------------------------------------------------------

// The window's place and size now; all zero but the id when it is gone.
inline XWindow Geometry(unsigned long id) {
  XWindow w;
  w.id = id;
  if (!WindowGeometry(id, w.x, w.y, w.width, w.height)) w.x = w.y = w.width = w.height = 0;
  return w;
}

// The largest shown window with this exact title (the splash and the main window share
// theirs), or an empty one.
inline XWindow FindWindow(const std::string& title) {
  XWindow best;
  for (unsigned long id : ShownWindowsTitled(title)) {
    XWindow w = Geometry(id);
    if (w.width * w.height > best.width * best.height) best = w;
  }
  return best;
}

// Whether a window manager keeps the window above all the others it manages (its stacking list
// ends with it); always true without a window manager.
inline bool OnTop(const XWindow& w) {
  const std::string list = Output("xprop -root _NET_CLIENT_LIST_STACKING 2>/dev/null");
  const size_t last = list.rfind("0x");
  return last == std::string::npos || std::strtoul(list.c_str() + last, nullptr, 16) == w.id;
}

// Waits for a shown window with the title at least minWidth wide; empty after the limit.
inline XWindow WaitForWindow(const std::string& title, int minWidth, std::chrono::milliseconds limit) {
  XWindow w;
  WaitFor([&] { return (w = FindWindow(title)).id != 0 && w.width >= minWidth; }, limit);
  return w;
}

// The screen's pixels over the window, read from the X server; also written to `png` when given.
inline ScreenPicture ReadScreen(const XWindow& w, const std::string& png = {}) {
  ScreenPicture pic;
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), w.x, w.y, w.width, w.height);
  if (!pixbuf) return pic;
  if (!png.empty() && !gdk_pixbuf_save(pixbuf, png.c_str(), "png", nullptr, nullptr)) {
    g_object_unref(pixbuf);
    return pic;
  }
  pic.width = gdk_pixbuf_get_width(pixbuf);
  pic.height = gdk_pixbuf_get_height(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf), channels = gdk_pixbuf_get_n_channels(pixbuf);
  const guchar* bytes = gdk_pixbuf_get_pixels(pixbuf);
  pic.pixels.resize(static_cast<size_t>(pic.width) * pic.height);
  for (int y = 0; y < pic.height; ++y)
    for (int x = 0; x < pic.width; ++x) {
      const guchar* p = bytes + y * stride + x * channels;
      pic.pixels[static_cast<size_t>(y) * pic.width + x] = (p[0] << 16) | (p[1] << 8) | p[2];
    }
  g_object_unref(pixbuf);
  return pic;
}

// Pixels of the candles' rise and fall colours (the default theme's) inside the rectangle: a
// chart showing its bars has hundreds, a chart area left blank none.
inline int CandlePixels(const ScreenPicture& pic, const kit::CRect& rc) {
  int n = 0;
  for (int y = std::max(0, int(rc.top)); y < rc.bottom && y < pic.height; ++y)
    for (int x = std::max(0, int(rc.left)); x < rc.right && x < pic.width; ++x)
      n += pic.At(x, y) == 0x26A69A || pic.At(x, y) == 0xEF5350;
  return n;
}

// Real input at a point of the window / typed into the focused window.
inline bool XDoTool(const std::string& args) {
  return std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()) == 0;
}
// A click counts as given once the window manager has passed it on: what the test sends next
// (keys above all) cannot overtake it.
inline bool ClickAt(const XWindow& w, int x, int y) {
  return XDoTool("mousemove " + std::to_string(w.x + x) + " " + std::to_string(w.y + y) + " click 1") &&
         WindowManagerCaughtUp(20000);
}
inline bool ClickIn(const XWindow& w, const kit::CRect& rc) {
  return !rc.IsRectEmpty() && ClickAt(w, (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
}
inline bool TypeText(const std::string& text) { return XDoTool("type --delay 15 '" + text + "'"); }

// Where the layout's named element sits in a window of that size, laid out headless by the
// driver's kit (made with the default theme). `shown` names elements the program shows once its
// data is in (hidden in the bare layout), `hidden` those it hides then. Empty when the layout has
// no such element.
inline kit::CRect LayoutRect(kit::TestDriver& kit, const char* layout, const char* name, int width, int height,
                             std::initializer_list<const char*> shown = {},
                             std::initializer_list<const char*> hidden = {}) {
  kit::SHostDialog host(layout);
  kit::CRect rc;
  if (!kit.Open(host)) return rc;
  win::SetWindowPos(host.GetHwnd(), nullptr, 0, 0, width, height, win::SWP_NOMOVE | win::SWP_NOZORDER);
  for (const char* element : shown)
    if (kit::SWindow* w = host.FindChildByName(element)) w->SetVisible(true, false);
  for (const char* element : hidden)
    if (kit::SWindow* w = host.FindChildByName(element)) w->SetVisible(false, false);
  host.UpdateLayout();
  if (kit::SWindow* w = host.FindChildByName(name)) rc = w->GetWindowRect();
  host.DestroyWindow();
  return rc;
}

// Where an element of a pane's own layout sits in the main window: the pane's place in the main
// window's layout, the element's place in the pane's layout at the pane's size.
inline kit::CRect PaneLayoutRect(kit::TestDriver& kit, const XWindow& main, const char* pane, const char* paneLayout,
                                 const char* name, std::initializer_list<const char*> shown = {}) {
  const kit::CRect area = LayoutRect(kit, "LAYOUT:XML_MAIN_WND", pane, main.width, main.height);
  if (area.IsRectEmpty()) return area;
  kit::CRect rc = LayoutRect(kit, paneLayout, name, area.Width(), area.Height(), shown);
  rc.OffsetRect(area.left, area.top);
  return rc;
}

// Fills in the sign-in dialog as a trader does (account, password, the sign-in button); false
// when an element could not be found or the input failed.
inline bool TypeSignIn(kit::TestDriver& kit, const XWindow& login, const std::string& account,
                       const std::string& password) {
  auto at = [&](const char* name) { return LayoutRect(kit, "LAYOUT:XML_LOGIN_WND", name, login.width, login.height); };
  return ClickIn(login, at("et_account")) && TypeText(account) && ClickIn(login, at("et_pwd")) && TypeText(password) &&
         ClickIn(login, at("bt_login"));
}

}  // namespace e2e
