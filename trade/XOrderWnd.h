// The order panel beside the charts ("LAYOUT:XML_DLG_ORDER_WND"): one instrument's order form
// (OrderForm) with the instrument list "cb_symbol" above it. The shell hosts it as a child window
// of the order pane and keeps it for the program's life.
//
// Messages: WM_INITDIALOG binds the form; 3025 (its own quote subscription) refreshes the prices;
// 3026 (holdings updated) refreshes the costs; 3027 (wParam an instrument id) and a choice in
// "cb_symbol" switch the instrument; 3033 (product data loaded) refills the instrument list and,
// the first time, shows its first instrument. Posts to the main window what OrderForm posts.
//
// User-interface thread only.
#pragma once

#include "platform/kit/SHostWnd.h"
#include "trade/OrderForm.h"

class IGoods;

class XOrderWnd : public kit::SHostWnd {
 public:
  XOrderWnd();
  ~XOrderWnd() override;

  // Creates the panel's window as a child of parent and initialises it.
  win::HWND CreateChild(win::HWND parent);
  // Shows the instrument; false (the panel keeps its own) for null or one that cannot be traded.
  bool SetProduct(IGoods* goods);
  // Refills "cb_symbol" from the trade symbols the catalogue knows.
  void RebuildSymbolList();
  OrderForm& Form() { return form_; }

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;

 private:
  void OnInitDialog();
  void OnSymbolChanged(int index);
  void SelectEntry(IGoods* goods);  // no entry for null or an instrument not listed

  OrderForm form_;
  bool symbolsFilled_ = false;
};
