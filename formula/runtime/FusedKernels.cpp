#include "formula/runtime/FusedKernels.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

#include "formula/lang/Keywords.h"
#include "formula/runtime/Operators.h"

namespace {

constexpr float kEmpty = std::bit_cast<float>(kEmptyValueBits);
constexpr float kInf = std::numeric_limits<float>::infinity();

// The largest float not above the comparison tolerance: for a float d, |d| <= tolerance in
// double precision exactly when |d| <= kNear, so the comparisons stay in float.
const float kNear = [] {
    float f = static_cast<float>(kCompareTolerance);
    if (static_cast<double>(f) > kCompareTolerance) f = std::nextafter(f, 0.0f);
    return f;
}();

// Bitwise rather than short-circuit logic, so that the loops stay free of branches.
inline bool IsNaN(float x) { return x != x; }
inline bool IsFinite(double x) { return x - x == 0; }
inline bool Near(float d) { return (d <= kNear) & (d >= -kNear); }

// No empty or infinite value among p[0, n).
bool AllFinite(const float* p, int64_t n) {
    uint32_t bad = 0;
    for (int64_t i = 0; i < n; ++i) bad |= (std::bit_cast<uint32_t>(p[i]) & 0x7F800000u) == 0x7F800000u;
    return bad == 0;
}

// A node operand as a kernel reads it: a series pointer at bar t0, or a number.
struct Arg {
    const float* p = nullptr;
    float v = 0;
};

Arg ArgOf(const FusedTile& tile, const FusedOperand& o) {
    return o.IsSeries() ? Arg{tile.bar0[static_cast<size_t>(o.node)], 0} : Arg{nullptr, o.number};
}

// ---- elementwise ----

// The operators' rules for two valid numbers (Operators.cpp), with the tolerance in float.
template <int kCode>
struct Rule {
    float operator()(float a, float b) const {
        if constexpr (kCode == KW_PLUS) return a + b;
        if constexpr (kCode == KW_MINUS) return a - b;
        if constexpr (kCode == KW_MUL) return a * b;
        if constexpr (kCode == KW_DIV) {
            const float q = a / b;  // unconditionally, so the loop needs no branch
            return Near(b) ? kEmpty : q;
        }
        if constexpr (kCode == KW_EQ) return Near(a - b) ? 1.0f : 0.0f;
        if constexpr (kCode == KW_NE) return Near(a - b) ? 0.0f : 1.0f;
        if constexpr (kCode == KW_GT) return a - b > kNear ? 1.0f : 0.0f;
        if constexpr (kCode == KW_LT) return a - b < -kNear ? 1.0f : 0.0f;
        if constexpr (kCode == KW_GE) return a - b >= -kNear ? 1.0f : 0.0f;
        if constexpr (kCode == KW_LE) return a - b <= kNear ? 1.0f : 0.0f;
        if constexpr (kCode == KW_AND) return !Near(a) & !Near(b) ? 1.0f : 0.0f;
        if constexpr (kCode == KW_OR) return Near(a) & Near(b) ? 0.0f : 1.0f;
        return 0.0f;
    }
};

// Calls f with an accessor of the operand by bar offset: the series, or the number at every bar.
template <class F>
void WithAccess(Arg a, F f) {
    if (a.p)
        f([p = a.p](int64_t i) { return p[i]; });
    else
        f([v = a.v](int64_t) { return v; });
}

// An empty operand makes the bar empty; the number side of a series-number pair is never empty
// here (the graph turns that into an empty fill).
template <class R>
void Binary(float* out, Arg a, Arg b, int64_t n, R rule) {
    WithAccess(a, [&](auto x) {
        WithAccess(b, [&](auto y) {
            for (int64_t i = 0; i < n; ++i) {
                const float l = x(i), r = y(i);
                const float v = rule(l, r);
                out[i] = IsNaN(l) | IsNaN(r) ? kEmpty : v;
            }
        });
    });
}

template <int... kCodes>
void BinaryByCode(int code, float* out, Arg a, Arg b, int64_t n) {
    ((code == kCodes ? Binary(out, a, b, n, Rule<kCodes>()) : void()), ...);
}

// MAX and MIN: either operand may be a number; an empty one makes the bar empty.
template <bool kMax>
void MaxMin(float* out, Arg a, Arg b, int64_t n) {
    Binary(out, a, b, n, [](float x, float y) { return kMax ? (x > y ? x : y) : (x < y ? x : y); });
}

void If(float* out, const float* cond, Arg yes, Arg no, int64_t n) {
    WithAccess(yes, [&](auto a) {
        WithAccess(no, [&](auto b) {
            for (int64_t i = 0; i < n; ++i) {
                const float c = cond[i], y = a(i), z = b(i);
                out[i] = IsNaN(c) ? kEmpty : (c == 0.0f ? z : y);
            }
        });
    });
}

// Bar 0 has no bar before it and is never a cross.
void Cross(float* out, Arg a, Arg b, int64_t t0, int64_t n) {
    const int64_t from = t0 == 0 ? 1 : 0;
    if (from) out[0] = 0.0f;
    WithAccess(a, [&](auto x) {
        WithAccess(b, [&](auto y) {
            for (int64_t i = from; i < n; ++i) out[i] = (x(i - 1) < y(i - 1)) & (x(i) > y(i)) ? 1.0f : 0.0f;
        });
    });
}

class Elementwise final : public FusedKernel {
public:
    explicit Elementwise(const FusedNode& node, int32_t id) : m_node(node) {
        writes.push_back(id);
        const int32_t back = node.op == FusedOp::kCross ? 1 : node.op == FusedOp::kRef ? node.period : 0;
        for (const FusedOperand& a : node.args)
            if (a.IsSeries()) reads.emplace_back(a.node, back);
    }

