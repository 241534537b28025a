// The guided trial order ("LAYOUT:XML_TRIAL_DLG"): one market order of a fixed volume paid by a
// registration voucher, with the stop-loss and take-profit the volume option fixes for it, beside
// the instrument's chart (OrderChart) and the share of buyers and sellers. Four guide steps
// (symbol, direction, volume, submit) lead a new trader through it once; the setting
// "trial_step" remembers that they were seen. The order goes through the order sender like
// every other (price, then the voucher order, sent once, on the API client's workers); the
// dialog ends with 1 once it executed.
//
// Run modally by the main window (3108, through RunTrialTrade) and the order panel's trial
// entries, after SetRegVoucher and SetProduct. Messages: 3025 (its quote subscription), 3111
// (wParam a guide step), 1040 (direction colours), a move keeps the guides beside their targets.
// User-interface thread only.
#pragma once

#include <memory>

#include "base/ReplyModels.h"
#include "base/UserDataModels.h"
#include "net/WeakFlag.h"
#include "platform/kit/SHostDialog.h"
#include "trade/COrderSender.h"
#include "trade/OrderChart.h"

class IGoods;

// Posted by the trial dialog to itself: wParam the guide step to show.
inline constexpr win::UINT WM_TRIAL_GUIDE_STEP = 3111;

class CTrialDlg : public kit::SHostDialog {
 public:
  CTrialDlg();
  ~CTrialDlg() override;

  void SetRegVoucher(const RegVoucherModel& voucher) { voucher_ = voucher; }
  void SetProduct(const TradeProduct& product) { product_ = product; }
  bool Busy() const { return sender_->Busy(); }
  IGoods* Goods() const { return goods_; }
  OrderChart& Chart() { return chart_; }
  int GuideStep() const { return guideStep_; }

  // Switches to an instrument as the instrument box does (null or the current one: nothing).
  void SetInstrument(IGoods* goods);
  // Shows guide step 1 to 4 (other numbers are only stored).
  void ShowGuideStep(int step);

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;

 private:
  void OnInitDialog();
  void Recalculate();
  void UpdatePricesAndRisk();
  // The contract's margin and the total at the price the order fills at now.
  void ShowCosts();
  void UpdateDirectionSkins();
  void OnSide(OrderSide side);
  // The side's labels, share bar part and colours (a click on a side also records it).
  void ApplySide(OrderSide side);
  void OnSymbolButtonClick();
  void RepositionGuides();
  void Submit();
  void Show(const char* name, const std::wstring& text);

  RegVoucherModel voucher_;
  TradeProduct product_;
  TradeProductSpec spec_;
  TradeSymbol symbol_;
  IGoods* goods_ = nullptr;
  OrderSide side_ = OrderSide::kBuy;
  int32_t volume_ = 0;
  int guideStep_ = 0;
  std::string stopLoss_, takeProfit_;
  OrderChart chart_;
  std::shared_ptr<COrderSender> sender_;
  nbase::WeakFlagPtr alive_ = std::make_shared<nbase::WeakFlag>();
  nbase::WeakFlagPtr quoteFlag_;
};

// The main window's trial order (3108): the first trial voucher of the store, on the instrument
// of the id (the order panel's instrument product), modal over owner. False, and nothing shown,
// without a voucher or an instrument the catalogue knows.
bool RunTrialTrade(int32_t goodsId, win::HWND owner);
