// One copy order in full ("LAYOUT:XML_X_COPY_DETAIL_WND"): the trader's card, the order (code,
// direction, prices, profit, age, open time, margin, volume, copies, the trader's own copies)
// and the trader's reason for it, translated into the trader's language on demand (a hover over
// "btn_trans", once per dialog). Copy ends it with 1, and the list then opens the copy-order
// dialog; closing ends it with 2. While it is open the list hands it the newest version of its
// order, so prices and profits stay current; the translation stays.
//
// The copy-order list runs it modally for one card and destroys it after the run; at most one
// exists. It owns a K-line pop-up and a copied-positions pop-up of its own. User-interface
// thread only; the translation's reply is dropped once the dialog is gone. Messages answered:
// WM_INITDIALOG, WM_CLOSE, 3115 and 3116 (posted to itself).
#pragma once

#include <cstdint>
#include <string>

#include "copytrade/XChartPopWnd.h"
#include "copytrade/XTradeListWnd.h"
#include "ctrls/XDlg.h"
#include "net/WeakFlag.h"
#include "trade/JsonRecordList.h"

class XCopyDetailDlg : public XDlg {
 public:
  XCopyDetailDlg();
  ~XCopyDetailDlg() override;

  // Gives the open dialog (if any) the order's newest record and shows it again.
  static void UpdateOpen(const JsonRecord& record);
  // The "id" of the open dialog's order; 0 when none is open.
  static int64_t GetOpenId();

  const JsonRecord& Record() const { return record_; }
  const std::wstring& Translation() const { return translated_; }

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;

 private:
  void OnInitDialog();
  void Fill();
  void Translate();
  void ShowKLine();
  void ShowCopiedPositions();

  JsonRecord record_;
  nbase::WeakFlagPtr flag_ = std::make_shared<nbase::WeakFlag>();
  bool translationAsked_ = false;
  std::wstring translated_;
  XChartPopWnd kline_;
  XTradeListWnd positions_;
};
