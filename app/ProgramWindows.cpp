#include "app/ProgramWindows.h"

#include <memory>

#include "account/AccountShell.h"
#include "account/AccountWindows.h"
#include "app/CDravikApp.h"
#include "chart/BlockKLine.h"
#include "chartwnd/ChartWndApi.h"
#include "alarm/CAlarmDataMgr.h"
#include "app/XLeastPane.h"
#include "copytrade/XDocumentaryWnd.h"
#include "quicktrade/XQuickTradeWnd.h"
#include "quote/QuoteShell.h"
#include "trade/CTradeCatalogMgr.h"
#include "app/XMainWnd.h"
#include "app/XStatusWnd.h"
#include "base/AppServices.h"
#include "ctrls/CResourceManager.h"
#include "ctrls/CtrlsRegistry.h"
#include "ctrls/STipCtrl2.h"
#include "ctrls/XGuildWnd.h"
#include "ctrls/XMsgBox.h"
#include "ctrls/XNativeHost.h"
#include "ctrls/XTipsWnd.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/SHostWnd.h"
#include "platform/kit/Text.h"
#include "quote/XSymbolWnd.h"
#include "trade/HoldingsUi.h"
#include "trade/HoldingsWindows.h"
#include "trade/XOrderWnd.h"
#include "trade/XTradeDlg.h"
#include "net/XHttpClient.h"
#include "platform/win/Window.h"
#include "web/CDlgWebView.h"
#include "web/WebControls.h"
#include "web/SitePages.h"
#include "web/WebShell.h"
#include "web/XWebBrowser.h"
#include "web/XWebView.h"
#include "message/CScrollMsgWnd.h"
#include "wallet/PopupUi.h"

namespace {

// Panes whose subsystems are not built yet: an empty pane keeps the layout whole and named.
const char* const kLeastPanes[] = {"XAlarmListWnd", "XAlarmWnd", "XCopyTradeWnd", "XNewsWnd"};

// The web panes make and own their windows themselves (they go with them); every other class
// goes through the controls' host. "XBenefitWeb" is the welfare page's browser.
class ProgramRealWndHandler : public kit::IRealWndHandler {
 public:
  ProgramRealWndHandler(CDravikApp& app, std::shared_ptr<XNativeHost> host) : app_(app), host_(std::move(host)) {}

  win::HWND OnRealWndCreate(kit::SRealWnd* wnd) override {
    if (!IsWeb(wnd)) return host_->OnRealWndCreate(wnd);
    return wnd->GetWndClass() == "XWebView" ? CreateWebRealWnd(wnd) : XWebBrowser::CreateIn(wnd);
  }
  bool OnRealWndInit(kit::SRealWnd* wnd) override {
    if (!IsWeb(wnd)) return host_->OnRealWndInit(wnd);
    if (win::HWND h = wnd->GetRealHwnd(false)) {
      app_.RegisterWindow(h);
      win::SendMessage(h, win::WM_INITDIALOG, 0, 0);
    }
    return false;
  }
  void OnRealWndDestroy(kit::SRealWnd* wnd) override {
    if (!IsWeb(wnd)) return host_->OnRealWndDestroy(wnd);
    wnd->SetData(nullptr);  // the pane deletes itself with its window
    if (win::HWND h = wnd->GetRealHwnd(false)) {
      app_.UnregisterWindow(h);
      if (win::IsWindow(h)) win::DestroyWindow(h);
    }
  }

 private:
  static bool IsWeb(kit::SRealWnd* wnd) {
    const std::string& cls = wnd->GetWndClass();
    return cls == "XWebView" || cls == "XWebBrowser" || cls == "XBenefitWeb";
  }
  CDravikApp& app_;
  std::shared_ptr<XNativeHost> host_;
};

std::shared_ptr<XNativeHost> MakeNativeHost(CDravikApp& app) {
  auto host = std::make_shared<XNativeHost>([&app](win::HWND h) { app.RegisterWindow(h); },
                                            [&app](win::HWND h) { app.UnregisterWindow(h); });
  auto entry = [](auto make) {
    XNativeHost::Entry e;
    e.make = make;
    return e;
  };
  host->RegisterClass("XStatusWnd", entry([](kit::SRealWnd*) -> kit::SHostWnd* { return new XStatusWnd(); }));
  host->RegisterClass("XSymbolWnd", entry([](kit::SRealWnd*) -> kit::SHostWnd* { return new XSymbolWnd(); }));
  host->RegisterClass("XOrderWnd", entry([](kit::SRealWnd*) -> kit::SHostWnd* { return new XOrderWnd(); }));
  for (const char* cls : {"XPositionWnd", "XEntrustWnd", "XPositionHistoryWnd", "XEntrustHistoryWnd"})
    host->RegisterClass(cls, entry([](kit::SRealWnd* e) -> kit::SHostWnd* {
                          return CreateHoldingsWindow(e->GetWndClass()).release();
                        }));
  chartwnd::RegisterChartWndClasses([&host, entry](const std::string& cls, chartwnd::WndFactory make) {
    host->RegisterClass(cls, entry([make](kit::SRealWnd* e) -> kit::SHostWnd* { return make(e).release(); }));
  });
  // The copy-trading and quick-trade pages.
  host->RegisterClass("XDocumentaryWnd", entry([](kit::SRealWnd*) -> kit::SHostWnd* {
                        return new XDocumentaryWnd([] {
                          std::vector<std::string> names;
                          for (const TradeSymbol& symbol : CTradeCatalogMgr::Instance().GetTradeSymbols())
                            names.push_back(symbol.name);
                          return names;
                        });
                      }));
  host->RegisterClass("XQuickTradeWnd", entry([&app](kit::SRealWnd*) -> kit::SHostWnd* {
                        XMainWnd* main = app.GetMainWnd();
                        return new XQuickTradeWnd(main ? main->CurrentGoods() : nullptr);
                      }));
  for (const char* cls : kLeastPanes)
    host->RegisterClass(cls, entry([](kit::SRealWnd* e) -> kit::SHostWnd* {
                          return new XLeastPane(e->GetWndClass(), e->GetName());
                        }));
  return host;
}

int ShowMessageBox(const std::wstring& caption, const std::wstring& title, const std::wstring& content,
                   const std::string& icon, int buttons) {
  XMsgBox box(caption, title, content, icon, buttons == 1 ? XMsgBox::kOkCancel : XMsgBox::kOk);
  return static_cast<int>(box.DoModal(AppServices::GetMainHwnd()));
}

}  // namespace