    void Run(FusedTile& tile) override {
        float* out = tile.bar0[static_cast<size_t>(writes[0])];
        const Arg a = ArgOf(tile, m_node.args[0]), b = ArgOf(tile, m_node.args[1]);
        const int64_t n = tile.len;
        switch (m_node.op) {
        case FusedOp::kFill: std::fill(out, out + n, m_node.args[0].number); break;
        case FusedOp::kBinary:
            BinaryByCode<KW_PLUS, KW_MINUS, KW_MUL, KW_DIV, KW_EQ, KW_NE, KW_GT, KW_LT, KW_GE, KW_LE, KW_AND,
                         KW_OR>(m_node.code, out, a, b, n);
            break;
        case FusedOp::kNot:
            // An empty bar keeps its own bits, as the operator leaves it.
            for (int64_t i = 0; i < n; ++i) {
                const float x = a.p[i];
                const float r = Near(x) ? 1.0f : 0.0f;
                out[i] = IsNaN(x) ? x : r;
            }
            break;
        case FusedOp::kAbs:
            for (int64_t i = 0; i < n; ++i) out[i] = IsNaN(a.p[i]) ? a.p[i] : std::fabs(a.p[i]);
            break;
        case FusedOp::kMaxMin:
            if (m_node.code) MaxMin<true>(out, a, b, n);
            else MaxMin<false>(out, a, b, n);
            break;
        case FusedOp::kIf: If(out, a.p, b, ArgOf(tile, m_node.args[2]), n); break;
        case FusedOp::kCross: Cross(out, a, b, tile.t0, n); break;
        case FusedOp::kRef: {
            const int64_t k = m_node.period;
            const int64_t split = std::clamp<int64_t>(k - tile.t0, 0, n);  // bars before bar k are empty
            std::fill(out, out + split, kEmpty);
            if (split < n) std::copy(a.p + split - k, a.p + n - k, out + split);
            break;
        }
        default: break;
        }
    }

private:
    FusedNode m_node;
};

// ---- moving averages and deviations over one series ----

// MA over a fixed period: the running sum in double, rescanned until a value has entered the
// window; empty before the provider's first bar + k - 1 and from its end on.
struct Average {
    int32_t node;
    int32_t k;
    double invK;
    int64_t first, lo, end;
    size_t state;  // sum, any
};

// Squared deviations from the mean over a fixed period, from sums of the values less a
// reference that is chosen afresh every 1024 bars (at fixed bars, so any tiling agrees).
struct Deviation {
    int32_t node;
    int32_t k;
    int partner;  // index of its MA among the kernel's averages
    double invK, invDivisor;
    bool root;
    size_t state;  // ref, sum, squares, empties
};

constexpr int64_t kRebase = 1024;

int64_t NextRebase(const Deviation& d, int64_t bar) {
    const int64_t from = std::max<int64_t>(bar, d.k - 1);
    const int64_t r = (from - (d.k - 1)) % kRebase;
    return r == 0 ? from : from + (kRebase - r);
}

void AverageBars(const Average& m, double* st, const float* x, float* out, int64_t t0, int64_t j0, int64_t j1) {
    double& sum = st[0];
    double& any = st[1];
    for (int64_t j = j0; j < j1; ++j) {
        const int64_t i = t0 + j;
        if (i < m.lo || i >= m.end) {
            out[j] = kEmpty;
            continue;
        }
        if (any == 0) {
            double s = 0;
            for (int64_t b = std::max<int64_t>(0, i - m.k + 1); b <= i; ++b) {
                const float v = x[b - t0];
                if (!IsNaN(v)) {
                    s += v;
                    any = 1;
                }
            }
            sum = s;
        } else {
            const float in = x[j];
            if (!IsNaN(in)) sum += in;
            if (i >= m.k) {
                const float gone = x[j - m.k];
                if (!IsNaN(gone)) sum -= gone;
            }
        }
        out[j] = i - m.first < m.k - 1 || any == 0 ? kEmpty : static_cast<float>(sum * m.invK);
    }
}

inline float DeviationValue(const Deviation& d, double sum, double squares) {
    const double deviations = std::max(0.0, squares - sum * sum * d.invK);
    const float v = static_cast<float>(deviations * d.invDivisor);
    return d.root ? static_cast<float>(std::sqrt(static_cast<double>(v))) : v;
}

void DeviationBars(const Deviation& d, double* st, const float* x, const float* mean, float* out, int64_t t0,
                   int64_t j0, int64_t j1) {
    double& ref = st[0];
    double& sum = st[1];
    double& squares = st[2];
    double& empties = st[3];
    auto add = [&](float v, int sign) {
        if (IsNaN(v)) {
            empties += sign;
            return;
        }
        const double dv = static_cast<double>(v) - ref;
        sum += sign * dv;
        squares += sign * dv * dv;
    };
    for (int64_t j = j0; j < j1; ++j) {
        const int64_t i = t0 + j;
        if (i < d.k - 1) {
            out[j] = kEmpty;
            continue;
        }
        if ((i - (d.k - 1)) % kRebase == 0) {
            ref = 0;
            for (int64_t b = j - d.k + 1; b <= j; ++b)
                if (!IsNaN(x[b])) {
                    ref = x[b];
                    break;
                }
            sum = squares = empties = 0;
            for (int64_t b = j - d.k + 1; b <= j; ++b) add(x[b], 1);
        } else {
            add(x[j], 1);
            add(x[j - d.k], -1);
        }
        out[j] = IsNaN(mean[j]) || empties > 0 ? kEmpty : DeviationValue(d, sum, squares);
    }
}

// The averages' and deviations' loop when every bar of the range is regular: no empty value,
// every average past its start. Accumulators stay in registers, the chains interleave.
template <int kA, int kD>
void WindowFast(const Average* av, const Deviation* dv, double* state, const float* x, float* const* out,
                float* const* dout, int64_t j0, int64_t j1) {
    double sum[kA > 0 ? kA : 1], ref[kD > 0 ? kD : 1], dsum[kD > 0 ? kD : 1], sq[kD > 0 ? kD : 1];
    for (int a = 0; a < kA; ++a) sum[a] = state[av[a].state];
    for (int d = 0; d < kD; ++d) {
        ref[d] = state[dv[d].state];
        dsum[d] = state[dv[d].state + 1];
        sq[d] = state[dv[d].state + 2];
    }
    for (int64_t j = j0; j < j1; ++j) {
        const double xi = x[j];
        for (int a = 0; a < kA; ++a) {
            sum[a] = (sum[a] + xi) - static_cast<double>(x[j - av[a].k]);
            out[a][j] = static_cast<float>(sum[a] * av[a].invK);
        }
        for (int d = 0; d < kD; ++d) {
            const double in = xi - ref[d], gone = static_cast<double>(x[j - dv[d].k]) - ref[d];
            dsum[d] = (dsum[d] + in) - gone;
            sq[d] = (sq[d] + in * in) - gone * gone;
            dout[d][j] = DeviationValue(dv[d], dsum[d], sq[d]);
        }
    }
    for (int a = 0; a < kA; ++a) state[av[a].state] = sum[a];
    for (int d = 0; d < kD; ++d) {
        state[dv[d].state + 1] = dsum[d];
        state[dv[d].state + 2] = sq[d];
    }
}

using WindowFastFn = void (*)(const Average*, const Deviation*, double*, const float*, float* const*,
                              float* const*, int64_t, int64_t);

template <int kA, int kD>
constexpr WindowFastFn kWindowFast = &WindowFast<kA, kD>;

constexpr int kMaxAverages = 4;
constexpr int kMaxDeviations = 2;
constexpr WindowFastFn kWindowFastTable[kMaxAverages + 1][kMaxDeviations + 1] = {
    {kWindowFast<0, 0>, kWindowFast<0, 1>, kWindowFast<0, 2>}, {kWindowFast<1, 0>, kWindowFast<1, 1>, kWindowFast<1, 2>},
    {kWindowFast<2, 0>, kWindowFast<2, 1>, kWindowFast<2, 2>}, {kWindowFast<3, 0>, kWindowFast<3, 1>, kWindowFast<3, 2>},
    {kWindowFast<4, 0>, kWindowFast<4, 1>, kWindowFast<4, 2>},
};

class WindowKernel final : public FusedKernel {
public:
    WindowKernel(int32_t input, std::vector<Average> averages, std::vector<Deviation> deviations)
        : m_input(input), m_av(std::move(averages)), m_dv(std::move(deviations)) {
        int32_t back = 0;
        for (const Average& a : m_av) {
            writes.push_back(a.node);
            back = std::max(back, a.k);
        }
        for (const Deviation& d : m_dv) {
            writes.push_back(d.node);
            back = std::max(back, d.k);
        }
        reads.emplace_back(input, back);
        m_back = back;
        stateSize = 2 * m_av.size() + 4 * m_dv.size();
        size_t at = 0;
        for (Average& a : m_av) a.state = (at += 2) - 2;
        for (Deviation& d : m_dv) d.state = (at += 4) - 4;
    }

