// The road on a real display: the built program against the stand-in, driven by X input, its
// windows read back from the X server.
#include "DesktopRoadEnv.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

class DesktopRoad : public DesktopRoadEnv {};

TEST_F(DesktopRoad, StartsPaintsTheMainWindowAndASecondStartHandsOver) {
  const pid_t first = Launch();
  ASSERT_GT(first, 0);
  XWindow main = WaitForWindow("Dravik Speed", 1000, 60s);
  ASSERT_NE(main.id, 0u) << "no main window on the display";
  EXPECT_GE(main.height, 600);
  // Painted: the header, the panes and their texts give many colours; a window not drawn yet
  // is one flat colour.
  ScreenPicture shown;
  EXPECT_TRUE(WaitFor([&] { return (shown = Capture(main)).DistinctColours() > 30; }, 20s))
      << "the main window is not painted";
  Capture(main, "main-window");

  // Started again from the same folder: the copy hands over to the running one and ends.
  const pid_t second = Launch();
  ASSERT_GT(second, 0);
  EXPECT_EQ(WaitExit(second, 30s), 0) << "the second copy did not end by itself";
  EXPECT_TRUE(Running(first)) << "the running copy ended";
  EXPECT_EQ(FindWindow("Dravik Speed").id, main.id) << "the main window is gone";
}

}  // namespace
}  // namespace e2e
