// Logical and selection built-ins.
#include <algorithm>

#include "formula/lang/FunctionIds.h"
#include "formula/runtime/BuiltinDispatch.h"
#include "formula/runtime/BuiltinFunctions.h"
#include "formula/runtime/FormulaRegistry.h"

// Turns series into choices and yes/no marks: picking between two series, spotting crossings,
// testing windows and ranges, counting runs of true bars. ComputeIF takes a where the condition is
// non-zero and b where it is zero, up to the longest input; it and ComputeCROSS work without the
// call object, and FuncIf and FuncCross only unpack arguments for them. The other handlers do
// their work in place and share no state. Input series without data give an empty series as the
// result.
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
        // A step of 0 reads the same single element for every bar, so one loop serves full and
        // constant branches. A branch of another length fits neither step and goes to the loop
        // with At below.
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
        // An empty condition chooses neither branch, so the bar keeps what MakeFloatSeries put
        // there.
        if (IsEmptyValue(cond)) continue;
        r[i] = cond == 0.0f ? At(B, i) : At(A, i);
    }
    return out;
}

// Gives 1 where a was below b one bar earlier and is above it now, both strictly. Against a
// constant 10, a = 9, 11 crosses at bar 1, but a = 9, 10, 11 never does, because touching b is
// neither below nor above. Bar 0 has no earlier bar and stays 0.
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


// ALL (every bar of the window true) and ANY (at least one true), from running counts of the
// true bars; the window of N bars ending at each bar, the whole history for 0 or a longer N.
template <bool kAll>
void Window(BuiltinCall& c) {
    FloatSeries x = c.S(1), n = c.S(2);
    if (!HasData(x) || !HasData(n)) return c.ReturnSeries(FloatSeries());
    const FloatVector& X = *x;
    const size_t len = X.size();
    std::vector<int64_t> trues(len + 1, 0);  // trues[i]: true bars before bar i
    for (size_t i = 0; i < len; ++i) trues[i + 1] = trues[i] + (IsTrue(X[i]) ? 1 : 0);
    FloatSeries out = MakeFloatSeries(len);
    for (size_t i = 0; i < len; ++i) {
        const int64_t k = TruncToInt(At(*n, i));
        if (k < 0) continue;
        const int64_t w = k == 0 || k > static_cast<int64_t>(i) + 1 ? static_cast<int64_t>(i) + 1 : k;
        // Two running counts give a window's count without rescanning it. For true, false, true,
        // true the counts are 0, 1, 1, 2, 3; at bar 3 with N = 3 that is 3 - 1 = 2, so ANY gives 1
        // and ALL 0.
        const int64_t count = trues[i + 1] - trues[i + 1 - static_cast<size_t>(w)];
        (*out)[i] = (kAll ? count == w : count > 0) ? 1.0f : 0.0f;
    }
    c.ReturnSeries(out);
}

// Both bounds are included and may come in either order: 5 lies between 8 and 3. The result has
// the length of the first series.
void FuncBetween(BuiltinCall& c) {
    FloatSeries a = c.S(1), b = c.S(2), cc = c.S(3);
    if (!HasData(a) || !HasData(b) || !HasData(cc)) return c.ReturnSeries(FloatSeries());
    FloatSeries out = MakeFloatSeries(a->size());
    for (size_t i = 0; i < a->size(); ++i) {
        const float av = (*a)[i], bv = At(*b, i), cv = At(*cc, i);
        if (IsEmptyValue(av) || IsEmptyValue(bv) || IsEmptyValue(cv)) continue;
        (*out)[i] = (bv <= av && av <= cv) || (cv <= av && av <= bv) ? 1.0f : 0.0f;
    }
    c.ReturnSeries(out);
}

// Unlike FuncBetween, the bounds are excluded and must come in order, lower one first, and the
// result is as long as the longest input.
void FuncRange(BuiltinCall& c) {
    FloatSeries a = c.S(1), b = c.S(2), cc = c.S(3);
    if (!HasData(a) || !HasData(b) || !HasData(cc)) return c.ReturnSeries(FloatSeries());
    const size_t len = std::max({a->size(), b->size(), cc->size()});
    FloatSeries out = NewFloatSeries(len);
    for (size_t i = 0; i < len; ++i) {
        const float av = At(*a, i);
        (*out)[i] = av > At(*b, i) && av < At(*cc, i) ? 1.0f : 0.0f;
    }
    c.ReturnSeries(out);
}

