// The position edit dialog ("LAYOUT:XML_POSITION_EDIT"): the stop loss of one open position,
// set as a distance from the open price, from the current market price or as a trailing
// distance, its take profit, and whether it is held overnight; it can also hand the position to
// the main window to be closed. Each level is entered as points, price or amount in an
// InputPanel and checked against the position's limits; OK stays disabled while a shown level
// is out of range, while nothing is loaded (an instrument the catalogue lacks) and while a
// change is under way.
//
// The change goes out once through CHoldingUpdater. A refusal shows the broker's text and keeps
// the trader's values; a reply that was lost is checked against the reloaded positions: changed
// ends the dialog as a success, not changed or unknown keeps it open with a notice.
//
// Ends with 1 after a change, 2 otherwise (Cancel, closing, a confirmed close of the position).
// Messages: 1126 (load, posted to itself), 3035 (the store's broadcast, when the shell
// registered the dialog), quote changes posted to itself. Posts 3038 after a change; sends 3120.
// User-interface thread only.
#pragma once

#include <memory>
#include <string>

#include "base/ReplyModels.h"
#include "trade/CHoldingEditDlg.h"
#include "trade/InputPanel.h"

class IGoods;

class CPositionEditDlg : public CHoldingEditDlg {
 public:
  CPositionEditDlg();
  ~CPositionEditDlg() override;

  void SetPosition(std::shared_ptr<PositionHoldModelV2> position) { position_ = std::move(position); }
  // The broker's message after a change; empty otherwise.
  const std::wstring& GetResultText() const { return resultText_; }

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;

 private:
  void OnInit();
  void LoadPosition();
  void Refresh() override;
  void UpdateSections();
  bool CalcFromMarket(order_ref::Stop& stop);
  std::string LivePriceText() const;
  order_ref::StopBasis Basis(bool stopLoss, const std::string& basePrice) const;
  void OnSubmit() override;
  void OnEditEnd(const EditResult& r) override;
  void OnClosePosition();

  std::shared_ptr<PositionHoldModelV2> position_;
  IGoods* goods_ = nullptr;
  TradeSymbol symbol_;
  bool loaded_ = false;
  InputPanel byOpen_, byMarket_, trailing_, takeProfit_;
  std::wstring resultText_;
};

// Runs the dialog modally over the main window for the held position; 1 when it was changed.
int RunPositionEdit(int64_t orderId);
