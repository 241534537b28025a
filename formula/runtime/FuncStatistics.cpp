// Windowed statistics built-ins.
#include <cmath>

#include "formula/lang/FunctionIds.h"
#include "formula/runtime/BuiltinDispatch.h"
#include "formula/runtime/BuiltinFunctions.h"

FloatSeries ComputeVariance(int32_t dataId, const FloatSeries& x, const FloatSeries& n,
                            int divisorOffset) {
    if (!HasData(x) || !HasData(n)) return {};
    const FloatVector& X = *x;
    const FloatVector& N = *n;
    const int32_t minK = divisorOffset == 1 ? 2 : 1;
    if (N.size() == 1 && TruncToInt(N[0]) < minK) return {};
    FloatSeries m = ComputeMA(dataId, x, n);
    if (!m) return {};
    const FloatVector& M = *m;
    const int32_t len = static_cast<int32_t>(X.size());
    FloatSeries out = MakeFloatSeries(X.size());
    float* r = out->data();
    const int32_t mlen = static_cast<int32_t>(M.size());
    if (N.size() == 1) {
        const int32_t k = TruncToInt(N[0]);
        const float divisor = static_cast<float>(k - divisorOffset);
        for (int32_t i = k - 1; i < len && i < mlen; ++i) {
            const float mean = M[i];
            if (IsEmptyValue(mean)) continue;
            float s = 0.0f;
            for (int32_t j = i - k + 1; j <= i; ++j) {
                float d = X[j] - mean;
                s += d * d;
            }
            if (!IsEmptyValue(s)) r[i] = s / divisor;
        }
        return out;
    }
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
        r[i] = s / static_cast<float>(k - divisorOffset);
    }
    return out;
}

namespace {

// Square roots in place: the variance series is freshly made and owned by nobody else.
FloatSeries SquareRoot(FloatSeries v) {
    if (!v) return {};
    for (float& x : *v)
        if (!IsEmptyValue(x)) x = static_cast<float>(std::sqrt(static_cast<double>(x)));
    return v;
}

void FuncVar(BuiltinCall& c) { c.ReturnSeries(ComputeVariance(c.DataId(), c.S(1), c.S(2), 1)); }
void FuncVarp(BuiltinCall& c) { c.ReturnSeries(ComputeVariance(c.DataId(), c.S(1), c.S(2), 0)); }
void FuncStd(BuiltinCall& c) {
    c.ReturnSeries(SquareRoot(ComputeVariance(c.DataId(), c.S(1), c.S(2), 1)));
}
void FuncStdp(BuiltinCall& c) {
    c.ReturnSeries(SquareRoot(ComputeVariance(c.DataId(), c.S(1), c.S(2), 0)));
}

}  // namespace

void RegisterFuncStatistics(BuiltinImplTable& t) {
    t.Set(FID_VAR, &FuncVar);
    t.Set(FID_VARP, &FuncVarp);
    t.Set(FID_STD, &FuncStd);
    t.Set(FID_STDP, &FuncStdp);
}
