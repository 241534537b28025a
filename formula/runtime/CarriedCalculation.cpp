/*
 * Runs a formula over a chart's bars and keeps enough state to redo only the last bars when they
 * change or new ones arrive. Calculate does a full run: RunKept tries to fuse the whole formula
 * into one executor and saves a checkpoint before the end, while a formula that does not fuse is
 * interpreted with nothing kept. Recalculate checks that settings, parameters and older bars still
 * match, resumes from the checkpoint through Continue, and falls back to Calculate otherwise. All
 * of this state hangs on m_kept; when it is null the next call starts over.
 */
#include "formula/runtime/CarriedCalculation.h"

#include <algorithm>
#include <cstring>

#include "formula/lang/Indicator.h"
#include "formula/lang/SyntaxTree.h"
#include "formula/runtime/CompileUnit.h"
#include "formula/runtime/FormulaRegistry.h"
#include "formula/runtime/ResultSet.h"
#include "formula/runtime/RuntimeTexts.h"

namespace {

// Room for this many appended bars before an output buffer has to move.
constexpr size_t kGrowthBars = 1024;

// Asks for the spare room first and then sets the real length: for 5000 bars, 6024 are asked for
// and 5000 are in use.
FloatSeries NewBuffer(int64_t bars) {
    FloatSeries s = NewFloatSeries(static_cast<size_t>(bars) + kGrowthBars);
    s->resize(static_cast<size_t>(bars));
    return s;
}

// An INPUT statement parses to a declaration without names; it does nothing at run time.
bool DoesNothing(Statement* s) {
    if (s->GetStatementKind() != STMT_DECLARE) return false;
    const NameList& names = static_cast<DeclareStatement*>(s)->GetNames();
    return !names || names->empty();
}

// Zero, a negative count and NaN all fail the comparison and give 0.
int64_t BarCount(int32_t dataId) {
    const float count = GetDataCount(dataId);
    return count > 0 ? static_cast<int64_t>(count) : 0;
}

}  // namespace

CarriedCalculation::CarriedCalculation(const CPZIndicator& indicator) : m_indicator(new CPZIndicator()) {
    m_indicator->CopyFrom(indicator);
}

CarriedCalculation::~CarriedCalculation() = default;

bool CarriedCalculation::Matches(const CPZIndicator& indicator) const {
    return indicator.GetName() == m_indicator->GetName() && indicator.GetFormula() == m_indicator->GetFormula();
}

int64_t CarriedCalculation::ContinuesFrom() const { return m_kept ? m_kept->checkpoint.position : -1; }

bool CarriedCalculation::Calculate(int32_t dataId, const ParamValues* params, int32_t runFlag, CResultSet* result) {
    SeriesPoolCalculation calculation;
    // Dropped before any check, so a failed or interpreted run leaves nothing for Recalculate to
    // continue from.
    m_kept.reset();
    CompileUnit* unit = m_indicator->EnsureCompileUnit();
    if (!unit) {
        m_error = m_indicator->GetCompileError();
        return false;
    }
    if (!result) {
        m_error = kMsgUnitOrResultMissing;
        return false;
    }
    if (!unit->IsIdle()) {
        m_error = kMsgUnitBusy;
        return false;
    }
    std::vector<float> bound = BindParameters(unit, params, result);
    // From here until SetIdle(1) another run on this unit is turned away by the IsIdle test. The
    // early returns all lie before this line, so none leaves the unit busy.
    unit->SetIdle(0);
    unit->SaveValues();
    {
        DataProviderPin pin(dataId);
        if (!RunKept(dataId, runFlag, unit, std::move(bound))) {
            AstVisitor visitor(dataId, unit, runFlag);
            visitor.RunTopLevel(unit->GetFirstStatement());
        }
    }
    // Has to come before RestoreValues, which puts the values saved before the run back in place
    // of the computed ones.
    CollectResult(unit, result);
    unit->RestoreValues();
    unit->SetIdle(1);
    return true;
}

// All or nothing: a single statement the segment refuses makes this return false with m_kept still
// null, and Calculate then interprets the whole formula.
bool CarriedCalculation::RunKept(int32_t dataId, int32_t runFlag, CompileUnit* unit, std::vector<float> params) {
    const int64_t bars = BarCount(dataId);
    if (bars < 2) return false;
    AstVisitor visitor(dataId, unit, runFlag);
    visitor.PrepareTopLevel(unit->GetFirstStatement());
    FusedSegment segment(visitor, unit, dataId, bars);
    for (Statement* s = unit->GetFirstStatement(); s; s = s->GetNextStatement())
        if (!DoesNothing(s) && !segment.TryAdd(s)) return false;
    auto kept = std::make_unique<Kept>();
    kept->outputs = segment.OutputAssignments();
    kept->executor = segment.MakeExecutor(kept->outputs);
    if (FusedExecutor* e = kept->executor.get()) {
        const FusedGraph& g = e->Graph();
        // Only the bars' own fields can be read again from a later set of bars.
        for (int32_t i = 0; i < g.Size(); ++i)
            if (e->IsLive(i) && g[i].op == FusedOp::kInput && g[i].field.empty()) return false;
        // Each computed output node gets one buffer, shared by outputs that resolve to the same
        // node. Numbers need none, and an output that is a plain input uses that input's series.
        for (const FusedSegment::Assignment& a : kept->outputs) {
            const int32_t node = a.value.node;
            if (!a.value.IsSeries() || g[node].op == FusedOp::kInput) continue;
            if (std::any_of(kept->buffers.begin(), kept->buffers.end(), [&](const Buffer& b) { return b.node == node; }))
                continue;
            kept->buffers.push_back({node, NewBuffer(bars), {}, 0});
            e->SetSeries(node, kept->buffers.back().current);
        }
        e->Start(bars);
    }
    kept->dataId = dataId;
    kept->runFlag = runFlag;
    kept->params = std::move(params);
    kept->range = segment.Range();
    // RunFrom and AssignOutputs work on m_kept, so it is set before they are called.
    m_kept = std::move(kept);
    RunFrom(bars);
    AssignOutputs();
    return true;
}

