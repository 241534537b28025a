/*
 * Checks the defaults of new syntax tree nodes, and that deleting a node also deletes the nodes
 * handed to it. Counting nodes are built into blocks, loops, calls and a declaration, and the
 * parent is then deleted. They share g_live, which must be back at zero afterwards; a count above
 * zero means a leaked child.
 */
#include <gtest/gtest.h>

#include "formula/lang/SyntaxTree.h"

namespace {

// Counts live expressions so the tests see every node deleted exactly once.
int g_live = 0;
struct Counted : ConstExpression {
    Counted() { ++g_live; }
    ~Counted() override { --g_live; }
};

struct CountedStatement : ExpressionStatement {
    CountedStatement() : ExpressionStatement(new Counted()) { ++g_live; }
    ~CountedStatement() override { --g_live; }
};

// Links n statements in order and returns the head, or null for n = 0. The caller passes the head
// to a parent node, which then has to free the whole list.
Statement* Chain(int n) {
    Statement* first = nullptr;
    Statement* last = nullptr;
    for (int i = 0; i < n; ++i) {
        Statement* s = new CountedStatement();
        if (!first) first = s;
        else last->SetNext(s);
        last = s;
    }
    return first;
}

}  // namespace

TEST(SyntaxTree, NewNodesHaveDefaults) {
    OperExpression op;
    EXPECT_EQ(op.GetOperator(), -1);
    EXPECT_EQ(op.GetLeft(), nullptr);
    EXPECT_EQ(op.GetValueType(), 23);
    FuncExpression bare("CLOSE");
    EXPECT_FALSE(bare.GetArguments());
    EXPECT_EQ(bare.GetExpressionKind(), EXPR_FUNC);
    ConstExpression c;
    // A value that differs from itself can only be NaN, so a plain equality check could not test
    // for it.
    EXPECT_NE(c.GetValue(), c.GetValue());  // the empty value
    OutputStatement out("X", nullptr);
    EXPECT_EQ(out.GetElementNumber(), -1);
    EXPECT_EQ(out.GetStatementKind(), STMT_OUTPUT);
}

TEST(SyntaxTree, IfElseDeletesEveryStatementOfBothBlocksOnce) {
    g_live = 0;
    {
        auto* s = new IfElseStatement(new Counted(), Chain(3), Chain(2));
        // One for the condition, then two per chained statement, the statement and its expression:
        // 1 + 6 + 4 = 11.
        EXPECT_EQ(g_live, 1 + 3 * 2 + 2 * 2);
        EXPECT_EQ(CountStatementList(s->GetThen()), 3);
        delete s;
    }
    EXPECT_EQ(g_live, 0);
    auto* loop = new WhileDoStatement(new Counted(), Chain(4));
    delete loop;
    auto* f = new ForStatement("I", new Counted(), new Counted(), 1, Chain(2));
    delete f;
    EXPECT_EQ(g_live, 0);
}

TEST(SyntaxTree, CallArgumentsAreChainedAndOwned) {
    g_live = 0;
    auto* call = new FuncExpression("MA");
    auto* a = new Counted();
    auto* b = new Counted();
    call->AddArgument(a);
    call->AddArgument(b);
    EXPECT_EQ(call->GetArgumentCount(), 2u);
    EXPECT_EQ(a->GetNext(), b);
    delete call;
    EXPECT_EQ(g_live, 0);
    auto* decl = new DeclareStatement();
    decl->AddSize(new Counted());
    decl->AddInitialValue(new Counted());
    decl->AddName("B");
    delete decl;
    EXPECT_EQ(g_live, 0);
}
