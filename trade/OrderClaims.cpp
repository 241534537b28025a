#include "trade/OrderClaims.h"

#include <algorithm>

#include "base/TimeUtil.h"
#include "net/RequestKinds.h"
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
  ++version_;
  (entrust ? entrustReads_ : positionReads_).push_back({issuedMs, answeredMs, ids});
  std::map<int64_t, uint64_t>& listed = entrust ? entrustsListed_ : positionsListed_;
  for (int64_t id : ids) {
    auto [it, added] = listed.emplace(id, answeredMs);
    if (!added) it->second = std::min(it->second, answeredMs);
  }
  Prune();
}

void OrderClaims::Prune() {
  if (open_.empty()) {
    positionReads_.clear();
    entrustReads_.clear();
    positionsListed_.clear();
    entrustsListed_.clear();
    return;
  }
  // A read answered before every order in doubt was sent tells nothing about their windows: what
  // it listed each of them holds in its own set of what was held (so its first listings may stay).
  uint64_t first = UINT64_MAX;
  for (const auto& [n, u] : open_)
    if (!u.late) first = std::min(first, u.sentMs);
  for (std::vector<Read>* reads : {&positionReads_, &entrustReads_})
    reads->erase(std::remove_if(reads->begin(), reads->end(), [first](const Read& r) { return r.answeredMs < first; }),
                 reads->end());
}

uint64_t OrderClaims::Open(const OrderTerms& terms, std::set<int64_t> positions, std::set<int64_t> entrusts) {
  ++version_;
  const uint64_t order = next_++;
  Unresolved u;
  u.terms = terms;
  u.positions = std::move(positions);
  u.entrusts = std::move(entrusts);
  // What the orders in doubt have seen was there before this one went out, also what has
  // closed since, when the reads that listed it may be gone.
  for (const auto& [n, other] : open_)
    for (const auto& [id, h] : other.seen) (other.terms.market ? u.positions : u.entrusts).insert(id);
  u.sentMs = win::ClockNowMs();
  u.sentClockMs = GetCurrentTimeMs();
  open_[order] = std::move(u);
  return order;
}

void OrderClaims::SentAt(uint64_t order, int64_t brokerTime) {
  ++version_;
  auto it = open_.find(order);
  if (it != open_.end()) it->second.sentAt = Milliseconds(brokerTime);
}

void OrderClaims::Lost(uint64_t order) {
  ++version_;
  auto it = open_.find(order);
  if (it == open_.end()) return;
  const uint64_t now = win::ClockNowMs();
  it->second.endMs = now + request_kind::kLateArrivalMs;
  it->second.ownsUntilMs = now + request_kind::kLateWatchMs;
}

void OrderClaims::NotCarriedOut(uint64_t order) {
  auto it = open_.find(order);
  if (it == open_.end()) return;
  WaitNoMore(it->second);
  Prune();
}

void OrderClaims::WaitNoMore(Unresolved& u) {
  if (u.late) return;
  ++version_;
  // What the reads show held before it was sent is never its own; its holdings are known
  // without them from now on, and the reads go with the last order they speak for.
  for (const Read& r : positionReads_)
    if (r.answeredMs < u.sentMs) u.positions.insert(r.ids.begin(), r.ids.end());
  for (const Read& r : entrustReads_)
    if (r.answeredMs < u.sentMs) u.entrusts.insert(r.ids.begin(), r.ids.end());
  u.late = true;
}

uint64_t OrderClaims::WindowEnd(uint64_t order) const {
  auto it = open_.find(order);
  return it == open_.end() ? 0 : it->second.endMs;
}

void OrderClaims::Close(uint64_t order, int64_t id, bool entrust) {
  ++version_;
  auto it = open_.find(order);
  if (it == open_.end()) return;
  if (id != 0) (entrust ? entrusts_ : positions_)[id] = it->second.terms;
  open_.erase(it);
  Prune();
}

