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

inline bool IsNaN(float x) { return x != x; }
inline bool IsFinite(double x) { return x - x == 0; }
inline bool Near(float d) { return d <= kNear && d >= -kNear; }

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
        if constexpr (kCode == KW_AND) return !Near(a) && !Near(b) ? 1.0f : 0.0f;
        if constexpr (kCode == KW_OR) return Near(a) && Near(b) ? 0.0f : 1.0f;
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

// A +, - or * with a number folded into the pass that makes its series operand, in the same
// loop: v * scale + shift gives each of them exactly (v + s, v - s as v + -s, s - v as -v + s,
// v * s as v * s + -0, which keeps a negative zero), and an empty v stays the empty value.
struct Epilogue {
    float scale = 1;
    float shift = -0.0f;
    float operator()(float v) const {
        const float w = v * scale + shift;
        return IsNaN(v) ? kEmpty : w;
    }
};

struct NoEpilogue {
    float operator()(float v) const { return v; }
};

// An empty operand makes the bar empty; the number side of a series-number pair is never empty
// here (the graph turns that into an empty fill).
template <class R, class E = NoEpilogue>
void Binary(float* out, Arg a, Arg b, int64_t n, R rule, E epilogue = {}) {
    WithAccess(a, [&](auto x) {
        WithAccess(b, [&](auto y) {
            for (int64_t i = 0; i < n; ++i) {
                const float l = x(i), r = y(i);
                const float v = rule(l, r);
                out[i] = epilogue(IsNaN(l) || IsNaN(r) ? kEmpty : v);
            }
        });
    });
}

template <class E, int... kCodes>
void BinaryByCode(int code, float* out, Arg a, Arg b, int64_t n, E epilogue) {
    ((code == kCodes ? Binary(out, a, b, n, Rule<kCodes>(), epilogue) : void()), ...);
}

