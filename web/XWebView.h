// XWebView: a native child window showing one page inside another window ("LAYOUT:XML_X_WEB_WND":
// "__web", "wnd_loading"). The native-window host creates it for a realwnd of class "XWebView"
// (CreateWebRealWnd), the in-app browser one per tab. It adds to the browser control the common
// query fields and the theme parameter on every address, a loading cover (up to 8 s), in-app
// links sent to the main window (WM_OPEN_LINK, lParam the pane), and a page message that closes
// the window holding the pane: only {"data":{"close":0}} (or false, or "0") does.
//
// Answers 1 to WM_QUERY_TAKES_KEYS. A language change reloads the page with the new query.
// User-interface thread only; a pane made by CreateWebRealWnd deletes itself with its window.
#pragma once

#include <functional>
#include <string>

#include "platform/kit/SHostWnd.h"

namespace kit {
class SMBWebView;
class SRealWnd;
}
namespace web {
class WebView;
}

class XWebView : public kit::SHostWnd {
 public:
  // Non-zero: the request is the hook's (the page does not load it).
  using LoadUrlBeginHook = std::function<int(const std::string& url)>;
  // The view that takes a new window's page, or null for none.
  using NewWindowHook = std::function<web::WebView*(const std::string& url)>;
  using TitleHook = std::function<void(const std::string& title)>;
  // After each page the view shows has its document ready (a load, a reload, a navigation).
  using ReadyHook = std::function<void()>;

  XWebView();

  // Stores and loads a new address; 0 (and nothing at all happens) when it is the stored one.
  int SetUrl(const std::wstring& url);
  const std::wstring& GetUrl() const { return m_url; }
  kit::SMBWebView* GetWebView() const { return m_web; }
  // Builds the page address from the stored one and loads it when the view shows another.
  void LoadPage();
  bool IsLoadingShown() const;

  void SetLoadUrlBeginHook(LoadUrlBeginHook hook) { m_loadBeginHook = std::move(hook); }
  void SetNewWindowHook(NewWindowHook hook) { m_newWindowHook = std::move(hook); }
  void SetTitleHook(TitleHook hook) { m_titleHook = std::move(hook); }
  void SetReadyHook(ReadyHook hook) { m_readyHook = std::move(hook); }

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
  void OnLanguageChanged() override;
  void OnFinalMessage(win::HWND hwnd) override;

  // Page queries and requests as the pane handles them (the in-app browser replaces both).
  void OnJsQuery(int customMsg, const std::string& request);
  bool OnLoadUrlBegin(const std::string& url);

 private:
  friend win::HWND CreateWebRealWnd(kit::SRealWnd* wnd);
  void OnInitDialog();
  void ShowLoading(bool show);

  kit::SMBWebView* m_web = nullptr;
  kit::SWindow* m_loading = nullptr;
  std::wstring m_url;
  LoadUrlBeginHook m_loadBeginHook;
  NewWindowHook m_newWindowHook;
  TitleHook m_titleHook;
  ReadyHook m_readyHook;
  bool m_deleteOnFinal = false;
};

// The native window for a realwnd of class "XWebView" or "XWebBrowser" (null for any other):
// created as a child of the element's host, with the pane or browser as the element's data;
// the caller then sends it WM_INITDIALOG (0, 0). It deletes itself when its window is destroyed.
win::HWND CreateWebRealWnd(kit::SRealWnd* wnd);