    void Reset(double* state) const override { std::fill(state, state + stateSize, 0.0); }

    void SetRange(FusedRange range) override {
        for (Average& a : m_av) a.end = range.end;
    }

    void Run(FusedTile& tile) override {
        double* st = tile.state + stateOffset;
        const float* x = tile.bar0[static_cast<size_t>(m_input)];
        const int64_t t0 = tile.t0, len = tile.len;
        float* out[kMaxAverages];
        float* dout[kMaxDeviations];
        for (size_t a = 0; a < m_av.size(); ++a) out[a] = tile.bar0[static_cast<size_t>(m_av[a].node)];
        for (size_t d = 0; d < m_dv.size(); ++d) dout[d] = tile.bar0[static_cast<size_t>(m_dv[d].node)];
        if (!Regular(st, x, t0, len)) {
            for (size_t a = 0; a < m_av.size(); ++a) AverageBars(m_av[a], st + m_av[a].state, x, out[a], t0, 0, len);
            for (size_t d = 0; d < m_dv.size(); ++d)
                DeviationBars(m_dv[d], st + m_dv[d].state, x, out[m_dv[d].partner], dout[d], t0, 0, len);
            return;
        }
        // Fast stretches between the bars where a deviation chooses its reference afresh.
        const WindowFastFn fast = kWindowFastTable[m_av.size()][m_dv.size()];
        int64_t j = 0;
        while (j < len) {
            int64_t stop = len;
            for (const Deviation& d : m_dv) stop = std::min(stop, NextRebase(d, t0 + j) - t0);
            if (stop > j) fast(m_av.data(), m_dv.data(), st, x, out, dout, j, stop);
            if (stop >= len) break;
            for (size_t a = 0; a < m_av.size(); ++a)
                AverageBars(m_av[a], st + m_av[a].state, x, out[a], t0, stop, stop + 1);
            for (size_t d = 0; d < m_dv.size(); ++d)
                DeviationBars(m_dv[d], st + m_dv[d].state, x, out[m_dv[d].partner], dout[d], t0, stop, stop + 1);
            j = stop + 1;
        }
    }

private:
    // Every bar of the tile and of the windows before it valid and finite, every average past
    // its start, every sum finite: nothing in the tile can meet an empty or infinite value.
    bool Regular(const double* st, const float* x, int64_t t0, int64_t len) const {
        if (t0 < m_back) return false;
        for (const Average& a : m_av)
            if (st[a.state + 1] == 0 || !IsFinite(st[a.state]) || t0 < a.lo || t0 - a.first < a.k - 1 ||
                t0 + len > a.end)
                return false;
        for (const Deviation& d : m_dv)
            if (!IsFinite(st[d.state]) || !IsFinite(st[d.state + 1]) || !IsFinite(st[d.state + 2])) return false;
        return AllFinite(x - m_back, len + m_back);
    }

