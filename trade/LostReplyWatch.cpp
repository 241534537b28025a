#include "trade/LostReplyWatch.h"

#include <algorithm>
#include <utility>

#include "net/RequestKinds.h"
#include "platform/win/Clock.h"
#include "platform/win/Message.h"
#include "trade/OrderClaims.h"

LostReplyWatch::LostReplyWatch(Watches& watches, OrderClaims& claims, unsigned refreshMs, Done done,
                               Checking checking, Done late)
    : claims_(claims),
      watches_(watches),
      generation_(watches.generation_),
      refreshMs_(refreshMs),
      done_(std::move(done)),
      checking_(std::move(checking)),
      late_(std::move(late)) {}

LostReplyWatch::Sighting LostReplyWatch::Settled(const Choice& choice) {
  Sighting seen;
  seen.kind = Sighting::kSettled;
  seen.result.end = OrderEnd::kInDoubt;
  seen.result.mayBeIds = choice.mayBe;
  seen.result.alikeSentAt = choice.alikeSentAt;
  return seen;
}

void OrderWatches::Forget() {
  list_.clear();
  ++generation_;
  // Told after the count moved on: what they do when told finds the road already forgotten.
  std::vector<std::weak_ptr<LostReplyWatch>> checking;
  checking.swap(checking_);
  for (const std::weak_ptr<LostReplyWatch>& weak : checking)
    if (const std::shared_ptr<LostReplyWatch> order = weak.lock()) order->TellForgotten();
}

void LostReplyWatch::TellForgotten() {
  late_ = nullptr;
  if (told_) return;
  OrderResult r;
  r.end = OrderEnd::kUnconfirmed;
  End(r);
}

bool LostReplyWatch::Abandoned() {
  if (generation_ == watches_.generation_) return false;
  TellForgotten();
  return true;
}

void LostReplyWatch::StartChecks() {
  if (Abandoned()) return;
  std::erase_if(watches_.checking_, [](const std::weak_ptr<LostReplyWatch>& w) {
    const std::shared_ptr<LostReplyWatch> order = w.lock();
    return !order || order->told_;
  });
  watches_.checking_.push_back(weak_from_this());
  lostMs_ = win::ClockNowMs();
  claims_.Lost(claim_);
  if (checking_) checking_();
  Check();
}

void LostReplyWatch::Check() {
  if (Abandoned()) return;
  if (!SignedIn()) {  // signed out: these holdings are no longer read
    if (!told_) {
      OrderResult r;
      r.end = OrderEnd::kUnconfirmed;
      End(r);
    }
    return StopWatching();
  }
  const uint64_t sentMs = win::ClockNowMs();
  Look(sentMs, [self = shared_from_this(), sentMs](Sighting seen) { self->Seen(seen, sentMs); });
}

// What the look sent at sentMs saw decides: told placed, settled in doubt or not carried out, or
// looked at again at the next refresh (told unconfirmed once the checks are over).
void LostReplyWatch::Seen(const Sighting& seen, uint64_t sentMs) {
  if (Abandoned()) return;
  if (seen.kind == Sighting::kFound || seen.kind == Sighting::kSettled) {
    if (!toldNotCarriedOut_) return Tell(seen.result);
    // Told not carried out, it may own a holding after all: its call was held longer.
    OrderResult r = seen.result;
    if (r.end == OrderEnd::kFoundPlaced) r.mayBeIds = {r.orderId};
    r.end = OrderEnd::kCarriedOutLate;
    return Tell(r);
  }
  const bool failed = seen.kind == Sighting::kReadFailed;
  readError_ = failed ? seen.error : std::string();
  if (!failed) readSinceLost_ = true;
  const uint64_t now = win::ClockNowMs();
  if (toldNotCarriedOut_) {
    if (now + kLateRefreshMs <= lostMs_ + request_kind::kLateWatchMs) return After(kLateRefreshMs);
    // Looked for long enough; its claim stays, so no other order is given what may be its own.
    claims_.Unwatched(claim_);
    return StopWatching();
  }
  const uint64_t end = claims_.WindowEnd(claim_);
  // A read sent after the window lists every holding the order could have opened in it.
  if (!failed && !seen.doubtful && end != 0 && sentMs > end) {
    claims_.NotCarriedOut(claim_);
    toldNotCarriedOut_ = true;
    OrderResult r;
    r.end = OrderEnd::kNotCarriedOut;
    Tell(r, true);
    return After(kLateRefreshMs);
  }
  if (!told_ && now >= lostMs_ + kCheckForMs) TellUnconfirmed();
  // Unknown only when no read has passed since the reply was lost, as its text says: a watch that
  // has read the holdings goes on through an outage.
  if (failed && !readSinceLost_ && now >= lostMs_ + kWatchForMs) return GiveUp();
  After(refreshMs_);
}

void LostReplyWatch::TellUnconfirmed() {
  Watch();
  OrderResult r;
  r.end = OrderEnd::kUnconfirmed;
  r.errorText = readError_;
  End(r);
}

// The holdings could not be read at all since the reply was lost: told that the outcome is not
// known. Its claim stays: a holding it may have opened is given to no other order.
void LostReplyWatch::GiveUp() {
  OrderResult r;
  r.end = OrderEnd::kUnknown;
  r.errorText = readError_;
  Tell(r);
}

void LostReplyWatch::Watch() {
  auto self = shared_from_this();
  if (std::find(watches_.list_.begin(), watches_.list_.end(), self) == watches_.list_.end())
    watches_.list_.push_back(self);
}

void LostReplyWatch::StopWatching() {
  watches_.list_.erase(std::remove(watches_.list_.begin(), watches_.list_.end(), shared_from_this()),
                       watches_.list_.end());
}

// The outcome: through done the first time, through late once the order was told unconfirmed.
// The watch ends, unless more may follow.
void LostReplyWatch::Tell(const OrderResult& r, bool more) {
  if (more) Watch();
  if (!told_) return End(r);
  if (!more) StopWatching();
  Done late = late_;
  if (!more) late_ = nullptr;
  if (late) late(r);
}

void LostReplyWatch::End(const OrderResult& r) {
  told_ = true;
  Released();
  Done done = std::move(done_);
  done_ = nullptr;
  checking_ = nullptr;
  if (done) done(r);
}

void LostReplyWatch::After(unsigned ms) {
  // A watched order lives only in the watch list: a sign-out ends it there.
  std::weak_ptr<LostReplyWatch> weak = shared_from_this();
  std::shared_ptr<LostReplyWatch> strong = told_ ? nullptr : shared_from_this();
  win::SetTimer(nullptr, 0, ms, [weak, strong](win::HWND, win::UINT, win::UINT_PTR id, win::DWORD) {
    const std::shared_ptr<LostReplyWatch> self = weak.lock();  // before the timer and its copies go
    win::KillTimer(nullptr, id);
    if (self) self->Check();
  });
}