// Runs the executor from where it stands to the end, saving the state kTailBars before it.
void CarriedCalculation::RunFrom(int64_t bars) {
    FusedExecutor* e = m_kept->executor.get();
    if (!e) return;
    // If kTailBars were 10, a run over 1000 bars would save at 990, and changes from bar 990 on
    // could be continued later. With fewer bars than the tail the difference is negative and the
    // current position wins, so the executor is never asked to go back.
    const int64_t save = std::max(e->Position(), bars - kTailBars);
    e->Run(save);
    e->Save(m_kept->checkpoint);
    e->Run(bars);
}

void CarriedCalculation::AssignOutputs() {
    for (const FusedSegment::Assignment& a : m_kept->outputs) {
        if (a.value.IsSeries())
            a.target->Assign(CPZVariant(m_kept->executor->Series(a.value.node)));
        else
            a.target->Assign(CPZVariant(a.value.number));
    }
}

bool CarriedCalculation::Recalculate(int32_t dataId, const ParamValues* params, int32_t runFlag,
                                     int32_t firstChanged, CResultSet* result) {
    SeriesPoolCalculation calculation;
    CompileUnit* unit = m_kept ? m_indicator->EnsureCompileUnit() : nullptr;
    // unit is null whenever m_kept is, so its test has to stand before those that read m_kept.
    if (!unit || !result || !unit->IsIdle() || dataId != m_kept->dataId || runFlag != m_kept->runFlag)
        return Calculate(dataId, params, runFlag, result);
    // The kept bars were computed with the old parameters. NaN never equals itself, so a NaN
    // parameter leads to a full run.
    if (BindParameters(unit, params, result) != m_kept->params) return Calculate(dataId, params, runFlag, result);
    bool continued;
    {
        DataProviderPin pin(dataId);
        continued = Continue(dataId, firstChanged);
    }
    if (!continued) return Calculate(dataId, params, runFlag, result);
    AssignOutputs();
    CollectResult(unit, result);
    return true;
}

bool CarriedCalculation::Continue(int32_t dataId, int64_t firstChanged) {
    Kept& k = *m_kept;
    std::shared_ptr<DataProvider> provider = GetDataProvider(dataId);
    const int64_t bars = BarCount(dataId);
    FusedExecutor* e = k.executor.get();
    if (!e) return provider && bars >= 2;  // numbers only: nothing depends on the bars
    const int64_t from = k.checkpoint.position;
    // With the checkpoint at 990, a change at bar 990 or later can be continued; one at 989
    // cannot, nor can a chart cut to fewer than 990 bars.
    if (!provider || firstChanged < from || bars < std::max<int64_t>(from, 2)) return false;
    const FusedRange range{provider->GetDataStart(), provider->GetDataEnd()};
    // MA's end: bars before the saved one keep their values only if both ends lie past it.
    if (range.first != k.range.first || range.end < from || k.range.end < from) return false;
    const FusedGraph& g = e->Graph();
    // Collected here and handed over only after every input has passed, so a refusal part way
    // leaves the executor's series as they were.
    std::vector<std::pair<int32_t, FloatSeries>> inputs;
    for (int32_t i = 0; i < g.Size(); ++i) {
        if (!e->IsLive(i) || g[i].op != FusedOp::kInput) continue;
        FloatSeries s = provider->GetOwnSeries(g[i].field);
        if (!s || static_cast<int64_t>(s->size()) != bars) return false;
        // The bars before the saved one must be those the state was computed from. The caller's
        // first changed bar is not enough: it may be a request's, run on bars bound after it.
        const FloatSeries was = e->Series(i);
        if (!was || static_cast<int64_t>(was->size()) < from) return false;
        // The same shared vector needs no comparison. memcmp compares bits, so a NaN bar matches
        // an identical one, which a float comparison would never allow.
        if (!s.SharesWith(was) && std::memcmp(s->data(), was->data(), static_cast<size_t>(from) * sizeof(float)) != 0)
            return false;
        inputs.emplace_back(i, std::move(s));
    }
    for (auto& [node, s] : inputs) e->SetSeries(node, s);
    for (Buffer& b : k.buffers) {
        // The spare buffer, when nobody else holds it, needs only the bars it missed.
        FloatSeries next;
        int64_t valid = 0;
        // Results given out earlier may still share the current buffer, so the run writes into
        // another one and the two change places. The spare is reused only when no one else holds
        // it and it has room for all bars without moving.
        if (b.spare && b.spare.IsUnique() && b.spare->capacity() >= static_cast<size_t>(bars)) {
            next = b.spare;
            valid = std::min(b.spareValid, from);
        } else {
            next = NewBuffer(bars);
        }
        next->resize(static_cast<size_t>(bars));
        // Only bars from valid up to the checkpoint are copied; the run writes the rest. A buffer
        // set aside at checkpoint 980 and reused at 981 needs just bar 980, a new one needs bars 0
        // to 980.
        std::copy(b.current->begin() + valid, b.current->begin() + from, next->begin() + valid);
        b.spare = b.current;
        b.spareValid = from;
        b.current = next;
        e->SetSeries(b.node, next);
    }
    e->SetRange(range);
    // Puts the executor back at the checkpoint, so RunFrom computes only the bars after it and
    // saves a new checkpoint nearer the new end.
    e->Restore(k.checkpoint, bars);
    k.range = range;
    RunFrom(bars);
    return true;
}