template <class E>
void BinaryOf(int code, float* out, Arg a, Arg b, int64_t n, E epilogue) {
    BinaryByCode<E, KW_PLUS, KW_MINUS, KW_MUL, KW_DIV, KW_EQ, KW_NE, KW_GT, KW_LT, KW_GE, KW_LE, KW_AND, KW_OR>(
        code, out, a, b, n, epilogue);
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

// Bar 0 has no bar before it and is never a cross. The product of the two tests keeps the loop
// free of branches.
void Cross(float* out, Arg a, Arg b, int64_t t0, int64_t n) {
    const int64_t from = t0 == 0 ? 1 : 0;
    if (from) out[0] = 0.0f;
    WithAccess(a, [&](auto x) {
        WithAccess(b, [&](auto y) {
            for (int64_t i = from; i < n; ++i) out[i] = static_cast<float>(x(i - 1) < y(i - 1)) * static_cast<float>(x(i) > y(i));
        });
    });
}

class Elementwise final : public FusedKernel {
public:
    explicit Elementwise(const FusedNode& node, int32_t id) : m_node(node) {
        writes.push_back(id);
        Reads(node);
    }
    // An operator between series with a number operation after it (FoldedScalar), written as
    // the node `id` of that operation.
    Elementwise(const FusedNode& node, Epilogue epilogue, int32_t id) : m_node(node), m_epilogue(epilogue), m_folded(true) {
        writes.push_back(id);
        Reads(node);
    }

    void Reads(const FusedNode& node) {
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
            if (m_folded)
                BinaryOf(m_node.code, out, a, b, n, m_epilogue);
            else
                BinaryOf(m_node.code, out, a, b, n, NoEpilogue());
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
    Epilogue m_epilogue;
    bool m_folded = false;
};

// The epilogue that computes `scalar` (an operator between a series and a number) from its
// series operand's value; false for the operators that cannot be folded exactly.
bool FoldedScalar(const FusedNode& scalar, Epilogue& e) {
    const bool numberLeft = !scalar.args[0].IsSeries();
    const float s = numberLeft ? scalar.args[0].number : scalar.args[1].number;
    switch (scalar.code) {
    case KW_PLUS: e = {1.0f, s}; return true;
    case KW_MINUS: e = numberLeft ? Epilogue{-1.0f, s} : Epilogue{1.0f, -s}; return true;
    case KW_MUL: e = {s, -0.0f}; return true;
    default: return false;
    }
}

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
            // The difference enters in one add, as the fast loop takes it: one dependent add a
            // bar instead of two.
            const float in = x[j], gone = i >= m.k ? x[j - m.k] : kEmpty;
            if (!IsNaN(in) && !IsNaN(gone))
                sum += static_cast<double>(in) - static_cast<double>(gone);
            else if (!IsNaN(in))
                sum += in;
            else if (!IsNaN(gone))
                sum -= gone;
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

// The averages' and deviations' loop when every average is past its start. Accumulators stay
// in registers (the loops over them are unrolled: a loop over an array would keep them in
// memory, every add waiting on a store), the chains interleave. False when a sum is no longer
// finite: an empty or infinite value entered or left a window, and the tile has to go through
// the careful loops.
template <int kA, int kD>
bool WindowFast(const Average* av, const Deviation* dv, double* state, const float* x, float* const* out,
                float* const* dout, int64_t j0, int64_t j1) {
    double sum[kA > 0 ? kA : 1], ref[kD > 0 ? kD : 1], dsum[kD > 0 ? kD : 1], sq[kD > 0 ? kD : 1];
    #pragma GCC unroll 4
    for (int a = 0; a < kA; ++a) sum[a] = state[av[a].state];
    #pragma GCC unroll 4
    for (int d = 0; d < kD; ++d) {
        ref[d] = state[dv[d].state];
        dsum[d] = state[dv[d].state + 1];
        sq[d] = state[dv[d].state + 2];
    }
    for (int64_t j = j0; j < j1; ++j) {
        const double xi = x[j];
        #pragma GCC unroll 4
        for (int a = 0; a < kA; ++a) {
            sum[a] += xi - static_cast<double>(x[j - av[a].k]);
            out[a][j] = static_cast<float>(sum[a] * av[a].invK);
        }
        #pragma GCC unroll 4
        for (int d = 0; d < kD; ++d) {
            const double in = xi - ref[d], gone = static_cast<double>(x[j - dv[d].k]) - ref[d];
            dsum[d] = (dsum[d] + in) - gone;
            sq[d] = (sq[d] + in * in) - gone * gone;
            dout[d][j] = DeviationValue(dv[d], dsum[d], sq[d]);
        }
    }
    bool finite = true;
    #pragma GCC unroll 4
    for (int a = 0; a < kA; ++a) {
        state[av[a].state] = sum[a];
        finite = finite && IsFinite(sum[a]);
    }
    #pragma GCC unroll 4
    for (int d = 0; d < kD; ++d) {
        state[dv[d].state + 1] = dsum[d];
        state[dv[d].state + 2] = sq[d];
        finite = finite && IsFinite(dsum[d]) && IsFinite(sq[d]);
    }
    return finite;
}

using WindowFastFn = bool (*)(const Average*, const Deviation*, double*, const float*, float* const*,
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
        m_ready = back;
        for (const Average& a : m_av) m_ready = std::max({m_ready, a.lo, a.first + a.k - 1});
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
        auto careful = [&](int64_t j0, int64_t j1) {
            for (size_t a = 0; a < m_av.size(); ++a) AverageBars(m_av[a], st + m_av[a].state, x, out[a], t0, j0, j1);
            for (size_t d = 0; d < m_dv.size(); ++d)
                DeviationBars(m_dv[d], st + m_dv[d].state, x, out[m_dv[d].partner], dout[d], t0, j0, j1);
        };
        // Bars before the averages are past their start go the careful way; the rest may not.
        int64_t j = 0;
        if (!Regular(st, t0, len)) {
            j = std::clamp<int64_t>(m_ready - t0, 0, len);
            careful(0, j);
            if (j == len || !Regular(st, t0 + j, len - j)) return careful(j, len);
        }
        double saved[2 * kMaxAverages + 4 * kMaxDeviations];
        std::copy(st, st + stateSize, saved);
        if (RunFast(st, x, out, dout, t0, j, len)) return;
        std::copy(saved, saved + stateSize, st);
        careful(j, len);
    }

private:
    // Every average past its start and its sum finite, no empty value in a deviation's window:
    // the fast loop's way holds at every bar, unless an empty or infinite value enters or
    // leaves, which shows in the sums.
    bool Regular(const double* st, int64_t t0, int64_t len) const {
        if (t0 < m_back) return false;
        for (const Average& a : m_av)
            if (st[a.state + 1] == 0 || !IsFinite(st[a.state]) || t0 < a.lo || t0 - a.first < a.k - 1 ||
                t0 + len > a.end)
                return false;
        for (const Deviation& d : m_dv)
            if (!IsFinite(st[d.state]) || !IsFinite(st[d.state + 1]) || !IsFinite(st[d.state + 2]) ||
                st[d.state + 3] != 0)
                return false;
        return true;
    }

    // Fast stretches between the bars where a deviation chooses its reference afresh.
    bool RunFast(double* st, const float* x, float* const* out, float* const* dout, int64_t t0, int64_t j, int64_t len) {
        const WindowFastFn fast = kWindowFastTable[m_av.size()][m_dv.size()];
        while (j < len) {
            int64_t stop = len;
            for (const Deviation& d : m_dv) stop = std::min(stop, NextRebase(d, t0 + j) - t0);
            if (stop > j && !fast(m_av.data(), m_dv.data(), st, x, out, dout, j, stop)) return false;
            if (stop >= len) break;
            if (!IsFinite(x[stop])) return false;  // the fast loop would not see it leave
            for (size_t a = 0; a < m_av.size(); ++a)
                AverageBars(m_av[a], st + m_av[a].state, x, out[a], t0, stop, stop + 1);
            for (size_t d = 0; d < m_dv.size(); ++d)
                DeviationBars(m_dv[d], st + m_dv[d].state, x, out[m_dv[d].partner], dout[d], t0, stop, stop + 1);
            j = stop + 1;
        }
        for (const Average& a : m_av)
            if (!IsFinite(st[a.state])) return false;
        return true;
    }

    int32_t m_input;
    int32_t m_back = 0;
    int64_t m_ready = 0;  // the first bar the fast loop could take
    std::vector<Average> m_av;
    std::vector<Deviation> m_dv;
};

// ---- recurrences ----

// y = a y + b x from the first valid x (EMA, SMA, DMA), in double. Where the `leap` bars
// before are regular (valid, finite, after the start), the step spans `leap` bars at once:
//   y(i) = a^leap y(i - leap) + c(i),  c1(i) = b x(i),  c2(i) = c1(i) + a c1(i-1),
//   c4(i) = c2(i) + a^2 c2(i-2),
// which splits the loop's dependency chain into `leap` independent ones. The rule depends on
// the bars alone, so every tiling computes the same values. A chain alone in its kernel takes
// four bars at a time; chains that run interleaved already overlap and take two, the two bars
// computed together in one register, also where they feed each other in one kernel (MACD's
// EMAs and DEA).
struct Chain {
    int32_t node;
    int32_t input;
    int leap;
    double a, b, aa, aLeap;
    size_t state;  // y of the last four bars (newest first), started, regular bars (0..leap)
};

constexpr size_t kChainState = 6;

// c_leap(j) from the values at j, j-1, ... (the careful loop's way; the fast loop rolls them).
double Leap(const Chain& c, const float* x, int64_t j) {
    auto c1 = [&](int64_t i) { return c.b * static_cast<double>(x[i]); };
    auto c2 = [&](int64_t i) { return c1(i) + c.a * c1(i - 1); };
    return c.leap == 1 ? c1(j) : c.leap == 2 ? c2(j) : c2(j) + c.aa * c2(j - 2);
}

void ChainBars(const Chain& c, double* st, const float* x, float* out, int64_t len) {
    double* y = st;  // y[0] newest
    double &started = st[4], &regular = st[5];
    for (int64_t j = 0; j < len; ++j) {
        const float v = x[j];
        if (IsNaN(v)) {
            out[j] = kEmpty;
            regular = 0;
            continue;
        }
        const double xv = v;
        double next;
        if (started == 0) {
            next = xv;
            started = 1;
            regular = IsFinite(xv) ? 1 : 0;
        } else if (regular >= c.leap && IsFinite(xv) && IsFinite(y[c.leap - 1])) {
            next = c.aLeap * y[c.leap - 1] + Leap(c, x, j);
        } else {
            next = c.a * y[0] + c.b * xv;
            regular = IsFinite(xv) ? std::min<double>(regular + 1, c.leap) : 0;
        }
        for (int k = 3; k > 0; --k) y[k] = y[k - 1];
        y[0] = next;
        out[j] = static_cast<float>(next);
    }
}

// A link: +, - or * between two first-tier chains of a kernel, read by a second-tier chain of
// the same kernel, as MACD's DEA reads DIF = EMA12 - EMA26. It is a node of its own, and the
// kernel writes it like any other. One per kernel at most.
struct Link {
    int32_t node;
    int code;
    int32_t a, b;
};

constexpr int kMaxChains = 4;

// A tile's link, bars [j0, j1), with the operators' rules.
struct TileLink {
    const float* a = nullptr;
    const float* b = nullptr;
    float* out = nullptr;
    float sign = 1;  // + and -: a + sign * b, which is a - b exactly for -1
    bool multiply = false;

    void Run(int64_t j0, int64_t j1) const {
        for (int64_t j = j0; j < j1; ++j) {
            const float x = a[j], y = b[j];
            out[j] = IsNaN(x) || IsNaN(y) ? kEmpty : Value(x, y);
        }
    }
    // The fast loop's, bars [j, j + count): the chains' values are finite there (else the tile
    // starts over).
    void RunFinite(int64_t j, int count) const {
        if (!out) return;
        if (count == 2) {
            // Both bars in one store, which the second tier's load of both takes whole (two
            // stores read back as one wait for both to reach the cache).
            using Float2 = float __attribute__((vector_size(8)));
            Float2 x, y;
            std::memcpy(&x, a + j, sizeof x);
            std::memcpy(&y, b + j, sizeof y);
            const Float2 v = multiply ? x * y : x + sign * y;
            std::memcpy(out + j, &v, sizeof v);
            return;
        }
        for (int k = 0; k < count; ++k) out[j + k] = Value(a[j + k], b[j + k]);
    }
    // The same link from bar j of the tile on.
    TileLink From(int64_t j) const {
        TileLink l = *this;
        if (out) {
            l.a += j;
            l.b += j;
            l.out += j;
        }
        return l;
    }
    float Value(float x, float y) const {
        const float product = x * y, sum = x + sign * y;
        return multiply ? product : sum;
    }
};

// Two doubles kept in one register and computed together: the two bars of a two-bar leap, each
// lane with the same operations in the same order as the careful loop's.
using Double2 = double __attribute__((vector_size(16)));

// The careful loop's rule at every bar of the tile, with the chain values in registers: the
// first tier's chains, the links, then the second tier's, bar after bar. Leaps of two and four
// bars are unrolled by the leap, so that the values move from one bar to the next without
// copies; the last bars of a short tile go one at a time. Every bar's value is the same
// expression in either loop. False when the tile met an empty or infinite input: such a value
// stays in every later value of its chain (a >= 0), so the values carried out show it, and
// the tile has to go through the careful loop.
template <int kFirst, int kSecond, int kLeap>
bool ChainsFast(const Chain* c, double* state, const float* const* x, float* const* out, TileLink link,
                int64_t len) {
    constexpr int kG = kFirst + kSecond;
    double y[kG][kLeap], c1[kG], c2[kG][2];  // y newest first; c1(j-1); c2(j-1), c2(j-2)
    // Two-bar leaps: y(j-2), y(j-1), and the factors in both lanes (loaded whole when they
    // do not all fit in registers, instead of spread from one lane at every step).
    Double2 pair[kG], pa[kG], pb[kG], paL[kG];
    #pragma GCC unroll 4
    for (int g = 0; g < kG; ++g) {
        #pragma GCC unroll 4
        for (int k = 0; k < kLeap; ++k) y[g][k] = state[c[g].state + static_cast<size_t>(k)];
        if constexpr (kLeap == 2) {
            pair[g] = Double2{y[g][1], y[g][0]};
            pa[g] = Double2{c[g].a, c[g].a};
            pb[g] = Double2{c[g].b, c[g].b};
            paL[g] = Double2{c[g].aLeap, c[g].aLeap};
        }
        auto c1at = [&](int64_t i) { return c[g].b * static_cast<double>(x[g][i]); };
        if constexpr (kLeap > 1) c1[g] = c1at(-1);
        if constexpr (kLeap == 4) {
            c2[g][0] = c1at(-1) + c[g].a * c1at(-2);
            c2[g][1] = c1at(-2) + c[g].a * c1at(-3);
        }
    }
    auto leapStep = [&](int g, int64_t j) {
        const double a = c[g].a, b = c[g].b, aa = c[g].aa, aL = c[g].aLeap;
        const float* in = x[g] + j;
        float* o = out[g] + j;
        if constexpr (kLeap == 2) {
            auto load = [](const float* p) { return Double2{static_cast<double>(p[0]), static_cast<double>(p[1])}; };
            const Double2 n = pb[g] * load(in);
            // A first-tier input was made before the kernel: the bars before are loaded as a
            // pair as well, which costs less than moving them between the lanes. A second-tier
            // input was just stored two bars at a time; a load across two stores would wait.
            const Double2 t = n + pa[g] * (g < kFirst ? pb[g] * load(in - 1) : Double2{c1[g], n[0]});
            const Double2 next = paL[g] * pair[g] + t;
            o[0] = static_cast<float>(next[0]);
            o[1] = static_cast<float>(next[1]);
            pair[g] = next;
            c1[g] = n[1];
        } else if constexpr (kLeap == 4) {
            const double n0 = b * static_cast<double>(in[0]), n1 = b * static_cast<double>(in[1]),
                         n2 = b * static_cast<double>(in[2]), n3 = b * static_cast<double>(in[3]);
            const double t0 = n0 + a * c1[g], t1 = n1 + a * n0, t2 = n2 + a * n1, t3 = n3 + a * n2;
            const double u0 = t0 + aa * c2[g][1], u1 = t1 + aa * c2[g][0], u2 = t2 + aa * t0, u3 = t3 + aa * t1;
            const double y0 = aL * y[g][3] + u0, y1 = aL * y[g][2] + u1, y2 = aL * y[g][1] + u2,
                         y3 = aL * y[g][0] + u3;
            o[0] = static_cast<float>(y0);
            o[1] = static_cast<float>(y1);
            o[2] = static_cast<float>(y2);
            o[3] = static_cast<float>(y3);
            y[g][0] = y3;
            y[g][1] = y2;
            y[g][2] = y1;
            y[g][3] = y0;
            c1[g] = n3;
            c2[g][0] = t3;
            c2[g][1] = t2;
        } else {
            const double y0 = aL * y[g][0] + b * static_cast<double>(in[0]);
            o[0] = static_cast<float>(y0);
            y[g][0] = y0;
        }
    };
    auto oneStep = [&](int g, int64_t j) {
        const double now = c[g].b * static_cast<double>(x[g][j]);
        double lead = now;
        if constexpr (kLeap > 1) lead = now + c[g].a * c1[g];
        if constexpr (kLeap == 4) {
            const double two = lead;
            lead = two + c[g].aa * c2[g][1];
            c2[g][1] = c2[g][0];
            c2[g][0] = two;
        }
        c1[g] = now;
        const double next = c[g].aLeap * y[g][kLeap - 1] + lead;
        #pragma GCC unroll 4
        for (int k = kLeap - 1; k > 0; --k) y[g][k] = y[g][k - 1];
        y[g][0] = next;
        out[g][j] = static_cast<float>(next);
    };
    int64_t j = 0;
    for (; j + kLeap <= len; j += kLeap) {
        #pragma GCC unroll 4
        for (int g = 0; g < kFirst; ++g) leapStep(g, j);
        if constexpr (kSecond > 0) {
            link.RunFinite(j, kLeap);
            #pragma GCC unroll 4
            for (int g = kFirst; g < kG; ++g) leapStep(g, j);
        }
    }
    if constexpr (kLeap == 2) {
        #pragma GCC unroll 4
        for (int g = 0; g < kG; ++g) {
            y[g][0] = pair[g][1];
            y[g][1] = pair[g][0];
            if (j > 0) c1[g] = c[g].b * static_cast<double>(x[g][j - 1]);
        }
    }
    for (; j < len; ++j) {
        #pragma GCC unroll 4
        for (int g = 0; g < kFirst; ++g) oneStep(g, j);
        if constexpr (kSecond > 0) {
            link.RunFinite(j, 1);
            #pragma GCC unroll 4
            for (int g = kFirst; g < kG; ++g) oneStep(g, j);
        }
    }
    #pragma GCC unroll 4
    for (int g = 0; g < kG; ++g) {
        double* s = state + c[g].state;
        #pragma GCC unroll 4
        for (int k = 0; k < kLeap; ++k) s[k] = y[g][k];
        // The older values a shorter leap does not keep: only the careful loop reads them, and
        // only after regular bars, which refill them before any use.
        for (int k = kLeap; k < 4; ++k) s[k] = 0;
    }
    bool finite = true;
    #pragma GCC unroll 4
    for (int g = 0; g < kG; ++g)
        for (double v : y[g]) finite = finite && IsFinite(v);
    return finite;
}

using ChainsFastFn = bool (*)(const Chain*, double*, const float* const*, float* const*, TileLink, int64_t);

// By the number of first-tier and second-tier chains; the leap follows from them.
constexpr ChainsFastFn kChainsFast[kMaxChains + 1][kMaxChains] = {
    {},
    {&ChainsFast<1, 0, 4>, &ChainsFast<1, 1, 2>, &ChainsFast<1, 2, 2>, &ChainsFast<1, 3, 2>},
    {&ChainsFast<2, 0, 2>, &ChainsFast<2, 1, 2>, &ChainsFast<2, 2, 2>},
    {&ChainsFast<3, 0, 2>, &ChainsFast<3, 1, 2>},
    {&ChainsFast<4, 0, 2>},
};

class RecurrenceKernel final : public FusedKernel {
public:
    // `first`: chains over series made before the kernel; `second`: chains over a first-tier
    // chain or a link.
    RecurrenceKernel(std::vector<Chain> first, std::vector<Link> links, std::vector<Chain> second)
        : m_first(static_cast<int>(first.size())), m_links(std::move(links)) {
        m_chains = std::move(first);
        m_chains.insert(m_chains.end(), second.begin(), second.end());
        const int leap = m_chains.size() == 1 ? 4 : 2;
        size_t at = 0;
        for (Chain& c : m_chains) {
            c.leap = leap;
            c.aLeap = leap == 4 ? c.aa * c.aa : leap == 2 ? c.aa : c.a;
            writes.push_back(c.node);
            reads.emplace_back(c.input, std::max(leap - 1, 0));
            c.state = at;
            at += kChainState;
        }
        for (const Link& l : m_links) writes.push_back(l.node);
        stateSize = at;
    }

    void Reset(double* state) const override { std::fill(state, state + stateSize, 0.0); }

    void Run(FusedTile& tile) override {
        double* st = tile.state + stateOffset;
        const size_t count = m_chains.size();
        const float* x[kMaxChains];
        float* out[kMaxChains];
        bool regular = true;
        for (size_t g = 0; g < count; ++g) {
            const Chain& c = m_chains[g];
            x[g] = tile.bar0[static_cast<size_t>(c.input)];
            out[g] = tile.bar0[static_cast<size_t>(c.node)];
            regular = regular && Regular(c, st + c.state);
        }
        TileLink link;
        if (!m_links.empty()) {
            const Link& l = m_links.front();
            link = {tile.bar0[static_cast<size_t>(l.a)], tile.bar0[static_cast<size_t>(l.b)],
                    tile.bar0[static_cast<size_t>(l.node)], l.code == KW_MINUS ? -1.0f : 1.0f, l.code == KW_MUL};
        }
        auto careful = [&](int64_t j0, int64_t j1) {
            for (size_t g = 0; g < count; ++g) {
                if (static_cast<int>(g) == m_first && link.out) link.Run(j0, j1);
                ChainBars(m_chains[g], st + m_chains[g].state, x[g] + j0, out[g] + j0, j1 - j0);
            }
        };
        // The careful way, a few bars at a time, until every chain can leap; then the fast way,
        // which starts over the careful way should an empty or infinite input show in the values.
        constexpr int64_t kStep = 64;
        for (int64_t j = 0; j < tile.len; j += kStep) {
            if (regular) {
                double saved[kMaxChains * kChainState];
                std::copy(st, st + stateSize, saved);
                const float* xj[kMaxChains];
                float* oj[kMaxChains];
                for (size_t g = 0; g < count; ++g) {
                    xj[g] = x[g] + j;
                    oj[g] = out[g] + j;
                }
                if (kChainsFast[m_first][count - static_cast<size_t>(m_first)](m_chains.data(), st, xj, oj,
                                                                                link.From(j), tile.len - j))
                    return;
                std::copy(saved, saved + stateSize, st);
                return careful(j, tile.len);
            }
            careful(j, std::min(tile.len, j + kStep));
            regular = true;
            for (const Chain& c : m_chains) regular = regular && Regular(c, st + c.state);
        }
    }

private:
    // The leap rule holds from the first bar of the tile on.
    static bool Regular(const Chain& c, const double* s) {
        if (s[4] == 0 || s[5] < c.leap) return false;
        for (int k = 0; k < c.leap; ++k)
            if (!IsFinite(s[k])) return false;
        return true;
    }

    int m_first;
    std::vector<Chain> m_chains;
    std::vector<Link> m_links;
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
        // a[j] holds bar t0 - (k - 1) + j.
        const float none = kHigh ? -kInf : kInf;
        const int64_t m = len + k - 1;
        float* a = m_a.data();
        float* b = m_b.data();
        const int64_t before = from - (t0 - (k - 1));  // bars before bar 0
        std::fill(a, a + before, none);
        const float* in = x + (from - t0) - before;
        uint32_t infinite = 0;
        for (int64_t j = before; j < m; ++j) {
            const float v = in[j];
            infinite |= (std::bit_cast<uint32_t>(v) & 0x7FFFFFFFu) == 0x7F800000u;
            a[j] = IsNaN(v) ? none : v;
        }
        // A genuine infinity would pass for an empty window.
        if (infinite) return Scan(x, out, t0, len);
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
    return Chain{id, n.args[0].node, 0, a, f, a * a, 0, 0};
}

}  // namespace

