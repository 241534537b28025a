// Indicator formulas over 1,000,000 bars: compile and run through the evaluator, against the
// fastest plain C++ loop that computes the same numbers. Run with the program's own allocator
// settings (it makes no mallopt calls). Each benchmark reports formula_ms, plain_ms
// and their ratio; max_rel_diff shows that both computed the same series.
#include <benchmark/benchmark.h>

#include <bit>
#include <ctime>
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

// ---- efficient plain loops: what a performance engineer writes for each indicator ----
// One pass over the bars, fused where the indicator allows, double accumulators and
// recurrences, O(1) work per bar (monotone queues for the window extremes), outputs written
// into storage allocated before the clock starts. Results agree with the formula engine
// within float rounding; the first bars are empty as the engine leaves them.

using Outputs = std::vector<Vec>;

// Window extreme over the last n values in O(1) amortised: indices in a ring, values
// monotone from the front.
template <bool kHighest>
class MonotoneQueue {
public:
    explicit MonotoneQueue(int n) : m_n(n), m_idx(std::bit_ceil(size_t(n) + 1)), m_mask(m_idx.size() - 1) {}
    float Push(const float* x, int i) {
        while (m_size > 0 && Worse(x[m_idx[(m_head + m_size - 1) & m_mask]], x[i])) --m_size;
        m_idx[(m_head + m_size++) & m_mask] = i;
        if (m_idx[m_head] <= i - m_n) {
            m_head = (m_head + 1) & m_mask;
            --m_size;
        }
        return x[m_idx[m_head]];
    }

private:
    static bool Worse(float old, float incoming) { return kHighest ? old <= incoming : old >= incoming; }
    int m_n;
    std::vector<int> m_idx;
    size_t m_mask, m_head = 0, m_size = 0;
};

float Div(double a, double b) { return std::fabs(b) <= 0.000005 ? kE : float(a / b); }

void PlainMAs(const Bars& b, Outputs& o) {
    const float* c = b.close.data();
    float *r5 = o[0].data(), *r10 = o[1].data(), *r20 = o[2].data(), *r60 = o[3].data();
    double s5 = 0, s10 = 0, s20 = 0, s60 = 0;
    for (int i = 0; i < kBars; ++i) {
        const double x = c[i];
        s5 += x - (i >= 5 ? c[i - 5] : 0.0);
        s10 += x - (i >= 10 ? c[i - 10] : 0.0);
        s20 += x - (i >= 20 ? c[i - 20] : 0.0);
        s60 += x - (i >= 60 ? c[i - 60] : 0.0);
        r5[i] = i >= 4 ? float(s5 / 5) : kE;
        r10[i] = i >= 9 ? float(s10 / 10) : kE;
        r20[i] = i >= 19 ? float(s20 / 20) : kE;
        r60[i] = i >= 59 ? float(s60 / 60) : kE;
    }
}

void PlainEMAs(const Bars& b, Outputs& o) {
    const float* c = b.close.data();
    const double a12 = 2.0 / 13, a26 = 2.0 / 27;
    double e12 = c[0], e26 = c[0];
    for (int i = 0; i < kBars; ++i) {
        e12 = e12 * (1 - a12) + a12 * c[i];
        e26 = e26 * (1 - a26) + a26 * c[i];
        o[0][i] = float(e12);
        o[1][i] = float(e26);
    }
}

void PlainMACD(const Bars& b, Outputs& o) {
    const float* c = b.close.data();
    const double a12 = 2.0 / 13, a26 = 2.0 / 27, a9 = 2.0 / 10;
    double e12 = c[0], e26 = c[0], dea = 0;
    for (int i = 0; i < kBars; ++i) {
        e12 = e12 * (1 - a12) + a12 * c[i];
        e26 = e26 * (1 - a26) + a26 * c[i];
        const double dif = e12 - e26;
        dea = i == 0 ? dif : dea * (1 - a9) + a9 * dif;
        o[0][i] = float(dif);
        o[1][i] = float(dea);
        o[2][i] = float((dif - dea) * 2);
    }
}

void PlainKDJ(const Bars& b, Outputs& o) {
    MonotoneQueue<true> hq(9);
    MonotoneQueue<false> lq(9);
    const float *h = b.high.data(), *l = b.low.data(), *c = b.close.data();
    double k = NAN, d = NAN;
    for (int i = 0; i < kBars; ++i) {
        const double hh = hq.Push(h, i), ll = lq.Push(l, i);
        const float rsv = Div(c[i] - ll, hh - ll);
        if (rsv != rsv) {  // a flat window has no RSV; K and D keep their values
            o[0][i] = o[1][i] = o[2][i] = kE;
            continue;
        }
        // Multiplications by constants keep the recurrences' chains short (no division).
        k = k != k ? rsv * 100.0 : k * (2.0 / 3) + rsv * (100.0 / 3);
        d = d != d ? k : d * (2.0 / 3) + k * (1.0 / 3);
        o[0][i] = float(k);
        o[1][i] = float(d);
        o[2][i] = float(3 * k - 2 * d);
    }
}

