#include "trade/LostReplyWatch.h"

#include <algorithm>
#include <utility>

#include "platform/win/Clock.h"
#include "platform/win/Message.h"
#include "trade/OrderClaims.h"

LostReplyWatch::LostReplyWatch(Watches& watches, OrderClaims& claims, unsigned refreshMs, Done done,
                               Checking checking, Done late)
    : claims_(claims),
      watches_(watches),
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

void LostReplyWatch::StartChecks() {
  lostMs_ = win::ClockNowMs();
  claims_.Lost(claim_);
  if (checking_) checking_();
  Check();
}

void LostReplyWatch::Check() {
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
  if (seen.kind == Sighting::kFound || seen.kind == Sighting::kSettled) return Tell(seen.result);
  const bool failed = seen.kind == Sighting::kReadFailed;
  readError_ = failed ? seen.error : std::string();
  if (!failed) readSinceLost_ = true;
  const uint64_t end = claims_.WindowEnd(claim_);
  // A read sent after the window lists every holding the order could have opened.
  if (!failed && !seen.doubtful && end != 0 && sentMs > end) {
    claims_.Close(claim_);
    OrderResult r;
    r.end = OrderEnd::kNotCarriedOut;
    return Tell(r);
  }
  const uint64_t now = win::ClockNowMs();
  if (!told_ && now >= lostMs_ + kCheckForMs) TellUnconfirmed();
  // Unknown only when no read has passed since the reply was lost, as its text says: a watch that
  // has read the holdings goes on through an outage.
  if (failed && !readSinceLost_ && now >= lostMs_ + kWatchForMs) return GiveUp();
  After(refreshMs_);
}

void LostReplyWatch::TellUnconfirmed() {
  watches_.push_back(shared_from_this());
  OrderResult r;
  r.end = OrderEnd::kUnconfirmed;
  r.errorText = readError_;
  End(r);
}

// The holdings could not be read at all since the reply was lost: told that the outcome is not
// known. Its claim
// stays: a holding it may have opened is given to no other order.
void LostReplyWatch::GiveUp() {
  OrderResult r;
  r.end = OrderEnd::kUnknown;
  r.errorText = readError_;
  Tell(r);
}

void LostReplyWatch::StopWatching() {
  watches_.erase(std::remove(watches_.begin(), watches_.end(), shared_from_this()), watches_.end());
}

// The outcome: through done the first time, through late once the order was told unconfirmed.
// Either way the watch ends.
void LostReplyWatch::Tell(const OrderResult& r) {
  if (!told_) return End(r);
  StopWatching();
  Done late = std::move(late_);
  late_ = nullptr;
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
