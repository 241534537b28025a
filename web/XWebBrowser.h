// XWebBrowser: the tabbed in-app browser inside the main window's panes ("LAYOUT:XML_WEB_BROWSER":
// "browserTab" strip, "tab_webpage" page container, "btn_refresh"). Each tab owns one page of the
// container holding one web pane (XWebView); tab and page share the tab's identity (the page's
// window id and its realwnd's id), and every lookup goes by that identity, never by position.
//
// Pages open tabs through the query {"type":"openNewTab","data":{"url":...}} and through links
// that want a new window; in-app links go to the main window (WM_OPEN_LINK, lParam the browser).
// A theme change (the kit's notice, or WM_THEME_CHANGED) or a language change requests every
// page again with the new query, in a window of its own too. User-interface thread only; the
// native-window host creates it (CreateWebRealWnd), the pages' panes are made through the
// application's real-window handler.
//
// A tab torn off the strip and released where no strip takes it opens in a new browser window
// of its own at the cursor, framed as the program's windows are ("LAYOUT:XML_WEB_BROWSER_WND":
// caption, "btn_close", border, the browser's layout inside); that window deletes itself when
// closed and closes when its last tab goes. A page that changes window goes there as it is
// (its pane and the page in it move along, nothing is loaded again).
#pragma once

#include <map>
#include <string>

#include "ctrls/TabDragDrop.h"
#include "platform/kit/SHostWnd.h"

namespace kit {
class SBrowserTab;
class SBrowserTabCtrl;
class SRelTabCtrl;
class SRealWnd;
}
namespace web {
class WebView;
}
class XWebView;

class XWebBrowser : public kit::SHostWnd, public IBrowserWindowFactory {
 public:
  XWebBrowser();

  // The start tab (position 0, no close button) for a new address; the same address again does
  // nothing.
  void OpenUrl(const std::string& url);
  // Selects the tab of the address, or opens one at the end.
  void OpenUrlInTab(const std::string& url);
  void AddTab(const std::wstring& title, const std::wstring& url, int position, bool closable, bool select);
  void ReloadAllPages();

  kit::SBrowserTabCtrl* GetTabs() const { return m_tabs; }
  kit::SRelTabCtrl* GetPages() const { return m_pages; }
  // The pane of a tab, or null.
  XWebView* PaneOf(int tabId) const;
  // The identity of the tab whose page is shown (0 when none).
  int ShownTabId() const;

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
  void OnLanguageChanged() override;
  void OnThemeChanged() override;
  void OnFinalMessage(win::HWND hwnd) override;

  // Creates the browser for a realwnd (see CreateWebRealWnd).
  static win::HWND CreateIn(kit::SRealWnd* wnd);
  // A window of its own for a torn-off tab, top-left corner at the screen point.
  void OpenInNewWindow(IDragTab* tab, int index, win::POINT screenPt) override;
  bool IsTornOff() const { return m_tornOff; }

 protected:
  // Makes browser (new, deleted with its window) the window of the realwnd; null when it could
  // not be made (browser is deleted then).
  static win::HWND CreateBrowserIn(kit::SRealWnd* wnd, XWebBrowser* browser);
  // After the shown page followed a tab selection; for panes built on the browser.
  virtual void OnTabChanged(int /*position*/) {}
  // After a tab's page has its document ready: a new document lost what scripts did to the
  // one before (a reload for a theme or a language, the refresh button).
  virtual void OnPageReady(int /*tabId*/) {}

 private:
  void InitTabs();
  void OnTabNew(int id, const std::wstring& url);
  void BindPage(int id, XWebView* pane, const std::wstring& url);
  // The page's queries, requests, new windows and title go to this browser.
  void BindHandlers(int id, XWebView* pane);
  void OnTabClose(int id);
  void OnTabSelChanged(int newPosition);
  void OnPageShown(int pageIndex);
  void OnRefresh();
  void OnPageQuery(int customMsg, const std::string& request);
  bool OnPageLoadBegin(const std::string& url);
  web::WebView* OnPageNewWindow(const std::string& url);
  void OnTabArrived(kit::SBrowserTab* tab, bool pageMoved);
  void OnTabLeft(int id);
  void CloseIfEmpty();
  int PageIndexOf(int id) const;
  kit::SRealWnd* RealWndOf(int id) const;

  kit::SBrowserTabCtrl* m_tabs = nullptr;
  kit::SRelTabCtrl* m_pages = nullptr;
  std::wstring m_lastUrl;
  std::map<std::string, int> m_urls;  // address as the tab was opened with -> tab identity
  bool m_deleteOnFinal = false;
  bool m_tornOff = false;
};
