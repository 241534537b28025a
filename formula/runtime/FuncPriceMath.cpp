// Price series and elementwise math built-ins.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "formula/lang/FunctionIds.h"
#include "formula/runtime/BuiltinDispatch.h"
#include "formula/runtime/BuiltinFunctions.h"
#include "formula/runtime/FormulaRegistry.h"

// Supplies formula handlers that hand back price fields, reference index series and per-bar math
// results. Handlers take their data id and arguments from the BuiltinCall and put one result back
// into it. The field handlers go through the data provider and yield a null series when there is
// none. The math handlers mostly share two loops, one for a single argument and one for a pair
// that may differ in length, and supply only the per-value rule. The registration function at the
// end ties each handler to its function id.
FloatSeries GetPriceSeries(int32_t dataId, const char* field) {
    std::shared_ptr<DataProvider> p = GetDataProvider(dataId);
    return p ? p->GetOwnSeries(field) : FloatSeries();
}

// Asks the provider for an index field over the same period and the same start and end as the
// provider's own data. The tag is pointer-typed but is passed on as a 32-bit integer.
FloatSeries GetReferenceIndexSeries(int32_t dataId, const char* field) {
    std::shared_ptr<DataProvider> p = GetDataProvider(dataId);
    if (!p) return FloatSeries();
    return p->GetIndexSeries(*p->GetDataKey(), field, p->GetPeriod(),
                             static_cast<int16_t>(p->GetRefPeriod()),
                             static_cast<int32_t>(reinterpret_cast<intptr_t>(p->GetTag())),
                             p->GetDataStart(), p->GetDataEnd());
}

namespace {

// Runs f bar by bar over two series. A missing operand gives a null series, and otherwise the
// result is as long as the longer operand. f receives empty values too, so it must decide what
// they produce.
template <typename F>
FloatSeries Elementwise2(const FloatSeries& a, const FloatSeries& b, F f) {
    if (!HasData(a) || !HasData(b)) return {};
    const FloatVector& A = *a;
    const FloatVector& B = *b;
    size_t n = std::max(A.size(), B.size());
    FloatSeries out = NewFloatSeries(n);
    float* r = out->data();
    // Equal lengths allow direct indexing. Otherwise At supplies the value for indexes past the
    // end of the shorter series.
    if (A.size() == n && B.size() == n) {
        for (size_t i = 0; i < n; ++i) r[i] = f(A[i], B[i]);
    } else {
        for (size_t i = 0; i < n; ++i) r[i] = f(At(A, i), At(B, i));
    }
    return out;
}

}  // namespace

// An empty value on either side makes that bar empty instead of letting the other side win. FuncTr
// relies on this when it nests two calls.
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
    FloatSeries out = NewFloatSeries(x->size());
    const float* in = x->data();
    float* r = out->data();
    // Empty values are copied untouched, so the marker never passes through fabs.
    for (size_t i = 0; i < x->size(); ++i) r[i] = IsEmptyValue(in[i]) ? in[i] : std::fabs(in[i]);
    c.ReturnSeries(out);
}

void FuncMax(BuiltinCall& c) { c.ReturnSeries(ComputeMAX(c.S(1), c.S(2))); }
void FuncMin(BuiltinCall& c) { c.ReturnSeries(ComputeMIN(c.S(1), c.S(2))); }

void IndexSeries(BuiltinCall& c, const char* name) {
    c.ReturnSeries(GetReferenceIndexSeries(c.DataId(), name));
}

void FuncIndexA(BuiltinCall& c) { IndexSeries(c, "AMOUNT"); }
void FuncIndexAdv(BuiltinCall& c) { IndexSeries(c, "ADVANCE"); }
void FuncIndexC(BuiltinCall& c) { IndexSeries(c, "CLOSE"); }
void FuncIndexDec(BuiltinCall& c) { IndexSeries(c, "DECLINE"); }
void FuncIndexH(BuiltinCall& c) { IndexSeries(c, "HIGH"); }
void FuncIndexL(BuiltinCall& c) { IndexSeries(c, "LOW"); }
void FuncIndexO(BuiltinCall& c) { IndexSeries(c, "OPEN"); }
void FuncIndexV(BuiltinCall& c) { IndexSeries(c, "VOL"); }