void InstallProgramWindows(CDravikApp& app) {
  RegisterCtrls();
  RegisterMessageControls();
  chartwnd::RegisterChartControls();
  chartwnd::InstallChartHooks();
  // The chart's order command opens the order dialog over the chart.
  chart::OrderDialogOpener() = [](win::HWND parent, const std::string& code, int direction) {
    XTradeDlg dlg;
    dlg.SetProduct(code, direction == 1 ? OrderSide::kBuy : OrderSide::kSell);
    dlg.DoModal(parent);
  };
  kit::SApplication& kitApp = kit::SApplication::Get();
  kitApp.SetToolTipFactory(std::make_shared<SToolTipFactory>());
  kitApp.SetRealWndHandler(std::make_shared<ProgramRealWndHandler>(app, MakeNativeHost(app)));
  XGuildWnd::SetBroadcastHooks([&app](win::HWND h) { app.RegisterWindow(h); },
                               [&app](win::HWND h) { app.UnregisterWindow(h); });
  RegisterWebControls();
  WebShell& web = WebShell::Get();
  web.themeParam = [&app] { return app.GetThemeParam(); };
  web.commonQuery = [] { return XHttpClient::GetInstance().GetCommonQuery(); };
  if (std::string host = weburl::HostOf(app.Config().webRoot); !host.empty()) web.tokenHosts = {host};
  web::SetSiteRoot(app.Config().webRoot);
  XMainWnd::SetWebDialogOpener([](const std::string& title, const std::string& url) -> win::HWND {
    CDlgWebView* dlg = ShowWebDialog(CDravikApp::FormatText(kit::Utf8ToW(title)), kit::Utf8ToW(url));
    return dlg ? dlg->GetHwnd() : nullptr;
  });
  CResourceManager::GetInstance().LoadTables(app.ExeDir() + "/skin/");

  XMainWnd::SetLoginDialogRunner(
      [](win::HWND owner, const std::wstring& notice) { return static_cast<int>(RunLoginDialog(owner, notice)); });

  // The symbol pane's menu counts the stored price alerts of a code.
  QuoteShell::Get().countAlarms = [](const std::string& code) {
    int count = 0;
    CAlarmDataMgr::GetInstance().GetAlarms(code, [&count](bool, const std::vector<AlarmItem>& list) {
      count = static_cast<int>(list.size());
    });
    return count;
  };

  AccountShell& account = AccountShell::Get();
  account.registerWindow = [&app](win::HWND h) { app.RegisterWindow(h); };
  account.unregisterWindow = [&app](win::HWND h) { app.UnregisterWindow(h); };
  account.showWebDialog = [&app](const std::string& url, const std::wstring& title) {
    if (XMainWnd* main = app.GetMainWnd()) main->ShowWebDialog(kit::WToUtf8(title), url);
  };

  HoldingsShell& holdings = HoldingsShell::Get();
  holdings.messageBox = ShowMessageBox;
  holdings.toast = [](const std::wstring& textId) {
    ShowToast(AppServices::GetMainHwnd(), kit::SApplication::Get().Translate(textId));
  };
  holdings.tips = [](const std::string& icon, const std::wstring& title) { ShowTipsWnd(icon, title, L"", L""); };
  UseHoldingsEditDialogs([&app](win::HWND h, bool on) { on ? app.RegisterWindow(h) : app.UnregisterWindow(h); });
  popup_ui::GetShell() = {[&app](win::HWND h) { app.RegisterWindow(h); }, [&app](win::HWND h) { app.UnregisterWindow(h); }};
}

void UninstallProgramWindows() {
  XGuildWnd::SetBroadcastHooks(nullptr, nullptr);
  XMainWnd::SetLoginDialogRunner(nullptr);
  XMainWnd::SetWebDialogOpener(nullptr);
  QuoteShell::Get().countAlarms = nullptr;
  DestroyWebDialogs();
  WebShell::Get().themeParam = nullptr;
  WebShell::Get().commonQuery = nullptr;
  chart::OrderDialogOpener() = nullptr;
  AccountShell& account = AccountShell::Get();
  account.registerWindow = nullptr;
  account.unregisterWindow = nullptr;
  account.showWebDialog = nullptr;
  HoldingsShell& holdings = HoldingsShell::Get();
  holdings.messageBox = nullptr;
  holdings.toast = nullptr;
  holdings.tips = nullptr;
  holdings.editPosition = nullptr;
  holdings.editOrder = nullptr;
  holdings.registerWindow = nullptr;
  popup_ui::GetShell() = {};
  CResourceManager::ReleaseInstance();
}

kit::SHostWnd* PaneOf(kit::SRealWnd* element) {
  return element ? static_cast<kit::SHostWnd*>(element->GetData()) : nullptr;
}
