// The recharge offer ("LAYOUT:XML_RECHARGE_POPUP_DLG"): a deposit package with its bonus and the
// time left, counted down each second in "wnd_clock". When the time runs out while the offer is
// open it shows "7_28", disables "btn_ok", and a second later asks the main window to check for
// an offer again (3192) and ends with 1. "btn_ok" reports the click to the server and hands the
// package to the payment dialog (3173 sent to the main window; the dialog ends with 1), or, while
// the trader's profile questionnaire is incomplete, to the profile page (4074) and stays open.
// A refusal 80043 means the offer is gone (toast "7_27", ends with 1); other failures show their
// text and let the trader try again. The close button (id 2) ends it with 8.
//
// User-interface thread only; made, filled and run modally by the main window.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>

#include "ctrls/XDlg.h"
#include "net/WeakFlag.h"

class XRechargePopDlg : public XDlg {
 public:
  XRechargePopDlg(std::wstring title, std::wstring info1, std::wstring info2);

  void SetTexts(std::wstring line1, std::wstring line2, std::wstring line3);
  // The button's text and the milliseconds left (0 or less: no countdown).
  void SetCountdown(std::wstring buttonText, int64_t remainingMs);
  void SetPackage(const Json::Value& package) { package_ = package; }

  int64_t Remaining() const { return remaining_; }

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;

 private:
  void ShowTexts();
  void OnTick();
  void OnConfirm();
  void HandOn();

  std::wstring title_, info1_, info2_;
  std::wstring line1_, line2_, line3_;
  std::wstring buttonText_;
  int64_t remaining_ = 0;
  Json::Value package_;
  nbase::WeakFlagPtr weak_;
};
