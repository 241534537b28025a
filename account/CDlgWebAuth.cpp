/*
 * Runs a web sign-in in two browser views of which one is shown at a time. The address given
 * before the dialog runs is read once at initialisation, which loads the page and connects the
 * view callbacks. Navigation callbacks then choose the visible view or pass in-app links to the
 * main window, and a query from the page stores the user record and ends the dialog. Requests to
 * return to the page are posted to the dialog's own window rather than carried out inside a
 * browser callback.
 */
#include "account/CDlgWebAuth.h"

#include <cctype>
#include <cstdlib>

#include "account/AccountShell.h"
#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "base/JsonUtil.h"
#include "platform/kit/Events.h"
#include "platform/kit/SLogger.h"
#include "platform/kit/Text.h"
#include "platform/web/WebView.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "web/SMBWebView.h"
#include "web/WebShell.h"

namespace {

constexpr win::UINT_PTR kLoadingTimer = 10;

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool ContainsNoCase(const std::string& text, const std::string& part) {
  return Lower(text).find(Lower(part)) != std::string::npos;
}

// data.close as a count: a number's integer value, a text's leading decimal number, else 0.
long long CloseValue(const Json::Value& close) {
  if (close.isNumeric()) return close.isIntegral() ? close.asInt64() : static_cast<long long>(close.asDouble());
  if (close.isString()) return std::strtoll(close.asCString(), nullptr, 10);
  return 0;
}

}  // namespace

const char CDlgWebAuth::kPageAgent[] =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/58.0.3729.169 "
    "Safari/537.36";
const char CDlgWebAuth::kGoogleAgent[] =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/95.0.3729.169 "
    "Safari/537.36";

CDlgWebAuth::CDlgWebAuth() : XDlg("LAYOUT:XML_WEB_AUTH") {}

void CDlgWebAuth::SetPage(const std::wstring& title, const std::wstring& url) {
  title_ = title;
  url_ = url;
}

// With the query "k=v", "a" becomes "a?k=v" and "a?x=1" becomes "a?x=1&k=v".
std::string CDlgWebAuth::PageAddress(const std::string& url, const std::string& commonQuery) {
  if (commonQuery.empty()) return url;
  return url + (url.find('?') == std::string::npos ? "?" : "&") + commonQuery;
}

// Each control may be missing from the layout, so the pointers are tested before use. Without the
// page view nothing is loaded or connected.
void CDlgWebAuth::OnInitDialog() {
  loading_ = FindChildByName("wnd_loading");
  pageView_ = FindChildByName2<kit::SMBWebView>("__web");
  providerView_ = FindChildByName2<kit::SMBWebView>("__web_auth");
  const std::string url = kit::WToUtf8(url_);
  if (pageView_) pageView_->SetUserAgent(kPageAgent);
  // Google refuses its sign-in to browsers it takes for outdated.
  if (url.find("logintype=1") != std::string::npos && providerView_) providerView_->SetUserAgent(kGoogleAgent);
  if (!title_.empty())
    if (kit::SWindow* caption = FindChildByName("msgCaption")) caption->SetWindowText(title_);
  ShowPage(true);
  if (!pageView_) return;
  if (url.empty()) {
    pageView_->LoadUrl(L"about:blank");
  } else if (Lower(kit::WToUtf8(pageView_->GetUrl())) != Lower(url)) {
    // Set before the load starts, so that a page that is ready early still hides the indicator.
    pageView_->SetDocumentReadyHandler([this] { OnPageReady(); });
    // The link comes from the server: the token and the user id go only to the broker's hosts.
    pageView_->LoadUrl(kit::Utf8ToW(PageAddress(url, WebShell::Get().CommonQueryFor(url))));
    // An upper limit of 8 seconds for the indicator: it goes when the page is ready or at this
    // tick, whichever comes first. OnPageReady leaves the timer running, and the later tick merely
    // hides the indicator again.
    win::SetTimer(m_hWnd, kLoadingTimer, 8000);
    if (loading_) loading_->SetVisible(true, true);
  }
  ConnectViews();
}

// Needs the page view, which OnInitDialog has checked. The provider view is optional, and without
// it OnNewNavigation refuses every address.
void CDlgWebAuth::ConnectViews() {
  pageView_->SetJsQueryHandler([this](int id, const std::string& request) { OnPageQuery(id, request); });
  pageView_->SetTitleChangedHandler([this](const std::string& title) { OnPageTitle(title); });
  pageView_->SetLoadUrlBeginHandler([this](const std::string& url) { return OnLoadBegin(url); });
  // An accepted address answers with the provider view's handle, which exists because
  // OnNewNavigation has tested it; a refused one answers null.
  pageView_->SetNewNavigationHandler([this](const std::string& url) -> web::WebView* {
    return OnNewNavigation(url) ? providerView_->GetWebViewHandle() : nullptr;
  });
  if (!providerView_) return;
  // The provider's page closing itself (the trader declined) leaves it: back to the sign-in page.
  providerView_->SetCloseHandler([this] { win::PostMessage(m_hWnd, WM_WEBAUTH_SHOW_PAGE, 0, 0); });
  providerView_->SetLoadUrlBeginHandler([](const std::string& url) {
    kit::SLogger::Get().Log(kit::LogLevel::Debug, "webAuth", url + "\r\n");
    return false;
  });
}