std::vector<std::unique_ptr<FusedKernel>> BuildFusedKernels(const FusedGraph& graph, const std::vector<bool>& live,
                                                           const std::vector<bool>& whole, FusedRange range,
                                                           int64_t tileBars) {
    const int32_t count = graph.Size();
    auto at = [](auto& v, int32_t i) -> auto& { return v[static_cast<size_t>(i)]; };
    auto isLive = [&](int32_t i) { return live[static_cast<size_t>(i)]; };
    // Inputs are depth 0, every other node at least 1.
    std::vector<int32_t> depth(static_cast<size_t>(count), 0);
    for (int32_t i = 0; i < count; ++i) {
        if (graph[i].op == FusedOp::kInput) continue;
        at(depth, i) = 1;
        for (const FusedOperand& a : graph[i].args)
            if (a.IsSeries()) at(depth, i) = std::max(at(depth, i), at(depth, a.node) + 1);
    }

    // Recurrences in clusters of up to four chains: chains over earlier series of the same
    // depth (first tier), and chains over one of those or over a link between two of them
    // (second tier).
    struct Cluster {
        int32_t depth;
        std::vector<int32_t> first, second, links;
        size_t Chains() const { return first.size() + second.size(); }
    };
    std::vector<Cluster> clusters;
    std::vector<int32_t> clusterOf(static_cast<size_t>(count), -1);
    std::vector<int> role(static_cast<size_t>(count), 0);  // 1 first tier, 2 link, 3 second tier
    std::map<int32_t, int32_t> open;                         // the cluster taking first tiers, by depth
    auto firstTierOf = [&](const FusedOperand& o, int32_t& cluster) {
        if (!o.IsSeries() || at(role, o.node) != 1 || (cluster >= 0 && at(clusterOf, o.node) != cluster)) return false;
        cluster = at(clusterOf, o.node);
        return true;
    };
    for (int32_t i = 0; i < count; ++i) {
        if (!isLive(i) || graph[i].op != FusedOp::kRecurrence) continue;
        const int32_t in = graph[i].args[0].node;
        const FusedNode& source = graph[in];
        int32_t c = -1;
        if (at(role, in) == 1 && clusters[static_cast<size_t>(at(clusterOf, in))].Chains() < kMaxChains) {
            c = at(clusterOf, in);
        } else if (source.op == FusedOp::kBinary && at(role, in) == 0 &&
                   (source.code == KW_PLUS || source.code == KW_MINUS || source.code == KW_MUL) &&
                   firstTierOf(source.args[0], c) && firstTierOf(source.args[1], c) && c >= 0 &&
                   clusters[static_cast<size_t>(c)].Chains() < kMaxChains && clusters[static_cast<size_t>(c)].links.empty()) {
            clusters[static_cast<size_t>(c)].links.push_back(in);
            at(clusterOf, in) = c;
            at(role, in) = 2;
        } else {
            c = -1;
        }
        if (c >= 0) {
            clusters[static_cast<size_t>(c)].second.push_back(i);
            at(role, i) = 3;
        } else {
            auto o = open.find(at(depth, i));
            if (o == open.end() || clusters[static_cast<size_t>(o->second)].Chains() >= kMaxChains) {
                clusters.push_back({at(depth, i), {}, {}, {}});
                o = open.insert_or_assign(at(depth, i), static_cast<int32_t>(clusters.size()) - 1).first;
            }
            c = o->second;
            clusters[static_cast<size_t>(c)].first.push_back(i);
            at(role, i) = 1;
        }
        at(clusterOf, i) = c;
    }

    // Depth by unit (a node, or a whole cluster): one more than the deepest unit it reads.
    const int32_t units = count + static_cast<int32_t>(clusters.size());
    auto unitOf = [&](int32_t i) { return at(clusterOf, i) >= 0 ? count + at(clusterOf, i) : i; };
    std::vector<int32_t> unitDepth(static_cast<size_t>(units), 0);
    for (int32_t i = 0; i < count; ++i)
        if (isLive(i) && graph[i].op != FusedOp::kInput) at(unitDepth, unitOf(i)) = 1;
    for (bool changed = true; changed;) {
        changed = false;
        for (int32_t i = 0; i < count; ++i) {
            if (!isLive(i) || graph[i].op == FusedOp::kInput) continue;
            const int32_t u = unitOf(i);
            for (const FusedOperand& a : graph[i].args) {
                if (!a.IsSeries() || unitOf(a.node) == u) continue;
                const int32_t d = at(unitDepth, unitOf(a.node)) + 1;
                if (d > at(unitDepth, u)) {
                    at(unitDepth, u) = d;
                    changed = true;
                }
            }
        }
    }

    // A +, - or * with a number goes into the pass of its series operand when that is an
    // operator between series that nothing else reads.
    std::vector<int32_t> readers(static_cast<size_t>(count), 0), foldedInto(static_cast<size_t>(count), -1);
    std::vector<Epilogue> epilogues(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        if (!isLive(i)) continue;
        for (const FusedOperand& a : graph[i].args)
            if (a.IsSeries()) ++at(readers, a.node);
        if (graph[i].partner >= 0) ++at(readers, graph[i].partner);
    }
    for (int32_t i = 0; i < count; ++i) {
        const FusedNode& n = graph[i];
        if (!isLive(i) || n.op != FusedOp::kBinary || n.args[0].IsSeries() == n.args[1].IsSeries()) continue;
        const int32_t x = n.args[0].IsSeries() ? n.args[0].node : n.args[1].node;
        const bool wanted = static_cast<size_t>(x) < whole.size() && whole[static_cast<size_t>(x)];
        if (graph[x].op != FusedOp::kBinary || at(clusterOf, x) >= 0 || at(readers, x) != 1 || wanted ||
            at(foldedInto, x) >= 0 || !FoldedScalar(n, at(epilogues, i)))
            continue;
        at(foldedInto, i) = x;
    }
    std::vector<int32_t> foldOf(static_cast<size_t>(count), -1);  // the node folded into a producer
    for (int32_t i = 0; i < count; ++i)
        if (at(foldedInto, i) >= 0) at(foldOf, at(foldedInto, i)) = i;

    std::vector<std::unique_ptr<FusedKernel>> kernels;
    const int32_t deepest = units > 0 ? *std::max_element(unitDepth.begin(), unitDepth.end()) : 0;
    std::vector<bool> emitted(clusters.size(), false);
    for (int32_t level = 1; level <= deepest; ++level) {
        std::map<int32_t, std::vector<int32_t>> windows;  // by input
        for (int32_t i = 0; i < count; ++i) {
            if (!isLive(i) || at(unitDepth, unitOf(i)) != level) continue;
            const FusedNode& n = graph[i];
            if (at(clusterOf, i) >= 0) {
                const size_t c = static_cast<size_t>(at(clusterOf, i));
                if (emitted[c]) continue;
                emitted[c] = true;
                std::vector<Chain> first, second;
                std::vector<Link> links;
                for (int32_t m : clusters[c].first) first.push_back(MakeChain(graph[m], m));
                for (int32_t m : clusters[c].second) second.push_back(MakeChain(graph[m], m));
                for (int32_t m : clusters[c].links)
                    links.push_back({m, graph[m].code, graph[m].args[0].node, graph[m].args[1].node});
                kernels.push_back(std::make_unique<RecurrenceKernel>(std::move(first), std::move(links), std::move(second)));
                continue;
            }
            switch (n.op) {
            case FusedOp::kMovingAverage:
            case FusedOp::kDeviation: windows[n.args[0].node].push_back(i); break;
            case FusedOp::kExtreme:
                if (n.code)
                    kernels.push_back(std::make_unique<ExtremeKernel<true>>(i, n.args[0].node, n.period, tileBars));
                else
                    kernels.push_back(std::make_unique<ExtremeKernel<false>>(i, n.args[0].node, n.period, tileBars));
                break;
            case FusedOp::kSum: kernels.push_back(std::make_unique<SumKernel>(i, n.args[0].node, n.period)); break;
            default:
                if (at(foldedInto, i) >= 0) break;  // computed in its operand's pass
                if (const int32_t f = at(foldOf, i); f >= 0)
                    kernels.push_back(std::make_unique<Elementwise>(n, at(epilogues, f), f));
                else
                    kernels.push_back(std::make_unique<Elementwise>(n, i));
                break;
            }
        }
        for (auto& [input, nodes] : windows) AddWindowKernels(graph, input, nodes, range, kernels);
    }
    return kernels;
}
