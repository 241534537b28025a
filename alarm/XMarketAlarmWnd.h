// The price-alert panel of one instrument ("LAYOUT:XML_MARKET_ALERT"): its code with the live
// bid and ask, the count title "lb_alert_title" and the instrument's alerts from the alert
// store (type, price, float, expiry), with "btn_add" and "btn_hide". Least form: it lists and
// follows the store; adding and editing alerts come with the price-alerts subsystem, so the add
// button is shown but not enabled.
//
// The main window owns it: created hidden as an owned pop-up, given an instrument and shown on
// WM_OPEN_PRICE_ALERT, destroyed at quit. User-interface thread only; the quote callbacks are
// guarded by the panel's weak flag, renewed on every reload.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "alarm/CAlarmDataMgr.h"
#include "ctrls/XWndEx.h"
#include "net/WeakFlag.h"
#include "platform/kit/controls/Adapter.h"

class IGoods;
class XNetClient;

class XMarketAlarmWnd : public XWndEx {
 public:
  // Null stores and channel take the program's.
  explicit XMarketAlarmWnd(CAlarmDataMgr* store = nullptr, XNetClient* quotes = nullptr);
  ~XMarketAlarmWnd() override;

  // Creates the window hidden, owned by owner, and initialises it.
  bool CreateHidden(win::HWND owner);
  // Resets the add button ("2_67", shown), shows the title and, for an instrument, reloads.
  void SetGoods(IGoods* goods);
  // The code shown; an empty text shows the instrument's own code.
  void SetSymbol(const std::string& code);
  IGoods* GetGoods() const { return goods_; }
  const std::vector<AlarmItem>& GetRows() const { return rows_; }
  void Reload();

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
  void OnLanguageChanged() override;

 private:
  class RowAdapter;
  void OnInit();
  void OnHide();
  void UpdateHeader();

  CAlarmDataMgr* store_;
  XNetClient* quotes_;
  IGoods* goods_ = nullptr;
  std::string symbol_;
  std::vector<AlarmItem> rows_;
  std::shared_ptr<RowAdapter> adapter_;
  nbase::WeakFlagPtr flag_ = std::make_shared<nbase::WeakFlag>();
};
