#include "trade/LostReplyWatch.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/win/Message.h"
#include "trade/OrderClaims.h"

LostReplyWatch::LostReplyWatch(Watches& watches, OrderClaims& claims, Done done, Checking checking, Done late)
    : claims_(claims),
      watches_(watches),
      done_(std::move(done)),
      checking_(std::move(checking)),
      late_(std::move(late)) {}

void LostReplyWatch::StartChecks() {
  if (checking_) checking_();
  Check(0, 0);
}

// Round r of the checks (then of the watch) after the lost reply.
void LostReplyWatch::Check(size_t round, int readAttempt) {
  if (!SignedIn()) return GiveUp();  // signed out: these holdings are no longer read
  Look([self = shared_from_this(), round, readAttempt](Sighting seen) {
    switch (seen.kind) {
      case Sighting::kFound:
        return self->Tell(seen.result);
      case Sighting::kReadFailed:
        if (readAttempt + 1 < kCheckReadAttempts)
          return After(kCheckDelaysMs[1], [self, round, readAttempt] { self->Check(round, readAttempt + 1); });
        self->readError_ = seen.error;
        return self->Next(round);
      case Sighting::kNothing:
        return self->Next(round);
    }
  });
}

// After round r found nothing: the next check, or the unconfirmed end and the watch.
void LostReplyWatch::Next(size_t round) {
  constexpr size_t checks = std::size(kCheckDelaysMs), watches = std::size(kWatchDelaysMs);
  if (round + 1 == checks && !told_) {
    watches_.push_back(shared_from_this());
    OrderResult r;
    r.end = OrderEnd::kUnconfirmed;
    r.errorText = readError_;
    End(r);
  }
  if (round + 1 >= checks + watches) return GiveUp();
  const unsigned delay = round + 1 < checks ? kCheckDelaysMs[round + 1] : kWatchDelaysMs[round + 1 - checks];
  if (!told_) return After(delay, [self = shared_from_this(), round] { self->Check(round + 1, 0); });
  // A watched order lives only in the watch list: a sign-out ends it there.
  std::weak_ptr<LostReplyWatch> watched = shared_from_this();
  After(delay, [watched, round] {
    if (auto self = watched.lock()) self->Check(round + 1, 0);
  });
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

void LostReplyWatch::After(unsigned ms, std::function<void()> fn) {
  win::SetTimer(nullptr, 0, ms, [fn](win::HWND, win::UINT, win::UINT_PTR id, win::DWORD) {
    win::KillTimer(nullptr, id);
    fn();
  });
}
