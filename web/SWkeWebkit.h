// SWkeWebkit (layout tag "wkeWebkit"): the older browser control. A page in the kit's element
// tree like SMBWebView, without owner handlers or query channel: what it learns reaches the owner
// as events (title, address, new window). Addresses load as given (no theme parameter); GetUrl is
// the page's own address; RunJs waits for the script's value. The view stays attached while the
// control is hidden, and input reaches it then too.
//
// User-interface thread only.
#pragma once

#include <string>

#include "platform/kit/Events.h"
#include "web/SWebViewBase.h"

namespace kit {

enum : int {
  EVT_BROWSER_TITLE_CHANGED = 10000501,
  EVT_BROWSER_URL_CHANGED = 10000502,
  EVT_BROWSER_NEW_NAV = 10000503,
};

struct EventBrowserTitleChanged : EventArgs {
  EventBrowserTitleChanged(SWindow* s, std::wstring t, int id) : EventArgs(EVT_BROWSER_TITLE_CHANGED, s), title(std::move(t)), ctrlId(id) {}
  std::wstring title;
  int ctrlId;
};

struct EventBrowserUrlChanged : EventArgs {
  EventBrowserUrlChanged(SWindow* s, std::wstring u, int id) : EventArgs(EVT_BROWSER_URL_CHANGED, s), url(std::move(u)), ctrlId(id) {}
  std::wstring url;
  int ctrlId;
};

// A subscriber that wants the new window's page stores the view that takes it in retView.
struct EventBrowserNewNav : EventArgs {
  EventBrowserNewNav(SWindow* s, std::wstring u, int type) : EventArgs(EVT_BROWSER_NEW_NAV, s), url(std::move(u)), navType(type) {}
  std::wstring url;
  int navType;
  web::WebView* retView = nullptr;
};

class SWkeWebkit : public SWebViewBase {
 public:
  static constexpr const char* kClassName = "wkeWebkit";
  const char* GetObjectClass() const override { return kClassName; }

  void LoadUrl(const std::wstring& url);
  // The page's current address.
  std::wstring GetUrl() const;
  bool CanGoBack() const;
  bool CanGoForward() const;
  // The script's value as text, once it has run (empty without a view or after 5 s).
  std::wstring RunJs(const std::wstring& script);

  // The standard cursor for an engine cursor type (IDC_*): hand over links, I-beam over text.
  static int CursorForType(int type);
  // Where the input method's candidate window goes for a caret (view coordinates) in a control
  // whose client area starts at origin: below the caret.
  static CPoint CandidatePosition(const CRect& caret, CPoint origin);

 protected:
  bool HiddenTakesInput() const override { return true; }
  bool FollowsVisibility() const override { return false; }

 private:
  void OnUrlChanged(const std::string& url) override;
  void OnTitleChanged(const std::string& title) override;
  web::WebView* OnCreateView(const std::string& url) override;
  void OnPaintUpdated(const win::RECT& rect) override;
};

}  // namespace kit