    int32_t m_input;
    int32_t m_back = 0;
    std::vector<Average> m_av;
    std::vector<Deviation> m_dv;
};

// ---- recurrences ----

// y = a y + b x from the first valid x (EMA, SMA, DMA). Where the two bars before are regular
// (valid, finite, after the start) the step is taken two bars at once,
// y(i) = a^2 y(i-2) + (b x(i) + ab x(i-1)), which breaks the loop's dependency chain in two;
// the rule depends on the bars alone, so every tiling computes the same values.
struct Chain {
    int32_t node;
    int32_t input;
    double a, b, aa, ab;
    size_t state;  // y1 (last value), y2 (the one before), started, regular (0..2)
};

void ChainBars(const Chain& c, double* st, const float* x, float* out, int64_t len) {
    double &y1 = st[0], &y2 = st[1], &started = st[2], &regular = st[3];
    for (int64_t j = 0; j < len; ++j) {
        const float v = x[j];
        if (IsNaN(v)) {
            out[j] = kEmpty;
            regular = 0;
            continue;
        }
        const double xv = v;
        double y;
        if (started == 0) {
            y = xv;
            started = 1;
            regular = IsFinite(xv) ? 1 : 0;
        } else if (regular == 2 && IsFinite(xv) && IsFinite(y2)) {
            y = c.aa * y2 + (c.b * xv + c.ab * static_cast<double>(x[j - 1]));
        } else {
            y = c.a * y1 + c.b * xv;
            regular = IsFinite(xv) ? std::min(regular + 1, 2.0) : 0;
        }
        y2 = y1;
        y1 = y;
        out[j] = static_cast<float>(y);
    }
}

template <int kG>
void ChainsFast(const Chain* c, double* state, const float* const* x, float* const* out, int64_t len) {
    double p1[kG], p2[kG];
    for (int g = 0; g < kG; ++g) {
        p1[g] = state[c[g].state];
        p2[g] = state[c[g].state + 1];
    }
    for (int64_t j = 0; j < len; ++j) {
        for (int g = 0; g < kG; ++g) {
            const double y = c[g].aa * p2[g] + (c[g].b * static_cast<double>(x[g][j]) +
                                                c[g].ab * static_cast<double>(x[g][j - 1]));
            out[g][j] = static_cast<float>(y);
            p2[g] = p1[g];
            p1[g] = y;
        }
    }
    for (int g = 0; g < kG; ++g) {
        state[c[g].state] = p1[g];
        state[c[g].state + 1] = p2[g];
    }
}

constexpr int kMaxChains = 4;
using ChainsFastFn = void (*)(const Chain*, double*, const float* const*, float* const*, int64_t);
constexpr ChainsFastFn kChainsFast[kMaxChains + 1] = {nullptr, &ChainsFast<1>, &ChainsFast<2>, &ChainsFast<3>,
                                                       &ChainsFast<4>};

class RecurrenceKernel final : public FusedKernel {
public:
    explicit RecurrenceKernel(std::vector<Chain> chains) : m_chains(std::move(chains)) {
        size_t at = 0;
        for (Chain& c : m_chains) {
            writes.push_back(c.node);
            reads.emplace_back(c.input, 1);
            c.state = at;
            at += 4;
        }
        stateSize = at;
    }

