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

void LostReplyWatch::StartChecks() {
  lostMs_ = win::ClockNowMs();
  claims_.Lost(claim_);
  if (checking_) checking_();
  Check();
}

void LostReplyWatch::Check() {
  if (!SignedIn()) return GiveUp();  // signed out: these holdings are no longer read
  const uint64_t sentMs = win::ClockNowMs();
  Look([self = shared_from_this(), sentMs](Sighting seen) { self->Seen(seen, sentMs); });
}

// What the look sent at sentMs saw decides: told placed, looked again at the next refresh, or
// (once nothing that could be the order's is left) told unconfirmed.
void LostReplyWatch::Seen(const Sighting& seen, uint64_t sentMs) {
  if (seen.kind == Sighting::kFound) return Tell(seen.result);
  if (seen.kind == Sighting::kReadFailed) {
    readError_ = seen.error;
  } else {
    readError_.clear();
  }
  const uint64_t end = claims_.WindowEnd(claim_);
  // A read sent after the window lists every holding the order could have opened.
  const bool settled = seen.kind != Sighting::kReadFailed && sentMs > end;
  if (settled && !seen.doubtful) return GiveUp();
  const uint64_t now = win::ClockNowMs();
  if (!told_ && (settled || now > end + kReadGraceMs)) TellUnconfirmed();
  if (now >= lostMs_ + kWatchForMs) return GiveUp();
  After(refreshMs_);
}

void LostReplyWatch::TellUnconfirmed() {
  watches_.push_back(shared_from_this());
  OrderResult r;
  r.end = OrderEnd::kUnconfirmed;
  r.errorText = readError_;
  End(r);
}

void LostReplyWatch::GiveUp() {
  claims_.Close(claim_);
  if (!told_) {
    OrderResult r;
    r.end = OrderEnd::kUnconfirmed;
    r.errorText = readError_;
    End(r);
  }
  StopWatching();
}

void LostReplyWatch::StopWatching() {
  watches_.erase(std::remove(watches_.begin(), watches_.end(), shared_from_this()), watches_.end());
}

// The outcome: through done the first time, through late once the order was told unconfirmed.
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
