// The account's funds in the order panel ("x_panel_balance"): floating profit and loss, free,
// used and quick-trade margin, equity, margin ratio, balance and vouchers. Margin, balance and
// vouchers are the last account record's; the floating profit and what moves with it are the
// position rows' at the same quotes (live_money::AccountNow), drawn again at every quote pump
// that redraws the rows. Each refresh also settles the funds guide: hidden for good once the
// trader closed it, otherwise, while the user has no gift status, the registered windows are
// told (3177) that it may be shown.
//
// User-interface thread only. Bound to its container by the order panel, which owns it.
#pragma once

#include <functional>

#include "trade/LiveMoney.h"

namespace kit {
class SWindow;
}

class BalancePanel {
 public:
  BalancePanel() = default;
  BalancePanel(const BalancePanel&) = delete;
  BalancePanel& operator=(const BalancePanel&) = delete;

  // Finds the eight texts inside container (a missing one is skipped).
  void BindChildren(kit::SWindow* container);
  // The figures, the guide, and the quotes followed for the positions held now (on 3026).
  void Refresh();
  // Called after the figures were drawn again for new quotes.
  void SetOnQuotes(std::function<void()> onQuotes) { onQuotes_ = std::move(onQuotes); }

 private:
  // False, with every text empty, while there is no account.
  bool ShowFigures();

  live_money::QuoteWatch quotes_{[this] {
    ShowFigures();
    if (onQuotes_) onQuotes_();
  }};
  std::function<void()> onQuotes_;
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