void OrderClaims::Clear() {
  ++version_;
  worked_.clear();
  open_.clear();
  positions_.clear();
  entrusts_.clear();
  positionReads_.clear();
  entrustReads_.clear();
  positionsListed_.clear();
  entrustsListed_.clear();
}

bool OrderClaims::Claimed(int64_t id, bool entrust) const { return (entrust ? entrusts_ : positions_).count(id) > 0; }

std::set<int64_t> OrderClaims::ClaimedEntrustsLike(const OrderTerms& terms) const {
  std::set<int64_t> ids;
  for (const auto& [id, t] : entrusts_)
    if (SameHolding(t, terms)) ids.insert(id);
  for (const auto& [n, u] : open_)
    if (u.late && !u.terms.market && SameHolding(u.terms, terms))
      for (const auto& [id, h] : u.seen) ids.insert(id);
  return ids;
}

int OrderClaims::OpenOrders(const OrderTerms& terms) const {
  int n = 0;
  for (const auto& [order, u] : open_)
    if (u.terms == terms) ++n;
  return n;
}

uint64_t OrderClaims::ListedBy(int64_t id, bool entrust) const {
  const std::map<int64_t, uint64_t>& listed = entrust ? entrustsListed_ : positionsListed_;
  auto it = listed.find(id);
  return it == listed.end() ? UINT64_MAX : it->second;
}

bool OrderClaims::CouldOwn(const Unresolved& order, const Holding& h, bool entrust) const {
  if ((entrust ? order.entrusts : order.positions).count(h.id)) return false;
  if (order.sentAt != 0 && h.openedAt != 0 && Milliseconds(h.openedAt) < order.sentAt) return false;
  // Its window ending does not rule out a later holding: a call held longer still lands, and
  // given to an alike order the holding would leave that order's own to this one. Only what
  // appears after its watch is over is taken for somebody else's. (A fill read from the history
  // was never listed: it is judged by its times alone.)
  const uint64_t listed = ListedBy(h.id, entrust);
  if (listed != UINT64_MAX && listed > order.ownsUntilMs) return false;
  if (order.late) return true;  // held before it was sent: in its sets by now
  return listed >= order.sentMs;  // else held before the order went out
}

const OrderClaims::Owners& OrderClaims::FindOwners(uint64_t order, const std::vector<Holding>& candidates,
                                                   bool entrust) {
  const OrderTerms& terms = open_.at(order).terms;
  auto it = std::find_if(worked_.begin(), worked_.end(),
                         [&](const Worked& w) { return w.terms == terms && w.entrust == entrust; });
  if (it == worked_.end()) it = worked_.insert(worked_.end(), Worked{terms, entrust, {}, UINT64_MAX, {}});
  if (it->version != version_ || it->candidates != candidates) {
    it->owners = WorkOutOwners(order, candidates, entrust);
    it->candidates = candidates;
    it->version = version_;
  }
  return it->owners;
}

