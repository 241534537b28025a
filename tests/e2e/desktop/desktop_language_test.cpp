// The interface language on a real desktop: Deutsch chosen in the preferences applies at once,
// and after the program is quit and started again the trader who signs in gets German windows.
// The windows' titles come from the same language table as every text inside them: a missing
// table or text would show an id such as "acct_settings" there.
#include "DesktopRoadEnv.h"

#include "platform/kit/controls/SComboBox.h"
#include "platform/kit/controls/SListView.h"
#include "platform/kit/controls/ItemLocator.h"

namespace e2e {
namespace {

class DesktopLanguage : public DesktopRoadEnv {
 protected:
  // The first shown window with one of the titles, or an empty one after the limit.
  static XWindow WaitForAnyWindow(std::initializer_list<const char*> titles, int minWidth,
                                  std::chrono::milliseconds limit) {
    XWindow found;
    WaitFor([&] {
      for (const char* title : titles)
        if ((found = FindWindow(title)).id != 0 && found.width >= minWidth) return true;
      return false;
    }, limit);
    return found;
  }

  // Where the drop-down list of the preferences' language box shows entry `index`, relative to
  // the preferences window: the list opens under the box, one row per entry.
  kit::CPoint LanguageEntry(const XWindow& prefs, int index) {
    const kit::CRect box = ElementRect("LAYOUT:XML_MAIN_SETTING_WND", "cb_luang", prefs.width, prefs.height);
    kit::SHostDialog host("LAYOUT:XML_MAIN_SETTING_WND");
    int row = 0;
    if (Kit().Open(host)) {
      if (auto* combo = host.FindChildByName2<kit::SComboBox>("cb_luang"))
        row = combo->GetListView()->GetItemLocator()->GetItemHeight(0) + combo->GetListView()->GetItemLocator()->GetDividerSize();
      host.DestroyWindow();
    }
    return kit::CPoint(box.left + box.Width() / 2, box.bottom + 1 + row * index + row / 2);
  }

  // Opens the preferences from the main window's gear.
  XWindow OpenPreferences(const XWindow& main, const char* title) {
    if (!ClickElement(main, "LAYOUT:XML_MAIN_WND", "btn_setting")) return XWindow();
    return WaitForWindow(title, 300, WaitLimit());
  }
};

TEST_F(DesktopLanguage, DeutschChosenInThePreferencesIsTheLanguageAfterARestart) {
  pid_t program = 0;
  XWindow main = StartSignedIn(program);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Painted(main));
  Capture(main, "english");

  XWindow prefs = OpenPreferences(main, "Preferences");
  ASSERT_NE(prefs.id, 0u) << "the gear opened no preferences";
  const kit::CPoint deutsch = LanguageEntry(prefs, 5);  // the table's order: de-DE is the sixth
  ASSERT_GT(deutsch.y, 0);
  // The entry is clicked once the list stands there: a click sent before the pop-up is up lands
  // on the preferences beneath it.
  const std::vector<unsigned long> popups = ShownPopups();
  ASSERT_TRUE(ClickElement(prefs, "LAYOUT:XML_MAIN_SETTING_WND", "cb_luang"));
  ASSERT_TRUE(WaitForPopupAt(prefs, deutsch.x, deutsch.y, popups)) << "the language box opened no list";
  Capture(prefs, "language-list");
  ASSERT_TRUE(ClickAt(prefs, deutsch.x, deutsch.y));
  // Applied at once: the open window takes its German title.
  XWindow german = WaitForWindow("Einstellungen", 300, WaitLimit());
  ASSERT_NE(german.id, 0u) << "choosing Deutsch did not turn the preferences German";
  Capture(german, "preferences-german");
  ASSERT_TRUE(ClickElement(german, "LAYOUT:XML_MAIN_SETTING_WND", "btn_hide"));
  EXPECT_TRUE(WaitFor([] { return FindWindow("Einstellungen").id == 0; }, WaitLimit()));

