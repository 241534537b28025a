/*
 * Shows a web page in a pop-up and runs the loading overlay and the closing around it. PageAddress
 * builds the themed address, and LoadWithOverlay loads it unless the view shows it already. Close
 * requests from the button, the desktop or the page end in a posted message that carries the count
 * of shows so far; a later show makes it stale. Close then destroys a dialog made by
 * ShowWebDialog, or hides the shared one. A map by address and one shared pointer keep track of
 * the dialogs.
 */
#include "web/CDlgWebView.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "platform/kit/Text.h"
#include "platform/win/Window.h"
#include "web/PageQuery.h"
#include "web/SMBWebView.h"
#include "web/WebShell.h"

namespace {

constexpr win::UINT_PTR kLoadingTimer = 10;
constexpr unsigned kLoadingMs = 8000;
// Posted by CloseLater; its wParam is the show count the close was asked under.
constexpr win::UINT kMsgCloseLater = win::WM_APP + 0x3A2;

std::map<std::wstring, CDlgWebView*>& OpenDialogs() {
  static std::map<std::wstring, CDlgWebView*> dialogs;
  return dialogs;
}

CDlgWebView*& SharedDialog() {
  static CDlgWebView* shared = nullptr;
  return shared;
}

// The characters are taken as unsigned because std::tolower is undefined for negative values other
// than EOF.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

}  // namespace

CDlgWebView::CDlgWebView() : kit::SHostDialog("LAYOUT:XML_DLG_WEB") {
  OnCommand("bt_hide", [this] { OnCloseRequest(); });
}

CDlgWebView::~CDlgWebView() {
  // Cleared so that the next ShowSharedWebDialog makes a new dialog instead of using a freed one.
  if (SharedDialog() == this) SharedDialog() = nullptr;
}

void CDlgWebView::SetPage(const std::wstring& title, const std::wstring& url) {
  m_title = title;
  m_url = url;
}

bool CDlgWebView::IsLoadingShown() const { return m_loading && m_loading->IsVisible(); }

void CDlgWebView::ShowLoading(bool show) {
  if (m_loading) m_loading->SetVisible(show, true);
}

