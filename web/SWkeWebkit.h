// SWkeWebkit (layout tag "wkeWebkit"): the older browser control. A page in the kit's element
// tree like SMBWebView, without owner handlers or query channel: what it learns reaches the owner
// as events (title, address, new window). Addresses load as given (no theme parameter); GetUrl is
// the page's own address; RunJs waits for the script's value. The view stays attached while the
// control is hidden, and input reaches it then too.
//
// BindFunction gives every page of every such control, loaded from then on, a function of the
// program: window.<name>(a, b) hands over its two arguments as text and returns a promise of
// the native function's answer (the page cannot wait for it in place; an answer of nothing
// gives undefined). The names are the process's; a name bound again takes the new function.
//
// User-interface thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/kit/Events.h"
#include "web/SWebViewBase.h"

namespace kit {

enum : int {
  EVT_BROWSER_TITLE_CHANGED = 10000501,
  EVT_BROWSER_URL_CHANGED = 10000502,
  EVT_BROWSER_NEW_NAV = 10000503,
};

using EventBrowserTitleChanged = EventPageTitleChanged<EVT_BROWSER_TITLE_CHANGED>;
using EventBrowserUrlChanged = EventPageUrlChanged<EVT_BROWSER_URL_CHANGED>;
using EventBrowserNewNav = EventPageNewNav<EVT_BROWSER_NEW_NAV>;

class SWkeWebkit : public SWebViewBase {
 public:
  static constexpr const char* kClassName = "wkeWebkit";
  const char* GetObjectClass() const override { return kClassName; }
  SWkeWebkit();
  ~SWkeWebkit() override;

  // Arguments: the page's first two, strings as they are, other values as JSON, missing ones
  // empty. The answer is what the page's promise resolves to (nullopt: undefined).
  using NativeFunction = std::function<std::optional<std::string>(const std::vector<std::string>& args, void* param)>;
  static void BindFunction(const std::string& name, NativeFunction function, void* param);

  void LoadUrl(const std::wstring& url);
  // The page's current address.
  std::wstring GetUrl() const;
  bool CanGoBack() const;
  bool CanGoForward() const;
  // The script's value as text, once it has run (empty without a view or after 5 s).
  std::wstring RunJs(const std::wstring& script);

 protected:
  bool HiddenTakesInput() const override { return true; }
  bool FollowsVisibility() const override { return false; }
  void OnViewCreated() override;

 private:
  void OnUrlChanged(const std::string& url) override;
  void OnTitleChanged(const std::string& title) override;
  web::WebView* OnCreateView(const std::string& url) override;
  void OnPaintUpdated(const win::RECT& rect) override;
  std::optional<std::string> OnBoundCall(const std::string& name, const std::vector<std::string>& args) override;
};

}  // namespace kit
