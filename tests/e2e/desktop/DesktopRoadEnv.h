// The real program, out of process: the built `dravik` started on an X server of the test's own
// (real GTK windows), in a program folder with "server.ini" naming a broker stand-in that runs in
// this process, so the test reads the stand-in's book directly. Input is real X input through
// xdotool; pictures are read back from the X server (GDK) and kept in the build folder under
// "e2e-shots/<test>/". Every wait is on a condition with a limit, never a fixed pause.
//
// Where to click comes from the same layouts the program loads, laid out headless in this
// process at the real window's size.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/kit/SApplication.h"
#include "tests/e2e/desktop/XScreen.h"
#include "tests/platform/gtk/DisplayTestEnv.h"
#include "tools/broker/Broker.h"
#include "tools/broker/BrokerState.h"

namespace e2e {

using namespace std::chrono_literals;

// The shown windows with the program's title: the main window, the browser's and the web
// dialogs' carry it alike.
inline std::set<unsigned long> WindowsTitled(const std::string& title) {
  const std::vector<unsigned long> ids = ShownWindowsTitled(title);
  return std::set<unsigned long>(ids.begin(), ids.end());
}

// The largest shown window of the title that is not among `known`, or an empty one.
inline XWindow NewWindowTitled(const std::string& title, const std::set<unsigned long>& known) {
  XWindow best;
  for (unsigned long id : WindowsTitled(title)) {
    if (known.count(id)) continue;
    const XWindow w = Geometry(id);
    if (w.width * w.height > best.width * best.height) best = w;
  }
  return best;
}

class DesktopRoadEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gtk::test::UsePrivateDisplay()) << "no X server for the program";
    ASSERT_TRUE(gdk_init_check(nullptr, nullptr)) << "GDK cannot open " << std::getenv("DISPLAY");
    // The display stays as set while this connection holds it.
    ASSERT_TRUE(KeyRepeatOff()) << "the display kept its keyboard's auto-repeat";
    broker::BrokerOptions options;
    options.seed = 7;
    options.tickMs = 200;  // the market moves by itself, as a real one does
    broker_ = std::make_unique<broker::Broker>(options);
    ASSERT_TRUE(broker_->Start());

    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(info->test_suite_name()) + "." + info->name();
    folder_ = std::filesystem::temp_directory_path() / ("e2e-desktop-" + std::to_string(::getpid()) + "-" + info->name());
    MakeProgramFolder(folder_, broker_->BaseUrl(), DRAVIK_PROGRAM);
    shots_ = std::filesystem::path(DRAVIK_BINARY_DIR) / "e2e-shots" / name;
    std::filesystem::remove_all(shots_);
    std::filesystem::create_directories(shots_);
  }

  void TearDown() override {
    // The program's log goes with its folder: a failed step keeps it beside the pictures.
    std::error_code ignored;
    if (HasFailure()) {
      std::filesystem::copy_file(folder_ / "dravik.log", shots_ / "dravik.log", ignored);
      TellWhatTheProgramDid();
    }
    kit_.reset();
    for (pid_t pid : children_) StopProgram(pid);
    if (broker_) broker_->Stop();
    std::filesystem::remove_all(folder_);
    if (windowManager_ > 0) {
      kill(windowManager_, SIGTERM);
      waitpid(windowManager_, nullptr, 0);
      // Its mark on the root outlives it while this process keeps the display open: the next case
      // run here would wait on a window manager that is gone.
      gdk_property_delete(gdk_get_default_root_window(), gdk_atom_intern_static_string("_NET_SUPPORTING_WM_CHECK"));
      gdk_display_flush(gdk_display_get_default());
    }
  }

  // After a failure: whether each program started is still running, and the end of its log, on
  // the test's output, the one place a run on another machine keeps.
  void TellWhatTheProgramDid() {
    for (pid_t pid : children_) {
      int status = 0;
      const auto seen = ReapedPrograms().find(pid);
      const bool ended = seen != ReapedPrograms().end() || Reap(pid, &status);
      if (seen != ReapedPrograms().end()) status = seen->second;
      std::string state = !ended                ? "running"
                          : WIFEXITED(status)   ? "exited with " + std::to_string(WEXITSTATUS(status))
                          : WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status))
                                                : "stopped";
      if (seen != ReapedPrograms().end()) state += " (seen to end by the case)";
      std::printf("program %d: %s\n", static_cast<int>(pid), state.c_str());
      // Where a program that still runs stands: its threads' stacks.
      if (!ended)
        std::printf("%s", Output("timeout 60 gdb -p " + std::to_string(pid) +
                                 " -batch -nx -ex 'thread apply all bt 25' 2>&1 | grep -E '^(Thread|#)'")
                              .c_str());
    }
    std::printf("windows shown:");
    for (const std::string& title : ShownTitles()) std::printf(" \"%s\"", title.c_str());
    std::printf("\n");
    // What the stand-in saw of the sessions: a sign-out the program did not ask for starts there.
    if (broker_)
      broker_->WithApiState([](broker::BrokerState& s) {
        std::printf("stand-in: %d sign-ins; calls refused for their token:", s.calls["/api/user/login"]);
        for (const auto& [path, n] : s.sessionRefusals) std::printf(" %s x%d", path.c_str(), n);
        std::printf("\n");
      });
    // Its standard error, then its own log files.
    std::vector<std::filesystem::path> logs{folder_ / "dravik.log"};
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder_ / "state", ec))
      if (e.path().extension() == ".log") logs.push_back(e.path());
    for (const auto& path : logs) {
      std::ifstream log(path);
      std::deque<std::string> last;
      for (std::string line; std::getline(log, line);) {
        last.push_back(std::move(line));
        if (last.size() > 40) last.pop_front();
      }
      std::printf("%s, last %zu lines:\n", path.filename().c_str(), last.size());
      for (const std::string& line : last) std::printf("  %s\n", line.c_str());
    }
    std::fflush(stdout);
  }

  // A window manager on the test's display, as a trader's desktop has one; stopped with the test.
  void StartWindowManager() {
    windowManager_ = ::test::Spawn({"openbox"});
    ASSERT_GT(windowManager_, 0);
    // Running once it has taken the screen's window-manager selection.
    ASSERT_TRUE(WaitFor([] { return WindowManagerRunning(); }, WaitLimit()))
        << "openbox did not start (scripts/install-deps.sh installs it)";
  }

  // Starts the program from its folder; the pid, or -1.
  pid_t Launch() {
    const pid_t pid = LaunchProgram(folder_, (folder_ / "dravik.log").string());
    if (pid > 0) children_.push_back(pid);
    return pid;
  }

  // The screen's pixels over the window; kept as "<nn>-<step>.png" when a step is named.
  ScreenPicture Capture(const XWindow& w, const std::string& step = {}) {
    const std::string path = step.empty() ? std::string() : ShotPath(step);
    ScreenPicture pic = ReadScreen(w, path);
    EXPECT_GT(pic.width, 0) << "the X server gave no picture " << path;
    return pic;
  }
  // Writes a picture read earlier among the case's shots: the very one a check compared.
  void SavePicture(const ScreenPicture& pic, const std::string& step) {
    if (pic.width <= 0) return;
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, pic.width, pic.height);
    ASSERT_NE(pixbuf, nullptr);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    guchar* rows = gdk_pixbuf_get_pixels(pixbuf);
    for (int y = 0; y < pic.height; ++y)
      for (int x = 0; x < pic.width; ++x) {
        const uint32_t rgb = pic.At(x, y);
        guchar* px = rows + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3;
        px[0] = static_cast<guchar>(rgb >> 16);
        px[1] = static_cast<guchar>(rgb >> 8);
        px[2] = static_cast<guchar>(rgb);
      }
    const std::string path = ShotPath(step);
    EXPECT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr)) << "could not write " << path;
    g_object_unref(pixbuf);
  }
  std::string ShotPath(const std::string& step) {
    char name[16];
    std::snprintf(name, sizeof name, "%02d-", ++shotCount_);
    return (shots_ / (name + step + ".png")).string();
  }

  // Where a named element of a layout / of a pane's layout sits in the window (see XScreen.h).
  kit::CRect ElementRect(const char* layout, const char* name, int width, int height,
                         std::initializer_list<const char*> shown = {},
                         std::initializer_list<const char*> hidden = {}) {
    return LayoutRect(Kit(), layout, name, width, height, shown, hidden);
  }
  kit::CRect PaneElementRect(const XWindow& main, const char* pane, const char* paneLayout, const char* name,
                             std::initializer_list<const char*> shown = {}) {
    return PaneLayoutRect(Kit(), main, pane, paneLayout, name, shown);
  }
  // Sends input while the program stands still: the display keeps it, and the program reads it
  // all at once when it goes on, as a program busy with something else does. The toolkit holds
  // the whole display for an instant now and then (to find the window under the pointer): a
  // program stopped in such an instant holds off every other client, the input sent here too.
  // So the input goes only once the display answers with the program stopped; otherwise the
  // program goes on and is stopped again.
  static bool WhileStopped(pid_t program, const std::function<bool()>& input) {
    for (int attempt = 0; attempt < 20; ++attempt) {
      int status = 0;
      if (program <= 0 || kill(program, SIGSTOP) != 0 || waitpid(program, &status, WUNTRACED) != program ||
          !WIFSTOPPED(status))
        return false;
      if (std::system("timeout 5 xdotool getmouselocation >/dev/null 2>&1") == 0) {
        const bool sent = input();
        kill(program, SIGCONT);
        return sent;
      }
      kill(program, SIGCONT);
    }
    return false;
  }

  // Opens a window by a click and waits until the program has drawn it there; the window, or an
  // empty one. A window is on the screen (found by its title) a moment before the program has
  // painted it, and until then the screen shows there what lay beneath: a loaded machine may take
  // seconds over that, and input sent meanwhile reaches a window that is not shown yet. Drawn
  // once its place differs from what the screen showed there before the click in a good part of
  // its pixels, more than a moving chart beneath changes by itself.
  XWindow OpenByClick(const std::function<bool()>& click, const std::string& title, int minWidth,
                      std::chrono::milliseconds limit) {
    GdkWindow* root = gdk_get_default_root_window();
    const ScreenPicture before =
        ReadScreen(XWindow{0, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root)});
    if (before.width == 0 || !click()) return {};
    const XWindow w = WaitForWindow(title, minWidth, limit);
    if (w.id == 0) return w;
    const bool drawn = WaitFor([&] {
      const ScreenPicture now = ReadScreen(w);
      int changed = 0;
      for (int y = 0; y < now.height; ++y)
        for (int x = 0; x < now.width; ++x) {
          const int sx = w.x + x, sy = w.y + y;
          changed += sx < 0 || sy < 0 || sx >= before.width || sy >= before.height || now.At(x, y) != before.At(sx, sy);
        }
      return changed > now.width * now.height / 8;
    }, limit);
    return drawn ? FindWindow(title) : XWindow();
  }

  // Clicks the middle of a layout's element in the window showing that layout.
  bool ClickElement(const XWindow& w, const char* layout, const char* name) {
    return ClickIn(w, ElementRect(layout, name, w.width, w.height));
  }

  // Pixels of the rectangle that differ from its top-left corner's: text drawn on a plain field.
  static int Inked(const ScreenPicture& pic, const kit::CRect& rc) {
    if (pic.width == 0 || rc.IsRectEmpty()) return 0;
    const uint32_t ground = pic.At(rc.left, rc.top);
    int n = 0;
    for (int y = rc.top; y < std::min<int>(rc.bottom, pic.height); ++y)
      for (int x = rc.left; x < std::min<int>(rc.right, pic.width); ++x) n += pic.At(x, y) != ground;
    return n;
  }
  // Waits until the order panel shows a buy price, and one other than `before` shows there when
  // given (the price of the instrument chosen since). The panel trades an instrument once the
  // sign-in's product data have come, and says "Not tradable" with no price until then.
  bool OrderPanelPriced(const XWindow& main, const ScreenPicture* before = nullptr,
                        std::chrono::milliseconds limit = WaitLimit()) {
    const kit::CRect price = PaneElementRect(main, "xOrderWnd", "LAYOUT:XML_DLG_ORDER_WND", "st_buy_price");
    return WaitFor([&] {
      const ScreenPicture now = Capture(main);
      return Inked(now, price) > 20 &&
             (!before || now.Differing(*before, price.left, price.top, price.right, price.bottom) > 20);
    }, limit);
  }

  // The mark of a radio laid out at `radio`: 14 pixels square at its left edge, halfway down.
  static kit::CRect RadioMark(const kit::CRect& radio) {
    const int top = (radio.top + radio.bottom) / 2 - 7;
    return kit::CRect(radio.left, top, radio.left + 14, top + 14);
  }
  // Chooses the radio laid out at `radio` and waits until its mark is drawn as the mark of
  // `checked`, a radio of its group, was drawn before the click. A mark only unlike the one before
  // is no choice: it changes under the pointer, and as the radio is enabled. A radio the program
  // enables once a reply is told (the vouchers' once their list has come) takes no click before
  // that: the trader clicks again while the choice does not show.
  bool ChooseRadio(const XWindow& w, const kit::CRect& radio, const kit::CRect& checked,
                   std::chrono::milliseconds limit = WaitLimit()) {
    const kit::CRect mark = RadioMark(radio), want = RadioMark(checked);
    XDoTool("mousemove 0 0");
    const ScreenPicture before = Capture(w);
    auto shown = [&] {
      const ScreenPicture now = Capture(w);
      if (now.width == 0 || before.width == 0) return false;
      for (int y = 0; y < mark.Height(); ++y)
        for (int x = 0; x < mark.Width(); ++x)
          if (now.At(mark.left + x, mark.top + y) != before.At(want.left + x, want.top + y)) return false;
      return true;
    };
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
      if (!ClickIn(w, mark)) return false;
      XDoTool("mousemove 0 0");
      if (WaitFor(shown, 3s)) return true;
    } while (std::chrono::steady_clock::now() < end);
    return false;
  }
  static bool Type(const std::string& text) { return TypeText(text); }

  // Opens the menu of `button` and clicks the item at (x, y) of the window once a menu stands
  // there: a click sent before the pop-up is up lands on the window beneath it.
  static bool ChooseFromMenu(const XWindow& w, const kit::CRect& button, int x, int y) {
    const std::vector<unsigned long> before = ShownPopups();
    return ClickIn(w, button) && WaitForPopupAt(w, x, y, before) && ClickAt(w, x, y);
  }
  // Waits until a pop-up not among `before` stands at (x, y) of the window.
  static bool WaitForPopupAt(const XWindow& w, int x, int y, const std::vector<unsigned long>& before) {
    const int atX = w.x + x, atY = w.y + y;
    return WaitFor([&] {
      for (unsigned long id : ShownPopups()) {
        if (std::find(before.begin(), before.end(), id) != before.end()) continue;
        const XWindow menu = Geometry(id);
        if (atX >= menu.x && atX < menu.x + menu.width && atY >= menu.y && atY < menu.y + menu.height) return true;
      }
      return false;
    }, WaitLimit());
  }

  // Waits until the window manager has given the window the focus; true at once without one. A
  // dialog over the window that has just gone hands the focus back a moment later: a pop-up opened
  // from the window before that closes when the focus comes, as for a click outside it.
  static bool WaitForFocus(const XWindow& w) {
    return !WindowManagerRunning() || WaitFor([&] { return ActiveWindow() == w.id; }, WaitLimit());
  }

  // Signs in to the demo account by typing into the sign-in dialog a signed-out start shows.
  void SignInByKeyboard() {
    XWindow login = WaitForWindow("Sign in", 300, WaitLimit());
    ASSERT_NE(login.id, 0u) << "a signed-out start shows no sign-in dialog";
    Capture(login, "sign-in-dialog");
    // Every sign-in gets a token of its own: a later one is told apart from the session before.
    const std::string before = broker_->TradeToken();
    ASSERT_TRUE(TypeSignIn(Kit(), login, "demo", "demo1234"));
    ASSERT_TRUE(WaitFor([&] { return broker_->TradeToken() != before && !broker_->TradeToken().empty(); }, WaitLimit()))
        << "the stand-in saw no sign-in";
    EXPECT_TRUE(WaitFor([&] { return FindWindow("Sign in").id == 0; }, WaitLimit())) << "the dialog stayed open";
    ASSERT_TRUE(WaitFor([&] { return broker_->QuoteServer().SubscribedCodes().count("BTCUSD") > 0; }, WaitLimit()))
        << "the symbol pane asked for no BTCUSD quotes";
  }

  // Starts the program and signs in to the demo account by keyboard; the main window as it
  // stands signed in, or an empty one with a fatal failure recorded.
  XWindow StartSignedIn(pid_t& program) {
    XWindow main;
    [&] {
      program = Launch();
      ASSERT_GT(program, 0);
      main = WaitForWindow("Dravik Speed", 1000, WaitLimit());
      ASSERT_NE(main.id, 0u) << "no main window on the display";
      SignInByKeyboard();
    }();
    // Read again: a window manager may have placed it meanwhile.
    return HasFatalFailure() ? XWindow() : FindWindow("Dravik Speed");
  }

  // Whether the window gets painted within the limit: the header, the panes and their texts give
  // many colours; a window not drawn yet is one flat colour.
  bool Painted(const XWindow& w, std::chrono::milliseconds limit = WaitLimit()) {
    return WaitFor([&] { return Capture(w).DistinctColours() > 30; }, limit);
  }

  // Whether the main chart shows its product's bars within the limit: the chart's head acts on
  // the product it shows, and before that it has none.
  bool ChartShowsBars(const XWindow& main, std::chrono::milliseconds limit = WaitLimit()) {
    const kit::CRect chart = ElementRect("LAYOUT:XML_MAIN_WND", "xChartWnd", main.width, main.height);
    const kit::CRect pane(chart.left, chart.top, chart.right, chart.top + chart.Height() / 2);
    return !chart.IsRectEmpty() && WaitFor([&] { return CandlePixels(Capture(main), pane) > 1000; }, limit);
  }

  // Answers the demo account's introduction with its Try button: the order panel, or none. A
  // notice standing over the dialog for a moment can take the click, as at the sign-out: the
  // trader clicks again while the dialog is still there.
  XWindow TryDemoAccount(const XWindow& intro) {
    XWindow panel;
    for (int click = 0; click < 3 && !panel.id && !ShownWindowsTitled("Demo account").empty(); ++click) {
      if (!ClickElement(intro, "LAYOUT:XML_DEMO_ACCT_DLG", "btn_try")) {
        ADD_FAILURE() << "no Try button on the demo account's introduction";
        return panel;
      }
      panel = WaitForWindow("Quick trade", 300, 10s);
    }
    return panel.id ? panel : WaitForWindow("Quick trade", 300, WaitLimit());
  }
  // Opens the quick-trade page from the main window's tab and tries the demo account its
  // introduction offers: the order panel over the chart, or none with a failure recorded.
  XWindow OpenDemoQuickTrade(const XWindow& main) {
    const XWindow intro = OpenByClick([&] { return ClickElement(main, "LAYOUT:XML_MAIN_WND", "btn_quick_trade"); },
                                      "Demo account", 300, WaitLimit());
    if (!intro.id) {
      ADD_FAILURE() << "no introduction of the demo account, or it was never drawn";
      return intro;
    }
    const XWindow panel = TryDemoAccount(intro);
    if (!panel.id) ADD_FAILURE() << "no order panel over the chart";
    return panel;
  }
  // Pulls the first tab of the welfare pane (Rewards in the header) down out of its strip and lets
  // it go on the open screen: the browser window the tab opens in, drawn, or an empty one with a
  // failure recorded. `whileHeld` runs while the button is still held, with where the tab's
  // picture should follow the pointer and the colour of its accent line. The day's gift is to be
  // taken before the sign-in: offered over the pane whenever its first page shows, it would stand
  // over the window at any moment.
  XWindow TearOffTab(const XWindow& main, pid_t program,
                     const std::function<void(const XWindow& picture, uint32_t accent, int tabWidth)>& whileHeld = {}) {
    XWindow torn;
    [&] {
      // The header shows its Rewards button once the sign-in's switches have come, which may be
      // after the sign-in itself: a click before then falls on the header's empty ground.
      const kit::CRect rewards = ElementRect("LAYOUT:XML_MAIN_WND", "btn_benefit", main.width, main.height);
      ASSERT_TRUE(WaitFor([&] { return Inked(Capture(main), rewards) > 20; }, WaitLimit())) << "the header shows no Rewards";
      ASSERT_TRUE(ClickIn(main, rewards));
      // The welfare pane fills the page area of the main tabs.
      const kit::CRect area = ElementRect("LAYOUT:XML_MAIN_WND", "tb_main", main.width, main.height);
      // The tab bar (the strip itself is the program's own control, which this kit does not make).
      kit::CRect strip = ElementRect("LAYOUT:XML_WEB_BROWSER", "wnd_tabbar", area.Width(), area.Height());
      ASSERT_FALSE(strip.IsRectEmpty());
      strip.OffsetRect(area.left, area.top);
      // The pane's first tab, pulled down below the strip and let go on the open screen, once the
      // strip shows it: the selected tab's accent line along its top edge, over the strip's
      // ground, with its title's pixels under it (the page shown before has neither there).
      const kit::CRect tab(strip.left + 4, strip.top + 4, strip.left + 204, strip.top + 34);
      const int y = main.y + (strip.top + strip.bottom) / 2;
      const int x = main.x + tab.left + 60;
      uint32_t accent = 0;
      ASSERT_TRUE(WaitFor([&] {
        const ScreenPicture pic = Capture(main);
        if (pic.width <= tab.right || pic.height <= strip.bottom) return false;
        const uint32_t ground = pic.At(tab.right - 2, strip.top + 2);
        accent = pic.At(tab.left + 100, tab.top);
        int line = 0, marked = 0;
        for (int px = tab.left + 2; px < tab.right - 2; ++px) line += pic.At(px, tab.top) == accent;
        for (int py = tab.top + 2; py < tab.bottom; ++py)
          for (int px = tab.left; px < tab.right; ++px) marked += pic.At(px, py) != ground;
        return accent != ground && line == tab.Width() - 4 && marked > 100;
      }, WaitLimit())) << "the strip shows no tab";
      Capture(main, "strip");
      const std::set<unsigned long> before = WindowsTitled("Dravik Speed");
      const std::string at = std::to_string(x) + " " + std::to_string(y);
      const int dx = 6 * 20, dy = 6 * 40;
      // The press and the pull reach the program in one batch, as they do when it is busy.
      ASSERT_TRUE(WhileStopped(program, [&] {
        bool sent = XDoTool("mousemove " + at + " mousedown 1");
        for (int step = 1; step <= 6; ++step)
          sent = sent && XDoTool("mousemove " + std::to_string(x + step * 20) + " " + std::to_string(y + step * 40));
        return sent;
      }));
      if (whileHeld) {
        const XWindow picture{0, main.x + tab.left + dx - 4, main.y + tab.top + dy - 4, tab.Width() + 8, tab.Height() + 8};
        whileHeld(picture, accent, tab.Width());
      }
      ASSERT_TRUE(XDoTool("mouseup 1"));
      ASSERT_TRUE(WaitFor([&] { return (torn = NewWindowTitled("Dravik Speed", before)).id != 0; }, WaitLimit()))
          << "no window opened for the pulled tab";
      EXPECT_TRUE(WaitFor([&] { return Capture(torn).DistinctColours() > 10; }, WaitLimit())) << "the new window stays unpainted";
      Capture(torn, "torn-off");
    }();
    return HasFatalFailure() ? XWindow() : torn;
  }

  // Brings the pointer onto the middle of the rectangle of the window as a hand does (from
  // outside it in a few moves, then still) and waits for its tip: a window not shown before,
  // standing just under the pointer, either a pop-up or one the window manager was given (a
  // window of no title). The tip's window, or an empty one.
  static XWindow RestForTip(const XWindow& w, const kit::CRect& rc, std::chrono::milliseconds limit = WaitLimit()) {
    const int x = w.x + (rc.left + rc.right) / 2, y = w.y + (rc.top + rc.bottom) / 2;
    auto moveTo = [](int px, int py) { return XDoTool("mousemove " + std::to_string(px) + " " + std::to_string(py)); };
    auto shown = [] {
      std::vector<unsigned long> ids = ShownPopups();
      for (unsigned long id : ShownWindowsTitled("")) ids.push_back(id);
      return ids;
    };
    auto under = [&](const XWindow& tip) { return tip.id != 0 && tip.y > y && tip.y <= y + 30 && tip.x <= x && tip.x + tip.width > x - 40; };
    if (!moveTo(x - 80, y + 60)) return {};
    const std::vector<unsigned long> before = shown();
    for (int step = 1; step <= 4; ++step)
      if (!moveTo(x - 80 + step * 20, y + 60 - step * 15)) return {};
    XWindow tip;
    WaitFor([&] {
      tip = XWindow();
      for (unsigned long id : shown())
        if (std::find(before.begin(), before.end(), id) == before.end() && under(Geometry(id))) tip = Geometry(id);
      return tip.id != 0;
    }, limit);
    return tip;
  }

  // Quits as a trader does without the tray: signed out, the sign-in dialog comes back, and
  // closing it ends the program.
  void QuitBySigningOut(const XWindow& main, pid_t program) {
    const XWindow account =
        OpenByClick([&] { return ClickElement(main, "LAYOUT:XML_MAIN_WND", "btn_acct"); }, "Account", 200, WaitLimit());
    ASSERT_NE(account.id, 0u) << "the account window did not open, or was never drawn";
    Capture(account, "account-window");
    ASSERT_TRUE(ClickElement(account, "LAYOUT:XML_USER_INFO_WND", "btn_logout"));
    XWindow login = WaitForWindow("Sign in", 300, WaitLimit());
    ASSERT_NE(login.id, 0u) << "signing out shows no sign-in dialog";
    EXPECT_TRUE(WaitFor([&] { return OnTop(login); }, WaitLimit())) << "the sign-in dialog stayed under another window";
    Capture(login, "signed-out");
    // A trade's two-second notice stands over the top of the main window, where the dialog's
    // close button may lie: the trader clicks again while the dialog is still there. A program
    // that took the click but is slow to end is waited for, not clicked at again.
    bool ended = false;
    for (int click = 0; click < 3 && !ended; ++click) {
      if (click > 0 && FindWindow("Sign in").id == 0) break;
      ASSERT_TRUE(ClickElement(login, "LAYOUT:XML_LOGIN_WND", "bt_close"));
      ended = WaitExit(program, 10s) == 0;
    }
    if (!ended) ended = WaitExit(program, WaitLimit()) == 0;
    EXPECT_TRUE(ended) << "the program did not end";
    EXPECT_EQ(FindWindow("Dravik Speed").id, 0u) << "a window outlived the program";
  }

  std::unique_ptr<broker::Broker> broker_;
  std::filesystem::path folder_;
  std::filesystem::path shots_;
  std::vector<pid_t> children_;
  pid_t windowManager_ = -1;
  int shotCount_ = 0;

  kit::TestDriver& Kit() {
    if (!kit_) {
      kit_ = std::make_unique<kit::TestDriver>(std::string(DRAVIK_SOURCE_DIR) + "/theme/default");
      // Elements sized by their text sit where the program puts them only with the program's texts.
      kit::SApplication::Get().SetLanguage("en");
    }
    return *kit_;
  }

 private:
  std::unique_ptr<kit::TestDriver> kit_;
};

}  // namespace e2e
