/*
 * Checks what successful compiles build and how the parser and semantic checks treat borderline
 * formulas. Most tests compile a text through Compiled and then inspect the unit: its chain of
 * statements, its outputs, parameters and variable registry. FirstExpression picks the first
 * expression out of that chain and Shape turns its tree into a string, so grouping can be compared
 * as text. The attribute record test drives a lexer and parser by hand, without Compiled.
 */
#include "FormulaTestUtil.h"
#include "formula/lang/ColorNames.h"
#include "formula/lang/FormulaTexts.h"
#include "formula/lang/Keywords.h"
#include "formula/lang/Parameter.h"

namespace {

// Skips leading declarations and returns the expression of the first output, bare expression or
// assignment. Returns null for an empty chain, a chain of declarations alone or another statement
// kind such as a loop. The casts are unchecked and rely on the kind test on the same line.
Expression* FirstExpression(CompileUnit* unit) {
    Statement* s = unit->GetFirstStatement();
    while (s && s->GetStatementKind() == STMT_DECLARE) s = s->GetNextStatement();
    if (!s) return nullptr;
    if (s->GetStatementKind() == STMT_OUTPUT) return static_cast<OutputStatement*>(s)->GetExpression();
    if (s->GetStatementKind() == STMT_EXPRESSION) return static_cast<ExpressionStatement*>(s)->GetExpression();
    if (s->GetStatementKind() == STMT_ASSIGN) return static_cast<AssignStatement*>(s)->GetValue();
    return nullptr;
}

// The tree of an expression in prefix form, operators by keyword id.
std::string Shape(Expression* e) {
    // Lets a missing operand show up as "null" in the compared string instead of crashing the
    // test.
    if (!e) return "null";
    switch (e->GetExpressionKind()) {
    case EXPR_OPER: {
        auto* op = static_cast<OperExpression*>(e);
        // An operator without a left operand prints only its right one: NOT(C) becomes "(44 C)",
        // while -C becomes "(31 0 C)" because the parser builds it as a subtraction from 0.
        return "(" + std::to_string(op->GetOperator()) + " " + (op->GetLeft() ? Shape(op->GetLeft()) + " " : "") +
               Shape(op->GetRight()) + ")";
    }
    case EXPR_INDICATOR: return static_cast<IndicatorExpression*>(e)->GetName();
    case EXPR_FUNC: return static_cast<FuncExpression*>(e)->GetName();
    case EXPR_CONST: {
        auto* c = static_cast<ConstExpression*>(e);
        // Type 18 is text and is printed in quotes. Numbers are cut to whole ones, so constants
        // such as 2.5 and 2 would look the same here.
        return c->GetValueType() == 18 ? "'" + c->GetText() + "'" : std::to_string(int(c->GetValue()));
    }
    // Other kinds, quoted references among them, print as "?", so Shape cannot tell them apart.
    default: return "?";
    }
}

}  // namespace

// The codes follow from the operands: plain numbers give 17, quoted texts 18, and a series such as
// CLOSE makes the result 19, as in "CLOSE+1". A comparison of series is 19 too, while "1=1 AND 2"
// stays 17.
TEST(SemanticChecks, ValueTypesOfExpressions) {
    struct Case {
        const char* formula;
        int32_t type;
    } cases[] = {
        {"X:CLOSE+1;", 19}, {"X:1+2;", 17},         {"X:'A'+'B';", 18}, {"X:NOT(CLOSE);", 19},
        {"X:MA(C,5);", 19}, {"X:-1;", 17},          {"X:C>O;", 19},     {"X:\"SH600000$CLOSE\";", 19},
        {"X:1=1 AND 2;", 17},
    };
    for (const Case& c : cases) {
        Compiled compiled(c.formula);
        ASSERT_TRUE(compiled.Ok()) << c.formula << "\n" << compiled.ErrorList();
        // The type is kept in two places, under the output's name in the unit and on the
        // expression node, and both are checked.
        EXPECT_EQ(compiled.unit->GetVariableType("X"), c.type) << c.formula;
        // NOT hands its operand's type on but keeps its own node unset.
        int32_t nodeType = std::string(c.formula) == "X:NOT(CLOSE);" ? 23 : c.type;
        EXPECT_EQ(FirstExpression(compiled.unit)->GetValueType(), nodeType) << c.formula;
    }
}

