#include "trade/XCreatOderDlg.h"

#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "base/UserDataMgr.h"
#include "net/CUATracker.h"
#include "platform/kit/SWindow.h"
#include "platform/kit/Text.h"
#include "platform/win/Message.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/GoodsFieldId.h"
#include "quote/IGoods.h"
#include "quote/QuotePump.h"
#include "trade/HoldingsUi.h"
#include "trade/OrderForm.h"
#include "trade/OrderTexts.h"

XCreatOderDlg::XCreatOderDlg(std::wstring caption, std::string contract, std::string price, OrderSide side,
                             std::string amount, bool market, bool quick)
    : SHostDialog("LAYOUT:XML_ODER_CREATE_DLG"),
      caption_(std::move(caption)),
      contract_(std::move(contract)),
      price_(std::move(price)),
      side_(side),
      amount_(std::move(amount)),
      market_(market),
      quick_(quick) {
  OnCommand("lb_ok", [this] { OnOk(); });
}

bool XCreatOderDlg::ProcessWindowMessage(win::HWND, win::UINT msg, win::WPARAM, win::LPARAM, win::LRESULT& result) {
  if (msg == win::WM_INITDIALOG) {
    OnInitDialog();
    return false;
  }
  if (msg == WM_ORDER_QUOTE_CHANGED) {
    ShowPrice();
    result = 0;
    return true;
  }
  if (msg == WM_RISE_FALL_COLOR_CHANGED) {
    ApplyDirectionColour();
    return false;
  }
  if (msg == win::WM_DESTROY && HoldingsShell::Get().registerWindow) HoldingsShell::Get().registerWindow(GetHwnd(), false);
  return false;
}

void XCreatOderDlg::ApplyDirectionColour() {
  if (kit::SWindow* direction = FindChildByName("direction"))
    direction->SetAttribute("colorText", side_ == OrderSide::kBuy ? order_text::UpColour() : order_text::DownColour());
}

void XCreatOderDlg::OnInitDialog() {
  // Registered for the broadcasts: a change of the up and down colours recolours the direction.
  if (HoldingsShell::Get().registerWindow) HoldingsShell::Get().registerWindow(GetHwnd(), true);
  const bool buy = side_ == OrderSide::kBuy;
  if (kit::SWindow* caption = FindChildByName("msgCaption")) caption->SetWindowText(order_text::Tr(caption_));
  if (kit::SWindow* contract = FindChildByName("text_content")) contract->SetWindowText(kit::Utf8ToW(contract_));
  if (kit::SWindow* direction = FindChildByName("direction")) direction->SetWindowText(order_text::Tr(buy ? L"3_4" : L"3_5"));
  ApplyDirectionColour();
  if (kit::SWindow* amount = FindChildByName("creat_amount")) amount->SetWindowText(L"-$" + kit::Utf8ToW(amount_));
  if (kit::SWindow* offset = FindChildByName("float_offset")) {
    offset->SetVisible(!offset_.empty(), true);
    if (kit::SWindow* text = offset->FindChildByName("offset_content"))
      text->SetWindowText(L"±" + kit::Utf8ToW(offset_) + order_text::Tr(L"3_13"));
  }
  if (market_) {
    IGoods* goods = CGoodsManagerNew::GetInstance().FindGoodsA(contract_);
    if (!goods) return;
    quoteFlag_ = std::make_shared<nbase::WeakFlag>();
    win::HWND hwnd = GetHwnd();
    SubscribeGoods(goods, quoteFlag_, [hwnd](IGoods*) { win::PostMessage(hwnd, WM_ORDER_QUOTE_CHANGED, 0, 0); });
  }
  ShowPrice();
}

void XCreatOderDlg::ShowPrice() {
  kit::SWindow* line = FindChildByName("creat_price");
  if (!line) return;
  std::wstring price = kit::Utf8ToW(price_);
  if (market_) {
    IGoods* goods = CGoodsManagerNew::GetInstance().FindGoodsA(contract_);
    if (!goods) return;
    // The price the order opens at: the ask for a buy, the bid for a sell (a quick order's buy
    // is shown at the bid, as quick trade prices it).
    const bool ask = side_ == OrderSide::kBuy && !quick_;
    const std::u16string text = goods->GetText(ask ? GoodsFieldId::kAsk : GoodsFieldId::kBid);
    price.assign(text.begin(), text.end());
  }
  line->SetWindowText(order_text::Format(L"3_54", {price}));
}

void XCreatOderDlg::OnOk() {
  if (kit::SWindow* select = FindChildByName("select")) {
    const std::string ext = select->IsChecked() ? "1" : "0";
    CUATracker::GetInstance().Track(quick_ ? "19_6_3" : (market_ ? "2_11_3" : "2_11_8"), ext.c_str());
    // Checked means: do not ask again.
    CUserDataMgr::GetInstance().SetUserValue(quick_ ? "quick_creat_oder" : "creat_oder",
                                             select->IsChecked() ? "0" : "1");
    AppServices::BroadcastMessage(WM_ORDER_CONFIRM_CHANGED, 0, 0);
  }
  EndDialog(1);
}

int RunOrderConfirmation(const Json::Value& summary, bool quick, win::HWND owner) {
  if (!summary.isObject()) return 0;
  auto text = [&](const char* key) {
    const Json::Value& v = summary[key];
    return v.isString() ? v.asString() : (v.isNumeric() ? v.asString() : std::string());
  };
  const OrderSide side = summary["direction"].isIntegral() && summary["direction"].asInt() == 2 ? OrderSide::kSell
                                                                                                 : OrderSide::kBuy;
  XCreatOderDlg dlg(L"3_169", text("contract"), text("creatPrice"), side, text("amount"),
                    summary.get("IsMarket", true).asBool(), quick);
  const std::string offset = text("offset");
  if (!offset.empty() && offset != "0") dlg.SetOffset(offset);
  return static_cast<int>(dlg.DoModal(owner));
}
