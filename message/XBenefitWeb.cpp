/*
 * Offers the daily gift on top of a tabbed browser, as a small set of states that window events
 * move along. LoadTabs turns gift_enabled_ on, CheckDailyGift sends the request, and OnGiftReply
 * either starts the timer that ends in ShowGift or marks gift_ as checked, after which
 * HideGiftCard may act. Showing the pane, changing the tab and changing the language all come back
 * to CheckDailyGift, so it tests the whole state each time and returns when there is nothing to
 * do. may_request_ is false only while a request is on its way.
 */
#include "message/XBenefitWeb.h"

#include "base/AppMessages.h"
#include "base/UserDataMgr.h"
#include "message/XWebGiftDlg.h"
#include "net/XHttpClient.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SRealWnd.h"
#include "platform/kit/controls/STabCtrl.h"
#include "platform/win/Window.h"
#include "web/SBrowserTabCtrl.h"
#include "web/SMBWebView.h"
#include "web/XWebView.h"

namespace {

constexpr win::UINT_PTR kGiftTimer = 100;
constexpr unsigned kGiftDelayMs = 600;
// The server offers the daily gift only with the full set of welfare pages.
constexpr unsigned kGiftPages = 3;

// Only null, {} and [] count as empty; a number, a text or a boolean does not, whatever its value.
bool IsEmpty(const Json::Value& v) { return v.isNull() || ((v.isObject() || v.isArray()) && v.empty()); }

}  // namespace

XBenefitWeb::XBenefitWeb() : gift_dlg_(std::make_unique<XWebGiftDlg>()) {}

XBenefitWeb::~XBenefitWeb() {
  // The pop-up's window may already have gone together with its owner, so it is destroyed only if
  // it still exists, and before the object behind it is freed.
  if (gift_dlg_ && gift_dlg_->GetHwnd() && win::IsWindow(gift_dlg_->GetHwnd())) gift_dlg_->DestroyWindow();
}

win::HWND XBenefitWeb::CreateIn(kit::SRealWnd* wnd) { return CreateBrowserIn(wnd, new XBenefitWeb); }

