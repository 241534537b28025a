/*
 * Ties the chart windows to the kit and to the chart engine. Registration hands over factories
 * that run later, when a layout needs a window or control, and the hooks are called back by the
 * engine for heads, dialogs, images and statistics boxes. The remaining functions create a main
 * chart directly or steer a window that already exists, finding its type by dynamic_cast.
 */
#include "chartwnd/ChartWndApi.h"

#include "ctrls/CResourceManager.h"

#include "chart/BlockChart.h"
#include "chart/ChartEx.h"
#include "chart/ChartHooks.h"
#include "chartwnd/SBlockHost.h"
#include "chartwnd/SChart.h"
#include "chartwnd/SChildWnd.h"
#include "chartwnd/SKChart.h"
#include "chartwnd/SChartDateTime.h"
#include "chartwnd/SChartWnd.h"
#include "chartwnd/XChartCompareWnd.h"
#include "chartwnd/XChartHeadWnd.h"
#include "chartwnd/XChartWnd.h"
#include "chartwnd/XIndParamDlg.h"
#include "chartwnd/XStatBoxDlg.h"
#include "platform/win/Window.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/controls/SRealWnd.h"
#include "quote/CGoodsManagerNew.h"

namespace chartwnd {

void RegisterChartWndClasses(const ClassRegistrar& registerClass) {
  registerClass("SChartWnd", [](kit::SRealWnd*) -> std::unique_ptr<kit::SHostWnd> { return std::make_unique<SChartWnd>(); });
  registerClass("XChartWnd", [](kit::SRealWnd* element) -> std::unique_ptr<kit::SHostWnd> {
    std::string layout;
    // Without an element, or without the attribute, the layout name stays empty.
    if (element) layout = element->GetParams().attribute("layout").as_string();
    return std::make_unique<XChartWnd>(layout);
  });
  registerClass("XComparePeriodWnd",
                [](kit::SRealWnd*) -> std::unique_ptr<kit::SHostWnd> { return std::make_unique<XComparePeriodWnd>(); });
}

void RegisterChartControls() {
  kit::SObjectFactory& factory = kit::SApplication::Get().GetFactory();
  factory.RegisterWindowClass<SBlockHost>();
  factory.RegisterWindowClass<SChart>();
  factory.RegisterWindowClass<SChartDateTime>();
  factory.RegisterWindowClass<SChildWnd>();
  factory.RegisterWindowClass<SKChart>();
}

void InstallChartHooks() {
  chart::ChartHooks& hooks = chart::ChartHooks::Get();
  hooks.makeHead = [](chart::CChartEx* pane, bool isMain, win::HWND host) -> std::unique_ptr<chart::IPaneHead> {
    auto head = std::make_unique<XChartHeadWnd>(isMain);
    // The pane is set before Create and WM_INITDIALOG, so handlers that run during either already
    // find it.
    head->SetChart(pane);
    if (!head->Create(host, win::WS_CHILD | win::WS_CLIPSIBLINGS | win::WS_CLIPCHILDREN, 0, 0, 0, 1, 1)) return nullptr;
    // The head is created 1 by 1 pixel and without WS_VISIBLE; it is initialised by this message
    // first and shown after.
    head->SendMessageToSelf(win::WM_INITDIALOG, 0, 0);
    head->ShowWindow(win::SW_SHOW);
    return head;
  };
  hooks.openIndicatorDialog = [](chart::CChartEx* pane) {
    // The dialog is a local object, so its use of the pane ends when DoModal returns.
    XIndParamDlg dialog(pane);
    dialog.DoModal(nullptr);
  };
  hooks.image = [](const std::string& name) -> const gfx::Surface* { return CResourceManager::GetInstance().GetImage(name); };
  hooks.makeStatBox = [](chart::CBlockChart* block) -> std::unique_ptr<chart::IStatBox> {
    auto box = std::make_unique<XStatBoxDlg>();
    // On failure the box is destroyed on return and the caller gets null.
    if (!box->CreateFor(block->GetHwnd())) return nullptr;
    return box;
  };
}

std::unique_ptr<kit::SHostWnd> CreateMainChartWnd(win::HWND parent, int x, int y, int cx, int cy) {
  auto wnd = std::make_unique<SChartWnd>();
  if (!wnd->Create(parent, win::WS_CHILD | win::WS_VISIBLE | win::WS_CLIPSIBLINGS | win::WS_CLIPCHILDREN, 0, x, y,
                   cx, cy))
    return nullptr;
  // No layout host sends WM_INITDIALOG on this path, so it is sent here, before the caller
  // receives the window.
  wnd->SendMessageToSelf(win::WM_INITDIALOG, 0, 0);
  return wnd;
}

// True tells only that the window has a matching type, not that the id was found: the result of
// the lookup is passed on as it comes.
bool ShowInstrument(kit::SHostWnd* window, int goodsId) {
  IGoods* goods = CGoodsManagerNew::GetInstance().GetGoods(goodsId, 0);
  if (auto* main = dynamic_cast<SChartWnd*>(window)) {
    main->SetGoods(goods);
    return true;
  }
  if (auto* small = dynamic_cast<XChartWnd*>(window)) {
    small->SetGoods(goods);
    return true;
  }
  return false;
}

bool SetPeriod(kit::SHostWnd* window, int period) {
  // Only the main chart window is accepted; the XChartWnd branch of ShowInstrument has no
  // counterpart here.
  auto* main = dynamic_cast<SChartWnd*>(window);
  if (!main) return false;
  main->SetPeriod(period);
  return true;
}

}  // namespace chartwnd
