// The sign-in screen of a start that remembers nobody (the trader did not tick "keep me signed
// in"): it fills in the last account's name, and speaks that account's language in its theme,
// as the program showed them when the trader quit.
#include "DesktopRoadEnv.h"

#include "platform/kit/controls/ItemLocator.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/kit/controls/SListView.h"

namespace e2e {
namespace {

class DesktopSignIn : public DesktopRoadEnv {
 protected:
  // The share of the picture's pixels that are light: most of a window in the light theme, few
  // in the dark one.
  static double LightShare(const ScreenPicture& pic) {
    if (pic.width == 0 || pic.height == 0) return 0;
    long light = 0;
    for (int y = 0; y < pic.height; ++y)
      for (int x = 0; x < pic.width; ++x) {
        const uint32_t c = pic.At(x, y);
        light += ((c >> 16) & 0xFF) * 3 + ((c >> 8) & 0xFF) * 6 + (c & 0xFF) > 160 * 10;
      }
    return static_cast<double>(light) / (static_cast<double>(pic.width) * pic.height);
  }
  // Waits until the window is drawn in the light theme (or, with light false, the dark one).
  bool Shows(const XWindow& w, bool light, std::chrono::milliseconds limit = WaitLimit()) {
    return WaitFor([&] {
      const ScreenPicture pic = Capture(w);
      return pic.DistinctColours() > 10 && (LightShare(pic) > 0.5) == light;
    }, limit);
  }
  // Where the preferences' language list shows entry `index` once open under its box.
  kit::CPoint LanguageEntry(const XWindow& prefs, int index) {
    const kit::CRect box = ElementRect("LAYOUT:XML_MAIN_SETTING_WND", "cb_luang", prefs.width, prefs.height);
    kit::SHostDialog host("LAYOUT:XML_MAIN_SETTING_WND");
    int row = 0;
    if (Kit().Open(host)) {
      if (auto* combo = host.FindChildByName2<kit::SComboBox>("cb_luang")) {
        auto* rows = combo->GetListView()->GetItemLocator();
        row = rows->GetItemHeight(0) + rows->GetDividerSize();
      }
      host.DestroyWindow();
    }
    return kit::CPoint(box.left + box.Width() / 2, box.bottom + 1 + row * index + row / 2);
  }
};

TEST_F(DesktopSignIn, ASignInNotKeptLeavesTheNextStartInTheAccountsLanguageAndTheme) {
  pid_t program = 0;
  XWindow main = StartSignedIn(program);  // "keep me signed in" stays unticked
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Shows(main, false)) << "a first start is not in the dark theme";

  // The trader picks the light theme, then Deutsch, in the preferences.
  ASSERT_TRUE(ClickElement(main, "LAYOUT:XML_MAIN_WND", "btn_setting"));
  XWindow prefs = WaitForWindow("Preferences", 300, WaitLimit());
  ASSERT_NE(prefs.id, 0u) << "the gear opened no preferences";
  ASSERT_TRUE(ClickElement(prefs, "LAYOUT:XML_MAIN_SETTING_WND", "lb_check_white"));
  ASSERT_TRUE(Shows(prefs, true)) << "choosing the light theme did not turn the preferences light";
  const kit::CPoint deutsch = LanguageEntry(prefs, 5);  // the language table's sixth: de-DE
  const std::vector<unsigned long> popups = ShownPopups();
  ASSERT_TRUE(ClickElement(prefs, "LAYOUT:XML_MAIN_SETTING_WND", "cb_luang"));
  ASSERT_TRUE(WaitForPopupAt(prefs, deutsch.x, deutsch.y, popups)) << "the language box opened no list";
  ASSERT_TRUE(ClickAt(prefs, deutsch.x, deutsch.y));
  prefs = WaitForWindow("Einstellungen", 300, WaitLimit());
  ASSERT_NE(prefs.id, 0u) << "choosing Deutsch did not turn the preferences German";
  Capture(prefs, "preferences-german-light");
  ASSERT_TRUE(ClickElement(prefs, "LAYOUT:XML_MAIN_SETTING_WND", "btn_hide"));
  ASSERT_TRUE(WaitFor([] { return FindWindow("Einstellungen").id == 0; }, WaitLimit()));

  // Quit: signed out, the sign-in dialog comes, and closing it ends the program.
  main = FindWindow("Dravik Speed");
  ASSERT_TRUE(WaitForFocus(main)) << "the main window never had the focus back";
  const XWindow account =
      OpenByClick([&] { return ClickElement(main, "LAYOUT:XML_MAIN_WND", "btn_acct"); }, "Konto", 200, WaitLimit());
  ASSERT_NE(account.id, 0u) << "the account window did not open in German";
  ASSERT_TRUE(ClickElement(account, "LAYOUT:XML_USER_INFO_WND", "btn_logout"));
  XWindow login = WaitForWindow("Anmelden", 300, WaitLimit());
  ASSERT_NE(login.id, 0u) << "signing out shows no German sign-in dialog";
  ASSERT_TRUE(ClickElement(login, "LAYOUT:XML_LOGIN_WND", "bt_close"));
  ASSERT_EQ(WaitExit(program, WaitLimit()), 0) << "the program did not end";

  // Started again, nobody signed in: the screen the account's name is filled into is German and
  // light, behind it the main window too.
  program = Launch();
  ASSERT_GT(program, 0);
  main = WaitForWindow("Dravik Speed", 1000, WaitLimit());
  ASSERT_NE(main.id, 0u) << "no main window after the restart";
  XWindow shown;
  ASSERT_TRUE(WaitFor([&] {
    for (const char* title : {"Anmelden", "Sign in"})
      if ((shown = FindWindow(title)).id != 0 && shown.width >= 300) return true;
    return false;
  }, WaitLimit())) << "the restart shows no sign-in dialog";
  const bool light = Shows(shown, true);
  Capture(shown, "sign-in-after-restart");
  EXPECT_NE(FindWindow("Anmelden").id, 0u) << "the sign-in screen is not in the account's language (German)";
  EXPECT_TRUE(light) << "the sign-in screen is not in the account's theme (light)";
  EXPECT_TRUE(Shows(main, true)) << "the main window behind the sign-in is not in the account's theme";
  Capture(main, "main-after-restart");
  ASSERT_TRUE(ClickElement(shown, "LAYOUT:XML_LOGIN_WND", "bt_close"));
  EXPECT_EQ(WaitExit(program, WaitLimit()), 0) << "the program did not end";
}

}  // namespace
}  // namespace e2e
