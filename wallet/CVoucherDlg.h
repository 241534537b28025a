// The voucher picker ("LAYOUT:XML_VOUCHER_DLG"): the vouchers offered for one instrument, one
// check box each (title, amount, expiry), those that cannot pay it shown disabled. Ends with 1
// through "btn_ok", and then GetSelectedVouchers holds what the trader ticked; any other way of
// closing it changes nothing.
//
// User-interface thread only; made, set up and run modally by the order windows.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "base/UserDataModels.h"
#include "platform/kit/SHostDialog.h"

class CVoucherDlg : public kit::SHostDialog {
 public:
  explicit CVoucherDlg(std::string code);

  // Before the modal run.
  void SetSelectedVouchers(std::set<std::string> ids) { selected_ = std::move(ids); }
  void SetVoucherList(std::vector<VoucherModel> list) { list_ = std::move(list); }
  const std::set<std::string>& GetSelectedVouchers() const { return selected_; }

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;

 private:
  void OnInitDialog();
  void OnOk();
  void ShowTotal();

  std::string code_;
  std::vector<VoucherModel> list_;
  std::set<std::string> selected_;
  std::vector<kit::SWindow*> boxes_;  // one per voucher of list_, in its order
};
