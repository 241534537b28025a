// The display's start and the desktop's buses: where no session bus runs none is launched, and
// GTK's accessibility bridge still goes to the bus that a desktop names.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "DisplayTestEnv.h"

// After the test framework: Xlib's macros (None, Bool) would rename its identifiers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace gtk::test {
namespace {

namespace fs = std::filesystem;

// A bus that takes one connection and hangs up at once: enough to see who connects, and the
// caller's handshake fails without waiting.
class FakeBus {
 public:
  explicit FakeBus(const fs::path& path) : path_(path) {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    bound_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(fd_, 4) == 0;
    if (bound_) thread_ = std::thread([this] { Serve(); });
  }
  ~FakeBus() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  bool Bound() const { return bound_; }
  std::string Address() const { return "unix:path=" + path_.string(); }
  int Connections() const { return connections_; }

 private:
  void Serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const int client = accept(fd_, nullptr, nullptr);
      if (client < 0) continue;
      ++connections_;
      close(client);
    }
  }

  fs::path path_;
  int fd_ = -1;
  bool bound_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

// Each case runs in a process of its own (GTK starts once per process) with a desktop of the
// test's making: an empty runtime folder, no bus in the environment, and a "dbus-launch" first
// on PATH that leaves a mark when anything starts it.
class SessionBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!DisplayAvailable()) GTEST_SKIP() << "no display (DISPLAY is not set)";
    UsePrivateDisplay();
    folder_ = fs::temp_directory_path() / ("dravik-bus-" + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "bin");
    fs::create_directories(folder_ / "run");
    chmod((folder_ / "run").c_str(), 0700);
    const fs::path launcher = folder_ / "bin" / "dbus-launch";
    std::ofstream(launcher) << "#!/bin/sh\n: > '" << Mark().string() << "'\nexit 1\n";
    fs::permissions(launcher, fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    setenv("PATH", ((folder_ / "bin").string() + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (folder_ / "run").c_str(), 1);
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "NO_AT_BRIDGE"}) unsetenv(name);
  }
  void TearDown() override {
    if (display_) {
      XDeleteProperty(display_, DefaultRootWindow(display_), XInternAtom(display_, "AT_SPI_BUS", False));
      XCloseDisplay(display_);
    }
    if (!folder_.empty()) fs::remove_all(folder_);
  }

  fs::path Mark() const { return folder_ / "launched"; }
  fs::path Folder() const { return folder_; }

  // Names an accessibility bus on the display's root window, as the desktop's accessibility
  // service does. The connection stays open for the test: an X server with no client left
  // starts over and forgets the property.
  void SetRootBusProperty(const char* address) {
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
    XChangeProperty(display_, DefaultRootWindow(display_), XInternAtom(display_, "AT_SPI_BUS", False), XA_STRING, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(address),
                    static_cast<int>(std::strlen(address)));
    XSync(display_, False);
  }

 private:
  fs::path folder_;
  Display* display_ = nullptr;
};

TEST_F(SessionBusTest, TheDisplayOpensWithoutLaunchingABusWhereNoneRuns) {
  ASSERT_TRUE(UseDisplayBackend()) << "the display could not be opened";
  EXPECT_FALSE(fs::exists(Mark())) << "a session bus was launched at the display's start";
  // The program's child processes see the environment as it was.
  EXPECT_EQ(std::getenv("NO_AT_BRIDGE"), nullptr);
}

// Where the desktop names a bus, the accessibility bridge goes to it as GTK has it do.
enum class Named { SessionAddress, UserBusSocket, AccessibilityAddress, RootWindow };

class NamedBusTest : public SessionBusTest, public ::testing::WithParamInterface<Named> {};

TEST_P(NamedBusTest, TheAccessibilityBridgeGoesToTheNamedBus) {
  const Named named = GetParam();
  const fs::path socket = named == Named::UserBusSocket ? Folder() / "run" / "bus" : Folder() / "bus";
  FakeBus bus(socket);
  ASSERT_TRUE(bus.Bound());
  switch (named) {
    case Named::SessionAddress: setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1); break;
    case Named::UserBusSocket: break;
    case Named::AccessibilityAddress: setenv("AT_SPI_BUS_ADDRESS", bus.Address().c_str(), 1); break;
    case Named::RootWindow: SetRootBusProperty(bus.Address().c_str()); break;
  }
  ASSERT_TRUE(UseDisplayBackend()) << "the display could not be opened";
  EXPECT_GE(bus.Connections(), 1) << "the accessibility bridge never went to the bus the desktop names";
  EXPECT_FALSE(fs::exists(Mark())) << "a session bus was launched beside the one named";
}

INSTANTIATE_TEST_SUITE_P(Desktop, NamedBusTest,
                         ::testing::Values(Named::SessionAddress, Named::UserBusSocket, Named::AccessibilityAddress,
                                           Named::RootWindow),
                         [](const ::testing::TestParamInfo<Named>& info) {
                           switch (info.param) {
                             case Named::SessionAddress: return "SessionAddress";
                             case Named::UserBusSocket: return "UserBusSocket";
                             case Named::AccessibilityAddress: return "AccessibilityAddress";
                             case Named::RootWindow: return "RootWindow";
                           }
                           return "Unknown";
                         });

}  // namespace
}  // namespace gtk::test
