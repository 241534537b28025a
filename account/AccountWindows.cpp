/*
 * The modal dialogs live on the stack for one call, while the pop-up is opened separately and
 * handed back as a pointer. Links are recognised by the lower-cased start of the command, and the
 * stored account then decides which binding dialog appears.
 */
#include "account/AccountWindows.h"

#include <cctype>

#include "account/XLoginDlg.h"
#include "account/XModifyEmailDlg.h"
#include "account/XModifyNameDlg.h"
#include "account/XModifyPhoneDlg.h"
#include "account/XSettingWnd.h"
#include "account/XUserWnd.h"
#include "base/UserDataMgr.h"
#include "platform/win/Window.h"

win::INT_PTR RunLoginDialog(win::HWND owner, const std::wstring& notice) {
  XLoginDlg dlg;
  dlg.SetNotice(notice);
  win::INT_PTR result = dlg.DoModal(owner);
  // The owner may have been destroyed while the dialog ran, so its handle is tested before it is
  // enabled again.
  if (owner && win::IsWindow(owner)) win::EnableWindow(owner, win::TRUE);
  return result;
}

void RunSettingsDialog(win::HWND parent) {
  XSettingWnd dlg;
  dlg.DoModal(parent);
}

XUserWnd* OpenUserWindow(win::HWND main) {
  win::RECT rc{};
  // Without a main window the rectangle stays zero and the pop-up opens at x -332, y 50.
  if (main) win::GetWindowRect(main, &rc);
  return XUserWnd::Open(main, rc.right - 332, rc.top + 50);
}

bool RunAccountLink(const std::string& command, win::HWND parent) {
  std::string lower;
  for (char c : command) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.rfind("binaccount", 0) == 0) {
    AccountInfoModel account = CUserDataMgr::GetInstance().GetAccount();
    if (account.email.empty()) {
      XModifyEmailDlg dlg(1, 0);
      dlg.DoModal(parent);
    } else if (account.mobileNum.empty()) {
      XModifyPhoneDlg dlg(1);
      dlg.DoModal(parent);
    }
    // Also true when e-mail and phone are both present: no dialog opens, but the command counts as
    // handled.
    return true;
  }
  if (lower.rfind("updatenick", 0) == 0) {
    XModifyNameDlg dlg;
    dlg.DoModal(parent);
    return true;
  }
  return false;
}
