// FusedGraph: the series computations of one fused segment of a formula, as nodes in the
// order they were made (every operand before the node that reads it). A node is one built-in
// or operator over whole series, with the meaning the per-node evaluator gives it; equal
// nodes are made once, so a call written twice is computed once. Numbers are folded while
// the graph is built and reach the nodes as operands. Built on the calculation thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "formula/runtime/PZVariant.h"

enum class FusedOp : uint8_t {
    kInput,          // a whole series made outside the segment (bars, a variable, a call)
    kFill,           // every bar the number of args[0]
    kBinary,         // operator `code` (keyword id) between series and series or number
    kNot,            // NOT of a series
    kAbs,            // ABS
    kMaxMin,         // MAX (code 1) or MIN (code 0)
    kIf,             // IF(args[0], args[1], args[2]) with a series condition
    kCross,          // CROSS
    kRef,            // REF with a fixed period
    kMovingAverage,  // MA with a fixed period, over the provider's data range
    kDeviation,      // STD, STDP, VAR, VARP: code bit 0 sample, bit 1 square root
    kRecurrence,     // EMA, SMA, DMA: y = (1 - factor) y + factor x from the first value
    kExtreme,        // HHV (code 1) or LLV (code 0); period 0 is the whole history
    kSum,            // SUM; period 0 is the whole history
};

// An operand of a node: another node's series, or a number used at every bar.
struct FusedOperand {
    int32_t node = -1;
    float number = 0;

    static FusedOperand Series(int32_t n) { return {n, 0}; }
    static FusedOperand Number(float v) { return {-1, v}; }
    bool IsSeries() const { return node >= 0; }
};

struct FusedNode {
    FusedOp op = FusedOp::kInput;
    int32_t code = 0;
    FusedOperand args[3];
    int32_t period = 0;
    float factor = 0;
    // kDeviation: the moving average over the same series and period, whose empty bars it keeps.
    int32_t partner = -1;
    // kInput: the series, and the bar field it was read from ("CLOSE"; empty for other inputs).
    FloatSeries input;
    std::string field;
};

class FusedGraph {
public:
    // The node equal to `node` if one was made, else `node` appended; its index either way.
    int32_t Add(FusedNode node);
    const FusedNode& operator[](int32_t i) const { return m_nodes[static_cast<size_t>(i)]; }
    FusedNode& At(int32_t i) { return m_nodes[static_cast<size_t>(i)]; }
    int32_t Size() const { return static_cast<int32_t>(m_nodes.size()); }
    // Drops the nodes made after the graph had `size` of them.
    void Truncate(int32_t size);

private:
    static std::string KeyOf(const FusedNode& node);

    std::vector<FusedNode> m_nodes;
    std::vector<std::string> m_keys;
    std::map<std::string, int32_t> m_index;
};
