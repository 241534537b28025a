// The order confirmation ("LAYOUT:XML_ODER_CREATE_DLG"): instrument, direction, cost, the price
// (live for a market order) and a pending order's offset, with a box that stops asking. It ends
// with 1 only through "lb_ok"; every other way of closing it is no confirmation.
//
// The main window runs it on 3208 (WM_SHOW_ORDER_NOTICE) through RunOrderConfirmation and answers
// the message with its result; the order windows go on only on 1.
//
// User-interface thread only.
#pragma once

#include <json/value.h>

#include <string>

#include "net/WeakFlag.h"
#include "platform/kit/SHostDialog.h"
#include "trade/COrderSender.h"

class XCreatOderDlg : public kit::SHostDialog {
 public:
  // price: a pending order's limit price (a market order shows the live one).
  XCreatOderDlg(std::wstring caption, std::string contract, std::string price, OrderSide side, std::string amount,
                bool market, bool quick);
  // Shown with "±" when not empty.
  void SetOffset(const std::string& offset) { offset_ = offset; }

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;

 private:
  void OnInitDialog();
  void ApplyDirectionColour();
  void ShowPrice();
  void OnOk();

  std::wstring caption_;
  std::string contract_;
  std::string price_;
  OrderSide side_;
  std::string amount_;
  bool market_;
  bool quick_;
  std::string offset_;
  nbase::WeakFlagPtr quoteFlag_;
};

// The summary of 3208 ({"contract", "amount", "creatPrice", "direction", "offset", "IsMarket"};
// direction 1 buy, 2 sell) shown in the confirmation; 1 when the trader confirmed.
int RunOrderConfirmation(const Json::Value& summary, bool quick, win::HWND owner = nullptr);
