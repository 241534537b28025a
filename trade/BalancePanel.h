// The account's funds in the order panel ("x_panel_balance"): floating profit and loss, free,
// used and quick-trade margin, equity, margin ratio, balance and vouchers, as the last account
// record gives them. Each refresh also settles the funds guide: hidden for good once the trader
// closed it, otherwise, while the user has no gift status, the registered windows are told
// (3177) that it may be shown.
//
// User-interface thread only. Bound to its container by the order panel, which owns it.
#pragma once

namespace kit {
class SWindow;
}

class BalancePanel {
 public:
  // Finds the eight texts inside container (a missing one is skipped).
  void BindChildren(kit::SWindow* container);
  void Refresh();

 private:
  kit::SWindow* container_ = nullptr;
  kit::SWindow* plAmount_ = nullptr;
  kit::SWindow* freeMargin_ = nullptr;
  kit::SWindow* useMargin_ = nullptr;
  kit::SWindow* equity_ = nullptr;
  kit::SWindow* marginRatio_ = nullptr;
  kit::SWindow* balance_ = nullptr;
  kit::SWindow* quickMargin_ = nullptr;
  kit::SWindow* voucherAmount_ = nullptr;
};
