// Indicator formulas over 1,000,000 random-walk bars, side by side in one run: the engine with
// every operator and built-in as its own pass over the series (fusion off, as it was), the
// fused engine, the loop a performance engineer writes for the same numbers and, when the
// benchmark is configured with DRAVIK_BENCH_TALIB_DIR (bench/formula/build-talib.sh), TA-Lib's
// functions for the same indicators. Every iteration runs them in rotating order, each timed by
// the thread's CPU clock; the counters are medians over the iterations (milliseconds), their
// ratios, and the largest differences between the results (relative to max(1, |value|)). The
// engine's time includes compiling the formula text, as a user's calculation does. Run with
// the program's own allocator settings (no mallopt).
//
// Tail: a live tick on 5,000 bars (the last bar's quote changes) for the shipped MA, MACD and
// KDJ together, recomputed from the carried state (the result kept as the chart keeps it),
// against full calculations of the same bars by both engines.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "formula/lang/Indicator.h"
#include "formula/runtime/AccessCore.h"
#include "formula/runtime/BuiltinRegistry.h"
#include "formula/runtime/CarriedCalculation.h"
#include "formula/runtime/CompileUnit.h"
#include "formula/runtime/FormulaRegistry.h"
#include "formula/runtime/ResultSet.h"

#ifdef DRAVIK_BENCH_TALIB
#include <ta_func.h>
#endif

namespace {

constexpr int kBars = 1000000;
using Vec = std::vector<float>;
using Outputs = std::vector<Vec>;
const float kE = EmptyValue();

double ThreadSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

KLineBar RandomBar(std::mt19937& rng, double& price, int64_t i) {
    std::normal_distribution<double> step(0.0, 0.5);
    const double o = price, c = std::max(1.0, price + step(rng));
    KLineBar k{};
    k.time = 1700000000 + 60 * i;
    k.open = o;
    k.close = c;
    k.high = std::max(o, c) + std::fabs(step(rng));
    k.low = std::min(o, c) - std::fabs(step(rng));
    price = c;
    return k;
}

struct Bars {
    Vec high, low, close;
    int32_t dataId = -1;
};

const Bars& TheBars() {
    static const Bars bars = [] {
        Bars b;
        std::mt19937 rng(7);
        double price = 1000;
        auto set = std::make_unique<CKLineSet>();
        set->Resize(kBars);
        for (int i = 0; i < kBars; ++i) {
            const KLineBar k = RandomBar(rng, price, i);
            set->SetBar(i, k);
            b.high.push_back(float(k.high));
            b.low.push_back(float(k.low));
            b.close.push_back(float(k.close));
        }
        DataKey key;
        key.code = "BENCH";
        b.dataId = BindDataProvider("BENCH", set.get(), nullptr, nullptr, key, 0, 0, nullptr, 0, kBars);
        RegisterBuiltinFunctions();
        return b;
    }();
    return bars;
}

// ---- efficient loops ----
// One pass over the bars, double accumulators and recurrences, multiplications by reciprocals,
// sliding sums (one add of the difference a bar), window extremes without branches on the data;
// the outputs are allocated and touched before the clock starts. The first bars are empty where
// the engine leaves them empty. Each is the fastest of the ways tried: two-bar steps of a
// recurrence pay only where its chain of multiply-adds is what bounds the loop (EMA; MACD, RSI
// and KDJ are slower with them), and over 9 bars the pairwise extreme takes a tenth of the
// time of a queue of candidates, whose pops a random walk mispredicts.

float Ratio(double a, double b) { return std::fabs(b) <= 0.000005 ? kE : float(a / b); }

void LoopMA(const Bars& b, Outputs& o) {
    const float* c = b.close.data();
    float *r5 = o[0].data(), *r10 = o[1].data(), *r20 = o[2].data(), *r60 = o[3].data();
    const double i5 = 1.0 / 5, i10 = 1.0 / 10, i20 = 1.0 / 20, i60 = 1.0 / 60;
    double s5 = 0, s10 = 0, s20 = 0, s60 = 0;
    int i = 0;
    for (; i < 60; ++i) {  // the windows fill up
        const double x = c[i];
        s5 += x - (i >= 5 ? c[i - 5] : 0.0);
        s10 += x - (i >= 10 ? c[i - 10] : 0.0);
        s20 += x - (i >= 20 ? c[i - 20] : 0.0);
        s60 += x;
        r5[i] = i >= 4 ? float(s5 * i5) : kE;
        r10[i] = i >= 9 ? float(s10 * i10) : kE;
        r20[i] = i >= 19 ? float(s20 * i20) : kE;
        r60[i] = i >= 59 ? float(s60 * i60) : kE;
    }
    for (; i < kBars; ++i) {
        const double x = c[i];
        s5 += x - c[i - 5];
        s10 += x - c[i - 10];
        s20 += x - c[i - 20];
        s60 += x - c[i - 60];
        r5[i] = float(s5 * i5);
        r10[i] = float(s10 * i10);
        r20[i] = float(s20 * i20);
        r60[i] = float(s60 * i60);
    }
}

// y = k y + a x two bars a step: y(i) = k^2 y(i-2) + a x(i) + k a x(i-1) and the same for
// i + 1 split the recurrence's chain of dependent multiply-adds in two.
struct Smoothing {
    double k, a, kk, ka;
    double older = 0, last = 0;  // y(i-2), y(i-1)

