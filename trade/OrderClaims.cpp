#include "trade/OrderClaims.h"

#include <algorithm>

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

void OrderClaims::Saw(bool entrust, uint64_t issuedMs, uint64_t answeredMs, const std::set<int64_t>& ids) {
  (entrust ? entrustReads_ : positionReads_).push_back({issuedMs, answeredMs, ids});
  Prune();
}

void OrderClaims::Prune() {
  if (open_.empty()) {
    positionReads_.clear();
    entrustReads_.clear();
    return;
  }
  // A read answered before every order in doubt was sent tells nothing about their windows: what
  // it listed each of them holds in its own set of what was held.
  uint64_t first = UINT64_MAX;
  for (const auto& [n, u] : open_) first = std::min(first, u.sentMs);
  for (std::vector<Read>* reads : {&positionReads_, &entrustReads_})
    reads->erase(std::remove_if(reads->begin(), reads->end(), [first](const Read& r) { return r.answeredMs < first; }),
                 reads->end());
}

uint64_t OrderClaims::Open(const OrderTerms& terms, std::set<int64_t> positions, std::set<int64_t> entrusts) {
  const uint64_t order = next_++;
  Unresolved u;
  u.terms = terms;
  u.positions = std::move(positions);
  u.entrusts = std::move(entrusts);
  u.sentMs = win::ClockNowMs();
  open_[order] = std::move(u);
  return order;
}

void OrderClaims::SentAt(uint64_t order, int64_t brokerTime) {
  auto it = open_.find(order);
  if (it != open_.end()) it->second.sentAt = Milliseconds(brokerTime);
}

void OrderClaims::Lost(uint64_t order) {
  auto it = open_.find(order);
  if (it != open_.end()) it->second.endMs = win::ClockNowMs() + kLateArrivalMs;
}

uint64_t OrderClaims::WindowEnd(uint64_t order) const {
  auto it = open_.find(order);
  return it == open_.end() ? 0 : it->second.endMs;
}

void OrderClaims::Close(uint64_t order, int64_t id, bool entrust) {
  auto it = open_.find(order);
  if (it == open_.end()) return;
  if (id != 0) (entrust ? entrusts_ : positions_)[id] = it->second.terms;
  open_.erase(it);
  Prune();
}

void OrderClaims::Clear() {
  open_.clear();
  positions_.clear();
  entrusts_.clear();
  positionReads_.clear();
  entrustReads_.clear();
}

bool OrderClaims::Claimed(int64_t id, bool entrust) const { return (entrust ? entrusts_ : positions_).count(id) > 0; }

std::set<int64_t> OrderClaims::ClaimedEntrustsLike(const OrderTerms& terms) const {
  std::set<int64_t> ids;
  for (const auto& [id, t] : entrusts_)
    if (SameHolding(t, terms)) ids.insert(id);
  return ids;
}

int OrderClaims::OpenOrders(const OrderTerms& terms) const {
  int n = 0;
  for (const auto& [order, u] : open_)
    if (u.terms == terms) ++n;
  return n;
}

OrderClaims::Appeared OrderClaims::WhenAppeared(int64_t id, bool entrust) const {
  const std::vector<Read>& reads = entrust ? entrustReads_ : positionReads_;
  Appeared a;
  uint64_t lastListedSent = 0;
  bool listed = false;
  for (const Read& r : reads) {
    if (!r.ids.count(id)) continue;
    listed = true;
    a.by = std::min(a.by, r.answeredMs);
    lastListedSent = std::max(lastListedSent, r.issuedMs);
  }
  if (!listed) return a;
  // A read answered before a read that lists it was sent, and not listing it, saw the broker
  // before it was opened (holdings never come back once gone).
  for (const Read& r : reads)
    if (!r.ids.count(id) && r.answeredMs < lastListedSent) a.after = std::max(a.after, r.issuedMs);
  return a;
}

bool OrderClaims::CouldOwn(const Unresolved& order, const Holding& h, bool entrust) const {
  if ((entrust ? order.entrusts : order.positions).count(h.id)) return false;
  if (order.sentAt != 0 && h.openedAt != 0 && Milliseconds(h.openedAt) < order.sentAt) return false;
  const Appeared a = WhenAppeared(h.id, entrust);
  if (a.by < order.sentMs) return false;                     // held before the order went out
  return order.endMs == 0 || a.after <= order.endMs;         // or opened after it could land
}

int64_t OrderClaims::Choose(uint64_t order, const std::vector<Holding>& candidates, bool entrust,
                            bool* doubtful) const {
  if (doubtful) *doubtful = false;
  auto mine = open_.find(order);
  if (mine == open_.end()) return 0;
  std::vector<uint64_t> group;  // the orders in doubt that look like this one
  for (const auto& [n, u] : open_)
    if (u.terms == mine->second.terms) group.push_back(n);
  std::vector<Holding> fresh;
  for (const Holding& h : candidates)
    if (h.id != 0 && !Claimed(h.id, entrust)) fresh.push_back(h);
  // Who could have opened each holding.
  std::vector<std::set<uint64_t>> owners(fresh.size());
  for (size_t i = 0; i < fresh.size(); ++i)
    for (uint64_t n : group)
      if (CouldOwn(open_.at(n), fresh[i], entrust)) owners[i].insert(n);

  // A holding with one possible owner is that order's; that order then owns no other, which may
  // leave another holding with one possible owner. An order left two such holdings owns neither
  // for certain: one of them is somebody else's.
  std::map<uint64_t, size_t> owned;  // order -> holding
  std::set<size_t> taken;
  for (bool more = true; more;) {
    more = false;
    std::map<uint64_t, std::vector<size_t>> forced;
    for (size_t i = 0; i < fresh.size(); ++i) {
      if (taken.count(i)) continue;
      std::vector<uint64_t> left;
      for (uint64_t n : owners[i])
        if (!owned.count(n)) left.push_back(n);
      if (left.size() == 1) forced[left[0]].push_back(i);
    }
    for (const auto& [n, holdings] : forced) {
      if (holdings.size() != 1) continue;
      owned[n] = holdings[0];
      taken.insert(holdings[0]);
      more = true;
    }
  }
  auto it = owned.find(order);
  if (it != owned.end()) return fresh[it->second].id;
  if (doubtful)
    for (size_t i = 0; i < fresh.size(); ++i)
      if (!taken.count(i) && owners[i].count(order)) *doubtful = true;
  return 0;
}