OrderClaims::Owners OrderClaims::WorkOutOwners(uint64_t order, const std::vector<Holding>& candidates,
                                               bool entrust) const {
  Owners o;
  auto mine = open_.find(order);
  if (mine == open_.end()) return o;
  std::vector<uint64_t> group;  // the orders in doubt that look like this one
  for (const auto& [n, u] : open_)
    if (u.terms == mine->second.terms) group.push_back(n);
  // What is listed now, and what was seen before and has closed since.
  std::map<int64_t, Holding> all;
  for (uint64_t n : group) all.insert(open_.at(n).seen.begin(), open_.at(n).seen.end());
  for (const Holding& h : candidates) all[h.id] = h;
  for (const auto& [id, h] : all)
    if (id != 0 && !Claimed(id, entrust)) o.fresh.push_back(h);
  // Who could have opened each holding.
  o.owners.resize(o.fresh.size());
  for (size_t i = 0; i < o.fresh.size(); ++i)
    for (uint64_t n : group)
      if (CouldOwn(open_.at(n), o.fresh[i], entrust)) o.owners[i].insert(n);

  // A holding with one possible owner is that order's; that order then owns no other, which may
  // leave another holding with one possible owner. An order left two such holdings owns neither
  // for certain: one of them is somebody else's.
  for (bool more = true; more;) {
    more = false;
    std::map<uint64_t, std::vector<size_t>> forced;
    for (size_t i = 0; i < o.fresh.size(); ++i) {
      if (o.taken.count(i)) continue;
      std::vector<uint64_t> left;
      for (uint64_t n : o.owners[i])
        if (!o.owned.count(n)) left.push_back(n);
      if (left.size() == 1) forced[left[0]].push_back(i);
    }
    for (const auto& [n, holdings] : forced) {
      if (holdings.size() != 1) continue;
      o.owned[n] = holdings[0];
      o.taken.insert(holdings[0]);
      more = true;
    }
  }

  std::map<uint64_t, std::vector<size_t>>& mayOwn = o.mayOwn;
  for (size_t i = 0; i < o.fresh.size(); ++i)
    if (!o.taken.count(i))
      for (uint64_t n : o.owners[i])
        if (!o.owned.count(n)) mayOwn[n].push_back(i);
  const size_t words = (o.fresh.size() + 63) / 64;
  for (const auto& [n, holdings] : mayOwn) {
    std::vector<uint64_t>& bits = o.mayOwnBits[n];
    bits.assign(words, 0);
    for (size_t i : holdings) bits[i / 64] |= uint64_t{1} << (i % 64);
  }
  std::vector<bool> grouped(o.fresh.size(), false);
  for (const auto& [first, ignored] : mayOwn) {
    if (o.groupOf.count(first)) continue;
    const size_t g = o.groups.size();
    Owners::Group& group = o.groups.emplace_back();
    o.groupOf[first] = g;
    group.orders.push_back(first);
    for (size_t next = 0; next < group.orders.size(); ++next)
      for (size_t i : mayOwn[group.orders[next]]) {
        if (grouped[i]) continue;
        grouped[i] = true;
        group.holdings.push_back(i);
        for (uint64_t n : o.owners[i])
          if (!o.owned.count(n) && o.groupOf.emplace(n, g).second) group.orders.push_back(n);
      }
  }
  return o;
}

Choice OrderClaims::Judge(uint64_t order, const std::vector<Holding>& candidates, bool entrust, uint64_t readSentMs) {
  Choice c;
  auto mine = open_.find(order);
  if (mine == open_.end()) return c;
  for (const Holding& h : candidates) mine->second.seen[h.id] = h;
  const Owners& o = FindOwners(order, candidates, entrust);
  if (auto it = o.owned.find(order); it != o.owned.end()) {
    c.id = o.fresh[it->second].id;
    return c;
  }
  // The holdings it may own and the orders that may own them instead: not the whole group, which
  // alike orders lost one after another chain on for as long as they come.
  auto in = o.groupOf.find(order);
  if (in == o.groupOf.end()) return c;
  const Owners::Group& group = o.groups[in->second];
  c.doubtful = true;
  for (size_t i : o.mayOwn.at(order)) c.mayBe.push_back(o.fresh[i].id);
  std::sort(c.mayBe.begin(), c.mayBe.end());
  const std::vector<uint64_t>& own = o.mayOwnBits.at(order);
  for (uint64_t n : group.orders) {
    if (n == order) continue;
    const std::vector<uint64_t>& theirs = o.mayOwnBits.at(n);
    for (size_t w = 0; w < own.size(); ++w)
      if (own[w] & theirs[w]) {
        c.alikeSentAt.push_back(open_.at(n).sentClockMs);
        break;
      }
  }
  std::sort(c.alikeSentAt.begin(), c.alikeSentAt.end());
  // Its own window decides, not the group's: alike orders lost one after another keep a group
  // open for as long as they come, and the order is owed word once its own call is past landing.
  Unresolved& u = mine->second;
  if (!u.late && (u.endMs == 0 || readSentMs <= u.endMs)) return c;
  c.settled = true;
  WaitNoMore(u);
  Prune();
  return c;
}
