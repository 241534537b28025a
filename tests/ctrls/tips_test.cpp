/*
 * Checks the short-lived windows shown over the program: stacked tips, the toast, the notice that
 * gathers words about orders, and the tool tips of a host's elements. Tests move time on with
 * driver.Advance, and their expectations add up these steps against each window's lifetime.
 * TipsTest provides the main window from which the tips' and the toast's positions are reckoned.
 * ToolTipTest adds the factory that gives a host its tip, and installs it before a test opens a
 * host.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "CtrlsTestEnv.h"
#include "base/AppServices.h"
#include "ctrls/STipCtrl2.h"
#include "ctrls/XTipsWnd.h"
#include "platform/kit/TestDriver.h"
#include "platform/win/System.h"
#include "platform/win/Window.h"

using namespace kit;
using std::chrono::milliseconds;

namespace {

class TipsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctrls_test::FreshApp();
    main_ = win::CreateWindowEx(0, "TestMain", "", win::WS_POPUP, 200, 100, 1000, 700, nullptr,
                                [](win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) {
                                  return win::DefWindowProc(h, m, w, l);
                                });
    win::ShowWindow(main_, win::SW_SHOW);
    // ShowTipsWnd is given no window, so this handle is where the tips get the main window's place
    // from.
    AppServices::SetMainHwnd(main_);
  }
  // The order matters: the toast and the tips end while the main window still exists, and the
  // handle is taken back from AppServices before the window it names is destroyed. 2100 ms is just
  // over the two seconds a tips window stays.
  void TearDown() override {
    DestroyToast();
    driver.Advance(milliseconds(2100));  // tips windows still open close themselves
    AppServices::SetMainHwnd(nullptr);
    win::DestroyWindow(main_);
  }
  win::RECT ScreenRect(win::HWND h) {
    win::RECT rc;
    win::GetWindowRect(h, &rc);
    return rc;
  }
  TestDriver driver;
  win::HWND main_ = nullptr;
};

TEST_F(TipsTest, TipsStackBelowTheNewestAndStartAgainOnceItHasClosed) {
  ShowTipsWnd("skin_icon_success", L"Order filled", L"Bought 0.10 lot XAUUSD at 2031.45", L"");
  XTipsWnd* first = XTipsWnd::Current();
  ASSERT_NE(first, nullptr);
  win::RECT r1 = ScreenRect(first->GetHwnd());
  EXPECT_EQ(r1.top, 100 + 60);
  // The main window's centre is at 200 + 500 = 700, and 203 is half the tip's width of 406, so the
  // left edge is at 497.
  EXPECT_EQ(r1.left, 200 + 1000 / 2 - 203);
  EXPECT_EQ(r1.right - r1.left, 406);

  // Sets the first tip's end apart from the others': it closes at 2.0 s, while the two shown after
  // this step close at 2.5 s.
  driver.Advance(milliseconds(500));
  ShowTipsWnd("skin_icon_failed", L"Order refused", L"Not enough margin", L"");
  XTipsWnd* second = XTipsWnd::Current();
  win::RECT r2 = ScreenRect(second->GetHwnd());
  EXPECT_EQ(r2.top, r1.bottom + 4);
  EXPECT_EQ(r2.left, r1.left);
  ShowTipsWnd("skin_icon_success", L"Check-in", L"", L"");
  win::RECT r3 = ScreenRect(XTipsWnd::Current()->GetHwnd());
  EXPECT_EQ(r3.top, r2.bottom + 4);

  // The clock now reads 500 + 1600 = 2100 ms, and the next step takes it to 2700 ms, past the end
  // of the second and third tips.
  driver.Advance(milliseconds(1600));  // the first has gone, the others not yet
  EXPECT_NE(XTipsWnd::Current(), nullptr);
  driver.Advance(milliseconds(600));
  EXPECT_EQ(XTipsWnd::Current(), nullptr) << "every tips window closes itself after two seconds";

  ShowTipsWnd("skin_icon_success", L"Again", L"", L"");
  EXPECT_EQ(ScreenRect(XTipsWnd::Current()->GetHwnd()).top, 100 + 60);
}

TEST_F(TipsTest, CreditLineShowsOnlyWithAnAmount) {
  ShowTipsWnd("skin_icon_success", L"Voucher received", L"", L"");
  XTipsWnd* tips = XTipsWnd::Current();
  EXPECT_FALSE(tips->FindChildByName("lb_credit")->IsVisible());
  EXPECT_FALSE(tips->FindChildByName("lb_credit_amt")->IsVisible());
  EXPECT_FALSE(tips->FindChildByName("msgContent")->IsVisible()) << "an empty body is hidden";

  ShowTipsWnd("skin_icon_success", L"Voucher received", L"Use it on your next order", L"$50.00");
  // The first tip is still open, as no time has passed. Current() gives the newest one, so the
  // pointer has to be fetched again.
  tips = XTipsWnd::Current();
  EXPECT_TRUE(tips->FindChildByName("lb_credit")->IsVisible());
  EXPECT_EQ(tips->FindChildByName("lb_credit_amt")->GetWindowText(), L"$50.00");
  EXPECT_EQ(tips->FindChildByName("tips_icon")->GetAttribute("skin"), "skin_icon_success");
}

TEST_F(TipsTest, ToastShowsTheLatestTextForTwoSecondsAfterTheLastCall) {
  ShowToast(main_, L"ignored: no toast yet");
  EXPECT_EQ(GetToast(), nullptr);
  CreateToast();
  ASSERT_NE(GetToast(), nullptr);
  // The handle is kept because GetToast() is null after DestroyToast, and the test still has to
  // ask whether the window exists.
  win::HWND toast = GetToast()->GetHwnd();
  EXPECT_FALSE(win::IsWindowVisible(toast));

  ShowToast(main_, L"Copied");
  EXPECT_TRUE(win::IsWindowVisible(toast));
  driver.Advance(milliseconds(1500));
  ShowToast(main_, L"Added to favourites");
  // This is 3.0 s after the first call but only 1.5 s after the second. The last step of 600 ms
  // makes it 2.1 s after the second, and the toast hides.
  driver.Advance(milliseconds(1500));
  EXPECT_TRUE(win::IsWindowVisible(toast)) << "the second call restarts the two seconds";
  EXPECT_EQ(GetToast()->FindChildByName("text_toast")->GetWindowText(), L"Added to favourites");
  win::RECT rc = ScreenRect(toast), owner = ScreenRect(main_);
  // The pixel of tolerance allows for the halving of odd sizes in whole numbers.
  EXPECT_NEAR((rc.left + rc.right) / 2, (owner.left + owner.right) / 2, 1);
  EXPECT_NEAR((rc.top + rc.bottom) / 2, (owner.top + owner.bottom) / 2, 1);
  driver.Advance(milliseconds(600));
  EXPECT_FALSE(win::IsWindowVisible(toast));
  EXPECT_TRUE(win::IsWindow(toast)) << "the toast is kept for the next one";

  DestroyToast();
  EXPECT_FALSE(win::IsWindow(toast));
  ShowToast(main_, L"gone");
  EXPECT_EQ(GetToast(), nullptr);
}

// Counts the visible tips windows by the class of their host, so the notice about orders counts
// along with the plain tips.
int OpenTipsWindows() {
  int n = 0;
  for (win::HWND h : win::GetTopLevelWindows())
    if (dynamic_cast<XTipsWnd*>(SHostWnd::FromHwnd(h)) && win::IsWindowVisible(h)) ++n;
  return n;
}

// A storm of lost replies re-tells many orders within seconds: the words come into one notice,
// which keeps each order's latest word for four seconds and says how many it holds.
TEST_F(TipsTest, WordsAboutOrdersGatherInOneNoticeThatKeepsEachOrdersLatestWord) {
  ShowOrderWordTips(1, "skin_icon_warn", L"Order outcome in doubt", L"It may be position 11 or 12.");
  XTipsWnd* notice = XTipsWnd::OrderWords();
  ASSERT_NE(notice, nullptr);
  // Both lambdas read the text anew at each call, because the one notice changes its text in place
  // as words come in.
  const auto title = [&] { return notice->FindChildByName("msgTitle")->GetWindowText(); };
  const auto body = [&] { return notice->FindChildByName("msgContent")->GetWindowText(); };
  EXPECT_EQ(title(), L"Order outcome in doubt") << "one order's word reads as a tip of its own";
  EXPECT_EQ(body(), L"It may be position 11 or 12.");
  EXPECT_EQ(ScreenRect(notice->GetHwnd()).top, 100 + 60);
  const int oneHigh = ScreenRect(notice->GetHwnd()).bottom - ScreenRect(notice->GetHwnd()).top;

  driver.Advance(milliseconds(500));
  ShowOrderWordTips(2, "skin_icon_warn", L"Order not carried out", L"");
  driver.Advance(milliseconds(500));
  // Order 1 already has a word, so this replaces it, moves it to the front and starts its four
  // seconds again: it now ends at 5.0 s instead of 4.0 s.
  ShowOrderWordTips(1, "skin_icon_success", L"Order executed", L"EUR/USD @ 1.1");
  EXPECT_EQ(OpenTipsWindows(), 1);
  EXPECT_EQ(XTipsWnd::OrderWords(), notice);
  EXPECT_EQ(title(), L"What became of 2 orders whose replies were lost");
  EXPECT_EQ(body(), L"Order executed: EUR/USD @ 1.1\nOrder not carried out") << "newest first, the earlier word gone";
  EXPECT_EQ(notice->FindChildByName("tips_icon")->GetAttribute("skin"), "skin_icon_warn")
      << "one order went through, another did not";
  EXPECT_GT(ScreenRect(notice->GetHwnd()).bottom - ScreenRect(notice->GetHwnd()).top, oneHigh) << "grows to its lines";

  for (uint64_t order = 3; order <= 7; ++order)
    ShowOrderWordTips(order, "skin_icon_warn", L"Order " + std::to_wstring(order), L"");
  EXPECT_EQ(OpenTipsWindows(), 1) << "seven orders' words came within a second";
  EXPECT_EQ(notice->OrderWordCount(), 7u);
  // Seven words are held but four are listed, newest first. The rest, orders 3, 1 and 2, are only
  // counted: 7 - 4 = 3.
  EXPECT_EQ(body(), L"Order 7\nOrder 6\nOrder 5\nOrder 4\n"
                    L"…and 3 more orders: look at your positions and orders.");

  // Order 2's word came at 0.5 s, the others' last at 1 s: each goes four seconds after it came.
  driver.Advance(milliseconds(3400));
  // The clock reads 1.0 + 3.4 = 4.4 s here, just before order 2's word ends at 0.5 + 4 = 4.5 s.
  // The step after next reaches 5.0 s, when the other six end together.
  EXPECT_EQ(notice->OrderWordCount(), 7u);
  driver.Advance(milliseconds(100));
  ASSERT_EQ(XTipsWnd::OrderWords(), notice);
  EXPECT_EQ(notice->OrderWordCount(), 6u);
  EXPECT_EQ(title(), L"What became of 6 orders whose replies were lost");
  driver.Advance(milliseconds(500));
  EXPECT_EQ(XTipsWnd::OrderWords(), nullptr) << "the notice closes when its last word has had its time";
  EXPECT_EQ(OpenTipsWindows(), 0);
}

class ToolTipTest : public TipsTest {
 protected:
  void SetUp() override {
    TipsTest::SetUp();
    factory_ = std::make_shared<SToolTipFactory>();
    SApplication::Get().SetToolTipFactory(factory_);
  }
  // Undoes SetUp in reverse: the factory is taken out of the application before the base class
  // ends the windows it made.
  void TearDown() override {
    SApplication::Get().SetToolTipFactory(nullptr);
    TipsTest::TearDown();
  }
  // The host passed in is not looked at. The first STipCtrl2 among the top-level windows is
  // returned, which is the right one as long as a test has a single host open.
  static STipCtrl2* TipOf(SHostWnd&) {
    for (win::HWND h : win::GetTopLevelWindows())
      if (auto* tip = dynamic_cast<STipCtrl2*>(SHostWnd::FromHwnd(h))) return tip;
    return nullptr;
  }
  // Takes client coordinates and sends the message straight to the host, so it has been handled
  // when this returns.
  void Move(SHostWnd& host, int x, int y) {
    win::SendMessage(host.GetHwnd(), win::WM_MOUSEMOVE, 0, win::MAKELPARAM(x, y));
  }
  std::shared_ptr<SToolTipFactory> factory_;
};

// In a raw string the \n stays a backslash and an n, so the line break that GetText() returns is
// made from these two characters on the way. The button covers client x 10 to 130 and y 10 to 40:
// the point 20,20 is on it and 300,80 is not.
constexpr const char* kTipHost = R"(<SOUI size="400,100"><root>
  <button name="btn" pos="10,10,@120,@30" tip="Spread\nin points">Spread</button>
</root></SOUI>)";

TEST_F(ToolTipTest, TipShowsAfterTheDelayWithLineBreaksAndHidesOnAClick) {
  SHostWnd host(kTipHost);
  driver.Open(host);
  win::SetWindowPos(host.GetHwnd(), nullptr, 100, 100, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER);
  STipCtrl2* tip = TipOf(host);
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(factory_->Count(), 1u);

  Move(host, 20, 20);  // enters the button: the host tells the tip which element it is
  Move(host, 22, 21);
  EXPECT_FALSE(win::IsWindowVisible(tip->GetHwnd()));
  driver.Advance(milliseconds(60));
  ASSERT_TRUE(win::IsWindowVisible(tip->GetHwnd()));
  EXPECT_EQ(tip->GetText(), L"Spread\nin points");
  win::RECT rc = ScreenRect(tip->GetHwnd());
  EXPECT_EQ(rc.left, 100 + 22);
  // The tip goes to the x of the last move and 18 pixels below its y, here 100 + 21 + 18 = 139.
  EXPECT_EQ(rc.top, 100 + 21 + 18);

  win::SendMessage(host.GetHwnd(), win::WM_LBUTTONDOWN, win::MK_LBUTTON, win::MAKELPARAM(22, 21));
  EXPECT_FALSE(win::IsWindowVisible(tip->GetHwnd()));
  EXPECT_TRUE(tip->GetText().empty()) << "a click forgets the element";
  win::SendMessage(host.GetHwnd(), win::WM_LBUTTONUP, 0, win::MAKELPARAM(22, 21));

  host.DestroyWindow();
  EXPECT_EQ(factory_->Count(), 0u);
}

// The desktop closes the shown tip (another program destroyed its window): it hides and stays
// the host's for the next tip. Destroyed, it left the host and the factory holding it.
TEST_F(ToolTipTest, ATipClosedFromTheDesktopHidesAndShowsTheNextTip) {
  SHostWnd host(kTipHost);
  driver.Open(host);
  STipCtrl2* tip = TipOf(host);
  ASSERT_NE(tip, nullptr);
  Move(host, 20, 20);
  Move(host, 21, 20);
  driver.Advance(milliseconds(60));
  ASSERT_TRUE(win::IsWindowVisible(tip->GetHwnd()));

  const win::HWND tipWnd = tip->GetHwnd();
  win::SendMessage(tipWnd, win::WM_CLOSE, 0, 0);
  // The checks run from left to right, so TipOf(host) is known not to be null before its handle is
  // read. The same handle shows that the tip was kept and not made again.
  ASSERT_TRUE(win::IsWindow(tipWnd) && TipOf(host) && TipOf(host)->GetHwnd() == tipWnd)
      << "the tip's window went with the close";
  EXPECT_FALSE(win::IsWindowVisible(tipWnd));
  Move(host, 300, 80);  // off the button, and back
  Move(host, 20, 20);
  Move(host, 21, 20);
  driver.Advance(milliseconds(60));
  EXPECT_TRUE(win::IsWindowVisible(tip->GetHwnd())) << "no tip after the close";
  host.DestroyWindow();
  EXPECT_EQ(factory_->Count(), 0u);
}

// The kit ends (at the program's quit) with a window still open that deletes itself when
// destroyed, as a torn-off browser tab's does, its tip shown: both end first. Left open, the tip
// was destroyed after the kit's set of hosts had gone, and erased itself from the freed set.
TEST_F(ToolTipTest, AWindowStillOpenWhenTheKitEndsGoesFirstWithItsTip) {
  // Must be made with new, since OnFinalMessage deletes it. The flag belongs to the test, because
  // the object can no longer be asked once it is gone.
  struct SelfDeleting : SHostWnd {
    explicit SelfDeleting(bool* gone) : SHostWnd(kTipHost), gone_(gone) {}
    void OnFinalMessage(win::HWND) override {
      *gone_ = true;
      delete this;
    }
    bool* gone_;
  };
  bool gone = false;
  auto* host = new SelfDeleting(&gone);
  driver.Open(*host);
  STipCtrl2* tip = TipOf(*host);
  ASSERT_NE(tip, nullptr);
  Move(*host, 20, 20);
  Move(*host, 21, 20);
  driver.Advance(milliseconds(60));
  ASSERT_TRUE(win::IsWindowVisible(tip->GetHwnd()));
  // Both handles are read before the reset, as the host and its tip are destroyed by then and
  // their pointers must not be used.
  const win::HWND hostWnd = host->GetHwnd(), tipWnd = tip->GetHwnd();
  factory_.reset();  // the kit holds the factory alone, as in the program
  SApplication::Reset();
  EXPECT_TRUE(gone) << "the window outlived the kit";
  EXPECT_FALSE(win::IsWindow(hostWnd));
  EXPECT_FALSE(win::IsWindow(tipWnd)) << "the tip outlived the kit";
}

TEST_F(ToolTipTest, TipKeepsTenPixelsInsideTheWorkAreasRightEdge) {
  SHostWnd host(kTipHost);
  driver.Open(host);
  STipCtrl2* tip = TipOf(host);
  ASSERT_NE(tip, nullptr);
  const win::RECT work = win::GetWorkArea();
  Move(host, 20, 20);
  Move(host, 21, 20);
  driver.Advance(milliseconds(60));
  ASSERT_TRUE(win::IsWindowVisible(tip->GetHwnd()));
  // The width depends on the text, so the tip is shown once to measure it before the cases are
  // worked out.
  const int width = ScreenRect(tip->GetHwnd()).right - ScreenRect(tip->GetHwnd()).left;

  struct Case {
    const char* name;
    int screenX;  // where the pointer is
    int tipLeft;  // where the tip goes
  };
  // With the pointer at work.right - width + 10 the tip would end 10 pixels past the work area's
  // edge and is still left at the pointer. At + 11 it is moved back to end 10 pixels inside the
  // edge.
  const Case cases[] = {
      {"well inside", work.right - width - 100, work.right - width - 100},
      {"within ten pixels of the edge", work.right - width + 10, work.right - width + 10},
      {"one pixel further", work.right - width + 11, work.right - width - 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Place the host so that the pointer's client x 30 lies at the wanted screen x.
    win::SetWindowPos(host.GetHwnd(), nullptr, c.screenX - 30, 300, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER);
    // The tip is already showing, so it follows this move at once and no delay has to pass. The
    // client point is the same in each case and only the host has moved, so the tip's place must
    // come from the screen position.
    Move(host, 30, 20);
    EXPECT_EQ(ScreenRect(tip->GetHwnd()).left, c.tipLeft);
  }
}

}  // namespace
