// Price series and elementwise math built-ins.
#include <cmath>
#include <cstring>

#include "formula/lang/FunctionIds.h"
#include "formula/runtime/BuiltinDispatch.h"
#include "formula/runtime/BuiltinFunctions.h"
#include "formula/runtime/FormulaRegistry.h"

FloatSeries GetPriceSeries(int32_t dataId, const char* field) {
    std::shared_ptr<DataProvider> p = GetDataProvider(dataId);
    return p ? p->GetOwnSeries(field) : FloatSeries();
}

namespace {

template <typename F>
FloatSeries Elementwise2(const FloatSeries& a, const FloatSeries& b, F f) {
    if (!HasData(a) || !HasData(b)) return {};
    const FloatVector& A = *a;
    const FloatVector& B = *b;
    size_t n = std::max(A.size(), B.size());
    FloatSeries out(new FloatVector(n));
    float* r = out->data();
    if (A.size() == n && B.size() == n) {
        for (size_t i = 0; i < n; ++i) r[i] = f(A[i], B[i]);
    } else {
        for (size_t i = 0; i < n; ++i) r[i] = f(At(A, i), At(B, i));
    }
    return out;
}

}  // namespace

FloatSeries ComputeMAX(const FloatSeries& a, const FloatSeries& b) {
    return Elementwise2(a, b, [](float x, float y) {
        return IsEmptyValue(x) || IsEmptyValue(y) ? EmptyValue() : (x > y ? x : y);
    });
}

FloatSeries ComputeMIN(const FloatSeries& a, const FloatSeries& b) {
    return Elementwise2(a, b, [](float x, float y) {
        return IsEmptyValue(x) || IsEmptyValue(y) ? EmptyValue() : (x < y ? x : y);
    });
}

namespace {

void Price(BuiltinCall& call, const char* field) {
    call.ReturnSeries(GetPriceSeries(call.DataId(), field));
}

void FuncHigh(BuiltinCall& c) { Price(c, "HIGH"); }
void FuncLow(BuiltinCall& c) { Price(c, "LOW"); }
void FuncOpen(BuiltinCall& c) { Price(c, "OPEN"); }
void FuncClose(BuiltinCall& c) { Price(c, "CLOSE"); }
void FuncAmount(BuiltinCall& c) { Price(c, "AMOUNT"); }
void FuncVol(BuiltinCall& c) { Price(c, "VOL"); }

void FuncAbs(BuiltinCall& c) {
    FloatSeries x = c.S(1);
    if (!HasData(x)) {
        c.ReturnSeries(FloatSeries());
        return;
    }
    FloatSeries out(new FloatVector(x->size()));
    const float* in = x->data();
    float* r = out->data();
    for (size_t i = 0; i < x->size(); ++i) r[i] = IsEmptyValue(in[i]) ? in[i] : std::fabs(in[i]);
    c.ReturnSeries(out);
}

void FuncMax(BuiltinCall& c) { c.ReturnSeries(ComputeMAX(c.S(1), c.S(2))); }
void FuncMin(BuiltinCall& c) { c.ReturnSeries(ComputeMIN(c.S(1), c.S(2))); }

}  // namespace

void RegisterFuncPriceMath(BuiltinImplTable& t) {
    t.Set(FID_HIGH, &FuncHigh);
    t.Set(FID_LOW, &FuncLow);
    t.Set(FID_OPEN, &FuncOpen);
    t.Set(FID_CLOSE, &FuncClose);
    t.Set(FID_AMOUNT, &FuncAmount);
    t.Set(FID_VOL, &FuncVol);
    t.Set(FID_ABS, &FuncAbs);
    t.Set(FID_MAX, &FuncMax);
    t.Set(FID_MIN, &FuncMin);
}