    void Reset(double* state) const override { std::fill(state, state + stateSize, 0.0); }

    void Run(FusedTile& tile) override {
        double* st = tile.state + stateOffset;
        const float* x[kMaxChains];
        float* out[kMaxChains];
        bool all = true;
        bool regular[kMaxChains];
        for (size_t g = 0; g < m_chains.size(); ++g) {
            const Chain& c = m_chains[g];
            x[g] = tile.bar0[static_cast<size_t>(c.input)];
            out[g] = tile.bar0[static_cast<size_t>(c.node)];
            const double* s = st + c.state;
            regular[g] = s[2] != 0 && s[3] == 2 && IsFinite(s[0]) && IsFinite(s[1]) && AllFinite(x[g], tile.len);
            all = all && regular[g];
        }
        if (all) {
            kChainsFast[m_chains.size()](m_chains.data(), st, x, out, tile.len);
            return;
        }
        for (size_t g = 0; g < m_chains.size(); ++g) {
            if (regular[g])
                ChainsFast<1>(&m_chains[g], st, &x[g], &out[g], tile.len);
            else
                ChainBars(m_chains[g], st + m_chains[g].state, x[g], out[g], tile.len);
        }
    }

private:
    std::vector<Chain> m_chains;
};

// ---- window extremes ----

// HHV or LLV over k bars: extremes over windows doubling in length (2, 4, 8, ...) and one
// last step over two overlapping windows, with no branch on the data. Empty values enter as
// the infinity that never wins; a window of them gives the empty value. On ties the later bar
// wins, as it does in a queue of candidates.
template <bool kHigh>
inline float Better(float newer, float older) {
    if constexpr (kHigh) return newer < older ? older : newer;
    else return older < newer ? older : newer;
}

template <bool kHigh>
class ExtremeKernel final : public FusedKernel {
public:
    ExtremeKernel(int32_t node, int32_t input, int32_t k, int64_t tileBars) : m_node(node), m_input(input), m_k(k) {
        writes.push_back(node);
        reads.emplace_back(input, std::max(0, k - 1));
        if (k > 0) {
            m_a.resize(static_cast<size_t>(tileBars + k));
            m_b.resize(m_a.size());
        } else {
            stateSize = 1;
        }
    }

