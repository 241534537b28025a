// The voucher picker ("LAYOUT:XML_YHQ_WND"): the credit vouchers offered for one order, one row
// each ("lv_yhq", rows "VoucherItem": amount, title, remark, expiry and the check box "ck_sel");
// a voucher that cannot pay the order (inUse false) is shown disabled and cannot be ticked. The
// confirm and cancel buttons are the dialog's ids 1 and 2: after 1, GetSelectedVouchers holds the
// chosen ids; after anything else the caller keeps its own set.
//
// Chosen ids handed in stay chosen unless the trader unticks a row with that id, even when no
// voucher on offer has it; two vouchers with one id share one entry. The picker sums nothing and
// asks nothing: order entry recalculates the order from the set it gets back.
//
// User-interface thread only; made on the stack, filled, run modally and destroyed by order
// entry.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/VoucherModels.h"
#include "ctrls/XDlg.h"
#include "platform/kit/controls/Adapter.h"

// The picker's rows: the vouchers on offer and the set of chosen ids.
class YHQDataAdapter : public kit::SAdapterBase {
 public:
  explicit YHQDataAdapter(std::string code) : code_(std::move(code)) {}

  void SetVouchers(std::vector<VoucherModel> list);
  void SetChosen(std::set<std::string> ids) { chosen_ = std::move(ids); }
  const std::set<std::string>& Chosen() const { return chosen_; }
  const std::vector<VoucherModel>& Vouchers() const { return vouchers_; }

  // One row a voucher and a last one that stays hidden.
  int getCount() override { return static_cast<int>(vouchers_.size() + 1); }
  void getView(int position, kit::SItemPanel* item, const pugi::xml_node& xmlTemplate) override;

 private:
  void OnTick(kit::SWindow* box);

  std::vector<VoucherModel> vouchers_;
  std::set<std::string> chosen_;
  std::string code_;  // the order's instrument; kept, not shown
};

class CVoucherDlg : public XDlg {
 public:
  explicit CVoucherDlg(std::string code);

  // Before the modal run.
  void SetSelectedVouchers(std::set<std::string> ids) { adapter_->SetChosen(std::move(ids)); }
  void SetVoucherList(std::vector<VoucherModel> list) { adapter_->SetVouchers(std::move(list)); }
  std::set<std::string> GetSelectedVouchers() const { return adapter_->Chosen(); }

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
  void OnFinalMessage(win::HWND hwnd) override;

 private:
  std::shared_ptr<YHQDataAdapter> adapter_;
};
