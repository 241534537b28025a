#include "tools/broker/Market.h"

#include <algorithm>
#include <cstdio>

namespace broker {

std::uint64_t NextRandom(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

namespace {

std::vector<Instrument> Catalogue() {
  // code, name, web name, excode, group name, type, digits, start, spread, step, contract, margin
  return {
      {"EURUSD", "EURUSD", "Euro / US Dollar", "FX", "Forex", 1, 5, 108500, 12, 8, 100000, 0.01},
      {"GBPUSD", "GBPUSD", "British Pound / US Dollar", "FX", "Forex", 1, 5, 127000, 15, 10, 100000, 0.01},
      {"USDJPY", "USDJPY", "US Dollar / Japanese Yen", "FX", "Forex", 1, 3, 150000, 12, 8, 100000, 0.01},
      {"XAUUSD", "XAUUSD", "Gold / US Dollar", "METAL", "Metals", 2, 2, 200000, 30, 25, 100, 0.01},
      {"XAGUSD", "XAGUSD", "Silver / US Dollar", "METAL", "Metals", 2, 3, 23000, 20, 12, 5000, 0.01},
      {"US30", "US30", "Wall Street 30", "INDEX", "Indices", 3, 1, 380000, 20, 30, 1, 0.02},
      {"NAS100", "NAS100", "US Tech 100", "INDEX", "Indices", 3, 1, 175000, 15, 25, 1, 0.02},
      {"BTCUSD", "BTCUSD", "Bitcoin / US Dollar", "CRYPTO", "Crypto", 4, 2, 4200000, 2000, 1500, 1, 0.1},
      {"ETHUSD", "ETHUSD", "Ethereum / US Dollar", "CRYPTO", "Crypto", 4, 2, 220000, 150, 120, 1, 0.1},
      // Energy contracts are traded under a contract code and shown under their market name.
      {"XTIUSD", "USOIL", "US Crude Oil (WTI)", "ENERGY", "Energy", 5, 2, 7850, 4, 6, 1000, 0.02},
      {"XBRUSD", "UKOIL", "Brent Crude Oil", "ENERGY", "Energy", 5, 2, 8240, 4, 6, 1000, 0.02},
      {"XNGUSD", "NGAS", "Natural Gas", "ENERGY", "Energy", 5, 3, 2650, 4, 6, 10000, 0.02},
  };
}

std::uint64_t HashText(std::uint64_t h, const std::string& text) {
  for (unsigned char c : text) h = (h ^ c) * 0x100000001B3ull;
  return h;
}

// Bars of an instrument's past made at its first request (more only for a longer request).
constexpr std::size_t kHistoryDepth = 2000;

// The first instruments share one generator, in catalogue order; each one listed after them
// has a generator of its own, so that adding an instrument never moves the others' prices.
constexpr std::size_t kSharedStreamCount = 9;

}  // namespace

Market::Market(std::uint64_t seed, std::int64_t startMs, int extra)
    : instruments_(Catalogue()), seed_(seed), state_(seed), nowMs_(startMs) {
  for (int n = 1; n <= extra; ++n) {
    char code[16];
    std::snprintf(code, sizeof code, "SYN%03d", n);
    instruments_.push_back({code, code, "Generated instrument " + std::to_string(n), "SYN", "Generated", 7, 2,
                            10000 + 37 * n, 4, 6, 100, 0.01});
  }
  for (std::size_t i = kSharedStreamCount; i < instruments_.size(); ++i)
    ownStates_.push_back(HashText(seed ^ 0x84222325CBF29CE4ull, instruments_[i].code));
  for (const Instrument& in : instruments_) {
    Quote q;
    q.bid = q.open = q.high = q.low = q.lastClose = in.startPoints;
    q.ask = in.startPoints + in.spreadPoints;
    q.timeMs = startMs;
    quotes_.push_back(q);
  }
}

const Instrument* Market::Find(const std::string& code) const {
  for (const Instrument& in : instruments_)
    if (in.code == code) return &in;
  return nullptr;
}

const Instrument* Market::FindByCodeOrName(const std::string& text) const {
  if (const Instrument* in = Find(text)) return in;
  for (const Instrument& in : instruments_)
    if (in.name == text) return &in;
  return nullptr;
}

const Quote* Market::GetQuote(const std::string& code) const {
  for (std::size_t i = 0; i < instruments_.size(); ++i)
    if (instruments_[i].code == code) return &quotes_[i];
  return nullptr;
}

void Market::Step(std::int64_t nowMs) {
  nowMs_ = nowMs;
  ++steps_;
  for (std::size_t i = 0; i < instruments_.size(); ++i) {
    const Instrument& in = instruments_[i];
    Quote& q = quotes_[i];
    auto span = static_cast<std::uint64_t>(2 * in.stepPoints + 1);
    std::uint64_t& state = i < kSharedStreamCount ? state_ : ownStates_[i - kSharedStreamCount];
    std::int64_t move = static_cast<std::int64_t>(NextRandom(state) % span) - in.stepPoints;
    // Drift back toward the start so that a long run stays in a sensible range.
    if (q.bid > in.startPoints * 3 / 2) move -= in.stepPoints / 2;
    if (q.bid < in.startPoints / 2) move += in.stepPoints / 2;
    q.bid = std::max<std::int64_t>(q.bid + move, 1);
    q.ask = q.bid + in.spreadPoints;
    q.high = std::max(q.high, q.bid);
    q.low = std::min(q.low, q.bid);
    q.timeMs = nowMs;
  }
  for (auto& [key, h] : histories_) Extend(h, quotes_[h.instrument].bid, nowMs / 1000);
}

void Market::SetBid(const std::string& code, std::int64_t bidPoints) {
  for (std::size_t i = 0; i < instruments_.size(); ++i) {
    if (instruments_[i].code != code) continue;
    Quote& q = quotes_[i];
    q.bid = bidPoints;
    q.ask = bidPoints + instruments_[i].spreadPoints;
    q.high = std::max(q.high, q.bid);
    q.low = std::min(q.low, q.bid);
  }
}

std::int64_t Market::PeriodSeconds(const std::string& period) {
  static const struct {
    const char* name;
    std::int64_t seconds;
  } periods[] = {{"sec1", 1},       {"sec5", 5},      {"min1", 60},      {"min5", 300},
                 {"min15", 900},    {"min30", 1800},  {"min60", 3600},   {"hr4", 14400},
                 {"day", 86400},    {"week", 604800}, {"month", 2592000}};
  for (const auto& p : periods)
    if (period == p.name) return p.seconds;
  return 0;
}

std::vector<Bar> Market::KLine(const std::string& code, const std::string& period, int count) {
  std::vector<Bar> bars;
  const Instrument* in = Find(code);
  const Quote* q = GetQuote(code);
  const std::int64_t secs = PeriodSeconds(period);
  if (!in || !q || secs == 0 || count <= 0) return bars;
  auto [it, made] = histories_.try_emplace({code, period});
  History& h = it->second;
  if (made) {
    h.instrument = static_cast<std::size_t>(in - instruments_.data());
    h.seconds = secs;
    // The bar that holds the current time, closing at the bid; the past grows back from it.
    const std::int64_t now = q->timeMs / 1000;
    const std::int64_t start = now - ((now % secs) + secs) % secs;
    h.bars.push_back(Bar{start, start + secs, q->bid, q->bid, q->bid, q->bid});
    // Deep enough at once for every request: the past does not depend on which came first.
    GrowBack(*in, period, h, std::max<std::size_t>(static_cast<std::size_t>(count), kHistoryDepth));
  }
  Extend(h, q->bid, q->timeMs / 1000);
  if (h.bars.size() < static_cast<std::size_t>(count)) GrowBack(*in, period, h, static_cast<std::size_t>(count));
  bars.assign(h.bars.end() - count, h.bars.end());
  return bars;
}

void Market::GrowBack(const Instrument& in, const std::string& period, History& h, std::size_t count) const {
  // Drawn from the instrument, the period and how many bars are kept: the same past every time,
  // whatever the clock says.
  std::uint64_t state = HashText(HashText(seed_ ^ 0xCBF29CE484222325ull, in.code), period) ^ h.bars.size();
  // Bars move more over longer periods, roughly with the square root of the bar length.
  std::int64_t scale = 1;
  while (scale * scale * 4 < h.seconds) scale *= 2;
  const std::int64_t range = std::max<std::int64_t>(in.stepPoints * scale, 1);
  std::vector<Bar> older(count - h.bars.size());
  std::int64_t close = h.bars.front().open;
  for (std::size_t i = older.size(); i-- > 0;) {
    Bar& b = older[i];
    b.start = (i + 1 < older.size() ? older[i + 1].start : h.bars.front().start) - h.seconds;
    b.end = b.start + h.seconds;
    b.close = close;
    const std::int64_t move =
        static_cast<std::int64_t>(NextRandom(state) % static_cast<std::uint64_t>(2 * range + 1)) - range;
    b.open = std::max<std::int64_t>(close - move, 1);
    const auto wickUp = static_cast<std::int64_t>(NextRandom(state) % static_cast<std::uint64_t>(range + 1));
    const auto wickDown = static_cast<std::int64_t>(NextRandom(state) % static_cast<std::uint64_t>(range + 1));
    b.high = std::max(b.open, b.close) + wickUp / 2;
    b.low = std::max<std::int64_t>(std::min(b.open, b.close) - wickDown / 2, 1);
    close = b.open;
  }
  h.bars.insert(h.bars.begin(), older.begin(), older.end());
}

void Market::Extend(History& h, std::int64_t bid, std::int64_t nowSeconds) {
  Bar& last = h.bars.back();
  const std::int64_t start = nowSeconds - ((nowSeconds % h.seconds) + h.seconds) % h.seconds;
  if (start <= last.start) {
    last.close = bid;
    last.high = std::max(last.high, bid);
    last.low = std::min(last.low, bid);
    return;
  }
  // Periods without a tick stay flat at the last close; the new bar opens there too.
  const std::int64_t close = last.close;
  constexpr std::size_t kMostKept = 20000;
  for (std::int64_t s = last.end; s < start; s += h.seconds) {
    if (h.bars.size() >= kMostKept) break;  // a long idle gap: the newest bars are what matter
    h.bars.push_back(Bar{s, s + h.seconds, close, close, close, close});
  }
  h.bars.push_back(Bar{start, start + h.seconds, close, std::max(close, bid), std::min(close, bid), bid});
  if (h.bars.size() > kMostKept) h.bars.erase(h.bars.begin(), h.bars.end() - kMostKept);
}

std::string Market::Format(std::int64_t points, int digits) {
  bool negative = points < 0;
  std::uint64_t v = negative ? static_cast<std::uint64_t>(-(points + 1)) + 1 : static_cast<std::uint64_t>(points);
  std::string digitsText = std::to_string(v);
  if (digits > 0) {
    if (digitsText.size() <= static_cast<std::size_t>(digits))
      digitsText.insert(0, static_cast<std::size_t>(digits) + 1 - digitsText.size(), '0');
    digitsText.insert(digitsText.size() - static_cast<std::size_t>(digits), ".");
  }
  return negative ? "-" + digitsText : digitsText;
}

std::string Market::QuoteRecord(const std::string& code) const {
  const Instrument* in = Find(code);
  const Quote* q = GetQuote(code);
  if (!in || !q) return {};
  std::int64_t change = q->bid - q->lastClose;
  char percent[32];
  std::snprintf(percent, sizeof percent, "%.2f", q->lastClose ? 100.0 * static_cast<double>(change) / static_cast<double>(q->lastClose) : 0.0);
  // DRAVIK, code, bid, open, previous close, high, low, change, change %, time ms, ask
  std::string r = "DRAVIK," + code + "," + Format(q->bid, in->digits) + "," + Format(q->open, in->digits) + "," +
                  Format(q->lastClose, in->digits) + "," + Format(q->high, in->digits) + "," +
                  Format(q->low, in->digits) + "," + Format(change, in->digits) + "," + percent + "," +
                  std::to_string(q->timeMs) + "," + Format(q->ask, in->digits);
  return r;
}

}  // namespace broker