    void Reset(double* state) const override {
        if (m_k == 0) state[0] = kEmptyValueBits;
    }

    void Run(FusedTile& tile) override {
        const float* x = tile.bar0[static_cast<size_t>(m_input)];
        float* out = tile.bar0[static_cast<size_t>(m_node)];
        const int64_t t0 = tile.t0, len = tile.len;
        if (m_k == 0) return Cumulative(tile.state + stateOffset, x, out, len);
        const int64_t k = m_k;
        const int64_t from = std::max<int64_t>(0, t0 - (k - 1));
        if (!NoInfinity(x + (from - t0), t0 + len - from)) return Scan(x, out, t0, len);
        // a[j] holds bar t0 - (k - 1) + j.
        const float none = kHigh ? -kInf : kInf;
        const int64_t m = len + k - 1;
        float* a = m_a.data();
        float* b = m_b.data();
        const int64_t before = from - (t0 - (k - 1));  // bars before bar 0
        std::fill(a, a + before, none);
        const float* in = x + (from - t0) - before;
        for (int64_t j = before; j < m; ++j) {
            const float v = in[j];
            a[j] = IsNaN(v) ? none : v;
        }
        int64_t p = 1;
        for (; 2 * p <= k; p *= 2) {
            std::copy(a, a + p, b);
            for (int64_t j = p; j < m; ++j) b[j] = Better<kHigh>(a[j], a[j - p]);
            std::swap(a, b);
        }
        // a[j] now covers the p bars ending at j; two such windows cover the k bars.
        for (int64_t i = 0; i < len; ++i) {
            const int64_t j = i + k - 1;
            const float r = Better<kHigh>(a[j], a[j - (k - p)]);
            out[i] = r == none ? kEmpty : r;
        }
    }

private:
    static bool NoInfinity(const float* p, int64_t n) {
        uint32_t bad = 0;
        for (int64_t i = 0; i < n; ++i) bad |= (std::bit_cast<uint32_t>(p[i]) & 0x7FFFFFFFu) == 0x7F800000u;
        return bad == 0;
    }

