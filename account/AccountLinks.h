// The deployment's addresses that the account windows open: the web site (its "/reset" page
// resets a password), the host of the broker's web sign-in pages, the VIP page, and the hosts
// whose pages the web sign-in may show as the provider's authorisation page.
//
// Set by the shell at start-up from "server.ini" (tests set their own); read on the
// user-interface thread.
#pragma once

#include <string>
#include <vector>

class AccountLinks {
 public:
  static AccountLinks& Get();

  std::string webRoot = "https://www.dravik.example";
  // Empty: the web sign-in pages live on webRoot.
  std::string authHost;
  std::string vipUrl = "https://www.dravik.example/vip";
  // "host" or "host:port" of the providers' authorisation pages, with the path each must have
  // (empty: any path of the host).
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
  };

  // The built-in web sign-in page of a provider: 1 Google, 2 Facebook.
  std::string SignInPage(int loginType) const;
  // True when the address is one of the providers' authorisation pages (https only, or http
  // for a host given with its port, as the stand-in's pages are).
  bool IsProviderPage(const std::string& url) const;
};
