#include "chartwnd/ChartWndApi.h"

#include "chartwnd/SBlockHost.h"
#include "chartwnd/SChartDateTime.h"
#include "chartwnd/SChartWnd.h"
#include "chartwnd/XChartWnd.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/controls/SRealWnd.h"
#include "quote/CGoodsManagerNew.h"

namespace chartwnd {

void RegisterChartWndClasses(const ClassRegistrar& registerClass) {
  registerClass("SChartWnd", [](kit::SRealWnd*) -> std::unique_ptr<kit::SHostWnd> { return std::make_unique<SChartWnd>(); });
  registerClass("XChartWnd", [](kit::SRealWnd* element) -> std::unique_ptr<kit::SHostWnd> {
    std::string layout;
    if (element) layout = element->GetParams().attribute("layout").as_string();
    return std::make_unique<XChartWnd>(layout);
  });
}

void RegisterChartControls() {
  kit::SObjectFactory& factory = kit::SApplication::Get().GetFactory();
  factory.RegisterWindowClass<SBlockHost>();
  factory.RegisterWindowClass<SChartDateTime>();
}

void InstallChartHooks() {}

std::unique_ptr<kit::SHostWnd> CreateMainChartWnd(win::HWND parent, int x, int y, int cx, int cy) {
  auto wnd = std::make_unique<SChartWnd>();
  if (!wnd->Create(parent, win::WS_CHILD | win::WS_VISIBLE | win::WS_CLIPSIBLINGS | win::WS_CLIPCHILDREN, 0, x, y,
                   cx, cy))
    return nullptr;
  wnd->SendMessageToSelf(win::WM_INITDIALOG, 0, 0);
  return wnd;
}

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
  auto* main = dynamic_cast<SChartWnd*>(window);
  if (!main) return false;
  main->SetPeriod(period);
  return true;
}

}  // namespace chartwnd
