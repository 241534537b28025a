/*
 * Opens host windows and dialogs from named or inline XML layouts, feeds them input through a
 * TestDriver and checks what comes back: events, focus, window rectangles, modal results, timers
 * and tooltips. The HostTest cases begin with a fresh application, and those that depend on time
 * step the driver's clock with Advance instead of sleeping. DoModal does not return until its
 * dialog closes, so whatever must happen inside a dialog is queued with RunLater beforehand. The
 * timeline case at the end works on the STimeline singleton without the fixture, so it has to take
 * out each handler it registers.
 */
#include <gtest/gtest.h>

#include "KitTestEnv.h"
#include "platform/gfx/Surface.h"
#include "platform/kit/Events.h"
#include "platform/kit/RenderGfx.h"
#include "platform/kit/SHostDialog.h"
#include "platform/kit/STimeline.h"
#include "platform/kit/Text.h"
#include "platform/kit/TestDriver.h"
#include "platform/kit/controls/SCheckBox.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"

namespace kit {
namespace {

using namespace std::chrono_literals;

class HostTest : public ::testing::Test {
 protected:
  // Runs before each test body, so layouts, styles and application-wide settings start from the
  // same state whichever tests ran earlier.
  void SetUp() override { test::FreshApp(); }
  TestDriver driver;
};

TEST_F(HostTest, ClickFiresCommandThroughEventMapWithSenderIdentity) {
  SHostWnd host("LAYOUT:XML_KIT_DIALOG");
  ASSERT_NE(driver.Open(host), nullptr);
  std::vector<std::pair<std::string, int>> seen;
  // The handler copies name and id out of the event while it is being delivered, so the checks
  // below need nothing from the EventArgs afterwards.
  host.OnEvent(EVT_CMD, "", [&](EventArgs* e) {
    seen.emplace_back(e->nameFrom, e->idFrom);
    return true;
  });
  driver.Click(host.FindChildByName("btn_custom"));
  driver.Click(host.FindChildByName("msgTitle"));  // a label fires nothing
  // A fatal check, because the next line indexes seen[0] and would read past an empty vector if
  // the click had fired nothing.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], std::make_pair(std::string("btn_custom"), 7));
  host.DestroyWindow();
}

TEST_F(HostTest, TheLayoutsMinimumSizeHoldsForItsWindow) {
  const struct {
    const char* name;
    const char* layout;
  } cases[] = {
      {"on the root", R"(<SOUI size="500,400"><root minsize="400,300"/></SOUI>)"},
      {"on the top element", R"(<SOUI size="500,400" minsize="400,300"><root/></SOUI>)"},
  };
  for (const auto& c : cases) {
    SHostWnd host(c.layout);
    ASSERT_NE(driver.Open(host), nullptr) << c.name;
    // Asks for 200 by 100, below the minimum in both directions. SWP_NOMOVE makes the two zeros
    // for the position irrelevant, so only the size is at stake.
    win::SetWindowPos(host.GetHwnd(), nullptr, 0, 0, 200, 100, win::SWP_NOMOVE | win::SWP_NOZORDER);
    win::RECT rc{};
    win::GetWindowRect(host.GetHwnd(), &rc);
    EXPECT_EQ(rc.right - rc.left, 400) << c.name;
    EXPECT_EQ(rc.bottom - rc.top, 300) << c.name;
    // The native size and the layout must agree: the root has to be laid out at the 400 by 300
    // that was kept, not at the 200 by 100 that was asked for.
    EXPECT_EQ(host.GetRoot()->GetWindowRect(), CRect(0, 0, 400, 300)) << c.name << ": laid out at the size kept";
    host.DestroyWindow();
  }
  // Set later (the main window does so for wide screens): a smaller window grows at once.
  SHostWnd host(R"(<SOUI size="300,200"><root/></SOUI>)");
  ASSERT_NE(driver.Open(host), nullptr);
  // No resize call follows: setting the attribute must itself take the open window from 300 by 200
  // to 350 by 220 and record the new minimum with the native window.
  host.GetRoot()->SetAttribute("minsize", "350,220");
  win::RECT rc{};
  win::GetWindowRect(host.GetHwnd(), &rc);
  EXPECT_EQ(rc.right - rc.left, 350);
  EXPECT_EQ(rc.bottom - rc.top, 220);
  EXPECT_EQ(win::GetWindowMinSize(host.GetHwnd()).cx, 350);
}

// A window opens wholly on the screen (work area 0, 0, 1920, 1040): over its owner when the
// program did not put it anywhere, where it was put otherwise, pushed in from an edge; an open
// window the trader drags partly off the screen stays there.
TEST_F(HostTest, AWindowOpensWhollyOnTheScreen) {
  const char* layout = R"(<SOUI size="540,256"><root/></SOUI>)";
  SHostWnd owner(R"(<SOUI size="1440,840"><root/></SOUI>)");
  // The owner covers 240,100 to 1680,940, so its centre is 960,520; the centred rectangle expected
  // below is derived from this point.
  ASSERT_NE(owner.Create(nullptr, win::WS_POPUP, 0, 240, 100), nullptr);
  owner.ShowWindow(win::SW_SHOW);
  auto rectOf = [](win::HWND h) {
    win::RECT r{};
    win::GetWindowRect(h, &r);
    return r;
  };

  SHostWnd unplaced(layout);
  ASSERT_NE(unplaced.Create(owner.GetHwnd(), win::WS_POPUP, win::WS_EX_TOOLWINDOW), nullptr);
  unplaced.ShowWindow(win::SW_SHOWNA);
  // Half of 540 by 256 is 270 by 128, so the corner is 960 - 270 = 690 and 520 - 128 = 392.
  EXPECT_EQ(rectOf(unplaced.GetHwnd()), (win::RECT{690, 392, 1230, 648})) << "not centred over its owner";

  SHostWnd popup(layout);
  ASSERT_NE(popup.Create(owner.GetHwnd(), win::WS_POPUP, win::WS_EX_TOOLWINDOW), nullptr);
  // SWP_SHOWWINDOW makes this call an opening as well as a move, which is why the position is
  // corrected: left goes from -144 to 0 while top and size stay.
  win::SetWindowPos(popup.GetHwnd(), nullptr, -144, 400, 540, 256, win::SWP_SHOWWINDOW);
  EXPECT_EQ(rectOf(popup.GetHwnd()), (win::RECT{0, 400, 540, 656})) << "opened past the screen's left edge";
  // Shown again beside another card while open: it opens again, wholly on the screen.
  win::SetWindowPos(popup.GetHwnd(), nullptr, 1700, 900, 540, 256, win::SWP_SHOWWINDOW);
  // At 1700,900 the window would reach 2240,1156, so it is pushed back to 1920 - 540 = 1380 and
  // 1040 - 256 = 784.
  EXPECT_EQ(rectOf(popup.GetHwnd()), (win::RECT{1380, 784, 1920, 1040}));
  popup.ShowWindow(win::SW_HIDE);
  // Moves the hidden window without showing it. The correction is checked only after the
  // ShowWindow that follows, where -300,-50 becomes 0,0.
  win::SetWindowPos(popup.GetHwnd(), nullptr, -300, -50, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER);
  popup.ShowWindow(win::SW_SHOWNA);
  EXPECT_EQ(rectOf(popup.GetHwnd()), (win::RECT{0, 0, 540, 256})) << "placed while hidden, shown off the screen";
  // The trader drags the open window half off the screen: it goes there.
  win::SetWindowPos(popup.GetHwnd(), nullptr, -270, 300, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER);
  EXPECT_EQ(rectOf(popup.GetHwnd()).left, -270);

  owner.DestroyWindow();
}

TEST_F(HostTest, ALayeredWindowIsClearWhereNothingPaints) {
  // In a 120 by 80 window the blue child covers 30,20 to 90,60, so 5,5 lies outside it and 60,40
  // inside.
  SHostWnd host(R"(<SOUI size="120,80"><root><window pos="30,20,-30,-20" colorBkgnd="#0000FF"/></root></SOUI>)");
  ASSERT_NE(host.Create(nullptr, win::WS_POPUP, win::WS_EX_LAYERED | win::WS_EX_TOOLWINDOW, 0, 0, 120, 80), nullptr);
  // The window is never shown; painting straight into the back buffer is enough to read its
  // pixels.
  host.PaintAll();
  const gfx::Surface& px = host.GetBackBuffer()->Surface();
  // The top byte of a pixel is its alpha: 0 means nothing was painted there, 0xFF that the child's
  // colour is fully opaque.
  EXPECT_EQ(px.GetPixelA(5, 5) >> 24, 0u) << "the window's background is painted over what lies beneath";
  EXPECT_EQ(px.GetPixelA(60, 40) >> 24, 0xFFu);
  host.DestroyWindow();
}

TEST_F(HostTest, EventMapHearsWhenTheLayoutIsBuilt) {
  SHostWnd host;
  int done = 0;
  // Subscribed before SetLayout, since the event is fired while that call builds the elements. No
  // native window is needed for it. The comma expression counts and then returns true.
  host.OnEvent(EVT_INIT_FINISH, "", [&](EventArgs*) { return ++done, true; });
  ASSERT_TRUE(host.SetLayout("LAYOUT:XML_KIT_DIALOG"));
  EXPECT_EQ(done, 1);
}

TEST_F(HostTest, SubscriberCanStopBubbling) {
  SHostWnd host("LAYOUT:XML_KIT_DIALOG");
  ASSERT_NE(driver.Open(host), nullptr);
  int hostSaw = 0, buttonSaw = 0;
  host.OnCommand("btn_custom", [&] { ++hostSaw; });
  host.FindChildByName("btn_custom")->SubscribeEvent(EVT_CMD, [&](EventArgs* e) {
    ++buttonSaw;
    // On the first click buttonSaw is 1, so bubbleUp becomes false and the host hears nothing; on
    // the second it is 2 and the command travels on. Hence two calls at the button and one at the
    // host.
    e->bubbleUp = buttonSaw > 1;  // stop the first one only
    return true;
  });
  driver.Click(host.FindChildByName("btn_custom"));
  driver.Click(host.FindChildByName("btn_custom"));
  EXPECT_EQ(buttonSaw, 2);
  EXPECT_EQ(hostSaw, 1);
  host.DestroyWindow();
}

TEST_F(HostTest, DisabledAndHiddenElementsTakeNoClicks) {
  SHostWnd host("LAYOUT:XML_KIT_DIALOG");
  ASSERT_NE(driver.Open(host), nullptr);
  int clicks = 0;
  host.OnCommand("btn_custom", [&] { ++clicks; });
  SWindow* btn = host.FindChildByName("btn_custom");
  // The same click is tried with the button disabled and then enabled, so the count of 0 is due to
  // the state and not to a click that missed.
  btn->EnableWindow(false);
  driver.Click(btn);
  EXPECT_EQ(clicks, 0);
  btn->EnableWindow(true);
  driver.Click(btn);
  EXPECT_EQ(clicks, 1);
  // Goes round the mouse input entirely, yet must end in the same OnCommand handler, bringing the
  // count to 2.
  btn->FireCommand();
  EXPECT_EQ(clicks, 2) << "a command fired from code reaches the event map too";
  host.DestroyWindow();
}

TEST_F(HostTest, ModalDialogReturnsTheIdOfTheButtonThatClosedIt) {
  struct Case { const char* button; win::INT_PTR result; } cases[] = {{"btn_ok", 1}, {"btn_cancel", 2}};
  for (auto& c : cases) {
    SHostDialog dlg("LAYOUT:XML_KIT_DIALOG");
    // Queued before DoModal, whose own loop runs it. The lambda holds dlg and c by reference,
    // which is sound because both outlive the DoModal call.
    driver.RunLater([&] { driver.Click(dlg.FindChildByName(c.button)); });
    EXPECT_EQ(dlg.DoModal(), c.result) << c.button;
    EXPECT_EQ(dlg.GetHwnd(), nullptr) << "the window is gone after the loop";
  }
}

// A dialog run over a child window (the chart inside the main window) opens centred over the
// top-level window that owns it, not over the child's strip of it.
TEST_F(HostTest, AModalDialogOverAChildWindowOpensCentredOverItsTopLevelWindow) {
  SHostWnd main(R"(<SOUI size="1440,840"><root/></SOUI>)");
  ASSERT_NE(main.Create(nullptr, win::WS_POPUP, 0, 240, 100), nullptr);
  main.ShowWindow(win::SW_SHOW);
  // The child covers 580,160 to 1380,400 on the screen. Centring over it would put the dialog's
  // corner at 500,-60, clearly apart from the 480,180 expected for the main window.
  const win::HWND chart = win::CreateWindowEx(0, "Chart", "", win::WS_CHILD | win::WS_VISIBLE, 340, 60, 800, 240,
                                              main.GetHwnd());
  ASSERT_NE(chart, nullptr);
  SHostDialog dlg(R"(<SOUI size="960,680"><root><button name="ok" id="1" pos="0,0,20,20"/></root></SOUI>)");
  win::RECT opened{};
  driver.RunLater([&] {
    // The rectangle has to be read while the loop is running, because the dialog's window no
    // longer exists once DoModal returns.
    win::GetWindowRect(dlg.GetHwnd(), &opened);
    dlg.EndDialog(win::IDOK);
  });
  dlg.DoModal(chart);
  // The main window's centre is 960,520; less half of 960 by 680 this gives 480,180.
  EXPECT_EQ(opened, (win::RECT{480, 180, 1440, 860}));
  main.DestroyWindow();
}

TEST_F(HostTest, ModalDialogEndsWithOwnIdAndOnEscapeOrClose) {
  {
    SHostDialog dlg("LAYOUT:XML_KIT_DIALOG");
    // The handler is attached before the loop starts and ends the dialog with a value of its own
    // choosing, which DoModal hands back.
    dlg.OnCommandId(7, [&] { dlg.EndDialog(7); });
    driver.RunLater([&] { driver.Click(dlg.FindChildByName("btn_custom")); });
    EXPECT_EQ(dlg.DoModal(), 7);
  }
  {
    SHostDialog dlg("LAYOUT:XML_KIT_DIALOG");
    driver.RunLater([&] { driver.Key(dlg, win::VK_ESCAPE); });
    EXPECT_EQ(dlg.DoModal(), win::IDCANCEL);
  }
  {
    SHostDialog dlg("LAYOUT:XML_KIT_DIALOG");
    // Posted rather than sent, so the close request arrives through the dialog's message queue; it
    // must end the loop with the same result as Escape.
    driver.RunLater([&] { win::PostMessage(dlg.GetHwnd(), win::WM_CLOSE, 0, 0); });
    EXPECT_EQ(dlg.DoModal(), win::IDCANCEL);
  }
}

// A filter on the dialog's own loop sees the dialog's messages; one that swallows Enter keeps
// a focused button from being pressed by it.
class SwallowEnter : public IMessageFilter {
 public:
  win::BOOL PreTranslateMessage(win::MSG* msg) override {
    // Both halves of the key stroke are taken, so no lone key-up gets through to the focused
    // button. Returning TRUE ends the message's handling here.
    if ((msg->message == win::WM_KEYDOWN || msg->message == win::WM_KEYUP) && msg->wParam == win::VK_RETURN) {
      ++swallowed;
      return win::TRUE;
    }
    return win::FALSE;
  }
  int swallowed = 0;
};

TEST_F(HostTest, ModalLoopRunsTheDialogsFilters) {
  SHostDialog dlg("LAYOUT:XML_KIT_DIALOG");
  SwallowEnter filter;
  dlg.GetMsgLoop()->AddMessageFilter(&filter);
  driver.RunLater([&] {
    // Cancel gets the focus so that a leak shows in the result: if Enter pressed it, DoModal would
    // return 2 instead of the 1 that comes from the later click on btn_ok.
    dlg.FindChildByName("btn_cancel")->SetFocus();
    driver.Key(dlg, win::VK_RETURN);
    driver.Click(dlg.FindChildByName("btn_ok"));  // input keeps its order: after the keys
  });
  EXPECT_EQ(dlg.DoModal(), 1);
  EXPECT_EQ(filter.swallowed, 2) << "key down and key up both went through the filter";
  // The loop holds a plain pointer, and filter, declared after dlg, is destroyed before it, so it
  // must be taken out first.
  dlg.GetMsgLoop()->RemoveMessageFilter(&filter);
}

TEST_F(HostTest, ElementTimersRunOnTheDrivenClockAndStopWithTheElement) {
  SHostWnd host(R"(<SOUI size="100,100"><root><window name="w"/></root></SOUI>)");
  ASSERT_NE(driver.Open(host), nullptr);
  struct Ticker : SWindow {
    int ticks = 0;
    void OnTimer(unsigned id) override {
      // Counts only the id set below, so a timer with another id could not disturb the numbers.
      if (id == 5) ++ticks;
    }
  };
  auto* t = new Ticker();
  host.GetRoot()->InsertChild(t);
  // Set only after the element is in the host's tree. With a period of 100 ms, the totals of 50,
  // 110 and 210 ms give 0, 1 and 2 ticks.
  ASSERT_TRUE(t->SetTimer(5, 100));
  driver.Advance(50ms);
  EXPECT_EQ(t->ticks, 0);
  driver.Advance(60ms);
  EXPECT_EQ(t->ticks, 1);
  driver.Advance(100ms);
  EXPECT_EQ(t->ticks, 2);
  // Destroys the element, so t must not be touched from here on.
  host.GetRoot()->DestroyChild(t);
  driver.Advance(500ms);  // would touch freed memory if the timer survived its element
  host.DestroyWindow();
}

TEST_F(HostTest, TabMovesFocusAndCheckBoxTogglesWithState) {
  SHostWnd host(R"(<SOUI size="200,100"><root layout="vbox">
      <check name="c1" height="20" focusable="1">one</check>
      <check name="c2" height="20" focusable="1">two</check></root></SOUI>)");
  ASSERT_NE(driver.Open(host), nullptr);
  auto* c1 = host.FindChildByName2<SCheckBox>("c1");
  auto* c2 = host.FindChildByName2<SCheckBox>("c2");
  int changes = 0;
  // Only c1 is watched. Its two clicks give the 2 changes expected at the end; the toggle of c2 by
  // the space bar is not counted.
  c1->SubscribeEvent(EVT_STATECHANGED, [&](EventArgs*) { return ++changes, true; });
  driver.Click(c1);
  EXPECT_TRUE(c1->IsChecked());
  // Tab moves on from the focused element, so the click's second effect, giving c1 the focus, is a
  // precondition of the next step.
  EXPECT_EQ(host.GetFocus(), c1);
  driver.Key(host, win::VK_TAB);
  EXPECT_EQ(host.GetFocus(), c2);
  driver.Key(host, win::VK_SPACE);
  EXPECT_TRUE(c2->IsChecked());
  driver.Click(c1);
  EXPECT_FALSE(c1->IsChecked());
  EXPECT_EQ(changes, 2);
  host.DestroyWindow();
}

TEST_F(HostTest, RadiosOfOneParentExcludeEachOther) {
  // r1 and r2 name no group and exclude each other as children of one parent; r3 has the same
  // parent but a group of its own.
  SHostWnd host(R"(<SOUI size="300,100"><root layout="hbox">
      <radio name="r1" width="80" checked="1">a</radio><radio name="r2" width="80">b</radio>
      <radio name="r3" width="80" group="other">c</radio></root></SOUI>)");
  ASSERT_NE(driver.Open(host), nullptr);
  driver.Click(host.FindChildByName("r2"));
  EXPECT_FALSE(host.FindChildByName("r1")->IsChecked());
  EXPECT_TRUE(host.FindChildByName("r2")->IsChecked());
  driver.Click(host.FindChildByName("r3"));
  EXPECT_TRUE(host.FindChildByName("r2")->IsChecked()) << "another group is not touched";
  host.DestroyWindow();
}

TEST_F(HostTest, ANamedGroupIsOneChoiceWhateverParentsItsRadiosHave) {
  // As the order windows lay out paying from margin or with vouchers: each radio on a row of its own.
  SHostWnd host(R"(<SOUI size="300,120"><root layout="vbox">
      <radio name="margin" group="pay" height="24" checked="1">a</radio>
      <window layout="hbox" height="24"><radio name="wallet" group="pay" width="80">b</radio>
        <radio name="loose" width="80" checked="1">c</radio></window>
      <window layout="hbox" height="24"><radio name="other" group="side" width="80" checked="1">d</radio></window>
    </root></SOUI>)");
  ASSERT_NE(driver.Open(host), nullptr);
  auto* margin = dynamic_cast<SRadioBox*>(host.FindChildByName("margin"));
  auto* wallet = dynamic_cast<SRadioBox*>(host.FindChildByName("wallet"));
  ASSERT_TRUE(margin && wallet);
  driver.Click(wallet);
  EXPECT_FALSE(margin->IsChecked()) << "both choices of one group are checked";
  // Either member of the group can be asked which one is checked, including the one that has just
  // lost its mark.
  EXPECT_EQ(margin->GetGroupChecked(), wallet);
  driver.Click(margin);
  EXPECT_FALSE(wallet->IsChecked()) << "both choices of one group are checked";
  EXPECT_EQ(wallet->GetGroupChecked(), margin);
  EXPECT_TRUE(host.FindChildByName("loose")->IsChecked()) << "an unnamed radio beside it was unchecked";
  EXPECT_TRUE(host.FindChildByName("other")->IsChecked()) << "another group was unchecked";
  host.DestroyWindow();
}

// A pop-up that deletes itself on its final message, closed from its own button's handler.
class SelfDeleting : public SHostWnd {
 public:
  explicit SelfDeleting(bool* gone) : SHostWnd("LAYOUT:XML_KIT_DIALOG"), m_gone(gone) {
    // DestroyWindow leads to OnFinalMessage and so to the delete while this handler is still on
    // the call stack. Neither the handler nor its callers may use the object afterwards.
    OnCommand("btn_custom", [this] { DestroyWindow(); });
  }
  // Objects of this class must come from new. The flag is written before the delete because m_gone
  // is a member; the bool it points to belongs to the test and outlives the window.
  void OnFinalMessage(win::HWND) override {
    *m_gone = true;
    delete this;
  }

 private:
  bool* m_gone;
};

TEST_F(HostTest, WindowMayDestroyAndDeleteItselfFromAClickHandler) {
  bool gone = false;
  auto* wnd = new SelfDeleting(&gone);
  ASSERT_NE(driver.Open(*wnd), nullptr);
  driver.Click(wnd->FindChildByName("btn_custom"));  // ASan reports any use after the delete
  // wnd is dangling by now, so the outcome can be read only through the test's own flag.
  EXPECT_TRUE(gone);
}

// Writes each call it cares about as a line of text into a log owned by the factory, which lets
// the test compare the whole sequence at once. Returning FALSE from PreTranslateMessage leaves
// messages to their normal handling.
class RecordingTip : public IToolTip {
 public:
  explicit RecordingTip(std::vector<std::string>* log) : m_log(log) {}
  win::BOOL PreTranslateMessage(win::MSG*) override { return win::FALSE; }
  void UpdateTip(const TIPID&, const CRect& rc, const std::wstring& text, int scale) override {
    m_log->push_back("update " + WToUtf8(text) + " " + std::to_string(rc.Width()) + " " + std::to_string(scale));
  }
  void ClearTip() override { m_log->push_back("clear"); }
  void RelayEvent(const win::MSG* msg) override {
    if (msg->message == win::WM_LBUTTONDOWN) m_log->push_back("press");
  }

 private:
  std::vector<std::string>* m_log;
};

class RecordingFactory : public IToolTipFactory {
 public:
  // Tips from this factory share one log, which outlives them because they are deleted through
  // DestroyToolTip.
  IToolTip* CreateToolTip(win::HWND) override {
    ++made;
    return new RecordingTip(&log);
  }
  void DestroyToolTip(IToolTip* tip) override {
    ++destroyed;
    delete tip;
  }
  std::vector<std::string> log;
  int made = 0, destroyed = 0;
};

TEST_F(HostTest, ProgramTooltipsComeFromTheFactory) {
  auto factory = std::make_shared<RecordingFactory>();
  SApplication::Get().SetToolTipFactory(factory);
  {
    SHostWnd host(R"(<SOUI size="200,100"><root><button name="b" pos="0,0,100,30" tip="hello">x</button>
        <window name="plain" pos="0,50,100,80"/></root></SOUI>)");
    ASSERT_NE(driver.Open(host), nullptr);
    EXPECT_EQ(factory->made, 1);
    driver.Click(host.FindChildByName("b"));
    driver.MoveTo(host.FindChildByName("plain"));
    // Clicking first brings the pointer onto "b", giving the update with the rectangle's width of
    // 100 and the scale of 100, then the press. Moving on to an element without a tip clears it.
    EXPECT_EQ(factory->log, (std::vector<std::string>{"update hello 100 100", "press", "clear"}));
    host.DestroyWindow();
  }
  EXPECT_EQ(factory->destroyed, 1);
  // The factory is an application-wide setting, so it is taken out again at the end.
  SApplication::Get().SetToolTipFactory(nullptr);
}

TEST_F(HostTest, TooltipShowsAfterHoverDelay) {
  ASSERT_TRUE(SApplication::Get().SetLanguage("en"));
  SHostWnd host(R"(<SOUI size="200,100"><root><button name="b" pos="0,0,100,30" tip="1_1">x</button></root></SOUI>)");
  ASSERT_NE(driver.Open(host), nullptr);
  driver.MoveTo(host.FindChildByName("b"));
  // Hovering alone must not show the tip; it has to be there 600 ms later and gone again after a
  // further 6000 ms.
  EXPECT_TRUE(host.GetShownTip().empty());
  driver.Advance(600ms);
  // The layout gives the key 1_1 as the tip, and the language selected above turns it into this
  // text.
  EXPECT_EQ(host.GetShownTip(), L"OK") << "tips are translated";
  driver.Advance(6000ms);
  EXPECT_TRUE(host.GetShownTip().empty());
  host.DestroyWindow();
}

}  // namespace
}  // namespace kit

namespace kit {
namespace {

TEST(Timeline, FramesEveryTenMillisecondsWhileHandlersAreRegistered) {
  TestDriver driver;
  struct Counter : ITimelineHandler {
    int frames = 0;
    bool stopAt3 = false;
    void OnNextFrame() override {
      ++frames;
      // Leaves the timeline in the middle of its own callback, so the walk over the handlers has
      // to cope with an entry that disappears.
      if (stopAt3 && frames == 3) STimeline::Get().UnregisterHandler(this);
    }
  } a, b;
  b.stopAt3 = true;
  ASSERT_TRUE(STimeline::Get().RegisterHandler(&a));
  ASSERT_TRUE(STimeline::Get().RegisterHandler(&b));
  // A handler can be registered only once; the refused second attempt must not double its frames,
  // as the count of 5 below confirms.
  EXPECT_FALSE(STimeline::Get().RegisterHandler(&a));
  // Five separate steps of 10 ms give one frame each: a sees 5, while b drops out during its
  // third.
  for (int i = 0; i < 5; ++i) driver.Advance(std::chrono::milliseconds(10));
  EXPECT_EQ(a.frames, 5);
  EXPECT_EQ(b.frames, 3) << "a handler may leave from its own frame";
  EXPECT_TRUE(STimeline::Get().UnregisterHandler(&a));
  driver.Advance(std::chrono::milliseconds(50));
  EXPECT_EQ(a.frames, 5);
  // Both handlers are locals, so the singleton must hold neither of them when the test returns.
  EXPECT_EQ(STimeline::Get().Count(), 0u);
}

}  // namespace
}  // namespace kit
