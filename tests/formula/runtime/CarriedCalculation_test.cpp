// A live tick's recalculation from the kept state against a full calculation of the same bars,
// bit for bit, after updated and appended bars; and the same through the calculation service.
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <random>

#include "FormulaHarness.h"
#include "formula/runtime/CarriedCalculation.h"
#include "formula/runtime/Technique.h"
#include "tests/support/WaitLimit.h"

namespace {

using namespace std::chrono_literals;

// A chart's bars: `empty` bars without prices before the data, then a random walk.
class ChartBars {
public:
    // The fixed seed makes a run repeat the same walk, so a failing bar can be reproduced.
    ChartBars(int count, int empty) : m_empty(empty), m_rng(3) {
        for (int i = 0; i < count; ++i) Append();
    }
    // Bars are 60 seconds apart, with the time taken from the index. A bar with prices opens at
    // the last close in m_price and then moves from there; the first one opens at 100.
    void Append() {
        KLineBar bar{};
        bar.time = 1700000000 + 60LL * static_cast<int64_t>(m_bars.size());
        if (static_cast<int>(m_bars.size()) < m_empty) {
            bar.open = bar.high = bar.low = bar.close = bar.volume = bar.amount = EmptyValue();
        } else {
            bar.open = bar.close = m_price;
            Move(bar);
        }
        m_bars.push_back(bar);
    }
    // A new quote on bar i: its close moves, its high and low follow.
    void Update(size_t i) { Move(m_bars[i]); }
    int Count() const { return static_cast<int>(m_bars.size()); }

    // Binds the bars under the chart's key: the same data id every time, as a pane rebinds.
    int32_t Bind() {
        // Update and Append change m_bars alone, so a calculation sees the new quotes after the
        // next Bind, which copies all bars into the set again.
        m_set.Resize(Count());
        for (int i = 0; i < Count(); ++i) m_set.SetBar(i, m_bars[static_cast<size_t>(i)]);
        DataKey key;
        key.code = "TAIL";
        return BindDataProvider("TAIL", &m_set, nullptr, nullptr, key, 0, 0, nullptr, m_empty, Count());
    }

private:
    // The close is drawn afresh from the bar's own open, not from its former close, and never
    // falls below 1. High and low are then set around open and close, which keeps the bar
    // consistent however often it moves.
    void Move(KLineBar& bar) {
        std::normal_distribution<double> step(0.0, 0.6);
        bar.close = std::max(1.0, bar.open + step(m_rng));
        bar.high = std::max(bar.open, bar.close) + std::fabs(step(m_rng));
        bar.low = std::min(bar.open, bar.close) - std::fabs(step(m_rng));
        bar.volume = 1000;
        // This is the close of whichever bar moved last. After an update of an older bar, the next
        // appended bar opens at that older bar's close.
        m_price = bar.close;
    }