TEST(SemanticChecks, DrawingCallChecksCountOnly) {
    Compiled ok("DRAWTEXT(C>O,L,'x');");
    EXPECT_TRUE(ok.Ok()) << ok.ErrorList();
    // A drawing call is counted as an element and not as an output line.
    EXPECT_EQ(ok.unit->GetElementCount(), 1);
    EXPECT_EQ(ok.unit->GetOutputCount(), 0);
    Compiled extra("DRAWTEXT(C>O,L,'x',1);");
    ASSERT_FALSE(extra.Ok());
    EXPECT_EQ(extra.errors[0].message, std::string("DRAWTEXT") + kMsgBadArgCount);
    // FINANCE accepts one or three arguments; the call with two is among the expected errors of
    // the ParserErrors table.
    Compiled finance("X:FINANCE(1);Y:FINANCE(1,2,3);");
    EXPECT_TRUE(finance.Ok()) << finance.ErrorList();
}

TEST(SemanticChecks, UnknownCharacterIsReportedWhereItStands) {
    Compiled c("X:C\n  #;");
    ASSERT_FALSE(c.Ok());
    EXPECT_EQ(c.errors[0].message, kMsgUnknownChar);
    // The position is that of the # itself, after two spaces on the second line, and not the start
    // of the statement.
    EXPECT_EQ(c.errors[0].line, 2);
    EXPECT_EQ(c.errors[0].column, 3);
}

// A line that is neither an assignment nor a named output is read again as an unnamed output,
// which is how a bare "MA(C,5);" compiles. IF has two readings: with a parenthesis and commas it
// is the built-in function, with THEN it is a statement.
TEST(Parser, StatementsReadAgainAsOutputs) {
    Compiled call("MA(C,5);");
    EXPECT_TRUE(call.Ok()) << call.ErrorList();
    ASSERT_EQ(call.unit->GetOutputCount(), 1);
    Compiled builtinIf("IF(C>O,1,0);");
    ASSERT_TRUE(builtinIf.Ok()) << builtinIf.ErrorList();
    EXPECT_EQ(Shape(FirstExpression(builtinIf.unit)), "IF");
    Compiled ifStatement("X:=0; IF C>O THEN X:=1; Y:X;");
    ASSERT_TRUE(ifStatement.Ok()) << ifStatement.ErrorList();
    // The first statement is X:=0, so the IF is its successor.
    EXPECT_EQ(ifStatement.unit->GetFirstStatement()->GetNextStatement()->GetStatementKind(), STMT_IF_ELSE);
}

// The expected strings hold the keyword ids: 39 AND, 40 OR, 44 NOT, 24 =, 25 >, and 30 to 33 for +
// - * /. Renumbering the keywords breaks them although the grouping is unchanged. Comparisons bind
// tighter than AND, multiplication tighter than addition, and + and - group from the left. A
// leading plus leaves no node.
TEST(Parser, AndOrBindToEverythingOnTheirRight) {
    struct Case {
        const char* formula;
        const char* shape;
    } cases[] = {
        // Stored formulas depend on this grouping: A AND B OR C is A AND (B OR C).
        {"X:=1 AND 0 OR 1;", "(39 1 (40 0 1))"},
        {"X:=1 OR 0 AND 1;", "(40 1 (39 0 1))"},
        {"X:=C=1 AND O>2;", "(39 (24 C 1) (25 O 2))"},
        {"X:=NOT(C) AND O;", "(39 (44 C) O)"},
        {"X:=1+2*3-4/2;", "(31 (30 1 (32 2 3)) (33 4 2))"},
        {"X:=-C;", "(31 0 C)"},
        {"X:=+C;", "C"},
        {"X:=(1+2)*3;", "(32 (30 1 2) 3)"},
    };
    for (const Case& c : cases) {
        Compiled compiled(c.formula);
        ASSERT_TRUE(compiled.Ok()) << c.formula << "\n" << compiled.ErrorList();
        EXPECT_EQ(Shape(FirstExpression(compiled.unit)), c.shape) << c.formula;
    }
}

// Outputs without a name report an empty one but still need separate keys in the registry, or the
// second would take the place of the first. Their numbers start at 1.
TEST(Parser, UnnamedOutputsHaveDistinctKeysAndNoName) {
    Compiled c("C;O;");
    ASSERT_TRUE(c.Ok()) << c.ErrorList();
    ASSERT_EQ(c.unit->GetOutputCount(), 2);
    EXPECT_EQ(c.unit->GetOutput(0)->GetName(), "");
    EXPECT_EQ(c.unit->GetOutput(1)->GetName(), "");
    auto* first = static_cast<ExpressionStatement*>(c.unit->GetFirstStatement());
    EXPECT_EQ(first->GetNumber(), 1);
    // Falls back to 0 when there is no second statement, so the check fails with a message instead
    // of following a null pointer.
    EXPECT_EQ(first->GetNextStatement() ? static_cast<ExpressionStatement*>(first->GetNextStatement())->GetNumber() : 0,
              2);
    // Both lines are owned by the unit under keys of their own.
    int registered = 0;
    // Entries are matched by pointer, so the test does not depend on how the keys are spelled.
    for (const auto& [key, value] : *c.unit->GetVariables())
        if (value == c.unit->GetOutput(0) || value == c.unit->GetOutput(1)) ++registered;
    EXPECT_EQ(registered, 2);
}

