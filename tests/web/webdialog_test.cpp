/*
 * Opens web dialogs on a headless page and checks which addresses they load, when they close and
 * when the loading cover goes. Listed dialogs come from ShowWebDialog, are found again by address
 * and are counted by OpenWebDialogCount; the one shared dialog comes from ShowSharedWebDialog, is
 * left out of the count and is filled or hidden through ShowPage. A page's answers arrive as the
 * driver pumps, so the tests act, pump and then look. A listed dialog is deleted with its window,
 * so its pointer must not be used once a close may have gone through.
 */
#include <functional>
#include <string>
#include <vector>

#include "WebTestEnv.h"
#include "platform/kit/Text.h"
#include "web/CDlgWebView.h"
#include "web/SMBWebView.h"

namespace web::test {
namespace {

constexpr const char* kHelp = "https://www.dravik.example/help";

class WebDialogTest : public WebTest {
 protected:
  // Dialogs outlive the test body, so they are destroyed here, before the base fixture takes down
  // what it set up.
  void TearDown() override {
    DestroyWebDialogs();
    WebTest::TearDown();
  }
  // Goes from the dialog to its web control, and from the control's engine handle to the headless
  // view. It follows dlg without a check, so dlg must not be null.
  static HeadlessWebView* PageOf(CDlgWebView* dlg) { return Page(dlg->GetWebView()->GetWebViewHandle()); }
};

TEST_F(WebDialogTest, ABrokerPageGetsThemeAndCommonQueryOnce) {
  CDlgWebView* dlg = ShowWebDialog(L"Help", kit::Utf8ToW(kHelp));
  ASSERT_NE(dlg, nullptr);
  driver->PumpUntilIdle();
  EXPECT_TRUE(win::IsWindowVisible(dlg->GetHwnd()));
  // The whole list is compared, so a second request fails here as well as a wrong query. A listed
  // dialog puts the theme before the common query; the shared one puts it last.
  EXPECT_EQ(PageOf(dlg)->Loads(),
            std::vector<std::string>{"https://www.dravik.example/help?theme=1&language=en-US&tradeToken=T0K&uuid=U1&v=1.1.2"});
  EXPECT_EQ(dlg->FindChildByName("msgCaption")->GetWindowText(), L"Help");
}

TEST_F(WebDialogTest, PagesOfOtherHostsOrPlainHttpNeverGetTheToken) {
  // Each address breaks one condition: the first has the broker's host but plain http, the second
  // has https but another host.
  for (const char* url : {"http://www.dravik.example/protect", "https://partner.example/promo"}) {
    CDlgWebView* dlg = ShowWebDialog(L"", kit::Utf8ToW(url));
    ASSERT_NE(dlg, nullptr);
    const std::string loaded = PageOf(dlg)->Loads().back();
    EXPECT_EQ(loaded.find("tradeToken"), std::string::npos) << loaded;
    EXPECT_EQ(loaded.find("uuid="), std::string::npos) << loaded;
    EXPECT_NE(loaded.find("language=en-US"), std::string::npos) << loaded;
  }
}

TEST_F(WebDialogTest, TheSameAddressReloadsTheOpenDialog) {
  CDlgWebView* first = ShowWebDialog(L"Help", kit::Utf8ToW(kHelp));
  // The title differs and the address does not, which shows that the address alone finds the open
  // dialog.
  CDlgWebView* second = ShowWebDialog(L"Other", kit::Utf8ToW(kHelp));
  EXPECT_EQ(first, second);
  EXPECT_EQ(OpenWebDialogCount(), 1u);
  EXPECT_EQ(PageOf(first)->Reloads(), 1);
  EXPECT_EQ(PageOf(first)->Loads().size(), 1u);
}

// The server draws a page in the theme its address names: a switch of theme asks every open
// page again in the new one, the page as it was asked for, and the address still finds its dialog.
TEST_F(WebDialogTest, ASwitchOfThemeAsksEveryOpenPageAgainInTheNewTheme) {
  CDlgWebView* listed = ShowWebDialog(L"Help", kit::Utf8ToW(kHelp));
  CDlgWebView* shared = ShowSharedWebDialog();
  shared->ShowPage(true, L"1_21", L"https://www.dravik.example/notice?id=7", true, true);
  driver->PumpUntilIdle();
  // The pages were opened with theme=1, so starting with theme=0 makes each pass a change.
  for (const char* param : {"theme=0", "theme=1"}) {
    SCOPED_TRACE(param);
    // Set before the notification, because the pages' new addresses are built from it.
    theme = param;
    kit::SApplication::Get().NotifyThemeChanged();
    driver->PumpUntilIdle();
    EXPECT_EQ(PageOf(listed)->Loads().back(),
              std::string("https://www.dravik.example/help?") + param + "&language=en-US&tradeToken=T0K&uuid=U1&v=1.1.2");
    EXPECT_EQ(PageOf(shared)->Loads().back(),
              std::string("https://www.dravik.example/notice?id=7&language=en-US&tradeToken=T0K&uuid=U1&v=1.1.2&") + param);
    // The dialog is looked up by the address as the caller gave it, with no theme in it, so the
    // lookup still works after the loaded address has changed.
    EXPECT_EQ(ShowWebDialog(L"Help", kit::Utf8ToW(kHelp)), listed) << "the same page opened a second dialog";
    EXPECT_EQ(OpenWebDialogCount(), 1u);
  }
  // Nothing changed: nothing is asked again; a hidden blank page stays blank.
  const size_t loads = PageOf(listed)->Loads().size();
  kit::SApplication::Get().NotifyThemeChanged();
  EXPECT_EQ(PageOf(listed)->Loads().size(), loads);
  shared->ShowPage(false, L"", L"", false, false);
  theme = "theme=0";
  kit::SApplication::Get().NotifyThemeChanged();
  driver->PumpUntilIdle();
  // Still carries theme=1 after the switch to theme=0, which shows that the blank page was not
  // asked again.
  EXPECT_EQ(PageOf(shared)->Loads().back(), "about:blank?theme=1");
}

TEST_F(WebDialogTest, TheCloseButtonAsksThePage) {
  struct Case {
    const char* name;
    std::optional<std::string> finish;  // what js_winFinish returns
    bool closes;
  } cases[] = {
      {"nothing", std::nullopt, true},
      {"close 1 keeps", R"({"data":{"close":1}})", false},
      {"close text 0", R"({"data":{"close":"0"}})", true},
      {"close true keeps", R"({"data":{"close":true}})", false},
      {"no close member", R"({"data":{}})", true},
  };
  for (const Case& c : cases) {
    // The case name in the path gives each case its own address, and so a new dialog instead of a
    // reload of an earlier one.
    CDlgWebView* dlg = ShowWebDialog(L"", kit::Utf8ToW(std::string(kHelp) + "/" + c.name));
    ASSERT_NE(dlg, nullptr);
    PageOf(dlg)->SetScriptResponder([&](const std::string& s) -> std::optional<std::string> {
      EXPECT_EQ(s, "return window.js_winFinish();");
      return c.finish;
    });
    driver->Click(dlg->FindChildByName("bt_hide"));
    driver->PumpUntilIdle();
    EXPECT_EQ(OpenWebDialogCount(), c.closes ? 0u : 1u) << c.name;
    CloseAllWebDialogs();
  }
}

// The page answers a close later. Asked for again before that (the same address opened within
// the same second, the shared dialog filled again), it is shown: the answer to the close asked
// before neither destroys nor hides it. A close asked after that still closes.
TEST_F(WebDialogTest, APageAskedForAgainWhileItsCloseIsAskedStaysShown) {
  const std::wstring url = kit::Utf8ToW(std::string(kHelp) + "/again");
  const std::wstring notice = L"https://www.dravik.example/notice";
  struct Case {
    const char* name;
    std::function<CDlgWebView*()> show;
    std::function<void(CDlgWebView*)> close;
    // Whether OpenWebDialogCount includes the dialog: the count is 1 while a listed one is open
    // and stays 0 for the shared one.
    bool listed;
  } cases[] = {
      // Its command, as a click sends it: the driver's click would let the answer come at once.
      {"close button, listed", [&] { return ShowWebDialog(L"", url); },
       [](CDlgWebView* d) { d->FindChildByName("bt_hide")->FireCommand(); }, true},
      // A close from the desktop, as for a window another program destroyed.
      {"desktop's close, listed", [&] { return ShowWebDialog(L"", url); },
       [](CDlgWebView* d) { win::SendMessage(d->GetHwnd(), win::WM_CLOSE, 0, 0); }, true},
      {"desktop's close, shared",
       [&] {
         CDlgWebView* shared = ShowSharedWebDialog();
         shared->ShowPage(true, L"", notice, true, true);
         return shared;
       },
       [](CDlgWebView* d) { win::SendMessage(d->GetHwnd(), win::WM_CLOSE, 0, 0); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDlgWebView* dlg = c.show();
    ASSERT_NE(dlg, nullptr);
    const win::HWND hwnd = dlg->GetHwnd();  // a listed dialog is deleted with its window
    driver->PumpUntilIdle();
    c.close(dlg);  // js_winFinish answers nothing: the page lets it close
    // Shown again before any pump, while the answer to the first close is still outstanding.
    ASSERT_EQ(c.show(), dlg);
    driver->PumpUntilIdle();
    EXPECT_EQ(OpenWebDialogCount(), c.listed ? 1u : 0u);
    // The handle is checked before dlg is used again, since dlg would point to a deleted object if
    // the window had gone.
    if (!win::IsWindow(hwnd)) {
      ADD_FAILURE() << "the page asked for again was closed";
      continue;
    }
    EXPECT_TRUE(win::IsWindowVisible(hwnd)) << "the page asked for again was hidden";
    c.close(dlg);
    driver->PumpUntilIdle();
    EXPECT_EQ(OpenWebDialogCount(), 0u);
    // Covers both outcomes of a close: a listed dialog's window no longer exists, while the shared
    // one's may exist but must be hidden.
    EXPECT_FALSE(win::IsWindow(hwnd) && win::IsWindowVisible(hwnd));
  }
}

TEST_F(WebDialogTest, OnlyAnExplicitCloseQueryClosesTheDialog) {
  CDlgWebView* dlg = ShowWebDialog(L"", kit::Utf8ToW(kHelp));
  HeadlessWebView* page = PageOf(dlg);
  // None of these holds a close value of 0: the first has no close member, the second does not
  // parse and the third says 2.
  for (const char* query : {R"({"type":"openNewTab","data":{"url":"https://x"}})", "not json", R"({"data":{"close":2}})"}) {
    page->SendQuery(0, query);
    driver->PumpUntilIdle();
    EXPECT_EQ(OpenWebDialogCount(), 1u) << "closed by " << query;
  }
  page->SendQuery(-1, "");
  driver->PumpUntilIdle();
  EXPECT_EQ(OpenWebDialogCount(), 1u) << "a page query with a negative number closed the dialog";
  page->SendQuery(0, R"({"data":{"close":0}})");
  driver->PumpUntilIdle();
  EXPECT_EQ(OpenWebDialogCount(), 0u);
}

TEST_F(WebDialogTest, InAppLinksGoToTheMainWindow) {
  CDlgWebView* dlg = ShowWebDialog(L"", kit::Utf8ToW(kHelp));
  HeadlessWebView* page = PageOf(dlg);
  // An ordinary https move first gives the page an address to keep, so the GetUrl check below
  // shows that the refused link left it there.
  page->Navigate("https://www.dravik.example/next");
  EXPECT_FALSE(page->Navigate("zerkit://mission"));
  driver->PumpUntilIdle();
  EXPECT_EQ(Links(), std::vector<std::string>{"mission"});
  EXPECT_EQ(posted.back().lp, reinterpret_cast<win::LPARAM>(dlg));
  EXPECT_EQ(page->GetUrl(), "https://www.dravik.example/next");
  EXPECT_EQ(win::SendMessage(dlg->GetHwnd(), WM_QUERY_TAKES_KEYS, 1, 1), 1);
}

TEST_F(WebDialogTest, TheLoadingCoverGoesWhenThePageIsReadyOrAfterEightSeconds) {
  CDlgWebView* dlg = ShowWebDialog(L"", kit::Utf8ToW(kHelp));
  EXPECT_TRUE(dlg->IsLoadingShown());
  driver->PumpUntilIdle();  // the page reports ready
  EXPECT_FALSE(dlg->IsLoadingShown());

  CDlgWebView* shared = ShowSharedWebDialog();
  EXPECT_FALSE(win::IsWindowVisible(shared->GetHwnd()));
  shared->ShowPage(true, L"1_21", kit::Utf8ToW("https://www.dravik.example/notice"), true, true);
  EXPECT_TRUE(win::IsWindowVisible(shared->GetHwnd()));
  EXPECT_TRUE(shared->IsLoadingShown());
  driver->PumpUntilIdle();
  EXPECT_TRUE(shared->IsLoadingShown()) << "the shared dialog waits for its timer";
  // 7900 ms is just short of eight seconds; the next 200 ms bring the total to 8100 and past the
  // timer.
  driver->Advance(std::chrono::milliseconds(7900));
  EXPECT_TRUE(shared->IsLoadingShown());
  driver->Advance(std::chrono::milliseconds(200));
  EXPECT_FALSE(shared->IsLoadingShown());
  // The same page again is not requested twice.
  const size_t loads = PageOf(shared)->Loads().size();
  shared->ShowPage(true, L"", kit::Utf8ToW("https://www.dravik.example/notice"), false, true);
  EXPECT_EQ(PageOf(shared)->Loads().size(), loads);
}

TEST_F(WebDialogTest, SignOutClosesListedDialogsAndTheSharedOneStaysHidden) {
  ShowWebDialog(L"", L"https://www.dravik.example/a");
  ShowWebDialog(L"", L"https://www.dravik.example/b");
  CDlgWebView* shared = ShowSharedWebDialog();
  const win::HWND sharedWnd = shared->GetHwnd();
  shared->ShowPage(true, L"", L"https://www.dravik.example/c", true, true);
  // Two and not three, because the shared dialog is shown but not counted.
  ASSERT_EQ(OpenWebDialogCount(), 2u);
  CloseAllWebDialogs();
  // The shared dialog is hidden by its own call and its window is kept: the last check finds the
  // same handle again.
  shared->ShowPage(false, L"", L"", false, false);
  driver->PumpUntilIdle();
  EXPECT_EQ(OpenWebDialogCount(), 0u);
  EXPECT_FALSE(win::IsWindowVisible(sharedWnd));
  EXPECT_EQ(ShowSharedWebDialog()->GetHwnd(), sharedWnd) << "the shared dialog was made anew";
}

}  // namespace
}  // namespace web::test
