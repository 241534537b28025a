// The modal order dialog ("LAYOUT:XML_TRADE_WND"): the order form for one instrument, opened by
// the main window (3138, 3139, 3153), the chart's order command or the wallet. It ends with 1
// after an order that executed (also one found in the holdings after its reply was lost) and
// with the kit's cancel result otherwise.
//
// User-interface thread only; constructed, set up and run by its opener.
#pragma once

#include <string>
#include <vector>

#include "platform/kit/SHostDialog.h"
#include "trade/OrderForm.h"

class XTradeDlg : public kit::SHostDialog {
 public:
  explicit XTradeDlg(std::string layout = "LAYOUT:XML_TRADE_WND");
  ~XTradeDlg() override;

  // The instrument (trade or shown code) and the side the dialog opens with. Before DoModal.
  void SetProduct(const std::string& code, OrderSide side);
  // Codes the instrument list offers; empty: every trade symbol.
  void SetCodeList(std::vector<std::string> codes) { codes_ = std::move(codes); }
  OrderForm& Form() { return form_; }

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;

 protected:
  virtual void OnInitDialog();

  OrderForm form_;
  std::string code_;
  OrderSide side_ = OrderSide::kSell;

 private:
  void OnSymbolChanged(int index);
  std::vector<std::string> codes_;
};
