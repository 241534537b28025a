// FusedExecutor: runs the graph of a fused segment over the bars in one pass, tile by tile.
//
// The plan, the tiles and the state:
// - A FusedGraph (FusedGraph.h) is one stretch of a formula's statements turned into nodes:
//   bars, operators and built-ins over whole series. FusedSegment compiles it from the syntax
//   tree; FusedProgram leaves whatever cannot be fused to the per-node evaluator.
// - BuildFusedKernels (FusedKernels.h) orders the nodes into kernels by depth: moving averages
//   and deviations over the same series share one loop, recurrences that can run together run
//   interleaved in one loop (siblings, and chains feeding each other), every other node is a
//   kernel of its own. Each kernel has a fast loop for regular stretches of bars and a careful
//   one for the rest (empty values, infinities, the first bars); both give every bar the same
//   value.
// - Run computes a tile of kTileBars bars through every kernel before it moves on, so that a
//   formula's operators and built-ins run together while the tile is in cache. A node whose
//   whole series is wanted (an output, a variable read later, a node read from far back) writes
//   into that series; every other node lives in a tile buffer that keeps, in front of the tile,
//   the bars its readers look back at (the halo), moved there from the tile before.
// - Each kernel carries what it needs from one tile to the next in a flat array of doubles.
//   That array, the halos and the position are the whole state: Save and Restore let a later
//   run continue from a saved bar (CarriedCalculation does, for a live tick), and since every
//   kernel gives each bar the same value however the bars are split into tiles, the
//   continuation equals a full run bit for bit.
// Not thread-safe; one calculation at a time, on the calculation thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "formula/runtime/FusedGraph.h"
#include "formula/runtime/FusedKernels.h"

class FusedExecutor {
public:
    static constexpr int64_t kTileBars = 2048;

    // `whole[n]`: node n's series over all bars is wanted. Inputs always keep theirs.
    FusedExecutor(FusedGraph graph, std::vector<bool> whole, FusedRange range);
    FusedExecutor(const FusedExecutor&) = delete;
    FusedExecutor& operator=(const FusedExecutor&) = delete;

    // Readies `bars` bars from bar 0: new series for the wanted nodes not given one (SetSeries),
    // state before bar 0.
    void Start(int64_t bars);
    // Computes the bars from the current position up to `to`.
    void Run(int64_t to);
    int64_t Position() const { return m_position; }

    // A wanted node's series; an input's own.
    FloatSeries Series(int32_t node) const { return m_slots[static_cast<size_t>(node)].whole; }
    // Nodes a wanted node depends on (itself included); the others are never computed.
    bool IsLive(int32_t node) const { return m_live[static_cast<size_t>(node)]; }

    struct Checkpoint {
        int64_t position = -1;
        std::vector<double> state;
        std::vector<float> halos;
    };
    void Save(Checkpoint& checkpoint) const;
    // Continues from a saved position over `bars` bars. The wanted nodes' series must be right up
    // to the saved position; the ones the executor made itself grow to `bars`, the others must
    // be given (SetSeries) at least that long.
    void Restore(const Checkpoint& checkpoint, int64_t bars);
    // Replaces a wanted node's or an input's series.
    void SetSeries(int32_t node, const FloatSeries& series);
    // The provider's data range changed (a later end); bars before the saved position keep
    // their values only when both ends lie past it.
    void SetRange(FusedRange range);
    const FusedGraph& Graph() const { return m_graph; }

private:
    struct Slot {
        bool isWhole = false;
        FloatSeries whole;
        std::vector<float> tile;  // halo bars, then the tile
        int32_t halo = 0;
    };

    FusedGraph m_graph;
    std::vector<bool> m_live;
    std::vector<std::unique_ptr<FusedKernel>> m_kernels;
    std::vector<Slot> m_slots;
    std::vector<double> m_state;
    FusedTile m_tile;
    int64_t m_bars = 0;
    int64_t m_position = 0;
};
