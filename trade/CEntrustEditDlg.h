// The pending-order edit dialog ("LAYOUT:XML_ENTRUST_EDIT"): one pending order's direction,
// volume option, volume, limit price and offset, stop loss and take profit, with the money the
// changed order ties up, its fee, the profit per point and the price range it fills in. The
// stops are InputPanels measured from the limit price and checked against the volume option's
// limits. OK stays disabled while a shown stop is out of range, while the order or its product
// is unknown and while a change is under way.
//
// The change goes out once through CHoldingUpdater; a refusal shows the broker's text and keeps
// the trader's values, a lost reply is checked against the reloaded pending orders.
//
// Ends with 1 after a change, 2 otherwise. Messages: 1127 (load, posted to itself), quote changes
// posted to itself, timer 1 (payment texts every 2 s). Posts 3037 after a change.
// User-interface thread only.
#pragma once

#include <memory>
#include <string>

#include "base/ReplyModels.h"
#include "trade/CHoldingEditDlg.h"
#include "trade/InputPanel.h"

class IGoods;

class CEntrustEditDlg : public CHoldingEditDlg {
 public:
  CEntrustEditDlg();
  ~CEntrustEditDlg() override;

  // Takes the order from the pending-order store; an id it does not hold leaves none.
  void SetOrder(int64_t orderId);
  int32_t Volume() const { return volume_; }

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;

 private:
  void OnInit();
  void LoadOrder();
  // The volume options, each with its margin at the price in the price field.
  void FillTypes();
  void ApplySpec(int index, bool resetVolume);
  void OnVolumeEdited();
  // An emptied volume is one unit; the edit shows it once the trader leaves it.
  void ShowBlankVolume();
  void OnVolumePreset(int index);
  void Refresh() override;
  void UpdatePayment();
  void UpdatePriceTips();
  void OnSubmit() override;
  void OnEditEnd(const EditResult& r) override;
  bool IsBuy() const;
  std::string LimitPriceText() const;

  std::shared_ptr<EntrustHoldModel> order_;
  IGoods* goods_ = nullptr;
  TradeSymbol symbol_;
  TradeProduct product_;
  TradeProductSpec spec_;
  bool hasSpec_ = false;
  int specIndex_ = -1;
  bool fillingTypes_ = false;
  int32_t volume_ = 1;
  InputPanel stopLoss_, takeProfit_;
};

// Runs the dialog modally over the main window for the pending order; 1 when it was changed.
int RunEntrustEdit(int64_t orderId);