// Keys must follow from the formula alone. A key built from an address, a random value or a
// counter kept between compiles could differ in the second run. The 25 lines differ only in the
// constant added, and a count of 25 shows that no two keys collide.
TEST(Parser, UnnamedOutputKeysAreTheSameOnEveryCompile) {
    auto keys = [](const std::string& formula) {
        Compiled c(formula);
        std::vector<std::string> names;
        for (const auto& [key, value] : *c.unit->GetVariables()) names.push_back(key);
        return names;
    };
    std::string formula;
    for (int i = 0; i < 25; ++i) formula += "C+" + std::to_string(i) + ";";
    std::vector<std::string> first = keys(formula);
    EXPECT_EQ(first.size(), 25u);
    EXPECT_EQ(keys(formula), first);
}

TEST(Parser, InputParameters) {
    // With a single value, that value is the default and the step becomes 1. Indices count from 1,
    // not 0.
    Compiled one("INPUT:N(5);X:C*N;");
    ASSERT_TRUE(one.Ok()) << one.ErrorList();
    auto params = one.unit->GetParameters();
    ASSERT_EQ(params->size(), 1u);
    Parameter* n = (*params)[0];
    EXPECT_EQ(n->GetName(), "N");
    EXPECT_EQ(n->GetDefault(), 5.0f);
    EXPECT_EQ(n->GetStep(), 1.0f);
    EXPECT_EQ(n->GetIndex(), 1);
    EXPECT_EQ(n->GetKind(), PZ_KIND_PARAMETER);

    // The values stand for default, minimum, maximum and step in that order; the step may be left
    // out and negative numbers are accepted.
    Compiled four("INPUT:N(5,1,300,2),M(-3,-10,10);X:N+M;");
    ASSERT_TRUE(four.Ok()) << four.ErrorList();
    params = four.unit->GetParameters();
    ASSERT_EQ(params->size(), 2u);
    EXPECT_EQ((*params)[0]->GetMin(), 1.0f);
    EXPECT_EQ((*params)[0]->GetMax(), 300.0f);
    EXPECT_EQ((*params)[0]->GetStep(), 2.0f);
    EXPECT_EQ((*params)[1]->GetDefault(), -3.0f);
    EXPECT_EQ((*params)[1]->GetMin(), -10.0f);
    EXPECT_EQ((*params)[1]->GetIndex(), 2);
}

// Scalars are evaluated during the compile: A and S have their values in the registry at once.
// Only the array needs work at run time, so the declaration statement lists B alone, with its size
// and initial value as expressions.
TEST(Parser, VariableDeclarations) {
    Compiled c("VARIABLE:A:=-3,S:='x',B[10]:=0;X:A;");
    ASSERT_TRUE(c.Ok()) << c.ErrorList();
    EXPECT_EQ(c.unit->GetVariableType("A"), 17);
    EXPECT_EQ(c.unit->GetVariable("A")->ToNumber(), -3.0f);
    EXPECT_EQ(c.unit->GetVariableType("S"), 18);
    EXPECT_EQ(c.unit->GetVariable("S")->GetString(), "x");
    EXPECT_EQ(c.unit->GetVariableType("B"), 21);
    auto* decl = static_cast<DeclareStatement*>(c.unit->GetFirstStatement());
    ASSERT_EQ(decl->GetStatementKind(), STMT_DECLARE);
    ASSERT_EQ(decl->GetNames()->size(), 1u);
    EXPECT_EQ((*decl->GetNames())[0], "B");
    EXPECT_EQ(Shape((*decl->GetSizes())[0]), "10");
    EXPECT_EQ(Shape((*decl->GetInitialValues())[0]), "0");
}

