// The pending-order pane ("XEntrustWnd", layout "LAYOUT:XML_ENTRUST"): the orders of the
// pending-order store, filtered by symbol and direction, with the stop prices the store
// computed. A row's edit button opens the pending-order edit dialog; its delete button, after
// the trader confirms, sends "/api/trade/entrust/delete"; cancel-all does so for every listed
// order and posts 3037. A row's menu ("SMenu:entrustlist") edits (100) or deletes (101) it. A delete whose reply was lost is an unknown outcome: the pane asks the
// main window to reload the pending orders (3034) and tells the trader what the reloaded store
// shows (gone: cancelled; still there: not cancelled), never a plain failure.
// See HoldingsListPane.h for threads, ownership and messages.
#pragma once

#include <map>

#include "trade/CEntrustDataMgr.h"
#include "trade/HoldingsListPane.h"

class XResponse;

class XEntrustWnd : public THoldingsListPane<EntrustHoldModel> {
 public:
  XEntrustWnd();
  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
  // Deletes whose reply was lost, waiting for the reloaded store.
  size_t UnknownOutcomes() const { return unknown_.size(); }

 protected:
  std::vector<RowPtr> StoreRows(const std::string& symbol, int direction) const override;
  std::vector<std::string> StoreSymbolNames() const override;
  std::shared_ptr<TRowsAdapter<EntrustHoldModel>> MakeBodyAdapter() override;
  void OnEditButton(int64_t orderId) override;
  void OnCloseButton(int64_t orderId) override;
  void OnCloseAll() override;
  void OnDoubleClick(int64_t orderId) override;
  bool OnOwnMessage(win::UINT msg, win::WPARAM wp) override;
  void OnRowMenu(int64_t orderId, kit::CPoint screenPt) override;

 private:
  void EditOrder(int64_t orderId);
  void DeleteOrder(int64_t orderId, bool report);
  void OnDeleteReply(const EntrustPtr& order, bool report, const XResponse& reply);
  void CheckUnknownOutcomes();
  std::map<int64_t, EntrustPtr> unknown_;
};
