/*
 * Runs message boxes in their real modal loop and checks button pages, captions, returned ids,
 * keys and message filtering. DoModal blocks, so each test queues its steps with RunLater first;
 * they run inside the loop, inspect the box and have to close it so that DoModal returns. What is
 * needed afterwards is carried out through locals captured by reference.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "CtrlsTestEnv.h"
#include "base/AppServices.h"
#include "ctrls/XMsgBox.h"
#include "net/XHttpClient.h"
#include "platform/kit/TestDriver.h"
#include "platform/kit/controls/STabCtrl.h"
#include "platform/win/Window.h"

using namespace kit;

namespace {

class MsgBoxTest : public ::testing::Test {
 protected:
  void SetUp() override { ctrls_test::FreshApp(); }
  TestDriver driver;
};

// One row of the button test. The pressed id is also the value DoModal must return.
struct ButtonCase {
  const char* name;
  int buttonSet;
  // Passed to SetButtonText in this order. A lone OK takes text1; beside a second button, text1
  // names the declining one (Cancel, No) and text2 the accepting one (OK, Yes, Retry). An empty
  // text1 leaves OK with the layout's caption.
  std::wstring text1, text2;
  int page;                    // page of "btnSwitch" shown
  int pressId;                 // button the user presses
  std::wstring expectPressed;  // caption of that button
};

TEST_F(MsgBoxTest, ButtonSetsShowTheirPageTextsAndReturnThePressedId) {
  const ButtonCase cases[] = {
      {"ok keeps the layout's caption", XMsgBox::kOk, L"", L"", 0, win::IDOK, L"OK"},
      {"ok takes the first text", XMsgBox::kOk, L"Got it", L"ignored", 0, win::IDOK, L"Got it"},
      {"ok-cancel: first text on cancel", XMsgBox::kOkCancel, L"Keep", L"Close all", 1, win::IDCANCEL, L"Keep"},
      {"ok-cancel: second text on ok", XMsgBox::kOkCancel, L"Keep", L"Close all", 1, win::IDOK, L"Close all"},
      {"yes-no: second text on yes", XMsgBox::kYesNo, L"Stay", L"Sign out", 2, win::IDYES, L"Sign out"},
      {"yes-no: first text on no", XMsgBox::kYesNo, L"Stay", L"Sign out", 2, win::IDNO, L"Stay"},
      {"retry-cancel", XMsgBox::kRetryCancel, L"", L"Try again", 3, win::IDRETRY, L"Try again"},
      {"unknown set acts as ok", 3, L"", L"", 0, win::IDOK, L"OK"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    XMsgBox box(L"Dravik", L"Close position", L"Close 1 lot of XAUUSD?", "skin_icon_info", c.buttonSet);
    box.SetButtonText(c.text1, c.text2);
    std::wstring shownCaption;
    // -1 is no page index, so the check after DoModal fails if the queued code never got as far as
    // reading the page.
    int shownPage = -1;
    driver.RunLater([&] {
      auto* tabs = box.FindChildByName2<STabCtrl>("btnSwitch");
      ASSERT_NE(tabs, nullptr);
      shownPage = tabs->GetCurSel();
      // The search is limited to the shown page because ids repeat: IDOK stands on page 0 and on
      // page 1, and a search of the whole box could find the hidden one.
      SWindow* button = tabs->GetPage(tabs->GetCurSel())->FindChildByID(c.pressId);
      ASSERT_NE(button, nullptr) << "no button " << c.pressId << " on the shown page";
      shownCaption = button->GetWindowText();
      driver.Click(button);
    });
    EXPECT_EQ(box.DoModal(), c.pressId);
    EXPECT_EQ(shownPage, c.page);
    EXPECT_EQ(shownCaption, c.expectPressed);
  }
}

TEST_F(MsgBoxTest, EmptyTitleAndIconAreHiddenAndTextsAreApplied) {
  // With the last argument true the content is expected to be centred, which is checked through
  // its align attribute.
  XMsgBox box(L"Notice", L"", L"The market is closed.", "", XMsgBox::kOk, true);
  driver.RunLater([&] {
    EXPECT_FALSE(box.FindChildByName("msgTitle")->IsVisible());
    EXPECT_FALSE(box.FindChildByName("msgicon")->IsVisible());
    EXPECT_EQ(box.FindChildByName("msgCaption")->GetWindowText(), L"Notice");
    SWindow* content = box.FindChildByName("msgContent");
    EXPECT_EQ(content->GetWindowText(), L"The market is closed.");
    EXPECT_EQ(content->GetAttribute("align"), "center");
    // The texts of an open box can be replaced, and the elements must show them at once, with no
    // pumping in between.
    box.SetMessage(L"Closed", L"Trading resumes at 01:00.");
    EXPECT_EQ(box.FindChildByName("msgTitle")->GetWindowText(), L"Closed");
    EXPECT_EQ(content->GetWindowText(), L"Trading resumes at 01:00.");
    box.EndDialog(win::IDOK);
  });
  EXPECT_EQ(box.DoModal(), win::IDOK);
}

TEST_F(MsgBoxTest, EnterDoesNothingAndEscapeIsLeftToTheKit) {
  XMsgBox box(L"", L"Delete alert", L"", "", XMsgBox::kYesNo);
  std::atomic<bool> stillOpen{false};
  driver.RunLater([&] {
    driver.Key(box, win::VK_RETURN);
    // Waiting for idle lets Enter take its full effect first, so a loop that still runs proves the
    // key was ignored. Escape then ends the box with IDCANCEL, although the set offers Yes and No.
    driver.RunWhenIdle([&] {
      stillOpen = box.IsInModalLoop();
      driver.Key(box, win::VK_ESCAPE);
    });
  });
  EXPECT_EQ(box.DoModal(), win::IDCANCEL);
  EXPECT_TRUE(stillOpen) << "Enter closed the box";
}

TEST_F(MsgBoxTest, ApiReplyArrivingDuringTheModalLoopReachesItsCallback) {
  // A window standing in for the main window: the reply's message is posted to it.
  int mainSaw = 0;
  win::HWND main = win::CreateWindowEx(0, "TestMain", "", 0, 0, 0, 10, 10, nullptr,
                                       [&](win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
                                         if (m == WM_HTTP_RESPONSE) ++mainSaw;
                                         return win::DefWindowProc(h, m, w, l);
                                       });
  AppServices::SetMainHwnd(main);
  // Held until the end of the test, so the request's flag is still alive when the reply arrives.
  auto flag = std::make_shared<nbase::WeakFlag>();
  bool called = false, boxOpenWhenCalled = false;
  XMsgBox box(L"", L"Waiting", L"", "", XMsgBox::kOk);
  driver.RunLater([&] {
    auto& client = XHttpClient::GetInstance();
    auto reply = client.EnqueueRequest(flag, [&](const XResponse&) {
      called = true;
      // Read at the moment of the call, because after DoModal returns the loop is over and this
      // could no longer be told.
      boxOpenWhenCalled = box.IsInModalLoop();
    }, true);
    // Nothing listens on the discard port: the transfer fails at once and the reply is queued.
    client.SendRequest("http://127.0.0.1:9/api/ping", Json::Value(Json::objectValue), reply, 1000,
                      XHttpClient::Retry::kNever);
    // The click waits for idle so that the queued reply is handled while the box is open; an
    // immediate click could end the loop first.
    driver.RunWhenIdle([&] { driver.Click(box.FindChildByID(win::IDOK)); });
  });
  EXPECT_EQ(box.DoModal(), win::IDOK);
  EXPECT_TRUE(called);
  EXPECT_TRUE(boxOpenWhenCalled);
  // Drains the queue, so a reply that got past the dialog would reach the window and be counted
  // before the check.
  driver.PumpUntilIdle();
  EXPECT_EQ(mainSaw, 0) << "the dialog's filter consumes the reply message";
  // Cleared before the window is destroyed, so AppServices does not keep the handle of a dead
  // window.
  AppServices::SetMainHwnd(nullptr);
  win::DestroyWindow(main);
}

}  // namespace
