/*
 * Shows one web page in a child window under a loading cover and builds the address it requests.
 * WM_INITDIALOG finds the controls, attaches the view's handlers and makes the first LoadPage
 * call; SetUrl and a language change end in LoadPage too. The view's events then take the cover
 * down, run the owner's hooks or turn links and page queries into window messages.
 */
#include "web/XWebView.h"

#include <algorithm>
#include <cctype>

#include "base/AppMessages.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SRealWnd.h"
#include "platform/win/Window.h"
#include "web/PageQuery.h"
#include "web/SMBWebView.h"
#include "web/WebShell.h"
#include "web/XWebBrowser.h"

namespace {

constexpr win::UINT_PTR kSpinnerTimer = 10;
constexpr unsigned kSpinnerMs = 8000;

// Taking the bytes as unsigned char keeps UTF-8 bytes above 127 within the range std::tolower
// accepts.
bool SameAddress(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

}  // namespace

XWebView::XWebView() : kit::SHostWnd("LAYOUT:XML_X_WEB_WND") {}

bool XWebView::IsLoadingShown() const { return m_loading && m_loading->IsVisible(); }

void XWebView::ShowLoading(bool show) {
  if (m_loading) m_loading->SetVisible(show, true);
}

bool XWebView::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                    win::LRESULT& result) {
  switch (msg) {
    case win::WM_INITDIALOG:
      OnInitDialog();
      result = 0;
      return true;
    case win::WM_TIMER:
      if (wp != kSpinnerTimer) break;
      // A window timer repeats until killed, so this makes it fire once per load.
      win::KillTimer(hwnd, kSpinnerTimer);
      ShowLoading(false);
      result = 0;
      return true;
    case WM_QUERY_TAKES_KEYS:
      result = 1;
      return true;
    default:
      break;
  }
  return kit::SHostWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

void XWebView::OnInitDialog() {
  m_loading = FindChildByName("wnd_loading");
  m_web = FindChildByName2<kit::SMBWebView>("__web");
  if (!m_web) return;
  m_web->SubscribeEvent(kit::EVT_MB_URL_CHANGED, [this](kit::EventArgs*) {
    if (m_hWnd) win::KillTimer(m_hWnd, kSpinnerTimer);
    ShowLoading(false);
    return false;
  });
  m_web->SetLoadUrlBeginHandler([this](const std::string& url) { return OnLoadUrlBegin(url); });
  m_web->SetNewNavigationHandler([this](const std::string& url) -> web::WebView* {
    return m_newWindowHook ? m_newWindowHook(url) : nullptr;
  });
  // A pane's title never raises the view's title event.
  m_web->SetTitleChangedHandler([this](const std::string& title) {
    if (m_titleHook) m_titleHook(title);
  });
  m_web->SetDocumentReadyHandler([this] {
    ShowLoading(false);
    if (m_readyHook) {
      // Replacing m_readyHook during its own call would destroy the callable being run, so a copy
      // runs instead.
      ReadyHook hook = m_readyHook;  // the hook may set another
      hook();
    }
  });
  // Loads an address that SetUrl stored before the view existed, or the blank page when there is
  // none.
  LoadPage();
  m_web->SetJsQueryHandler([this](int customMsg, const std::string& request) { OnJsQuery(customMsg, request); });
}

// Before WM_INITDIALOG this only stores the address, because LoadPage returns at once without a
// view; the result is still 1.
int XWebView::SetUrl(const std::wstring& url) {
  if (url == m_url) return 0;
  m_url = url;
  LoadPage();
  return 1;
}

void XWebView::LoadPage() {
  if (!m_web) return;
  if (m_url.empty()) {
    m_web->LoadUrl(L"about:blank");
    return;
  }
  std::string u = kit::WToUtf8(m_url);
  if (u.compare(0, 4, "file") != 0) {
    u = weburl::AppendQuery(u, WebShell::Get().CommonQueryFor(u));
    u = weburl::AppendQuery(u, WebShell::Get().ThemeParam());
  }
  // Built once, so a page already showing this address is not requested again.
  if (SameAddress(u, kit::WToUtf8(m_web->GetUrl()))) return;
  m_web->LoadUrl(kit::Utf8ToW(u));
  if (m_hWnd) {
    // Restarts the wait for each request: loads at 0 s and 5 s leave the cover up until 13 s at
    // the latest, not 8 s.
    win::KillTimer(m_hWnd, kSpinnerTimer);
    win::SetTimer(m_hWnd, kSpinnerTimer, kSpinnerMs);
  }
  ShowLoading(true);
}

void XWebView::OnLanguageChanged() {
  kit::SHostWnd::OnLanguageChanged();
  // The address is rebuilt from m_url, so a page reached by following links gives way to the
  // stored one.
  if (m_web) LoadPage();
}

bool XWebView::OnLoadUrlBegin(const std::string& url) {
  // The hook is asked first, so a request it takes never reaches the in-app link check.
  if (m_loadBeginHook && m_loadBeginHook(url) != 0) return true;
  if (!weburl::IsInAppLink(url)) return false;
  weburl::PostOpenLink(weburl::LinkCommand(url), reinterpret_cast<win::LPARAM>(this));
  return true;
}

void XWebView::OnJsQuery(int customMsg, const std::string& request) {
  if (customMsg < 0 || !m_hWnd) return;
  // Only an explicit close closes, and only the window that holds this pane.
  const std::optional<long long> close = pagequery::CloseValue(request);
  if (!close || *close != 0) return;
  win::HWND root = win::GetAncestor(m_hWnd, win::GA_ROOT);
  // Posted rather than sent, so this handler returns before the close is processed.
  if (root) win::PostMessage(root, win::WM_SYSCOMMAND, win::SC_CLOSE, 0);
}

void XWebView::OnFinalMessage(win::HWND hwnd) {
  kit::SHostWnd::OnFinalMessage(hwnd);
  m_web = nullptr;
  m_loading = nullptr;
  // Must stay last, as no member may be touched afterwards; only panes from CreateWebRealWnd have
  // the flag set.
  if (m_deleteOnFinal) delete this;
}

win::HWND CreateWebRealWnd(kit::SRealWnd* wnd) {
  kit::SHostWnd* host = wnd ? wnd->GetHostWnd() : nullptr;
  if (!host || !host->GetHwnd()) return nullptr;
  const std::string& cls = wnd->GetWndClass();
  const kit::CRect& rc = wnd->GetWindowRect();
  const win::DWORD style = win::WS_CHILD | win::WS_CLIPCHILDREN;
  if (cls == "XWebView") {
    auto* pane = new XWebView;
    pane->m_deleteOnFinal = true;
    // An element with an empty rectangle still gets a 1 by 1 window.
    win::HWND h = pane->Create(host->GetHwnd(), style, 0, rc.left, rc.top, std::max(1, rc.Width()), std::max(1, rc.Height()));
    if (!h) {
      delete pane;
      return nullptr;
    }
    wnd->SetData(pane);
    return h;
  }
  if (cls == "XWebBrowser") return XWebBrowser::CreateIn(wnd);
  return nullptr;
}
