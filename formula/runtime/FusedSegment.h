// FusedSegment: consecutive top-level statements of a formula compiled into one FusedGraph and
// run in one pass (FusedExecutor). A statement joins only when every part of it means over
// the fused graph exactly what it means to the per-node evaluator: assignments and outputs of
// numbers and series made of bars, named values, operators and the common built-ins (MA, EMA,
// SMA, DMA, REF, HHV, LLV, STD and its kin, SUM, MAX, MIN, ABS, IF, CROSS). Any other pure
// call whose arguments were all made before the segment is evaluated once by the evaluator and
// enters as an input. Values are read as the statements before the segment left them; the
// segment's own assignments reach the compile unit only when it runs, and only for outputs and
// for the variables that later statements read. Calculation thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "formula/runtime/FusedExecutor.h"
#include "formula/runtime/FusedGraph.h"

class AstVisitor;
class CPZVariant;
class Expression;
class FuncExpression;
class ICompileUnit;
class OperExpression;
class Statement;

class FusedSegment {
public:
    // `bars`: the data id's bar count; every series in the segment has that many elements.
    FusedSegment(AstVisitor& visitor, ICompileUnit* unit, int32_t dataId, int64_t bars);
    ~FusedSegment();

    // Adds the statement when all of it can run fused; otherwise leaves the segment as it was
    // and returns false.
    bool TryAdd(Statement* statement);
    bool Empty() const { return m_statements == 0; }

    // Computes the segment over all bars and gives the outputs it assigned, and the variables
    // named in `readLater`, the values the per-node evaluator would have given them.
    void Run(const std::set<std::string>& readLater);

    // What a recomputation of the tail needs.
    struct Assignment {
        CPZVariant* target;
        FusedOperand value;
    };
    // The last assignment of every output, in order of their first assignment.
    std::vector<Assignment> OutputAssignments() const;
    const FusedGraph& Graph() const { return m_graph; }
    FusedRange Range() const { return m_range; }
    // An executor over the nodes the outputs need, with their series kept whole.
    std::unique_ptr<FusedExecutor> MakeExecutor(const std::vector<Assignment>& kept) const;

private:
    using Value = std::optional<FusedOperand>;

    bool AddStatement(Statement* statement);
    Value Compile(Expression* e);
    Value CompileOperator(OperExpression* e);
    Value CompileCall(FuncExpression* e);
    // Evaluates a pure expression over values made before the segment with the evaluator.
    Value Opaque(Expression* e);
    Value ReadName(const std::string& name);
    FusedOperand Fill(float number);
    FusedOperand Add(FusedNode node);
    void Assign(CPZVariant* target, FusedOperand value);
    bool ReadsLocal(Expression* e) const;

    AstVisitor& m_visitor;
    ICompileUnit* m_unit;
    int32_t m_dataId;
    int64_t m_bars;
    FusedRange m_range;
    FusedGraph m_graph;
    int m_statements = 0;
    // Named values assigned in the segment so far, by name.
    std::map<std::string, FusedOperand> m_locals;
    std::vector<Assignment> m_assignments;
};
