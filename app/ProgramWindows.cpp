#include "app/ProgramWindows.h"

#include <algorithm>
#include <memory>

#include "account/AccountShell.h"
#include "account/AccountWindows.h"
#include "app/CDravikApp.h"
#include "chart/BlockKLine.h"
#include "chartwnd/ChartWndApi.h"
#include "chartwnd/XColorDlg.h"
#include "drawtool/CDrawToolData.h"
#include "drawtool/DrawToolCatalog.h"
#include "drawtool/DrawToolWindows.h"
#include "alarm/AlarmShell.h"
#include "alarm/CAlarmDataMgr.h"
#include "alarm/XAlarmListWnd.h"
#include "copytrade/CopyTradeShell.h"
#include "copytrade/XCopyReasonDlg.h"
#include "copytrade/XCopyTradeWnd.h"
#include "copytrade/XDocumentaryWnd.h"
#include "quicktrade/QuickTradeShell.h"
#include "quicktrade/XQuickTradeHistory.h"
#include "quicktrade/XQuickTradePosition.h"
#include "copytrade/XSearchInput.h"
#include "quicktrade/XQuickTradeWnd.h"
#include "quote/QuoteShell.h"
#include "trade/CTradeCalculator.h"
#include "trade/CTradeCatalogMgr.h"
#include "app/XMainWnd.h"
#include "app/XStatusWnd.h"
#include "base/AppServices.h"
#include "base/NumberUtil.h"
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
#include "trade/OrderForm.h"
#include "trade/XOrderWnd.h"
#include "trade/XTradeDlg.h"
#include "net/XHttpClient.h"
#include "platform/win/Window.h"
#include "web/CDlgWebView.h"
#include "web/WebControls.h"
#include "web/SitePages.h"
#include "web/WebShell.h"
#include "web/XWebBrowser.h"
#include "wallet/MyWalletWnd.h"
#include "web/XWebView.h"
#include "message/XAnalysisWnd.h"
#include "message/CScrollMsgWnd.h"
#include "message/XBenefitWeb.h"
#include "message/XMailBoxTabs.h"
#include "ctrls/PopupUi.h"

namespace {

// A drawing as the trader knows it: the tool's name, and a text drawing's first words.
std::wstring DrawingName(const CDrawToolData::Refused& drawing) {
  std::wstring name = kit::Utf8ToW(drawing.kind);
  if (drawing.kind == "symbol") {
    name = CDravikApp::FormatText(L"7_dt_symbol");
  } else {
    for (const DrawToolKind& kind : DrawToolKinds())
      if (drawing.kind == kind.typeName) name = CDravikApp::FormatText(L"7_dt_" + std::to_wstring(kind.typeId));
  }
  if (!drawing.note.empty()) name += L" \u201C" + kit::Utf8ToW(drawing.note) + L"\u201D";
  return name;
}

// The drawings a save left out, the first few by name.
std::wstring DrawingNames(const std::vector<CDrawToolData::Refused>& refused) {
  constexpr size_t kNamed = 3;
  std::wstring names;
  for (size_t i = 0; i < refused.size() && i < kNamed; ++i) names += (i ? L", " : L"") + DrawingName(refused[i]);
  if (refused.size() > kNamed) names += L", \u2026";
  return names;
}

// The web panes make and own their windows themselves (they go with them); every other class
// goes through the controls' host. "XBenefitWeb" is the welfare page's browser.
class ProgramRealWndHandler : public kit::IRealWndHandler {
 public:
  ProgramRealWndHandler(CDravikApp& app, std::shared_ptr<XNativeHost> host) : app_(app), host_(std::move(host)) {}

