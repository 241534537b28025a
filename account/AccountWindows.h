// What the application shell opens of the account: the sign-in dialog, the preferences, the
// account pop-up and the profile dialogs of the in-app links. Each call runs on the
// user-interface thread; the modal ones return when the dialog has closed.
#pragma once

#include <string>

#include "platform/win/Types.h"

class XUserWnd;

// WM_SHOW_LOGIN_DIALOG: the sign-in dialog over owner, with a notice under the password (may
// be empty). 1 after a sign-in or registration, 2 when the user closed it (the shell quits).
win::INT_PTR RunLoginDialog(win::HWND owner, const std::wstring& notice = {});

// The main window's "btn_setting": the preferences, modal over parent.
void RunSettingsDialog(win::HWND parent);

// The main window's "btn_acct": the account pop-up, 332 px left of main's right edge and 50 px
// below its top. The window deletes itself when it closes.
XUserWnd* OpenUserWindow(win::HWND main);

// WM_OPEN_LINK commands of the account: "binAccount..." binds an e-mail address (when the
// account has none) or else a phone number (when it has none); "updateNick..." changes the
// nickname. False when the command is not the account's.
bool RunAccountLink(const std::string& command, win::HWND parent);
