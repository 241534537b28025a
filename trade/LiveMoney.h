// The account's money at the quotes the catalogue holds now. The broker's hold list prices the
// positions and the funds once per reload, while the position rows follow every quote; whatever
// tells a position's profit or the account's equity takes it from here, so that the rows, the
// funds panels and the edit dialog tell one figure at one quote.
//
// User-interface thread only (the catalogue and the position store are read without a lock).
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "base/ReplyModels.h"
#include "base/UserDataModels.h"
#include "net/WeakFlag.h"

namespace live_money {

// The price the position would close at now (a buy sells at the bid, a sell buys at the ask) as
// the catalogue writes it, with the record's profit (to the cent) and point move set from that
// very quote. None, and the record as it was, for a code the catalogue lacks; a record the
// broker could not price ("-") keeps its figures.
std::optional<std::u16string> Reprice(PositionHoldModelV2& position);

// What a repriced position's row tells, in cents: 0 for a voucher-funded loss (the row shows
// "$0.00") and for a position without a figure.
long long ShownProfitCents(const PositionHoldModelV2& position);

// The stored account record with the floating profit the sum of what the position rows tell
// now, the equity the balance plus that, and the free margin and margin ratio moved with the
// equity. Margin, balance and the rest stay the broker's. A record without a balance (signed
// out, not loaded yet) comes back as stored.
TradeAccount AccountNow();

// Calls back after every quote pump that brought quotes, while the codes of the held positions
// are subscribed: a window showing AccountNow redraws at the tick the position rows redraw at.
class QuoteWatch {
 public:
  explicit QuoteWatch(std::function<void()> onQuotes) : onQuotes_(std::move(onQuotes)) {}
  // Subscribes the codes the position store holds now; again only when they changed.
  void Follow();

 private:
  std::function<void()> onQuotes_;
  std::set<std::string> codes_;
  bool following_ = false;
  nbase::WeakFlagPtr flag_;
};

}  // namespace live_money