    int m_empty;
    std::mt19937 m_rng;
    double m_price = 100;
    std::vector<KLineBar> m_bars;
    // Bind passes the address of this set to the data provider, so the set is kept as long as the
    // bars themselves.
    CKLineSet m_set;
};

// Bit-for-bit equality of two results' lines.
::testing::AssertionResult SameLines(const CResultSet& a, const CResultSet& b) {
    auto la = a.GetLines(), lb = b.GetLines();
    if (la->size() != lb->size()) return ::testing::AssertionFailure() << "line count";
    for (size_t k = 0; k < la->size(); ++k) {
        const OutputLine& x = *(*la)[k];
        const OutputLine& y = *(*lb)[k];
        if (x.GetType() != y.GetType() || x.GetName() != y.GetName() || x.GetColor() != y.GetColor())
            return ::testing::AssertionFailure() << "line " << k << " differs in kind";
        if (x.IsNumber()) {
            const float u = x.GetNumber(), v = y.GetNumber();
            if (std::memcmp(&u, &v, sizeof u) != 0) return ::testing::AssertionFailure() << "line " << k << " number";
            // A number line is done here, as the series comparison below would fail on it for want
            // of a series.
            continue;
        }
        FloatSeries sx = x.GetSeries(), sy = y.GetSeries();
        if (!sx || !sy || sx->size() != sy->size()) return ::testing::AssertionFailure() << "line " << k << " length";
        for (size_t i = 0; i < sx->size(); ++i)
            if (std::memcmp(&(*sx)[i], &(*sy)[i], sizeof(float)) != 0)
                return ::testing::AssertionFailure() << y.GetName() << " bar " << i << ": " << (*sx)[i] << " vs "
                                                     << (*sy)[i];
    }
    if (a.GetLabels().size() != b.GetLabels().size()) return ::testing::AssertionFailure() << "labels";
    return ::testing::AssertionSuccess();
}

// Gives the reference result. It works on a copy of the indicator with a compile unit of its own,
// so nothing kept by the calculation under test can leak into it. The check is an EXPECT because
// ASSERT cannot be used in a function that returns a value.
std::unique_ptr<CResultSet> FullCalculation(const CPZIndicator& indicator, int32_t id, const ParamValues& params) {
    CPZIndicator copy;
    copy.CopyFrom(indicator);
    auto result = std::make_unique<CResultSet>();
    AccessCore core;
    EXPECT_TRUE(core.Calculate(id, copy.EnsureCompileUnit(), &params, 1, result.get()));
    return result;
}

struct TailCase {
    const char* name;
    std::string formula;  // empty: the shipped indicator of that name
    bool continues;       // the whole formula runs fused, so a tick computes only the tail
};

// Takes each formula through a sequence of ticks on one CarriedCalculation. After each step the
// lines must equal a full calculation, whether or not the formula can continue from kept state.
// The steps build on each other, since each one starts from the state the previous step left
// behind.
TEST(CarriedCalculation, TicksEqualAFullCalculation) {
    if (!FindBuiltinFunction("MA")) RegisterBuiltinFunctions();
    const TailCase cases[] = {
        {"MA", "", true},
        {"MACD", "", true},
        {"KDJ", "", true},
        {"BOLL", "", true},
        {"RSI", "", true},
        {"BIAS", "", true},
        {"ENE", "", true},
        {"EMA", "", true},
        {"RECURSIVE", "A:SMA(C,12,2);B:DMA(C,0.2);D:EMA(EMA(C,5),9);", true},
        {"SAR", "", false},
        {"LONG", "A:MA(C,2500);B:REF(C,2100);D:HHV(H,0)-LLV(L,3000);E:SUM(C,0);F:STD(C,1200);", true},
        {"LINES", "X:=EMA(C,5);Y:CROSS(X,MA(C,9));Z:IF(C>X,H,L);MA(Z,3);L50:50;VOLUME:VOL;", true},
        // Partly through the per-node evaluator: every tick is a full calculation.
        {"ATR", "", false},
        {"CCI", "", false},
        {"LOOP", "X:=MA(C,5);IF C>X THEN X:=0;Y:MA(X,3);", false},
    };
    for (const TailCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPZIndicator indicator;
        indicator.SetNameAndFormula(c.name, c.formula.empty() ? BuiltinFormulaText(c.name) : c.formula);
        ParamValues params;
        indicator.GetParamValues(params);
        // With 2300 bars, the periods 2500 and 3000 in LONG never fill their windows, while 2100
        // and 1200 do. The 25 empty bars in front make averages start after the first bar.
        ChartBars bars(2300, 25);
        int32_t id = bars.Bind();
        CarriedCalculation carried(indicator);
        // What the chart keeps of the result it got last, and one it kept from before that.
        CResultSet shown, older;
        // Runs one step: fresh uses Calculate and ignores firstChanged, otherwise Recalculate gets
        // it as the first bar that may differ. A failing ASSERT leaves just this lambda, so the
        // later steps still run.
        auto check = [&](const char* step, int firstChanged, bool fresh) {
            SCOPED_TRACE(step);
            CResultSet result;
            ASSERT_TRUE(fresh ? carried.Calculate(id, &params, 1, &result)
                              : carried.Recalculate(id, &params, 1, firstChanged, &result))
                << carried.GetError();
            EXPECT_TRUE(SameLines(result, *FullCalculation(indicator, id, params)));
            // The next tick can start kTailBars before the end, and this moves along as bars are
            // appended. It is -1 for formulas that keep no state to continue from.
            EXPECT_EQ(carried.ContinuesFrom(), c.continues ? bars.Count() - CarriedCalculation::kTailBars : -1);
            // Older takes the previous result before shown is overwritten, so two generations of
            // results are held while the next step calculates.
            shown.CopyTo(&older);
            result.CopyTo(&shown);
        };
        check("full", 0, true);
        bars.Update(bars.Count() - 1);
        id = bars.Bind();
        check("last bar updated", bars.Count() - 1, false);
        bars.Append();
        id = bars.Bind();
        check("bar appended", bars.Count() - 1, false);
        older.Clear();  // the chart let go of the older result: its series are written again
        for (int i = 0; i < 3; ++i) bars.Append();
        // Four from the end is the bar that was last before the three were appended: with 2304
        // bars now, index 2300.
        bars.Update(bars.Count() - 4);
        id = bars.Bind();
        check("three appended, one updated", bars.Count() - 4, false);
        bars.Update(bars.Count() - 20);
        id = bars.Bind();
        check("an older bar within the tail", bars.Count() - 20, false);
        // Bar 700 lies before the point where the kept state begins, so that state no longer fits.
        // The result must still be right, and the state must be ready at the new end again, which
        // the ticks after this step rely on.
        bars.Update(700);
        id = bars.Bind();
        check("a bar before the kept state", 700, false);
        for (int i = 0; i < 3; ++i) {
            bars.Update(bars.Count() - 1);
            id = bars.Bind();
            check("ticks", bars.Count() - 1, false);
        }
        ReleaseDataProvider(id);
    }
}

// A request's first changed bar holds for the bars bound when it was made, but the service
// runs it on the bars bound last: an older bar changed since is found, not trusted away.
TEST(CarriedCalculation, AnOlderBarChangedSinceTheRequestCalculatesInFull) {
    if (!FindBuiltinFunction("MA")) RegisterBuiltinFunctions();
    CPZIndicator indicator;
    indicator.SetNameAndFormula("EMA", BuiltinFormulaText("EMA"));
    ParamValues params;
    indicator.GetParamValues(params);
    ChartBars bars(1000, 0);
    int32_t id = bars.Bind();
    CarriedCalculation carried(indicator);
    CResultSet result;
    ASSERT_TRUE(carried.Calculate(id, &params, 1, &result));
    // One older bar lies far back and the other close to the end of the 1000 bars, so the change
    // has to be noticed at both distances.
    for (size_t older : {size_t{400}, size_t{990}}) {
        SCOPED_TRACE(older);
        bars.Update(bars.Count() - 1);
        bars.Update(older);
        id = bars.Bind();
        // The request names bar 999 as the first changed one although an earlier bar has moved
        // too. Continuing on that word alone would keep values computed from the old quote.
        ASSERT_TRUE(carried.Recalculate(id, &params, 1, bars.Count() - 1, &result));
        EXPECT_TRUE(SameLines(result, *FullCalculation(indicator, id, params)));
    }
    ReleaseDataProvider(id);
}

TEST(CarriedCalculation, OtherParametersOrFormulaCalculateInFull) {
    if (!FindBuiltinFunction("MA")) RegisterBuiltinFunctions();
    CPZIndicator indicator;
    indicator.SetNameAndFormula("T", "INPUT:N(5,1,100);X:MA(C,N);");
    ChartBars bars(300, 0);
    const int32_t id = bars.Bind();
    CarriedCalculation carried(indicator);
    CResultSet result;
    // The kept state belongs to N = 5. Asking for N = 7 with just the last bar marked as changed
    // must not reuse it, or the earlier bars would still hold five-bar averages.
    const ParamValues five{{"N", 5}}, seven{{"N", 7}};
    ASSERT_TRUE(carried.Calculate(id, &five, 1, &result));
    bars.Update(299);
    // The returned id can be ignored, as rebinding under the same key gives the same id.
    bars.Bind();
    ASSERT_TRUE(carried.Recalculate(id, &seven, 1, 299, &result));
    EXPECT_TRUE(SameLines(result, *FullCalculation(indicator, id, seven)));
    EXPECT_EQ(result.GetLabelValue("N"), 7);

    CPZIndicator other;
    other.SetNameAndFormula("T", "X:C;");
    // Both indicators are named T, so the differing formula has to be what tells them apart.
    EXPECT_FALSE(carried.Matches(other));
    EXPECT_TRUE(carried.Matches(indicator));

    CPZIndicator broken;
    broken.SetNameAndFormula("B", "X:MA(C;");
    CarriedCalculation failing(broken);
    // Recalculate is called here without an earlier Calculate, so it has to compile the formula
    // itself and report the failure.
    EXPECT_FALSE(failing.Recalculate(id, nullptr, 1, 0, &result));
    EXPECT_FALSE(failing.GetError().empty()) << "the compile error is reported";
    ReleaseDataProvider(id);
}

// The service keeps one calculation per owner: CalcFrom after a tick reports what Calc reports.
TEST(CarriedCalculation, ServiceTicksEqualCalc) {
    if (!FindBuiltinFunction("MA")) RegisterBuiltinFunctions();
    CTechnique* service = CTechnique::GetInstance();
    ChartBars bars(500, 0);
    bars.Bind();
    CPZIndicator indicator;
    indicator.SetNameAndFormula("MACD", BuiltinFormulaText("MACD"));
    auto owner = std::make_shared<int>(0);
    std::mutex mutex;
    std::condition_variable done;
    std::vector<std::unique_ptr<CResultSet>> results;
    // The result is copied because it is compared after the callback has returned. The lock guards
    // the list, which the waiting test reads as well.
    auto keep = [&](int, const CResultSet* rs) {
        auto copy = std::make_unique<CResultSet>();
        rs->CopyTo(copy.get());
        std::lock_guard<std::mutex> lock(mutex);
        results.push_back(std::move(copy));
        done.notify_all();
    };
    auto wait = [&](size_t n) {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate is checked before waiting, so a result that has already arrived is not
        // missed. When the time runs out, the return value tells whether enough results are there.
        return done.wait_for(lock, dravik_test::WaitLimit(), [&] { return results.size() >= n; });
    };
    auto bind = [&] { return bars.Bind(); };
    int id = bind();
    service->CalcFrom(id, &indicator, owner, 1, nullptr, 0, keep, nullptr);
    // The first result must be in before the bars change, so that the next request has a finished
    // calculation to continue from.
    ASSERT_TRUE(wait(1));
    bars.Update(499);
    bars.Append();
    id = bind();
    // Bar 499 was updated and bar 500 appended, so 499 is the first changed bar and the lines must
    // have 501 values.
    service->CalcFrom(id, &indicator, owner, 1, nullptr, 499, keep, nullptr);
    service->Calc(id, &indicator, owner, 1, nullptr, keep, nullptr);
    ASSERT_TRUE(wait(3));
    // Entry 0 is the first calculation, 1 the continued one and 2 the full one; this relies on
    // results arriving in the order of the requests.
    EXPECT_TRUE(SameLines(*results[1], *results[2]));
    EXPECT_EQ(results[1]->GetLines()->front()->GetLength(), 501);
    service->ReleaseData(id);
    CTechnique::ReleaseInstance();
}

}  // namespace
