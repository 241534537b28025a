#include "trade/XTradeDlg.h"

#include "base/AppMessages.h"
#include "net/CUATracker.h"
#include "platform/kit/Events.h"
#include "platform/kit/controls/SComboBox.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/IGoods.h"
#include "trade/OrderReference.h"

XTradeDlg::XTradeDlg(std::string layout) : SHostDialog(std::move(layout)), form_(*this) {
  form_.SetSubmitEvents("2_6_28", "2_7_28");
  form_.SetOnPlaced([this](const OrderResult& r) {
    if (r.Executed() && IsInModalLoop()) EndDialog(1);
  });
}

XTradeDlg::~XTradeDlg() = default;

void XTradeDlg::SetProduct(const std::string& code, OrderSide side) {
  code_ = code;
  side_ = side;
}

bool XTradeDlg::ProcessWindowMessage(win::HWND, win::UINT msg, win::WPARAM, win::LPARAM, win::LRESULT& result) {
  if (msg == win::WM_INITDIALOG) {
    OnInitDialog();
    return false;
  }
  if (msg == WM_ORDER_QUOTE_CHANGED || msg == WM_HOLDINGS_UPDATED) {
    form_.Refresh();
    result = 0;
    return true;
  }
  return false;
}

void XTradeDlg::OnInitDialog() {
  form_.Bind();
  form_.SetSide(side_);
  OnEvent(kit::EVT_CB_SELCHANGE, "cb_symbol", [this](kit::EventArgs* e) {
    OnSymbolChanged(static_cast<kit::EventCBSelChange*>(e)->nCurSel);
    return true;
  });
  if (codes_.empty())
    for (const TradeSymbol& s : order_ref::GetTradeSymbols()) codes_.push_back(s.code);
  if (code_.empty() && !codes_.empty()) code_ = codes_.front();
  IGoods* goods = CGoodsManagerNew::GetInstance().FindGoodsA(code_);
  if (auto* symbols = FindChildByName2<kit::SComboBox>("cb_symbol")) {
    symbols->ResetContent();
    for (const std::string& code : codes_) {
      IGoods* g = CGoodsManagerNew::GetInstance().FindGoodsA(code);
      if (!g) continue;
      const std::u16string name = g->GetNameText();
      const int index = symbols->AddString(std::wstring(name.begin(), name.end()), g->GetId());
      if (g == goods) symbols->SetCurSel(index);
    }
  }
  // An instrument the catalogue does not know leaves the form empty until one is picked.
  form_.SetGoods(goods);
  CUATracker::GetInstance().Track("2_6_3", "");
}

void XTradeDlg::OnSymbolChanged(int index) {
  auto* symbols = FindChildByName2<kit::SComboBox>("cb_symbol");
  if (!symbols || index < 0) return;
  form_.SetGoods(CGoodsManagerNew::GetInstance().GetGoods(static_cast<int32_t>(symbols->GetItemData(index)), 0));
}
