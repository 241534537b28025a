// The program's start on a real display: the web engine (WebKitGTK with JavaScriptCore) is not
// in the process until a page is first shown, nor the software GL driver with LLVM; where no
// session bus runs, none is launched.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "DesktopRoadEnv.h"

namespace e2e {
namespace {

// Whether a library whose file name holds name is mapped into the process.
bool Mapped(pid_t pid, const std::string& name) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find(name) != std::string::npos) return true;
  return false;
}

using DesktopStartup = DesktopRoadEnv;

TEST_F(DesktopStartup, TheWebEngineIsLoadedWithTheFirstPageShownNotAtStart) {
  const pid_t program = Launch();
  ASSERT_GT(program, 0);
  const XWindow main = WaitForWindow("Dravik Speed", 1000, WaitLimit());
  ASSERT_NE(main.id, 0u) << "no main window on the display";
  ASSERT_NE(WaitForWindow("Sign in", 300, WaitLimit()).id, 0u);
  EXPECT_TRUE(Painted(main)) << "the main window is not painted";
  Capture(main, "started");
  for (const char* library : {"libwebkit2gtk", "libjavascriptcoregtk", "swrast_dri", "libLLVM"})
    EXPECT_FALSE(Mapped(program, library)) << library << " is loaded before any page is shown";

  // Signed in, the order panel shows its banner: a page, made with the engine.
  SignInByKeyboard();
  if (HasFatalFailure()) return;
  EXPECT_TRUE(WaitFor([&] { return Mapped(program, "libwebkit2gtk"); }, WaitLimit()))
      << "the banner shown after the sign-in did not load the engine";
  EXPECT_TRUE(Running(program));
}

TEST_F(DesktopStartup, NoSessionBusIsLaunchedWhereNoneRuns) {
  // The program's folder names no bus (its runtime folder is empty); a "dbus-launch" first on
  // its PATH leaves a mark when anything starts one.
  const std::filesystem::path bin = folder_ / "bin";
  std::filesystem::create_directories(bin);
  const std::filesystem::path mark = folder_ / "bus-launched";
  std::ofstream(bin / "dbus-launch") << "#!/bin/sh\n: > '" << mark.string() << "'\nexit 1\n";
  chmod((bin / "dbus-launch").c_str(), 0700);
  const char* path = std::getenv("PATH");
  setenv("PATH", (bin.string() + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
  for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS"}) unsetenv(name);

  const pid_t program = Launch();
  ASSERT_GT(program, 0);
  // The start is over once the sign-in dialog, which asks for the desktop's keyring, is up.
  ASSERT_NE(WaitForWindow("Dravik Speed", 1000, WaitLimit()).id, 0u) << "no main window on the display";
  ASSERT_NE(WaitForWindow("Sign in", 300, WaitLimit()).id, 0u);
  EXPECT_FALSE(std::filesystem::exists(mark)) << "the start launched a session bus";
  EXPECT_TRUE(Running(program));
}

}  // namespace
}  // namespace e2e
