// The simulated market of the broker stand-in: a fixed catalogue of instruments whose prices
// move one tick per Step. Prices are whole points (10^-digits), drawn from a generator seeded at
// construction, so the same seed and the same number of steps give the same prices everywhere.
// Not thread-safe: the Broker guards it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace broker {

struct Instrument {
  std::string code;          // trade code, e.g. "BTCUSD"
  std::string name;          // symbol shown
  std::string webName;       // long name
  std::string excode;        // exchange group code
  std::string exchangeName;  // exchange group name
  int type = 0;              // exchange group type
  int digits = 5;
  std::int64_t startPoints = 0;   // first bid and the previous close
  std::int64_t spreadPoints = 0;  // ask - bid
  std::int64_t stepPoints = 0;    // largest move per tick
  double contractSize = 1;        // units per lot
  double marginRate = 0.01;       // margin = notional * rate
};

struct Quote {
  std::int64_t bid = 0;  // points
  std::int64_t ask = 0;
  std::int64_t open = 0;
  std::int64_t high = 0;
  std::int64_t low = 0;
  std::int64_t lastClose = 0;
  std::int64_t timeMs = 0;
};

struct Bar {
  std::int64_t start = 0;  // seconds
  std::int64_t end = 0;
  std::int64_t open = 0, high = 0, low = 0, close = 0;  // points
};

class Market {
 public:
  // extra: generated instruments ("SYN001", ...) after the fixed catalogue.
  Market(std::uint64_t seed, std::int64_t startMs, int extra = 0);

  const std::vector<Instrument>& Instruments() const { return instruments_; }
  const Instrument* Find(const std::string& code) const;
  // By trade code, else by the name shown (the two differ for some instruments).
  const Instrument* FindByCodeOrName(const std::string& text) const;
  // Null for an unknown code.
  const Quote* GetQuote(const std::string& code) const;

  // One tick for every instrument; nowMs becomes the quote time.
  void Step(std::int64_t nowMs);
  std::int64_t NowMs() const { return nowMs_; }
  std::uint64_t Steps() const { return steps_; }

  // Overrides a bid (and the ask with it), for tests that need a price to cross a level.
  void SetBid(const std::string& code, std::int64_t bidPoints);

  // Seconds per bar of a K-line period name ("sec1" ... "month"); 0 for an unknown name.
  static std::int64_t PeriodSeconds(const std::string& period);
  // `count` bars, oldest first, ending with the bar that holds the current time and closes at
  // the current bid. An instrument's past per period is made at its first request and kept for
  // the market's life: later requests give the same past bars, extended by the ticks since.
  std::vector<Bar> KLine(const std::string& code, const std::string& period, int count);

  // Points as a decimal text with the instrument's digits.
  static std::string Format(std::int64_t points, int digits);
  // The quote-channel record of one instrument, without the "$_" terminator.
  std::string QuoteRecord(const std::string& code) const;

 private:
  struct History {
    std::size_t instrument = 0;
    std::int64_t seconds = 0;
    std::vector<Bar> bars;
  };
  // Older bars before the oldest kept, walking back from its open.
  void GrowBack(const Instrument& in, const std::string& period, History& h, std::size_t count) const;
  // The newest bar follows the bid; bars the clock has passed are closed and new ones opened.
  static void Extend(History& h, std::int64_t bid, std::int64_t nowSeconds);

  std::vector<Instrument> instruments_;
  std::map<std::pair<std::string, std::string>, History> histories_;  // by code and period
  std::vector<Quote> quotes_;
  std::uint64_t seed_;
  std::uint64_t state_;
  std::vector<std::uint64_t> ownStates_;
  std::uint64_t steps_ = 0;
  std::int64_t nowMs_;
};

// splitmix64: small, fast and the same on every platform (std distributions are not).
std::uint64_t NextRandom(std::uint64_t& state);

}  // namespace broker
