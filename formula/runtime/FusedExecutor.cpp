/*
 * Evaluates a node graph over the bars in tiles and can pause and resume between them. The
 * constructor finds the needed nodes, builds their kernels and lays out one slot per node and one
 * shared state array. Start or Restore must then set the position before Run advances it. Save and
 * Restore walk the slots in the same order, so a checkpoint fits just an executor with the same
 * graph and wanted nodes.
 */
#include "formula/runtime/FusedExecutor.h"

#include <algorithm>
#include <cstring>

namespace {

// One backward pass is enough as long as operands and partners have lower ids than the node naming
// them: they are marked before the loop reaches them. A higher id would be marked too late for its
// own operands to follow.
std::vector<bool> LiveNodes(const FusedGraph& graph, const std::vector<bool>& wanted) {
    std::vector<bool> live(static_cast<size_t>(graph.Size()), false);
    for (int32_t i = graph.Size() - 1; i >= 0; --i) {
        if (!(i < static_cast<int32_t>(wanted.size()) && wanted[static_cast<size_t>(i)]) && !live[static_cast<size_t>(i)])
            continue;
        live[static_cast<size_t>(i)] = true;
        for (const FusedOperand& a : graph[i].args)
            if (a.IsSeries()) live[static_cast<size_t>(a.node)] = true;
        if (graph[i].partner >= 0) live[static_cast<size_t>(graph[i].partner)] = true;
    }
    return live;
}

}  // namespace

// Members are initialised in the order the class declares them, so m_graph must stay ahead of
// m_live and m_kernels, which read it after the argument has been moved from.
FusedExecutor::FusedExecutor(FusedGraph graph, std::vector<bool> whole, FusedRange range)
    : m_graph(std::move(graph)),
      m_live(LiveNodes(m_graph, whole)),
      m_kernels(BuildFusedKernels(m_graph, m_live, whole, range, kTileBars)) {
    const FusedGraph& g = m_graph;
    const size_t count = static_cast<size_t>(g.Size());
    m_slots.resize(count);
    for (const auto& k : m_kernels)
        for (auto [node, back] : k->reads) {
            // The reader looking back furthest decides: reaches of 5 and 20 bars give a halo of
            // 20.
            Slot& s = m_slots[static_cast<size_t>(node)];
            s.halo = std::max(s.halo, back);
        }
    size_t state = 0;
    // Kernels get adjoining stretches of m_state: sizes 3, 2 and 4 start at 0, 3 and 5, for 9 in
    // all.
    for (auto& k : m_kernels) {
        k->stateOffset = state;
        state += k->stateSize;
    }
    m_state.resize(state);
    for (size_t i = 0; i < count; ++i) {
        Slot& s = m_slots[i];
        // A node read from further back than a tile keeps its whole series instead of a halo.
        if (!m_live[i]) continue;
        const FusedNode& n = g[static_cast<int32_t>(i)];
        s.isWhole = n.op == FusedOp::kInput || (i < whole.size() && whole[i]) || s.halo > kTileBars;
        if (!s.isWhole) s.tile.resize(static_cast<size_t>(s.halo + kTileBars));
        if (n.op == FusedOp::kInput) s.whole = n.input;
    }
    m_tile.bar0.resize(count);
}

void FusedExecutor::Start(int64_t bars) {
    m_bars = bars;
    m_position = 0;
    for (size_t i = 0; i < m_slots.size(); ++i) {
        Slot& s = m_slots[i];
        if (m_live[i] && s.isWhole && !s.whole) s.whole = NewFloatSeries(static_cast<size_t>(bars));
    }
    for (const auto& k : m_kernels) k->Reset(m_state.data() + k->stateOffset);
}

void FusedExecutor::SetSeries(int32_t node, const FloatSeries& series) { m_slots[static_cast<size_t>(node)].whole = series; }

void FusedExecutor::Run(int64_t to) {
    to = std::min(to, m_bars);
    m_tile.state = m_state.data();
    while (m_position < to) {
        const int64_t len = std::min(kTileBars, to - m_position);
        m_tile.t0 = m_position;
        m_tile.len = len;
        // bar0 points at the tile's first bar in either kind of storage, so kernels reach earlier
        // bars with negative offsets. It is set anew per tile because the place in a whole series
        // moves on.
        for (size_t i = 0; i < m_slots.size(); ++i) {
            Slot& s = m_slots[i];
            if (m_live[i])
                m_tile.bar0[i] = s.isWhole ? s.whole->data() + m_position : s.tile.data() + s.halo;
        }
        for (auto& k : m_kernels) k->Run(m_tile);
        // The last bars of this tile become the halo of the next.
        for (Slot& s : m_slots)
            if (!s.isWhole && s.halo > 0 && !s.tile.empty())
                std::memmove(s.tile.data(), s.tile.data() + len, static_cast<size_t>(s.halo) * sizeof(float));
        m_position += len;
    }
}

void FusedExecutor::Save(Checkpoint& checkpoint) const {
    checkpoint.position = m_position;
    checkpoint.state = m_state;
    checkpoint.halos.clear();
    // Just the halo in front of each tile is kept, since the next Run overwrites the rest.
    for (const Slot& s : m_slots)
        if (!s.tile.empty()) checkpoint.halos.insert(checkpoint.halos.end(), s.tile.begin(), s.tile.begin() + s.halo);
}

void FusedExecutor::SetRange(FusedRange range) {
    for (auto& k : m_kernels) k->SetRange(range);
}

void FusedExecutor::Restore(const Checkpoint& checkpoint, int64_t bars) {
    m_bars = bars;
    for (size_t i = 0; i < m_slots.size(); ++i) {
        Slot& s = m_slots[i];
        if (m_live[i] && s.isWhole && s.whole && s.whole->size() < static_cast<size_t>(bars))
            s.whole->resize(static_cast<size_t>(bars));
    }
    m_position = checkpoint.position;
    m_state = checkpoint.state;
    size_t at = 0;
    // Must skip the same slots as Save, or every later halo would be read from the wrong offset.
    for (Slot& s : m_slots) {
        if (s.tile.empty()) continue;
        std::copy(checkpoint.halos.begin() + static_cast<long>(at),
                  checkpoint.halos.begin() + static_cast<long>(at + static_cast<size_t>(s.halo)), s.tile.begin());
        at += static_cast<size_t>(s.halo);
    }
}
