#include "account/AccountSession.h"

#include "account/AccountInfoReader.h"
#include "account/CLoginStatus.h"
#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "base/UserDataMgr.h"
#include "net/XHttpClient.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"

namespace {

void PostToMain(win::UINT msg, win::WPARAM wParam = 0) {
  win::HWND main = AppServices::GetMainHwnd();
  if (main && win::IsWindow(main)) win::PostMessage(main, msg, wParam, 0);
}

}  // namespace

bool SaveSignIn(const std::string& replyText, const SignInForm& form, std::string* error, AccountInfoModel* account) {
  AccountInfoModel record;
  if (!LoadAccountInfo(record, replyText, error)) return false;
  CUserDataMgr& store = CUserDataMgr::GetInstance();
  store.SaveAccount(record, true);
  store.SetKeepLogin(form.keep);
  // The next start reads the flag under the name typed ("loginAcct"), which for a phone or
  // e-mail sign-in is not the account's username.
  if (record.username != form.account)
    store.SetGlobalValue(form.account + "keep_login", form.keep ? "1" : "0");
  store.SetGlobalValue("loginAcct", form.account);
  store.SetGlobalValue("loginCode", form.areaCode);
  // Without "keep" nobody is marked as the last user, so the next start asks again.
  store.RememberPassword(form.account, form.password, form.keep);
  store.SetGlobalValue("lastUID", form.keep ? record.uuid : std::string());
  if (account) *account = record;
  return true;
}

void AnnounceSignIn() {
  XHttpClient::GetInstance().SetLogin(true);
  CLoginStatus::GetInstance()->NotifyListeners(1, 0, nullptr);
  if (win::HWND main = AppServices::GetMainHwnd(); main && win::IsWindow(main)) win::EnableWindow(main, win::TRUE);
  PostToMain(WM_LOGIN_CHANGED);
}

void SignOut() {
  CUserDataMgr& store = CUserDataMgr::GetInstance();
  AccountInfoModel account = store.GetAccount();
  // Per-user values can only be written while the user is current: the secrets go first.
  store.ForgetPassword(store.GetGlobalValue("loginAcct"));
  store.SetUserValue("tradeToken", "");
  store.SetUserValue("password", "");
  store.SetGlobalValue("lastUID", "");
  account.uuid.clear();
  account.tradeToken.clear();
  account.password.clear();
  store.SaveAccount(account, true);
  XHttpClient::GetInstance().SetLogin(false);
  PostToMain(WM_LOGGED_OUT);
  PostToMain(WM_REQUEST_LOGIN);
  AppServices::BroadcastMessage(WM_LOGGED_OUT, 1, 0);
}

std::string RememberedPassword() {
  CUserDataMgr& store = CUserDataMgr::GetInstance();
  return store.RememberedPassword(store.GetGlobalValue("loginAcct"));
}
