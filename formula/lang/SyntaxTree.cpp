/*
 * Frees and links the nodes of a parsed formula and lets a visitor walk them. Destructors delete a
 * node's child expressions and statement branches, so deleting the top node of a subtree frees
 * what hangs below it. The next link is left alone there; statement chains go through
 * DeleteStatementList. The Accept bodies look alike but cannot move into a base class, because the
 * static type of this selects the Visit overload.
 */
#include "formula/lang/SyntaxTree.h"

#include <bit>

#include "formula/lang/Token.h"

namespace {

// Arguments are also chained through next, but deletion goes by the vector alone; following both
// would free a node twice.
void DeleteExpressions(ExpressionList& list) {
    if (!list) return;
    for (Expression* e : *list) delete e;
    list->clear();
    list.Release();
}

// A null argument is dropped and takes up no position. The vector is created with the first real
// argument, so a call without arguments keeps an empty holder.
void AppendArgument(ExpressionList& list, Expression* arg) {
    if (!arg) return;
    if (!list) list.Reset(new std::vector<Expression*>());
    if (!list->empty()) list->back()->SetNext(arg);
    list->push_back(arg);
}

}  // namespace

void DeleteStatementList(Statement* first) {
    while (first) {
        // The link is read before the delete, since it lives in the node being freed.
        Statement* next = first->GetNextStatement();
        delete first;
        first = next;
    }
}

int CountStatementList(const Statement* first) {
    int n = 0;
    for (; first; first = first->GetNextStatement()) ++n;
    return n;
}

FuncExpression::~FuncExpression() { DeleteExpressions(args_); }
void FuncExpression::AddArgument(Expression* arg) { AppendArgument(args_, arg); }
int FuncExpression::Accept(IAstVisitor* v, CPZVariant& r, int n) { return v->Visit(this, r, n); }

int ColorExpression::Accept(IAstVisitor* v, CPZVariant& r, int n) { return v->Visit(this, r, n); }

// The value is a quiet NaN with payload 1, set by its bits; it compares unequal to any number, so
// == cannot detect it.
ConstExpression::ConstExpression() : value_(std::bit_cast<float>(0x7FC00001u)) {}
ConstExpression::ConstExpression(std::string text, float value) : text_(std::move(text)), value_(value) {}
int ConstExpression::Accept(IAstVisitor* v, CPZVariant& r, int n) { return v->Visit(this, r, n); }

IndicatorExpression::~IndicatorExpression() { delete index_; }
void IndicatorExpression::SetIndex(Expression* index) {
    // Setting the same index again must not delete it, or index_ would point to freed memory.
    if (index == index_) return;
    delete index_;
    index_ = index;
}
int IndicatorExpression::Accept(IAstVisitor* v, CPZVariant& r, int n) { return v->Visit(this, r, n); }

InvokeStringExpression::~InvokeStringExpression() { DeleteExpressions(args_); }
void InvokeStringExpression::AddArgument(Expression* arg) { AppendArgument(args_, arg); }
int InvokeStringExpression::Accept(IAstVisitor* v, CPZVariant& r, int n) { return v->Visit(this, r, n); }

OperExpression::~OperExpression() {
    delete left_;
    delete right_;
}
void OperExpression::SetLeft(Expression* left) {
    if (left == left_) return;
    delete left_;
    left_ = left;
}
void OperExpression::SetRight(Expression* right) {
    if (right == right_) return;
    delete right_;
    right_ = right;
}
int OperExpression::Accept(IAstVisitor* v, CPZVariant& r, int n) { return v->Visit(this, r, n); }

int ParamExpression::Accept(IAstVisitor* v, CPZVariant& r, int n) { return v->Visit(this, r, n); }
int VarExpression::Accept(IAstVisitor* v, CPZVariant& r, int n) { return v->Visit(this, r, n); }

AssignStatement::~AssignStatement() {
    delete value_;
    delete target_;
}
int AssignStatement::Accept(IAstVisitor* v, CPZVariant& r, int n) { return v->Visit(this, r, n); }

BreakStatement::~BreakStatement() = default;
int BreakStatement::Accept(IAstVisitor* v, CPZVariant& r, int n) { return v->Visit(this, r, n); }

ContinueStatement::~ContinueStatement() = default;
int ContinueStatement::Accept(IAstVisitor* v, CPZVariant& r, int n) { return v->Visit(this, r, n); }

// The three vectors exist from the start because AddSize, AddInitialValue and AddName use them
// without a check.
DeclareStatement::DeclareStatement()
    : Statement(STMT_DECLARE),
      sizes_(new std::vector<Expression*>()),
      initialValues_(new std::vector<Expression*>()),
      names_(new std::vector<std::string>()) {}
DeclareStatement::~DeclareStatement() {
    DeleteExpressions(sizes_);
    DeleteExpressions(initialValues_);
    names_.Release();
}
int DeclareStatement::Accept(IAstVisitor* v, CPZVariant& r, int n) { return v->Visit(this, r, n); }

ExpressionStatement::~ExpressionStatement() { delete expression_; }
int ExpressionStatement::Accept(IAstVisitor* v, CPZVariant& r, int n) { return v->Visit(this, r, n); }

ForStatement::~ForStatement() {
    // body_ is the head of a chain and needs DeleteStatementList; the two bounds are single
    // expressions.
    DeleteStatementList(body_);
    delete end_;
    delete start_;
}
int ForStatement::Accept(IAstVisitor* v, CPZVariant& r, int n) { return v->Visit(this, r, n); }

IfElseStatement::~IfElseStatement() {
    delete condition_;
    DeleteStatementList(else_);
    DeleteStatementList(then_);
}
int IfElseStatement::Accept(IAstVisitor* v, CPZVariant& r, int n) { return v->Visit(this, r, n); }

OutputStatement::~OutputStatement() { delete expression_; }
int OutputStatement::Accept(IAstVisitor* v, CPZVariant& r, int n) { return v->Visit(this, r, n); }

WhileDoStatement::~WhileDoStatement() {
    delete condition_;
    DeleteStatementList(body_);
}
int WhileDoStatement::Accept(IAstVisitor* v, CPZVariant& r, int n) { return v->Visit(this, r, n); }