TEST(Parser, LoopsAndBlocks) {
    Compiled c("VARIABLE:S:=0;FOR I:=1 TO 10 DO BEGIN S:=S+I; IF S>20 THEN BREAK; END; X:S;");
    ASSERT_TRUE(c.Ok()) << c.ErrorList();
    // A VARIABLE line takes a place in the chain even when it declares only scalars, so the loop
    // is the second statement.
    Statement* loop = c.unit->GetFirstStatement()->GetNextStatement();
    ASSERT_EQ(loop->GetStatementKind(), STMT_FOR);
    auto* f = static_cast<ForStatement*>(loop);
    EXPECT_EQ(f->IsAscending(), 1);
    EXPECT_EQ(f->GetVariable(), "I");
    // The body holds the assignment and the IF. BREAK belongs to the IF and is not counted.
    EXPECT_EQ(CountStatementList(f->GetBody()), 2);
    // The loop variable can be set with = as well as :=, and DOWNTO clears the ascending flag.
    Compiled down("VARIABLE:S:=0;FOR I=10 DOWNTO 1 DO S:=S+I; X:S;");
    ASSERT_TRUE(down.Ok()) << down.ErrorList();
    EXPECT_EQ(static_cast<ForStatement*>(down.unit->GetFirstStatement()->GetNextStatement())->IsAscending(), 0);
    Compiled loopWhile("VARIABLE:K:=0;WHILE K<5 DO K:=K+1;X:K;");
    EXPECT_TRUE(loopWhile.Ok()) << loopWhile.ErrorList();
}

// The first error is the general one at BEGIN, not the undefined name inside the block, so users
// see where the block starts and not the actual cause.
TEST(Parser, ErrorInsideBlockBecomesSyntaxErrorAtBegin) {
    Compiled c("X:=1;\nBEGIN Y:=NOSUCH; END;");
    ASSERT_FALSE(c.Ok());
    EXPECT_EQ(c.errors[0].message, kMsgSyntaxError);
    EXPECT_EQ(c.errors[0].line, 2);
    EXPECT_EQ(c.errors[0].column, 1);
}

// A missing closing parenthesis or final semicolon is accepted and the formula compiles. Making
// either an error would reject texts that work now.
TEST(Parser, MissingClosersRecordNothingByThemselves) {
    Compiled paren("X:(1+2;");
    EXPECT_TRUE(paren.Ok()) << paren.ErrorList();
    Compiled semicolon("X:1");
    EXPECT_TRUE(semicolon.Ok()) << semicolon.ErrorList();
}

TEST(Parser, NamedOutputReplacesVariableAndCollectsNames) {
    Compiled c("A:=C; A:C+1; B:MA(A,5)+EMA(C,3);");
    ASSERT_TRUE(c.Ok()) << c.ErrorList();
    // A is first an assigned variable and then a named output; the registry must show the later
    // role.
    EXPECT_EQ(c.unit->GetVariableKind("A"), PZ_KIND_OUTPUT);
    EXPECT_EQ(c.unit->GetOutputCount(), 2);
    std::set<std::string> called;
    c.parser->GetCalledFunctions(called);
    // Data names such as C count as called functions because the lexer treats built-ins alike. A
    // is absent since it is the formula's own name.
    EXPECT_EQ(called, (std::set<std::string>{"C", "EMA", "MA"}));
}

// With no attribute the values are kColorNone, style 1, precision 3 and thickness 1. Out-of-range
// numbers are handled by word: LINETHICK9 falls back to 1 while PRECISION8 is held at 7. A word
// without its number gives 0. Case is ignored and an empty entry between commas is skipped. Red is
// 0x0000FF, so it sits in the low byte of a color.
TEST(OutputAttributes, WordsAndRanges) {
    struct Case {
        const char* attrs;
        uint32_t color;
        int32_t style, precision, thick;
    } cases[] = {
        {",COLORRED,LINETHICK3", 0x0000FF, 1, 3, 3},
        {",LINETHICK9", kColorNone, 1, 3, 1},
        {",LINETHICK", kColorNone, 1, 3, 0},
        {",PRECISION", kColorNone, 1, 0, 1},
        {",PRECISION8", kColorNone, 1, 7, 1},
        {",,COLORRED", 0x0000FF, 1, 3, 1},
        {",colorstick", kColorNone, 3, 3, 1},
        {",COLOR00FF00,POINTDOT,PRECISION2", 0x00FF00, 9, 2, 1},
        {",\xB3\xA4\xD0\xE9\xCF\xDF", kColorNone, 5, 3, 1},
    };
    for (const Case& c : cases) {
        std::string formula = std::string("X:C") + c.attrs + ";";
        Compiled compiled(formula);
        ASSERT_TRUE(compiled.Ok()) << formula << "\n" << compiled.ErrorList();
        OutputLine* line = compiled.unit->GetOutput(0);
        EXPECT_EQ(line->GetColor(), c.color) << formula;
        EXPECT_EQ(line->GetStyle(), c.style) << formula;
        EXPECT_EQ(line->GetPrecision(), c.precision) << formula;
        EXPECT_EQ(line->GetThick(), c.thick) << formula;
    }
}

