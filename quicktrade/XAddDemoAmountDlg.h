// The demo account's top-up ("LAYOUT:XML_ADD_AMOUNT_DLG"): three suggested amounts and the
// limits of the resulting balance from "/api/option/sim/balance/list", an amount edit checked
// against them, and "btn_add", which sends "/api/option/add/sim/balance". Ends with 8 after a
// top-up and when the trader gives up after a refused one; the close button ends it as usual. A
// top-up whose reply was lost is told as the demo balance read again shows it: carried out (ends
// with 8), not carried out, or unconfirmed.
//
// Run modally on its opener's stack. User-interface thread only; the replies are dropped once
// the dialog is gone.
#pragma once

#include <string>
#include <vector>

#include "ctrls/XDlg.h"
#include "net/ChangeFate.h"
#include "net/WeakFlag.h"

class XResponse;

class XAddDemoAmountDlg : public XDlg {
 public:
  // fromOrder: opened because a demo order lacked funds (usage events and the minimum apply).
  explicit XAddDemoAmountDlg(bool fromOrder);
  ~XAddDemoAmountDlg() override;

  // Before the run: the demo balance as text; the refused order's amount is kept, not used.
  void SetBalanceText(const std::wstring& balance, const std::string& orderAmount);
  // 0 within the limits, 1 above the maximum, 2 below the minimum (only from an order).
  int CheckAmount(int amount) const;

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;

 private:
  void OnInit();
  void OnList(const XResponse& reply);
  void OnAmountChanged();
  void Send();
  void OnAdded(const XResponse& reply, int amount);
  // A top-up whose reply was lost, judged by the demo balance read again against the one the
  // dialog was opened with; the balance read again becomes the one the program shows.
  ChangeFate SettleLostTopUp(const XResponse& reply, int amount);

  bool fromOrder_;
  nbase::WeakFlagPtr alive_;
  std::vector<std::wstring> amounts_;
  int maximum_ = 0;
  int minimum_ = 0;
  std::wstring balance_;
  std::string orderAmount_;
};
