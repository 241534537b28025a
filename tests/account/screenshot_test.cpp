// Each account window in both themes must match its stored picture in tests/account/ref within a
// small tolerance (font rasterisation differs slightly between machines). A missing reference is
// written beside the actual picture and named in the failure; KIT_UPDATE_SCREENSHOTS=1 rewrites
// the references.
#include <cstdlib>
#include <filesystem>

#include "AccountWindowEnv.h"
#include "account/AccountWindows.h"
#include "account/CDlgWebAuth.h"
#include "account/XLoginDlg.h"
#include "account/XModifyEmailDlg.h"
#include "account/XModifyNameDlg.h"
#include "account/XModifyPhoneDlg.h"
#include "account/XModifyPortraitDlg.h"
#include "account/XSettingWnd.h"
#include "account/XUserWnd.h"
#include "tests/support/ReferenceShot.h"
#include "quote/XAutoCompleteDropDown.h"

namespace accounttest {
namespace {

class AccountScreenshots : public AccountWindowEnv, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    AccountWindowEnv::SetUp();
    kit::SApplication::Get().SetTheme(std::string(DRAVIK_SOURCE_DIR) + "/theme/" + GetParam());
  }
  void ExpectLooksLikeReference(kit::SHostWnd& host, const std::string& window) {
    driver_->PumpUntilIdle();
    testsupport::ExpectLooksLikeReference(host, "account", window + "_" + GetParam() + ".png");
  }
  // ready: what the picture waits for (a reply that changes the window), if anything.
  template <class Dlg>
  void Shoot(Dlg& dlg, const std::string& name, std::function<void()> prepare = {},
             std::function<bool()> ready = [] { return true; }) {
    RunModal(dlg, {Until(ready), Do([&] {
                     if (prepare) prepare();
                     ExpectLooksLikeReference(dlg, name);
                     dlg.EndDialog(2);
                   })});
  }
  // The sign-in dialog has the stand-in's providers (their buttons show when the list arrives).
  static std::function<bool()> ProvidersListed(XLoginDlg& dlg) {
    return [&dlg] { return dlg.FindChildByName("btn_google")->IsVisible(); };
  }
};

TEST_P(AccountScreenshots, SignInAndRegistration) {
  XLoginDlg login;
  Shoot(
      login, "login",
      [&] {
        driver_->Type(login.FindChildByName("et_account"), L"demo");
        driver_->Type(login.FindChildByName("et_pwd"), L"wrong-pass");
      },
      ProvidersListed(login));
  // Signed out by the server: why stands under the password, the rows below keep clear of it.
  XLoginDlg again;
  again.SetNotice(L"Your session has expired. Please sign in again.");
  Shoot(again, "login_notice", {}, ProvidersListed(again));
  XLoginDlg reg;
  Shoot(
      reg, "register", [&] { driver_->Click(reg.FindChildByName("bt_signup")); driver_->PumpUntilIdle(); },
      ProvidersListed(reg));
  CDlgWebAuth web;
  web.SetPage(L"Dravik Speed", L"http://127.0.0.1/tovrapcstatic/authlogin/index.html#/?logintype=1");
  Shoot(web, "web_signin");
}

TEST_P(AccountScreenshots, PreferencesAndProfileDialogs) {
  XSettingWnd settings;
  Shoot(settings, "settings");
  XModifyNameDlg name;
  Shoot(name, "nickname");
  XModifyEmailDlg email(2, 1);
  email.SetEmail("ann@example.com");
  Shoot(email, "email_change");
  XModifyPhoneDlg phone(1);
  Shoot(phone, "phone_bind");
  XModifyPortraitDlg portrait("");
  Shoot(portrait, "avatar");
  XModifyPhoneDlg codes(1);
  RunModal(codes, {Click(codes, "cb_area_code"), Until([] { return XAutoCompleteDropDown::GetOpenInstance() != nullptr; }),
                   Do([&] {
                     ExpectLooksLikeReference(*XAutoCompleteDropDown::GetOpenInstance(), "area_codes");
                     codes.EndDialog(2);
                   })});
}

// With a long address not verified yet: one word wider than its row, the address keeps one line
// and ends in an ellipsis (the whole of it in its tip), its mark and Verify under it.
TEST_P(AccountScreenshots, AccountPopUp) {
  SignInAs("demo", "demo1234");
  broker_->EditAccount("demo", [](broker::BrokerAccount& a) {
    a.emailActive = 0;
    a.email = "firstname.lastnamelongnametrader@example.com";
  });
  XUserWnd* wnd = OpenUserWindow(main_);
  ASSERT_NE(wnd, nullptr);
  const win::HWND hwnd = wnd->GetHwnd();
  ASSERT_TRUE(WaitUntil([&] { return Text(*wnd, "lb_tp") == L"8000001"; })) << "the stand-in's record";
  ExpectLooksLikeReference(*wnd, "account");
  if (win::IsWindow(hwnd)) win::DestroyWindow(hwnd);
}

INSTANTIATE_TEST_SUITE_P(Themes, AccountScreenshots, ::testing::Values("black", "white"));

}  // namespace
}  // namespace accounttest
