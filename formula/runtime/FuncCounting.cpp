// Counting and extreme-value built-ins.
#include <algorithm>

#include "formula/lang/FunctionIds.h"
#include "formula/runtime/BuiltinDispatch.h"
#include "formula/runtime/BuiltinFunctions.h"

namespace {

// Highest (sign 1) or lowest (sign -1) valid value over the window of N bars ending at each bar.
template <bool kHighest>
FloatSeries Extreme(const FloatSeries& x, const FloatSeries& n) {
    if (!HasData(x) || !HasData(n)) return {};
    const FloatVector& X = *x;
    const FloatVector& N = *n;
    if (X.size() == 1) return FloatSeries(new FloatVector(1, X[0]));
    auto better = [](float v, float best) {
        return IsEmptyValue(best) || (kHighest ? v >= best : v <= best);
    };
    const int32_t len = static_cast<int32_t>(X.size());
    FloatSeries out = MakeFloatSeries(X.size());
    float* r = out->data();
    auto scan = [&](int32_t from, int32_t to, float& best, int32_t& pos) {
        best = EmptyValue();
        pos = -1;
        for (int32_t j = from; j <= to; ++j)
            if (!IsEmptyValue(X[j]) && better(X[j], best)) {
                best = X[j];
                pos = j;
            }
    };
    if (N.size() == 1) {
        if (N[0] < 0) return {};
        int32_t k = N[0] > 0 ? TruncToInt(N[0]) : 0;
        float best = EmptyValue();
        int32_t pos = -1;
        for (int32_t i = 0; i < len; ++i) {
            int32_t ws = k == 0 ? 0 : std::max(0, i - k + 1);
            if (pos >= 0 && pos < ws) {
                scan(ws, i, best, pos);
            } else if (!IsEmptyValue(X[i]) && better(X[i], best)) {
                best = X[i];
                pos = i;
            }
            r[i] = best;
        }
        return out;
    }
    for (int32_t i = 0; i < len; ++i) {
        int32_t k = TruncToInt(At(N, static_cast<size_t>(i)));
        if (k < 0) continue;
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

}  // namespace

FloatSeries ComputeHHV(const FloatSeries& x, const FloatSeries& n) { return Extreme<true>(x, n); }
FloatSeries ComputeLLV(const FloatSeries& x, const FloatSeries& n) { return Extreme<false>(x, n); }

void RegisterFuncCounting(BuiltinImplTable& t) {
    t.Set(FID_HHV, &FuncHhv);
    t.Set(FID_LLV, &FuncLlv);
}
