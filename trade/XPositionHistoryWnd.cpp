/*
 * Fills a list of closed positions page by page and keeps it in step with the holdings. The base
 * pane does the paging and requests with the settings from the constructor, and calls back here to
 * parse a reply, build the request for newer records and fill each row. Beside that, openIds_
 * remembers which positions were held, and each holdings change is compared with it. An id that
 * has disappeared means the history has a new record, so the loaded pages are asked again.
 */
#include "trade/XPositionHistoryWnd.h"

#include <cstdlib>

#include "base/AppMessages.h"
#include "base/NumberUtil.h"
#include "platform/kit/controls/SItemPanel.h"
#include "trade/CPositionDataMgr.h"
#include "trade/HoldingTexts.h"
#include "trade/HoldingsUi.h"

using namespace holdings_ui;
using namespace holding_text;

// The settings are matched by position, so a value added or moved here must follow the order of
// the fields in Config.
XPositionHistoryWnd::XPositionHistoryWnd()
    : THistoryPane(Config{"LAYOUT:XML_XPOSITION_HISTORY",
                          "lv_his",
                          "/api/trade/positions/history/list",
                          "PositionHistoryHeader",
                          WM_POSITION_HISTORY_HEADER_CHANGED,
                          103,
                          "3_14_31",
                          "5_12_7",
                          {"productName", "typeName", "profitLoss", "createPrice", "closePrice", "createTime",
                           "closeTime", "stopLoss", "stopProfit", "deferred", "fee", "unitWeight", "orderNumber",
                           "productPrice", "amount", "orderId", "exx"}}) {}

bool XPositionHistoryWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                               win::LRESULT& result) {
  // Handled completely here; the sign-in and sign-out messages below only adjust openIds_ and
  // still go on to the base pane.
  if (msg == WM_POSITIONS_CHANGED) {
    OnPositionsChanged();
    result = 0;
    return true;
  }
  // The holdings a new sign-in starts from; signed out, there are none.
  if (msg == WM_LOGIN_CHANGED) openIds_ = HeldIds();
  // Without this, the holdings that vanish with a sign-out would look like closed positions at the
  // next change.
  if (msg == WM_LOGGED_OUT) openIds_.clear();
  return THistoryPane::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

std::set<int64_t> XPositionHistoryWnd::HeldIds() {
  std::vector<PositionPtr> held;
  CPositionDataMgr::Instance().GetPositions("", 0, held);
  std::set<int64_t> ids;
  for (const PositionPtr& p : held) ids.insert(p->orderId);
  return ids;
}

// Only departures count: from {7, 9} to {9, 12}, id 7 is missing and the pages are asked again,
// while from {7, 9} to {7, 9, 12} nothing is asked.
void XPositionHistoryWnd::OnPositionsChanged() {
  std::set<int64_t> now = HeldIds();
  bool left = false;
  for (int64_t id : openIds_) left |= now.count(id) == 0;
  // Stored whether or not anything left, so one departure triggers one refresh.
  openIds_ = std::move(now);
  if (left) RefreshLoadedPages();
}

void XPositionHistoryWnd::OnInitFilters() {
  // Gives the first holdings change something to compare with; from an empty set no departure
  // could be noticed.
  openIds_ = HeldIds();
  // The first page of the list as the filters stand.
  Restart(false);
}

Json::Value XPositionHistoryWnd::NewerParams(const PositionHistoryModel& newest) const {
  Json::Value params = FilterParams();
  params["startId"] = Json::Int64(newest.orderId);
  params["startType"] = 1;
  return params;
}

// On a reply that cannot be read, out keeps its former content.
bool XPositionHistoryWnd::ReadRecords(const std::string& dataText, std::vector<PositionHistoryModel>* out) const {
  PositionHistoryList list;
  if (!ReadModel(dataText, &list)) return false;
  *out = std::move(list.orders);
  return true;
}

void XPositionHistoryWnd::FillRow(const PositionHistoryModel& r, kit::SItemPanel* row) {
  // The column's cell and the symbol's text inside it share the column's name: the text is the
  // cell's child, so the copy mark after it stands beside the letters, not over them.
  SetChildText(row->FindChildByName("productName"), "productName", ProductNameText(r));
  if (kit::SWindow* profit = row->FindChildByName("profitLoss")) {
    double amount = 0;
    StringToDouble(r.profitLoss, &amount);
    // A voucher pays the loss of a voucher position: the trader lost nothing.
    const bool voucherLoss = r.isJuan == "1" && amount < 0.000001;
    // With a voucher, "-12.50" shows as $0 with the tip icon, while "3.20" shows as the usual
    // profit text.
    SetChildText(profit, "lb_text", voucherLoss ? L"$0" : ProfitLossText(r));
    SetChildVisible(profit, "img_tips", voucherLoss);
  }
  SetCopyMark(row, r.copyIsClose, r.isEntrust, r.isSelf, r.copyId);
  SetChildText(row, "txt_TypeName", TypeText(r));
  SetChildSkin(row, "img_buy_sell", DirectionSkin(r.type));
  SetChildVisible(row, "img_coupon", r.isJuan == "1");
  SetChildText(row, "orderNumber", OrderNumberText(r));
  SetChildText(row, "txt_money", AmountText(r));
  SetChildText(row, "productPrice", ProductPriceText(r));
  SetChildText(row, "createPrice", CreatePriceText(r));
  SetChildText(row, "createTime", CreateTimeText(r));
  SetChildText(row, "unitWeight", WeightText(r));
  SetChildText(row, "closePrice", ClosePriceText(r));
  SetChildText(row, "closeTime", CloseTimeText(r));
  SetChildText(row, "stopLoss", StopLossText(r));
  SetChildText(row, "stopProfit", StopProfitText(r));
  SetChildText(row, "deferred", DeferredText(r));
  SetChildText(row, "fee", FeeText(r));
  SetChildText(row, "orderId", OrderNumText(r));
}
