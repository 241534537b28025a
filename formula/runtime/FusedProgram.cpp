/*
 * Splits a formula's top-level statements into stretches that one FusedSegment computes together
 * and single statements that the visitor runs, keeping source order. A backward walk first
 * collects names, so each segment can be told which variables are still mentioned after it. A
 * segment is filled by TryAdd and run once, before the first statement it refused, since that
 * statement may read its results.
 */
#include "formula/runtime/FusedProgram.h"

#include <cmath>
#include <memory>

#include "formula/lang/SyntaxTree.h"
#include "formula/runtime/AccessCore.h"
#include "formula/runtime/FormulaRegistry.h"
#include "formula/runtime/FusedSegment.h"

// Null is accepted because optional children, such as a missing index or left operand, are passed
// in unchecked.
void CollectNames(Expression* e, std::set<std::string>& names) {
    if (!e) return;
    auto list = [&](const ExpressionList& args) {
        if (args)
            for (Expression* a : *args) CollectNames(a, names);
    };
    switch (e->GetExpressionKind()) {
    case EXPR_INDICATOR: {
        auto* v = static_cast<IndicatorExpression*>(e);
        names.insert(v->GetName());
        CollectNames(v->GetIndex(), names);
        break;
    }
    case EXPR_OPER: {
        auto* op = static_cast<OperExpression*>(e);
        CollectNames(op->GetLeft(), names);
        CollectNames(op->GetRight(), names);
        break;
    }
    case EXPR_FUNC: list(static_cast<FuncExpression*>(e)->GetArguments()); break;
    case EXPR_INVOKE_STRING: list(static_cast<InvokeStringExpression*>(e)->GetArguments()); break;
    default: break;
    }
}

// Handles one statement and its nested bodies, not its siblings: the caller walks the top-level
// list. The statement must not be null, while an empty branch is fine because chain then loops
// zero times.
void CollectNames(Statement* s, std::set<std::string>& names) {
    auto chain = [&](Statement* first) {
        for (Statement* t = first; t; t = t->GetNextStatement()) CollectNames(t, names);
    };
    auto list = [&](const ExpressionList& exprs) {
        if (exprs)
            for (Expression* e : *exprs) CollectNames(e, names);
    };
    switch (s->GetStatementKind()) {
    case STMT_ASSIGN: {
        auto* a = static_cast<AssignStatement*>(s);
        // The target counts as mentioned too, so a variable that is merely overwritten later is
        // still stored by the segment: extra work, but no lost value.
        CollectNames(a->GetTarget(), names);
        CollectNames(a->GetValue(), names);
        break;
    }
    case STMT_OUTPUT: {
        auto* o = static_cast<OutputStatement*>(s);
        names.insert(o->GetName());
        CollectNames(o->GetExpression(), names);
        break;
    }
    case STMT_EXPRESSION: CollectNames(static_cast<ExpressionStatement*>(s)->GetExpression(), names); break;
    case STMT_IF_ELSE: {
        auto* i = static_cast<IfElseStatement*>(s);
        CollectNames(i->GetCondition(), names);
        chain(i->GetThen());
        chain(i->GetElse());
        break;
    }
    case STMT_WHILE_DO: {
        auto* w = static_cast<WhileDoStatement*>(s);
        CollectNames(w->GetCondition(), names);
        chain(w->GetBody());
        break;
    }
    case STMT_FOR: {
        auto* f = static_cast<ForStatement*>(s);
        names.insert(f->GetVariable());
        CollectNames(f->GetStart(), names);
        CollectNames(f->GetEnd(), names);
        chain(f->GetBody());
        break;
    }
    case STMT_DECLARE: {
        auto* d = static_cast<DeclareStatement*>(s);
        if (const NameList& declared = d->GetNames()) names.insert(declared->begin(), declared->end());
        list(d->GetSizes());
        list(d->GetInitialValues());
        break;
    }
    default: break;
    }
}

void RunFusedProgram(AstVisitor& visitor, Statement* first) {
    const float count = GetDataCount(visitor.GetDataId());
    const int64_t bars = count > 0 ? static_cast<int64_t>(count) : 0;
    visitor.PrepareTopLevel(first);
    if (bars < 2) {
        for (Statement* s = first; s; s = s->GetNextStatement()) visitor.RunStatement(s);
        return;
    }
    std::vector<Statement*> statements;
    for (Statement* s = first; s; s = s->GetNextStatement()) statements.push_back(s);
    // readLater[i]: names that statement i or a later one mentions.
    std::vector<std::set<std::string>> readLater(statements.size() + 1);
    // Going backwards lets each set extend the next one. For A:=C; B:=A; X:B; the sets are {} at
    // 3, {B, X} at 2, {A, B, X} at 1 and {A, B, C, X} at 0.
    for (size_t i = statements.size(); i-- > 0;) {
        readLater[i] = readLater[i + 1];
        CollectNames(statements[i], readLater[i]);
    }
    auto segment = std::make_unique<FusedSegment>(visitor, visitor.GetUnit(), visitor.GetDataId(), bars);
    for (size_t i = 0; i < statements.size(); ++i) {
        // A refusal leaves the segment as it was before the call, so it can still be run below.
        if (segment->TryAdd(statements[i])) continue;
        if (!segment->Empty()) {
            // What the segment computed is the input of what follows.
            segment->Run(readLater[i]);
            segment = std::make_unique<FusedSegment>(visitor, visitor.GetUnit(), visitor.GetDataId(), bars);
            // The statement may have been refused only because it read a name the old segment had
            // assigned but not yet stored. Those values are stored now, so a new segment may
            // accept it.
            if (segment->TryAdd(statements[i])) continue;
        }
        visitor.RunStatement(statements[i]);
    }
    // The last set is empty, so this final run stores outputs only.
    if (!segment->Empty()) segment->Run(readLater[statements.size()]);
}
