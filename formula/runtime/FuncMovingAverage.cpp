// Reference and moving-average built-ins.
#include <algorithm>
#include <cmath>

#include "formula/lang/FunctionIds.h"
#include "formula/runtime/BuiltinDispatch.h"
#include "formula/runtime/BuiltinFunctions.h"
#include "formula/runtime/FormulaRegistry.h"

// Computes values that look along a series: shifted bars, moving and weighted averages, running
// sums, and signals spread over or cleared from neighbouring bars. ComputeREF reads x from n bars
// back; it and the other Compute functions work without the call object, and thin handlers unpack
// arguments for them. ComputeEMA and ComputeSMA only turn their periods into smoothing factors and
// leave the recurrence to ComputeDMA. A period series is read bar by bar through At, with a
// shortcut in some functions for a single number.
FloatSeries ComputeREF(const FloatSeries& x, const FloatSeries& n) {
    if (!HasData(x) || !HasData(n)) return {};
    const FloatVector& X = *x;
    const FloatVector& N = *n;
    const size_t len = X.size();
    FloatSeries out = MakeFloatSeries(len);
    float* r = out->data();
    if (N.size() == 1) {
        int32_t k = TruncToInt(N[0]);
        if (k < 0) return out;
        // Starting at k keeps i - k from going below 0: with k = 2 the first write is r[2] = X[0],
        // and the first k bars stay as made.
        for (size_t i = static_cast<size_t>(k); i < len; ++i) r[i] = X[i - static_cast<size_t>(k)];
        return out;
    }
    for (size_t i = 0; i < len; ++i) {
        int32_t k = TruncToInt(At(N, i));
        if (k >= 0 && i >= static_cast<size_t>(k)) r[i] = X[i - static_cast<size_t>(k)];
    }
    return out;
}

namespace {

// MA with one period k for every bar: the general rule of ComputeMA with the window sliding
// by one bar, so the running sum adds the entering value and drops the leaving one. The sum
// is kept in double: a float running sum drifts away from the window's true sum over a long
// series.
void MovingAverageFixed(const FloatVector& X, int32_t k, int32_t first, int32_t end, float* r) {
    const int32_t len = static_cast<int32_t>(X.size());
    if (k <= 0) return;
    const float empty = EmptyValue();
    // Bars past the series read as empty, since end comes from the provider and may lie beyond
    // len.
    auto value = [&](int32_t j) { return j >= 0 && j < len ? X[j] : empty; };
    double sum = 0;
    bool any = false;  // a value has entered the window: until then the average is empty
    bool started = false;
    for (int32_t i = std::max(first, k - 1); i < end; ++i) {
        if (!started || !any) {
            sum = 0;
            for (int32_t j = i - k + 1; j <= i; ++j) {
                const float v = value(j);
                if (!IsEmptyValue(v)) {
                    sum += v;
                    any = true;
                }
            }
            started = true;
        } else {
            // One value enters and one leaves. For 3, 6, 9, 12 and k = 3 the sum is 18 at bar 2,
            // then 18 + 12 - 3 = 27 at bar 3, so the average goes from 6 to 9.
            const float in = value(i);
            if (!IsEmptyValue(in)) sum += in;
            const float out = value(i - k);
            if (!IsEmptyValue(out)) sum -= out;
        }
        // The first k - 1 bars counted from first stay empty even where X has earlier values. The
        // sum is divided by k, so empty values in the window weigh like zeros.
        if (i < len) r[i] = i - first < k - 1 || !any ? empty : static_cast<float>(sum / k);
    }
}

}  // namespace

