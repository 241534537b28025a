#include "quicktrade/XQuickTradeWnd.h"

#include "base/AppMessages.h"
#include "chart/BlockKLine.h"
#include "chartwnd/SBlockHost.h"
#include "platform/kit/Text.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/IGoods.h"

XQuickTradeWnd::XQuickTradeWnd(IGoods* first) : SHostWnd("LAYOUT:XML_QUICK_TRADE"), goods_(first) {}

bool XQuickTradeWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                          win::LRESULT& result) {
  switch (msg) {
    case win::WM_INITDIALOG:
      ShowGoods();
      result = 0;
      return true;
    case WM_SELECT_SYMBOL:
      SetGoods(CGoodsManagerNew::GetInstance().GetGoods(static_cast<int32_t>(wp), 0));
      result = 0;
      return true;
    default:
      return SHostWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
  }
}

void XQuickTradeWnd::SetGoods(IGoods* goods) {
  if (!goods || goods == goods_) return;
  goods_ = goods;
  ShowGoods();
}

void XQuickTradeWnd::ShowGoods() {
  if (!goods_) return;
  if (kit::SWindow* code = FindChildByName("x_kline_code")) code->SetWindowText(kit::Utf8ToW(goods_->GetName()));
  if (kit::SWindow* name = FindChildByName("lb_webName")) name->SetWindowText(kit::Utf8ToW(goods_->GetWebName()));
  if (auto* host = FindChildByName2<SBlockHost>("xQuickChartWnd"))
    if (chart::CBlockKLine* block = host->GetBlock()) block->SetGoods(goods_->GetId());
}

win::HWND XQuickTradeWnd::GetChartHwnd() {
  auto* host = FindChildByName2<SBlockHost>("xQuickChartWnd");
  chart::CBlockKLine* block = host ? host->GetBlock() : nullptr;
  return block ? block->GetHwnd() : nullptr;
}
