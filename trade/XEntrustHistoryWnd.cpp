#include "trade/XEntrustHistoryWnd.h"

#include "base/AppMessages.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/kit/controls/SItemPanel.h"
#include "platform/win/Message.h"
#include "trade/HoldingTexts.h"
#include "trade/HoldingsUi.h"

using namespace holdings_ui;
using namespace holding_text;

XEntrustHistoryWnd::XEntrustHistoryWnd()
    : THistoryPane(Config{"LAYOUT:XML_ENTRUST_HISTORY",
                          "lv_entrust",
                          "/api/trade/entrust/history/list",
                          "EntrustHistoryHeader",
                          WM_ENTRUST_HISTORY_HEADER_CHANGED,
                          104,
                          "3_17_27",
                          "5_12_8",
                          {"code", "typeName", "entrustPrice", "offset", "orderNumber", "unitPrice", "buyMoney",
                           "stopLossPoint", "stopProfitPoint", "fee", "expireTime", "orderId", "statusStr",
                           "entrustTime", "exx"}}) {}

bool XEntrustHistoryWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                              win::LRESULT& result) {
  if (msg == win::WM_TIMER && wp == kRefreshTimer) RequestNewer();  // and on to the kit
  if (msg == WM_LOGGED_OUT) win::KillTimer(GetHwnd(), kRefreshTimer);
  return THistoryPane::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

void XEntrustHistoryWnd::OnInitFilters() {
  statusCombo_ = FindChildByName2<kit::SComboBox>("cb_status");
  OnEvent(kit::EVT_CB_SELCHANGE, "cb_status", [this](kit::EventArgs*) {
    RankFilter(statusCombo_);
    OnStatusChanged();
    return true;
  });
  FillCombo(statusCombo_, {"3_98", "3_104", "3_105", "3_107", "3_103", "3_106"}, filling_);
}

void XEntrustHistoryWnd::OnStatusChanged() {
  if (filling_ || !statusCombo_) return;
  const int status = std::max(0, statusCombo_->GetCurSel());
  if (status == status_) return;
  status_ = status;
  Restart(true);
}

void XEntrustHistoryWnd::OnShown(bool shown) {
  if (!shown) {
    win::KillTimer(GetHwnd(), kRefreshTimer);
    return;
  }
  win::SetTimer(GetHwnd(), kRefreshTimer, kRefreshMs);
  RequestPage(records_.CurrentPage());
}

void XEntrustHistoryWnd::OnSignedIn() {
  THistoryPane::OnSignedIn();
  win::SetTimer(GetHwnd(), kRefreshTimer, kRefreshMs);
}

Json::Value XEntrustHistoryWnd::NewerParams(const EntrustHistoryModel& newest) const {
  Json::Value params = FilterParams();
  params["startId"] = Json::Int64(newest.historyTime);
  params["reqId"] = Json::Int64(newest.orderId);
  params["reqTime"] = Json::Int64(newest.historyTime);
  params["startType"] = 1;
  params["status"] = status_;
  return params;
}

bool XEntrustHistoryWnd::ReadRecords(const std::string& dataText, std::vector<EntrustHistoryModel>* out) const {
  EntrustHistoryList list;
  if (!ReadModel(dataText, &list)) return false;
  out->clear();
  // A record without a code is not shown.
  for (EntrustHistoryModel& r : list.list) {
    if (!r.code.empty()) out->push_back(std::move(r));
  }
  return true;
}

void XEntrustHistoryWnd::FillRow(const EntrustHistoryModel& r, kit::SItemPanel* row) {
  SetChildText(row, "code", ProductNameText(r));
  SetChildText(row, "txt_TypeName", TypeText(r));
  SetChildSkin(row, "img_buy_sell", DirectionSkin(r.type));
  SetChildText(row, "entrustPrice", EntrustPriceText(r));
  SetChildText(row, "offset", OffsetText(r));
  SetChildText(row, "orderNumber", OrderNumberText(r));
  SetChildText(row, "unitPrice", UnitPriceText(r));
  SetChildText(row, "buyMoney", BuyMoneyText(r));
  SetChildText(row, "stopLossPoint", StopLossText(r));
  SetChildText(row, "stopProfitPoint", StopProfitText(r));
  SetChildText(row, "fee", FeeText(r));
  SetChildText(row, "expireTime", ExpireTimeText(r));
  SetChildText(row, "orderId", OrderNumText(r));
  if (kit::SWindow* status = row->FindChildByName("statusStr")) {
    SetChildText(status, "lb_text", StatusStrText(r));
    if (kit::SWindow* tips = status->FindChildByName("img_tips")) {
      tips->SetVisible(r.status == 2);  // failed: the reason on the mark
      tips->SetToolTipText(kit::Utf8ToW(r.failReason));
    }
  }
  SetChildText(row, "entrustTime", HistoryTimeText(r));
}
