/*
 * Runs a browser window made of a tab strip and a page container, tied together by ids: a tab, its
 * page and the realwnd in that page share one. The strip leads, and its events for a new, closed
 * or selected tab reach the handlers that create, remove or show the page. m_urls maps an address
 * to a tab's id, so that OpenUrlInTab can select a tab instead of adding one. InitTabs has to run,
 * on WM_INITDIALOG, before tabs can be opened. A tab dragged out moves to a second window of this
 * class.
 */
#include "web/XWebBrowser.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string_view>

#include <pugixml.hpp>

#include "base/AppMessages.h"
#include "base/JsonUtil.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SRealWnd.h"
#include "platform/kit/controls/STabCtrl.h"
#include "platform/win/Window.h"
#include "web/PageQuery.h"
#include "web/SBrowserTabCtrl.h"
#include "web/SMBWebView.h"
#include "web/WebShell.h"
#include "web/XWebView.h"

namespace {

constexpr const wchar_t* kTabTitle = L"Dravik Speed";

bool EqualsNoCase(const std::string& a, const std::string& b) {
  // The sizes are compared first because this form of std::equal reads b for the length of a. The
  // unsigned char parameters keep negative values away from tolower, where they are undefined.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

// A window of its own looks like the program's other windows: the frame layout's caption, close
// button and border, with the browser's own layout inside its "wnd_browser" (one strip layout for
// both). Empty when either layout is missing.
std::string FramedBrowserLayout() {
  pugi::xml_document frame, browser;
  const kit::SApplication& app = kit::SApplication::Get();
  if (!app.LoadXmlResource("LAYOUT:XML_WEB_BROWSER_WND", frame) || !app.LoadXmlResource("LAYOUT:XML_WEB_BROWSER", browser))
    return {};
  pugi::xml_node body =
      frame.find_node([](const pugi::xml_node& n) { return std::string_view(n.attribute("name").value()) == "wnd_browser"; });
  const pugi::xml_node root = browser.document_element().child("root");
  if (!body || !root) return {};
  // The frame's own attributes win: one from the browser's root is copied just where "wnd_browser"
  // lacks it.
  for (const pugi::xml_attribute& a : root.attributes())
    if (!body.attribute(a.name())) body.append_attribute(a.name()) = a.value();
  for (const pugi::xml_node& child : root.children()) body.append_copy(child);
  std::ostringstream out;
  frame.save(out, "", pugi::format_raw);
  return out.str();
}

}  // namespace

XWebBrowser::XWebBrowser() : kit::SHostWnd("LAYOUT:XML_WEB_BROWSER") {
  OnEvent(kit::EVT_BROWSER_TAB_NEW, "browserTab", [this](kit::EventArgs* e) {
    auto* evt = static_cast<kit::EventBrowserTabNew*>(e);
    OnTabNew(evt->tab->GetId(), evt->url);
    return true;
  });
  OnEvent(kit::EVT_BROWSER_TAB_CLOSE, "browserTab", [this](kit::EventArgs* e) {
    OnTabClose(static_cast<kit::EventBrowserTabClose*>(e)->id);
    return true;
  });
  OnEvent(kit::EVT_BROWSER_TAB_SELCHANGED, "browserTab", [this](kit::EventArgs* e) {
    OnTabSelChanged(static_cast<kit::EventBrowserTabSelChanged*>(e)->newSel);
    return true;
  });
  OnEvent(kit::EVT_TAB_SELCHANGED, "tab_webpage", [this](kit::EventArgs* e) {
    OnPageShown(static_cast<kit::EventTabSelChanged*>(e)->newSel);
    return true;
  });
  OnCommand("btn_refresh", [this] { OnRefresh(); });
  OnCommand("btn_close", [this] {
    // Posted, so that the window, and with it this object, does not go away while its own button's
    // handler is still running. A pane of the main window ignores the button.
    if (m_tornOff && m_hWnd) win::PostMessage(m_hWnd, win::WM_CLOSE, 0, 0);
  });
}

bool XWebBrowser::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                       win::LRESULT& result) {
  if (msg == win::WM_INITDIALOG) {
    InitTabs();
    result = 0;
    return true;
  }
  if (msg == WM_THEME_CHANGED) {
    OnThemeChanged();
    result = 0;
    return true;
  }
  return kit::SHostWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

void XWebBrowser::OnLanguageChanged() {
  kit::SHostWnd::OnLanguageChanged();
  ReloadAllPages();
}

// Every browser hears of a theme change here, a window of its own too, which gets no broadcast:
// its pages stayed in the old theme. A page already in the new one is not asked again.
void XWebBrowser::OnThemeChanged() {
  kit::SHostWnd::OnThemeChanged();
  ReloadAllPages();
}

void XWebBrowser::InitTabs() {
  m_tabs = FindChildByName2<kit::SBrowserTabCtrl>("browserTab");
  m_pages = FindChildByName2<kit::SRelTabCtrl>("tab_webpage");
  // Either control may be absent from a layout. The pointers then stay null, which is why the
  // methods below test them before use.
  if (!m_tabs) return;
  m_tabs->SetPageContainer(m_pages);
  m_tabs->SetTearOffHandler(this);
  m_tabs->onTabArrived = [this](kit::SBrowserTab* tab, bool pageMoved) { OnTabArrived(tab, pageMoved); };
  m_tabs->onTabLeft = [this](kit::SBrowserTab* tab) { OnTabLeft(tab->GetId()); };
  m_tabs->onNoTabsLeft = [this] { CloseIfEmpty(); };
}

void XWebBrowser::OnTabArrived(kit::SBrowserTab* tab, bool pageMoved) {
  const int id = tab->GetId();
  m_urls[kit::WToUtf8(tab->GetUrl())] = id;
  if (!pageMoved) return;
  // The page came with its pane and the page in it, as the user left it: it answers to this
  // browser now, and is not loaded again. A page that never had its pane gets one here.
  kit::SRealWnd* real = RealWndOf(id);
  if (!real) return;
  if (auto* pane = static_cast<XWebView*>(real->GetData())) {
    BindHandlers(id, pane);
    return;
  }
  // The pane is new and has loaded nothing, so it needs BindPage with the address, not the
  // handlers alone.
  if (real->GetRealHwnd(true))
    if (auto* pane = static_cast<XWebView*>(real->GetData())) BindPage(id, pane, tab->GetUrl());
}

void XWebBrowser::OnTabLeft(int id) {
  for (auto it = m_urls.begin(); it != m_urls.end(); ++it) {
    // The map is keyed by address, so the id has to be searched for. Of two tabs with one address
    // the newer holds the entry; when the older leaves, nothing matches and the entry stays. The
    // loop must end after erase, which invalidates the iterator.
    if (it->second == id) {
      m_urls.erase(it);
      break;
    }
  }
}

void XWebBrowser::CloseIfEmpty() {
  // A pane of the main window stays, ready to take tabs back.
  if (m_tornOff && m_hWnd && m_tabs && m_tabs->GetTabCount() == 0) win::PostMessage(m_hWnd, win::WM_CLOSE, 0, 0);
}

void XWebBrowser::OpenInNewWindow(IDragTab* dragged, int index, win::POINT screenPt) {
  auto* tab = dynamic_cast<kit::SBrowserTab*>(dragged);
  // A tab that still sits in a strip is not moved, and without a window of its own this browser
  // has no size to pass on.
  if (!tab || tab->HasStrip() || !m_hWnd) return;
  win::RECT rc{};
  win::GetWindowRect(m_hWnd, &rc);
  auto* window = new XWebBrowser;
  // From here the new window owns its object: OnFinalMessage deletes it, so no pointer is kept.
  // The flag must be set before anything can destroy the window.
  window->m_deleteOnFinal = true;
  window->m_tornOff = true;
  // With no framed layout the window keeps the plain one named in the constructor.
  if (const std::string framed = FramedBrowserLayout(); !framed.empty()) window->SetLayout(framed);
  win::HWND h = window->Create(nullptr, win::WS_POPUP | win::WS_CLIPCHILDREN, win::WS_EX_APPWINDOW, screenPt.x,
                               screenPt.y, std::max<int>(1, rc.right - rc.left), std::max<int>(1, rc.bottom - rc.top));
  if (!h) {
    // Without a window no final message comes to delete the object.
    delete window;
    return;
  }
  // Sent, not posted: InitTabs must have set m_tabs by the time the next line tests it.
  win::SendMessage(h, win::WM_INITDIALOG, 0, 0);
  if (!window->m_tabs) {
    // This also deletes the object through OnFinalMessage, so window must not be touched
    // afterwards.
    win::DestroyWindow(h);  // the tab goes back to its strip
    return;
  }
  window->m_tabs->InsertExistingTab(tab, tab->PageLeftBehind(), index, true);
  win::ShowWindow(h, win::SW_SHOW);
  // Comes last, when the tab already has its new strip and the window it left may close.
  tab->ClosePrevHostIfEmpty();
}

void XWebBrowser::OpenUrl(const std::string& url) {
  const std::wstring u = kit::Utf8ToW(url);
  // Just the latest address is remembered: asking for A, A opens one tab, asking for A, B, A opens
  // three. Unlike OpenUrlInTab, this puts the tab at position 0 without a close button and does
  // not look for an existing one.
  if (u == m_lastUrl) return;
  m_lastUrl = u;
  AddTab(kTabTitle, u, 0, false, true);
}

void XWebBrowser::OpenUrlInTab(const std::string& url) {
  if (auto it = m_urls.find(url); it != m_urls.end() && m_tabs) {
    const int position = m_tabs->IndexOfId(it->second);
    // An entry whose id the strip does not know gives a negative position, and a new tab is
    // opened.
    if (position >= 0) {
      m_tabs->SetCurSel(position, true);
      return;
    }
  }
  AddTab(kTabTitle, kit::Utf8ToW(url), -1, true, true);
}

void XWebBrowser::AddTab(const std::wstring& title, const std::wstring& url, int position, bool closable,
                         bool select) {
  if (m_tabs) m_tabs->InsertTab(title, url, position, closable, select);
}

int XWebBrowser::PageIndexOf(int id) const {
  // 0 stands for no tab: ShownTabId returns it when there is no page.
  if (!m_pages || id == 0) return -1;
  for (int i = m_pages->GetItemCount() - 1; i >= 0; --i)
    if (m_pages->GetPage(i)->GetID() == id) return i;
  return -1;
}

kit::SRealWnd* XWebBrowser::RealWndOf(int id) const {
  const int index = PageIndexOf(id);
  if (index < 0) return nullptr;
  return m_pages->GetPage(index)->FindChildByID2<kit::SRealWnd>(id);
}

XWebView* XWebBrowser::PaneOf(int tabId) const {
  kit::SRealWnd* real = RealWndOf(tabId);
  // GetData is an untyped pointer, so the cast holds only while the realwnds in the pages store an
  // XWebView there. It is null until the pane has been made.
  return real ? static_cast<XWebView*>(real->GetData()) : nullptr;
}

int XWebBrowser::ShownTabId() const {
  if (!m_pages || m_pages->GetItemCount() == 0) return 0;
  kit::SWindow* page = m_pages->GetPage(m_pages->GetCurSel());
  return page ? page->GetID() : 0;
}

void XWebBrowser::OnTabNew(int id, const std::wstring& url) {
  // An id already entered, as OnTabArrived does for a tab from another window, gets no second
  // page.
  for (const auto& [address, tabId] : m_urls)
    if (tabId == id) return;
  const std::string address = kit::WToUtf8(url);
  m_urls[address] = id;  // the newest tab of an address wins
  if (!m_pages) return;
  // Read before InsertItem, so it names the page shown before the new one. The strip keeps a
  // single such id, and the next new tab overwrites it.
  m_tabs->SetUserData(ShownTabId());  // where to return when this tab closes
  const std::string n = std::to_string(id);
  // The same id goes on the page and on its realwnd, because RealWndOf looks for the page by it
  // and then for the realwnd inside.
  m_pages->InsertItem("<page id=\"" + n + "\"><realwnd  id=\"" + n +
                      "\" name =\"web_view\" wndclass = \"XWebView\" wndname = \"web_view\" size=\"-2,-2\" ></realwnd></page>");
  kit::SRealWnd* real = RealWndOf(id);
  if (!real) return;
  // Asks for an existing window first and has one made if there is none; the pane can be read from
  // the data after that.
  if (!real->GetRealHwnd(false)) real->GetRealHwnd(true);
  if (auto* pane = static_cast<XWebView*>(real->GetData())) BindPage(id, pane, url);
}

void XWebBrowser::BindPage(int id, XWebView* pane, const std::wstring& url) {
  // The handlers go in before the address, so that the first load already passes through
  // OnPageLoadBegin.
  BindHandlers(id, pane);
  pane->SetUrl(url);
}

// The handlers hold a pointer to this browser. A pane that moved here still has those of the
// window it left, so OnTabArrived calls this again to replace them.
void XWebBrowser::BindHandlers(int id, XWebView* pane) {
  if (kit::SMBWebView* view = pane->GetWebView()) {
    view->SetJsQueryHandler([this](int customMsg, const std::string& request) { OnPageQuery(customMsg, request); });
    view->SetLoadUrlBeginHandler([this](const std::string& address) { return OnPageLoadBegin(address); });
  }
  pane->SetNewWindowHook([this](const std::string& address) { return OnPageNewWindow(address); });
  pane->SetTitleHook([this, id](const std::string& title) {
    if (m_tabs) m_tabs->SetTabTitle(id, kit::Utf8ToW(title));
  });
  pane->SetReadyHook([this, id] { OnPageReady(id); });
}

void XWebBrowser::OnPageQuery(int customMsg, const std::string& request) {
  if (customMsg == -1) return;
  if (!EqualsNoCase(pagequery::Type(request), "openNewTab")) return;
  const Json::Value root = ParseJson(request);
  const Json::Value& url = root["data"]["url"];
  // A request without a text address, or with an empty one, is ignored.
  if (url.isString() && !url.asString().empty()) OpenUrlInTab(url.asString());
}

bool XWebBrowser::OnPageLoadBegin(const std::string& url) {
  if (!weburl::IsInAppLink(url)) return false;
  weburl::PostOpenLink(weburl::LinkCommand(url), reinterpret_cast<win::LPARAM>(this));
  return true;
}

web::WebView* XWebBrowser::OnPageNewWindow(const std::string& url) {
  OpenUrlInTab(url);
  // No view is handed over, since the address has just gone to a tab that loads it itself.
  return nullptr;
}

void XWebBrowser::OnTabClose(int id) {
  if (!m_tabs) return;
  // Only the closed tab's own page goes; an identity without a page removes nothing.
  if (const int index = PageIndexOf(id); index >= 0) m_pages->RemoveItem(index);
  for (auto it = m_urls.begin(); it != m_urls.end(); ++it) {
    if (it->second == id) {
      m_urls.erase(it);
      break;
    }
  }
  const int returnTo = static_cast<int>(m_tabs->GetUserData());
  if (returnTo != 0 && m_tabs->GetTabCount() > 0) {
    const int position = m_tabs->IndexOfId(returnTo);
    // The tab to return to may have been closed in the meantime; the first tab is selected then.
    m_tabs->SetCurSel(position >= 0 ? position : 0, true);
  }
  // The page of the selected tab shows, whichever page the container fell back to.
  OnTabSelChanged(m_tabs->GetCurSel());
  CloseIfEmpty();
}

void XWebBrowser::OnTabSelChanged(int newPosition) {
  if (!m_tabs || !m_pages) return;
  // A tab's position and its page's index need not agree, as tabs are inserted at chosen places
  // and dragged, so the way goes through the id.
  const int index = PageIndexOf(m_tabs->GetTabId(newPosition));
  // Ends here for a tab without a page, and for a page already shown, so OnTabChanged below
  // follows a real switch.
  if (index < 0 || index == m_pages->GetCurSel()) return;
  m_pages->SetCurSel(index);
  OnTabChanged(newPosition);
}

void XWebBrowser::OnPageShown(int pageIndex) {
  if (!m_pages || pageIndex < 0 || pageIndex >= m_pages->GetItemCount()) return;
  const int id = m_pages->GetPage(pageIndex)->GetID();
  kit::SRealWnd* real = RealWndOf(id);
  if (!real) return;
  auto* pane = static_cast<XWebView*>(real->GetData());
  if (!pane) {
    // A page shown before it has a pane gets one now; there is no page in it yet to run the
    // script.
    real->GetRealHwnd(true);
    return;
  }
  kit::SMBWebView* view = pane->GetWebView();
  web::WebView* engine = view ? view->GetWebViewHandle() : nullptr;
  // An engine still on a blank or local page is left alone. The script's catch covers web pages
  // that do not define the function.
  if (engine && engine->GetUrl().compare(0, 4, "http") == 0)
    view->RunJs("try {window.js_winShowPopWnd();} catch(err){}", false);
}

void XWebBrowser::OnRefresh() {
  // With nothing shown the id is 0, PageIndexOf gives -1 and PaneOf null, so the button does
  // nothing.
  if (XWebView* pane = PaneOf(ShownTabId()); pane && pane->GetWebView()) pane->GetWebView()->Reload();
}

void XWebBrowser::ReloadAllPages() {
  if (!m_tabs || !m_pages) return;
  for (int i = 0; i < m_pages->GetItemCount(); ++i) {
    // A page that has no pane yet is passed over, as it has nothing loaded.
    if (XWebView* pane = PaneOf(m_pages->GetPage(i)->GetID())) pane->LoadPage();
  }
}

void XWebBrowser::OnFinalMessage(win::HWND hwnd) {
  kit::SHostWnd::OnFinalMessage(hwnd);
  // Both controls went with the window; an object that is not deleted below must not keep pointers
  // to them.
  m_tabs = nullptr;
  m_pages = nullptr;
  // Has to be the last statement, as no member may be used after it.
  if (m_deleteOnFinal) delete this;
}

win::HWND XWebBrowser::CreateIn(kit::SRealWnd* wnd) { return CreateBrowserIn(wnd, new XWebBrowser); }

win::HWND XWebBrowser::CreateBrowserIn(kit::SRealWnd* wnd, XWebBrowser* browser) {
  kit::SHostWnd* host = wnd->GetHostWnd();
  const kit::CRect& rc = wnd->GetWindowRect();
  browser->m_deleteOnFinal = true;
  win::HWND h = browser->Create(host->GetHwnd(), win::WS_CHILD | win::WS_CLIPCHILDREN, 0, rc.left, rc.top,
                                std::max(1, rc.Width()), std::max(1, rc.Height()));
  if (!h) {
    delete browser;
    return nullptr;
  }
  // Stored only once the window exists. The data here is an XWebBrowser, while the realwnds inside
  // the pages hold an XWebView, so code that casts it must know which realwnd it has.
  wnd->SetData(browser);
  return h;
}