// Member pointers let one table check different fields. Here too limits differ by word: PXUP200
// and ALIGN9 drop to 0, while SHIFT300 is held at 255. PXDN stores its distance as a negative
// number.
TEST(OutputAttributes, RecordFields) {
    struct Case {
        const char* words;
        int32_t OutputAttributes::*field;
        int32_t value;
    } cases[] = {
        {"PXDN10", &OutputAttributes::pixelOffset, -10}, {"PXUP200", &OutputAttributes::pixelOffset, 0},
        {"PXUP5", &OutputAttributes::pixelOffset, 5},    {"SHIFT300", &OutputAttributes::shift, 255},
        {"SHIFT", &OutputAttributes::shift, 0},          {"ALIGN3", &OutputAttributes::align, 3},
        {"ALIGN9", &OutputAttributes::align, 0},         {"TFILTER", &OutputAttributes::timeFilter, 1},
        {"NOAXIS", &OutputAttributes::noAxis, 1},
    };
    for (const Case& c : cases) {
        Lexer lexer(ReaderPtr(new CBufferReader(std::string(c.words) + ";")));
        Parser parser(&lexer);
        // Tokens must exist before ParseAttributes runs, but not yet when the parser is
        // constructed.
        lexer.Tokenize();
        OutputAttributes attrs;
        EXPECT_TRUE(parser.ParseAttributes(attrs)) << c.words;
        EXPECT_EQ(attrs.*c.field, c.value) << c.words;
        EXPECT_TRUE(parser.GetErrors().empty()) << c.words;
    }
}

// The reference keeps its source spelling, including lower case, a doubled $ and spaces around it.
// The field name is still checked while compiling, whatever its case.
TEST(QuotedReferences, FormsWithoutCatalogue) {
    struct Case {
        const char* formula;
        int32_t kind;
        const char* text;
    } cases[] = {
        {"X:\"SH600000$close\";", REF_GOODS_DATA, "SH600000$close"},
        {"X:\"SH600000$$CLOSE\";", REF_GOODS_DATA, "SH600000$$CLOSE"},
        {"X:\"sz000001 $ Vol\";", REF_GOODS_DATA, "sz000001 $ Vol"},
    };
    for (const Case& c : cases) {
        Compiled compiled(c.formula);
        ASSERT_TRUE(compiled.Ok()) << c.formula << "\n" << compiled.ErrorList();
        auto* ref = static_cast<InvokeStringExpression*>(FirstExpression(compiled.unit));
        ASSERT_EQ(ref->GetExpressionKind(), EXPR_INVOKE_STRING);
        EXPECT_EQ(ref->GetReferenceKind(), c.kind) << c.formula;
        EXPECT_EQ(ref->GetText(), c.text) << c.formula;
    }
}

// Each input stretches a different route to deep recursion: parentheses, a long sum, NOT calls,
// minus signs and nested IFs. The sum has no nesting in its text, but + groups from the left, so
// 20000 terms would make a tree about 20000 levels deep that a recursive walk could not survive.
// The depth has to be limited in each of these places.
TEST(Parser, DeepNestingIsASyntaxErrorNotACrash) {
    std::string deep = "X:" + std::string(5000, '(') + "1" + std::string(5000, ')') + ";";
    Compiled parens(deep);
    ASSERT_FALSE(parens.Ok());
    EXPECT_EQ(parens.errors[0].message, kMsgSyntaxError);
    std::string chain = "X:1";
    for (int i = 0; i < 20000; ++i) chain += "+1";
    Compiled sum(chain + ";");
    ASSERT_FALSE(sum.Ok());
    std::string nots = "X:";
    for (int i = 0; i < 5000; ++i) nots += "NOT(";
    Compiled negations(nots + "1" + std::string(5000, ')') + ";");
    EXPECT_FALSE(negations.Ok());
    Compiled minus("X:" + std::string(20000, '-') + "1;");
    EXPECT_FALSE(minus.Ok());
    std::string ifs;
    for (int i = 0; i < 3000; ++i) ifs += "IF C>O THEN ";
    Compiled nested(ifs + "X:=1;");
    EXPECT_FALSE(nested.Ok());
    // Reasonable nesting still compiles.
    Compiled fine("X:" + std::string(100, '(') + "1" + std::string(100, ')') + ";");
    // 100 levels of parentheses must pass and 5000 must fail, so a limit may only move between
    // those bounds.
    EXPECT_TRUE(fine.Ok()) << fine.ErrorList();
}
