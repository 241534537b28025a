/*
 * Checks the parts that tie an element of a layout to something outside it: guide bubbles, the
 * tray icon and the native panes behind realwnd elements. The tests move, hide, click or destroy
 * the host and then look at the real windows and shell icons, not just at the elements' own state.
 * Small subclasses of the host window record which messages arrive. Two rules recur: the outside
 * object follows its host, and it goes away together with it.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "CtrlsTestEnv.h"
#include "base/AppMessages.h"
#include "ctrls/SGuild.h"
#include "ctrls/SShellNotifyIcon.h"
#include "ctrls/XGuildWnd.h"
#include "ctrls/XNativeHost.h"
#include "platform/kit/TestDriver.h"
#include "platform/kit/controls/SMenu.h"
#include "platform/win/Message.h"
#include "platform/win/NotifyIcon.h"
#include "platform/win/Window.h"

using namespace kit;

namespace {

class ShellPartsTest : public ::testing::Test {
 protected:
  void SetUp() override { ctrls_test::FreshApp(); }
  TestDriver driver;
  // Gives screen coordinates for a top-level window, so expected values have to add the host's
  // position to the anchor's.
  static win::RECT Rect(win::HWND h) {
    win::RECT rc;
    win::GetWindowRect(h, &rc);
    return rc;
  }
};

// The guide sits inside a panel so that a test can hide its parent without touching the guide
// itself.
constexpr const char* kGuideHost = R"(<SOUI size="400,300"><root>
  <window name="panel" pos="0,0,-0,-0">
    <guild name="wnd_guild" pos="100,10,@80,@20"/>
  </window>
</root></SOUI>)";

TEST_F(ShellPartsTest, GuideBubbleStandsBesideItsAnchorAndFollowsIt) {
  SHostWnd host(kGuideHost);
  driver.Open(host);
  // A window with room around the anchor: the bubble stands over the window it explains.
  win::SetWindowPos(host.GetHwnd(), nullptr, 300, 200, 800, 600, win::SWP_NOZORDER);
  auto* guide = host.FindChildByName2<SGuild>("wnd_guild");
  guide->SetAttribute("pos", "300,200,@80,@20");
  // Lays out at once, so the anchor has its new rectangle before the bubble is placed against it.
  host.UpdateLayout();
  // The bubble's window must exist before the first ShowGuide.
  ASSERT_NE(guide->GetBubble()->GetHwnd(), nullptr);
  guide->SetTarget(host.GetHwnd(), 3);
  int nexts = 0;
  guide->ShowGuide(L"Tap here to place an order", L"Next", 1, [&] { ++nexts; });
  ASSERT_TRUE(guide->IsGuideVisible());
  win::HWND bubble = guide->GetBubble()->GetHwnd();
  // Placement 1: above the anchor, its bottom 8 px above the anchor's top (200 px into the host).
  win::RECT rc = Rect(bubble);
  // 200 for the host's top and 200 for the anchor inside it, less the gap of 8, gives 392.
  EXPECT_EQ(rc.bottom, 200 + 200 - 8);
  // The bubble is centred on the anchor: 300 for the host, 300 for the anchor's left edge and 40
  // for half its width give 640.
  EXPECT_EQ((rc.left + rc.right) / 2, 300 + 300 + 40);
  // The arrow is on the edge that faces the anchor, so a bubble above it shows the bottom arrow.
  EXPECT_TRUE(guide->GetBubble()->FindChildByName("arrow_bottom")->IsVisible());

  // The host moves: the bubble follows on WM_REPOSITION_POPUPS.
  win::SetWindowPos(host.GetHwnd(), nullptr, 320, 260, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER);
  guide->SSendMessage(WM_REPOSITION_POPUPS);
  // The host's top went from 200 to 260, so the bubble's bottom goes from 392 to 452.
  EXPECT_EQ(Rect(bubble).bottom, 260 + 200 - 8);

  // Hidden with its panel, shown again beside it; the arrow timer runs while shown.
  host.FindChildByName("panel")->SetVisible(false);
  EXPECT_FALSE(win::IsWindowVisible(bubble));
  host.FindChildByName("panel")->SetVisible(true);
  EXPECT_TRUE(win::IsWindowVisible(bubble));

  // Scrolled above the host: hidden and left hidden by later repositioning.
  guide->Move(CRect(100, -5, 180, 15));
  // The anchor's top is now at -5, outside the host, and the repositioning message has to notice
  // that and hide the bubble.
  guide->SSendMessage(WM_REPOSITION_POPUPS);
  EXPECT_FALSE(win::IsWindowVisible(bubble));
  guide->Move(CRect(100, 10, 180, 30));
  guide->SSendMessage(WM_REPOSITION_POPUPS);
  // The anchor is back inside at 10, yet repositioning alone does not bring the bubble back,
  // unlike the return of the panel above. It takes a new ShowGuide.
  EXPECT_FALSE(win::IsWindowVisible(bubble));

  // A second step replaces the callback; only the latest runs.
  int latest = 0;
  guide->ShowGuide(L"8_14", L"5_46", 3, [&] { ++latest; });
  EXPECT_TRUE(win::IsWindowVisible(bubble));
  driver.Click(guide->GetBubble()->FindChildByName("next_step"));
  EXPECT_EQ(latest, 1);
  // The first callback has not run at all, neither when it was replaced nor on the click.
  EXPECT_EQ(nexts, 0);
  EXPECT_FALSE(win::IsWindowVisible(bubble));
  EXPECT_FALSE(guide->IsGuideVisible());

  // An empty button text and a null callback are accepted as well.
  guide->ShowGuide(L"x", L"", 5, nullptr);  // a placement outside 0..3 moves nothing
  guide->HideGuide();
  EXPECT_FALSE(guide->IsGuideVisible());
}

// The bubble stands over the window it explains and on the screen: where its side of the anchor
// leaves either, it takes the other side (a bubble past the main window's edge stood over the
// desktop).
TEST_F(ShellPartsTest, GuideBubbleTakesTheAnchorsOtherSideWhereItsWindowOrTheScreenLeavesNoRoom) {
  // Placement and side use the same numbers: 0 left, 1 above, 2 right, 3 below. A bubble without
  // room takes the opposite side, two steps on, so 3 becomes 1 and 0 becomes 2.
  struct Case {
    const char* name;
    int hostX, hostY;
    int anchorX, anchorY;  // an 80 x 20 anchor in the 1440 x 840 window
    int placement;
    int side;  // where it stands
  };
  // The screen's work area is 1920 x 1040.
  const Case cases[] = {
      {"left, at the screen's left edge", -550, 0, 600, 400, 0, 2},
      {"right, at the screen's right edge", 1250, 0, 600, 400, 2, 0},
      {"above, at the screen's top", 0, -380, 600, 400, 1, 3},
      {"below, at the screen's bottom", 0, 620, 600, 400, 3, 1},
      {"left, with room", 0, 0, 600, 400, 0, 0},
      {"above, with room", 0, 0, 600, 400, 1, 1},
      {"right, past the window's edge onto the desktop", 0, 0, 1340, 400, 2, 0},
      {"below, past the window's bottom onto the desktop", 0, 0, 600, 780, 3, 1},
      {"left, past the window's edge", 400, 100, 20, 400, 0, 2},
  };
  // Indexed by side. The arrow is on the bubble's edge towards the anchor, so a bubble on the left
  // (0) shows arrow_right.
  const char* const arrows[] = {"arrow_right", "arrow_bottom", "arrow_left", "arrow_top"};
  SHostWnd host(R"(<SOUI size="1440,840"><root><guild name="wnd_guild" pos="600,400,@80,@20"/></root></SOUI>)");
  driver.Open(host);
  auto* guide = host.FindChildByName2<SGuild>("wnd_guild");
  // At the screen's right edge the anchor spans 1250 + 600 = 1850 to 1930, past the 1920 of the
  // work area, so the bubble goes left and ends at 1842. In the case of the window's right edge
  // the anchor ends at 1420 in a window 1440 wide: only 20 px are left there, although the screen
  // goes on to 1920.
  for (const Case& c : cases) {
    // SWP_NOSIZE keeps the window at 1440 x 840; the two zeros for its size are ignored.
    win::SetWindowPos(host.GetHwnd(), nullptr, c.hostX, c.hostY, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER);
    guide->SetAttribute("pos", std::to_string(c.anchorX) + "," + std::to_string(c.anchorY) + ",@80,@20");
    host.UpdateLayout();
    guide->SetTarget(host.GetHwnd(), c.placement);
    guide->ShowGuide(L"Tap here to place an order", L"Next", c.placement, nullptr);
    // Lets work queued by the move and the layout finish before the bubble is measured.
    driver.PumpUntilIdle();
    const win::RECT rc = Rect(guide->GetBubble()->GetHwnd());
    // The anchor's edges on the screen. The 80 and 20 repeat the size given in the pos attribute
    // above and must change with it.
    const int left = c.hostX + c.anchorX, top = c.hostY + c.anchorY, right = left + 80, bottom = top + 20;
    // Only the edge next to the anchor is checked, with its gap of 8 px; the position along the
    // other axis is left open.
    switch (c.side) {
      case 0: EXPECT_EQ(rc.right, left - 8) << c.name; break;
      case 1: EXPECT_EQ(rc.bottom, top - 8) << c.name; break;
      case 2: EXPECT_EQ(rc.left, right + 8) << c.name; break;
      case 3: EXPECT_EQ(rc.top, bottom + 8) << c.name; break;
    }
    // One arrow must be visible and the other three hidden. The names are compared as pointers,
    // which works because both sides come from the same array.
    for (const char* arrow : arrows)
      EXPECT_EQ(guide->GetBubble()->FindChildByName(arrow)->IsVisible(), arrow == arrows[c.side]) << c.name << ": " << arrow;
  }
}

TEST_F(ShellPartsTest, GuideBubbleGoesWithItsHostWindowAndComesBackWithIt) {
  // The anchor's host is a pane inside a page of another window: a page switch hides the pane's
  // window, not the anchor.
  SHostWnd frame(R"(<SOUI size="600,400"><root/></SOUI>)");
  driver.Open(frame);
  SHostWnd pane(kGuideHost);
  ASSERT_TRUE(pane.Create(frame.GetHwnd(), win::WS_CHILD | win::WS_CLIPCHILDREN, 0, 0, 0, 400, 300));
  // The pane is made with Create and not opened by the driver, so the test sends WM_INITDIALOG
  // itself before showing it.
  win::SendMessage(pane.GetHwnd(), win::WM_INITDIALOG, 0, 0);
  pane.ShowWindow(win::SW_SHOWNA);
  auto* guide = pane.FindChildByName2<SGuild>("wnd_guild");
  guide->SetTarget(pane.GetHwnd(), 1);
  guide->ShowGuide(L"Place your first order here", L"Next", 1, nullptr);
  win::HWND bubble = guide->GetBubble()->GetHwnd();
  ASSERT_TRUE(win::IsWindowVisible(bubble));

  pane.ShowWindow(win::SW_HIDE);
  EXPECT_FALSE(win::IsWindowVisible(bubble)) << "another page is in front";
  // A step shown again meanwhile (a timer's) waits for the page too.
  guide->ShowGuide(L"Place your first order here", L"Next", 1, nullptr);
  driver.PumpUntilIdle();
  EXPECT_FALSE(win::IsWindowVisible(bubble)) << "shown again while its page is away";

  // No ShowGuide comes between here and the check, so the return of the pane's window alone has to
  // bring the step back.
  pane.ShowWindow(win::SW_SHOWNA);
  EXPECT_TRUE(win::IsWindowVisible(bubble)) << "back with its page";
  EXPECT_TRUE(guide->IsGuideVisible());

  // Gone through its own button, it stays gone when the page comes back.
  driver.Click(guide->GetBubble()->FindChildByName("next_step"));
  // Hiding and showing the pane repeats what brought the bubble back above; now that the step is
  // finished, it must have no effect.
  pane.ShowWindow(win::SW_HIDE);
  pane.ShowWindow(win::SW_SHOWNA);
  EXPECT_FALSE(win::IsWindowVisible(bubble));
  // Destroyed while the frame that is its parent still exists.
  pane.DestroyWindow();
}

// The menu resource named here must contain the command 101, which the right-click test picks.
constexpr const char* kTrayHost = R"(<SOUI size="200,100"><root>
  <shellnotifyicon name="tray" ico="ICON_LOGO" tip="Dravik Speed" menu="kit_demo" deficoidx="7"/>
</root></SOUI>)";

TEST_F(ShellPartsTest, TrayIconLivesWithItsElementAndComesBackWithTheShell) {
  SHostWnd host(kTrayHost);
  driver.Open(host);
  auto* tray = host.FindChildByName2<SShellNotifyIcon>("tray");
  win::HWND notify = tray->GetNotifyHwnd();
  ASSERT_NE(notify, nullptr);
  // 0 is reported here, where the menu resource exists; the next test gets 2 for a name without
  // one.
  EXPECT_EQ(tray->GetMenuKind(), 0);
  auto icons = win::GetNotifyIcons();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].uID, kTrayIconId);
  EXPECT_EQ(icons[0].uCallbackMessage, WM_TRAY_ICON_NOTIFY);
  EXPECT_EQ(icons[0].szTip, "Dravik Speed");
  EXPECT_GT(icons[0].iconWidth, 0) << "deficoidx past the icons shows the first one";

  EXPECT_TRUE(win::IsWindowVisible(host.GetHwnd()));
  // Plays the shell's part: it notifies the icon's own window, with the icon's id in wParam and
  // the mouse message in lParam.
  win::SendMessage(notify, WM_TRAY_ICON_NOTIFY, kTrayIconId, win::WM_LBUTTONDOWN);
  EXPECT_FALSE(win::IsWindowVisible(host.GetHwnd())) << "a left click hides the visible window";

  // The shell restarts and has lost the icon: it comes back.
  win::NOTIFYICONDATA data;
  // The window and the id together identify an icon to the shell. Deleting it directly, without
  // telling the element, imitates the loss.
  data.hWnd = notify;
  data.uID = kTrayIconId;
  win::Shell_NotifyIcon(win::NIM_DELETE, data);
  ASSERT_TRUE(win::GetNotifyIcons().empty());
  // Explorer broadcasts this message when it has created a new taskbar. Its number is assigned at
  // run time, so it has to be looked up by name.
  win::SendMessage(notify, win::RegisterWindowMessage("TaskbarCreated"), 0, 0);
  EXPECT_EQ(win::GetNotifyIcons().size(), 1u);

  host.DestroyWindow();
  // Drains the queue, so removal that is finished by a queued message is done before the icons are
  // counted.
  driver.PumpUntilIdle();
  EXPECT_TRUE(win::GetNotifyIcons().empty()) << "the icon goes with its element";
}

TEST_F(ShellPartsTest, TrayMenuKindFollowsTheMenuResource) {
  SHostWnd host(R"(<SOUI size="10,10"><root><shellnotifyicon name="a" menu="nothing"/></root></SOUI>)");
  driver.Open(host);
  EXPECT_EQ(host.FindChildByName2<SShellNotifyIcon>("a")->GetMenuKind(), 2) << "no menu: the right click shows none";
}

// Counts the requests to restore the window and still passes each message on, so the normal
// handling runs as well.
class RestoreProbe : public SHostWnd {
 public:
  using SHostWnd::SHostWnd;
  int restores = 0;
  bool ProcessWindowMessage(win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l, win::LRESULT& r) override {
    if (m == WM_TRAY_RESTORE) ++restores;
    return SHostWnd::ProcessWindowMessage(h, m, w, l, r);
  }
};

TEST_F(ShellPartsTest, TrayClickOnAHiddenWindowAsksItBack) {
  RestoreProbe host(kTrayHost);
  driver.Open(host);
  win::HWND notify = host.FindChildByName2<SShellNotifyIcon>("tray")->GetNotifyHwnd();
  // Has to come first: the same click on a visible window would hide it.
  host.ShowWindow(win::SW_HIDE);
  win::SendMessage(notify, WM_TRAY_ICON_NOTIFY, kTrayIconId, win::WM_LBUTTONDOWN);
  // Pumps before the check, so that a request which was posted and not sent is counted too.
  driver.PumpUntilIdle();
  EXPECT_EQ(host.restores, 1);
}

// Records menu commands and ends their handling here with a result of 0, so the base class does
// not see them; other messages go through.
class CommandProbe : public SHostWnd {
 public:
  using SHostWnd::SHostWnd;
  std::vector<int> commands;
  bool ProcessWindowMessage(win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l, win::LRESULT& r) override {
    if (m == win::WM_COMMAND) {
      // Keeps the whole wParam, so a notification code in its high word would make the comparison
      // with 101 fail.
      commands.push_back(static_cast<int>(w));
      r = 0;
      return true;
    }
    return SHostWnd::ProcessWindowMessage(h, m, w, l, r);
  }
};

TEST_F(ShellPartsTest, RightClickOpensTheTrayMenuAndItsCommandReachesTheHost) {
  CommandProbe host(kTrayHost);
  driver.Open(host);
  win::HWND notify = host.FindChildByName2<SShellNotifyIcon>("tray")->GetNotifyHwnd();
  // Queued before the right click, because SendMessage returns only when the click has been
  // handled and these steps have to run while the menu is open.
  driver.RunLater([&] {
    ASSERT_NE(SMenu::GetActivePopup(), nullptr) << "the right click shows the menu";
    driver.Click(SMenu::GetActivePopup()->FindChildByID(101));
  });
  win::SendMessage(notify, WM_TRAY_ICON_NOTIFY, kTrayIconId, win::WM_RBUTTONDOWN);
  driver.PumpUntilIdle();
  EXPECT_EQ(host.commands, std::vector<int>{101});
  // Unlike a left click, the right click must leave the window visible.
  EXPECT_TRUE(win::IsWindowVisible(host.GetHwnd()));
}

// A minimal pane that shows it was initialised by counting its WM_INITDIALOG messages; each one is
// still passed on.
class PaneProbe : public SHostWnd {
 public:
  explicit PaneProbe(int* inits) : SHostWnd(R"(<SOUI size="10,10"><root/></SOUI>)"), inits_(inits) {}
  bool ProcessWindowMessage(win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l, win::LRESULT& r) override {
    if (m == win::WM_INITDIALOG) ++*inits_;
    return SHostWnd::ProcessWindowMessage(h, m, w, l, r);
  }
  // Not owned: it points to a counter of the test, which must outlive each pane.
  int* inits_;
};

TEST_F(ShellPartsTest, NativeHostMakesPanesByExactClassNameAndTearsThemDown) {
  std::set<win::HWND> broadcast;
  // The first callback adds a pane's window to the set and the second removes it, so the set
  // mirrors the panes that are alive.
  auto handler = std::make_shared<XNativeHost>([&](win::HWND h) { broadcast.insert(h); },
                                               [&](win::HWND h) { broadcast.erase(h); });
  int inits = 0;
  std::string layoutParam;
  handler->RegisterClass("XPositionWnd", {[&](SRealWnd* w) {
                                            // The element "inner" has the same class but no
                                            // params, so without this test on the name its empty
                                            // value could overwrite the one being checked.
                                            if (w->GetWndName() == "positions")
                                              layoutParam = w->GetParams().attribute("layout").as_string();
                                            return new PaneProbe(&inits);
                                          },
                                          nullptr});
  // Set before the host is opened, because the panes are made through this handler.
  SApplication::Get().SetRealWndHandler(handler);
  // Held by pointer so that the test can destroy the host early and look at what remains. The
  // three elements cover an unknown parent name, a class name in the wrong casing, and a pane
  // placed inside another.
  auto host = std::make_unique<SHostWnd>(R"(<SOUI size="300,200"><root>
    <realwnd name="pos" pos="0,0,-0,100" wndclass="XPositionWnd" wndname="positions" parentname="nowhere"><params layout="XML_X"/></realwnd>
    <realwnd name="lower" pos="0,100,-0,-0" wndclass="xpositionwnd" wndname="nothing"/>
    <realwnd name="inner" pos="10,10,@50,@50" wndclass="XPositionWnd" wndname="inner" parentname="pos"/>
  </root></SOUI>)");
  driver.Open(*host);
  auto* pos = host->FindChildByName2<SRealWnd>("pos");
  // With false the pane is not made on request, so it must exist already once the host is open.
  win::HWND pane = pos->GetRealHwnd(false);
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(win::GetParent(pane), host->GetHwnd()) << "a missing parentname puts it under the host";
  EXPECT_GE(inits, 1);
  EXPECT_EQ(layoutParam, "XML_X");
  // The element's data is the pane behind it; the cast holds because the factory above returns an
  // SHostWnd. The root of that pane takes its name from wndname.
  EXPECT_EQ(static_cast<SHostWnd*>(pos->GetData())->GetRoot()->GetName(), "positions");
  EXPECT_TRUE(broadcast.count(pane));
  EXPECT_EQ(host->FindChildByName2<SRealWnd>("lower")->GetRealHwnd(true), nullptr) << "class names are exact";
  win::HWND inner = host->FindChildByName2<SRealWnd>("inner")->GetRealHwnd(true);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(win::GetParent(inner), pane) << "parentname puts it inside the named pane";

  // From here on the handle in pane is only good for asking whether its window still exists.
  host.reset();
  EXPECT_FALSE(win::IsWindow(pane));
  EXPECT_TRUE(broadcast.empty()) << "a destroyed pane leaves the broadcast set";
  // The handler's functions refer to locals of this test, so the application has to let go of it
  // before they end.
  SApplication::Get().SetRealWndHandler(nullptr);
}

}  // namespace
