// The copy-order dialog ("LAYOUT:XML_COPY_TRADE_WND"): the order dialog fixed to the direction of
// another trader's order, placing a market order that carries that order's id (a 64-bit number,
// sent whole). Run by the copy-trading list and the main window's copy link; ends with 1 after a
// placed copy.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "trade/XTradeDlg.h"

class XCopyTradeDlg : public XTradeDlg {
 public:
  XCopyTradeDlg();
  // The copied order and its direction; after SetProduct, whose side it replaces.
  void SetCopyInfo(uint64_t copyOrderId, OrderSide side);

 protected:
  void OnInitDialog() override;
  // Only the copied order's direction is shown, in the copy skins of its side.
  void ApplyStyle() override;

 private:
  uint64_t copyOrderId_ = 0;
};