// Takes the largest of high minus low, high minus previous close and previous close minus low.
// With high 12, low 10 and previous close 9 the candidates are 2, 3 and -1, giving 3. No absolute
// values are needed, because a close above the high makes the third candidate the largest.
void FuncTr(BuiltinCall& c) {
    FloatSeries h = GetPriceSeries(c.DataId(), "HIGH");
    FloatSeries l = GetPriceSeries(c.DataId(), "LOW");
    FloatSeries cl = GetPriceSeries(c.DataId(), "CLOSE");
    if (!HasData(h) || !HasData(l) || !HasData(cl)) {
        c.ReturnSeries(FloatSeries());
        return;
    }
    const FloatVector& H = *h;
    const FloatVector& L = *l;
    const FloatVector& C = *cl;
    const size_t n = H.size();
    // The loop writes d at every bar but skips u and w where no previous close exists, so those
    // two keep the initial values from MakeFloatSeries there.
    FloatSeries d = NewFloatSeries(n), u = MakeFloatSeries(n), w = MakeFloatSeries(n);
    for (size_t i = 0; i < n; ++i) {
        (*d)[i] = H[i] - At(L, i);
        // The first bar has no predecessor; the test also prevents i - 1 from wrapping around,
        // since i is unsigned.
        const float pc = i > 0 ? At(C, i - 1) : EmptyValue();
        if (IsEmptyValue(pc)) continue;
        (*u)[i] = H[i] - pc;
        (*w)[i] = pc - At(L, i);
    }
    c.ReturnSeries(ComputeMAX(d, ComputeMAX(u, w)));
}

// Reads argument 1 and returns a series of the same length, or a null one without data. As in the
// two-operand loop, f has to handle empty values itself.
template <typename F>
void Elementwise1(BuiltinCall& c, F f) {
    FloatSeries x = c.S(1);
    if (!HasData(x)) {
        c.ReturnSeries(FloatSeries());
        return;
    }
    FloatSeries out = NewFloatSeries(x->size());
    const float* in = x->data();
    float* r = out->data();
    for (size_t i = 0; i < x->size(); ++i) r[i] = f(in[i]);
    c.ReturnSeries(out);
}

// f computed in double precision from the float; the empty value stays empty.
template <double (*F)(double)>
void InDouble(BuiltinCall& c) {
    Elementwise1(c, [](float v) { return IsEmptyValue(v) ? v : static_cast<float>(F(static_cast<double>(v))); });
}

double Acos(double v) { return std::acos(v); }
double Asin(double v) { return std::asin(v); }
double Atan(double v) { return std::atan(v); }
double Cos(double v) { return std::cos(v); }
double Sin(double v) { return std::sin(v); }
double Tan(double v) { return std::tan(v); }
double Exp(double v) { return std::exp(v); }
double Ln(double v) { return std::log(v); }
double Log10(double v) { return std::log10(v); }
double Ceil(double v) { return std::ceil(v); }
double Floor(double v) { return std::floor(v); }
// Subtracting from 0.0 turns 0 into 0, where a unary minus would give negative zero.
double Reverse(double v) { return 0.0 - v; }

// Truncation toward zero where it has a result; the empty value beyond the 32-bit range.
bool Trunc32(float v, double& t) {
    if (IsEmptyValue(v)) return false;
    t = std::trunc(static_cast<double>(v));
    // Callers cast t to int32_t only after a true result, which keeps that cast within range. On
    // false, t may be unset.
    return t >= std::numeric_limits<int32_t>::min() && t <= std::numeric_limits<int32_t>::max();
}

void FuncIntPart(BuiltinCall& c) {
    Elementwise1(c, [](float v) {
        double t;
        // Going through int32_t also drops the sign of a zero: -0.5 truncates to -0.0 and comes
        // out as plain 0.
        return Trunc32(v, t) ? static_cast<float>(static_cast<int32_t>(t)) : EmptyValue();
    });
}

void FuncFracPart(BuiltinCall& c) {
    Elementwise1(c, [](float v) {
        double t;
        // The fraction keeps the sign of X: -2.75 gives -2.75 - (-2) = -0.75.
        return Trunc32(v, t) ? v - static_cast<float>(static_cast<int32_t>(t)) : EmptyValue();
    });
}

// Integer part of |X|, plus 1 when its first decimal digit is 5 or more; the sign of X.
void FuncRound(BuiltinCall& c) {
    Elementwise1(c, [](float v) {
        double t;
        // Used only as a filter for empty and out-of-range values; t itself is not needed here.
        if (!Trunc32(v, t)) return EmptyValue();
        const float a = std::fabs(v);
        const float whole = std::trunc(a);
        // Only the first decimal counts: 2.47 yields digit 4 and gives 2, while 2.5 yields 5 and
        // gives 3. Working on the absolute value makes -2.5 give -3.
        const int digit = static_cast<int>((a - whole) * 10.0f);
        const float r = whole + (digit >= 5 ? 1.0f : 0.0f);
        return v < 0 ? -r : r;
    });
}

