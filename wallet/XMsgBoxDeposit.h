// The deposit gift box ("LAYOUT:XML_MSG_BOX_DEPOSIT"): the deposit promotion on offer for this
// trader ("/api/recharge/pop/gift"): what to deposit, the bonus, its rate, and a clock until the
// offer ends. "btn_ok" hands the offer's package to the payment dialog (3173 to the main window),
// or without an offer opens the deposit page (3126, wParam 0), and ends the box with 1. In mode 1
// it also carries the title "5_100" and a body text ("3_87" unless SetContent gave one).
//
// The clock counts on the window's timer (500 ms); when the offer runs out the button is disabled
// and the offer asked for again 5 s later. A stored recharge type of "-1" (no promotion runs) asks
// nothing. User-interface thread only; made, filled and run modally by the main window (3171).
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>

#include "ctrls/XDlg.h"
#include "net/WeakFlag.h"

class XResponse;

class XMsgBoxDeposit : public XDlg {
 public:
  explicit XMsgBoxDeposit(int mode);

  // Before the box runs.
  void SetContent(const std::wstring& text) { content_ = text; }

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;

  int64_t Remaining() const { return remaining_; }

  static constexpr unsigned kCountdownTimer = 199;
  static constexpr unsigned kAskAgainTimer = 200;

 private:
  void OnInitDialog();
  void RequestGift();
  void OnGiftReply(const XResponse& reply);
  void FillView();
  void OnTimer(unsigned id);
  void ShowClock();
  // The countdown and its title, shown or hidden together.
  void ShowClockRow(bool shown);
  void OnConfirm();
  // The offer's kind: "1", "2" or "3", or "0" for none.
  std::string Kind() const;

  int mode_;
  std::wstring content_ = L"3_87";
  Json::Value offer_;
  int64_t remaining_ = 0;
  nbase::WeakFlagPtr weak_;
};
