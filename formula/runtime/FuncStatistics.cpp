// Windowed statistics built-ins.
#include <algorithm>
#include <cmath>

#include "formula/lang/FunctionIds.h"
#include "formula/runtime/BuiltinDispatch.h"
#include "formula/runtime/BuiltinFunctions.h"

namespace {

// Sums of squared deviations from MA(X, N) over the N bars ending at each bar, divided by
// N - divisorOffset (DEVSQ: no division, divisorOffset -1 by convention here).
FloatSeries SquaredDeviations(int32_t dataId, const FloatSeries& x, const FloatSeries& n, int divisorOffset,
                              int32_t minK) {
    // With a constant N below minK no bar could have a value, so no series is returned at all. It
    // also keeps k - divisorOffset at 1 or more for the callers here.
    if (!HasData(x) || !HasData(n)) return {};
    const FloatVector& X = *x;
    const FloatVector& N = *n;
    if (N.size() == 1 && TruncToInt(N[0]) < minK) return {};
    // With a constant N the mean serves just to tell which bars are empty, as the sliding sums
    // give the deviations themselves. With a varying N it is the mean that each value is measured
    // from.
    FloatSeries m = ComputeMA(dataId, x, n);
    if (!m) return {};
    const FloatVector& M = *m;
    const int32_t len = static_cast<int32_t>(X.size());
    FloatSeries out = MakeFloatSeries(X.size());
    float* r = out->data();
    const int32_t mlen = static_cast<int32_t>(M.size());
    if (N.size() == 1) {
        const int32_t k = TruncToInt(N[0]);
        const double divisor = divisorOffset < 0 ? 1.0 : static_cast<double>(k - divisorOffset);
        // Sliding sums of the window's values less a reference inside it, so that a bar
        // costs O(1) whatever the period. Summing from scratch every kRebase bars, with a
        // fresh reference, keeps rounding from accumulating and the squares from cancelling
        // when prices wander far from where they started.
        constexpr int32_t kRebase = 1024;
        double ref = 0, sum = 0, squares = 0;
        int32_t empties = 0;  // an empty value in the window makes the bar empty
        // Takes a value into the window (sign 1) or out of it (sign -1). An empty value touches
        // the count alone, so it leaves no trace in the sums and bars recover once it has slid
        // out.
        auto add = [&](float v, int sign) {
            if (IsEmptyValue(v)) {
                empties += sign;
                return;
            }
            const double d = static_cast<double>(v) - ref;
            sum += sign * d;
            squares += sign * d * d;
        };
        const int32_t last = std::min(len, mlen);
        for (int32_t i = k - 1; i < last; ++i) {
            // The first bar, i = k - 1, comes here too, so the sliding branch starts at i = k and
            // X[i - k] is never before bar 0.
            if ((i - (k - 1)) % kRebase == 0) {
                ref = 0;
                // The first non-empty value of the window becomes the reference; if all are empty
                // it stays 0 and the bar is skipped below.
                for (int32_t j = i - k + 1; j <= i; ++j)
                    if (!IsEmptyValue(X[j])) {
                        ref = X[j];
                        break;
                    }
                sum = squares = 0;
                empties = 0;
                for (int32_t j = i - k + 1; j <= i; ++j) add(X[j], 1);
            } else {
                // ref has not changed since the last rebase, so the value leaving the window takes
                // out the same deviation it once put in.
                add(X[i], 1);
                add(X[i - k], -1);
            }
            // The test follows the update of the sums, since a skipped bar must still move the
            // window on.
            if (IsEmptyValue(M[i]) || empties > 0) continue;
            // Squared deviations about the mean follow from those about ref. For 100, 101, 102
            // with ref 100, sum is 3 and squares 5, giving 5 - 9 / 3 = 2. Rounding can push a flat
            // window slightly below zero, which would break the square root taken later, hence the
            // clamp.
            const double deviations = std::max(0.0, squares - sum * sum / k);
            r[i] = static_cast<float>(deviations / divisor);
        }
        return out;
    }
    // N varies by bar here, so neighbouring windows need not overlap in a regular way and each one
    // is summed afresh, at a cost of k steps per bar.
    for (int32_t i = 0; i < len; ++i) {
        int32_t k = TruncToInt(At(N, static_cast<size_t>(i)));
        if (k < minK || i < k - 1) continue;
        float mean = static_cast<size_t>(i) < M.size() ? M[i] : EmptyValue();
        if (IsEmptyValue(mean)) continue;
        float s = 0.0f;
        for (int32_t j = i - k + 1; j <= i; ++j) {
            float d = X[j] - mean;
            s += d * d;
        }
        if (IsEmptyValue(s)) continue;
        r[i] = divisorOffset < 0 ? s : s / static_cast<float>(k - divisorOffset);
    }
    return out;
}

}  // namespace

