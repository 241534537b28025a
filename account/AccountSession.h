// The steps that sign a user in and out, shared by the sign-in dialog, the web sign-in, the
// registration pages and the user information window, and open to the application shell.
//
// What is kept where: the account record and its secrets go to the settings store
// (CUserDataMgr); "loginAcct", "loginCode" and "lastUID" are global; the typed password is kept
// by the desktop's secret service where one runs, else per user in the settings file,
// enciphered ("DRV$..."), and only when the user asked to stay signed in
// (CUserDataMgr::RememberPassword). The API client's signed-in switch gates its requests.
//
// User-interface thread only. The store and the client are the process-wide ones.
#pragma once

#include <string>

#include "base/UserDataModels.h"

// What the user signed in with.
struct SignInForm {
  std::string account;   // the e-mail, account name or phone number typed; the page's username
  std::string password;  // empty for a web sign-in
  std::string areaCode;  // the phone number's code without "+"; empty for an account name
  bool keep = false;     // "keep me signed in": remember the user (and the password)
};

// Reads the account record of a successful sign-in or registration reply ("data" as text) and
// stores it with the form. False, with the reader's text in *error and nothing stored, when the
// record cannot be read. The stored record is handed back in *account when given.
bool SaveSignIn(const std::string& replyText, const SignInForm& form, std::string* error,
                AccountInfoModel* account = nullptr);

// Tells the program that someone is signed in: the API client's requests open, the login-state
// listeners hear of it, the main window is enabled and gets WM_LOGIN_CHANGED.
void AnnounceSignIn();

// Signs the current user out: the stored password, trade token and the last-user mark are
// cleared while the user is still current, then nobody is current and the client is signed out.
// Posts WM_LOGGED_OUT and WM_REQUEST_LOGIN to the main window and broadcasts WM_LOGGED_OUT
// with wParam 1.
void SignOut();

// The password remembered for the last sign-in name ("loginAcct"), from the secret service or
// the settings file; plain older values are read as they are.
std::string RememberedPassword();
