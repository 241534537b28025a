// The heavier built-ins on a chart-sized series (10,000 bars) and a long one (100,000 bars):
// the chip distribution (WINNER, COST), SAR, ZIG and the per-bar time decoding.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "formula/runtime/BuiltinRegistry.h"
#include "formula/runtime/FormulaRegistry.h"
#include "formula/runtime/KLineSet.h"

namespace {

// Calls single built-in functions directly on a bound series of bars, with no formula text to
// compile, and times the calls. DataIdFor makes one random walk per bar count and keeps its id, so
// benchmarks of one size share the same bars and Close reads the series that WINNER then runs
// over. Run registers the built-ins and fetches the id before its timed loop starts.
int32_t DataIdFor(int bars) {
    static std::map<int, int32_t> ids;
    auto it = ids.find(bars);
    if (it != ids.end()) return it->second;
    CKLineSet set;
    set.Resize(bars);
    std::mt19937 rng(11);
    std::normal_distribution<double> step(0.0, 0.5);
    double price = 1000;
    for (int i = 0; i < bars; ++i) {
        // A bar opens at the close before it, and the floor of 1 stops the walk from reaching
        // zero.
        const double o = price, c = std::max(1.0, price + step(rng));
        KLineBar k{};
        k.time = 1700000000 + 60LL * i;
        k.open = o;
        k.close = c;
        k.high = std::max(o, c) + std::fabs(step(rng));
        k.low = std::min(o, c) - std::fabs(step(rng));
        // Volumes cycle through 17 values, from 1000 to 1800.
        k.volume = 1000 + (i % 17) * 50;
        set.SetBar(i, k);
        price = c;
    }
    DataKey key;
    key.code = "BENCH" + std::to_string(bars);
    const int32_t id = BindDataProvider("BENCH", &set, nullptr, nullptr, key, 0, 2, nullptr, 0, bars);
    ids.emplace(bars, id);
    return id;
}

void Run(benchmark::State& state, const char* name, std::vector<CPZVariant> args) {
    // MA stands for the whole set: once it is found, later benchmarks skip the registration.
    if (!FindBuiltinFunction("MA")) RegisterBuiltinFunctions();
    FunctionRef f = FindBuiltinFunction(name);
    const int32_t id = DataIdFor(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // A fresh result for each call puts its construction and release inside the measured time.
        CPZVariant result;
        f->Call(id, result, args, nullptr);
        benchmark::DoNotOptimize(result.SeriesData());
    }
    // Counting bars as items lets the two sizes be compared per bar.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

FloatSeries Close(int bars) {
    std::shared_ptr<DataProvider> p = GetDataProvider(DataIdFor(bars));
    return p->GetOwnSeries("CLOSE");
}

void BM_Winner(benchmark::State& s) {
    Run(s, "WINNER", {CPZVariant(Close(static_cast<int>(s.range(0))))});
}
void BM_Cost(benchmark::State& s) { Run(s, "COST", {CPZVariant(50.0f)}); }
void BM_Sar(benchmark::State& s) { Run(s, "SAR", {CPZVariant(10.0f), CPZVariant(2.0f), CPZVariant(20.0f)}); }
void BM_Zig(benchmark::State& s) { Run(s, "ZIG", {CPZVariant(3.0f), CPZVariant(5.0f)}); }
void BM_Date(benchmark::State& s) { Run(s, "DATE", {}); }

BENCHMARK(BM_Winner)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cost)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sar)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zig)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Date)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
