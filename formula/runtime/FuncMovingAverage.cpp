// Reference and moving-average built-ins.
#include <algorithm>
#include <cmath>

#include "formula/lang/FunctionIds.h"
#include "formula/runtime/BuiltinDispatch.h"
#include "formula/runtime/BuiltinFunctions.h"
#include "formula/runtime/FormulaRegistry.h"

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
// by one bar, so the running sum adds the entering value and drops the leaving one.
void MovingAverageFixed(const FloatVector& X, int32_t k, int32_t first, int32_t end, float* r) {
    const int32_t len = static_cast<int32_t>(X.size());
    if (k <= 0) return;
    const float empty = EmptyValue();
    const float fk = static_cast<float>(k);
    float sum = empty;
    bool started = false;
    for (int32_t i = std::max(first, k - 1); i < end; ++i) {
        if (!started || IsEmptyValue(sum)) {
            sum = empty;
            for (int32_t j = i - k + 1; j <= i; ++j) {
                float v = j < len ? X[j] : empty;
                if (!IsEmptyValue(v)) sum = IsEmptyValue(sum) ? v : sum + v;
            }
            started = true;
        } else {
            float in = i < len ? X[i] : empty;
            if (!IsEmptyValue(in)) sum += in;
            float out = i - k < len ? X[i - k] : empty;
            if (!IsEmptyValue(out)) sum -= out;
        }
        if (i < len) r[i] = i - first < k - 1 ? empty : sum / fk;
    }
}

}  // namespace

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
        if (k <= 0 || k > i + 1) continue;
        const int32_t ws = i - k + 1;
        if (IsEmptyValue(sum) || !hasPrev) {
            sum = EmptyValue();
            addRange(sum, ws, i + 1);
        } else if (ws > prevEnd) {
            sum = 0.0f;
            addRange(sum, ws, i + 1);
        } else {
            // Entered: bars before the old start and after the old end; left: bars before ws.
            if (ws < prevStart) addRange(sum, ws, prevStart);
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
    float prev = EmptyValue();
    const bool single = A.size() == 1;
    for (size_t i = 0; i < len; ++i) {
        float f = single ? A[0] : At(A, i);
        if (IsEmptyValue(f) || f < 0) continue;
        float v = X[i];
        if (IsEmptyValue(v)) continue;
        float y;
        if (IsEmptyValue(prev)) {
            y = v;
        } else {
            if (f > 1) f = 1;
            y = static_cast<float>((1.0 - static_cast<double>(f)) * static_cast<double>(prev) +
                                   static_cast<double>(f * v));
        }
        r[i] = y;
        prev = y;
    }
    return out;
}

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

}  // namespace

void RegisterFuncMovingAverage(BuiltinImplTable& t) {
    t.Set(FID_REF, &FuncRef);
    t.Set(FID_MA, &FuncMa);
    t.Set(FID_DMA, &FuncDma);
    t.Set(FID_EMA, &FuncEma);
    t.Set(FID_SMA, &FuncSma);
    t.Set(FID_DRAWNULL, &FuncDrawNull);
}
