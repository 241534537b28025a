// A drawing on the real program: the trend line armed from the drawing toolbar, drawn with the
// mouse on the main chart, the program quit and started again, and the line is there.
#include <filesystem>
#include <string>

#include "DesktopRoadEnv.h"
#include "base/FileUtil.h"

namespace e2e {
namespace {

class DesktopDrawing : public DesktopRoadEnv {
 protected:
  // The program started from its folder and signed in; its main window.
  XWindow StartSignedIn(pid_t& program) {
    if ((program = Launch()) <= 0) return {};
    // A later start may offer the account it remembers: the fields are emptied first.
    const XWindow login = WaitForWindow("Sign in", 300, 30s);
    if (login.id == 0) return {};
    for (const char* field : {"et_account", "et_pwd"}) {
      ClickIn(login, ElementRect("LAYOUT:XML_LOGIN_WND", field, login.width, login.height));
      XDoTool("key ctrl+a BackSpace");
    }
    SignInByKeyboard();
    return WaitForWindow("Dravik Speed", 1000, 60s);
  }
  // The drawing files the program wrote for the signed-in user.
  std::string DrawingFiles() const {
    std::string all;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder_, ec))
      if (e.path().extension() == ".draw") all += ReadFileToString(e.path().string());
    return all;
  }
  // Pixels of a new drawing's colour (the theme's default line colour) inside the rectangle.
  static int DrawingPixels(const ScreenPicture& pic, const kit::CRect& rc) {
    int n = 0;
    for (int y = rc.top; y < rc.bottom && y < pic.height; ++y)
      for (int x = rc.left; x < rc.right && x < pic.width; ++x) {
        const uint32_t c = pic.At(x, y);
        const int r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
        n += b > 200 && r < 90 && g > 70 && g < 130;  // #2962FF, anti-aliased edges aside
      }
    return n;
  }
  // Drags with the left button from a to b (window coordinates), in a few steps.
  static bool DragIn(const XWindow& w, kit::CPoint a, kit::CPoint b) {
    std::string moves;
    for (int step = 1; step <= 4; ++step)
      moves += " mousemove " + std::to_string(w.x + a.x + (b.x - a.x) * step / 4) + " " +
               std::to_string(w.y + a.y + (b.y - a.y) * step / 4);
    return XDoTool("mousemove " + std::to_string(w.x + a.x) + " " + std::to_string(w.y + a.y) + " mousedown 1" + moves +
                   " mouseup 1");
  }
};

TEST_F(DesktopDrawing, ATrendLineDrawnOnTheMainChartIsThereAfterARestart) {
  pid_t program = 0;
  XWindow main = StartSignedIn(program);
  if (HasFatalFailure()) return;
  ASSERT_NE(main.id, 0u) << "no main window on the display";
  const kit::CRect chart = ElementRect("LAYOUT:XML_MAIN_WND", "xChartWnd", main.width, main.height);
  ASSERT_FALSE(chart.IsRectEmpty());
  ASSERT_TRUE(WaitFor([&] { return Capture(main).DistinctColours() > 30; }, 20s));

  // The toolbar opens over the chart; its trend line is armed.
  ASSERT_TRUE(ClickElement(main, "LAYOUT:XML_MAIN_WND", "x_draw_tool"));
  XWindow toolbar = WaitForWindow("Drawing tools", 40, 10s);
  ASSERT_NE(toolbar.id, 0u) << "the drawing toolbar did not open";
  Capture(toolbar, "toolbar");
  // The trend line is the second button of the first page's top row (22-pixel buttons, 2 apart).
  const kit::CRect page = ElementRect("LAYOUT:XML_DRAW_TOOL", "tb_tools", toolbar.width, toolbar.height);
  ASSERT_FALSE(page.IsRectEmpty());
  ASSERT_TRUE(ClickAt(toolbar, page.left + 24 + 11, page.top + 11));

  // Drawn across the main pane with the mouse.
  const kit::CPoint from(chart.left + chart.Width() * 35 / 100, chart.top + chart.Height() * 40 / 100);
  const kit::CPoint to(chart.left + chart.Width() * 55 / 100, chart.top + chart.Height() * 25 / 100);
  const int before = DrawingPixels(Capture(main), chart);
  ASSERT_TRUE(DragIn(main, from, to));
  ASSERT_TRUE(WaitFor([&] { return DrawingFiles().find("\"qsline\"") != std::string::npos; }, 10s))
      << "no trend line in the drawing file";
  ScreenPicture drawn;
  EXPECT_TRUE(WaitFor([&] { return DrawingPixels(drawn = Capture(main), chart) > before + 300; }, 10s))
      << "the line is not on the screen";
  Capture(main, "trend-line-drawn");

  QuitBySigningOut(main, program);
  main = StartSignedIn(program);
  if (HasFatalFailure()) return;
  EXPECT_NE(DrawingFiles().find("\"qsline\""), std::string::npos);
  EXPECT_TRUE(WaitFor([&] { return DrawingPixels(Capture(main), chart) > before + 300; }, 30s))
      << "after the restart the chart shows no trend line";
  Capture(main, "trend-line-after-restart");
  QuitBySigningOut(main, program);
}

}  // namespace
}  // namespace e2e
