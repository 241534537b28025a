#include "trade/XCopyTradeDlg.h"

#include "platform/kit/SWindow.h"
#include "trade/OrderTexts.h"

XCopyTradeDlg::XCopyTradeDlg() : XTradeDlg("LAYOUT:XML_COPY_TRADE_WND") {
  copyMode_ = true;
  form_.SetUsage(OrderUsage::CopyDialog());
}

void XCopyTradeDlg::SetCopyInfo(uint64_t copyOrderId, OrderSide side) {
  copyOrderId_ = copyOrderId;
  side_ = side;
}

void XCopyTradeDlg::OnInitDialog() {
  form_.SetCopyOrder(copyOrderId_);
  XTradeDlg::OnInitDialog();
  if (kit::SWindow* copy = FindChildByName("wnd_pub_copy")) copy->SetVisible(false, true);
}

void XCopyTradeDlg::ApplyStyle() {
  form_.ApplyDirectionSkins();
  const bool reversed = order_text::ColoursReversed();
  for (OrderSide side : {OrderSide::kSell, OrderSide::kBuy}) {
    kit::SWindow* radio = FindChildByName(side == OrderSide::kSell ? "rd_mkt_sell" : "rd_mkt_buy");
    if (!radio) continue;
    radio->SetVisible(side == side_, true);
    const bool sellSkin = (side == OrderSide::kSell) != reversed;
    radio->SetAttribute("skin", sellSkin ? "skin_btn_copy_sell" : "skin_btn_copy_buy");
  }
}