    // Genuine infinities in the window: the plain scan over valid values.
    void Scan(const float* x, float* out, int64_t t0, int64_t len) const {
        for (int64_t i = 0; i < len; ++i) {
            float best = kEmpty;
            for (int64_t bar = std::max<int64_t>(0, t0 + i - (m_k - 1)); bar <= t0 + i; ++bar) {
                const float v = x[bar - t0];
                if (!IsNaN(v) && (IsNaN(best) || (kHigh ? v >= best : v <= best))) best = v;
            }
            out[i] = best;
        }
    }

    static void Cumulative(double* st, const float* x, float* out, int64_t len) {
        float best = std::bit_cast<float>(static_cast<uint32_t>(st[0]));
        for (int64_t i = 0; i < len; ++i) {
            const float v = x[i];
            if (!IsNaN(v) && (IsNaN(best) || (kHigh ? v >= best : v <= best))) best = v;
            out[i] = best;
        }
        st[0] = std::bit_cast<uint32_t>(best);
    }

    int32_t m_node, m_input, m_k;
    std::vector<float> m_a, m_b;
};

// ---- SUM ----

// The running total in float, as SUM keeps it. Floats are kept in the state by their bits, so
// that the empty value survives whole.
class SumKernel final : public FusedKernel {
public:
    SumKernel(int32_t node, int32_t input, int32_t k) : m_node(node), m_input(input), m_k(k) {
        writes.push_back(node);
        reads.emplace_back(input, k);
        stateSize = 1;
    }

    void Reset(double* state) const override { state[0] = kEmptyValueBits; }

