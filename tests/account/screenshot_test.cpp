// Pictures of the account windows for a person to look at (not run by default):
//   account_tests --gtest_also_run_disabled_tests --gtest_filter='*Screenshots*'
// writes PNGs of each window in both themes into the build folder.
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
#include "quote/XAutoCompleteDropDown.h"

namespace accounttest {
namespace {

class AccountScreenshots : public AccountWindowEnv, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    AccountWindowEnv::SetUp();
    kit::SApplication::Get().SetTheme(std::string(DRAVIK_SOURCE_DIR) + "/theme/" + GetParam());
  }
  void Save(kit::SHostWnd& host, const std::string& name) {
    driver_->PumpUntilIdle();
    std::string path = std::string(DRAVIK_BINARY_DIR) + "/account-" + name + "-" + GetParam() + ".png";
    EXPECT_TRUE(kit::TestDriver::SavePng(host, path)) << path;
  }
  template <class Dlg>
  void Shoot(Dlg& dlg, const std::string& name, std::function<void()> prepare = {}) {
    RunModal(dlg, {Do([&] {
                     if (prepare) prepare();
                     Save(dlg, name);
                     dlg.EndDialog(2);
                   })});
  }
};

TEST_P(AccountScreenshots, DISABLED_Screenshots) {
  XLoginDlg login;
  Shoot(login, "login", [&] {
    driver_->Type(login.FindChildByName("et_account"), L"demo");
    driver_->Type(login.FindChildByName("et_pwd"), L"wrong-pass");
  });
  XLoginDlg reg;
  Shoot(reg, "register", [&] { driver_->Click(reg.FindChildByName("bt_signup")); driver_->PumpUntilIdle(); });
  XSettingWnd settings;
  Shoot(settings, "settings");
  XModifyNameDlg name;
  Shoot(name, "nickname");
  XModifyEmailDlg email(2, 1);
  email.SetEmail("ann@example.com");
  Shoot(email, "email-change");
  XModifyPhoneDlg phone(1);
  Shoot(phone, "phone-bind");
  XModifyPortraitDlg portrait("");
  Shoot(portrait, "avatar");
  XModifyPhoneDlg codes(1);
  RunModal(codes, {Click(codes, "cb_area_code"), Until([] { return XAutoCompleteDropDown::GetOpenInstance() != nullptr; }),
                   Do([&] {
                     Save(*XAutoCompleteDropDown::GetOpenInstance(), "area-codes");
                     codes.EndDialog(2);
                   })});
  CDlgWebAuth web;
  web.SetPage(L"Dravik Speed", L"http://127.0.0.1/tovrapcstatic/authlogin/index.html#/?logintype=1");
  Shoot(web, "web-signin");
}

INSTANTIATE_TEST_SUITE_P(Themes, AccountScreenshots, ::testing::Values("black", "white"));

}  // namespace
}  // namespace accounttest
