// The copy-order list ("LAYOUT:XML_X_COPY_TRADE_LIST_WND"): other traders' orders as cards in the
// tile view "tvCopyList", paged in from "/api/trade/copyorder/list" (36 a page) as the trader
// scrolls to the end, the cards in view refreshed every 3 seconds while the list is shown
// ("/api/trade/copyorder/list/ids") and their ages following the clock. From a card: the code
// opens the order's K-line pop-up, the trader's own copies open the copied-positions pop-up, Copy
// opens the copy-order dialog, and anywhere else opens the trader detail. The newest orders (the
// follow panel's tip) come first, and the follow panel shown again reads the first page anew.
// The list keeps the copy-order state that the main window's new-order check sends.
//
// Created by the native-window host from a "realwnd" of class "XCopyTradeWnd" (in the follow
// panel), which registers it for broadcasts and sends WM_INITDIALOG; it owns its two pop-ups.
// User-interface thread only; replies of an earlier filter, or for a list that is gone, are
// dropped. Messages answered: WM_INITDIALOG, WM_SHOWWINDOW, WM_TIMER 1001, WM_MOUSEWHEEL, 3115,
// 3116, 3117, 3200 (posted to itself), 3035 and 3203 (broadcasts).
#pragma once

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <string>

#include "copytrade/XChartPopWnd.h"
#include "copytrade/XTradeListWnd.h"
#include "net/WeakFlag.h"
#include "platform/kit/SHostWnd.h"
#include "trade/JsonRecordList.h"

class XResponse;

class XCopyTradeWnd : public kit::SHostWnd {
 public:
  XCopyTradeWnd();
  ~XCopyTradeWnd() override;

  // Applies the follow panel's filter ("status", "filterType", "sortType", "contract",
  // "cowUserId") and loads again from page 1; replies still under way are dropped.
  void SetFilter(const Json::Value& filter);
  // The newest 12 orders of the filter, put first (the new-orders tip and refresh).
  void RefreshLatest();
  // Reads the filter's first page anew and puts it in place of the list (the follow panel shown
  // again). The cards stay on screen until it comes, and stay as they are when the read fails.
  void Reload();

  const JsonRecordList& Records() const { return records_; }
  const std::string& VisibleIds() const { return visibleIds_; }
  XChartPopWnd& KLinePopup() { return kline_; }
  XTradeListWnd& PositionsPopup() { return positions_; }

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
  void OnLanguageChanged() override;
  void OnThemeChanged() override;

 private:
  class CardAdapter;

  void OnInitDialog();
  void StartLoading();
  void LoadNextPage();
  void RequestPage(int page, bool replace);
  void OnPageReply(const XResponse& reply, bool replace);
  void OnVisibleRangeChanged(int first, int end);
  void SetVisibleIds(int first, int end);
  void TrackVisibleCards();
  void UpdateAges();
  void RefreshVisibleOrders();
  void StoreCopyState();
  void OnShowKLine(int index);
  void OnShowCopiedPositions(int index);
  void OnCopyOrder(int index);
  void OnOpenDetail(int index);
  void Notify();
  void ShowState(const char* name, bool shown);

  nbase::WeakFlagPtr flag_ = std::make_shared<nbase::WeakFlag>();
  JsonRecordList records_;
  Json::Value filter_{Json::objectValue};
  XChartPopWnd kline_;
  XTradeListWnd positions_;
  std::shared_ptr<CardAdapter> adapter_;
  bool loading_ = false;
  std::string visibleIds_;
};