// An offset of 1 needs at least two bars, or the divisor N - 1 would be 0; with an offset of 0 a
// single bar will do and gives a variance of 0.
FloatSeries ComputeVariance(int32_t dataId, const FloatSeries& x, const FloatSeries& n, int divisorOffset) {
    return SquaredDeviations(dataId, x, n, divisorOffset, divisorOffset == 1 ? 2 : 1);
}

namespace {

// Square roots in place: the variance series is freshly made and owned by nobody else.
FloatSeries SquareRoot(FloatSeries v) {
    if (!v) return {};
    for (float& x : *v)
        if (!IsEmptyValue(x)) x = static_cast<float>(std::sqrt(static_cast<double>(x)));
    return v;
}

// The last argument is what is taken off N in the divisor: for 100, 101, 102 and N = 3 this one
// gives 2 / 2 = 1, and the next 2 / 3.
void FuncVar(BuiltinCall& c) { c.ReturnSeries(ComputeVariance(c.DataId(), c.S(1), c.S(2), 1)); }
void FuncVarp(BuiltinCall& c) { c.ReturnSeries(ComputeVariance(c.DataId(), c.S(1), c.S(2), 0)); }
void FuncStd(BuiltinCall& c) {
    c.ReturnSeries(SquareRoot(ComputeVariance(c.DataId(), c.S(1), c.S(2), 1)));
}
void FuncStdp(BuiltinCall& c) {
    c.ReturnSeries(SquareRoot(ComputeVariance(c.DataId(), c.S(1), c.S(2), 0)));
}
// The least period of 2 is set here, so a constant N of 1 returns no series, although FuncVarp
// accepts it.
void FuncDevsq(BuiltinCall& c) { c.ReturnSeries(SquaredDeviations(c.DataId(), c.S(1), c.S(2), -1, 2)); }

// Window of N bars ending at bar i: the whole history for 0 or an N beyond it; 0 for k < 0.
int64_t WindowLength(int64_t k, int64_t i) { return k < 0 ? 0 : (k == 0 || k > i + 1 ? i + 1 : k); }

// Mean absolute deviation from the moving average, summed afresh for each bar. For 1, 2, 6 and N =
// 3 the mean is 3 and the result (2 + 1 + 3) / 3 = 2.
void FuncAvedev(BuiltinCall& c) {
    FloatSeries x = c.S(1), n = c.S(2);
    FloatSeries m = ComputeMA(c.DataId(), x, n);
    if (!HasData(x) || !HasData(n) || !m) return c.ReturnSeries(FloatSeries());
    const FloatVector& X = *x;
    const FloatVector& M = *m;
    FloatSeries out = MakeFloatSeries(X.size());
    for (int64_t i = 0; i < static_cast<int64_t>(X.size()); ++i) {
        const int64_t k = TruncToInt(At(*n, static_cast<size_t>(i)));
        if (k < 0 || static_cast<size_t>(i) >= M.size() || IsEmptyValue(M[i])) continue;
        // k is not negative by now, so w is at least 1 and can divide. At i = 4, k = 3 gives 3
        // bars, while k = 0 or k = 9 gives all 5.
        const int64_t w = WindowLength(k, i);
        float sum = 0.0f;
        for (int64_t j = i - w + 1; j <= i; ++j)
            if (!IsEmptyValue(X[j])) sum += std::fabs(X[j] - M[i]);
        (*out)[i] = sum / static_cast<float>(w);
    }
    c.ReturnSeries(out);
}

// Least-squares line over the window (x of bar j is j + 1): slope, and with `forecast` the
// line's value one bar after the current one. A one-bar period has slope 0 on every bar;
// otherwise an empty mean or value makes the bar empty (the first N - 1 bars among them).
FloatSeries Regression(int32_t dataId, const FloatSeries& x, const FloatSeries& n, bool forecast) {
    FloatSeries m = ComputeMA(dataId, x, n);
    if (!HasData(x) || !HasData(n) || !m) return {};
    const FloatVector& X = *x;
    const FloatVector& M = *m;
    FloatSeries out = MakeFloatSeries(X.size());
    for (int64_t i = 0; i < static_cast<int64_t>(X.size()); ++i) {
        const int64_t k = TruncToInt(At(*n, static_cast<size_t>(i)));
        if (k <= 0) continue;
        const float mean = static_cast<size_t>(i) < M.size() ? M[i] : EmptyValue();
        // Taken before the test for an empty mean, because a slope of 0 is due on every bar here;
        // the forecast is then the mean itself.
        if (k == 1) {
            (*out)[i] = forecast ? mean : 0.0f;
            continue;
        }
        if (IsEmptyValue(mean)) continue;
        // The window is cut at bar 0, and points counts the bars really in it rather than k.
        const int64_t from = i < k ? 0 : i - k + 1;
        const float points = static_cast<float>(i - from + 1);
        float sx = 0, sxx = 0, sxy = 0;
        bool gap = false;
        for (int64_t j = from; j <= i; ++j) {
            if (IsEmptyValue(X[j])) {
                gap = true;
                break;
            }
            const float xj = static_cast<float>(j + 1);
            sx += xj;
            sxx += xj * xj;
            sxy += xj * X[j];
        }
        if (gap) continue;
        // For 2, 4, 6 on bars 0 to 2: sx = 6, sxx = 14, sxy = 28 and mean = 4, so e = 14 - 4 * 3 =
        // 2 and slope = (28 - 24) / 2 = 2. The forecast is 2 * 4 + (4 - 2 * 2) = 8.
        const float xbar = sx / points;
        const float e = sxx - xbar * xbar * points;
        // A window of one bar has e = 0, and its slope is set to 0 instead of being divided.
        const float slope = e == 0.0f ? 0.0f : (sxy - sx * mean) / e;
        (*out)[i] = forecast ? slope * static_cast<float>(i + 2) + (mean - xbar * slope) : slope;
    }
    return out;
}

void FuncSlope(BuiltinCall& c) { c.ReturnSeries(Regression(c.DataId(), c.S(1), c.S(2), false)); }
void FuncForcast(BuiltinCall& c) { c.ReturnSeries(Regression(c.DataId(), c.S(1), c.S(2), true)); }

// Population covariance with running sums over neighbouring windows; pairs with an empty side
// are left out but the divisor stays k.
void FuncCovar(BuiltinCall& c) {
    FloatSeries xs = c.S(1), ys = c.S(2), n = c.S(3);
    if (!HasData(xs) || !HasData(ys) || !HasData(n)) return c.ReturnSeries(FloatSeries());
    const FloatVector& X = *xs;
    const FloatVector& Y = *ys;
    const int64_t len = static_cast<int64_t>(std::max(X.size(), Y.size()));
    FloatSeries out = MakeFloatSeries(static_cast<size_t>(len));
    if (X.size() == 1 || Y.size() == 1) return c.ReturnSeries(out);
    // sx doubles as a flag: it stays empty until the first pair with both sides present, and no
    // bar gets a value before that.
    float sx = EmptyValue(), sy = 0, sxy = 0;
    auto pair = [&](int64_t j, float sign) {
        const float a = At(X, static_cast<size_t>(j)), b = At(Y, static_cast<size_t>(j));
        if (IsEmptyValue(a) || IsEmptyValue(b)) return;
        if (IsEmptyValue(sx)) sx = 0;
        sx += sign * a;
        sy += sign * b;
        sxy += sign * (a * b);
    };
    bool hasPrev = false;
    int64_t prevStart = 0, prevEnd = 0;
    for (int64_t j = 0; j < len; ++j) {
        const int64_t k = TruncToInt(At(*n, static_cast<size_t>(j)));
        if (k <= 1 || j < k - 1) continue;
        const int64_t ws = j - k + 1;
        // The sums are rebuilt when there is no earlier window, when the new one does not overlap
        // it, or when no complete pair has turned up yet.
        if (!hasPrev || ws > prevEnd || IsEmptyValue(sx)) {
            if (!IsEmptyValue(sx)) sx = 0;
            sy = sxy = 0;
            for (int64_t i = ws; i <= j; ++i) pair(i, 1);
        } else {
            // Moves the sums from the previous window to this one: bars gained in front, bars
            // gained at the end, then bars dropped from the front. From window 3..5 to j = 6, k =
            // 5 adds bars 2 and 6; k = 2 instead adds 6 and drops 3 and 4.
            for (int64_t i = ws; i < prevStart; ++i) pair(i, 1);
            for (int64_t i = std::max(prevEnd + 1, ws); i <= j; ++i) pair(i, 1);
            for (int64_t i = prevStart; i < ws; ++i) pair(i, -1);
        }
        hasPrev = true;
        prevStart = ws;
        prevEnd = j;
        if (IsEmptyValue(sx)) continue;
        // Mean of the products less the product of the means: 1, 2, 3 against 2, 4, 6 gives 28 / 3
        // - 4 * 2, about 1.33.
        const float fk = static_cast<float>(k);
        (*out)[j] = sxy / fk - (sy / fk) * (sx / fk);
    }
    c.ReturnSeries(out);
}

// Correlation coefficient in two passes over each window, first the means and then the deviations.
// Unlike FuncCovar it wants both series equally long, and one empty value on either side leaves
// the whole bar without a result.
void FuncRelate(BuiltinCall& c) {
    FloatSeries xs = c.S(1), ys = c.S(2), n = c.S(3);
    if (!HasData(xs) || !HasData(ys) || !HasData(n) || xs->size() != ys->size())
        return c.ReturnSeries(FloatSeries());
    const FloatVector& X = *xs;
    const FloatVector& Y = *ys;
    FloatSeries out = MakeFloatSeries(X.size());
    for (int64_t i = 0; i < static_cast<int64_t>(X.size()); ++i) {
        const int64_t k = TruncToInt(At(*n, static_cast<size_t>(i)));
        if (k <= 1 || i < k - 1) continue;
        float sumX = 0, sumY = 0;
        bool gap = false;
        for (int64_t j = i - k + 1; j <= i && !gap; ++j) {
            gap = IsEmptyValue(X[j]) || IsEmptyValue(Y[j]);
            sumX += X[j];
            sumY += Y[j];
        }
        if (gap) continue;
        const float fk = static_cast<float>(k), mx = sumX / fk, my = sumY / fk;
        float sxx = 0, syy = 0, sxy = 0;
        for (int64_t j = i - k + 1; j <= i; ++j) {
            const float dx = X[j] - mx, dy = Y[j] - my;
            sxx += dx * dx;
            syy += dy * dy;
            sxy += dx * dy;
        }
        // The product is taken in double, as it could overflow or vanish in float. For 1, 2, 3
        // against 2, 4, 6, sxx = 2, syy = 8 and sxy = 4, so d = 4 and the result is 1.
        const double d = std::sqrt(static_cast<double>(syy) * static_cast<double>(sxx));
        // A flat window on either side makes d zero, and the bar is left as it was made.
        if (static_cast<float>(d) != 0.0f) (*out)[i] = static_cast<float>(static_cast<double>(sxy) / d);
    }
    c.ReturnSeries(out);
}

}  // namespace

// VAR to DEVSQ all rest on SquaredDeviations, and SLOPE and FORCAST on Regression, so a change to
// either helper shows in several built-ins.
void RegisterFuncStatistics(BuiltinImplTable& t) {
    t.Set(FID_VAR, &FuncVar);
    t.Set(FID_VARP, &FuncVarp);
    t.Set(FID_STD, &FuncStd);
    t.Set(FID_STDP, &FuncStdp);
    t.Set(FID_DEVSQ, &FuncDevsq);
    t.Set(FID_AVEDEV, &FuncAvedev);
    t.Set(FID_SLOPE, &FuncSlope);
    t.Set(FID_FORCAST, &FuncForcast);
    t.Set(FID_COVAR, &FuncCovar);
    t.Set(FID_RELATE, &FuncRelate);
}