void CDlgWebAuth::OnPageTitle(const std::string& title) {
  title_ = kit::Utf8ToW(title);
  // An empty title is stored but not shown, so the caption keeps its last text while GetTitle
  // answers empty.
  if (title_.empty()) return;
  if (kit::SWindow* caption = FindChildByName("msgCaption")) caption->SetWindowText(title_);
}

// The two views get opposite states, so showing one hides the other.
void CDlgWebAuth::ShowPage(bool page) {
  if (pageView_) pageView_->SetVisible(page, true);
  if (providerView_) providerView_->SetVisible(!page, true);
}

// A layout without the provider view counts as showing the page.
bool CDlgWebAuth::IsPageShown() const { return !providerView_ || !providerView_->IsVisible(); }

void CDlgWebAuth::OnPageReady() {
  if (loading_) loading_->SetVisible(false, true);
}

// A negative id or a request that is not a JSON object cancels, a complete "oauthLogin" ends with
// 1, and for other messages data.close decides.
void CDlgWebAuth::OnPageQuery(int id, const std::string& request) {
  // A query can arrive when the dialog's window no longer exists; there is nothing left to end
  // then.
  if (!m_hWnd || !win::IsWindow(m_hWnd)) return;
  if (id < 0) {
    EndDialog(win::IDCANCEL);
    return;
  }
  const Json::Value root = ParseJson(request);
  if (!root.isObject()) {
    EndDialog(win::IDCANCEL);
    return;
  }
  // The root is const, so looking up an absent member gives a null value and adds nothing; the
  // type tests below rely on that.
  const Json::Value& data = root["data"];
  if (root["type"].isString() && root["type"].asString() == "oauthLogin") {
    // A record that is not an object signs nobody in.
    if (!data.isObject() || !data["userinfo"].isObject()) {
      EndDialog(win::IDCANCEL);
      return;
    }
    // The record is copied into the dialog before it ends, because the caller reads it through
    // GetUserInfo after the modal run.
    userInfo_ = data["userinfo"];
    userInfo_["isNew"] = data["isNew"];
    EndDialog(1);
    return;
  }
  // A nonzero count keeps the dialog open: {"data":{"close":1}} changes nothing, while a close of
  // 0, or no data at all, cancels.
  long long close = data.isObject() ? CloseValue(data["close"]) : 0;
  if (close == 0) EndDialog(win::IDCANCEL);
}

bool CDlgWebAuth::OnNewNavigation(const std::string& url) {
  // Only a provider's own authorisation page opens; a page naming a provider somewhere in its
  // address does not.
  if (!providerView_ || !AccountShell::Get().IsProviderPage(url, kit::WToUtf8(url_))) return false;
  ShowPage(false);
  providerView_->LoadUrl(kit::Utf8ToW(url));
  return true;
}

bool CDlgWebAuth::OnLoadBegin(const std::string& url) {
  // The broker's own sign-in request marks the end of the provider's part, so the page view is
  // brought back. False lets the request itself go on loading.
  if (ContainsNoCase(url, "/api/user/google/login") || ContainsNoCase(url, "/api/user/facebook/login")) {
    win::PostMessage(m_hWnd, WM_WEBAUTH_SHOW_PAGE, 0, 0);
    return false;
  }
  // Covers "http:" and "https:" alike, which the view loads itself. An address with another
  // beginning is treated as an in-app link.
  if (url.size() >= 4 && ContainsNoCase(url.substr(0, 4), "http")) return false;
  // A successful post leaves the parameter to the main window. Without a main window, or when
  // posting fails, it still belongs here and is deleted. The load is taken over in both cases.
  auto* param = new AppCommandParam;
  param->link = weburl::LinkCommand(url);
  win::HWND main = AppServices::GetMainHwnd();
  if (!main || !win::PostMessage(main, WM_OPEN_LINK, reinterpret_cast<win::WPARAM>(param),
                                 reinterpret_cast<win::LPARAM>(m_hWnd)))
    delete param;
  return true;
}

bool CDlgWebAuth::ProcessWindowMessage(win::HWND, win::UINT msg, win::WPARAM wp, win::LPARAM, win::LRESULT& result) {
  result = 0;
  if (msg == win::WM_INITDIALOG) {
    OnInitDialog();
    return true;
  }
  if (msg == win::WM_TIMER && wp == kLoadingTimer) {
    // Window timers repeat, so the first tick stops this one.
    win::KillTimer(m_hWnd, kLoadingTimer);
    OnPageReady();
    return true;
  }
  if (msg == WM_WEBAUTH_SHOW_PAGE) {
    ShowPage(true);
    return true;
  }
  return false;
}

bool CDlgWebAuth::_HandleEvent(kit::EventArgs* evt) {
  if (evt->id == kit::EVT_CMD && evt->nameFrom == "bt_hide") {
    EndDialog(win::IDCANCEL);
    return true;
  }
  return XDlg::_HandleEvent(evt);
}
