// The preferences window: each choice is stored the moment it is clicked, the stored choices come
// back when it opens, and the language goes to the main window.
#include "account/XSettingWnd.h"

#include "AccountWindowEnv.h"
#include "account/AccountShell.h"
#include "base/AppMessages.h"
#include "platform/kit/controls/SComboBox.h"

namespace accounttest {
namespace {

// Clicks through the preferences window and checks where each choice goes: into the store, through
// one of two AccountShell callbacks, or out as a posted message. SetUp saves an account and
// replaces both callbacks with recorders, and TearDown removes them. Stored values are set before
// RunModal, since the window shows them when it opens, and a second XSettingWnd shows what a newly
// made window takes from the store.
class SettingsWindowTest : public AccountWindowEnv {
 protected:
  void SetUp() override {
    AccountWindowEnv::SetUp();
    AccountInfoModel user;
    user.uuid = "u-7";
    Store().SaveAccount(user, false);
    // Reads the store at the moment of the call. If the theme were applied before it was stored,
    // the old value would be recorded and the comparison with white would fail.
    AccountShell::Get().applySavedTheme = [this] {
      themes_.push_back(Store().GetUserValue("dravik_skin"));
      return true;
    };
    AccountShell::Get().setRiseFallColors = [this](bool reversed, bool notify) {
      colours_.push_back(reversed);
      EXPECT_TRUE(notify);
    };
  }
  // The callbacks hold a pointer to this fixture while AccountShell lives on. Left in place, a
  // later call would write into a destroyed object.
  void TearDown() override {
    AccountShell::Get().applySavedTheme = nullptr;
    AccountShell::Get().setRiseFallColors = nullptr;
    AccountWindowEnv::TearDown();
  }
  bool Checked(const char* name) { return dlg_.FindChildByName(name)->IsChecked(); }

  // Constructed with the fixture, before SetUp fills the store, so it has to read the stored
  // choices on opening.
  XSettingWnd dlg_;
  std::vector<std::string> themes_;
  std::vector<bool> colours_;
};

TEST_F(SettingsWindowTest, ClosingChoiceIsStoredTheWayTheMainWindowReadsIt) {
  // The main window quits on "1" and hides to the tray on anything else.
  EXPECT_EQ(RunModal(dlg_, {Click(dlg_, "rd_exit"), Do([] { EXPECT_EQ(Store().GetUserValue("close_to_tray"), "1"); }),
                            Click(dlg_, "rd_tray"), Do([] { EXPECT_EQ(Store().GetUserValue("close_to_tray"), "0"); }),
                            Click(dlg_, "rd_tray"), Click(dlg_, "btn_hide")}),
            8);
  // A new window has only the store to go by, so this shows that 0 comes back as the tray choice.
  XSettingWnd again;
  EXPECT_EQ(RunModal(again, {Do([&] {
                               EXPECT_TRUE(again.FindChildByName("rd_tray")->IsChecked());
                               EXPECT_FALSE(again.FindChildByName("rd_exit")->IsChecked());
                             }),
                             Click(again, "btn_hide")}),
            8);
}

TEST_F(SettingsWindowTest, ThemeAndColoursApplyAtOnce) {
  EXPECT_EQ(RunModal(dlg_, {Do([this] {
                              EXPECT_FALSE(Checked("lb_check_white"));
                              EXPECT_TRUE(Checked("lb_check_black")) << "nothing stored: the black theme runs and is ticked";
                            }),
                            Click(dlg_, "lb_check_white"), Until([this] { return !themes_.empty(); }),
                            Click(dlg_, "lb_check_red"), Until([this] { return !colours_.empty(); }),
                            Click(dlg_, "lb_check_gree"), Until([this] { return colours_.size() == 2; }),
                            Click(dlg_, "btn_hide")}),
            8);
  EXPECT_EQ(themes_, std::vector<std::string>{"white"}) << "stored before the theme is applied";
  // The red choice passes true and the other false. The second is awaited by count, since the list
  // is no longer empty by then.
  EXPECT_EQ(colours_, (std::vector<bool>{true, false}));
  EXPECT_EQ(Store().GetUserValue("dravik_skin"), "white");
  EXPECT_EQ(Store().GetUserValue("rise_fall_color"), "0");
}

TEST_F(SettingsWindowTest, OrderConfirmationWritesBothKeysAndFollowsTheBroadcast) {
  // Only the quick key is set, so the two boxes start out different and mixed-up keys would show.
  Store().SetUserValue("quick_creat_oder", "1");
  EXPECT_EQ(RunModal(dlg_, {Do([this] {
                              EXPECT_FALSE(Checked("ck_trade"));
                              EXPECT_TRUE(Checked("ck_trade_quick"));
                              EXPECT_FALSE(Visible(dlg_, "quick_trade_wnd")) << "quick trade is off for the account";
                            }),
                            Do([this] { driver_->Click(dlg_.FindChildByID(102)); }),
                            Click(dlg_, "ck_trade"), Do([this] {
                              EXPECT_EQ(Store().GetUserValue("creat_oder"), "1");
                              EXPECT_EQ(Store().GetUserValue("quick_creat_oder"), "1");
                              // The confirmation dialog changed both elsewhere.
                              Store().SetUserValue("creat_oder", "0");
                              Store().SetUserValue("quick_creat_oder", "0");
                              // SendMessage returns after the window has handled the message, so
                              // the boxes can be checked at once.
                              win::SendMessage(dlg_.GetHwnd(), WM_ORDER_CONFIRM_CHANGED, 0, 0);
                              EXPECT_FALSE(Checked("ck_trade"));
                              EXPECT_FALSE(Checked("ck_trade_quick"));
                            }),
                            Click(dlg_, "btn_hide")}),
            8);
}

TEST_F(SettingsWindowTest, LanguageShowsTheStoredOneAndPostsTheChoice) {
  Store().SetLanguage("de-DE");
  EXPECT_EQ(RunModal(dlg_, {Do([this] {
                              EXPECT_EQ(dlg_.FindChildByName2<kit::SComboBox>("cb_luang")->GetCurSel(), 5);
                              driver_->Select(dlg_.FindChildByName("cb_luang"), 1);
                            }),
                            Click(dlg_, "btn_hide")}),
            8);
  win::PumpPendingMessages();
  // The row chosen in the box, 1, travels as the WPARAM.
  EXPECT_EQ(Posted(), (std::vector<std::pair<win::UINT, win::WPARAM>>{{WM_SET_LANGUAGE, 1}}));
  EXPECT_EQ(Store().GetLanguage(), "de-DE") << "the main window stores the language, not the dialog";

  // A language the list does not have must leave nothing selected, -1, and not fall back to some
  // row.
  Store().SetLanguage("xx-XX");
  XSettingWnd again;
  EXPECT_EQ(RunModal(again, {Do([&] { EXPECT_EQ(again.FindChildByName2<kit::SComboBox>("cb_luang")->GetCurSel(), -1); }),
                             Click(again, "btn_hide")}),
            8);
}

}  // namespace
}  // namespace accounttest