void FuncSgn(BuiltinCall& c) {
    Elementwise1(c, [](float v) { return v > 0 ? 1.0f : (v < 0 ? -1.0f : 0.0f); });
}

// A negative or empty X gives 0.
void FuncSqrt(BuiltinCall& c) {
    Elementwise1(c, [](float v) { return v > 0 ? static_cast<float>(std::sqrt(static_cast<double>(v))) : 0.0f; });
}

// Remainder with the sign of A; a divisor that truncates to 0 has no remainder.
void FuncMod(BuiltinCall& c) {
    c.ReturnSeries(Elementwise2(c.S(1), c.S(2), [](float a, float b) {
        if (IsEmptyValue(a) || IsEmptyValue(b)) return EmptyValue();
        // Both operands lose their fraction first, so -7.9 and 3.2 become -7 % 3 = -1.
        const double ta = std::trunc(static_cast<double>(a)), tb = std::trunc(static_cast<double>(b));
        constexpr double kLimit = 9.2e18;  // inside the 64-bit range
        // The limits are tested before the casts, because converting a double outside the 64-bit
        // range is undefined, as is an integer remainder by zero.
        if (tb == 0 || std::fabs(ta) > kLimit || std::fabs(tb) > kLimit) return EmptyValue();
        return static_cast<float>(static_cast<int64_t>(ta) % static_cast<int64_t>(tb));
    }));
}

void FuncPow(BuiltinCall& c) {
    c.ReturnSeries(Elementwise2(c.S(1), c.S(2), [](float a, float b) {
        return static_cast<float>(std::pow(static_cast<double>(a), static_cast<double>(b)));
    }));
}

// The calculation thread's generator, in the C library's classic form, never reseeded.
void FuncRand(BuiltinCall& c) {
    // The state advances on every call, whatever the argument, so results depend on how many calls
    // the thread has already made.
    thread_local uint32_t state = 1;
    state = state * 214013u + 2531011u;
    const uint32_t r = (state >> 16) & 0x7FFF;
    const float n = c.F(1);
    const double k = IsEmptyValue(n) ? 0.0 : std::trunc(std::fabs(static_cast<double>(n)));
    // The draw is at most 32767, so a larger bound could not change it; returning here also keeps
    // huge values away from the cast below.
    if (k >= 32767.0) {
        c.ReturnNumber(static_cast<float>(r));
        return;
    }
    // The result lies in 0 to k inclusive. The first draw on a thread is 41, so an argument of 9
    // or -9 gives 41 % 10 = 1; an empty argument gives 0.
    c.ReturnNumber(static_cast<float>(r % (static_cast<uint32_t>(k) + 1)));
}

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
    t.Set(FID_INDEXA, &FuncIndexA);
    t.Set(FID_INDEXADV, &FuncIndexAdv);
    t.Set(FID_INDEXC, &FuncIndexC);
    t.Set(FID_INDEXDEC, &FuncIndexDec);
    t.Set(FID_INDEXH, &FuncIndexH);
    t.Set(FID_INDEXL, &FuncIndexL);
    t.Set(FID_INDEXO, &FuncIndexO);
    t.Set(FID_INDEXV, &FuncIndexV);
    t.Set(FID_TR, &FuncTr);
    t.Set(FID_ACOS, &InDouble<Acos>);
    t.Set(FID_ASIN, &InDouble<Asin>);
    t.Set(FID_ATAN, &InDouble<Atan>);
    t.Set(FID_COS, &InDouble<Cos>);
    t.Set(FID_SIN, &InDouble<Sin>);
    t.Set(FID_TAN, &InDouble<Tan>);
    t.Set(FID_EXP, &InDouble<Exp>);
    t.Set(FID_LN, &InDouble<Ln>);
    // FID_LOG is the base 10 logarithm; the natural one is under FID_LN.
    t.Set(FID_LOG, &InDouble<Log10>);
    t.Set(FID_CEILING, &InDouble<Ceil>);
    t.Set(FID_FLOOR, &InDouble<Floor>);
    t.Set(FID_REVERSE, &InDouble<Reverse>);
    t.Set(FID_INTPART, &FuncIntPart);
    t.Set(FID_FRACPART, &FuncFracPart);
    t.Set(FID_ROUND, &FuncRound);
    t.Set(FID_SGN, &FuncSgn);
    t.Set(FID_SQRT, &FuncSqrt);
    t.Set(FID_MOD, &FuncMod);
    t.Set(FID_POW, &FuncPow);
    t.Set(FID_RAND, &FuncRand);
}