  win::HWND OnRealWndCreate(kit::SRealWnd* wnd) override {
    if (!IsWeb(wnd)) return host_->OnRealWndCreate(wnd);
    if (wnd->GetWndClass() == "XBenefitWeb") return XBenefitWeb::CreateIn(wnd);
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
  host->RegisterClass("XAlarmListWnd", entry([](kit::SRealWnd*) -> kit::SHostWnd* { return new XAlarmListWnd(); }));
  // The copy-trading and quick-trade pages.
  host->RegisterClass("XDocumentaryWnd", entry([](kit::SRealWnd*) -> kit::SHostWnd* { return new XDocumentaryWnd(); }));
  host->RegisterClass("XCopyTradeWnd", entry([](kit::SRealWnd*) -> kit::SHostWnd* { return new XCopyTradeWnd(); }));
  host->RegisterClass("XSearchInput", entry([](kit::SRealWnd*) -> kit::SHostWnd* { return new XSearchInput(); }));
  host->RegisterClass("XQuickTradeWnd", entry([](kit::SRealWnd*) -> kit::SHostWnd* { return new XQuickTradeWnd(); }));
  host->RegisterClass("XQuickTradePosition",
                      entry([](kit::SRealWnd*) -> kit::SHostWnd* { return new XQuickTradePosition(); }));
  host->RegisterClass("XQuickTradeHistory",
                      entry([](kit::SRealWnd*) -> kit::SHostWnd* { return new XQuickTradeHistory(); }));
  host->RegisterClass("XAnalysisWnd", entry([](kit::SRealWnd*) -> kit::SHostWnd* { return new XAnalysisWnd(); }));
  // The mailbox's category lists, one per page of its tab control.
  for (const std::string& cls : MailBoxTabClasses())
    host->RegisterClass(cls, entry([](kit::SRealWnd* e) -> kit::SHostWnd* { return CreateMailBoxTab(e->GetWndClass()); }));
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
  // The drawing tools' style windows pick colours with the chart windows' colour dialog.
  SetDrawToolColorChooser([](win::HWND owner, gfx::COLORREF* colour) { return XColorDlg::Choose(owner, colour); });
  // The chart's order command opens the order dialog over the chart.
  chart::OrderDialogOpener() = [](win::HWND parent, const std::string& code, bool buy) {
    XTradeDlg dlg;
    dlg.SetProduct(code, buy ? OrderSide::kBuy : OrderSide::kSell);
    dlg.DoModal(parent);
  };
  // The wallet's "use" button of a credit voucher: an order paid with it, over the main window.
  MyWalletWnd::OrderOpener() = [](const std::vector<std::string>& codes, const std::string& voucherId) {
    XTradeDlg dlg;
    dlg.SetCodeList(codes);
    dlg.AddVoucherId(voucherId);
    dlg.DoModal(AppServices::GetMainHwnd());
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
  // The API host may be discovered after this: asked each time.
  web.ownHosts = [&app] {
    std::vector<std::string> hosts;
    for (const std::string& url : {app.Config().webRoot, app.GetApiUrl()})
      if (std::string host = weburl::HostOf(url); !host.empty()) hosts.push_back(host);
    return hosts;
  };
  web::SetSiteRoot(app.Config().webRoot);
  XMainWnd::SetWebDialogOpener([](const std::string& title, const std::string& url) -> win::HWND {
    CDlgWebView* dlg = ShowWebDialog(CDravikApp::FormatText(kit::Utf8ToW(title)), kit::Utf8ToW(url));
    return dlg ? dlg->GetHwnd() : nullptr;
  });
  QuickTradeShell::Get().webRoot = app.Config().webRoot;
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
  QuoteShell::Get().tellLostFavorites = [](ChangeFate fate) { ShowFateTips(fate, L"5_sym_fav"); };

  // Order entry asks the reason of an order published for copying in copy trading's dialog.
  CopyReasonDialog() = &XCopyReasonDlg::Run;
  CopyTradeShell::Get().webRoot = app.Config().webRoot;

  AlarmShell& alarms = AlarmShell::Get();
  // The price step's decimals; a step given in whole points says nothing, the pip's size does.
  alarms.priceDecimals = [](const std::string& code) {
    const TradeProduct product = CTradeCalculator::Instance().GetProduct(code);
    const TradeSymbol symbol = CTradeCatalogMgr::Instance().FindTradeSymbol(code);
    if (product.pointStep.empty() && symbol.onePip.empty()) return -1;
    return std::max(GetDecimalCount(product.pointStep), GetDecimalCount(symbol.onePip));
  };
  alarms.onePip = [](const std::string& code) {
    double pip = 0;
    return StringToDouble(CTradeCatalogMgr::Instance().FindTradeSymbol(code).onePip, &pip) ? pip : 0.0;
  };
  alarms.registerWindow = [&app](win::HWND h, bool on) { on ? app.RegisterWindow(h) : app.UnregisterWindow(h); };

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

  // A drawing file that could not be read, or drawings too many to be kept, are the trader's
  // to know of: they are not on the chart at the next sign-in.
  CDrawToolData::GetInstance()->SetNoticeSink([](CDrawToolData::Notice notice, const std::string& code,
                                                 const std::string& keptAs,
                                                 const std::vector<CDrawToolData::Refused>& refused) {
    const std::string name = keptAs.substr(keptAs.find_last_of('/') + 1);
    if (notice == CDrawToolData::Notice::kDamaged)
      ShowTipsWnd("skin_icon_failed", L"7_dt_file_damaged",
                  CDravikApp::FormatText(L"7_dt_file_damaged_kept", kit::Utf8ToW(code), kit::Utf8ToW(name)), L"");
    else
      ShowTipsWnd("skin_icon_failed", L"7_dt_file_too_large",
                  CDravikApp::FormatText(L"7_dt_not_kept_body", DrawingNames(refused), kit::Utf8ToW(code)), L"");
  });
}

void UninstallProgramWindows() {
  XGuildWnd::SetBroadcastHooks(nullptr, nullptr);
  XMainWnd::SetLoginDialogRunner(nullptr);
  XMainWnd::SetWebDialogOpener(nullptr);
  QuoteShell::Get().countAlarms = nullptr;
  QuoteShell::Get().tellLostFavorites = nullptr;
  AlarmShell::Get() = {};
  CopyReasonDialog() = nullptr;
  CDrawToolData::GetInstance()->SetNoticeSink(nullptr);
  DestroyWebDialogs();
  WebShell::Get().themeParam = nullptr;
  WebShell::Get().commonQuery = nullptr;
  WebShell::Get().ownHosts = nullptr;
  chart::OrderDialogOpener() = nullptr;
  MyWalletWnd::OrderOpener() = nullptr;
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
