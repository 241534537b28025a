#include "app/ProgramWindows.h"

#include <memory>

#include "account/AccountShell.h"
#include "account/AccountWindows.h"
#include "app/CDravikApp.h"
#include "chart/BlockKLine.h"
#include "chartwnd/ChartWndApi.h"
#include "app/XLeastPane.h"
#include "app/XMainWnd.h"
#include "app/XStatusWnd.h"
#include "base/AppServices.h"
#include "ctrls/CResourceManager.h"
#include "ctrls/CtrlsRegistry.h"
#include "ctrls/STipCtrl2.h"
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

namespace {

// Panes whose subsystems are not built yet: an empty pane keeps the layout whole and named.
const char* const kLeastPanes[] = {"XAlarmListWnd", "XAlarmWnd",   "XCopyTradeWnd", "XQuickTradeWnd",
                                   "XNewsWnd",      "XBenefitWeb", "XWebBrowser"};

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
  kitApp.SetRealWndHandler(MakeNativeHost(app));
  CResourceManager::GetInstance().LoadTables(app.ExeDir() + "/skin/");

  XMainWnd::SetLoginDialogRunner(
      [](win::HWND owner, const std::wstring& notice) { return static_cast<int>(RunLoginDialog(owner, notice)); });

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
}

void UninstallProgramWindows() {
  XMainWnd::SetLoginDialogRunner(nullptr);
  chart::OrderDialogOpener() = nullptr;
  AccountShell& account = AccountShell::Get();
  account.registerWindow = nullptr;
  account.unregisterWindow = nullptr;
  account.showWebDialog = nullptr;
  HoldingsShell& holdings = HoldingsShell::Get();
  holdings.messageBox = nullptr;
  holdings.toast = nullptr;
  holdings.tips = nullptr;
  CResourceManager::ReleaseInstance();
}

kit::SHostWnd* PaneOf(kit::SRealWnd* element) {
  return element ? static_cast<kit::SHostWnd*>(element->GetData()) : nullptr;
}
