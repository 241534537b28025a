// What the account windows need of the application shell beyond AppServices: the deployment's
// addresses (the web site, whose "/reset" page resets a password; the host of the broker's web
// sign-in pages; the VIP page; the hosts whose pages the web sign-in may show as a provider's
// authorisation page) and the theme and colour switches of the preferences window.
//
// Set by the shell at start-up from "server.ini" (tests set their own); read on the
// user-interface thread. A switch the shell has not installed does nothing.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win/Types.h"

class AccountShell {
 public:
  static AccountShell& Get();

  // Reads "dravik_skin" and applies that theme (empty: "black"); broadcasts WM_THEME_CHANGED.
  std::function<bool()> applySavedTheme;
  // Swaps the up and down colours when reversed; with notify posts and broadcasts
  // WM_RISE_FALL_COLOR_CHANGED.
  std::function<void(bool reversed, bool notify)> setRiseFallColors;

  // The shell's broadcast set (windows that hear WM_ORDER_CONFIRM_CHANGED, WM_USER_INFO_CHANGED...).
  std::function<void(win::HWND)> registerWindow;
  std::function<void(win::HWND)> unregisterWindow;
  // Opens an address in the program's web dialog with a caption (a text id).
  std::function<void(const std::string& url, const std::wstring& title)> showWebDialog;
  // In place of the controls' tips pop-up (icon skin, title, content) and toast, when set.
  std::function<void(const std::string& iconSkin, const std::wstring& title, const std::wstring& content)> showTips;
  std::function<void(win::HWND owner, const std::wstring& text)> showToast;
  // The application's interface languages, in the order of the preferences' language list.
  std::vector<std::string> languageCodes = {"en-US", "zh-CN", "pt-PT", "it-IT", "es-ES",
                                            "de-DE", "zh-TW", "fr-FR", "vi-VN"};

  std::string webRoot = "https://www.dravik.example";
  // Empty: the web sign-in pages live on webRoot.
  std::string authHost;
  std::string vipUrl = "https://www.dravik.example/vip";
  // "host" or "host:port" of the providers' authorisation pages, with the path each must have
  // (empty: any path of the host). An empty host stands for the host of the sign-in page (same
  // scheme and port): a page there is as trusted as the sign-in page itself, and that is where
  // the broker stand-in serves its provider pages.
  struct ProviderPage {
    std::string host;
    std::string path;
  };
  std::vector<ProviderPage> providerPages = {
      {"accounts.google.com", "/o/oauth2/auth"},
      {"accounts.google.com", "/o/oauth2/v2/auth"},
      {"www.facebook.com", ""},
      {"m.facebook.com", ""},
      {"facebook.com", ""},
      {"", "/o/oauth2/auth"},
      {"", "/facebook/dialog/oauth"},
  };

  // The built-in web sign-in page of a provider: 1 Google, 2 Facebook.
  std::string SignInPage(int loginType) const;
  // True when the address is one of the providers' authorisation pages (https only, or http
  // for a host given with its port). Entries without a host match pages on the host of the
  // sign-in page that opens them (signInPage; the built-in Google page when empty).
  bool IsProviderPage(const std::string& url, const std::string& signInPage = {}) const;
};
