// The kernels of the fused evaluator: each computes one tile of bars of the graph nodes it
// writes, from the tiles of the nodes it reads, and carries whatever it needs from one tile to
// the next in its part of a flat state array. A kernel gives every bar the same value whatever
// the tile boundaries (fast loops and careful loops compute each bar the same way), so a tail
// recomputed from a saved state equals a full run bit for bit.
//
// BuildFusedKernels puts the nodes into kernels in dependency order: moving averages and
// deviations over the same series share one loop; recurrences of the same depth run
// interleaved in one loop, together with recurrences over them or over a sum, difference or
// product of two of them (MACD's DEA over EMA12 - EMA26, KDJ's D over K); a +, - or * with
// a number is folded into the pass that makes its series operand (MACD's * 2); every other
// node gets its own kernel.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "formula/runtime/FusedGraph.h"

// One tile as kernels see it: bars [t0, t0 + len). bar0[n] points at node n's value of bar t0;
// a reader may index back as many bars as it asked for (never before bar 0).
struct FusedTile {
    int64_t t0 = 0;
    int64_t len = 0;
    std::vector<float*> bar0;
    double* state = nullptr;
};

// The provider's data range, which MA (and the deviations through it) respect.
struct FusedRange {
    int32_t first = 0;
    int32_t end = 0;
};

class FusedKernel {
public:
    virtual ~FusedKernel() = default;
    // Writes the state the kernel has before bar 0.
    virtual void Reset(double* state) const { (void)state; }
    virtual void Run(FusedTile& tile) = 0;
    // The provider's data range changed.
    virtual void SetRange(FusedRange range) { (void)range; }

    std::vector<int32_t> writes;
    // (node, bars before the tile it reads)
    std::vector<std::pair<int32_t, int32_t>> reads;
    size_t stateSize = 0;
    size_t stateOffset = 0;
};

// Kernels for the nodes marked in `live`; `whole`: the nodes whose whole series is wanted;
// tileBars: the longest tile they will be run on.
std::vector<std::unique_ptr<FusedKernel>> BuildFusedKernels(const FusedGraph& graph, const std::vector<bool>& live,
                                                           const std::vector<bool>& whole, FusedRange range,
                                                           int64_t tileBars);