// Averages the last k bars at each bar of the provider's data range; no provider means no series.
// A single n goes to MovingAverageFixed. With a varying n the sum moves from the previous window
// to the new one by adding the bars that entered and subtracting those that left.
FloatSeries ComputeMA(int32_t dataId, const FloatSeries& x, const FloatSeries& n) {
    if (!HasData(x) || !HasData(n)) return {};
    std::shared_ptr<DataProvider> provider = GetDataProvider(dataId);
    if (!provider) return {};
    const int32_t first = provider->GetDataStart();
    const int32_t end = provider->GetDataEnd();
    const FloatVector& X = *x;
    const FloatVector& N = *n;
    const int32_t len = static_cast<int32_t>(X.size());
    FloatSeries out = MakeFloatSeries(X.size());
    float* r = out->data();
    if (N.size() == 1) {
        MovingAverageFixed(X, TruncToInt(N[0]), std::max(first, 0), end, r);
        return out;
    }
    auto value = [&](int32_t j) { return j >= 0 && j < len ? X[j] : EmptyValue(); };
    auto addRange = [&](float& s, int32_t from, int32_t to) {  // [from, to)
        for (int32_t j = from; j < to; ++j) {
            float v = value(j);
            if (!IsEmptyValue(v)) s = IsEmptyValue(s) ? v : s + v;
        }
    };
    auto subRange = [&](float& s, int32_t from, int32_t to) {
        for (int32_t j = from; j < to; ++j) {
            float v = value(j);
            if (!IsEmptyValue(v)) s -= v;
        }
    };
    float sum = EmptyValue();
    bool hasPrev = false;
    int32_t prevStart = 0, prevEnd = 0;  // inclusive
    for (int32_t i = std::max(first, 0); i < end; ++i) {
        int32_t k = TruncToInt(At(N, static_cast<size_t>(i)));
        // A bar without a full window is passed over; prevStart and prevEnd then still describe
        // the bars held in sum.
        if (k <= 0 || k > i + 1) continue;
        const int32_t ws = i - k + 1;
        if (IsEmptyValue(sum) || !hasPrev) {
            sum = EmptyValue();
            addRange(sum, ws, i + 1);
        } else if (ws > prevEnd) {
            // The windows do not overlap, as after skipped bars or with k = 1, so nothing of the
            // old sum is reused.
            sum = 0.0f;
            addRange(sum, ws, i + 1);
        } else {
            // Entered: bars before the old start and after the old end; left: bars before ws.
            if (ws < prevStart) addRange(sum, ws, prevStart);
            // If the last window was bars 2 to 5 and the new one is 4 to 6, bar 6 is added here
            // and bars 2 and 3 are subtracted next.
            addRange(sum, std::max(prevEnd + 1, ws), i + 1);
            if (ws > prevStart) subRange(sum, prevStart, ws);
            if (i < prevEnd) subRange(sum, i + 1, prevEnd + 1);
        }
        hasPrev = true;
        prevStart = ws;
        prevEnd = i;
        if (i < len) r[i] = i - first < k - 1 ? EmptyValue() : sum / static_cast<float>(k);
    }
    return out;
}

FloatSeries ComputeDMA(const FloatSeries& x, const FloatSeries& a) {
    if (!HasData(x) || !HasData(a)) return {};
    const FloatVector& X = *x;
    const FloatVector& A = *a;
    const size_t len = X.size();
    FloatSeries out = MakeFloatSeries(len);
    float* r = out->data();
    // The recurrence runs in double: rounding each step to float would compound.
    double prev = 0;
    bool started = false;
    const bool single = A.size() == 1;
    for (size_t i = 0; i < len; ++i) {
        float f = single ? A[0] : At(A, i);
        if (IsEmptyValue(f) || f < 0) continue;
        const float v = X[i];
        if (IsEmptyValue(v)) continue;
        if (!started) {
            // The first usable value is the seed and is returned as it is, whatever its factor.
            prev = v;
            started = true;
        } else {
            // Above 1 the weight of prev would turn negative, so the factor is capped and the
            // result is x itself.
            if (f > 1) f = 1;
            prev = (1.0 - static_cast<double>(f)) * prev + static_cast<double>(f) * v;
        }
        r[i] = static_cast<float>(prev);
    }
    return out;
}

// Uses the factor 2 / (N + 1): N = 9 gives 0.2. N = 0 gives 2, which ComputeDMA cuts to 1, so the
// result follows x. A negative or empty N becomes an empty factor, and that bar is skipped.
FloatSeries ComputeEMA(const FloatSeries& x, const FloatSeries& n) {
    if (!HasData(x) || !HasData(n)) return {};
    FloatSeries factors(new FloatVector(n->size()));
    for (size_t i = 0; i < n->size(); ++i) {
        float v = (*n)[i];
        (*factors)[i] = IsEmptyValue(v) || v < 0
                            ? EmptyValue()
                            : static_cast<float>(2.0 / (static_cast<double>(v) + 1.0));
    }
    return ComputeDMA(x, factors);
}