    explicit Smoothing(double factor) : k(1 - factor), a(factor), kk(k * k), ka(k * factor) {}
    void Start(double y) { older = last = y; }
    double One(double x) {
        older = last;
        return last = k * last + a * x;
    }
    // x(i-1), x(i), x(i+1) give y(i) and y(i+1).
    void Two(double before, double x0, double x1, double& y0, double& y1) {
        y0 = kk * older + (a * x0 + ka * before);
        y1 = kk * last + (a * x1 + ka * x0);
        older = y0;
        last = y1;
    }
};

void LoopEMA(const Bars& b, Outputs& o) {
    const float* c = b.close.data();
    float *r12 = o[0].data(), *r26 = o[1].data();
    Smoothing e12(2.0 / 13), e26(2.0 / 27);
    e12.Start(c[0]);
    e26.Start(c[0]);
    r12[0] = r26[0] = c[0];
    r12[1] = float(e12.One(c[1]));
    r26[1] = float(e26.One(c[1]));
    int i = 2;
    for (; i + 1 < kBars; i += 2) {
        double y0, y1, z0, z1;
        e12.Two(c[i - 1], c[i], c[i + 1], y0, y1);
        e26.Two(c[i - 1], c[i], c[i + 1], z0, z1);
        r12[i] = float(y0);
        r12[i + 1] = float(y1);
        r26[i] = float(z0);
        r26[i + 1] = float(z1);
    }
    for (; i < kBars; ++i) {
        r12[i] = float(e12.One(c[i]));
        r26[i] = float(e26.One(c[i]));
    }
}

void LoopMACD(const Bars& b, Outputs& o) {
    const float* c = b.close.data();
    const double a12 = 2.0 / 13, a26 = 2.0 / 27, a9 = 2.0 / 10, k12 = 1 - a12, k26 = 1 - a26, k9 = 1 - a9;
    double e12 = c[0], e26 = c[0], dea = 0;
    o[0][0] = o[1][0] = o[2][0] = 0;
    for (int i = 1; i < kBars; ++i) {
        e12 = e12 * k12 + a12 * c[i];
        e26 = e26 * k26 + a26 * c[i];
        const double dif = e12 - e26;
        dea = dea * k9 + a9 * dif;
        o[0][i] = float(dif);
        o[1][i] = float(dea);
        o[2][i] = float((dif - dea) * 2);
    }
}

// The gain is (d + |d|) / 2: without a branch, which a random walk would mispredict half the
// time.
void LoopRSI(const Bars& b, Outputs& o) {
    const float* c = b.close.data();
    float* r = o[0].data();
    constexpr double a = 1.0 / 6, k = 5.0 / 6;
    double d = double(c[1]) - c[0];
    double up = (d + std::fabs(d)) * 0.5, all = std::fabs(d);
    r[0] = kE;
    r[1] = Ratio(up * 100, all);
    for (int i = 2; i < kBars; ++i) {
        d = double(c[i]) - c[i - 1];
        up = up * k + (d + std::fabs(d)) * (0.5 * a);
        all = all * k + std::fabs(d) * a;
        r[i] = Ratio(up * 100, all);
    }
}

// Mean and sample deviation over a sliding window, from sums of the values less a reference
// near them, so that the sum of squares keeps the variance.
void LoopBOLL(const Bars& b, Outputs& o) {
    constexpr int n = 20;
    constexpr double inv = 1.0 / n, invSample = 1.0 / (n - 1);
    const float* c = b.close.data();
    const double ref = c[0];
    double s = 0, q = 0;
    for (int i = 0; i < n - 1; ++i) {
        const double x = c[i] - ref;
        s += x;
        q += x * x;
        o[0][i] = o[1][i] = o[2][i] = kE;
    }
    for (int i = n - 1; i < kBars; ++i) {
        const double x = c[i] - ref;
        s += x;
        q += x * x;
        const double mean = s * inv, sd = std::sqrt(std::max(0.0, (q - s * mean) * invSample));
        o[0][i] = float(mean + ref);
        o[1][i] = float(mean + ref + 2 * sd);
        o[2][i] = float(mean + ref - 2 * sd);
        const double y = c[i - n + 1] - ref;
        s -= y;
        q -= y * y;
    }
}

// The extreme of the 9 values ending at p, pairwise (maxss/minss: no branch on the data).
template <class F>
inline float Extreme9(const float* p, F f) {
    return f(f(f(f(p[0], p[-1]), f(p[-2], p[-3])), f(f(p[-4], p[-5]), f(p[-6], p[-7]))), p[-8]);
}

void LoopKDJ(const Bars& b, Outputs& o) {
    const float *h = b.high.data(), *l = b.low.data(), *c = b.close.data();
    float *ko = o[0].data(), *dout = o[1].data(), *jo = o[2].data();
    auto hi = [](float x, float y) { return std::max(x, y); };
    auto lo = [](float x, float y) { return std::min(x, y); };
    double k = NAN, d = NAN;
    float hh = h[0], ll = l[0];
    for (int i = 0; i < kBars; ++i) {
        if (i < 8) {  // windows still reaching back before bar 0
            hh = std::max(hh, h[i]);
            ll = std::min(ll, l[i]);
        } else {
            hh = Extreme9(h + i, hi);
            ll = Extreme9(l + i, lo);
        }
        const double range = double(hh) - ll;
        if (std::fabs(range) <= 0.000005) {  // a flat window has no RSV; K and D keep their values
            ko[i] = dout[i] = jo[i] = kE;
            continue;
        }
        const double rsv = (double(c[i]) - ll) / range;
        // Multiplications by constants keep the recurrences' chains short.
        k = k != k ? rsv * 100.0 : k * (2.0 / 3) + rsv * (100.0 / 3);
        d = d != d ? k : d * (2.0 / 3) + k * (1.0 / 3);
        ko[i] = float(k);
        dout[i] = float(d);
        jo[i] = float(3 * k - 2 * d);
    }
}

void LoopCross(const Bars& b, Outputs& o) {
    const float* c = b.close.data();
    double s5 = 0, s20 = 0;
    float p5 = kE, p20 = kE;
    for (int i = 0; i < kBars; ++i) {
        s5 += c[i] - (i >= 5 ? c[i - 5] : 0.0);
        s20 += c[i] - (i >= 20 ? c[i - 20] : 0.0);
        const float m5 = i >= 4 ? float(s5 * 0.2) : kE, m20 = i >= 19 ? float(s20 * 0.05) : kE;
        const bool up = p5 < p20 && m5 > m20, down = p20 < p5 && m20 > m5;
        o[0][i] = up ? 1.0f : (down ? -1.0f : 0.0f);
        p5 = m5;
        p20 = m20;
    }
}

// ---- TA-Lib ----
// The same indicators from TA-Lib's functions over the float prices into double outputs,
// allocated and touched before the clock starts; KDJ is its stochastic with K and D smoothed
// as SMA(X,3,1) smooths (an EMA of 5 bars), and J from them.

using Doubles = std::vector<std::vector<double>>;

#ifdef DRAVIK_BENCH_TALIB
void Check(TA_RetCode rc) {
    if (rc != TA_SUCCESS) std::abort();
}

void TalibMA(const Bars& b, Doubles& o) {
    int begin = 0, count = 0;
    const int periods[] = {5, 10, 20, 60};
    for (int k = 0; k < 4; ++k)
        Check(TA_S_MA(0, kBars - 1, b.close.data(), periods[k], TA_MAType_SMA, &begin, &count, o[size_t(k)].data()));
}

void TalibEMA(const Bars& b, Doubles& o) {
    int begin = 0, count = 0;
    Check(TA_S_EMA(0, kBars - 1, b.close.data(), 12, &begin, &count, o[0].data()));
    Check(TA_S_EMA(0, kBars - 1, b.close.data(), 26, &begin, &count, o[1].data()));
}

void TalibMACD(const Bars& b, Doubles& o) {
    int begin = 0, count = 0;
    Check(TA_S_MACD(0, kBars - 1, b.close.data(), 12, 26, 9, &begin, &count, o[0].data(), o[1].data(), o[2].data()));
}

void TalibRSI(const Bars& b, Doubles& o) {
    int begin = 0, count = 0;
    Check(TA_S_RSI(0, kBars - 1, b.close.data(), 6, &begin, &count, o[0].data()));
}

void TalibBOLL(const Bars& b, Doubles& o) {
    int begin = 0, count = 0;
    Check(TA_S_BBANDS(0, kBars - 1, b.close.data(), 20, 2, 2, TA_MAType_SMA, &begin, &count, o[0].data(), o[1].data(),
                      o[2].data()));
}

void TalibKDJ(const Bars& b, Doubles& o) {
    int begin = 0, count = 0;
    Check(TA_S_STOCH(0, kBars - 1, b.high.data(), b.low.data(), b.close.data(), 9, 5, TA_MAType_EMA, 5, TA_MAType_EMA,
                     &begin, &count, o[0].data(), o[1].data()));
    for (int i = 0; i < count; ++i) o[2][size_t(i)] = 3 * o[0][size_t(i)] - 2 * o[1][size_t(i)];
}
#else
constexpr void (*TalibMA)(const Bars&, Doubles&) = nullptr;
constexpr void (*TalibEMA)(const Bars&, Doubles&) = nullptr;
constexpr void (*TalibMACD)(const Bars&, Doubles&) = nullptr;
constexpr void (*TalibRSI)(const Bars&, Doubles&) = nullptr;
constexpr void (*TalibBOLL)(const Bars&, Doubles&) = nullptr;
constexpr void (*TalibKDJ)(const Bars&, Doubles&) = nullptr;
#endif

struct Indicator {
    const char* formula;
    void (*loop)(const Bars&, Outputs&);
    int outputs;
    void (*talib)(const Bars&, Doubles&) = nullptr;
};

const Indicator kMA{"MA1:MA(C,5);MA2:MA(C,10);MA3:MA(C,20);MA4:MA(C,60);", &LoopMA, 4, TalibMA};
const Indicator kEMA{"E1:EMA(C,12);E2:EMA(C,26);", &LoopEMA, 2, TalibEMA};
const Indicator kMACD{"DIF:EMA(C,12)-EMA(C,26);DEA:EMA(DIF,9);MACD:(DIF-DEA)*2;", &LoopMACD, 3, TalibMACD};
const Indicator kRSI{"LC:=REF(C,1);RSI1:SMA(MAX(C-LC,0),6,1)/SMA(ABS(C-LC),6,1)*100;", &LoopRSI, 1, TalibRSI};
const Indicator kBOLL{"BOLL:MA(C,20);UB:BOLL+2*STD(C,20);LB:BOLL-2*STD(C,20);", &LoopBOLL, 3, TalibBOLL};
const Indicator kKDJ{"RSV:=(C-LLV(L,9))/(HHV(H,9)-LLV(L,9))*100;K:SMA(RSV,3,1);D:SMA(K,3,1);J:3*K-2*D;",
                     &LoopKDJ, 3, TalibKDJ};
const Indicator kCross{"MA5:=MA(C,5);MA20:=MA(C,20);X:IF(CROSS(MA5,MA20),1,IF(CROSS(MA20,MA5),-1,0));",
                       &LoopCross, 1};

// Largest difference relative to max(1, |b|); infinity when the shapes or the empty bars differ.
double Difference(const std::vector<const float*>& a, const std::vector<const float*>& b) {
    double worst = 0;
    if (a.size() != b.size()) return INFINITY;
    for (size_t k = 0; k < a.size(); ++k)
        for (int i = 0; i < kBars; ++i) {
            const float x = a[k][i], y = b[k][i];
            if ((x != x) != (y != y)) return INFINITY;
            if (x == x) worst = std::max(worst, std::fabs(double(x) - y) / std::max(1.0, std::fabs(double(y))));
        }
    return worst;
}

std::vector<const float*> Lines(const CResultSet& rs) {
    std::vector<const float*> out;
    for (OutputLine* line : *rs.GetLines()) out.push_back(line->SeriesData() ? line->SeriesData()->data() : nullptr);
    return out;
}

std::unique_ptr<CResultSet> RunEngine(const char* formula, bool fused) {
    CPZIndicator indicator;
    indicator.SetNameAndFormula("BENCH", formula);
    CompileUnit* unit = indicator.EnsureCompileUnit();
    auto result = std::make_unique<CResultSet>();
    AccessCore core;
    core.SetFusion(fused);
    ParamValues params;
    if (!unit || !core.Calculate(TheBars().dataId, unit, &params, 1, result.get())) return nullptr;
    return result;
}

void Indicators(benchmark::State& state, const Indicator& ind) {
    const Bars& bars = TheBars();
    enum { kToday, kFused, kLoop, kTalib, kContenders };
    const int contenders = ind.talib ? kContenders : kTalib;
    std::vector<double> times[kContenders];
    Outputs loop(size_t(ind.outputs), Vec(kBars, 0.0f));  // touched: no first-write faults in the clock
    Doubles talib(size_t(ind.outputs), std::vector<double>(kBars, 0.0));
    int round = 0;
    for (auto _ : state) {
        for (int j = 0; j < contenders; ++j) {
            const int who = (j + round) % contenders;
            std::unique_ptr<CResultSet> result;
            const double t0 = ThreadSeconds();
            if (who == kLoop)
                ind.loop(bars, loop);
            else if (who == kTalib)
                ind.talib(bars, talib);
            else
                result = RunEngine(ind.formula, who == kFused);
            benchmark::ClobberMemory();
            times[who].push_back(ThreadSeconds() - t0);
            if ((who == kToday || who == kFused) && !result) {
                state.SkipWithError("formula did not run");
                return;
            }
        }
        state.SetIterationTime(times[kFused].back());
        ++round;
    }
    std::unique_ptr<CResultSet> fusedResult = RunEngine(ind.formula, true), todayResult = RunEngine(ind.formula, false);
    std::vector<const float*> mine;
    for (const Vec& v : loop) mine.push_back(v.data());
    state.counters["diff_fused_today"] = Difference(Lines(*fusedResult), Lines(*todayResult));
    state.counters["diff_fused_loop"] = Difference(Lines(*fusedResult), mine);
    const double today = Median(times[kToday]), fused = Median(times[kFused]), plain = Median(times[kLoop]);
    state.counters["today_ms"] = today * 1e3;
    state.counters["fused_ms"] = fused * 1e3;
    state.counters["loop_ms"] = plain * 1e3;
    state.counters["fused/loop"] = fused / plain;
    state.counters["today/fused"] = today / fused;
    if (ind.talib) {
        const double ta = Median(times[kTalib]);
        state.counters["talib_ms"] = ta * 1e3;
        state.counters["fused/talib"] = fused / ta;
    }
}

// ---- a live tick on a chart's bars ----

class TickBars {
public:
    explicit TickBars(int count) : m_rng(11) {
        for (int i = 0; i < count; ++i) m_bars.push_back(RandomBar(m_rng, m_price, i));
    }
    // The last bar's quote moves, as a tick does.
    void Tick() {
        KLineBar& k = m_bars.back();
        std::normal_distribution<double> step(0.0, 0.2);
        k.close = std::max(1.0, k.close + step(m_rng));
        k.high = std::max(k.high, k.close);
        k.low = std::min(k.low, k.close);
    }
    int32_t Bind() {
        m_set.Resize(static_cast<int32_t>(m_bars.size()));
        for (size_t i = 0; i < m_bars.size(); ++i) m_set.SetBar(static_cast<int32_t>(i), m_bars[i]);
        DataKey key;
        key.code = "TICK";
        return BindDataProvider("TICK", &m_set, nullptr, nullptr, key, 0, 0, nullptr, 0,
                                static_cast<int32_t>(m_bars.size()));
    }
    int Count() const { return static_cast<int>(m_bars.size()); }

private:
    std::mt19937 m_rng;
    double m_price = 1000;
    std::vector<KLineBar> m_bars;
    CKLineSet m_set;
};

void Tail(benchmark::State& state) {
    TheBars();  // registers the built-ins
    TickBars bars(5000);
    int32_t id = bars.Bind();
    const char* names[] = {"MA", "MACD", "KDJ"};
    std::vector<std::unique_ptr<CPZIndicator>> indicators;
    std::vector<std::unique_ptr<CarriedCalculation>> carried;
    std::vector<ParamValues> params(3);
    std::vector<CResultSet> shown(3);  // what the chart keeps of the last result
    for (int i = 0; i < 3; ++i) {
        indicators.push_back(std::make_unique<CPZIndicator>());
        indicators[i]->SetNameAndFormula(names[i], BuiltinFormulaText(names[i]));
        indicators[i]->GetParamValues(params[i]);
        carried.push_back(std::make_unique<CarriedCalculation>(*indicators[i]));
        CResultSet first;
        carried[i]->Calculate(id, &params[i], 1, &first);
        first.CopyTo(&shown[i]);
    }
    std::vector<double> tail;
    for (auto _ : state) {
        bars.Tick();
        id = bars.Bind();
        const double t0 = ThreadSeconds();
        for (int i = 0; i < 3; ++i) {
            CResultSet result;
            carried[i]->Recalculate(id, &params[i], 1, bars.Count() - 1, &result);
            result.CopyTo(&shown[i]);  // as the chart keeps it, letting go of the one before
        }
        const double t1 = ThreadSeconds();
        tail.push_back(t1 - t0);
        state.SetIterationTime(t1 - t0);
    }
    // Full calculations of the same bars, compiling the formula as a calculation does.
    std::vector<double> full, today;
    for (int round = 0; round < 50; ++round)
        for (bool fused : {true, false}) {
            const double f0 = ThreadSeconds();
            for (int i = 0; i < 3; ++i) {
                CPZIndicator copy;
                copy.CopyFrom(*indicators[i]);
                CResultSet result;
                AccessCore core;
                core.SetFusion(fused);
                core.Calculate(id, copy.EnsureCompileUnit(), &params[i], 1, &result);
            }
            (fused ? full : today).push_back(ThreadSeconds() - f0);
        }
    state.counters["tail_us"] = Median(tail) * 1e6;
    state.counters["full_fused_us"] = Median(full) * 1e6;
    state.counters["full_today_us"] = Median(today) * 1e6;
}

}  // namespace

BENCHMARK_CAPTURE(Indicators, MA_5_10_20_60, kMA)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Indicators, EMA_12_26, kEMA)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Indicators, MACD_12_26_9, kMACD)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Indicators, RSI_6, kRSI)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Indicators, BOLL_20_2, kBOLL)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Indicators, KDJ_9_3_3, kKDJ)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Indicators, IF_CROSS, kCross)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Tail)->Iterations(2000)->UseManualTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
#ifdef DRAVIK_BENCH_TALIB
    if (TA_Initialize() != TA_SUCCESS) return 1;
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
#ifdef DRAVIK_BENCH_TALIB
    TA_Shutdown();
#endif
    return 0;
}
