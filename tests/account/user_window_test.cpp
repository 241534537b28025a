// The account pop-up: what it shows of the stand-in's record, the profile dialogs it opens, and
// signing out.
#include "account/XUserWnd.h"

#include "AccountWindowEnv.h"
#include "account/AccountShell.h"
#include "account/AccountWindows.h"
#include "account/XModifyEmailDlg.h"
#include "account/XModifyErrorDlg.h"
#include "account/XModifyNameDlg.h"
#include "account/XModifyPhoneDlg.h"
#include "account/XModifyPortraitDlg.h"
#include "base/AppMessages.h"
#include "ctrls/SGuild.h"
#include "ctrls/XGuildWnd.h"
#include "platform/kit/RenderGfx.h"
#include "platform/kit/TestDriver.h"
#include "platform/kit/controls/SImageWnd.h"
#include "platform/win/Input.h"

namespace accounttest {
namespace {

using Msgs = std::vector<std::pair<win::UINT, win::WPARAM>>;

// Each test starts with demo signed in. ClearMessages runs after the sign-in so that the exact
// lists compared at sign-out hold only what the test itself caused.
class UserWindowTest : public AccountWindowEnv {
 protected:
  void SetUp() override {
    AccountWindowEnv::SetUp();
    SignInAs("demo", "demo1234");
    ClearMessages();
  }
  void TearDown() override {
    // The handle is kept beside the pointer because IsWindow can be asked about a window that has
    // gone, while the pointer must not be followed then. Tests that see the pop-up go set wnd_ to
    // null.
    if (wnd_ && win::IsWindow(wndHwnd_)) win::DestroyWindow(wndHwnd_);
    AccountWindowEnv::TearDown();
  }
  // Opens the pop-up and waits for the stand-in's record.
  void Open() {
    wnd_ = OpenUserWindow(main_);
    ASSERT_NE(wnd_, nullptr);
    wndHwnd_ = wnd_->GetHwnd();
    // The account number is the sign that the broker's record has arrived. An ASSERT here returns
    // only from Open, so a caller that goes on to use wnd_ checks HasFatalFailure first.
    ASSERT_TRUE(WaitUntil([this] { return Text(*wnd_, "lb_tp") == L"8000001"; }));
  }
  // Ends the dialog of type T as soon as it is shown, telling that it was.
  template <class T>
  std::function<void(bool&)> EndWhenOpen() {
    // Wrapping the template in a std::function gives every dialog type the same signature, so one
    // table can hold them all. Calling the result only arms it; seen is held by reference and must
    // outlive the dialog.
    return [this](bool& seen) {
      WhenOpen<T>([&seen](T* dlg) {
        seen = true;
        dlg->EndDialog(8);
      });
    };
  }
  // Not owned here: the object belongs to the window, so it is not deleted by the fixture and is
  // stale once the window is destroyed.
  XUserWnd* wnd_ = nullptr;
  win::HWND wndHwnd_ = nullptr;
};

TEST_F(UserWindowTest, ShowsTheCachedRecordAtOnceAndTheServersWhenItComes) {
  // The cached values differ from the broker's (7 against 120 for the experience), so a label
  // tells which record it was filled from. Email and phone are left out, which gives the two "--"
  // below.
  Store().SetUserValue("expInfo", R"({"accountNum":"cached-1","nickName":"Old name","totalExp":7})");
  broker_->EditAccount("demo", [](broker::BrokerAccount& a) {
    a.emailActive = 0;
    a.telCode = "44";
    a.mobileNum = "7700900123";
    a.vipStatus = 2;
    // This is midnight UTC, the first second of the day: a conversion that slipped one second
    // back, or to a zone west of UTC, would give 30/12/2025.
    a.vipExpireDate = 1767139200;  // 31/12/2025
    a.vipLevel = "V3";
    a.status = 5;
  });
  // Open() is not used because it waits for the broker's record, and by then the cached one could
  // no longer be seen. The four labels below have to be read before the first wait.
  wnd_ = OpenUserWindow(main_);
  ASSERT_NE(wnd_, nullptr);
  wndHwnd_ = wnd_->GetHwnd();
  EXPECT_EQ(Text(*wnd_, "lb_tp"), L"cached-1");
  EXPECT_EQ(Text(*wnd_, "lb_name"), L"Old name");
  EXPECT_EQ(Text(*wnd_, "lb_email"), L"--");
  EXPECT_EQ(Text(*wnd_, "lb_phone"), L"--");
  ASSERT_TRUE(WaitUntil([this] { return Text(*wnd_, "lb_tp") == L"8000001"; }));
  EXPECT_EQ(Text(*wnd_, "lb_name"), L"Demo trader");
  EXPECT_EQ(Text(*wnd_, "lb_email"), L"demo@example.com");
  EXPECT_TRUE(Visible(*wnd_, "lb_validation")) << "the address is not verified";
  // The label joins telCode and mobileNum with a dash; the notice for a refused change writes the
  // same two fields as (+44)7700900123.
  EXPECT_EQ(Text(*wnd_, "lb_phone"), L"44-7700900123");
  EXPECT_EQ(Text(*wnd_, "lb_exp"), L"120");
  // With vipStatus 2 the button serves as a label: it carries the expiry date and takes no click.
  EXPECT_EQ(Shown(*wnd_, "btn_vip_op"), L"VIP until 31/12/2025");
  EXPECT_FALSE(Enabled(*wnd_, "btn_vip_op"));
  // The level "V3" selects icon 3.
  EXPECT_EQ(wnd_->FindChildByName2<kit::SImageWnd>("img_vip_level")->GetIcon(), 3);
  EXPECT_EQ(Text(*wnd_, "lb_status"), L"1_24");
  EXPECT_TRUE(Visible(*wnd_, "img_icon_verify")) << "a status the user has not seen yet";
}

// The address shows whole on its row; Verify comes with the mark, only for an address the
// server has not seen verified.
TEST_F(UserWindowTest, TheAddressShowsWholeAndVerifyIsOfferedOnlyForAnUnverifiedOne) {
  // offered is true only when active is 0 and there is an address: the last row is unverified too,
  // but has nothing to verify.
  struct Case {
    const char* name;
    int active;
    const char* email;
    bool offered;
  } cases[] = {
      {"verified", 1, "trader@example.com", false},
      {"unverified", 0, "trader@example.com", true},
      {"long unverified", 0, "first.last.trading-desk@mail.example.com", true},
      {"none", 0, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    broker_->EditAccount("demo", [&](broker::BrokerAccount& a) {
      a.emailActive = c.active;
      a.email = c.email;
    });
    Open();
    if (HasFatalFailure()) return;
    const std::wstring shown = *c.email ? kit::Utf8ToW(c.email) : L"--";
    // Open waits for the account number only, so the address is waited for on its own before
    // anything is measured.
    ASSERT_TRUE(WaitUntil([&] { return Text(*wnd_, "lb_email") == shown; }));
    wnd_->UpdateLayout();
    EXPECT_EQ(Visible(*wnd_, "lb_va"), c.offered);
    EXPECT_EQ(Visible(*wnd_, "lb_validation"), c.offered);
    // Drawn whole: on one line as wide as the text, or wrapped onto lines as high as they need.
    int drawn = 0;
    // The observer is told of each text as it is drawn, with its box and clip. Any text equal to
    // the address counts, whichever window draws it, so drawn may exceed 1.
    kit::SetTextDrawObserver([&](kit::IRenderTarget& target, const std::wstring& text, const kit::CRect& box,
                                 const kit::CRect& clip, uint32_t format, const kit::FontDesc& font) {
      if (text != shown) return;
      ++drawn;
      kit::CRect visible;
      // Only the part of the box inside the clip can be seen. A one-line box 200 wide clipped to
      // 150 leaves 150: a text of 151 still passes with the pixel of tolerance, one of 152 fails.
      // Wrapped text is measured at the full box width and its height is compared instead.
      visible.IntersectRect(box, clip);
      if (format & kit::DT_WORDBREAK)
        EXPECT_LE(target.MeasureTextWrapped(text, box.Width(), font).cy, visible.Height()) << "the address is cut";
      else
        EXPECT_LE(target.MeasureText(text, font).cx, visible.Width() + 1) << "the address is cut";
    });
    // The picture is thrown away; the call is made for the drawing it causes, which is what runs
    // the observer.
    kit::TestDriver::SavePng(*wnd_, "/dev/null");
    // The observer refers to drawn and shown of this round, so it has to be removed before they go
    // out of scope.
    kit::SetTextDrawObserver(nullptr);
    // The size checks run inside the observer, so without this an address that is never drawn
    // would pass.
    EXPECT_GE(drawn, 1);
    // Nothing else lies over a wrapped address.
    const kit::CRect address = wnd_->FindChildByName("lb_email")->GetWindowRect();
    for (const char* other : {"lb_validation", "lb_va", "lb_phone"}) {
      kit::SWindow* w = wnd_->FindChildByName(other);
      kit::CRect both;
      // A hidden control still has a rectangle, but covers nothing, so it is left out of the
      // overlap check.
      if (w->IsVisible(true)) {
        EXPECT_TRUE(both.IntersectRect(w->GetWindowRect(), address).IsRectEmpty()) << other;
      }
    }
    // The next row opens its own pop-up, so this one is destroyed and its remaining messages are
    // handled first. The null pointer keeps TearDown from looking at it again.
    win::DestroyWindow(wndHwnd_);
    driver_->PumpUntilIdle();
    wnd_ = nullptr;
  }
}

// The pop-up opens under the header at the main window's right end, inside the window.
TEST_F(UserWindowTest, OpensInsideTheMainWindow) {
  // The size is set before the pop-up opens, because its place is worked out from the main window.
  // With a right edge at 1440 the left edge below has to be 1440 - 332 = 1108.
  win::SetWindowPos(main_, nullptr, 0, 0, 1440, 840, win::SWP_NOZORDER | win::SWP_NOACTIVATE);
  Open();
  if (HasFatalFailure()) return;
  win::RECT mainRect{}, popup{};
  win::GetWindowRect(main_, &mainRect);
  win::GetWindowRect(wndHwnd_, &popup);
  EXPECT_LE(popup.right, mainRect.right) << "the pop-up reaches " << popup.right - mainRect.right
                                         << " px past the window's right edge";
  EXPECT_EQ(popup.left, mainRect.right - 332);
}

TEST_F(UserWindowTest, UnverifiedEmailOpensTheVerifyPage) {
  broker_->EditAccount("demo", [](broker::BrokerAccount& a) { a.emailActive = 0; });
  Open();
  bool seen = false;
  // The callback runs while the dialog is up, so the pop-up's waiting state can be checked there.
  // It must end the dialog, or the click's modal loop would go on.
  WhenOpen<XModifyEmailDlg>([&](XModifyEmailDlg* dlg) {
    // The number is looked up beneath verify_email, so a control of the same name on another page
    // of the dialog cannot satisfy the check.
    seen = Visible(*dlg, "verify_email") &&
           dlg->FindChildByName("verify_email")->FindChildByName("email_number")->GetWindowText() == L"demo@example.com";
    EXPECT_TRUE(wnd_->IsDialogRunning());
    EXPECT_FALSE(win::IsWindowEnabled(wndHwnd_)) << "the pop-up waits for its dialog";
    dlg->EndDialog(8);
  });
  driver_->Click(wnd_->FindChildByName("lb_email"));
  driver_->PumpUntilIdle();
  EXPECT_TRUE(seen);
  ASSERT_TRUE(win::IsWindow(wndHwnd_)) << "the pop-up stays open across its dialog";
  EXPECT_TRUE(win::IsWindowEnabled(wndHwnd_));
}

TEST_F(UserWindowTest, PhoneChangeNotAllowedShowsTheNoticeWithTheNumber) {
  broker_->EditAccount("demo", [](broker::BrokerAccount& a) {
    a.telCode = "44";
    a.mobileNum = "7700900123";
    a.mobileModify = 0;
  });
  Open();
  std::wstring message;
  // With mobileModify 0 the click leads to this notice and not to the phone dialog. If the notice
  // never opens, message stays empty and the comparison at the end fails.
  WhenOpen<XModifyErrorDlg>([&](XModifyErrorDlg* notice) {
    message = notice->FindChildByName("text_tip2")->GetWindowText();
    notice->EndDialog(8);
  });
  driver_->Click(wnd_->FindChildByName("lb_phone"));
  driver_->PumpUntilIdle();
  EXPECT_EQ(message, L"Current phone: (+44)7700900123");
}

TEST_F(UserWindowTest, CopiesTheAccountNumber) {
  std::wstring toast;
  AccountShell::Get().showToast = [&](win::HWND, const std::wstring& text) { toast = text; };
  Open();
  // Clipboard and toast are both read straight after the click, with no pump in between, unlike
  // the clicks that open a dialog.
  driver_->Click(wnd_->FindChildByName("copy_tp"));
  std::string clip;
  ASSERT_TRUE(win::GetClipboardText(&clip));
  EXPECT_EQ(clip, "8000001");
  EXPECT_EQ(toast, L"1_41");
  AccountShell::Get().showToast = nullptr;
}

TEST_F(UserWindowTest, SignOutLeavesNoTokenBehind) {
  Open();
  // The token is taken now because the store is emptied by the sign-out. It must not be empty:
  // find("") matches at position 0, so the search of the settings file would say nothing about a
  // real token.
  std::string token = Store().GetAccount().tradeToken;
  ASSERT_FALSE(token.empty());
  driver_->Click(wnd_->FindChildByName("btn_logout"));
  driver_->PumpUntilIdle();
  EXPECT_EQ(Store().GetAccount().uuid, "");
  EXPECT_EQ(Store().GetAccount().tradeToken, "");
  EXPECT_EQ(Store().GetGlobalValue("lastUID"), "");
  EXPECT_FALSE(XHttpClient::GetInstance().IsLogin());
  // Nobody is signed in any more, so the per-user values are read by the user's id.
  EXPECT_EQ(UserValueOf("u-100001", "loginPwd"), "");
  // The token is stored encoded, so it is decoded before the comparison. The search of the raw
  // file below covers the other case, the token left there in plain form under whatever key.
  EXPECT_EQ(DecodeStoredSecret(UserValueOf("u-100001", "tradeToken")), "");
  EXPECT_EQ(SettingsFileBytes().find(token), std::string::npos) << "the token stayed in the settings file";
  // The comparison includes the order: the sign-out is told before the new sign-in is asked for.
  // The same message is broadcast with 1 where the main window gets 0.
  EXPECT_EQ(Posted(), (Msgs{{WM_LOGGED_OUT, 0}, {WM_REQUEST_LOGIN, 0}}));
  EXPECT_EQ(Broadcast(), (Msgs{{WM_LOGGED_OUT, 1}}));
}

// The profile guide names the reward the server told, and without one says it without the
// amount: no raw "&value&" in any language.
TEST_F(UserWindowTest, TheProfileGuideSaysTheRewardWithOrWithoutItsAmount) {
  Open();
  SGuild* guide = dynamic_cast<SGuild*>(wnd_->FindChildByName("lb_status")->FindChildByName("wnd_guild"));
  ASSERT_NE(guide, nullptr);
  // The language belongs to the process-wide application. A destructor puts English back even when
  // an ASSERT leaves the test in the middle of the table.
  struct English {
    ~English() { kit::SApplication::Get().SetLanguage("en-US"); }
  } restore;
  const struct {
    const char* language;
    const char* amount;
    const wchar_t* said;
  } cases[] = {
      {"en-US", "", L"Complete your profile to receive a reward"},
      {"de-DE", "", L"Profil vervollständigen und eine Prämie erhalten"},
      {"es-ES", "", L"Complete su perfil para recibir una recompensa"},
      {"en-US", "$5", L"Complete your profile to receive $5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " amount \"" + c.amount + "\"");
    ASSERT_TRUE(kit::SApplication::Get().SetLanguage(c.language));
    // The guide is hidden first, so that finding it visible below proves this round's message
    // showed it and not the round before.
    guide->HideGuide();
    // The amount and the language are both set before the message, because the guide's text is
    // checked as it stands after that showing.
    Store().SetAyFinishAmount(c.amount);
    win::SendMessage(wndHwnd_, WM_SHOW_ACCOUNT_GUIDE, 0, 0);
    driver_->PumpUntilIdle();
    ASSERT_TRUE(guide->IsGuideVisible());
    EXPECT_EQ(guide->GetBubble()->FindChildByName("lb_content")->GetWindowText(), c.said);
  }
  Store().SetAyFinishAmount("");
}

TEST_F(UserWindowTest, ClosesWhenItLosesTheKeyboard) {
  Open();
  // The message is sent straight to the pop-up, with 0 for the window that gains the focus, so no
  // second window is needed.
  win::SendMessage(wndHwnd_, win::WM_KILLFOCUS, 0, 0);
  driver_->PumpUntilIdle();
  EXPECT_FALSE(win::IsWindow(wndHwnd_));
  // Closing also leaves this mark among the user's values.
  EXPECT_EQ(Store().GetUserValue("first_login_user"), "1");
  wnd_ = nullptr;
}

// Each profile dialog ends by handing the activation to its owner, the main window: the pop-up
// takes it back, so a click on the main window afterwards closes it as it does before any dialog.
TEST_F(UserWindowTest, AClickElsewhereClosesItAfterEachOfItsDialogs) {
  const struct {
    const char* launcher;
    std::function<void(bool&)> arm;
  } cases[] = {
      {"btn_edit_avatar", EndWhenOpen<XModifyPortraitDlg>()},
      {"lb_name", EndWhenOpen<XModifyNameDlg>()},
      {"lb_email", EndWhenOpen<XModifyEmailDlg>()},
      {"lb_phone", EndWhenOpen<XModifyPhoneDlg>()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.launcher);
    Open();
    if (HasFatalFailure()) return;
    bool seen = false;
    // Armed before the click, since the dialog runs its own loop and has to be ended from within
    // it.
    c.arm(seen);
    driver_->Click(wnd_->FindChildByName(c.launcher));
    driver_->PumpUntilIdle();
    ASSERT_TRUE(seen) << "no dialog opened";
    ASSERT_TRUE(win::IsWindow(wndHwnd_)) << "the pop-up closed with its dialog";
    EXPECT_TRUE(win::IsWindowEnabled(wndHwnd_));
    // A full click near the main window's corner. MK_LBUTTON goes with the press only, as the
    // button is no longer held at the release.
    for (win::UINT msg : {win::WM_LBUTTONDOWN, win::WM_LBUTTONUP})
      win::SendMouseInput(main_, msg, win::POINT{5, 5}, msg == win::WM_LBUTTONDOWN ? win::MK_LBUTTON : 0);
    driver_->PumpUntilIdle();
    EXPECT_FALSE(win::IsWindow(wndHwnd_)) << "a click on the main window left the pop-up open";
    // Reached with a live window only when the check above failed; destroying it lets the next row
    // start without a leftover pop-up.
    if (win::IsWindow(wndHwnd_)) win::DestroyWindow(wndHwnd_);
    driver_->PumpUntilIdle();
    wnd_ = nullptr;
  }
}

// The pop-up goes while its dialog runs (its owner, the main window, went at a quit): nothing of
// it is touched once the dialog ends.
TEST_F(UserWindowTest, GoneWhileItsDialogRunsItIsLeftAlone) {
  Open();
  if (HasFatalFailure()) return;
  bool seen = false;
  WhenOpen<XModifyNameDlg>([&](XModifyNameDlg* dlg) {
    seen = true;
    // The pop-up is destroyed while its own click handler is still waiting for the dialog. When
    // EndDialog lets that handler go on, its window is gone, and it must return without using any
    // of it.
    win::DestroyWindow(wndHwnd_);
    dlg->EndDialog(8);
  });
  driver_->Click(wnd_->FindChildByName("lb_name"));
  driver_->PumpUntilIdle();
  EXPECT_TRUE(seen);
  EXPECT_FALSE(win::IsWindow(wndHwnd_));
  wnd_ = nullptr;
}

}  // namespace
}  // namespace accounttest
