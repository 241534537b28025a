// Indicator formulas over 1,000,000 bars: compile and run through the evaluator, against a
// plain C++ loop that computes the same numbers. Each benchmark reports formula_ms, plain_ms
// and their ratio; max_rel_diff shows that both computed the same series.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "formula/lang/Indicator.h"
#include "formula/runtime/AccessCore.h"
#include "formula/runtime/BuiltinRegistry.h"
#include "formula/runtime/CompileUnit.h"
#include "formula/runtime/FormulaRegistry.h"
#include "formula/runtime/ResultSet.h"

namespace {

constexpr int kBars = 1000000;
using Vec = std::vector<float>;
const float kE = EmptyValue();

struct Bars {
    Vec open, high, low, close;
    int32_t dataId = -1;
};

const Bars& TheBars() {
    static const Bars bars = [] {
        // Page faults on this machine cost tens of microseconds each; keep freed series
        // memory in the heap so that both sides measure computing, not the kernel.
        mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest value glibc accepts
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        Bars b;
        std::mt19937 rng(7);
        std::normal_distribution<double> step(0.0, 0.5);
        double price = 1000;
        b.open.resize(kBars);
        b.high.resize(kBars);
        b.low.resize(kBars);
        b.close.resize(kBars);
        auto set = std::make_unique<CKLineSet>();
        set->Resize(kBars);
        for (int i = 0; i < kBars; ++i) {
            double o = price, c = std::max(1.0, price + step(rng));
            double h = std::max(o, c) + std::fabs(step(rng)), l = std::min(o, c) - std::fabs(step(rng));
            KLineBar k{};
            k.time = 1700000000 + 60LL * i;
            k.open = o;
            k.high = h;
            k.low = l;
            k.close = c;
            set->SetBar(i, k);
            b.open[i] = float(o);
            b.high[i] = float(h);
            b.low[i] = float(l);
            b.close[i] = float(c);
            price = c;
        }
        DataKey key;
        key.code = "BENCH";
        b.dataId = BindDataProvider("BENCH", set.get(), nullptr, nullptr, key, 0, 0, nullptr, 0, kBars);
        RegisterBuiltinFunctions();
        return b;
    }();
    return bars;
}

// ---- plain loops with the formula engine's own rules (float sums, empty first bars) ----

Vec PlainMA(const Vec& x, int n) {
    Vec r(x.size(), kE);
    float s = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        if (i < size_t(n)) {
            s += x[i];
        } else {
            s += x[i];
            s -= x[i - n];
        }
        if (i + 1 >= size_t(n)) r[i] = s / float(n);
    }
    return r;
}

Vec PlainDMA(const Vec& x, float a) {
    Vec r(x.size(), kE);
    float y = kE;
    if (a > 1) a = 1;
    for (size_t i = 0; i < x.size(); ++i) {
        if (x[i] != x[i]) continue;
        y = y != y ? x[i] : float((1.0 - a) * double(y) + double(a * x[i]));
        r[i] = y;
    }
    return r;
}

Vec PlainEMA(const Vec& x, int n) { return PlainDMA(x, float(2.0 / (n + 1.0))); }
Vec PlainSMA(const Vec& x, int n, int m) { return PlainDMA(x, float(m) / float(n)); }

Vec PlainHHV(const Vec& x, int n, bool highest) {
    Vec r(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        size_t from = i + 1 >= size_t(n) ? i + 1 - n : 0;
        float best = x[from];
        for (size_t j = from + 1; j <= i; ++j) best = highest ? std::max(best, x[j]) : std::min(best, x[j]);
        r[i] = best;
    }
    return r;
}

Vec PlainStd(const Vec& x, const Vec& mean, int n) {
    Vec r(x.size(), kE);
    for (size_t i = n - 1; i < x.size(); ++i) {
        float s = 0;
        for (size_t j = i + 1 - n; j <= i; ++j) {
            float d = x[j] - mean[i];
            s += d * d;
        }
        r[i] = float(std::sqrt(double(s / float(n - 1))));
    }
    return r;
}

float Div(float a, float b) { return std::fabs(double(b)) <= 0.000005 ? kE : a / b; }

using Outputs = std::vector<Vec>;

