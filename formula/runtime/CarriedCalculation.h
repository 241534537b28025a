// CarriedCalculation: one indicator calculated over one chart's bars and kept ready to go on
// when the chart changes only its last bars, as a live tick does (it updates the last bar or
// appends one). It keeps its own compiled copy of the formula and, when the whole formula runs
// fused over the bars' fields, the kernels' state a few bars before the end and the output
// series. Recalculate then restores that state and computes only the bars from there on; the
// result equals a full calculation of the new bars bit for bit. Anything else (a formula the
// fused evaluator runs only in part, other parameters, another data id, a change before the
// saved bar, a changed data start) gets a full calculation, which keeps a new state.
//
// Output series alternate between two buffers: the one handed out last time stays with the
// receiver, the other one is brought up to date from it and written. A buffer is written only
// while nobody else holds it; otherwise a fresh one is made.
//
// Calculation thread only; the result set is filled as AccessCore::Calculate fills it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formula/runtime/AccessCore.h"
#include "formula/runtime/FusedExecutor.h"
#include "formula/runtime/FusedSegment.h"

class CPZIndicator;
class CResultSet;
class CompileUnit;

class CarriedCalculation {
public:
    // Bars before the last one where the kept state is saved: a tick may change any of them.
    static constexpr int64_t kTailBars = 32;

    // Copies the indicator: the calculation never runs the catalogue's own unit.
    explicit CarriedCalculation(const CPZIndicator& indicator);
    ~CarriedCalculation();
    CarriedCalculation(const CarriedCalculation&) = delete;
    CarriedCalculation& operator=(const CarriedCalculation&) = delete;

    // The same name and formula text as the copy this calculation runs.
    bool Matches(const CPZIndicator& indicator) const;

    // A full calculation, as AccessCore::Calculate; false with GetError when the formula does
    // not compile or cannot run.
    bool Calculate(int32_t dataId, const ParamValues* params, int32_t runFlag, CResultSet* result);
    // For bars that differ from the last calculation's from `firstChanged` on (more may have
    // been appended). The bars before the kept state are compared with the ones it was computed
    // from: any difference there gets a full calculation.
    bool Recalculate(int32_t dataId, const ParamValues* params, int32_t runFlag, int32_t firstChanged,
                     CResultSet* result);
    const std::string& GetError() const { return m_error; }
    // The bar a recalculation would continue from; -1 when the last calculation kept no state.
    int64_t ContinuesFrom() const;

private:
    struct Buffer {
        int32_t node;
        FloatSeries current;  // handed out with the last result
        FloatSeries spare;    // equal to `current` up to `spareValid`
        int64_t spareValid = 0;
    };
    struct Kept {
        int32_t dataId = -1;
        int32_t runFlag = 0;
        std::vector<float> params;
        FusedRange range;
        std::unique_ptr<FusedExecutor> executor;  // null when every output is a number
        std::vector<FusedSegment::Assignment> outputs;
        std::vector<Buffer> buffers;
        FusedExecutor::Checkpoint checkpoint;
    };

    // Runs the whole formula fused and keeps its state; false (nothing changed) when it cannot.
    bool RunKept(int32_t dataId, int32_t runFlag, CompileUnit* unit, std::vector<float> params);
    bool Continue(int32_t dataId, int64_t firstChanged);
    void RunFrom(int64_t bars);
    void AssignOutputs();

    std::unique_ptr<CPZIndicator> m_indicator;
    std::unique_ptr<Kept> m_kept;
    std::string m_error;
};
