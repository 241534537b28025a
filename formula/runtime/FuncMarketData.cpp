// Market-data built-ins (series the data provider answers by name), the zigzag line ZIG, the
// moving average MEMA and the unnamed ids above 155.
#include <algorithm>
#include <memory>
#include <vector>

#include "formula/lang/FunctionIds.h"
#include "formula/runtime/BuiltinFunctions.h"
#include "formula/runtime/FormulaRegistry.h"
#include "formula/runtime/FuncFamilies.h"

namespace {

// Passes on series and texts that the data provider knows by name, and works out two lines here: a
// zigzag joining price turns of at least n percent, and an average built on ComputeSMA. The short
// handlers pick a name and a route: Named for the instrument's own series, Orders for a request
// with two extra words, Index for the reference index. RegisterFuncMarketData binds them to ids,
// two of which answer with no series.
constexpr int32_t kIdEmpty160 = 160;
constexpr int32_t kIdEmpty161 = 161;
constexpr int32_t kIdCpx = 180;

int32_t TagWord(const DataProvider& p) {
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(p.GetTag()));
}

// The provider's series of that name with its own period words; no series without a provider.
void Named(BuiltinCall& c, const char* name) {
    std::shared_ptr<DataProvider> p = GetDataProvider(c.DataId());
    c.ReturnSeries(p ? p->GetOwnSeries(name) : FloatSeries());
}

// BIGORDER and ORDERAMT put kind and type (16 bits each) where the period words go.
void Orders(BuiltinCall& c, const char* name) {
    std::shared_ptr<DataProvider> p = GetDataProvider(c.DataId());
    if (!p) {
        c.ReturnSeries(FloatSeries());
        return;
    }
    // Going through uint16_t keeps the low 16 bits, so 65535 arrives as -1. Argument 1 is the type
    // and argument 2 the kind, but GetSeries takes the kind first.
    const auto type = static_cast<int16_t>(static_cast<uint16_t>(c.I(1)));
    const auto kind = static_cast<int16_t>(static_cast<uint16_t>(c.I(2)));
    c.ReturnSeries(p->GetSeries(*p->GetDataKey(), name, kind, type, TagWord(*p),
                                p->GetDataStart(), p->GetDataEnd()));
}

void Index(BuiltinCall& c, const char* name) {
    c.ReturnSeries(GetReferenceIndexSeries(c.DataId(), name));
}

void FuncTurnoverRate(BuiltinCall& c) { Named(c, "TURNOVERRATE"); }
void FuncBigOrder(BuiltinCall& c) { Orders(c, "BIGORDER"); }
void FuncOrderAmt(BuiltinCall& c) { Orders(c, "ORDERAMT"); }
void FuncAdvance(BuiltinCall& c) { Index(c, "ADVANCE"); }
void FuncDecline(BuiltinCall& c) { Index(c, "DECLINE"); }
void FuncTickCount(BuiltinCall& c) { Named(c, "TICKCOUNT"); }
void FuncDispStatus(BuiltinCall& c) { Named(c, "DISPSTATUS"); }
void FuncCpx(BuiltinCall& c) { Named(c, "CPX"); }
void FuncNoSeries(BuiltinCall& c) { c.ReturnSeries(FloatSeries()); }

void FuncBkName(BuiltinCall& c) {
    std::shared_ptr<DataProvider> p = GetDataProvider(c.DataId());
    c.ReturnText(p ? p->GetDynamicText(*p->GetDataKey(), 0) : std::string());
}

// With M fixed at 1 the factor in ComputeSMA is 1/N: for N = 4, a previous result of 10 and a new
// value of 14 give 0.75 * 10 + 0.25 * 14 = 11.
void FuncMema(BuiltinCall& c) {
    c.ReturnSeries(ComputeSMA(c.S(1), c.S(2), FloatSeries(new FloatVector(1, 1.0f))));
}

// ---- ZIG ----

const char* const kZigPrices[] = {"OPEN", "HIGH", "LOW", "CLOSE"};

