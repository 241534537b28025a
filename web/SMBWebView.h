// SMBWebView (layout tag "mbweb"): the element through which every embedded page is shown. It
// owns one engine view (platform/web) placed over its rectangle of the host window, turns the
// page's notifications into events and owner handlers, and sends links that want a new window
// to the main window as WM_OPEN_LINK.
//
// User-interface thread only. The view exists from the host window's creation (or the element's
// first layout in a live host) until the element is destroyed; handlers may be set at any time
// and are called from the engine's notifications, never from inside a call of the owner.
// The owner may destroy the element from inside a handler.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/kit/Events.h"
#include "platform/web/WebView.h"
#include "web/SWebViewBase.h"

namespace kit {

enum : int {
  EVT_MB_TITLE_CHANGED = 10000601,
  EVT_MB_URL_CHANGED = 10000602,
  EVT_MB_NEW_NAV = 10000603,
};

using EventMBBrowserTitleChanged = EventPageTitleChanged<EVT_MB_TITLE_CHANGED>;
using EventMBBrowserUrlChanged = EventPageUrlChanged<EVT_MB_URL_CHANGED>;
// Registered for layouts and owners to subscribe to; the new-window rules do not raise it.
using EventMBBrowserNewNav = EventPageNewNav<EVT_MB_NEW_NAV>;

class SMBWebView : public SWebViewBase {
 public:
  static constexpr const char* kClassName = "mbweb";
  const char* GetObjectClass() const override { return kClassName; }

  // A new window's page: answer the view that takes it, or null for none.
  using NewNavigationHandler = std::function<web::WebView*(const std::string& url)>;
  // Every request: true keeps it from loading (navigations).
  using LoadUrlBeginHandler = std::function<bool(const std::string& url)>;
  // Page queries (customMsg, request) and script results (0, text) or (-1, "").
  using JsQueryHandler = std::function<void(int customMsg, const std::string& request)>;
  using TitleChangedHandler = std::function<void(const std::string& title)>;
  using LoadUrlEndHandler = std::function<void(const std::string& url, const std::string& data)>;
  using DocumentReadyHandler = std::function<void()>;
  // The page closed itself (window.close()).
  using CloseHandler = std::function<void()>;
  // A fetch of the page: true with the body to answer it from the program (the engine's set-data).
  using RequestAnswerHandler = std::function<bool(const std::string& url, std::string* body)>;

  // Appends the theme parameter (unless the address has one), stores the address and loads it
  // once the view exists.
  void LoadUrl(const std::wstring& url);
  // The address as last stored (not the page's own navigation).
  const std::wstring& GetUrl() const { return m_url; }
  // Runs script in the main frame ("return x;" gives x). With wantResult the query handler gets
  // (0, text) or, for undefined and null, (-1, "").
  void RunJs(const std::string& script, bool wantResult);

  void SetNewNavigationHandler(NewNavigationHandler h) { m_onNewNav = std::move(h); }
  void SetLoadUrlBeginHandler(LoadUrlBeginHandler h) { m_onLoadBegin = std::move(h); }
  void SetJsQueryHandler(JsQueryHandler h) { m_onQuery = std::move(h); }
  void SetTitleChangedHandler(TitleChangedHandler h) { m_onTitle = std::move(h); }
  void SetLoadUrlEndHandler(LoadUrlEndHandler h);
  void SetDocumentReadyHandler(DocumentReadyHandler h) { m_onReady = std::move(h); }
  void SetRequestAnswerHandler(RequestAnswerHandler h) { m_onAnswer = std::move(h); }
  void SetOpenNewWindowInPlace(bool inPlace) { m_openInPlace = inPlace; }
  void SetCloseHandler(CloseHandler h) { m_onClose = std::move(h); }

 protected:
  void OnViewCreated() override;

 private:
  // ---- web::WebViewClient -------------------------------------------------------------------
  bool OnLoadUrlBegin(const std::string& url) override;
  void OnLoadUrlEnd(const std::string& url, const std::string& data) override;
  bool OnAnswerRequest(const std::string& url, std::string* body) override;
  void OnUrlChanged(const std::string& url) override;
  void OnTitleChanged(const std::string& title) override;
  void OnDocumentReady() override;
  void OnQuery(int customMsg, const std::string& request) override;
  web::WebView* OnCreateView(const std::string& url) override;
  void OnPaintUpdated(const win::RECT& rect) override;
  void OnConsole(int level, const std::string& message, const std::string& source, int line) override;
  void OnCloseRequested() override;

  NewNavigationHandler m_onNewNav;
  LoadUrlBeginHandler m_onLoadBegin;
  JsQueryHandler m_onQuery;
  TitleChangedHandler m_onTitle;
  LoadUrlEndHandler m_onLoadEnd;
  DocumentReadyHandler m_onReady;
  CloseHandler m_onClose;
  RequestAnswerHandler m_onAnswer;
  bool m_openInPlace = false;
};

}  // namespace kit