bool XBenefitWeb::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                       win::LRESULT& result) {
  switch (msg) {
    case win::WM_INITDIALOG: {
      // The base goes first, because LoadTabs below does nothing without a tab strip.
      XWebBrowser::ProcessWindowMessage(hwnd, msg, wp, lp, result);
      weak_ = std::make_shared<nbase::WeakFlag>();
      // Joined with the earlier value so that a showing which came before this message is not
      // lost.
      pane_shown_ = pane_shown_ || win::IsWindowVisible(m_hWnd);
      if (gift_dlg_->Create(m_hWnd, win::WS_POPUP | win::WS_CLIPCHILDREN, win::WS_EX_TOOLWINDOW)) {
        win::SendMessage(gift_dlg_->GetHwnd(), win::WM_INITDIALOG, 0, 0);
        gift_dlg_->SetOwnerHwnd(m_hWnd);
      }
      LoadTabs();
      result = 0;
      return true;
    }
    case win::WM_SHOWWINDOW:
      // Kept even before the pop-up exists: the host may show the pane before initialising it.
      pane_shown_ = wp != 0;
      if (gift_dlg_->GetHwnd() && win::IsWindow(gift_dlg_->GetHwnd())) {
        // Hidden on either change. When the pane comes back, a gift not yet received is asked for
        // anew, and the reply brings the pop-up up again.
        HideGift();
        CheckDailyGift();
      }
      break;  // the kit's own handling follows
    case win::WM_TIMER:
      if (wp != kGiftTimer) break;
      win::KillTimer(m_hWnd, kGiftTimer);
      ShowGift();
      result = 0;
      return true;
    case WM_LOGGED_OUT:
      if (GetTabs()) GetTabs()->CloseAllTabs();
      weak_ = std::make_shared<nbase::WeakFlag>();  // a gift reply under way is dropped
      // The dropped reply will not set this again, so it is done by hand; otherwise no gift could
      // be asked for after the next sign-in.
      may_request_ = true;
      gift_ = Json::Value();
      // This also stops a gift timer still running: ShowGift returns when the gift is not enabled.
      gift_enabled_ = false;
      HideGift();
      result = 0;
      return true;
    case WM_DAILY_GIFT_RECEIVED:
      gift_enabled_ = false;
      if (!gift_.isObject()) gift_ = Json::Value(Json::objectValue);
      gift_["checked"] = true;
      // Run for its second half, which hides the card in the page now shown; with gift_enabled_
      // off, the gift check inside it returns at once.
      OnTabChanged(GetTabs() ? GetTabs()->GetCurSel() : 0);
      result = 0;
      return true;
    default:
      break;
  }
  return XWebBrowser::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

void XBenefitWeb::OnLanguageChanged() {
  XWebBrowser::OnLanguageChanged();
  CheckDailyGift();
}

void XBenefitWeb::LoadTabs() {
  kit::SBrowserTabCtrl* tabs = GetTabs();
  if (!m_hWnd || !win::IsWindow(m_hWnd) || !tabs || tabs->GetTabCount() > 0) return;
  const Json::Value pages = CUserDataMgr::GetInstance().GetWelfareTitleList();
  if (!pages.isArray()) return;
  for (Json::ArrayIndex i = 0; i < pages.size(); ++i) {
    const Json::Value& page = pages[i];
    const std::string title = page.isObject() ? page.get("title", "").asString() : std::string();
    const std::string link = page.isObject() ? page.get("jumpLink", "").asString() : std::string();
    AddTab(kit::Utf8ToW(title), kit::Utf8ToW(link), -1, false, i == 0);
  }
  gift_enabled_ = pages.size() == kGiftPages;
  CheckDailyGift();
}

bool XBenefitWeb::FirstTabSelected() const { return !GetTabs() || GetTabs()->GetCurSel() == 0; }

// Only a real boolean true counts. gift_ is const here, so a missing key reads as null and is not
// added.
bool XBenefitWeb::GiftChecked() const {
  return gift_.isObject() && gift_["checked"].isBool() && gift_["checked"].asBool();
}

// Leaving the first tab hides the pop-up even while a request is on its way, so that test comes
// before the one on may_request_.
void XBenefitWeb::CheckDailyGift() {
  if (!gift_enabled_ || !pane_shown_) return;
  if (!FirstTabSelected()) {
    HideGift();
    return;
  }
  if (!may_request_ || GiftChecked()) return;
  // Cleared before sending, so that a tab change during the wait does not ask a second time.
  may_request_ = false;
  XHttpClient::GetInstance().PostAsync("/api/welfare/select/every/day/gift", Json::Value(Json::objectValue), weak_,
                                       [this](const XResponse& reply) { OnGiftReply(reply.GetData(), reply.IsSuccess()); },
                                       false);
}

void XBenefitWeb::OnGiftReply(const Json::Value& data, bool ok) {
  may_request_ = true;
  if (!ok) return;  // the next check asks again
  gift_ = data;
  if (IsEmpty(gift_)) {
    gift_ = Json::Value(Json::objectValue);
    gift_["checked"] = true;  // nothing today
    HideGiftCard(ShownTabId());  // a page already shown says a gift waits
    return;
  }
  win::SetTimer(m_hWnd, kGiftTimer, kGiftDelayMs);
}

void XBenefitWeb::ShowGift() {
  win::HWND popup = gift_dlg_->GetHwnd();
  // Tested again because the tab or the pane's visibility may have changed during the 600 ms since
  // the reply.
  if (!gift_enabled_ || !FirstTabSelected() || !win::IsWindowVisible(m_hWnd) || !popup || !win::IsWindow(popup))
    return;
  gift_dlg_->SetData(gift_);
  win::RECT pane{}, box{};
  win::GetWindowRect(m_hWnd, &pane);
  win::GetWindowRect(popup, &box);
  const int width = box.right - box.left, height = box.bottom - box.top;
  // Half the spare room goes to each side: a pane from 100 to 900 and a pop-up 300 wide give 100 +
  // (800 - 300) / 2 = 350. A pop-up larger than the pane sticks out equally on both sides.
  const int left = pane.left + ((pane.right - pane.left) - width) / 2;
  const int top = pane.top + ((pane.bottom - pane.top) - height) / 2;
  // The two zeros are ignored because of SWP_NOSIZE, and SWP_NOACTIVATE leaves the keyboard focus
  // where it is.
  win::SetWindowPos(popup, nullptr, left, top, 0, 0, win::SWP_NOSIZE | win::SWP_NOACTIVATE | win::SWP_SHOWWINDOW);
}

void XBenefitWeb::HideGift() {
  if (win::HWND popup = gift_dlg_->GetHwnd(); popup && win::IsWindow(popup)) win::ShowWindow(popup, win::SW_HIDE);
}

void XBenefitWeb::OnTabChanged(int /*position*/) {
  if (!GetTabs()) return;
  CheckDailyGift();
  HideGiftCard(ShownTabId());
}

void XBenefitWeb::OnPageReady(int tabId) { HideGiftCard(tabId); }

void XBenefitWeb::HideGiftCard(int tabId) {
  if (!GetPages() || !GiftChecked()) return;
  XWebView* pane = PaneOf(tabId);
  kit::SMBWebView* view = pane ? pane->GetWebView() : nullptr;
  web::WebView* engine = view ? view->GetWebViewHandle() : nullptr;
  // The address is matched by a part of it, so a query added to it does not matter, and the script
  // runs in no other page.
  if (engine && engine->GetUrl().find("welfare_center/index") != std::string::npos) view->RunJs("hideLog();", false);
}