void PlainRSI(const Bars& b, Outputs& o) {
    const float* c = b.close.data();
    double up = NAN, all = NAN;
    o[0][0] = kE;
    for (int i = 1; i < kBars; ++i) {
        const double diff = double(c[i]) - c[i - 1];
        const double u = std::max(diff, 0.0), a = std::fabs(diff);
        up = up != up ? u : up * (5.0 / 6) + u * (1.0 / 6);
        all = all != all ? a : all * (5.0 / 6) + a * (1.0 / 6);
        o[0][i] = Div(up, all) * 100;
    }
}

// Mean and sample deviation over a sliding window: sums of the values less a reference
// near them, so that the sum of squares does not lose the variance to cancellation.
void PlainBOLL(const Bars& b, Outputs& o) {
    constexpr int n = 20;
    const float* c = b.close.data();
    const double ref = c[0];
    double s = 0, q = 0;
    for (int i = 0; i < kBars; ++i) {
        const double x = c[i] - ref;
        s += x;
        q += x * x;
        if (i >= n) {
            const double y = c[i - n] - ref;
            s -= y;
            q -= y * y;
        }
        if (i < n - 1) {
            o[0][i] = o[1][i] = o[2][i] = kE;
            continue;
        }
        const double mean = s / n, sd = std::sqrt(std::max(0.0, (q - s * mean) / (n - 1)));
        o[0][i] = float(mean + ref);
        o[1][i] = float(mean + ref + 2 * sd);
        o[2][i] = float(mean + ref - 2 * sd);
    }
}

void PlainCross(const Bars& b, Outputs& o) {
    const float* c = b.close.data();
    double s5 = 0, s20 = 0;
    float p5 = kE, p20 = kE;
    for (int i = 0; i < kBars; ++i) {
        s5 += c[i] - (i >= 5 ? c[i - 5] : 0.0);
        s20 += c[i] - (i >= 20 ? c[i - 20] : 0.0);
        const float m5 = i >= 4 ? float(s5 / 5) : kE, m20 = i >= 19 ? float(s20 / 20) : kE;
        const bool up = p5 < p20 && m5 > m20, down = p20 < p5 && m20 > m5;
        o[0][i] = up ? 1.0f : (down ? -1.0f : 0.0f);
        p5 = m5;
        p20 = m20;
    }
}

struct Indicator {
    const char* formula;
    void (*plain)(const Bars&, Outputs&);
    int outputs;
};

const Indicator kMA{"MA1:MA(C,5);MA2:MA(C,10);MA3:MA(C,20);MA4:MA(C,60);", &PlainMAs, 4};
const Indicator kEMA{"E1:EMA(C,12);E2:EMA(C,26);", &PlainEMAs, 2};
const Indicator kMACD{"DIF:EMA(C,12)-EMA(C,26);DEA:EMA(DIF,9);MACD:(DIF-DEA)*2;", &PlainMACD, 3};
const Indicator kKDJ{"RSV:=(C-LLV(L,9))/(HHV(H,9)-LLV(L,9))*100;K:SMA(RSV,3,1);D:SMA(K,3,1);J:3*K-2*D;",
                     &PlainKDJ, 3};
const Indicator kRSI{"LC:=REF(C,1);RSI1:SMA(MAX(C-LC,0),6,1)/SMA(ABS(C-LC),6,1)*100;", &PlainRSI, 1};
const Indicator kBOLL{"BOLL:MA(C,20);UB:BOLL+2*STD(C,20);LB:BOLL-2*STD(C,20);", &PlainBOLL, 3};
const Indicator kCross{"MA5:=MA(C,5);MA20:=MA(C,20);X:IF(CROSS(MA5,MA20),1,IF(CROSS(MA20,MA5),-1,0));",
                       &PlainCross, 1};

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
    // Thread CPU time: the figures stay comparable when other work shares the machine.
    auto now = [] {
        timespec t;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    };
    double formulaSec = 0, plainSec = 0, diff = 0;
    for (auto _ : state) {
        const double t0 = now();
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
        const double tf = now();
        Outputs plain(size_t(ind.outputs), Vec(kBars));
        const double t1 = now();
        ind.plain(bars, plain);
        benchmark::ClobberMemory();
        const double t2 = now();
        const double f = tf - t0;
        formulaSec += f;
        plainSec += t2 - t1;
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
