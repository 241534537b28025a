// CDlgWebView: the pop-up in which a broker page is shown outside any pane ("LAYOUT:XML_DLG_WEB":
// "wnd_loading", "__web", "msgCaption", "bt_hide"). Modeless, owned by the main window.
//
// ShowWebDialog keeps one dialog per address (listed: it removes itself from the list and deletes
// itself when its window is gone); ShowSharedWebDialog hands out the one shared dialog, created
// once and kept for the process, which callers fill with ShowPage and which is only hidden.
//
// The page decides about closing: the close button asks window.js_winFinish(); an answer of
// nothing, or a JSON text whose data.close is 0, closes, unless the page was asked for again
// before the answer came (the dialog is shown then). A page query closes the dialog only when
// it says so explicitly ({"data":{"close":0}}); any other query leaves it alone. In-app links
// ("zerkit://mission") go to the main window as WM_OPEN_LINK with the dialog as lParam.
// A theme change asks for the page again, as it was asked for, in the new theme.
// Answers 1 to WM_QUERY_TAKES_KEYS. User-interface thread only.
#pragma once

#include <string>

#include "platform/kit/SHostDialog.h"

namespace kit {
class SMBWebView;
}

class CDlgWebView : public kit::SHostDialog {
 public:
  CDlgWebView();
  ~CDlgWebView() override;

  // Before the window exists: the caption and the address loaded at initialisation.
  void SetPage(const std::wstring& title, const std::wstring& url);
  // Loads (when the address differs from the stored one) and shows or hides the dialog; an
  // empty address loads "about:blank".
  void ShowPage(bool show, const std::wstring& title, const std::wstring& url, bool center, bool addCommonQuery);
  kit::SMBWebView* GetWebView() const { return m_web; }
  bool IsLoadingShown() const;

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
  void OnFinalMessage(win::HWND hwnd) override;
  void OnThemeChanged() override;

 protected:
  // Closing from the desktop asks the page, as the close button does.
  void OnClose() override { OnCloseRequest(); }

 private:
  friend CDlgWebView* ShowWebDialog(const std::wstring& title, const std::wstring& url);
  void OnInitDialog();
  void OnCloseRequest();
  void OnPageQuery(int customMsg, const std::string& request);
  bool OnLoadUrlBegin(const std::string& url);
  // Loads u unless the view shows it already; shows the loading overlay for up to 8 s.
  void LoadWithOverlay(const std::string& url, bool hideWhenReady);
  // The page shown, with the theme parameter of the theme now shown.
  std::string PageAddress() const;
  void ShowLoading(bool show);
  // Closes from outside the page's notification (a posted message), unless the page is asked
  // for again before then.
  void CloseLater();
  void Close();

  kit::SWindow* m_loading = nullptr;
  kit::SMBWebView* m_web = nullptr;
  std::wstring m_title;
  std::wstring m_url;
  // The page shown as it was asked for, before the theme parameter; empty for a blank page.
  // The initialisation's page takes the common fields after the theme.
  std::string m_page;
  bool m_commonAfterTheme = false;
  bool m_listed = false;
  bool m_endOnClose = false;
  // Counts the requests to show the page. The page answers a close later: a close asked before
  // the latest of them no longer stands.
  unsigned m_shows = 0;
};

// Opens the dialog of an address, or reloads and shows the one already open for it.
CDlgWebView* ShowWebDialog(const std::wstring& title, const std::wstring& url);
// The shared dialog (900 × 600, hidden until ShowPage shows it).
CDlgWebView* ShowSharedWebDialog();
// Destroys every listed dialog (sign-out).
void CloseAllWebDialogs();
// CloseAllWebDialogs and the shared dialog's window (shutdown).
void DestroyWebDialogs();
// Listed dialogs now open, for tests.
size_t OpenWebDialogCount();
