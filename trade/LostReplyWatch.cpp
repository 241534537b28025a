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

LostReplyWatch::Sighting LostReplyWatch::Doubt(const Choice& choice) {
  Sighting seen;
  seen.kind = choice.settled ? Sighting::kSettled : Sighting::kNothing;
  seen.doubtful = true;
  seen.result.end = OrderEnd::kInDoubt;
  seen.result.mayBeIds = choice.mayBe;
  seen.result.alikeSentAt = choice.alikeSentAt;
  return seen;
}

void OrderWatches::Forget() {
  list_.clear();
  // Kept until the ones still being checked are told: some live only in here.
  std::vector<Waiting> waiting;
  waiting.swap(waiting_);
  std::vector<std::shared_ptr<LostReplyWatch>> joined;
  joined.swap(joined_);
  StopTimer();
  reading_ = false;  // a read still out finds the count moved on and leaves this alone
  ++generation_;
  // Told after the count moved on: what they do when told finds the road already forgotten.
  std::vector<std::weak_ptr<LostReplyWatch>> checking;
  checking.swap(checking_);
  for (const std::weak_ptr<LostReplyWatch>& weak : checking)
    if (const std::shared_ptr<LostReplyWatch> order = weak.lock()) order->TellForgotten();
}

void OrderWatches::StopTimer() {
  if (timer_) win::KillTimer(nullptr, timer_);
  timer_ = 0;
  timerAtMs_ = 0;
}

void OrderWatches::Wait(LostReplyWatch& order, uint64_t atMs) {
  std::shared_ptr<LostReplyWatch> self = order.shared_from_this();
  std::erase_if(waiting_, [&](const Waiting& w) { return w.weak.lock() == self; });
  // A read sent since it may look is under way: it shares that one.
  if (reading_ && atMs <= readSentMs_) {
    if (self->MayLook()) joined_.push_back(std::move(self));
    return;
  }
  // Told, it lives only in the watch list: a sign-out ends it there.
  waiting_.push_back({order.told_ ? nullptr : self, self, atMs});
  Arm();
}

void OrderWatches::Arm() {
  if (reading_) return;  // looked at again once the read is in
  std::erase_if(waiting_, [](const Waiting& w) { return w.weak.expired(); });
  if (waiting_.empty()) return StopTimer();
  uint64_t first = UINT64_MAX;
  for (const Waiting& w : waiting_) first = std::min(first, w.atMs);
  const uint64_t now = win::ClockNowMs();
  if (first <= now) return ReadNow();
  if (timer_ && timerAtMs_ == first) return;
  StopTimer();
  timerAtMs_ = first;
  // The road's list may go first (a test's, or the program's at exit, when the timers are gone too).
  timer_ = win::SetTimer(nullptr, 0, static_cast<win::UINT>(first - now),
                         [this, alive = std::weak_ptr<char>(alive_)](win::HWND, win::UINT, win::UINT_PTR id, win::DWORD) {
                           win::KillTimer(nullptr, id);
                           if (alive.expired() || id != timer_) return;
                           timer_ = 0;
                           timerAtMs_ = 0;
                           ReadNow();
                         });
}

void OrderWatches::ReadNow() {
  reading_ = true;
  const uint64_t now = win::ClockNowMs(), generation = generation_;
  readSentMs_ = now;
  // Whoever would be due before the next refresh looks now too: one read a refresh.
  std::vector<std::shared_ptr<LostReplyWatch>> due;
  std::vector<Waiting> later;
  for (Waiting& w : waiting_) {
    std::shared_ptr<LostReplyWatch> order = w.weak.lock();
    if (!order) continue;
    if (w.atMs < now + order->refreshMs_) due.push_back(std::move(order));
    else later.push_back(std::move(w));
  }
  waiting_.swap(later);
  // What an order does when it may not look (told, signed out) may reach back in here.
  std::erase_if(due, [](const std::shared_ptr<LostReplyWatch>& order) { return !order->MayLook(); });
  if (generation != generation_) return;
  due.insert(due.end(), joined_.begin(), joined_.end());  // newly in doubt meanwhile
  joined_.clear();
  if (due.empty()) {
    reading_ = false;
    return Arm();
  }
  std::shared_ptr<LostReplyWatch> reader = due.front();
  reader->ReadHoldings([this, generation, due = std::move(due)](std::shared_ptr<LostReplyWatch::Read> read) {
    if (generation != generation_) return;  // forgotten meanwhile: none of them looks again
    reading_ = false;
    std::vector<std::shared_ptr<LostReplyWatch>> all = due;
    all.insert(all.end(), joined_.begin(), joined_.end());
    joined_.clear();
    for (const std::shared_ptr<LostReplyWatch>& order : all) order->Looked(read);
    if (generation == generation_) Arm();
  });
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
  if (Abandoned()) return;
  watches_.Wait(*this, win::ClockNowMs());
}

