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
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/kit/SHostDialog.h"
#include "tests/platform/gtk/DisplayTestEnv.h"
#include "tools/broker/Broker.h"

// After the window core: GLib's TRUE and FALSE macros would rename its constants.
#include <gdk/gdk.h>

namespace e2e {

using namespace std::chrono_literals;

// A window of the X server: its id and where it is on the screen.
struct XWindow {
  unsigned long id = 0;
  int x = 0, y = 0, width = 0, height = 0;
};

// A picture read back from the X server.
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

class DesktopRoadEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gtk::test::UsePrivateDisplay()) << "no X server for the program";
    ASSERT_TRUE(gdk_init_check(nullptr, nullptr)) << "GDK cannot open " << std::getenv("DISPLAY");
    broker::BrokerOptions options;
    options.seed = 7;
    options.tickMs = 200;  // the market moves by itself, as a real one does
    broker_ = std::make_unique<broker::Broker>(options);
    ASSERT_TRUE(broker_->Start());

    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(info->test_suite_name()) + "." + info->name();
    folder_ = std::filesystem::temp_directory_path() / ("e2e-desktop-" + std::to_string(::getpid()) + "-" + info->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_ / "config");
    std::filesystem::create_directories(folder_ / "run");
    ::chmod((folder_ / "run").c_str(), 0700);
    // The program finds "theme", "skin", the formula store and "server.ini" beside its own
    // file: a link of the built one.
    std::error_code ec;
    std::filesystem::create_hard_link(DRAVIK_PROGRAM, folder_ / "dravik", ec);
    if (ec) std::filesystem::copy_file(DRAVIK_PROGRAM, folder_ / "dravik");
    for (const char* resource : {"theme", "skin"})
      std::filesystem::create_directory_symlink(std::filesystem::path(DRAVIK_SOURCE_DIR) / resource, folder_ / resource);
    std::filesystem::create_symlink(std::filesystem::path(DRAVIK_BINARY_DIR) / "formulasys.dat", folder_ / "formulasys.dat");
    std::ofstream(folder_ / "server.ini") << "[server]\naddr=" << broker_->BaseUrl() << "\nkline_addr=" << broker_->BaseUrl()
                                          << "\nroot_url=" << broker_->BaseUrl() << "\n";
    shots_ = std::filesystem::path(DRAVIK_BINARY_DIR) / "e2e-shots" / name;
    std::filesystem::remove_all(shots_);
    std::filesystem::create_directories(shots_);
  }

  void TearDown() override {
    kit_.reset();
    for (pid_t pid : children_) Stop(pid);
    if (broker_) broker_->Stop();
    std::filesystem::remove_all(folder_);
  }

  // Starts the program from its folder; the pid, or -1.
  pid_t Launch() {
    const std::string log = (folder_ / "dravik.log").string();
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
      setenv("XDG_RUNTIME_DIR", (folder_ / "run").c_str(), 1);
      setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
      FILE* out = std::fopen(log.c_str(), "a");
      if (out) {
        dup2(fileno(out), 1);
        dup2(fileno(out), 2);
      }
      const std::string program = (folder_ / "dravik").string();
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    if (pid > 0) children_.push_back(pid);
    return pid;
  }

  // Waits for the process to end by itself; its exit status, or -1 after the limit.
  static int WaitExit(pid_t pid, std::chrono::milliseconds limit) {
    int status = 0;
    const bool ended = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, limit);
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  static bool Running(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }
  static void Stop(pid_t pid) {
    if (!Running(pid)) return;
    kill(pid, SIGTERM);
    if (WaitExit(pid, std::chrono::seconds(3)) == -1 && Running(pid)) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }

  // Checks cond every 20 ms until it holds or the limit passes.
  static bool WaitFor(const std::function<bool()>& cond, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (cond()) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // Runs a command; its standard output.
  static std::string Output(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
      char buf[256];
      while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
      pclose(p);
    }
    return out;
  }

  // The largest shown window of the program with this exact title (the splash and the main
  // window share theirs), or an empty one.
  static XWindow FindWindow(const std::string& title) {
    XWindow best;
    std::istringstream ids(Output("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null"));
    for (unsigned long id; ids >> id;) {
      XWindow w = Geometry(id);
      if (w.width * w.height > best.width * best.height) best = w;
    }
    return best;
  }
  static XWindow Geometry(unsigned long id) {
    XWindow w;
    w.id = id;
    const std::string geometry = Output("xdotool getwindowgeometry --shell " + std::to_string(w.id));
    auto value = [&](const char* key) {
      const size_t at = geometry.find(std::string(key) + "=");
      return at == std::string::npos ? 0 : std::atoi(geometry.c_str() + at + std::strlen(key) + 1);
    };
    w.x = value("X");
    w.y = value("Y");
    w.width = value("WIDTH");
    w.height = value("HEIGHT");
    return w;
  }
  // Waits for a shown window with the title at least minWidth wide.
  static XWindow WaitForWindow(const std::string& title, int minWidth, std::chrono::milliseconds limit) {
    XWindow w;
    WaitFor([&] { return (w = FindWindow(title)).id != 0 && w.width >= minWidth; }, limit);
    return w;
  }

  // The screen's pixels over the window, read from the X server; kept as "<nn>-<step>.png"
  // when a step is named.
  ScreenPicture Capture(const XWindow& w, const std::string& step = {}) {
    ScreenPicture pic;
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), w.x, w.y, w.width, w.height);
    EXPECT_NE(pixbuf, nullptr) << "the X server gave no picture";
    if (!pixbuf) return pic;
    if (!step.empty()) {
      char name[16];
      std::snprintf(name, sizeof name, "%02d-", ++shotCount_);
      const std::string path = (shots_ / (name + step + ".png")).string();
      EXPECT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr)) << path;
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

  // Where a named element of a layout sits in a window of that size: the layout laid out headless
  // here, by the same kit code the program runs. Empty when the layout has no such element.
  // `shown` names elements the program shows once its data is in (hidden in the bare layout).
  kit::CRect ElementRect(const char* layout, const char* name, int width, int height,
                         std::initializer_list<const char*> shown = {}) {
    if (!kit_) kit_ = std::make_unique<kit::TestDriver>(std::string(DRAVIK_SOURCE_DIR) + "/theme/default");
    kit::SHostDialog host(layout);
    kit::CRect rc;
    if (!kit_->Open(host)) return rc;
    win::SetWindowPos(host.GetHwnd(), nullptr, 0, 0, width, height, win::SWP_NOMOVE | win::SWP_NOZORDER);
    for (const char* element : shown)
      if (kit::SWindow* w = host.FindChildByName(element)) w->SetVisible(true, false);
    host.UpdateLayout();
    if (kit::SWindow* w = host.FindChildByName(name)) rc = w->GetWindowRect();
    host.DestroyWindow();
    return rc;
  }
  // Where an element of a pane's own layout sits in the main window: the pane's place in the
  // main window's layout, the element's place in the pane's layout at the pane's size.
  kit::CRect PaneElementRect(const XWindow& main, const char* pane, const char* paneLayout, const char* name,
                             std::initializer_list<const char*> shown = {}) {
    const kit::CRect area = ElementRect("LAYOUT:XML_MAIN_WND", pane, main.width, main.height);
    if (area.IsRectEmpty()) return area;
    kit::CRect rc = ElementRect(paneLayout, name, area.Width(), area.Height(), shown);
    rc.OffsetRect(area.left, area.top);
    return rc;
  }
  bool ClickIn(const XWindow& w, const kit::CRect& rc) {
    return !rc.IsRectEmpty() && ClickAt(w, (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
  }

  // Signs in to the demo account by typing into the sign-in dialog a signed-out start shows.
  void SignInByKeyboard() {
    XWindow login = WaitForWindow("Sign in", 300, 30s);
    ASSERT_NE(login.id, 0u) << "a signed-out start shows no sign-in dialog";
    Capture(login, "sign-in-dialog");
    ASSERT_TRUE(ClickElement(login, "LAYOUT:XML_LOGIN_WND", "et_account"));
    ASSERT_TRUE(Type("demo"));
    ASSERT_TRUE(ClickElement(login, "LAYOUT:XML_LOGIN_WND", "et_pwd"));
    ASSERT_TRUE(Type("demo1234"));
    ASSERT_TRUE(ClickElement(login, "LAYOUT:XML_LOGIN_WND", "bt_login"));
    ASSERT_TRUE(WaitFor([&] { return !broker_->TradeToken().empty(); }, 30s)) << "the stand-in saw no sign-in";
    EXPECT_TRUE(WaitFor([&] { return FindWindow("Sign in").id == 0; }, 10s)) << "the dialog stayed open";
    ASSERT_TRUE(WaitFor([&] { return broker_->QuoteServer().SubscribedCodes().count("BTCUSD") > 0; }, 30s))
        << "the symbol pane asked for no BTCUSD quotes";
  }

  // Quits as a trader does without the tray: signed out, the sign-in dialog comes back, and
  // closing it ends the program.
  void QuitBySigningOut(const XWindow& main, pid_t program) {
    ASSERT_TRUE(ClickElement(main, "LAYOUT:XML_MAIN_WND", "btn_acct"));
    XWindow account = WaitForWindow("Account", 200, 10s);
    ASSERT_NE(account.id, 0u) << "the account window did not open";
    Capture(account, "account-window");
    ASSERT_TRUE(ClickElement(account, "LAYOUT:XML_USER_INFO_WND", "btn_logout"));
    XWindow login = WaitForWindow("Sign in", 300, 20s);
    ASSERT_NE(login.id, 0u) << "signing out shows no sign-in dialog";
    Capture(login, "signed-out");
    ASSERT_TRUE(ClickElement(login, "LAYOUT:XML_LOGIN_WND", "bt_close"));
    EXPECT_EQ(WaitExit(program, 30s), 0) << "the program did not end";
    EXPECT_EQ(FindWindow("Dravik Speed").id, 0u) << "a window outlived the program";
  }
  // Clicks the middle of a layout's element in the window showing that layout.
  bool ClickElement(const XWindow& w, const char* layout, const char* name) {
    const kit::CRect rc = ElementRect(layout, name, w.width, w.height);
    return !rc.IsRectEmpty() && ClickAt(w, (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
  }
  static bool Type(const std::string& text) { return gtk::test::XDo("type --delay 15 '" + text + "'"); }

  // Real input at a point of the window.
  static bool ClickAt(const XWindow& w, int x, int y) {
    return gtk::test::XDo("mousemove " + std::to_string(w.x + x) + " " + std::to_string(w.y + y) + " click 1");
  }

  std::unique_ptr<broker::Broker> broker_;
  std::filesystem::path folder_;
  std::filesystem::path shots_;
  std::vector<pid_t> children_;
  std::unique_ptr<kit::TestDriver> kit_;
  int shotCount_ = 0;
};

}  // namespace e2e
