#pragma once
// Shared set-up of the tests that open real windows: the display backend on the virtual
// display of the test run, the default theme, and synthetic X input through xdotool.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/gtk/GtkBackend.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/SHostWnd.h"
#include "platform/kit/TestDriver.h"
#include "platform/win/Window.h"
#include "platform/win/WindowBackend.h"
#include "tests/support/WaitLimit.h"

namespace gtk::test {

inline std::string ThemeDir() { return std::string(DRAVIK_SOURCE_DIR) + "/theme/default"; }

// ctest runs test cases side by side, and synthetic input moves the one pointer of a display:
// each test program gets an X server of its own (dying with it), so no test clicks into
// another's window. Without Xvfb the display of the run is used as it is.
inline bool UsePrivateDisplay() {
  struct Server {
    pid_t pid = -1;
    ~Server() {
      if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
      }
    }
  };
  static Server server;
  static const bool started = [] {
    int fds[2];
    // Close-on-exec, so that no other child started meanwhile keeps the pipe open; the server's
    // own end is handed on below.
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    // Made before the fork: the child runs only system calls until it execs (see Spawn.h).
    const std::string fd = std::to_string(fds[1]);
    const pid_t pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      close(fds[0]);
      fcntl(fds[1], F_SETFD, 0);
      const int null = open("/dev/null", O_WRONLY);
      if (null >= 0) {
        dup2(null, 1);
        dup2(null, 2);
      }
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
      close(fds[0]);
      return false;
    }
    server.pid = pid;
    // Read until the server names its display, or until it ends (the pipe closes): a loaded
    // machine may take many seconds to start it, and the test's own time-out bounds the wait.
    std::string number;
    char ch = 0;
    for (;;) {
      const ssize_t got = read(fds[0], &ch, 1);
      if (got < 0 && errno == EINTR) continue;
      if (got != 1 || ch == '\n') break;
      number += ch;
    }
    close(fds[0]);
    if (number.empty()) return false;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
  }();
  return started;
}

// Runs xdotool with the arguments; true when it succeeded.
inline bool XDo(const std::string& args) { return std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()) == 0; }

// Another program destroys a real window of ours (XDestroyWindow from its own connection, as
// `xdotool windowclose` does); true when it did.
inline bool DestroyedByAnotherProgram(unsigned long xid) { return xid != 0 && XDo("windowclose " + std::to_string(xid)); }

class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!DisplayAvailable()) GTEST_SKIP() << "no display (DISPLAY is not set)";
    if (!GetDisplayBackend()) UsePrivateDisplay();
    // Opened at the first try: the display is ready once Xvfb has told its number.
    ASSERT_TRUE(UseDisplayBackend()) << "the display could not be opened";
    backend = GetDisplayBackend();
    kit::SApplication::Reset();
    driver = std::make_unique<kit::TestDriver>(ThemeDir());
  }
  void TearDown() override {
    driver.reset();
    if (backend) {
      win::SetWindowBackend(backend);
      backend->PumpDisplay();
    }
  }

  // Waits (real time) until the display has drawn hwnd at least `after` + 1 times.
  bool WaitDrawn(win::HWND hwnd, int after = 0) {
    return backend->WaitForDisplay([&] { return backend->DrawCount(hwnd) > after; }, dravik_test::WaitLimitMs());
  }
  // Whether hwnd shows in a real window other than `before` (one another program destroyed),
  // drawn there.
  bool ShownAgain(win::HWND hwnd, unsigned long before) const {
    const unsigned long now = backend->NativeWindowId(hwnd);
    return now != 0 && now != before && backend->DrawCount(hwnd) > 0;
  }
  bool WaitShownAgain(win::HWND hwnd, unsigned long before) {
    return backend->WaitForDisplay([&] { return ShownAgain(hwnd, before); }, dravik_test::WaitLimitMs());
  }
  // Screen point of an element's centre.
  static win::POINT ScreenCenter(kit::SWindow* wnd) {
    auto c = wnd->GetWindowRect().CenterPoint();
    win::POINT p{c.x, c.y};
    win::ClientToScreen(wnd->GetHostWnd()->GetHwnd(), &p);
    return p;
  }
  bool ClickAt(win::POINT p, int button = 1) {
    return XDo("mousemove " + std::to_string(p.x) + " " + std::to_string(p.y) + " click " +
               std::to_string(button));
  }

  std::shared_ptr<GtkBackend> backend;
  std::unique_ptr<kit::TestDriver> driver;
};

}  // namespace gtk::test
