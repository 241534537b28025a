// A file the program was installed with standing in the start's way, on a real display: the
// trader sees a box saying which file and why (no main window, no hang), and its OK ends the
// program with status 1.
#include <sys/stat.h>

#include <filesystem>

#include "DesktopRoadEnv.h"
#include "base/FileUtil.h"

namespace e2e {
namespace {

using DesktopInstall = DesktopRoadEnv;

TEST_F(DesktopInstall, ABrokenInstalledFileIsToldInABoxWhoseOkEndsTheProgramWithStatusOne) {
  namespace fs = std::filesystem;
  // The skin is the test's own copy, with a FIFO in its colour table's place.
  fs::remove(folder_ / "skin");
  fs::copy(fs::path(DRAVIK_SOURCE_DIR) / "skin", folder_ / "skin", fs::copy_options::recursive);
  const fs::path table = folder_ / "skin" / "colortable.xml";
  fs::remove(table);
  ASSERT_EQ(::mkfifo(table.c_str(), 0600), 0);

  const pid_t program = Launch();
  ASSERT_GT(program, 0);
  const XWindow box = WaitForWindow("Dravik Speed", 300, WaitLimit());
  ASSERT_NE(box.id, 0u) << "nothing on the display";
  EXPECT_LT(box.width, 1000) << "a main window came up after all";
  EXPECT_TRUE(Painted(box)) << "the box is not painted";
  Capture(box, "told");
  EXPECT_TRUE(Running(program)) << "the program did not wait for the trader to read the box";
  // OK, at the box's lower right corner.
  ASSERT_TRUE(ClickAt(box, box.width - 20 - 48, box.height - 20 - 16));
  EXPECT_EQ(WaitExit(program, WaitLimit()), 1) << "OK did not end the program with status 1";
  const std::string said = ReadFileToString((folder_ / "dravik.log").string());
  EXPECT_NE(said.find("install: " + table.string() + " is a FIFO"), std::string::npos) << said;
}

}  // namespace
}  // namespace e2e
