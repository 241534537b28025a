// The payment-channel dialog ("LAYOUT:XML_PAY_CHANNEL"): the package to pay (amount, currency) and
// the channels the server offers for it ("/api/recharge/type/list": "payName", "prompt",
// "methodId"), two at first and all after "bt_load_more". "bt_ok" (id 1) asks "/api/recharge/pay"
// for the chosen channel and then hands the trader to the payment page (3142 to the main window),
// or explains why the payment cannot go ahead (the account document first: 4074; the help page:
// 3169; a page of the server's own).
//
// Ends with 8 when it handed the trader over or the offer has ended ("80043"), with 1 when the
// channels could not be loaded; otherwise it stays until the trader closes it. Requests run on
// the workers: the dialog stays responsive, and one payment is asked at a time. A payment request
// whose reply was lost is told as unconfirmed (a payment page may have been opened for it), and
// the next "bt_ok" asks the trader before starting another.
//
// User-interface thread only; made and run modally by the main window (3173) or the wallet.
#pragma once

#include <json/value.h>

#include <memory>
#include <string>

#include "ctrls/XDlg.h"
#include "net/WeakFlag.h"

namespace popup_ui {
class RowsAdapter;
}
class XResponse;

class XPayDlg : public XDlg {
 public:
  // channels: the array of channels or null; package: "amount", "currency" (default "USD"),
  // "packageId", "rechargeSource".
  XPayDlg(const Json::Value& channels, const Json::Value& package);
  ~XPayDlg() override;

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;

  int ChannelCount() const { return channels_.isArray() ? static_cast<int>(channels_.size()) : 0; }
  bool Paying() const { return paying_; }

 private:
  void OnInitDialog();
  void OnChannelReply(const XResponse& reply);
  void RefreshView();
  void OnShowAll();
  void OnPay();
  void OnPayReply(const XResponse& reply);
  // Ends the dialog and opens the payment page (or in-app page) the reply names.
  void HandOver(const std::string& url);
  // The account-document step of the deposit page, over the dialog.
  void OpenDocumentStep(const std::string& url);

  Json::Value channels_;
  std::string amount_;
  std::string currency_;
  std::string packageId_;
  std::string rechargeSource_;
  bool expanded_ = false;
  bool paying_ = false;
  bool unconfirmedPay_ = false;  // the last request's reply was lost: a payment page may be open
  nbase::WeakFlagPtr weak_;
  nbase::WeakFlagPtr payFlag_;
  std::shared_ptr<popup_ui::RowsAdapter> rows_;
};
