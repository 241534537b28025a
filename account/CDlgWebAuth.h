// The web sign-in dialog: shows the broker's sign-in page of a provider (Google, Facebook), lets
// that page open the provider's own authorisation page in a second view of the same dialog,
// switches back when the page starts the broker's sign-in request, and ends with the user
// record the page hands over ({"type":"oauthLogin","data":{"userinfo":{...},"isNew":...}}).
//
// Result 1 after a page sign-in (GetUserInfo holds "userinfo" with "isNew" added), IDCANCEL
// otherwise. Only the providers' own authorisation pages may open in the second view.
//
// The two views are the layout's browser controls "__web" (the page) and "__web_auth" (the
// provider); their notifications reach the On... operations below.
//
// User-interface thread only. Created by the sign-in dialog on its stack, run modally.
#pragma once

#include <json/value.h>

#include <memory>
#include <string>

#include "ctrls/XDlg.h"

namespace kit {
class SMBWebView;
}

class CDlgWebAuth : public XDlg {
 public:
  CDlgWebAuth();

  // Caption and the sign-in page; before the dialog runs.
  void SetPage(const std::wstring& title, const std::wstring& url);
  const Json::Value& GetUserInfo() const { return userInfo_; }

  // The address loaded into the page view: the page with the common query fields appended
  // behind "?" or, when the address already has one (the page's route counts), behind "&".
  // The dialog hands it WebShell::CommonQueryFor, which keeps the token for the broker's hosts.
  static std::string PageAddress(const std::string& url, const std::string& commonQuery);

  // What the page view reports.
  // A query-channel message of the page; a negative id ends the dialog.
  void OnPageQuery(int id, const std::string& request);
  // The page opens a window: true (and the provider view shows it) only for a provider's page.
  bool OnNewNavigation(const std::string& url);
  // The page view starts loading url: true when the load is taken over (an in-app link).
  bool OnLoadBegin(const std::string& url);
  void OnPageReady();
  void OnPageTitle(const std::string& title);

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
  bool _HandleEvent(kit::EventArgs* evt) override;

  // The user agents the views are given.
  static const char kPageAgent[];
  static const char kGoogleAgent[];
  // Who is shown: the page view (true) or the provider view.
  bool IsPageShown() const;
  const std::wstring& GetTitle() const { return title_; }

 private:
  void OnInitDialog();
  void ConnectViews();
  void ShowPage(bool page);

  kit::SWindow* loading_ = nullptr;
  kit::SMBWebView* pageView_ = nullptr;
  kit::SMBWebView* providerView_ = nullptr;
  std::wstring title_;
  std::wstring url_;
  Json::Value userInfo_;
};
