// The payment-channel dialog ("LAYOUT:XML_PAY_CHANNEL"), in its least form: the package to pay
// (amount and currency) and the channels it may be paid through ("payName", "prompt"), those
// handed to it or, when none were, the server's list for the trader's currency. "bt_ok" hands
// the trader to the deposit page of the package (3126 to the main window with the package id)
// and ends the dialog with 8; the payment request itself is not made here.
//
// User-interface thread only; made and run modally by the main window (3173).
#pragma once

#include <json/value.h>

#include <memory>
#include <string>

#include "ctrls/XDlg.h"
#include "net/WeakFlag.h"

namespace popup_ui {
class RowsAdapter;
}

class XPayDlg : public XDlg {
 public:
  // channels: the array of channels or null; package: "amount", "currency" (default "USD"),
  // "packageId".
  XPayDlg(const Json::Value& channels, const Json::Value& package);
  ~XPayDlg() override;

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;

 private:
  void OnInitDialog();
  void ShowChannels();
  void OnPay();

  Json::Value channels_;
  std::string amount_;
  std::string currency_;
  std::string packageId_;
  nbase::WeakFlagPtr weak_;
  std::shared_ptr<popup_ui::RowsAdapter> rows_;
};