Outputs PlainMAs(const Bars& b) {
    return {PlainMA(b.close, 5), PlainMA(b.close, 10), PlainMA(b.close, 20), PlainMA(b.close, 60)};
}
Outputs PlainEMAs(const Bars& b) { return {PlainEMA(b.close, 12), PlainEMA(b.close, 26)}; }
Outputs PlainMACD(const Bars& b) {
    Vec e12 = PlainEMA(b.close, 12), e26 = PlainEMA(b.close, 26), dif(b.close.size()), macd(b.close.size());
    for (size_t i = 0; i < dif.size(); ++i) dif[i] = e12[i] - e26[i];
    Vec dea = PlainEMA(dif, 9);
    for (size_t i = 0; i < dif.size(); ++i) macd[i] = (dif[i] - dea[i]) * 2;
    return {dif, dea, macd};
}
Outputs PlainKDJ(const Bars& b) {
    Vec llv = PlainHHV(b.low, 9, false), hhv = PlainHHV(b.high, 9, true), rsv(b.close.size());
    for (size_t i = 0; i < rsv.size(); ++i) rsv[i] = Div(b.close[i] - llv[i], hhv[i] - llv[i]) * 100;
    Vec k = PlainSMA(rsv, 3, 1), d = PlainSMA(k, 3, 1), j(k.size());
    for (size_t i = 0; i < j.size(); ++i) j[i] = 3 * k[i] - 2 * d[i];
    return {k, d, j};
}
Outputs PlainRSI(const Bars& b) {
    const Vec& c = b.close;
    Vec up(c.size(), kE), all(c.size(), kE);
    for (size_t i = 1; i < c.size(); ++i) {
        float d = c[i] - c[i - 1];
        up[i] = std::max(d, 0.0f);
        all[i] = std::fabs(d);
    }
    Vec su = PlainSMA(up, 6, 1), sa = PlainSMA(all, 6, 1), rsi(c.size(), kE);
    for (size_t i = 0; i < c.size(); ++i) rsi[i] = Div(su[i], sa[i]) * 100;
    return {rsi};
}
Outputs PlainBOLL(const Bars& b) {
    Vec mid = PlainMA(b.close, 20), sd = PlainStd(b.close, mid, 20), ub(mid.size()), lb(mid.size());
    for (size_t i = 0; i < mid.size(); ++i) {
        ub[i] = mid[i] + 2 * sd[i];
        lb[i] = mid[i] - 2 * sd[i];
    }
    return {mid, ub, lb};
}
Outputs PlainCross(const Bars& b) {
    Vec m5 = PlainMA(b.close, 5), m20 = PlainMA(b.close, 20), x(m5.size(), kE);
    for (size_t i = 0; i < x.size(); ++i) {
        bool up = i > 0 && m5[i - 1] < m20[i - 1] && m5[i] > m20[i];
        bool down = i > 0 && m20[i - 1] < m5[i - 1] && m20[i] > m5[i];
        x[i] = up ? 1.0f : (down ? -1.0f : 0.0f);
    }
    return {x};
}

struct Indicator {
    const char* formula;
    Outputs (*plain)(const Bars&);
};

const Indicator kMA{"MA1:MA(C,5);MA2:MA(C,10);MA3:MA(C,20);MA4:MA(C,60);", &PlainMAs};
const Indicator kEMA{"E1:EMA(C,12);E2:EMA(C,26);", &PlainEMAs};
const Indicator kMACD{"DIF:EMA(C,12)-EMA(C,26);DEA:EMA(DIF,9);MACD:(DIF-DEA)*2;", &PlainMACD};
const Indicator kKDJ{"RSV:=(C-LLV(L,9))/(HHV(H,9)-LLV(L,9))*100;K:SMA(RSV,3,1);D:SMA(K,3,1);J:3*K-2*D;",
                     &PlainKDJ};
const Indicator kRSI{"LC:=REF(C,1);RSI1:SMA(MAX(C-LC,0),6,1)/SMA(ABS(C-LC),6,1)*100;", &PlainRSI};
const Indicator kBOLL{"BOLL:MA(C,20);UB:BOLL+2*STD(C,20);LB:BOLL-2*STD(C,20);", &PlainBOLL};
const Indicator kCross{"MA5:=MA(C,5);MA20:=MA(C,20);X:IF(CROSS(MA5,MA20),1,IF(CROSS(MA20,MA5),-1,0));",
                       &PlainCross};

// Largest relative difference between the formula's outputs and the plain loop's.
double Compare(const CResultSet& rs, const Outputs& plain) {
    double worst = 0;
    auto lines = rs.GetLines();
    if (lines->size() != plain.size()) return INFINITY;
    for (size_t k = 0; k < plain.size(); ++k) {
        FloatSeries s = (*lines)[k]->GetSeries();
        if (!s || s->size() != plain[k].size()) return INFINITY;
        for (size_t i = 0; i < s->size(); ++i) {
            float a = (*s)[i], b = plain[k][i];
            if ((a != a) != (b != b)) return INFINITY;
            if (a != a) continue;
            worst = std::max(worst, std::fabs(double(a) - b) / std::max(1.0, std::fabs(double(b))));
        }
    }
    return worst;
}

void Run(benchmark::State& state, const Indicator& ind) {
    const Bars& bars = TheBars();
    using Clock = std::chrono::steady_clock;
    double formulaSec = 0, plainSec = 0, diff = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        CPZIndicator indicator;
        indicator.SetNameAndFormula("BENCH", ind.formula);
        CompileUnit* unit = indicator.EnsureCompileUnit();
        CResultSet result;
        AccessCore core;
        ParamValues params;
        if (!unit || !core.Calculate(bars.dataId, unit, &params, 1, &result)) {
            state.SkipWithError("formula did not run");
            return;
        }
        auto t1 = Clock::now();
        Outputs plain = ind.plain(bars);
        benchmark::DoNotOptimize(plain.data());
        auto t2 = Clock::now();
        double f = std::chrono::duration<double>(t1 - t0).count();
        formulaSec += f;
        plainSec += std::chrono::duration<double>(t2 - t1).count();
        diff = std::max(diff, Compare(result, plain));
        state.SetIterationTime(f);
    }
    const double n = double(state.iterations());
    state.counters["formula_ms"] = formulaSec / n * 1e3;
    state.counters["plain_ms"] = plainSec / n * 1e3;
    state.counters["ratio"] = formulaSec / plainSec;
    state.counters["max_rel_diff"] = diff;
}

}  // namespace

BENCHMARK_CAPTURE(Run, MA_5_10_20_60, kMA)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Run, EMA_12_26, kEMA)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Run, MACD, kMACD)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Run, KDJ, kKDJ)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Run, RSI, kRSI)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Run, BOLL, kBOLL)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Run, IF_CROSS, kCross)->UseManualTime()->Unit(benchmark::kMillisecond);
