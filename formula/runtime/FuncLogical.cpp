// Logical and selection built-ins.
#include <algorithm>

#include "formula/lang/FunctionIds.h"
#include "formula/runtime/BuiltinDispatch.h"
#include "formula/runtime/BuiltinFunctions.h"

FloatSeries ComputeIF(const FloatSeries& c, const FloatSeries& a, const FloatSeries& b) {
    if (!HasData(c) || !HasData(a) || !HasData(b)) return {};
    const FloatVector& C = *c;
    const FloatVector& A = *a;
    const FloatVector& B = *b;
    const size_t len = std::max({C.size(), A.size(), B.size()});
    FloatSeries out = MakeFloatSeries(len);
    float* r = out->data();
    if (C.size() == len) {
        // The usual shape: a full condition series with full or constant branches.
        const float* a = A.data();
        const float* b = B.data();
        const size_t aStep = A.size() == len ? 1 : 0, bStep = B.size() == len ? 1 : 0;
        if ((aStep || A.size() == 1) && (bStep || B.size() == 1)) {
            for (size_t i = 0; i < len; ++i) {
                const float cond = C[i];
                if (!IsEmptyValue(cond)) r[i] = cond == 0.0f ? b[i * bStep] : a[i * aStep];
            }
            return out;
        }
    }
    for (size_t i = 0; i < len; ++i) {
        float cond = At(C, i);
        if (IsEmptyValue(cond)) continue;
        r[i] = cond == 0.0f ? At(B, i) : At(A, i);
    }
    return out;
}

FloatSeries ComputeCROSS(const FloatSeries& a, const FloatSeries& b) {
    if (!HasData(a) || !HasData(b)) return {};
    const FloatVector& A = *a;
    const FloatVector& B = *b;
    const size_t len = std::max(A.size(), B.size());
    FloatSeries out = MakeFilledFloatSeries(len, 0.0f);
    float* r = out->data();
    if (A.size() == len && B.size() == len) {
        const float* a = A.data();
        const float* b = B.data();
        for (size_t i = 1; i < len; ++i) r[i] = a[i - 1] < b[i - 1] && a[i] > b[i] ? 1.0f : 0.0f;
        return out;
    }
    for (size_t i = 1; i < len; ++i) {
        // A series that has ended cannot cross: both bars read its last element.
        float a0 = i < A.size() ? A[i - 1] : A.back();
        float a1 = i < A.size() ? A[i] : A.back();
        float b0 = i < B.size() ? B[i - 1] : B.back();
        float b1 = i < B.size() ? B[i] : B.back();
        r[i] = a0 < b0 && a1 > b1 ? 1.0f : 0.0f;
    }
    return out;
}

namespace {

void FuncIf(BuiltinCall& c) { c.ReturnSeries(ComputeIF(c.S(1), c.S(2), c.S(3))); }
void FuncCross(BuiltinCall& c) { c.ReturnSeries(ComputeCROSS(c.S(1), c.S(2))); }

}  // namespace

void RegisterFuncLogical(BuiltinImplTable& t) {
    t.Set(FID_IF, &FuncIf);
    t.Set(FID_CROSS, &FuncCross);
}
