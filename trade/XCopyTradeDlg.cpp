#include "trade/XCopyTradeDlg.h"

#include "platform/kit/SWindow.h"

XCopyTradeDlg::XCopyTradeDlg() : XTradeDlg("LAYOUT:XML_COPY_TRADE_WND") { form_.SetSubmitEvents("11_8_20", "11_8_20"); }

void XCopyTradeDlg::SetCopyInfo(uint64_t copyOrderId, OrderSide side) {
  copyOrderId_ = copyOrderId;
  side_ = side;
}

void XCopyTradeDlg::OnInitDialog() {
  form_.SetCopyOrder(copyOrderId_);
  XTradeDlg::OnInitDialog();
  // Only the copied order's direction can be chosen.
  if (kit::SWindow* sell = FindChildByName("rd_mkt_sell")) sell->SetVisible(side_ == OrderSide::kSell, true);
  if (kit::SWindow* buy = FindChildByName("rd_mkt_buy")) buy->SetVisible(side_ == OrderSide::kBuy, true);
  if (kit::SWindow* copy = FindChildByName("wnd_pub_copy")) copy->SetVisible(false, true);
}