bool CDlgWebView::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                       win::LRESULT& result) {
  switch (msg) {
    case win::WM_INITDIALOG:
      OnInitDialog();
      break;  // the kit's own handling follows
    case win::WM_TIMER:
      if (wp != kLoadingTimer) break;
      // One tick is enough: the overlay goes after the wait even if the page never reports itself
      // ready.
      win::KillTimer(hwnd, kLoadingTimer);
      ShowLoading(false);
      result = 0;
      return true;
    case WM_QUERY_TAKES_KEYS:
      result = 1;
      return true;
    case kMsgCloseLater:
      // A close asked at count 3 arrives with wParam 3; if the page was shown again meanwhile,
      // m_shows is 4 and the close is dropped.
      if (wp == m_shows) Close();
      result = 0;
      return true;
    default:
      break;
  }
  return kit::SHostDialog::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

void CDlgWebView::OnInitDialog() {
  m_loading = FindChildByName("wnd_loading");
  m_web = FindChildByName2<kit::SMBWebView>("__web");
  if (m_web) {
    m_web->SubscribeEvent(kit::EVT_MB_URL_CHANGED, [](kit::EventArgs* e) {
      e->bubbleUp = false;
      return true;
    });
  }
  if (!m_title.empty()) {
    if (kit::SWindow* caption = FindChildByName("msgCaption")) caption->SetWindowText(m_title);
  }
  if (!m_web) return;
  m_web->SetContextMenuEnabled(true);
  if (m_url.empty()) {
    m_web->LoadUrl(L"about:blank");
  } else {
    m_page = kit::WToUtf8(m_url);
    // This first page takes the theme and then the common fields, while ShowPage adds the common
    // fields before the theme. The flag lets PageAddress rebuild the same order after a theme
    // change.
    m_commonAfterTheme = true;
    LoadWithOverlay(PageAddress(), true);
  }
  m_web->SetJsQueryHandler([this](int customMsg, const std::string& request) { OnPageQuery(customMsg, request); });
  m_web->SetTitleChangedHandler([this](const std::string& title) {
    m_title = kit::Utf8ToW(title);
    // An empty title is stored but leaves the caption as it stands.
    if (m_title.empty()) return;
    if (kit::SWindow* caption = FindChildByName("msgCaption")) caption->SetWindowText(m_title);
  });
  m_web->SetLoadUrlBeginHandler([this](const std::string& url) { return OnLoadUrlBegin(url); });
}

// Built afresh from m_page, which is kept without the theme this class adds, so repeated theme
// changes do not pile up theme parameters.
std::string CDlgWebView::PageAddress() const {
  const std::string themed = weburl::AppendQuery(m_page, WebShell::Get().ThemeParam());
  return m_commonAfterTheme ? weburl::AppendQuery(themed, WebShell::Get().CommonQueryFor(themed)) : themed;
}

// The page is drawn in the theme its address names: kept, it stayed in the old theme while the
// dialog around it took the new one.
void CDlgWebView::OnThemeChanged() {
  kit::SHostDialog::OnThemeChanged();
  if (m_web && !m_page.empty()) LoadWithOverlay(PageAddress(), false);
}

void CDlgWebView::LoadWithOverlay(const std::string& url, bool hideWhenReady) {
  // Compared with the theme parameter the view will add, so the same page is not loaded twice.
  const std::string shown = weburl::AppendQuery(url, WebShell::Get().ThemeParam());
  // Returns before the overlay is shown: with no load started here, neither a ready notice nor a
  // new timer would follow to take it away.
  if (SameIgnoringCase(kit::WToUtf8(m_web->GetUrl()), shown)) return;
  if (hideWhenReady) m_web->SetDocumentReadyHandler([this] { ShowLoading(false); });
  m_web->LoadUrl(kit::Utf8ToW(url));
  if (m_hWnd) {
    // Restarted for each load: one begun 5 s after another still gets its full 8 s, not the 3 s
    // left.
    win::KillTimer(m_hWnd, kLoadingTimer);
    win::SetTimer(m_hWnd, kLoadingTimer, kLoadingMs);
  }
  ShowLoading(true);
}

void CDlgWebView::ShowPage(bool show, const std::wstring& title, const std::wstring& url, bool center,
                           bool addCommonQuery) {
  // Voids any close already posted or still awaited from the page. Hiding does not count as a
  // show.
  if (show) ++m_shows;
  if (m_hWnd) win::SetForegroundWindow(m_hWnd);
  if (!title.empty()) {
    m_title = title;
    if (kit::SWindow* caption = FindChildByName("msgCaption")) caption->SetWindowText(title);
  }
  if (url.empty()) {
    // Without this a theme change would bring the former page back over the blank one.
    m_page.clear();
    if (m_web) m_web->LoadUrl(L"about:blank");
  } else if (m_web) {
    // Needs the view, so WM_INITDIALOG must have run; ShowSharedWebDialog sees to that before
    // handing the dialog out.
    std::string u = kit::WToUtf8(url);
    if (addCommonQuery) u = weburl::AppendQuery(u, WebShell::Get().CommonQueryFor(u));
    m_page = u;
    m_commonAfterTheme = false;
    LoadWithOverlay(PageAddress(), false);
  }
  if (center) CenterWindow();
  ShowWindow(show ? win::SW_SHOW : win::SW_HIDE);
  if (show && m_hWnd)
    win::SetWindowPos(m_hWnd, win::HWND_BOTTOM, 0, 0, 0, 0, win::SWP_NOSIZE | win::SWP_NOMOVE | win::SWP_NOACTIVATE);
}

void CDlgWebView::OnCloseRequest() {
  web::WebView* view = m_web ? m_web->GetWebViewHandle() : nullptr;
  // With no view there is no page to ask, so the close goes ahead.
  if (!view) {
    CloseLater();
    return;
  }
  // The page may keep the dialog open: nothing, or data.close 0, lets it close.
  view->RunJs("return window.js_winFinish();", [this, alive = std::weak_ptr<bool>(m_alive),
                                               shows = m_shows](bool has, const std::string& text) {
    // The answer may come after the dialog has gone, so the weak pointer is tested before any
    // member is read. The count captured at the question must also still be the current one.
    if (alive.expired() || !m_hWnd || !win::IsWindow(m_hWnd) || shows != m_shows) return;
    // A missing value counts as 0 here and closes, while data.close 1 keeps the dialog open.
    // OnPageQuery, by contrast, ignores a missing value.
    if (!has || pagequery::CloseValue(text).value_or(0) == 0) CloseLater();
  });
}

void CDlgWebView::OnPageQuery(int, const std::string& request) {
  if (!m_hWnd || !win::IsWindow(m_hWnd)) return;
  const std::optional<long long> close = pagequery::CloseValue(request);
  if (close && *close == 0) CloseLater();
}

bool CDlgWebView::OnLoadUrlBegin(const std::string& url) {
  if (!weburl::IsInAppLink(url)) return false;
  weburl::PostOpenLink(weburl::LinkCommand(url), reinterpret_cast<win::LPARAM>(this));
  return true;
}

void CDlgWebView::CloseLater() {
  if (m_hWnd) win::PostMessage(m_hWnd, kMsgCloseLater, m_shows, 0);
}

void CDlgWebView::Close() {
  if (!m_hWnd) return;
  // Set only by ShowWebDialog. The shared dialog is hidden instead, keeping its window and page
  // for the next ShowPage.
  if (m_endOnClose) {
    EndDialog(win::IDCANCEL);
    DestroyWindow();  // a listed dialog deletes itself once its window is gone
  } else {
    ShowWindow(win::SW_HIDE);
  }
}

void CDlgWebView::OnFinalMessage(win::HWND hwnd) {
  kit::SHostDialog::OnFinalMessage(hwnd);
  // The child windows went with the frame. The shared object lives on, and OnInitDialog looks them
  // up again when its window is remade.
  m_web = nullptr;
  m_loading = nullptr;
  if (!m_listed) return;
  auto& dialogs = OpenDialogs();
  for (auto it = dialogs.begin(); it != dialogs.end(); ++it) {
    if (it->second == this) {
      dialogs.erase(it);
      break;
    }
  }
  delete this;
}

CDlgWebView* ShowWebDialog(const std::wstring& title, const std::wstring& url) {
  auto& dialogs = OpenDialogs();
  CDlgWebView* dlg = nullptr;
  if (auto it = dialogs.find(url); it != dialogs.end()) {
    dlg = it->second;
    // Voids a close still on its way, which would otherwise take the dialog away just after it was
    // brought back. The title passed in is not used for a dialog already open.
    ++dlg->m_shows;
    if (dlg->m_web) dlg->m_web->Reload();
  } else {
    dlg = new CDlgWebView;
    dlg->SetPage(title, url);
    dlg->m_endOnClose = true;
    dlg->m_listed = true;
    if (!dlg->Create(AppServices::GetMainHwnd(), win::WS_POPUP)) {
      delete dlg;
      return nullptr;
    }
    // Sent by hand after Create. SetPage must come first, because OnInitDialog loads the address
    // it stored.
    dlg->SendMessageToSelf(win::WM_INITDIALOG, 0, 0);
    // Known by the address as asked: the theme it is shown in follows the program's.
    dialogs[url] = dlg;
  }
  dlg->CenterWindow();
  dlg->ShowWindow(win::SW_SHOW);
  return dlg;
}

CDlgWebView* ShowSharedWebDialog() {
  CDlgWebView*& shared = SharedDialog();
  if (!shared) shared = new CDlgWebView;
  // The object can outlive its window; then only the window is created and initialised again.
  if (!shared->GetHwnd() || !win::IsWindow(shared->GetHwnd())) {
    shared->Create(AppServices::GetMainHwnd(), win::WS_POPUP, 0, 0, 0, 900, 600);
    shared->SendMessageToSelf(win::WM_INITDIALOG, 0, 0);
    shared->CenterWindow();
  }
  return shared;
}

void CloseAllWebDialogs() {
  // A copy, because each destroyed window erases its own entry from the map.
  const auto copy = OpenDialogs();
  for (const auto& [url, dlg] : copy) {
    // Destroying the window removes the entry and frees the dialog.
    if (dlg->GetHwnd() && win::IsWindow(dlg->GetHwnd())) dlg->DestroyWindow();
    // Removes an entry whose window was already gone. It goes by the key, since dlg may have been
    // freed just above.
    OpenDialogs().erase(url);
  }
}

void DestroyWebDialogs() {
  CloseAllWebDialogs();
  if (CDlgWebView* shared = SharedDialog(); shared && shared->GetHwnd()) shared->DestroyWindow();
}

size_t OpenWebDialogCount() { return OpenDialogs().size(); }
