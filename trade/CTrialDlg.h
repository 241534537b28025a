// The guided trial order ("LAYOUT:XML_TRIAL_DLG"): one market order of a fixed volume paid by a
// registration voucher, with the stop-loss and take-profit the volume option fixes for it. The
// order goes through the order sender like every other (price, then the voucher order, sent
// once, on the API client's workers); the dialog ends with 1 once it executed.
//
// Run modally by the main window (3108) and the order panel's trial entries, after SetRegVoucher
// and SetProduct. User-interface thread only.
#pragma once

#include <memory>

#include "base/ReplyModels.h"
#include "base/UserDataModels.h"
#include "net/WeakFlag.h"
#include "platform/kit/SHostDialog.h"
#include "trade/COrderSender.h"

class IGoods;

class CTrialDlg : public kit::SHostDialog {
 public:
  CTrialDlg();
  ~CTrialDlg() override;

  void SetRegVoucher(const RegVoucherModel& voucher) { voucher_ = voucher; }
  void SetProduct(const TradeProduct& product) { product_ = product; }
  bool Busy() const { return sender_->Busy(); }

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;

 private:
  void OnInitDialog();
  void SetInstrument(IGoods* goods);
  void Recalculate();
  void UpdatePricesAndRisk();
  void OnSide(OrderSide side);
  void Submit();
  void Show(const char* name, const std::wstring& text);

  RegVoucherModel voucher_;
  TradeProduct product_;
  TradeProductSpec spec_;
  TradeSymbol symbol_;
  IGoods* goods_ = nullptr;
  OrderSide side_ = OrderSide::kBuy;
  int32_t volume_ = 0;
  std::string stopLoss_, takeProfit_;
  std::shared_ptr<COrderSender> sender_;
  nbase::WeakFlagPtr alive_ = std::make_shared<nbase::WeakFlag>();
  nbase::WeakFlagPtr quoteFlag_;
};