    void Run(FusedTile& tile) override {
        const float* x = tile.bar0[static_cast<size_t>(m_input)];
        float* out = tile.bar0[static_cast<size_t>(m_node)];
        double& bits = tile.state[stateOffset];
        float total = std::bit_cast<float>(static_cast<uint32_t>(bits));
        for (int64_t j = 0; j < tile.len; ++j) {
            if (m_k > 0 && tile.t0 + j >= m_k && !IsNaN(x[j - m_k])) total -= x[j - m_k];
            const float v = x[j];
            if (!IsNaN(v)) total = IsNaN(total) ? v : total + v;
            out[j] = total;
        }
        bits = std::bit_cast<uint32_t>(total);
    }

private:
    int32_t m_node, m_input, m_k;
};

// ---- schedule ----

void AddWindowKernels(const FusedGraph& g, int32_t input, const std::vector<int32_t>& nodes, FusedRange range,
                      std::vector<std::unique_ptr<FusedKernel>>& out) {
    auto average = [&](int32_t id) {
        const FusedNode& n = g[id];
        const int64_t first = std::max(range.first, 0);
        return Average{id, n.period, 1.0 / n.period, first, std::max<int64_t>(first, n.period - 1), range.end, 0};
    };
    auto deviation = [&](int32_t id, int partner) {
        const FusedNode& n = g[id];
        const int offset = n.code & 1;
        return Deviation{id, n.period, partner, 1.0 / n.period, 1.0 / (n.period - offset), (n.code & 2) != 0, 0};
    };
    std::vector<int32_t> averages, deviations;
    for (int32_t id : nodes) (g[id].op == FusedOp::kDeviation ? deviations : averages).push_back(id);
    // Each deviation goes with its average; averages no deviation needs fill the kernels up.
    auto isPartner = [&](int32_t id) {
        for (int32_t d : deviations)
            if (g[d].partner == id) return true;
        return false;
    };
    std::vector<int32_t> alone;
    for (int32_t id : averages)
        if (!isPartner(id)) alone.push_back(id);
    size_t nextDeviation = 0, nextAlone = 0;
    while (nextDeviation < deviations.size() || nextAlone < alone.size()) {
        std::vector<Average> av;
        std::vector<Deviation> dv;
        auto place = [&](int32_t id) {
            for (size_t i = 0; i < av.size(); ++i)
                if (av[i].node == id) return static_cast<int>(i);
            av.push_back(average(id));
            return static_cast<int>(av.size()) - 1;
        };
        while (nextDeviation < deviations.size() && static_cast<int>(dv.size()) < kMaxDeviations) {
            const int32_t d = deviations[nextDeviation++];
            dv.push_back(deviation(d, place(g[d].partner)));
        }
        while (nextAlone < alone.size() && static_cast<int>(av.size()) < kMaxAverages) place(alone[nextAlone++]);
        out.push_back(std::make_unique<WindowKernel>(input, std::move(av), std::move(dv)));
    }
}

Chain MakeChain(const FusedNode& n, int32_t id) {
    const double f = std::min(n.factor, 1.0f);
    const double a = 1.0 - f;
    return Chain{id, n.args[0].node, a, f, a * a, a * f, 0};
}

}  // namespace

std::vector<std::unique_ptr<FusedKernel>> BuildFusedKernels(const FusedGraph& graph, const std::vector<bool>& live,
                                                           FusedRange range, int64_t tileBars) {
    const int32_t count = graph.Size();
    std::vector<int32_t> depth(static_cast<size_t>(count), 0);
    int32_t deepest = 0;
    for (int32_t i = 0; i < count; ++i) {
        const FusedNode& n = graph[i];
        if (n.op == FusedOp::kInput) continue;
        int32_t d = 0;
        for (const FusedOperand& a : n.args)
            if (a.IsSeries()) d = std::max(d, depth[static_cast<size_t>(a.node)]);
        depth[static_cast<size_t>(i)] = d + 1;
        deepest = std::max(deepest, d + 1);
    }
    std::vector<std::unique_ptr<FusedKernel>> kernels;
    for (int32_t level = 1; level <= deepest; ++level) {
        std::map<int32_t, std::vector<int32_t>> windows;  // by input
        std::vector<Chain> chains;
        for (int32_t i = 0; i < count; ++i) {
            if (depth[static_cast<size_t>(i)] != level || !live[static_cast<size_t>(i)]) continue;
            const FusedNode& n = graph[i];
            switch (n.op) {
            case FusedOp::kMovingAverage:
            case FusedOp::kDeviation: windows[n.args[0].node].push_back(i); break;
            case FusedOp::kRecurrence:
                chains.push_back(MakeChain(n, i));
                if (static_cast<int>(chains.size()) == kMaxChains)
                    kernels.push_back(std::make_unique<RecurrenceKernel>(std::move(chains))), chains.clear();
                break;
            case FusedOp::kExtreme:
                if (n.code)
                    kernels.push_back(std::make_unique<ExtremeKernel<true>>(i, n.args[0].node, n.period, tileBars));
                else
                    kernels.push_back(std::make_unique<ExtremeKernel<false>>(i, n.args[0].node, n.period, tileBars));
                break;
            case FusedOp::kSum: kernels.push_back(std::make_unique<SumKernel>(i, n.args[0].node, n.period)); break;
            default: kernels.push_back(std::make_unique<Elementwise>(n, i)); break;
            }
        }
        for (auto& [input, nodes] : windows) AddWindowKernels(graph, input, nodes, range, kernels);
        if (!chains.empty()) kernels.push_back(std::make_unique<RecurrenceKernel>(std::move(chains)));
    }
    return kernels;
}
