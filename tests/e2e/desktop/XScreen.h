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
#include "platform/kit/controls/STabCtrl.h"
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

// A pop-up shown now that was not among `before` (a list, a toast, a menu): the last the X
// server lists, or an empty one.
inline XWindow NewPopup(const std::vector<unsigned long>& before) {
  XWindow found;
  for (unsigned long id : ShownPopups())
    if (std::find(before.begin(), before.end(), id) == before.end()) found = Geometry(id);
  return found;
}

// Whether the pop-up is still shown.
inline bool PopupShown(unsigned long id) {
  const std::vector<unsigned long> shown = ShownPopups();
  return std::find(shown.begin(), shown.end(), id) != shown.end();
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

// The candles' rise and fall colours (the default theme's).
inline bool CandleColour(uint32_t pixel) { return pixel == 0x26A69A || pixel == 0xEF5350; }

// Pixels of the candles' colours inside the rectangle: a chart showing its bars has hundreds, a
// chart area left blank none.
inline int CandlePixels(const ScreenPicture& pic, const kit::CRect& rc) {
  int n = 0;
  for (int y = std::max(0, int(rc.top)); y < rc.bottom && y < pic.height; ++y)
    for (int x = std::max(0, int(rc.left)); x < rc.right && x < pic.width; ++x) n += CandleColour(pic.At(x, y));
  return n;
}

// How a chart's bars show in its K-line block (window coordinates): the columns and the rows that
// hold the candles' colours, and the columns of its price scale, the block's right edge, that do.
struct BarsSeen {
  int columns = 0, rows = 0, overScale = 0;
  int width = 0, height = 0;
  // The face of a chart of its own: its bars run across the block (a third of its columns), and
  // up and down it (half of its rows: a chart fits its price range to its bars), and stop short
  // of its price scale. Coloured figures, a button or a banner of another page stand in a few
  // rows; a chart that spans the blocks of two draws its bars through the scale of the left one.
  bool Chart() const { return width > 0 && 3 * columns >= width && 2 * rows >= height && overScale == 0; }
  std::string Text() const {
    return "bars in " + std::to_string(columns) + " of " + std::to_string(width) + " columns and " + std::to_string(rows) +
           " of " + std::to_string(height) + " rows, " + std::to_string(overScale) + " columns over the price scale";
  }
};
inline BarsSeen BarsIn(const ScreenPicture& pic, const kit::CRect& block) {
  // Narrower than the narrowest price scale (its labels' width).
  constexpr int kScale = 24;
  BarsSeen seen;
  const int left = std::max(0, int(block.left)), top = std::max(0, int(block.top));
  const int right = std::min(int(block.right), pic.width), bottom = std::min(int(block.bottom), pic.height);
  if (right <= left || bottom <= top) return seen;
  seen.width = right - left;
  seen.height = bottom - top;
  std::vector<bool> rows(static_cast<size_t>(seen.height));
  for (int x = left; x < right; ++x) {
    bool any = false;
    for (int y = top; y < bottom; ++y)
      if (CandleColour(pic.At(x, y))) any = rows[static_cast<size_t>(y - top)] = true;
    seen.columns += any;
    seen.overScale += any && x >= right - kScale;
  }
  seen.rows = static_cast<int>(std::count(rows.begin(), rows.end(), true));
  return seen;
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

// Where the K-line blocks of the four-chart page stand in a main window of that size: each
// chart's frame under its title line (the block itself is the program's element, not the kit's).
// Empty when the layouts have no such page.
inline std::vector<kit::CRect> FourChartBlocks(kit::TestDriver& kit, int width, int height) {
  auto laidOut = [&kit](kit::SHostDialog& host, int w, int h) {
    if (!kit.Open(host)) return false;
    win::SetWindowPos(host.GetHwnd(), nullptr, 0, 0, w, h, win::SWP_NOMOVE | win::SWP_NOZORDER);
    host.UpdateLayout();
    return true;
  };
  std::vector<kit::CRect> panes, blocks;
  {
    kit::SHostDialog main("LAYOUT:XML_MAIN_WND");
    if (!laidOut(main, width, height)) return blocks;
    auto* pages = main.FindChildByName2<kit::STabCtrl>("tb_kline");
    if (pages && pages->SetCurSel(1)) {
      main.UpdateLayout();
      for (const char* name : {"xSimpleChartWnd1", "xSimpleChartWnd2", "xSimpleChartWnd3", "xSimpleChartWnd4"})
        if (kit::SWindow* pane = main.FindChildByName(name)) panes.push_back(pane->GetWindowRect());
    }
    main.DestroyWindow();
  }
  for (const kit::CRect& pane : panes) {
    kit::SHostDialog chart("LAYOUT:XML_SIMPLE_CHART");
    if (!laidOut(chart, pane.Width(), pane.Height())) return {};
    kit::SWindow* frame = chart.FindChildByName("wnd_kline");
    kit::SWindow* code = chart.FindChildByName("x_kline_code");
    kit::SWindow* title = code ? code->GetParent() : nullptr;
    kit::CRect block;
    if (frame && title && title != frame) {
      const kit::CRect line = title->GetWindowRect();
      block = kit::CRect(line.left, line.bottom, line.right, frame->GetClientRect().bottom);
    }
    chart.DestroyWindow();
    if (block.IsRectEmpty()) return {};
    block.OffsetRect(pane.left, pane.top);
    blocks.push_back(block);
  }
  return blocks;
}

// Why the screen does not show the main window's four charts, each with bars of its own, empty
// when it does: a chart area left blank, another page in front, or the one-chart view.
inline std::string FourChartsMissing(const ScreenPicture& pic, const std::vector<kit::CRect>& blocks) {
  if (blocks.size() != 4) return "no four-chart page in the main window's layout";
  if (pic.width == 0) return "no picture of the main window";
  std::string why;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const BarsSeen bars = BarsIn(pic, blocks[i]);
    if (!bars.Chart()) why += (why.empty() ? "chart " : "; chart ") + std::to_string(i + 1) + ": " + bars.Text();
  }
  return why;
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
