// The in-app browser on a real desktop: a tab pulled down out of its strip with the mouse opens
// in a window of its own at the pointer, which closes with its tab; a page's window destroyed by
// another program is closed. Real X input, pictures read back from the X server.
#include <set>

#include "DesktopRoadEnv.h"

namespace e2e {
namespace {

class DesktopBrowser : public DesktopRoadEnv {
 protected:
  // The close button of the first tab in a torn-off browser window of that size: the browser's
  // layout inside the window's frame.
  kit::CRect TabCloseRect(const XWindow& w) {
    const kit::CRect body = ElementRect("LAYOUT:XML_WEB_BROWSER_WND", "wnd_browser", w.width, w.height);
    kit::CRect strip = ElementRect("LAYOUT:XML_WEB_BROWSER", "wnd_tabbar", body.Width(), body.Height());
    strip.OffsetRect(body.left, body.top);
    // The first tab: 200 wide after the strip's padding of 4, its close button 16 square, 22 from
    // its right edge, in the middle of its height of 30.
    const int left = strip.left + 4 + 200 - 22, top = strip.top + 4 + 15 - 8;
    return kit::CRect(left, top, left + 16, top + 16);
  }
};

// Whether a click at the pointer goes to the window: X names it, or the window manager's frame
// around it, as the window there.
bool OnTopAtPointer(const XWindow& w) {
  const std::string at = Output("xdotool getmouselocation --shell 2>/dev/null");
  const size_t key = at.find("WINDOW=");
  if (key == std::string::npos) return false;
  const unsigned long under = std::strtoul(at.c_str() + key + 7, nullptr, 10);
  if (under == w.id) return true;
  const std::string tree = Output("xwininfo -tree -id " + std::to_string(w.id) + " 2>/dev/null");
  const size_t parent = tree.find("Parent window id: ");
  return parent != std::string::npos && std::strtoul(tree.c_str() + parent + 18, nullptr, 16) == under;
}

// Under a window manager, as a trader's desktop has one.
TEST_F(DesktopBrowser, ATabPulledOutOfTheStripOpensInAWindowOfItsOwn) {
  StartWindowManager();
  if (HasFatalFailure()) return;
  // The day's gift is taken: offered over the welfare pane whenever its first page is shown, as
  // again once the pulled tab left its place to the next, it would stand over the torn-off
  // window's close button at any moment.
  broker_->WithApiState([](broker::BrokerState& s) { s.welfareGift.received = true; });
  pid_t program = 0;
  const XWindow main = StartSignedIn(program);
  if (HasFatalFailure()) return;
  // While the button is held the tab's picture follows the pointer over the main window's page:
  // the tab's accent line and its title where the pointer holds it (not a grey block, not
  // hidden under the window).
  XWindow torn = TearOffTab(main, program, [&](const XWindow& picture, uint32_t accent, int tabWidth) {
    int line = 0, colours = 0;
    EXPECT_TRUE(WaitFor([&] {
      const ScreenPicture now = Capture(picture);
      if (now.width != picture.width || now.height != picture.height) return false;
      line = 0;  // the longest run of the accent colour along a row
      for (int py = 0; py < now.height; ++py)
        for (int px = 0, run = 0; px < now.width; ++px) {
          run = now.At(px, py) == accent ? run + 1 : 0;
          line = std::max(line, run);
        }
      colours = now.DistinctColours();
      return line >= tabWidth - 8 && colours > 10;
    }, WaitLimit())) << "the dragged tab's picture is not shown at the pointer (accent line " << line << " long, "
                     << colours << " colours)";
    Capture(picture, "dragged");
  });
  if (HasFatalFailure()) return;
  Capture(main, "tab-gone");

  // Its tab's close button closes the window: clicked once the window stands still, is the window
  // the pointer is over there, and shows the button where its layout puts it. The window manager
  // may move the window after it appears or map it under the main window until it is raised, and
  // a picture read over a window not drawn yet shows whatever was there.
  const bool ready = WaitFor([&] {
    const XWindow now = Geometry(torn.id);
    const bool still = now.x == torn.x && now.y == torn.y && now.width == torn.width && now.height == torn.height;
    torn = now;
    if (!still) return false;
    const kit::CRect close = TabCloseRect(torn);
    if (!XDoTool("mousemove " + std::to_string(torn.x + close.CenterPoint().x) + " " +
                 std::to_string(torn.y + close.CenterPoint().y)) ||
        !OnTopAtPointer(torn))
      return false;
    const ScreenPicture pic = Capture(torn);
    if (pic.width < close.right || pic.height < close.bottom) return false;
    std::vector<uint32_t> colours;
    for (int py = close.top; py < close.bottom; ++py)
      for (int px = close.left; px < close.right; ++px) colours.push_back(pic.At(px, py));
    std::sort(colours.begin(), colours.end());
    return std::unique(colours.begin(), colours.end()) - colours.begin() >= 3;  // the cross over the tab
  }, WaitLimit(), 100ms);
  ASSERT_TRUE(ready) << "the torn-off window never stood still on top with its tab's close button shown";
  Capture(torn, "before-close");
  ASSERT_TRUE(XDoTool("click 1"));
  // That window goes; a web dialog of the same title, which the program may show meanwhile, is
  // another window.
  EXPECT_TRUE(WaitFor([&] { return WindowsTitled("Dravik Speed").count(torn.id) == 0; }, WaitLimit()))
      << "the emptied window stayed";
  QuitBySigningOut(main, program);
}

// Whether the picture shows a button of the deposit's page: a block of the page's blue, ten rows
// one under another with a run of 70 pixels of it each (its Submit button is 82 by 37). The chart
// draws lines of that blue, a pixel high across the whole width of a page over it, and the dialog
// around the page draws none.
bool ShowsPageButton(const ScreenPicture& pic) {
  for (int y = 0, rows = 0; y < pic.height; ++y) {
    int longest = 0;
    for (int x = 0, run = 0; x < pic.width; ++x) {
      run = pic.At(x, y) == 0x2962FF ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    rows = longest >= 70 ? rows + 1 : 0;
    if (rows >= 10) return true;
  }
  return false;
}

// Another program destroys the window of the deposit's page (xdotool windowclose): the page is
// closed as a close from the desktop closes it, and the program goes on; the next click on the
// main window ended it.
TEST_F(DesktopBrowser, APageWindowDestroyedByAnotherProgramIsClosedAndTheProgramGoesOn) {
  StartWindowManager();
  if (HasFatalFailure()) return;
  pid_t program = 0;
  const XWindow main = StartSignedIn(program);
  if (HasFatalFailure()) return;
  // The header's deposit opens the page about the trader (the account document comes first),
  // shown once its Submit button is. Until the program has drawn the page's window the screen
  // shows there what lay beneath it: the chart. Read where the window stands each time, as the
  // window manager may place it after it appeared.
  auto openPage = [&] {
    const std::set<unsigned long> before = WindowsTitled("Dravik Speed");
    XWindow page;
    if (!ClickElement(main, "LAYOUT:XML_MAIN_WND", "skn_bt_deposit")) return XWindow();
    const bool loaded = WaitFor([&] {
      page = NewWindowTitled("Dravik Speed", before);
      return page.id != 0 && ShowsPageButton(Capture(page));
    }, WaitLimit());
    return loaded ? page : XWindow();
  };
  const std::set<unsigned long> shown = WindowsTitled("Dravik Speed");
  const XWindow page = openPage();
  ASSERT_NE(page.id, 0u) << "the header's deposit showed no page, or its page never loaded";
  Capture(page, "page");
  ASSERT_TRUE(XDoTool("windowclose " + std::to_string(page.id)));
  // Closed as the desktop's close closes it, which asks the page first: until the page has
  // answered, the dialog has a real window again (of another id, at the page's size).
  EXPECT_TRUE(WaitFor([&] {
    for (unsigned long id : WindowsTitled("Dravik Speed")) {
      const XWindow w = Geometry(id);
      if (!shown.count(id) && w.width == page.width && w.height == page.height) return false;
    }
    return true;
  }, WaitLimit())) << "the destroyed page stayed open";
  const XWindow again = openPage();
  EXPECT_NE(again.id, 0u) << "the next click on the main window showed no page";
  ASSERT_TRUE(Running(program)) << "the program ended";
  if (again.id) Capture(again, "page-again");
  QuitBySigningOut(main, program);
}

}  // namespace
}  // namespace e2e