// Marks a bar where A is above B after k bars in a row without that. With k = 2 and above-flags 0,
// 0, 1, 1 bar 2 is marked, but bar 3 is not, as bar 2 was above already. The first k bars stay 0
// for lack of history.
void FuncLongCross(BuiltinCall& c) {
    FloatSeries a = c.S(1), b = c.S(2), n = c.S(3);
    if (!HasData(a) || !HasData(b) || !HasData(n) || (a->size() == 1 && b->size() == 1) || n->size() > 1)
        return c.ReturnSeries(FloatSeries());
    const size_t len = std::max(a->size(), b->size());
    const int64_t k = TruncToInt((*n)[0]);
    std::vector<int64_t> above(len + 1, 0);  // above[i]: bars before bar i with A > B
    for (size_t i = 0; i < len; ++i) above[i + 1] = above[i] + (At(*a, i) > At(*b, i) ? 1 : 0);
    FloatSeries out = MakeFilledFloatSeries(len, 0.0f);
    for (int64_t j = 0; j < static_cast<int64_t>(len); ++j) {
        if (j - k < 0) continue;
        const bool nowAbove = above[j + 1] - above[j] == 1;
        // k <= 0 is tested first because a negative k would make j - k an index after the current
        // bar, possibly outside the array.
        const bool notAboveBefore = k <= 0 || above[j] - above[j - k] == 0;
        if (nowAbove && notAboveBefore) (*out)[j] = 1.0f;
    }
    c.ReturnSeries(out);
}

// Holds the value x had on the latest bar with a positive condition: condition 0, 1, 0, 0 with x =
// 5, 6, 7, 8 gives 6 from bar 1 on. Bars before the first hit pass the initial value along.
void FuncValueWhen(BuiltinCall& c) {
    FloatSeries cs = c.S(1), x = c.S(2);
    if (!HasData(cs) || !HasData(x)) return c.ReturnSeries(FloatSeries());
    const FloatVector& C = *cs;
    FloatSeries out = MakeFloatSeries(C.size());
    size_t s = 0;
    while (s < C.size() && IsEmptyValue(C[s])) ++s;
    if (s == C.size()) s = 0;
    for (size_t i = s; i < C.size(); ++i) {
        if (C[i] > 0)
            (*out)[i] = At(*x, i);
        else if (i > 0)
            (*out)[i] = (*out)[i - 1];
    }
    c.ReturnSeries(out);
}

// Length of the run of true bars ending at each bar: 1, 1, 0, 1 gives 1, 2, 0, 1. Leading empties
// are passed over, unless the whole series is empty, when counting starts at bar 0.
void FuncLast(BuiltinCall& c) {
    FloatSeries x = c.S(1);
    if (!HasData(x)) return c.ReturnSeries(FloatSeries());
    const FloatVector& X = *x;
    FloatSeries out = MakeFloatSeries(X.size());
    size_t s = 0;
    while (s < X.size() && IsEmptyValue(X[s])) ++s;
    if (s == X.size()) s = 0;
    float count = 0;
    for (size_t i = s; i < X.size(); ++i) {
        count = IsTrue(X[i]) ? count + 1 : 0;
        (*out)[i] = count;
    }
    c.ReturnSeries(out);
}

// Close against open, bar by bar: 1 where the comparison holds, 0 elsewhere and for empties.
template <typename F>
void CloseOpen(BuiltinCall& c, F holds) {
    FloatSeries cl = GetPriceSeries(c.DataId(), "CLOSE"), op = GetPriceSeries(c.DataId(), "OPEN");
    if (!HasData(cl) || !HasData(op)) return c.ReturnSeries(FloatSeries());
    FloatSeries out = NewFloatSeries(cl->size());
    for (size_t i = 0; i < cl->size(); ++i) (*out)[i] = holds((*cl)[i], At(*op, i)) ? 1.0f : 0.0f;
    c.ReturnSeries(out);
}

void FuncIsUp(BuiltinCall& c) { CloseOpen(c, [](float cl, float op) { return cl > op; }); }
void FuncIsDown(BuiltinCall& c) { CloseOpen(c, [](float cl, float op) { return op > cl; }); }
void FuncIsEqual(BuiltinCall& c) { CloseOpen(c, [](float cl, float op) { return cl == op; }); }

void FuncIsLastBar(BuiltinCall& c) {
    const int32_t n = TruncToInt(GetDataCount(c.DataId()));
    FloatSeries out = MakeFilledFloatSeries(n > 0 ? static_cast<size_t>(n) : 0, 0.0f);
    // back() on an empty vector is undefined, so the mark is set only when there is a bar.
    if (n > 0) out->back() = 1.0f;
    c.ReturnSeries(out);
}

}  // namespace

void RegisterFuncLogical(BuiltinImplTable& t) {
    t.Set(FID_IF, &FuncIf);
    t.Set(FID_CROSS, &FuncCross);
    t.Set(FID_ALL, &Window<true>);
    t.Set(FID_ANY, &Window<false>);
    t.Set(FID_BETWEEN, &FuncBetween);
    t.Set(FID_RANGE, &FuncRange);
    t.Set(FID_LONGCROSS, &FuncLongCross);
    t.Set(FID_VALUEWHEN, &FuncValueWhen);
    t.Set(FID_LAST, &FuncLast);
    t.Set(FID_ISUP, &FuncIsUp);
    t.Set(FID_ISDOWN, &FuncIsDown);
    t.Set(FID_ISEQUAL, &FuncIsEqual);
    t.Set(FID_ISLASTBAR, &FuncIsLastBar);
}
