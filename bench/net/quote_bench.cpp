// Quote records through the quote channel's receive side: framing, record splitting, the
// latest-record cache, and the 250 ms dispatch writing them into instruments. Items are
// records received; the catalogue holds every code and stores each value as text.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "net/QuoteCache.h"

namespace {

struct Goods : IQuoteGoods {
  int64_t time = 0;
  std::string values[8];
  void SetQuoteTime(int64_t seconds) override { time = seconds; }
  void SetValue(const std::string& text, int16_t id) override { values[static_cast<uint16_t>(id) % 8] = text; }
};

struct Catalog : IQuoteCatalog {
  std::map<std::string, Goods> goods;
  IQuoteGoods* FindGoodsA(const std::string& code) override {
    auto it = goods.find(code);
    return it == goods.end() ? nullptr : &it->second;
  }
};

// `records` records spread over `codes` instruments, cut into 8 KiB reads as a socket would.
std::vector<std::string> MakeReads(int records, int codes, Catalog* catalog) {
  std::string stream;
  for (int i = 0; i < records; ++i) {
    char code[16];
    std::snprintf(code, sizeof code, "SYM%03d", i % codes);
    catalog->goods[code];
    char record[160];
    std::snprintf(record, sizeof record, "DRAVIK,%s,%d.%05d,1.10001,1.09990,1.10120,1.09870,-0.00031,-0.03,%lld,%d.%05d$_",
                  code, 1 + i % 3, i % 100000, 1700000000000LL + i, 1 + i % 3, (i + 7) % 100000);
    stream += record;
  }
  std::vector<std::string> reads;
  for (std::size_t at = 0; at < stream.size(); at += 8192) reads.push_back(stream.substr(at, 8192));
  return reads;
}

// One batch is what arrives between two dispatches; a tick applies the cache once.
void BM_QuoteRecordsParsedAndApplied(benchmark::State& state) {
  const int perTick = static_cast<int>(state.range(0));
  const int codes = static_cast<int>(state.range(1));
  Catalog catalog;
  const std::vector<std::string> reads = MakeReads(perTick, codes, &catalog);
  QuoteCache cache(64 * 1024);
  for (auto _ : state) {
    for (const std::string& r : reads) cache.Feed(r.data(), r.size());
    cache.ApplyTo(&catalog, 1700000000);
  }
  state.SetItemsProcessed(state.iterations() * perTick);
}
BENCHMARK(BM_QuoteRecordsParsedAndApplied)
    ->ArgNames({"records", "codes"})
    ->Args({100, 100})      // every record applied
    ->Args({1000, 100})
    ->Args({10000, 50});   // a burst: most records coalesced

}  // namespace
