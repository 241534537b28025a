// Counting and extreme-value built-ins.
#include <algorithm>
#include <bit>
#include <vector>

#include "formula/lang/FunctionIds.h"
#include "formula/runtime/BuiltinDispatch.h"
#include "formula/runtime/BuiltinFunctions.h"
#include "formula/runtime/FormulaRegistry.h"

namespace {

// Highest (sign 1) or lowest (sign -1) valid value over the window of N bars ending at each bar.
template <bool kHighest>
FloatSeries Extreme(const FloatSeries& x, const FloatSeries& n) {
    if (!HasData(x) || !HasData(n)) return {};
    const FloatVector& X = *x;
    const FloatVector& N = *n;
    // The extreme of a lone value is that value, whatever N says, so even a negative N isn't
    // looked at here.
    if (X.size() == 1) return FloatSeries(new FloatVector(1, X[0]));
    auto better = [](float v, float best) {
        // Ties go to the newer value, which stays in the window longer.
        return IsEmptyValue(best) || (kHighest ? v >= best : v <= best);
    };
    const int32_t len = static_cast<int32_t>(X.size());
    FloatSeries out = MakeFloatSeries(X.size());
    float* r = out->data();
    auto scan = [&](int32_t from, int32_t to, float& best, int32_t& pos) {
        // A window without valid values leaves best empty and pos at -1.
        best = EmptyValue();
        pos = -1;
        for (int32_t j = from; j <= to; ++j)
            if (!IsEmptyValue(X[j]) && better(X[j], best)) {
                best = X[j];
                pos = j;
            }
    };
    if (N.size() == 1) {
        // A negative constant gives no series at all; in a per-bar N, a negative entry only leaves
        // its own bar unset.
        if (N[0] < 0) return {};
        const int32_t k = N[0] > 0 ? TruncToInt(N[0]) : 0;
        if (k == 0) {  // the whole history so far
            float best = EmptyValue();
            for (int32_t i = 0; i < len; ++i) {
                if (!IsEmptyValue(X[i]) && better(X[i], best)) best = X[i];
                r[i] = best;
            }
            return out;
        }
        // Candidates for the window's extreme, oldest first, each better than all after it:
        // every bar enters and leaves once, so a bar costs O(1) whatever the period.
        std::vector<int32_t> ring(std::bit_ceil(static_cast<size_t>(std::min(k, len)) + 1));
        // The size is a power of two, so the mask replaces a modulo. A period of 5 on a long
        // series asks for 6 slots and gets 8, with mask 7.
        const size_t mask = ring.size() - 1;
        size_t head = 0, count = 0;
        // With N = 3 and the values 5, 3, 4, 1, HHV keeps bar 0, then bars 0 and 1. At bar 2 the 4
        // drops the 3, leaving bars 0 and 2. At bar 3 bar 0 expires and bars 2 and 3 remain, so
        // the results are 5, 5, 5, 4.
        for (int32_t i = 0; i < len; ++i) {
            // One test is enough: the window start moves by one bar at a time and the stored bars
            // are distinct, so at most one expires per step.
            if (count > 0 && ring[head] <= i - k) {
                head = (head + 1) & mask;
                --count;
            }
            if (!IsEmptyValue(X[i])) {
                while (count > 0 && better(X[i], X[ring[(head + count - 1) & mask]])) --count;
                ring[(head + count++) & mask] = i;
            }
            r[i] = count > 0 ? X[ring[head]] : EmptyValue();
        }
        return out;
    }
    // A per-bar N can move the window start backwards, to bars the ring would have dropped, so
    // each window is scanned afresh at a cost that grows with its length.
    for (int32_t i = 0; i < len; ++i) {
        int32_t k = TruncToInt(At(N, static_cast<size_t>(i)));
        if (k < 0) continue;
        // Clipped to the bars that exist: N = 10 at bar 3 gives 4 and scans bars 0 to 3.
        int32_t w = k == 0 || k > i + 1 ? i + 1 : k;
        float best;
        int32_t pos;
        scan(i - w + 1, i, best, pos);
        r[i] = best;
    }
    return out;
}

void FuncHhv(BuiltinCall& c) { c.ReturnSeries(Extreme<true>(c.S(1), c.S(2))); }
void FuncLlv(BuiltinCall& c) { c.ReturnSeries(Extreme<false>(c.S(1), c.S(2))); }


// A one-element X becomes a series of the chart's length, so that a constant counts bars.
FloatSeries Widened(const BuiltinCall& c, size_t k) {
    FloatSeries x = c.S(k);
    if (!HasData(x) || x->size() != 1) return x;
    // Without a provider, or with a single bar, the count is at most 1 and x is returned as it
    // came.
    const int32_t n = TruncToInt(GetDataCount(c.DataId()));
    return n > 1 ? MakeFilledFloatSeries(static_cast<size_t>(n), (*x)[0]) : x;
}

// Window of N bars ending at bar i: the whole history for 0 or an N beyond it; -1 for k < 0.
int64_t WindowLength(const FloatVector& N, size_t i) {
    const int64_t k = TruncToInt(At(N, i));
    if (k < 0) return -1;
    // N = 5 at bar 2 gives 3. The result is at most i + 1, so callers can subtract it from i + 1
    // without going below zero.
    return k == 0 || k > static_cast<int64_t>(i) + 1 ? static_cast<int64_t>(i) + 1 : k;
}

// Numbers the valid values from the first bar on. An empty bar gets no number but doesn't restart
// the count: 7, empty, 9 gives 1, unset, 2.
void FuncBarsCount(BuiltinCall& c) {
    FloatSeries x = Widened(c, 1);
    if (!HasData(x)) return c.ReturnSeries(FloatSeries());
    FloatSeries out = MakeFloatSeries(x->size());
    float count = 0;
    for (size_t i = 0; i < x->size(); ++i)
        if (!IsEmptyValue((*x)[i])) (*out)[i] = ++count;
    c.ReturnSeries(out);
}

// Bars since the latest nonzero value: 0, 1, 0, 0, 1 gives unset, 0, 1, 2, 0. An empty bar is
// skipped and doesn't add to the distance. A constant isn't widened here, so it yields one
// element.
void FuncBarsLast(BuiltinCall& c) {
    FloatSeries x = c.S(1);
    if (!HasData(x)) return c.ReturnSeries(FloatSeries());
    FloatSeries out = MakeFloatSeries(x->size());
    float last = EmptyValue();
    for (size_t i = 0; i < x->size(); ++i) {
        const float v = (*x)[i];
        if (IsEmptyValue(v) || (v == 0.0f && IsEmptyValue(last))) continue;  // not yet true once
        last = v != 0.0f ? 0.0f : last + 1.0f;
        (*out)[i] = last;
    }
    c.ReturnSeries(out);
}

// Length of the current run of nonzero values. Zero ends the run and writes 0, while an empty bar
// leaves it standing: 1, empty, 1 gives 1, unset, 2.
void FuncBarsLastCount(BuiltinCall& c) {
    FloatSeries x = Widened(c, 1);
    if (!HasData(x)) return c.ReturnSeries(FloatSeries());
    FloatSeries out = MakeFloatSeries(x->size());
    float count = 0;
    for (size_t i = 0; i < x->size(); ++i) {
        const float v = (*x)[i];
        if (IsEmptyValue(v)) continue;
        count = v != 0.0f ? count + 1.0f : 0.0f;
        (*out)[i] = count;
    }
    c.ReturnSeries(out);
}

// Counts from the first nonzero value and, unlike FuncBarsLast, doesn't start again at later ones:
// 0, 1, 0, 1 gives unset, 0, 1, 2.
void FuncBarsSince(BuiltinCall& c) {
    FloatSeries x = c.S(1);
    if (!HasData(x)) return c.ReturnSeries(FloatSeries());
    FloatSeries out = MakeFloatSeries(x->size());
    float count = EmptyValue();
    for (size_t i = 0; i < x->size(); ++i) {
        const float v = (*x)[i];
        if (IsEmptyValue(v)) continue;
        if (IsEmptyValue(count)) {
            if (v == 0.0f) continue;
            count = 0.0f;
        } else {
            count += 1.0f;
        }
        (*out)[i] = count;
    }
    c.ReturnSeries(out);
}

void FuncCount(BuiltinCall& c) {
    FloatSeries x = Widened(c, 1), n = c.S(2);
    if (!HasData(x) || !HasData(n)) return c.ReturnSeries(FloatSeries());
    const FloatVector& X = *x;
    std::vector<int64_t> trues(X.size() + 1, 0);  // trues[i]: true bars before bar i
    for (size_t i = 0; i < X.size(); ++i) trues[i + 1] = trues[i] + (IsTrue(X[i]) ? 1 : 0);
    FloatSeries out = MakeFloatSeries(X.size());
    // The difference of two prefix sums gives a window's count without rescanning it. For 1, 0, 1,
    // 1 the sums are 0, 1, 1, 2, 3, so N = 2 at bar 3 gives 3 - 1 = 2.
    for (size_t i = 0; i < X.size(); ++i) {
        const int64_t w = WindowLength(*n, i);
        if (w >= 0) (*out)[i] = static_cast<float>(trues[i + 1] - trues[i + 1 - static_cast<size_t>(w)]);
    }
    c.ReturnSeries(out);
}

// Bars since the most recent extreme of the window; the kept extreme is rescanned only when
// the window moved past it or its start moved back.
template <bool kHighest>
void ExtremeBars(BuiltinCall& c) {
    FloatSeries x = Widened(c, 1), n = c.S(2);
    if (!HasData(x) || !HasData(n)) return c.ReturnSeries(FloatSeries());
    const FloatVector& X = *x;
    FloatSeries out = MakeFloatSeries(X.size());
    auto better = [](float v, float best) { return IsEmptyValue(best) || (kHighest ? v >= best : v <= best); };
    float best = EmptyValue();
    int64_t pos = -1, prevStart = -1;
    for (int64_t i = 0; i < static_cast<int64_t>(X.size()); ++i) {
        const int64_t w = WindowLength(*n, static_cast<size_t>(i));
        if (w < 0) {
            // This bar's value wasn't compared with the kept extreme, so the next valid window has
            // to be scanned in full.
            prevStart = -1;
            continue;
        }
        const int64_t ws = i - w + 1;
        // A pos of -1 also counts as before the window, so scanning repeats until a valid value
        // turns up. In the remaining case the kept extreme is still inside and only bar i is new.
        if (prevStart < 0 || ws < prevStart || pos < ws) {
            best = EmptyValue();
            pos = -1;
            for (int64_t j = ws; j <= i; ++j)
                if (!IsEmptyValue(X[j]) && better(X[j], best)) {
                    best = X[j];
                    pos = j;
                }
        } else if (!IsEmptyValue(X[i]) && better(X[i], best)) {
            best = X[i];
            pos = i;
        }
        prevStart = ws;
        // For the highs 5, 3, 4, 1 with N = 3 this writes 0, 1, 2, and then 1, because bar 0 has
        // left and bar 2 holds the extreme.
        if (pos >= 0) (*out)[i] = static_cast<float>(i - pos);
    }
    c.ReturnSeries(out);
}

// Rank of each value among the last N (N = 0: the whole series, later bars included): 1 plus
// the number of values strictly above (HOD) or below (LOD) it. HOD waits for N values.
template <bool kHighest>
void Rank(BuiltinCall& c) {
    FloatSeries x = c.S(1);
    const int32_t n = c.I(2);
    if (!HasData(x) || n < 0) return c.ReturnSeries(FloatSeries());
    const FloatVector& X = *x;
    const int64_t len = static_cast<int64_t>(X.size());
    FloatSeries out = MakeFloatSeries(X.size());
    // Strict comparison lets equal values share a rank: 9, 7, 7, 5 rank 1, 2, 2, 4 from the top.
    auto beats = [](float other, float v) { return kHighest ? other > v : other < v; };
    // One sorted copy serves all bars: a binary search counts the values beyond v, stepping over
    // those equal to it.
    if (n == 0) {
        std::vector<float> sorted;
        for (float v : X)
            if (!IsEmptyValue(v)) sorted.push_back(v);
        std::sort(sorted.begin(), sorted.end());
        for (int64_t i = 0; i < len; ++i) {
            const float v = X[i];
            // Stays 0 for an empty value, which therefore gets rank 1.
            int64_t count = 0;
            if (!IsEmptyValue(v))
                count = kHighest ? sorted.end() - std::upper_bound(sorted.begin(), sorted.end(), v)
                                 : std::lower_bound(sorted.begin(), sorted.end(), v) - sorted.begin();
            (*out)[i] = static_cast<float>(1 + count);
        }
        return c.ReturnSeries(out);
    }
    for (int64_t i = 0; i < len; ++i) {
        // LOD has no such wait and ranks the early bars among those that exist so far.
        if (kHighest && i + 1 < n) continue;
        const float v = X[i];
        int64_t count = 0;
        if (!IsEmptyValue(v))
            for (int64_t j = std::max<int64_t>(0, i - n + 1); j <= i; ++j)
                if (!IsEmptyValue(X[j]) && beats(X[j], v)) ++count;
        (*out)[i] = static_cast<float>(1 + count);
    }
    c.ReturnSeries(out);
}

}  // namespace

FloatSeries ComputeHHV(const FloatSeries& x, const FloatSeries& n) { return Extreme<true>(x, n); }
FloatSeries ComputeLLV(const FloatSeries& x, const FloatSeries& n) { return Extreme<false>(x, n); }

// The paired ids, such as HHVBARS and LLVBARS, run the same template and differ only in the
// direction of comparison.
void RegisterFuncCounting(BuiltinImplTable& t) {
    t.Set(FID_HHV, &FuncHhv);
    t.Set(FID_LLV, &FuncLlv);
    t.Set(FID_BARSCOUNT, &FuncBarsCount);
    t.Set(FID_BARSLAST, &FuncBarsLast);
    t.Set(FID_BARSLASTCOUNT, &FuncBarsLastCount);
    t.Set(FID_BARSSINCE, &FuncBarsSince);
    t.Set(FID_COUNT, &FuncCount);
    t.Set(FID_HHVBARS, &ExtremeBars<true>);
    t.Set(FID_LLVBARS, &ExtremeBars<false>);
    t.Set(FID_HOD, &Rank<true>);
    t.Set(FID_LOD, &Rank<false>);
}
