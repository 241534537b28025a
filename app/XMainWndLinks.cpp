// The page-open command (WM_OPEN_LINK) and the fixed page messages of the main window.
#include "account/AccountWindows.h"
#include "app/CDravikApp.h"
#include "app/LinkCommand.h"
#include "app/XMainWnd.h"
#include "base/AppMessages.h"
#include "base/JsonUtil.h"
#include "base/LinkParser.h"
#include "base/NumberUtil.h"
#include "base/UserDataMgr.h"
#include "ctrls/SGuild.h"
#include "ctrls/XTipsWnd.h"
#include "message/XTaskWnd.h"
#include "net/CUATracker.h"
#include "net/XHttpClient.h"
#include "platform/kit/SHostDialog.h"
#include "platform/kit/Text.h"
#include "platform/win/System.h"
#include "platform/win/Window.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/IGoods.h"
#include "trade/XCopyTradeDlg.h"
#include "web/XWebBrowser.h"

namespace {

// Shared by the whole program and set through SetWebDialogOpener. While it is empty, ShowWebDialog
// has only the desktop's browser to fall back on.
XMainWnd::WebDialogOpener g_webOpener;

bool IsHttpAddress(const std::string& url) {
  return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

// Fires a header or tab button as a click does, so the page switch runs.
void Fire(kit::SWindow* button) {
  if (!button) return;
  button->SetCheck(true);
  button->FireCommand();
}

}  // namespace

void XMainWnd::SetWebDialogOpener(WebDialogOpener opener) { g_webOpener = std::move(opener); }

// Gives the opener's window, or null when the address is empty or there is no opener. Callers
// cannot tell from null whether the desktop's browser was started.
win::HWND XMainWnd::ShowWebDialog(const std::string& title, const std::string& url) {
  if (url.empty()) return nullptr;
  if (g_webOpener) return g_webOpener(title, url);
  // No embedded browser yet: a web address opens in the desktop's browser.
  if (IsHttpAddress(url)) win::ShellExecuteOpen(url);
  return nullptr;
}

void XMainWnd::OnOpenLink(win::WPARAM wp, win::LPARAM lp) {
  // The message carries ownership: the sender allocates the parameter with new and must not touch
  // it after posting.
  std::unique_ptr<AppCommandParam> owned(reinterpret_cast<AppCommandParam*>(wp));
  if (!owned) return;
  // A copy lets the block be freed before the cases run, one of which stays in a modal dialog. The
  // id and name are still read from the copy further down.
  const AppCommandParam param = *owned;
  owned.reset();
  LinkAction action = ResolveLink(param);
  // A missing key reads as empty text, so the cases below treat missing and empty alike.
  auto query = [&](const char* key) {
    auto it = action.query.find(key);
    return it == action.query.end() ? std::string() : it->second;
  };
  switch (action.command) {
    case LinkCommand::None:
      return;
    case LinkCommand::WebPage:
      ShowWebDialog(action.title, action.url);
      return;
    case LinkCommand::ShowDialog: {
      // A missing name ends here as well, before any dialog is closed or the stored config
      // changes.
      if (query("name").rfind("CZ", 0) != 0) return;
      // Only a dialog of this program that is still running is ended.
      if (lp) {
        win::HWND dlg = reinterpret_cast<win::HWND>(lp);
        if (win::IsWindow(dlg))
          if (auto* host = dynamic_cast<kit::SHostDialog*>(kit::SHostWnd::FromHwnd(dlg)))
            if (host->IsInModalLoop()) host->EndDialog(1);
      }
      CUserDataMgr& store = CUserDataMgr::GetInstance();
      Json::Value config = store.GetRechargeConfig();
      // A sign-in stores a null value here, and a member can't be set on a string or an array. An
      // object that is already there keeps its other members.
      if (!config.isObject()) config = Json::Value(Json::objectValue);
      config["aboutYouStatus"] = 1;
      store.SetRechargeConfig(config);
      auto* text = new std::wstring(CDravikApp::FormatText(L"5_98", kit::Utf8ToW(query("amount"))));
      // Once posted, the text belongs to the receiver. Only a failed post leaves it to be deleted
      // here; the posts below follow the same rule.
      if (!win::PostMessage(m_hWnd, WM_OPEN_DEPOSIT, 9999, reinterpret_cast<win::LPARAM>(text))) delete text;
      return;
    }
    case LinkCommand::CopyOrder: {
      XCopyTradeDlg dlg;
      dlg.SetProduct(query("code"), OrderSide::kSell);
      // The copied order's side is the other one: "1" copies as a sell.
      int64_t copyId = 0;
      // Zeroed again on failure, so that text which is not a number never leaves a partial value
      // behind.
      if (!StringToInt64(query("copyId"), &copyId)) copyId = 0;
      dlg.SetCopyInfo(static_cast<uint64_t>(copyId), query("direction") == "1" ? OrderSide::kSell : OrderSide::kBuy);
      dlg.DoModal(m_hWnd);
      // Posted whatever DoModal returned, so a cancelled dialog refreshes the account too.
      win::PostMessage(m_hWnd, WM_REFRESH_ACCOUNT_AFTER_TRADE, 0, 0);
      return;
    }
    case LinkCommand::WelfareCenter:
      // Before the sign-in data is in, the address is only kept, and a later link replaces it.
      // Sign-in and sign-out both clear it, so it can't pass to another account.
      if (signInDataApplied_)
        OpenWelfareCentre(action.url);
      else
        welfareWanted_ = action.url;
      return;
    case LinkCommand::BindAccount:
      RunAccountLink("binAccount", m_hWnd);
      return;
    case LinkCommand::UpdateNick:
      RunAccountLink("updateNick", m_hWnd);
      return;
    case LinkCommand::CopyPage:
      // This case and the next three press the page buttons, so the handlers from BindControls do
      // the switch with all its side effects: btn_follow leads to page 1, btn_quick_trade to 2,
      // btn_trade to 0 and btn_news to 3.
      Fire(FindChildByName("btn_follow"));
      return;
    case LinkCommand::OptionTrade:
      Fire(FindChildByName("btn_quick_trade"));
      return;
    case LinkCommand::TradePage:
      Fire(FindChildByName("btn_trade"));
      return;
    case LinkCommand::TradeStatement:
      Fire(FindChildByName("btn_news"));
      return;
    case LinkCommand::SetReminder: {
      std::string code = query("code");
      IGoods* goods = code.empty() ? nullptr : CGoodsManagerNew::GetInstance().FindGoodsA(code);
      auto* name = new std::string(param.name);
      // An unknown or missing code is sent as 0, and the name goes along all the same.
      if (!win::PostMessage(m_hWnd, WM_OPEN_PRICE_ALERT, goods ? static_cast<win::WPARAM>(goods->GetId()) : 0,
                            reinterpret_cast<win::LPARAM>(name)))
        delete name;
      return;
    }
    case LinkCommand::TradeHold: {
      // The guide belongs to the trading page. MainPage gives -1 when there is no tab control,
      // which ends here too.
      if (MainPage() != 0) return;
      kit::SWindow* tabs = FindChildByName("panel_tab_bill");
      kit::SWindow* first = tabs ? tabs->FindChildByID(101) : nullptr;
      if (!first) return;
      Fire(first);
      // The flag may outlive the guide's step. It is cleared when the guide exists with no step
      // open, or the guide could not be shown a second time.
      if (SGuild* g = PositionsGuide(); g && !g->IsStepOpen()) guideShowing_ = false;
      if (guideShowing_) return;
      guideShowing_ = true;
      ShowTradeHoldGuide(param.id, param.name);
      return;
    }
    case LinkCommand::TradeOrder:
      win::PostMessage(m_hWnd, WM_OPEN_ORDER_FOR_CODE, 0, 0);
      return;
    case LinkCommand::NewOrder: {
      // The link's own query goes along whole, but its taskTitle and taskId, if present, give way
      // to those of the command.
      auto* map = new std::map<std::string, std::string>(action.query);
      (*map)["taskTitle"] = param.name;
      (*map)["taskId"] = std::to_string(param.id);
      if (!win::PostMessage(m_hWnd, WM_OPEN_ORDER_FOR_CODE, reinterpret_cast<win::WPARAM>(map), 0)) delete map;
      return;
    }
    case LinkCommand::CustomerService:
      OpenHelplinePage(HelplinePage::kServiceLink);
      return;
    case LinkCommand::Sign:
      Fire(FindChildByName("signin_btn"));
      return;
    case LinkCommand::Mission: {
      int tab = MissionTab(query("taskType"));
      // Set before the button fires, so that what it opens can already read it. A negative tab
      // leaves the last choice standing.
      if (tab >= 0) XTaskWnd::CurrentTab() = tab;
      Fire(FindChildByName("task_btn"));
      return;
    }
    case LinkCommand::CashIn:
      win::PostMessage(m_hWnd, WM_OPEN_ACTIVITY_PAGE, 11, 0);
      return;
    case LinkCommand::MyWallet:
      win::PostMessage(m_hWnd, WM_OPEN_WALLET, 0, 0);
      return;
  }
}

void XMainWnd::OpenWelfareCentre(const std::string& url) {
  kit::SWindow* benefit = FindChildByName("btn_benefit");
  // Fired before the pane is looked up: the page handler runs a layout, and a pane is made only
  // when its page first shows. With the button hidden, the address loads only if the pane already
  // exists.
  if (benefit && benefit->IsVisible()) Fire(benefit);
  if (!url.empty())
    if (auto* welfare = dynamic_cast<XWebBrowser*>(PaneWindow("web_benefit"))) welfare->OpenUrlInTab(url);
}

void XMainWnd::OnOpenWebDialog(win::WPARAM wp, win::LPARAM lp) {
  // Both texts get an owner before the test, so the title is freed even when the address is
  // missing.
  std::unique_ptr<std::string> url(reinterpret_cast<std::string*>(wp));
  std::unique_ptr<std::string> title(reinterpret_cast<std::string*>(lp));
  if (!url) return;
  ShowWebDialog(title ? *title : "Dravik Speed", *url);
}

void XMainWnd::OnOpenActivityPage(win::WPARAM wp, win::LPARAM lp) {
  std::unique_ptr<std::wstring> package(reinterpret_cast<std::wstring*>(lp));
  CDravikApp* app = CDravikApp::Instance();
  if (!app) return;
  ShowWebDialog("5_44", DepositPageUrl(app->Config().depositUrl, static_cast<int>(wp),
                                       package ? kit::WToUtf8(*package) : std::string()));
}

void XMainWnd::OnOpenProfileDocument(win::WPARAM wp, win::LPARAM lp) {
  std::unique_ptr<std::wstring> extra(reinterpret_cast<std::wstring*>(lp));
  // The parts are joined with "&", so the base address must already hold a query. The values are
  // encoded, so that an "&" inside them does not split it.
  std::string url = CUserDataMgr::GetInstance().AddTimestampParam() + "&fromtrade=1";
  if (wp == 3) url += "&url=" + UrlEncode("zerkit://profileDocument");
  if (extra) url += "&url=" + UrlEncode(kit::WToUtf8(*extra));
  ShowWebDialog("1_21", url);
}

// With no address yet, the page is remembered and the address asked for; OnHelplineReply then
// calls back here.
void XMainWnd::OpenHelplinePage(HelplinePage page) {
  const std::string& url = page == HelplinePage::kHelpPage ? helplineDirectUrl_ : helplineUrl_;
  if (url.empty()) {
    // Soon after a sign-in the help-line reply may not have come yet.
    helplineWanted_ = page;
    // One request at a time: another click meanwhile only changes the wanted page, and the last
    // one wins.
    if (!helplineAsked_) RequestHelpline();
    return;
  }
  if (page == HelplinePage::kServiceLink) {
    auto* text = new std::string(url);
    if (!win::PostMessage(m_hWnd, WM_OPEN_WEB_DIALOG, reinterpret_cast<win::WPARAM>(text), 0)) delete text;
    return;
  }
  ShowWebDialog("5_17", url);
}

void XMainWnd::RequestHelpline() {
  // Cleared by the reply. A sign-in drops pending replies by replacing weakFlag_, so
  // OnLoginChanged clears this flag itself.
  helplineAsked_ = true;
  XHttpClient::GetInstance().ClickHelpline(weakFlag_, [this](const XResponse& r) { OnHelplineReply(r); });
}

void XMainWnd::OnHelplineReply(const XResponse& reply) {
  helplineAsked_ = false;
  Json::Value data = reply.IsSuccess() ? reply.GetData() : Json::Value();
  // A failed reply keeps the earlier addresses, so a page may still open from them.
  if (!data.isNull()) {
    helplineUrl_ = JsonGetString(data, "url");
    helplineDirectUrl_ = JsonGetString(data, "directUrl");
  }
  const HelplinePage wanted = helplineWanted_;
  helplineWanted_ = HelplinePage::kNone;
  // A request made with no page waiting, as at a language switch, only refreshes the addresses.
  if (wanted == HelplinePage::kNone) return;
  const std::string& url = wanted == HelplinePage::kHelpPage ? helplineDirectUrl_ : helplineUrl_;
  // Tested here because OpenHelplinePage would answer an empty address with a new request, and a
  // server that has none to give would be asked without end.
  if (url.empty()) {
    ShowTipsWnd("skin_icon_failed", L"login_no_answer", L"", L"");
    return;
  }
  OpenHelplinePage(wanted);
}