bool LostReplyWatch::MayLook() {
  if (Abandoned()) return false;
  if (SignedIn()) return true;
  // Signed out: these holdings are no longer read.
  if (!told_) {
    OrderResult r;
    r.end = OrderEnd::kUnconfirmed;
    End(r);
  }
  StopWatching();
  return false;
}

void LostReplyWatch::Looked(const std::shared_ptr<Read>& read) {
  if (Abandoned()) return;
  const uint64_t sentMs = read->sentMs;
  if (read->failed) {
    Sighting failed;
    failed.kind = Sighting::kReadFailed;
    failed.error = read->error;
    return Seen(failed, sentMs);
  }
  Look(read, [self = shared_from_this(), sentMs](Sighting seen) { self->Seen(seen, sentMs); });
}

// What the look sent at sentMs saw decides: told placed, in doubt or not carried out, or looked at
// again at the next refresh (told unconfirmed once the checks are over). Once told an end, the
// order looks on until its watch is over, and is told again whenever the holdings tell more.
void LostReplyWatch::Seen(const Sighting& seen, uint64_t sentMs) {
  if (Abandoned()) return;
  const bool toldEnd = toldNotCarriedOut_ || toldMayBe_;
  if (seen.kind == Sighting::kFound) {
    if (!toldNotCarriedOut_) return Tell(seen.result);
    // Told not carried out, it owns a holding after all: its call was held longer.
    OrderResult r = seen.result;
    r.mayBeIds = {r.orderId};
    r.end = OrderEnd::kCarriedOutLate;
    return Tell(r);
  }
  const bool failed = seen.kind == Sighting::kReadFailed;
  // In doubt among alike orders once its window has passed; or told an end already, which a
  // holding that may be its own would belie.
  if (seen.kind == Sighting::kSettled || (toldEnd && seen.doubtful && !seen.result.mayBeIds.empty())) {
    OrderResult r = seen.result;
    r.end = toldNotCarriedOut_ ? OrderEnd::kCarriedOutLate : OrderEnd::kInDoubt;
    if (!toldMayBe_ || r.end != toldMayBe_->end || r.mayBeIds != toldMayBe_->mayBeIds ||
        r.alikeSentAt != toldMayBe_->alikeSentAt) {
      toldMayBe_ = r;
      Tell(r, true);
    }
    return LookLater();
  }
  if (toldMayBe_ && !failed && !seen.doubtful) {
    // What it was told it may own proved other orders' own: nothing it could have opened is left.
    toldMayBe_.reset();
    return TellNotCarriedOut();
  }
  readError_ = failed ? seen.error : std::string();
  if (!failed) readSinceLost_ = true;
  if (toldEnd) return LookLater();
  const uint64_t now = win::ClockNowMs();
  const uint64_t end = claims_.WindowEnd(claim_);
  // A read sent after the window lists every holding the order could have opened in it.
  if (!failed && !seen.doubtful && end != 0 && sentMs > end) return TellNotCarriedOut();
  if (!told_ && now >= lostMs_ + kCheckForMs) TellUnconfirmed();
  // Unknown only when no read has passed since the reply was lost, as its text says: a watch that
  // has read the holdings goes on through an outage.
  if (failed && !readSinceLost_ && now >= lostMs_ + kWatchForMs) return GiveUp();
  After(refreshMs_);
}

// Told an end: looks less often, until a call can no longer be taken for its own. Its claim
// stays, so no other order is given what it may have opened.
void LostReplyWatch::LookLater() {
  if (win::ClockNowMs() + kLateRefreshMs <= lostMs_ + request_kind::kLateWatchMs) return After(kLateRefreshMs);
  late_ = nullptr;
  StopWatching();
}

// It waits for no other order's call any more, and looks on: its call may still land late.
void LostReplyWatch::TellNotCarriedOut() {
  claims_.NotCarriedOut(claim_);
  toldNotCarriedOut_ = true;
  OrderResult r;
  r.end = OrderEnd::kNotCarriedOut;
  Tell(r, true);
  LookLater();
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

void LostReplyWatch::After(unsigned ms) { watches_.Wait(*this, win::ClockNowMs() + ms); }
