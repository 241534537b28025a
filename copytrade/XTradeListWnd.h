// The positions that one copy order opened for the trader ("LAYOUT:XML_TRADE_LIST_WND"), each
// with its open price, its floating profit and a close button "bt_clear". Close asks first in a
// message box whose price line follows the live quote, then closes through the API client. A
// refused close is told and its button is enabled again, as after a cancelled confirmation; a
// close whose reply was lost is told as unconfirmed and the holdings are reloaded to show what
// became of it. The rows are the position store's records; the pop-up does not follow quotes.
//
// The copy-order list and the trader detail each own one as a member: created hidden as an owned
// tool pop-up 520 wide, placed beside a card, given the order and reloaded; it hides itself when
// it loses the focus. User-interface thread only; the close reply is dropped once the pop-up is
// gone. Posts 3038 to the main window and broadcasts 3203 (and 4081 for a voucher's small win)
// after a close.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/ReplyModels.h"
#include "net/WeakFlag.h"
#include "platform/kit/SHostWnd.h"

class XMsgBox;
class XResponse;

class XTradeListWnd : public kit::SHostWnd {
 public:
  using Row = std::shared_ptr<PositionHoldModelV2>;

  XTradeListWnd();
  ~XTradeListWnd() override;

  // The hidden pop-up owned by owner, initialised; false when it cannot be made.
  bool CreatePopup(win::HWND owner);
  // The copy order whose positions to list: the instrument (name or code) and the order's id.
  void SetCopyOrder(const std::string& symbol, int64_t copyOrderId);
  // Takes the store's positions of that order again.
  void Reload();
  // Shows the rows; the pop-up's height follows their number (5 at most in view).
  void SetItems(const std::vector<Row>& rows);
  int GetCount() const { return static_cast<int>(rows_.size()); }

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;

 private:
  class RowAdapter;
  void OnInitDialog();
  void OnCloseClick(kit::SWindow* button);
  void ClosePosition(int64_t orderId);
  void OnCloseReply(const XResponse& reply, const std::string& profit, int64_t orderId, const std::string& code,
                    bool voucher);

  std::vector<Row> rows_;
  std::shared_ptr<RowAdapter> adapter_;
  XMsgBox* confirm_ = nullptr;  // the close confirmation while it is open
  std::set<int64_t> checking_;  // closes whose reply was lost, until the holdings are read again
  nbase::WeakFlagPtr flag_;
  std::string symbol_;
  int64_t copyOrderId_ = 0;
};
