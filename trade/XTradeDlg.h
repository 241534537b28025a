// The modal order dialog ("LAYOUT:XML_TRADE_WND"): the order form for one instrument beside the
// instrument's chart (OrderChart), opened by the main window (3138, 3139, 3153), the chart's
// order command or the wallet's voucher. It ends with 1 after an order that executed (also one
// found in the holdings after its reply was lost) and with the kit's cancel result otherwise.
//
// The opener sets the instrument, a task, a code list or a voucher before DoModal; SetProduct and
// SetTaskInfo on an open dialog set it up again for the new choice. Setting up again makes
// nothing twice: the form's and the chart's events are bound, the chart block made and the
// window registered for broadcasts once per window.
//
// Messages: 3025 (its quote subscription) and 3026 refresh the prices; 1040 re-applies the
// direction colours; the wheel scrolls the order area; a move keeps the task guide beside the
// submit button.
//
// User-interface thread only; constructed, set up and run by its opener.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/kit/SHostDialog.h"
#include "trade/OrderChart.h"
#include "trade/OrderForm.h"

class IGoods;

class XTradeDlg : public kit::SHostDialog {
 public:
  explicit XTradeDlg(std::string layout = "LAYOUT:XML_TRADE_WND");
  ~XTradeDlg() override;

  // The instrument (trade or shown code) and the side the dialog opens with.
  void SetProduct(const std::string& code, OrderSide side);
  // A task's order: "code", "vid" (a voucher that pays it), "taskTitle" and "taskId" (the guide
  // at the submit button), "credit" "1" (paid with vouchers), "place" "1" (a pending order),
  // "type" (the volume option of that price). Missing keys read as empty.
  void SetTaskInfo(std::map<std::string, std::string> task);
  void SetTaskTitle(std::wstring title) { taskTitle_ = std::move(title); }
  // Codes the instrument box offers; empty: every trade symbol. A non-empty list's first code is
  // the instrument the dialog opens with.
  void SetCodeList(std::vector<std::string> codes) { codes_ = std::move(codes); }
  // A voucher that pays the order (the wallet's "use" button).
  void AddVoucherId(const std::string& id);

  OrderForm& Form() { return form_; }
  OrderChart& Chart() { return chart_; }
  // The instruments the instrument box offers.
  const std::vector<IGoods*>& GoodsList() const { return goodsList_; }
  // Switches to an instrument as a choice in the instrument box does.
  void SetGoods(IGoods* goods);

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;

 protected:
  virtual void OnInitDialog();
  // Everything that follows the opener's choice (instrument, task, vouchers); again on each.
  virtual void Setup();
  // The direction colours of the submit button, the cost and the radios.
  virtual void ApplyStyle();
  bool IsCopyMode() const { return copyMode_; }

  OrderForm form_;
  OrderChart chart_;
  std::string code_;
  OrderSide side_ = OrderSide::kSell;
  bool copyMode_ = false;

 private:
  void BindOnce();
  void OnSymbolButtonClick();
  void ShowTaskGuide();
  std::string Task(const char* key) const;

  bool bound_ = false;
  std::map<std::string, std::string> task_;
  std::wstring taskTitle_;
  std::vector<std::string> codes_;
  std::vector<IGoods*> goodsList_;
  std::vector<std::string> presetVouchers_;
};