// Uses the factor M / N, so N = 5 and M = 2 weigh the new value 0.4. Requiring N > 0 rules out a
// division by zero, and ComputeDMA cuts the factor to 1 when M exceeds N.
FloatSeries ComputeSMA(const FloatSeries& x, const FloatSeries& n, const FloatSeries& m) {
    if (!HasData(x) || !HasData(n) || !HasData(m)) return {};
    const size_t len = std::max(n->size(), m->size());
    FloatSeries factors(new FloatVector(len));
    for (size_t i = 0; i < len; ++i) {
        float nv = At(*n, i), mv = At(*m, i);
        (*factors)[i] = !IsEmptyValue(nv) && !IsEmptyValue(mv) && nv > 0 && mv >= 0
                            ? mv / nv
                            : EmptyValue();
    }
    return ComputeDMA(x, factors);
}

namespace {

void FuncRef(BuiltinCall& c) { c.ReturnSeries(ComputeREF(c.S(1), c.S(2))); }
void FuncMa(BuiltinCall& c) { c.ReturnSeries(ComputeMA(c.DataId(), c.S(1), c.S(2))); }
void FuncDma(BuiltinCall& c) { c.ReturnSeries(ComputeDMA(c.S(1), c.S(2))); }
void FuncEma(BuiltinCall& c) { c.ReturnSeries(ComputeEMA(c.S(1), c.S(2))); }
void FuncSma(BuiltinCall& c) { c.ReturnSeries(ComputeSMA(c.S(1), c.S(2), c.S(3))); }
void FuncDrawNull(BuiltinCall& c) { c.ReturnNumber(EmptyValue()); }

// N at bar i, truncated (the empty value counts as negative).
int32_t Period(const FloatVector& N, size_t i) { return TruncToInt(At(N, i)); }

// The forward counterpart of ComputeREF: with k = 2 bar 0 takes X[2], and the last 2 bars have
// nothing to read and stay as made. A bar's result therefore depends on later bars.
void FuncRefx(BuiltinCall& c) {
    FloatSeries x = c.S(1), n = c.S(2);
    if (!HasData(x) || !HasData(n)) return c.ReturnSeries(FloatSeries());
    const FloatVector& X = *x;
    const int64_t len = static_cast<int64_t>(X.size());
    FloatSeries out = MakeFloatSeries(X.size());
    for (int64_t i = 0; i < len; ++i) {
        const int64_t k = Period(*n, static_cast<size_t>(i));
        if (k >= 0 && i + k <= len - 1) (*out)[i] = X[i + k];
    }
    c.ReturnSeries(out);
}

void FuncBackset(BuiltinCall& c) {
    FloatSeries x = c.S(1), n = c.S(2);
    if (!HasData(x) || !HasData(n)) return c.ReturnSeries(FloatSeries());
    const FloatVector& X = *x;
    FloatSeries out = MakeFilledFloatSeries(X.size(), 0.0f);
    for (int64_t i = 0; i < static_cast<int64_t>(X.size()); ++i) {
        const float v = X[i];
        const int64_t k = Period(*n, static_cast<size_t>(i));
        // True as ROUND would make it non-zero; a span reaching bar 0 is not set.
        if (IsEmptyValue(v) || k < 0 || k - 1 >= i || std::fabs(v) < 0.5f) continue;
        // Marks the k bars ending at i: a true bar 5 with k = 3 sets bars 3, 4 and 5. With k = 0
        // the loop does not run.
        for (int64_t j = i - k + 1; j <= i; ++j) (*out)[j] = 1.0f;
    }
    c.ReturnSeries(out);
}

// Keeps a true bar and clears the k bars after it. The test reads the copy being changed, so a
// cleared bar clears nothing itself: signals at 1, 3 and 6 with k = 3 leave 1 and 6. This depends
// on walking from first to last.
void FuncFilter(BuiltinCall& c) {
    FloatSeries x = c.S(1), n = c.S(2);
    if (!HasData(x) || !HasData(n)) return c.ReturnSeries(FloatSeries());
    FloatSeries out = CopyFloatSeries(*x);
    FloatVector& r = *out;
    const int64_t len = static_cast<int64_t>(r.size());
    for (int64_t i = 0; i < len; ++i) {
        int64_t k = Period(*n, static_cast<size_t>(i));
        if (k == 0) k = len - 1 - i;
        if (k < 2 || !IsTrue(r[i])) continue;
        for (int64_t j = i + 1; j <= i + k && j < len; ++j) r[j] = 0.0f;
    }
    c.ReturnSeries(out);
}

void FuncFilterx(BuiltinCall& c) {
    FloatSeries x = c.S(1), n = c.S(2);
    if (!HasData(x) || !HasData(n)) return c.ReturnSeries(FloatSeries());
    FloatSeries out = CopyFloatSeries(*x);
    FloatVector& r = *out;
    const int64_t len = static_cast<int64_t>(r.size());
    // Walking from the end lets the later signal win, the mirror of FuncFilter. Signals at 1, 3
    // and 6 with k = 3 leave 1 and 6, since 6 clears bars 3 to 5.
    for (int64_t d = len - 1; d >= 0; --d) {
        int64_t k = Period(*n, static_cast<size_t>(d));
        if (k == 0) k = len - 1 - d;
        if (k < 2 || !IsTrue(r[d])) continue;
        for (int64_t j = d - 1; j >= d - k && j >= 0; --j) r[j] = 0.0f;
    }
    c.ReturnSeries(out);
}

// B where C holds (spread over the N bars after it), A elsewhere. A negative N marks the bar
// and the |N| bars before it. A or B read beyond their length give their element 0.
void FuncSetval(BuiltinCall& c) {
    FloatSeries cs = c.S(1), as = c.S(2), bs = c.S(4);
    if (!HasData(cs) || !HasData(as) || !HasData(bs)) return c.ReturnSeries(FloatSeries());
    const FloatVector& C = *cs;
    const FloatVector& A = *as;
    const FloatVector& B = *bs;
    const int32_t n = c.I(3);
    auto a = [&](int64_t i) { return static_cast<size_t>(i) < A.size() ? A[i] : A[0]; };
    auto b = [&](int64_t i) { return static_cast<size_t>(i) < B.size() ? B[i] : B[0]; };
    const int64_t len = static_cast<int64_t>(C.size());
    FloatSeries out = MakeFloatSeries(C.size());
    FloatVector& r = *out;
    for (int64_t j = 0; j < len; ++j) {
        if (n == 0) {
            r[j] = IsTrue(C[j]) ? b(j) : a(j);
        } else if (IsTrue(C[j])) {
            // The span is clamped to the series. For a negative n it overwrites bars that already
            // took A: n = -1 and a true bar 3 set bars 2 and 3.
            const int64_t from = n > 0 ? j : std::max<int64_t>(0, j + n);
            const int64_t to = n > 0 ? std::min(len - 1, j + n) : j;
            for (int64_t i = from; i <= to; ++i) r[i] = b(i);
        } else if (IsEmptyValue(r[j])) {
            // A goes only where no earlier true bar has written B, which shows as a bar still
            // empty. With n = 2 and only bar 1 of 5 true, bars 1 to 3 take B and bars 0 and 4 take
            // A.
            r[j] = a(j);
        }
    }
    c.ReturnSeries(out);
}

// Weights run from 1 for the oldest bar to k for the newest, and the divisor is their sum k * (k +
// 1) / 2: 3, 6, 9 with k = 3 gives (3 + 12 + 27) / 6 = 7.
void FuncWma(BuiltinCall& c) {
    FloatSeries x = c.S(1), n = c.S(2);
    if (!HasData(x) || !HasData(n)) return c.ReturnSeries(FloatSeries());
    const FloatVector& X = *x;
    FloatSeries out = MakeFloatSeries(X.size());
    for (int64_t i = 0; i < static_cast<int64_t>(X.size()); ++i) {
        const int64_t k = Period(*n, static_cast<size_t>(i));
        if (k <= 0 || i < k - 1) continue;
        float sum = 0.0f, weight = 1.0f;
        for (int64_t j = i - k + 1; j <= i; ++j) {
            if (IsEmptyValue(X[j])) continue;
            sum += X[j] * weight;
            weight += 1.0f;
        }
        (*out)[i] = sum / static_cast<float>(static_cast<double>(k) * static_cast<double>(k + 1) * 0.5);
    }
    c.ReturnSeries(out);
}

void FuncTma(BuiltinCall& c) {
    FloatSeries x = c.S(1);
    if (!HasData(x)) return c.ReturnSeries(FloatSeries());
    const FloatVector& X = *x;
    const float a = c.F(2), b = c.F(3);
    FloatSeries out = NewFloatSeries(X.size());
    FloatVector& r = *out;
    r[0] = X[0];
    // Each result feeds the next. The weights are used as given and need not add up to 1; a = 0.9,
    // b = 0.1 and X = 10, 20 give 10, then 2 + 9 = 11.
    for (size_t i = 1; i < X.size(); ++i) r[i] = b * X[i] + a * r[i - 1];
    c.ReturnSeries(out);
}

// Sums the last k bars at each bar. Unlike ComputeMA it gives partial sums before the window is
// full: 1, 2, 3, 4 with k = 2 gives 1, 3, 5, 7. The total stays empty until a value is met, so
// leading empties do not read as 0.
FloatSeries Sum(const FloatSeries& x, const FloatSeries& n) {
    if (!HasData(x) || !HasData(n)) return {};
    const FloatVector& X = *x;
    const FloatVector& N = *n;
    const int64_t len = static_cast<int64_t>(X.size());
    FloatSeries out = MakeFloatSeries(X.size());
    float* r = out->data();
    auto add = [](float& total, float v) {
        if (!IsEmptyValue(v)) total = IsEmptyValue(total) ? v : total + v;
    };
    if (N.size() == 1) {
        // A single negative N gives no series at all, while a negative N inside a series only
        // skips its bar.
        if (N[0] < 0) return {};
        const int64_t k = IsEmptyValue(N[0]) ? 0 : TruncToInt(N[0]);  // 0: the whole history
        float total = EmptyValue();
        for (int64_t i = 0; i < len; ++i) {
            if (k > 0 && i >= k && !IsEmptyValue(X[i - k])) total -= X[i - k];
            add(total, X[i]);
            r[i] = total;
        }
        return out;
    }
    // A series N: a running total over neighbouring windows, as MA keeps it.
    float total = EmptyValue();
    bool hasPrev = false;
    int64_t prevStart = 0, prevEnd = 0;
    for (int64_t i = 0; i < len; ++i) {
        const int64_t k = TruncToInt(At(N, static_cast<size_t>(i)));
        if (k < 0) continue;
        // An N of 0 or one longer than the history starts the window at bar 0.
        const int64_t ws = k >= 1 && k <= i + 1 ? i - k + 1 : 0;
        if (!hasPrev || IsEmptyValue(total)) {
            total = EmptyValue();
            for (int64_t j = ws; j <= i; ++j) add(total, X[j]);
        } else if (ws > prevEnd) {
            total = 0.0f;
            for (int64_t j = ws; j <= i; ++j) add(total, X[j]);
        } else {
            for (int64_t j = ws; j < prevStart; ++j) add(total, X[j]);
            for (int64_t j = std::max(prevEnd + 1, ws); j <= i; ++j) add(total, X[j]);
            for (int64_t j = prevStart; j < ws; ++j)
                if (!IsEmptyValue(X[j])) total -= X[j];
        }
        hasPrev = true;
        prevStart = ws;
        prevEnd = i;
        r[i] = total;
    }
    return out;
}

void FuncSum(BuiltinCall& c) { c.ReturnSeries(Sum(c.S(1), c.S(2))); }

// Counts how many bars, going back from each one, it takes for the sum to reach a: 3, 4, 5 with a
// = 8 gives 2 at bar 2, since 5 + 4 = 9. A bar whose sum does not get there before an empty value
// or the start of the series is left as made.
void FuncSumbars(BuiltinCall& c) {
    FloatSeries x = c.S(1), as = c.S(2);
    if (!HasData(x) || !HasData(as)) return c.ReturnSeries(FloatSeries());
    const FloatVector& X = *x;
    FloatSeries out = MakeFloatSeries(X.size());
    for (int64_t i = 0; i < static_cast<int64_t>(X.size()); ++i) {
        if (IsEmptyValue(X[i])) continue;
        const float a = At(*as, static_cast<size_t>(i));
        float total = 0.0f;
        for (int64_t j = i; j >= 0 && !IsEmptyValue(X[j]); --j) {
            total += X[j];
            if (a <= total) {
                (*out)[i] = static_cast<float>(i - j + 1);
                break;
            }
        }
    }
    c.ReturnSeries(out);
}

}  // namespace

void RegisterFuncMovingAverage(BuiltinImplTable& t) {
    t.Set(FID_REF, &FuncRef);
    t.Set(FID_MA, &FuncMa);
    t.Set(FID_DMA, &FuncDma);
    t.Set(FID_EMA, &FuncEma);
    t.Set(FID_SMA, &FuncSma);
    t.Set(FID_DRAWNULL, &FuncDrawNull);
    t.Set(FID_REFX, &FuncRefx);
    t.Set(FID_BACKSET, &FuncBackset);
    t.Set(FID_FILTER, &FuncFilter);
    t.Set(FID_FILTERX, &FuncFilterx);
    t.Set(FID_SETVAL, &FuncSetval);
    t.Set(FID_WMA, &FuncWma);
    t.Set(FID_TMA, &FuncTma);
    t.Set(FID_SUM, &FuncSum);
    t.Set(FID_SUMBARS, &FuncSumbars);
}
