#include "trade/OrderClaims.h"

#include "platform/win/Clock.h"

namespace {

// The terms a filled pending order hands on to its position: neither kind nor level.
bool SameHolding(const OrderTerms& a, const OrderTerms& b) {
  return a.code == b.code && a.productId == b.productId && a.side == b.side && a.volume == b.volume &&
         a.copyId == b.copyId;
}

// Broker times come in seconds or in milliseconds (above 10^12).
int64_t Milliseconds(int64_t t) { return t > 0 && t < 1000000000000LL ? t * 1000 : t; }

}  // namespace

OrderClaims& OrderClaims::Get() {
  static OrderClaims claims;
  return claims;
}

void OrderClaims::Forget() {
  const uint64_t now = win::ClockNowMs();
  for (auto it = open_.begin(); it != open_.end();) it = it->second.untilMs <= now ? open_.erase(it) : std::next(it);
}

uint64_t OrderClaims::Open(const OrderTerms& terms, std::set<int64_t> positions, std::set<int64_t> entrusts,
                           uint64_t openUntilMs) {
  Forget();
  const uint64_t order = next_++;
  open_[order] = {terms, std::move(positions), std::move(entrusts), openUntilMs};
  return order;
}

void OrderClaims::SentAt(uint64_t order, int64_t brokerTime) {
  auto it = open_.find(order);
  if (it != open_.end()) it->second.sentAt = Milliseconds(brokerTime);
}

bool OrderClaims::CouldOwn(const Unresolved& order, const Holding& h, bool entrust) {
  if ((entrust ? order.entrusts : order.positions).count(h.id)) return false;
  return order.sentAt == 0 || h.openedAt == 0 || Milliseconds(h.openedAt) >= order.sentAt;
}

void OrderClaims::Close(uint64_t order, int64_t id, bool entrust) {
  auto it = open_.find(order);
  if (it == open_.end()) return;
  if (id != 0) (entrust ? entrusts_ : positions_)[id] = it->second.terms;
  open_.erase(it);
}

void OrderClaims::Clear() {
  open_.clear();
  positions_.clear();
  entrusts_.clear();
}

bool OrderClaims::Claimed(int64_t id, bool entrust) const { return (entrust ? entrusts_ : positions_).count(id) > 0; }

std::set<int64_t> OrderClaims::ClaimedEntrustsLike(const OrderTerms& terms) const {
  std::set<int64_t> ids;
  for (const auto& [id, t] : entrusts_)
    if (SameHolding(t, terms)) ids.insert(id);
  return ids;
}

int OrderClaims::OpenOrders(const OrderTerms& terms) const {
  const uint64_t now = win::ClockNowMs();
  int n = 0;
  for (const auto& [order, u] : open_)
    if (u.terms == terms && u.untilMs > now) ++n;
  return n;
}

std::vector<const OrderClaims::Unresolved*> OrderClaims::Group(uint64_t order, size_t* self) const {
  std::vector<const Unresolved*> group;
  auto mine = open_.find(order);
  if (mine == open_.end()) return group;
  const uint64_t now = win::ClockNowMs();
  for (const auto& [n, u] : open_) {
    if (!(u.terms == mine->second.terms) || (n != order && u.untilMs <= now)) continue;
    if (n == order) *self = group.size();
    group.push_back(&u);
  }
  return group;
}

int64_t OrderClaims::Choose(uint64_t order, const std::vector<Holding>& candidates, bool entrust) const {
  size_t self = 0;
  const std::vector<const Unresolved*> group = Group(order, &self);
  if (group.empty()) return 0;
  std::vector<Holding> fresh;
  for (const Holding& h : candidates)
    if (h.id != 0 && !Claimed(h.id, entrust)) fresh.push_back(h);

  // One that no other open order of these terms could have opened.
  for (const Holding& h : fresh) {
    if (!CouldOwn(*group[self], h, entrust)) continue;
    bool alone = true;
    for (size_t i = 0; i < group.size() && alone; ++i) alone = i == self || !CouldOwn(*group[i], h, entrust);
    if (alone) return h.id;
  }
  // As many new holdings as open orders: each order was carried out. They pair up in the order
  // they were sent, the older order with the older holding.
  std::vector<bool> taken(fresh.size(), false);
  int64_t mine = 0;
  for (size_t i = 0; i < group.size(); ++i) {
    size_t j = 0;
    while (j < fresh.size() && (taken[j] || !CouldOwn(*group[i], fresh[j], entrust))) ++j;
    if (j == fresh.size()) return 0;
    taken[j] = true;
    if (i == self) mine = fresh[j].id;
  }
  return mine;
}
