#include "trade/XOrderWnd.h"

#include "base/AppMessages.h"
#include "net/CUATracker.h"
#include "platform/kit/Events.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/win/Window.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/IGoods.h"
#include "trade/OrderReference.h"

XOrderWnd::XOrderWnd() : SHostWnd("LAYOUT:XML_DLG_ORDER_WND"), form_(*this) {}

XOrderWnd::~XOrderWnd() = default;

win::HWND XOrderWnd::CreateChild(win::HWND parent) {
  win::HWND hwnd = Create(parent, win::WS_CHILD | win::WS_CLIPSIBLINGS | win::WS_CLIPCHILDREN);
  if (hwnd) SendMessageToSelf(win::WM_INITDIALOG);
  return hwnd;
}

bool XOrderWnd::ProcessWindowMessage(win::HWND, win::UINT msg, win::WPARAM wp, win::LPARAM, win::LRESULT& result) {
  switch (msg) {
    case win::WM_INITDIALOG:
      OnInitDialog();
      return false;
    case WM_ORDER_QUOTE_CHANGED:
    case WM_HOLDINGS_UPDATED:
      form_.Refresh();
      result = 0;
      return true;
    case WM_SELECT_SYMBOL: {
      IGoods* goods = CGoodsManagerNew::GetInstance().GetGoods(static_cast<int32_t>(wp), 0);
      if (goods && goods != form_.Goods()) SetProduct(goods);
      result = 0;
      return true;
    }
    case WM_LOAD_PRODUCT_DATA:
      RebuildSymbolList();
      result = 0;
      return true;
    default:
      return false;
  }
}

void XOrderWnd::OnInitDialog() {
  form_.Bind();
  OnEvent(kit::EVT_CB_SELCHANGE, "cb_symbol", [this](kit::EventArgs* e) {
    OnSymbolChanged(static_cast<kit::EventCBSelChange*>(e)->nCurSel);
    return true;
  });
}

bool XOrderWnd::SetProduct(IGoods* goods) {
  if (!form_.SetGoods(goods)) return false;
  SelectEntry(goods);
  return true;
}

void XOrderWnd::SelectEntry(IGoods* goods) {
  auto* symbols = FindChildByName2<kit::SComboBox>("cb_symbol");
  if (!symbols) return;
  int index = -1;
  for (int i = 0; goods && i < symbols->GetCount(); ++i)
    if (symbols->GetItemData(i) == goods->GetId()) index = i;
  symbols->SetCurSel(index);
}

void XOrderWnd::RebuildSymbolList() {
  auto* symbols = FindChildByName2<kit::SComboBox>("cb_symbol");
  if (!symbols) return;
  std::vector<IGoods*> found;
  for (const TradeSymbol& s : order_ref::GetTradeSymbols())
    if (IGoods* g = CGoodsManagerNew::GetInstance().FindGoodsA(s.code)) found.push_back(g);
  symbols->ResetContent();
  for (IGoods* g : found) {
    const std::u16string name = g->GetNameText();
    symbols->AddString(std::wstring(name.begin(), name.end()), g->GetId());
  }
  // Only the first product data after the panel was made picks an instrument; later ones keep it.
  if (!symbolsFilled_ && !found.empty() && !form_.Goods()) {
    symbolsFilled_ = true;
    for (IGoods* g : found)
      if (SetProduct(g)) return;
  }
  SelectEntry(form_.Goods());
}

void XOrderWnd::OnSymbolChanged(int index) {
  CUATracker::GetInstance().Track("2_1_4", "");
  auto* symbols = FindChildByName2<kit::SComboBox>("cb_symbol");
  if (!symbols || index < 0) return;
  IGoods* goods = CGoodsManagerNew::GetInstance().GetGoods(static_cast<int32_t>(symbols->GetItemData(index)), 0);
  if (goods && goods != form_.Goods()) SetProduct(goods);
}
