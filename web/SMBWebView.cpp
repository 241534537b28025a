#include "web/SMBWebView.h"

#include "platform/kit/SHostWnd.h"
#include "platform/kit/SLogger.h"
#include "platform/kit/Text.h"
#include "web/WebShell.h"

namespace kit {

void SMBWebView::OnViewCreated() { m_view->SetRequestDataWanted(static_cast<bool>(m_onLoadEnd)); }

void SMBWebView::LoadUrl(const std::wstring& url) {
  const std::string withTheme = weburl::AppendQuery(WToUtf8(url), WebShell::Get().ThemeParam());
  m_url = Utf8ToW(withTheme);
  EnsureView();
  if (m_view) m_view->LoadUrl(withTheme);
}

void SMBWebView::RunJs(const std::string& script, bool wantResult) {
  if (!m_view) return;
  if (!wantResult) {
    m_view->RunJs(script, {});
    return;
  }
  m_view->RunJs(script, [this, alive = m_alive](bool hasValue, const std::string& text) {
    if (!*alive || !m_onQuery) return;
    JsQueryHandler handler = m_onQuery;  // the handler may destroy this element
    if (hasValue) handler(0, text);
    else handler(-1, "");
  });
}

void SMBWebView::SetLoadUrlEndHandler(LoadUrlEndHandler h) {
  m_onLoadEnd = std::move(h);
  if (m_view) m_view->SetRequestDataWanted(static_cast<bool>(m_onLoadEnd));
}

// ---- the page's notifications ----------------------------------------------------------------

bool SMBWebView::OnLoadUrlBegin(const std::string& url) {
  if (!m_onLoadBegin) return false;
  LoadUrlBeginHandler handler = m_onLoadBegin;
  return handler(url);
}

void SMBWebView::OnLoadUrlEnd(const std::string& url, const std::string& data) {
  if (!m_onLoadEnd) return;
  LoadUrlEndHandler handler = m_onLoadEnd;
  handler(url, data);
}

bool SMBWebView::OnAnswerRequest(const std::string& url, std::string* body) {
  if (!m_onAnswer) return false;
  RequestAnswerHandler handler = m_onAnswer;
  return handler(url, body);
}

void SMBWebView::OnUrlChanged(const std::string& url) {
  EventMBBrowserUrlChanged evt(this, Utf8ToW(url), GetID());
  FireEvent(evt);
}

void SMBWebView::OnTitleChanged(const std::string& title) {
  if (m_onTitle) {
    TitleChangedHandler handler = m_onTitle;
    handler(title);
    return;
  }
  EventMBBrowserTitleChanged evt(this, Utf8ToW(title), GetID());
  FireEvent(evt);
}

void SMBWebView::OnDocumentReady() {
  if (!m_onReady) return;
  DocumentReadyHandler handler = m_onReady;
  handler();
}

void SMBWebView::OnQuery(int customMsg, const std::string& request) {
  if (!m_onQuery) return;
  JsQueryHandler handler = m_onQuery;
  handler(customMsg, request);
}

web::WebView* SMBWebView::OnCreateView(const std::string& url) {
  if (m_openInPlace) {
    if (m_view) m_view->LoadUrl(url);
    return nullptr;
  }
  if (m_onNewNav) {
    NewNavigationHandler handler = m_onNewNav;
    return handler(url);
  }
  // "zerkit://sign" reaches the main window as "sign"; web addresses go whole.
  weburl::PostOpenLink(weburl::IsWebAddress(url, true) ? url : weburl::LinkCommand(url), 0);
  return nullptr;
}

void SMBWebView::OnPaintUpdated(const win::RECT& rect) {
  if (!IsVisible(true)) return;
  CRect dirty(rect.left, rect.top, rect.right, rect.bottom);
  dirty.OffsetRect(m_rect.left, m_rect.top);
  InvalidateRect(dirty);
}

void SMBWebView::OnConsole(int, const std::string& message, const std::string& source, int) {
  std::string text = "message=" + message + "\r\nsource=" + source + "\r\nstatck=\r\n";
  if (text.size() > 10239) text.resize(10239);
  SLogger::Get().Log(LogLevel::Debug, "webView", text);
}

void SMBWebView::OnCloseRequested() {
  // A copy: the owner may destroy this element from its handler.
  if (CloseHandler h = m_onClose) h();
}

}  // namespace kit
