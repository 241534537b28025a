// Drawings on the real program: the trend line armed from the drawing toolbar, drawn with the
// mouse on the main chart, the program quit and started again, and the line is there, over the
// chart's bars, with the status bar telling the quotes' channel connected; and drawings of
// several families living through the main window maximised, one pane and the window restored.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "DesktopRoadEnv.h"
#include "base/FileUtil.h"

namespace e2e {
namespace {

class DesktopDrawing : public DesktopRoadEnv {
 protected:
  // The program started from its folder and signed in; its main window.
  // With `statusText`, how wide the status bar's state text stands while signed out.
  XWindow StartSignedIn(pid_t& program, int* statusText = nullptr) {
    if ((program = Launch()) <= 0) return {};
    // A later start may offer the account it remembers: the fields are emptied first.
    const XWindow login = WaitForWindow("Sign in", 300, WaitLimit());
    if (login.id == 0) {
      ADD_FAILURE() << "the program shows no sign-in dialog";
      return {};
    }
    if (statusText) {
      const XWindow main = WaitForWindow("Dravik Speed", 1000, WaitLimit());
      const kit::CRect strip = StatusStrip(main);
      WaitFor([&] { return (*statusText = StatusTextExtent(Capture(main), strip)) > 0; }, WaitLimit());
      Capture(main, "signed-out-status");
    }
    for (const char* field : {"et_account", "et_pwd"}) {
      ClickIn(login, ElementRect("LAYOUT:XML_LOGIN_WND", field, login.width, login.height));
      XDoTool("key ctrl+a BackSpace");
    }
    SignInByKeyboard();
    return WaitForWindow("Dravik Speed", 1000, WaitLimit());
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
  // The share of points along the middle of the segment that have a pixel of a new drawing's
  // colour within a few pixels: nearly all of them while a line is drawn there. Read along the
  // segment only: the chart's price line and its tag, and a guide bubble's button, show that
  // colour elsewhere on the chart.
  static double OnTheLine(const ScreenPicture& pic, const kit::CPoint& from, const kit::CPoint& to) {
    constexpr int kSamples = 40;
    int hits = 0;
    for (int i = 0; i < kSamples; ++i) {
      const double t = 0.2 + 0.6 * i / (kSamples - 1);
      const int x = from.x + static_cast<int>(std::lround(t * (to.x - from.x)));
      const int y = from.y + static_cast<int>(std::lround(t * (to.y - from.y)));
      // The line's ends sit on bars' middles, a few pixels beside the points dragged.
      hits += DrawingPixels(pic, kit::CRect(std::max(0, x - 2), std::max(0, y - 5), x + 3, y + 6)) > 0;
    }
    return static_cast<double>(hits) / kSamples;
  }
  // How wide the status bar's link-coloured text (the quote channel's state) stands on the
  // screen; 0 without one.
  static int StatusTextExtent(const ScreenPicture& pic, const kit::CRect& strip) {
    int left = pic.width, right = -1;
    for (int y = std::max(0, int(strip.top)); y < strip.bottom && y < pic.height; ++y)
      for (int x = std::max(0, int(strip.left)); x < strip.right && x < pic.width; ++x) {
        const uint32_t c = pic.At(x, y);
        if ((c & 0xFF) > 200 && (c >> 16) < 100) left = std::min(left, x), right = std::max(right, x);
      }
    return right < left ? 0 : right - left;
  }
  // The status bar's state button laid out with a text of the program's table.
  int StatusButtonWidth(const wchar_t* text) {
    kit::SHostDialog host("LAYOUT:XML_STATUS_WND");
    if (!Kit().Open(host)) return 0;
    int width = 0;
    if (kit::SWindow* button = host.FindChildByName("btn_network")) {
      button->SetWindowText(std::wstring_view(text));
      host.UpdateLayout();
      width = button->GetWindowRect().Width();
    }
    host.DestroyWindow();
    return width;
  }
  // The right half of the status bar, where the quote channel's state stands.
  kit::CRect StatusStrip(const XWindow& main) {
    kit::CRect strip = ElementRect("LAYOUT:XML_MAIN_WND", "xStatusWnd", main.width, main.height);
    strip.left = (strip.left + strip.right) / 2;
    return strip;
  }
  // How many drawings the drawing files hold.
  int SavedDrawings() const {
    const std::string files = DrawingFiles();
    int n = 0;
    for (size_t at = files.find("\"dt\""); at != std::string::npos; at = files.find("\"dt\"", at + 1)) ++n;
    return n;
  }
  // Opens the drawing toolbar from the chart's head; the toolbar once the program has drawn it
  // and it stands still (a window manager may still place a window it has just mapped), or an
  // empty window. It opens over the chart: a count of colours where it stands is met by the
  // chart's own before the toolbar is drawn, so drawn means unlike what lay there before.
  XWindow OpenToolbar(const XWindow& main) {
    XWindow toolbar = OpenByClick([&] { return ClickElement(main, "LAYOUT:XML_MAIN_WND", "x_draw_tool"); },
                                  "Drawing tools", 40, WaitLimit());
    if (toolbar.id == 0) return {};
    const bool settled = WaitFor([&] {
      const XWindow now = Geometry(toolbar.id);
      const bool still = now.x == toolbar.x && now.y == toolbar.y;
      toolbar = now;
      return still;
    }, WaitLimit());
    return settled ? toolbar : XWindow();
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
  const kit::CRect mainPane(chart.left, chart.top, chart.right, chart.top + chart.Height() / 2);
  // A drawing holds on to the chart's bars: the trader draws once they show.
  ASSERT_TRUE(WaitFor([&] { return CandlePixels(Capture(main), mainPane) > 1000; }, WaitLimit())) << "no bars on the chart";

  // The toolbar opens over the chart; its trend line is armed.
  const XWindow toolbar = OpenToolbar(main);
  ASSERT_NE(toolbar.id, 0u) << "the drawing toolbar did not open or never stood still with its buttons shown";
  Capture(toolbar, "toolbar");
  // The trend line is the second button of the first page's top row (22-pixel buttons, 2 apart).
  const kit::CRect page = ElementRect("LAYOUT:XML_DRAW_TOOL", "tb_tools", toolbar.width, toolbar.height);
  ASSERT_FALSE(page.IsRectEmpty());
  // Drawn across the main pane with the mouse. The tool's click and the drag reach the program in
  // one batch, as they do when it is busy: the drag is drawn with the tool the click chose.
  const kit::CPoint from(chart.left + chart.Width() * 35 / 100, chart.top + chart.Height() * 40 / 100);
  const kit::CPoint to(chart.left + chart.Width() * 55 / 100, chart.top + chart.Height() * 25 / 100);
  ASSERT_LT(OnTheLine(Capture(main), from, to), 0.25) << "the chart shows a line there before one is drawn";
  ASSERT_TRUE(WhileStopped(program, [&] {
    return ClickAt(toolbar, page.left + 24 + 11, page.top + 11) && DragIn(main, from, to);
  }));
  ASSERT_TRUE(WaitFor([&] { return DrawingFiles().find("\"qsline\"") != std::string::npos; }, WaitLimit()))
      << "no trend line in the drawing file";
  EXPECT_TRUE(WaitFor([&] { return OnTheLine(Capture(main), from, to) > 0.9; }, WaitLimit()))
      << "the line is not on the screen";
  Capture(main, "trend-line-drawn");

  QuitBySigningOut(main, program);
  int disconnected = 0;
  main = StartSignedIn(program, &disconnected);
  if (HasFatalFailure()) return;
  // "Connected" stands narrower than "Disconnected" by what the two texts' buttons differ.
  const int connectedExtent = disconnected - (StatusButtonWidth(L"5_9") - StatusButtonWidth(L"5_8"));
  ASSERT_GT(connectedExtent, 0) << "no state text in the status bar";
  const kit::CRect strip = StatusStrip(main);
  EXPECT_NE(DrawingFiles().find("\"qsline\""), std::string::npos);
  // Signed in again: the bars come, the line over them, and the status bar tells the quotes' channel
  // connected; all three stay so.
  auto settled = [&](const ScreenPicture& pic) {
    return FindWindow("Sign in").id == 0 && CandlePixels(pic, mainPane) > 1000 &&
           OnTheLine(pic, from, to) > 0.9 && std::abs(StatusTextExtent(pic, strip) - connectedExtent) <= 1;
  };
  ScreenPicture shown;
  const bool came = WaitFor([&] { return settled(shown = Capture(main)); }, WaitLimit());
  EXPECT_TRUE(came) << "after the restart: candle pixels " << CandlePixels(shown, mainPane) << ", on the line "
                    << OnTheLine(shown, from, to) << ", state text " << StatusTextExtent(shown, strip)
                    << " wide (connected " << connectedExtent << ", disconnected " << disconnected << ")";
  Capture(main, "trend-line-after-restart");
  if (came) {
    EXPECT_FALSE(WaitFor([&] { return !settled(Capture(main)); }, 2s, 200ms)) << "the restarted chart did not stay";
  }
  QuitBySigningOut(main, program);
}


// A trend line drawn, then the trader signs out: the line leaves the chart with the account, not
// at the next sign-in. It is drawn left on the chart, where the sign-in dialog does not cover it.
TEST_F(DesktopDrawing, ASignedOutAccountsDrawingsLeaveTheChartWithIt) {
  pid_t program = 0;
  XWindow main = StartSignedIn(program);
  if (HasFatalFailure()) return;
  ASSERT_NE(main.id, 0u) << "no main window on the display";
  const kit::CRect chart = ElementRect("LAYOUT:XML_MAIN_WND", "xChartWnd", main.width, main.height);
  ASSERT_FALSE(chart.IsRectEmpty());
  const kit::CRect left(chart.left, chart.top, chart.left + chart.Width() * 22 / 100, chart.top + chart.Height() / 2);
  ASSERT_TRUE(WaitFor([&] { return CandlePixels(Capture(main), left) > 200; }, WaitLimit())) << "no bars on the chart";

  const XWindow toolbar = OpenToolbar(main);
  ASSERT_NE(toolbar.id, 0u) << "the drawing toolbar did not open or never stood still with its buttons shown";
  const kit::CRect page = ElementRect("LAYOUT:XML_DRAW_TOOL", "tb_tools", toolbar.width, toolbar.height);
  ASSERT_FALSE(page.IsRectEmpty());
  const kit::CPoint from(chart.left + chart.Width() * 3 / 100, chart.top + chart.Height() * 35 / 100);
  const kit::CPoint to(chart.left + chart.Width() * 19 / 100, chart.top + chart.Height() * 20 / 100);
  ASSERT_LT(OnTheLine(Capture(main), from, to), 0.25) << "the chart shows a line there before one is drawn";
  ASSERT_TRUE(WhileStopped(program, [&] {
    return ClickAt(toolbar, page.left + 24 + 11, page.top + 11) && DragIn(main, from, to);
  }));
  ASSERT_TRUE(WaitFor([&] { return DrawingFiles().find("\"qsline\"") != std::string::npos; }, WaitLimit()))
      << "no trend line in the drawing file";
  ASSERT_TRUE(WaitFor([&] { return OnTheLine(Capture(main), from, to) > 0.9; }, WaitLimit()))
      << "the line is not on the screen";
  Capture(main, "trend-line-drawn");

  XWindow account =
      OpenByClick([&] { return ClickElement(main, "LAYOUT:XML_MAIN_WND", "btn_acct"); }, "Account", 200, WaitLimit());
  ASSERT_NE(account.id, 0u) << "the account window did not open";
  ASSERT_TRUE(ClickElement(account, "LAYOUT:XML_USER_INFO_WND", "btn_logout"));
  XWindow login = WaitForWindow("Sign in", 300, WaitLimit());
  ASSERT_NE(login.id, 0u) << "signing out shows no sign-in dialog";
  double shown = 0;
  EXPECT_TRUE(WaitFor([&] { return (shown = OnTheLine(Capture(main), from, to)) < 0.25; }, WaitLimit()))
      << "the signed-out account's line stays on the chart (" << shown * 100 << "% of it shown)";
  Capture(main, "signed-out");
  EXPECT_NE(DrawingFiles().find("\"qsline\""), std::string::npos) << "the line is kept for the account's next sign-in";

  // The account signs in again: its line comes back.
  for (const char* field : {"et_account", "et_pwd"}) {
    ClickIn(login, ElementRect("LAYOUT:XML_LOGIN_WND", field, login.width, login.height));
    XDoTool("key ctrl+a BackSpace");
  }
  SignInByKeyboard();
  if (HasFatalFailure()) return;
  EXPECT_TRUE(WaitFor([&] { return OnTheLine(Capture(main), from, to) > 0.9; }, WaitLimit()))
      << "the account's line did not come back with its sign-in";
  Capture(main, "signed-in-again");
  QuitBySigningOut(main, program);
}

// Seven drawings of several families on EURUSD D1, then the main window maximised, the chart
// cut to one pane and the window restored: the program lives through each, and the drawings
// stay, saved and shown.
TEST_F(DesktopDrawing, DrawingsLiveThroughMaximiseOnePaneAndRestore) {
  StartWindowManager();
  if (HasFatalFailure()) return;
  pid_t program = 0;
  XWindow main = StartSignedIn(program);
  if (HasFatalFailure()) return;
  ASSERT_NE(main.id, 0u) << "no main window on the display";
  ASSERT_LT(main.width, 1900) << "the window opens smaller than the screen";
  kit::CRect chart = ElementRect("LAYOUT:XML_MAIN_WND", "xChartWnd", main.width, main.height);
  ASSERT_FALSE(chart.IsRectEmpty());
  auto mainPane = [&] { return kit::CRect(chart.left, chart.top, chart.right, chart.top + chart.Height() / 2); };
  ASSERT_TRUE(WaitFor([&] { return CandlePixels(Capture(main), mainPane()) > 1000; }, WaitLimit())) << "no bars on the chart";
  const int bare = DrawingPixels(Capture(main), chart);

  const XWindow toolbar = OpenToolbar(main);
  ASSERT_NE(toolbar.id, 0u) << "the drawing toolbar did not open or never stood still with its buttons shown";
  // Each drawing: its tool's button (where the toolbar's first page places it), a drag across
  // the main pane (fractions of the chart's width and of the main pane's height, inside the
  // plot and clear of the Sell and Buy buttons and of the drawings before it), and for a channel
  // a click for its third point.
  struct Drawing {
    int typeId;
    int buttonX, buttonY;
    double x1, y1, x2, y2;
    double cx = -1, cy = -1;
  };
  const Drawing drawings[] = {
      {60, 48, 264, 0.55, 0.30, 0.60, 0.45},             // three waves
      {36, 24, 144, 0.45, 0.25, 0.50, 0.85},             // golden section
      {35, 24, 0, 0.30, 0.75, 0.45, 0.45},               // trend line
      {10, 24, 72, 0.62, 0.70, 0.72, 0.80},              // box
      {42, 24, 360, 0.12, 0.70, 0.16, 0.80},             // circle
      {15, 0, 24, 0.48, 0.62, 0.53, 0.62},               // horizontal line
      {12, 24, 48, 0.08, 0.92, 0.28, 0.78, 0.18, 0.97},  // parallel channel
  };
  const kit::CRect page = ElementRect("LAYOUT:XML_DRAW_TOOL", "tb_tools", toolbar.width, toolbar.height);
  ASSERT_FALSE(page.IsRectEmpty());
  const kit::CRect pane = mainPane();
  auto at = [&](double fx, double fy) {
    return kit::CPoint(pane.left + static_cast<int>(fx * pane.Width()), pane.top + static_cast<int>(fy * pane.Height()));
  };
  int placed = 0;
  for (const Drawing& d : drawings) {
    const int shownBefore = DrawingPixels(Capture(main), chart);
    // The tool's click and the drag reach the program in one batch, as they do when it is busy:
    // each drag is drawn with the tool its click chose, however fast the program keeps up.
    ASSERT_TRUE(WhileStopped(program, [&] {
      return ClickAt(toolbar, page.left + d.buttonX + 11, page.top + d.buttonY + 11) &&
             DragIn(main, at(d.x1, d.y1), at(d.x2, d.y2)) && (d.cx < 0 || ClickAt(main, at(d.cx, d.cy).x, at(d.cx, d.cy).y));
    }));
    ++placed;
    if (!WaitFor([&] { return SavedDrawings() == placed; }, WaitLimit())) {
      // Drawn but not written is the store's fault; not drawn at all, the input's or the chart's.
      const int shown = DrawingPixels(Capture(main, "not-saved"), chart);
      FAIL() << "drawing " << d.typeId << " was not saved (" << SavedDrawings() << " saved); the chart shows "
             << shown - shownBefore << " more pixels of the drawings' colour than before it"
             << (Running(program) ? "" : ", and the program has ended");
    }
  }
  const int drawn = DrawingPixels(Capture(main, "seven-drawings"), chart);
  ASSERT_GT(drawn, bare + 1000) << "the drawings are not on the screen";

  // Each step must leave the program running, the drawings saved and on the screen.
  auto survives = [&](const char* step) {
    main = FindWindow("Dravik Speed");
    chart = ElementRect("LAYOUT:XML_MAIN_WND", "xChartWnd", main.width, main.height);
    ScreenPicture shown;
    const bool painted = WaitFor([&] {
      return main.id != 0 && DrawingPixels(shown = Capture(main), chart) > bare + drawn / 2 &&
             CandlePixels(shown, mainPane()) > 1000;
    }, WaitLimit());
    Capture(main, step);
    EXPECT_TRUE(Running(program)) << "the program died: " << step;
    EXPECT_TRUE(painted) << step << ": drawing pixels " << DrawingPixels(shown, chart) << " (" << drawn
                         << " before), candle pixels " << CandlePixels(shown, mainPane());
    EXPECT_EQ(SavedDrawings(), placed) << step;
    return Running(program) && painted;
  };

  const XWindow before = main;
  ASSERT_TRUE(ClickElement(main, "LAYOUT:XML_MAIN_WND", "btn_app_max"));
  ASSERT_TRUE(WaitFor([&] { return !Running(program) || FindWindow("Dravik Speed").width >= 1900; }, WaitLimit()));
  ASSERT_TRUE(survives("maximised"));

  // Panes, first item of its menu: one pane.
  const kit::CRect panes = ElementRect("LAYOUT:XML_MAIN_WND", "x_charts", main.width, main.height);
  ASSERT_FALSE(panes.IsRectEmpty());
  const ScreenPicture twoPanes = Capture(main);
  ASSERT_TRUE(ChooseFromMenu(main, panes, panes.left + 20, panes.bottom + 16)) << "no panes menu";
  // The main pane takes the lower pane's place.
  const kit::CRect lower(chart.left, chart.top + chart.Height() * 3 / 4, chart.right, chart.bottom);
  EXPECT_TRUE(WaitFor([&] {
    return Capture(main).Differing(twoPanes, lower.left, lower.top, lower.right, lower.bottom) >
           lower.Width() * lower.Height() / 20;
  }, WaitLimit())) << "the chart kept its panes";
  ASSERT_TRUE(survives("one-pane"));

  ASSERT_TRUE(ClickElement(main, "LAYOUT:XML_MAIN_WND", "btn_app_max"));
  ASSERT_TRUE(WaitFor([&] { return !Running(program) || FindWindow("Dravik Speed").width < 1900; }, WaitLimit()));
  ASSERT_TRUE(survives("restored"));
  EXPECT_EQ(main.width, before.width);
  QuitBySigningOut(main, program);
}

}  // namespace
}  // namespace e2e