  // Quit: signed out, the sign-in dialog comes back, and closing it ends the program.
  main = FindWindow("Dravik Speed");
  ASSERT_TRUE(WaitForFocus(main)) << "the main window never had the focus back";
  const XWindow account =
      OpenByClick([&] { return ClickElement(main, "LAYOUT:XML_MAIN_WND", "btn_acct"); }, "Konto", 200, WaitLimit());
  ASSERT_NE(account.id, 0u) << "the account window has no German title";
  ASSERT_TRUE(ClickElement(account, "LAYOUT:XML_USER_INFO_WND", "btn_logout"));
  XWindow login = WaitForAnyWindow({"Anmelden", "Sign in"}, 300, WaitLimit());
  ASSERT_NE(login.id, 0u) << "signing out shows no sign-in dialog";
  ASSERT_TRUE(ClickElement(login, "LAYOUT:XML_LOGIN_WND", "bt_close"));
  ASSERT_EQ(WaitExit(program, WaitLimit()), 0) << "the program did not end";

  // Started again: before anyone signs in the program cannot know whose language to take; the
  // trader's own comes with the sign-in.
  program = Launch();
  ASSERT_GT(program, 0);
  ASSERT_NE(WaitForWindow("Dravik Speed", 1000, WaitLimit()).id, 0u) << "no main window after the restart";
  login = WaitForAnyWindow({"Anmelden", "Sign in"}, 300, WaitLimit());
  ASSERT_NE(login.id, 0u) << "the restart shows no sign-in dialog";
  Capture(login, "sign-in-after-restart");
  const std::string before = broker_->TradeToken();
  // The dialog remembers the account: what it holds is replaced, not added to.
  auto at = [&](const char* name) { return ElementRect("LAYOUT:XML_LOGIN_WND", name, login.width, login.height); };
  ASSERT_TRUE(ClickIn(login, at("et_account")) && XDoTool("key ctrl+a") && Type("demo"));
  ASSERT_TRUE(ClickIn(login, at("et_pwd")) && XDoTool("key ctrl+a") && Type("demo1234"));
  ASSERT_TRUE(ClickIn(login, at("bt_login")));
  ASSERT_TRUE(WaitFor([&] { return broker_->TradeToken() != before && !broker_->TradeToken().empty(); }, WaitLimit()))
      << "the stand-in saw no sign-in";
  EXPECT_TRUE(WaitFor([] { return FindWindow("Anmelden").id == 0 && FindWindow("Sign in").id == 0; }, WaitLimit()))
      << "the sign-in dialog stayed open";
  main = FindWindow("Dravik Speed");
  const XWindow prefsAgain = OpenPreferences(main, "Einstellungen");
  EXPECT_NE(prefsAgain.id, 0u) << "after the restart the preferences are not German";
  if (prefsAgain.id) {
    Capture(prefsAgain, "preferences-after-restart");
    ClickElement(prefsAgain, "LAYOUT:XML_MAIN_SETTING_WND", "btn_hide");
    EXPECT_TRUE(WaitFor([] { return FindWindow("Einstellungen").id == 0; }, WaitLimit()));
  }
  // The main window signed in, German: look at 09-main-german.png.
  main = FindWindow("Dravik Speed");
  ASSERT_TRUE(Painted(main));
  Capture(main, "main-german");
  ASSERT_TRUE(WaitForFocus(main)) << "the main window never had the focus back";
  const XWindow accountAgain =
      OpenByClick([&] { return ClickElement(main, "LAYOUT:XML_MAIN_WND", "btn_acct"); }, "Konto", 200, WaitLimit());
  EXPECT_NE(accountAgain.id, 0u) << "after the restart the account window is not German";
  if (accountAgain.id) Capture(accountAgain, "account-german");
  // Nothing on the way showed an id for a title.
  for (const char* id : {"acct_settings", "acct_user_title", "acct_login_title", "4_11"})
    EXPECT_EQ(FindWindow(id).id, 0u) << id;
}

}  // namespace
}  // namespace e2e
