// The reason of an order published for copying ("LAYOUT:XML_COPY_REASON_DLG"): the order just
// placed (title, content, credit) and an edit for why the trader placed it, which "bt_ok" sends
// for the order ("/api/trade/copyorder/update/reason"). Ends with 1 once the server took the
// reason; a refusal is shown under the edit and the dialog stays open. A lost reply is told as
// the order read again shows it: the reason taken (ends with 1), or not taken or in doubt (shown
// under the edit). Control id 2 and closing end it with 2.
//
// User-interface thread only; the reason goes out on the API client's workers (the trader can
// go on while it travels) and its reply is dropped once the dialog is gone.
#pragma once

#include <cstdint>
#include <string>

#include "ctrls/XDlg.h"
#include "net/WeakFlag.h"

class XResponse;

class XCopyReasonDlg : public XDlg {
 public:
  XCopyReasonDlg();

  // Runs the dialog modally over owner for an order just placed (order entry's hook); answers
  // its result.
  static int Run(win::HWND owner, uint64_t orderId, const std::wstring& title, const std::wstring& content,
                 const std::wstring& credit);

  // Before the modal run.
  void SetOrderInfo(uint64_t orderId, std::wstring title, std::wstring content, std::wstring credit);

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;

 private:
  void OnInitDialog();
  void Send();
  // The reply to the reason sent; one whose reply was lost is told as the order read again shows.
  void OnSent(const XResponse& reply, const std::string& reason);
  void ShowError(const std::wstring& text);

  uint64_t orderId_ = 0;
  std::wstring title_, content_, credit_;
  bool sending_ = false;
  nbase::WeakFlagPtr alive_;
};
