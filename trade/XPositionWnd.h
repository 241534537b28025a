// The open-position pane ("XPositionWnd", layout "LAYOUT:XML_XPOSITION"): the positions of the
// position store, filtered by symbol and direction, their current prices following the quotes
// of every held code, profit as the last hold-list reply gave it (the main window reloads it).
// A row's edit button opens the position edit dialog, its close button asks the main window to
// close the position after the trader confirms (3120, lParam 1); close-all closes every listed
// position that can be traded now (3120, lParam 0 each) and then posts 3038. A row's menu
// ("SMenu:positionlist") edits (100) or closes (101) a position that can be traded now.
// See HoldingsListPane.h for threads, ownership and messages.
#pragma once

#include <set>

#include "trade/CPositionDataMgr.h"
#include "trade/HoldingsListPane.h"

class XPositionWnd : public THoldingsListPane<PositionHoldModelV2> {
 public:
  XPositionWnd();
  // The codes whose quotes the pane follows.
  const std::set<std::string>& SubscribedCodes() const { return subscribed_; }
  // After a pump that brought quotes: draws again the rows whose current price changed.
  void RefreshPrices();

 protected:
  std::vector<RowPtr> StoreRows(const std::string& symbol, int direction) const override;
  std::vector<std::string> StoreSymbolNames() const override;
  std::shared_ptr<TRowsAdapter<PositionHoldModelV2>> MakeBodyAdapter() override;
  void OnReloaded() override;
  void OnEditButton(int64_t orderId) override;
  void OnCloseButton(int64_t orderId) override;
  void OnCloseAll() override;
  void OnDoubleClick(int64_t orderId) override;
  bool OnOwnMessage(win::UINT msg, win::WPARAM wp) override;
  void OnRowMenu(int64_t orderId, kit::CPoint screenPt) override;

 private:
  void EditPosition(int64_t orderId, const std::wstring& successTitle);
  std::set<std::string> subscribed_;
};

// A position can be traded now when the catalogue knows its code and its market is open.
bool IsTradableNow(const PositionHoldModelV2& position);
