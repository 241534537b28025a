// Runs a formula's top-level statements with the fused evaluator where it can: consecutive
// statements that can all run fused form one FusedSegment, computed in one pass over the bars;
// any other statement (IF, loops, drawing, declarations, string values, references to other
// formulas, ...) runs through the per-node evaluator, in its place, as before. The outputs
// equal the per-node evaluator's bit for bit where the arithmetic is the same, and within a
// few units in the last place of a float where the fused kernels reorder it (FusedKernels.h).
#pragma once

#include <set>
#include <string>
#include <vector>

class AstVisitor;
class Expression;
class Statement;

// The visitor's unit and data id; series shorter than two bars are left to the evaluator.
void RunFusedProgram(AstVisitor& visitor, Statement* first);

// Names a statement (with its branches and bodies) or an expression reads or writes:
// conservatively, every name it mentions.
void CollectNames(Statement* statement, std::set<std::string>& names);
void CollectNames(Expression* expression, std::set<std::string>& names);