// Walks the prices once, keeping a candidate pivot, its price h and a direction: state 1 is a rise
// from a low, -1 a fall from a high. A turn becomes the next candidate once the leg has reached
// the n percent threshold; a later price beyond the candidate takes it back. The marked pivots are
// then joined by straight lines.
void FuncZig(BuiltinCall& c) {
    std::shared_ptr<DataProvider> p = GetDataProvider(c.DataId());
    const int32_t k = c.I(1);
    const int32_t n = c.I(2);
    if (!p || k < 0 || k > 3 || n < 1 || n > 999) {
        c.ReturnSeries(FloatSeries());
        return;
    }
    FloatSeries prices = p->GetOwnSeries(kZigPrices[k]);
    const size_t bars = static_cast<size_t>(GetDataCount(c.DataId()));
    const int32_t len = static_cast<int32_t>(std::min(bars, prices ? prices->size() : 0));
    const int32_t first = std::max(p->GetDataStart(), 0);
    // GetDataEnd is exclusive, last is inclusive. Without prices len is 0, so first > last holds
    // and the function returns before prices is dereferenced.
    const int32_t last = std::min(p->GetDataEnd(), len) - 1;
    FloatSeries out = MakeFloatSeries(bars);
    if (first > last) {
        c.ReturnSeries(out);
        return;
    }
    const FloatVector& P = *prices;
    std::vector<int32_t> mark(static_cast<size_t>(len), 0);
    int32_t pivot = first;
    int32_t previousPivot = -1;
    double h = P[first], upper = 0, lower = 0;
    auto thresholds = [&] {
        upper = (100.0 + n) * h / 100;
        lower = (100.0 - n) * h / 100;
        // For h = 50 and n = 10 the thresholds are 55 and 45; a negative h puts them in reverse
        // order, hence the swap.
        if (lower > upper) std::swap(lower, upper);
    };
    // Before any confirmed pivot the first bar stands in for the previous one.
    auto fallBack = [&] {
        pivot = previousPivot >= 0 ? previousPivot : first;
        h = P[pivot];
        thresholds();
    };
    thresholds();
    int state = 0;
    double w = P[first];
    for (int32_t j = first + 1; j <= last; ++j) {
        const double d = P[j];
        if (state == 0) {
            if (d >= upper) state = 1;
            else if (d <= lower) state = -1;
        } else if (state == 1) {
            // The previous price w had reached the threshold and the price now drops, so bar j - 1
            // becomes the candidate high and the low behind it is confirmed.
            if (w >= upper && w > d) {
                mark[pivot] = -1;
                previousPivot = pivot;
                pivot = j - 1;
                h = w;
                thresholds();
                state = -1;
            } else if (d < h) {
                fallBack();
                state = -1;
            }
        } else {
            if (w <= lower && d > w) {
                mark[pivot] = 1;
                previousPivot = pivot;
                pivot = j - 1;
                h = w;
                thresholds();
                state = 1;
            } else if (d > h) {
                // The price rose past the candidate high, so that was no turn and the earlier rise
                // goes on. With n = 10 and prices 10, 11, 12, 11.5, 13 bar 2 becomes the candidate
                // at 11.5, and 13 > 12 returns to the rise from bar 0.
                fallBack();
                state = 1;
            }
        }
        w = d;
    }
    // The last candidate had no further turn to confirm it but still shapes the line. After a
    // fallBack the pivot may already be marked, and then it keeps its mark.
    if (pivot > first && mark[pivot] == 0) mark[pivot] = state == 1 ? -1 : 1;

    FloatVector& r = *out;
    r[first] = P[first];
    auto fill = [&](int32_t from, int32_t to) {
        for (int32_t i = from + 1; i < to; ++i)
            r[i] = P[from] + (P[to] - P[from]) * static_cast<float>(i - from) /
                                 static_cast<float>(to - from);
    };
    int32_t l = first;
    for (int32_t i = first + 1; i <= last; ++i) {
        if (mark[i] == 0) continue;
        r[i] = P[i];
        fill(l, i);
        l = i;
    }
    // After the last pivot the line runs straight to the last bar.
    if (l < last) {
        fill(l, last);
        r[last] = P[last];
    }
    c.ReturnSeries(out);
}

}  // namespace

void RegisterFuncMarketData(BuiltinImplTable& t) {
    t.Set(FID_TURNOVERRATE, &FuncTurnoverRate);
    t.Set(FID_BIGORDER, &FuncBigOrder);
    t.Set(FID_ORDERAMT, &FuncOrderAmt);
    t.Set(FID_ADVANCE, &FuncAdvance);
    t.Set(FID_DECLINE, &FuncDecline);
    t.Set(FID_ZIG, &FuncZig);
    t.Set(kIdEmpty160, &FuncNoSeries);
    t.Set(kIdEmpty161, &FuncNoSeries);
    t.Set(FID_MEMA, &FuncMema);
    t.Set(FID_TICKCOUNT, &FuncTickCount);
    t.Set(FID_DISPSTATUS, &FuncDispStatus);
    t.Set(FID_BKNAME, &FuncBkName);
    t.Set(kIdCpx, &FuncCpx);
}
