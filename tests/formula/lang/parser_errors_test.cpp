// Every error text the parser can report, with its line and column. Texts that a
// statement's reread as an output always replaces ("invalid statement start",
// "assignment target", "assignment symbol", "duplicate output", "parameter as variable"
// in assignments) appear here through the error that stands in their place.
#include "FormulaTestUtil.h"
#include "formula/lang/FormulaTexts.h"

namespace {

// One formula with the full list of errors it must produce, in the order they are recorded.
struct ErrorCase {
    const char* formula;
    std::vector<CompileError> expected;
};

// Writes each error as "(line,column) text" on its own line, so one string comparison covers
// count, order, position and wording, and a failure prints both lists.
std::string Join(const std::vector<CompileError>& errors) {
    std::string out;
    for (const CompileError& e : errors)
        out += "(" + std::to_string(e.line) + "," + std::to_string(e.column) + ") " + Show(e.message) + "\n";
    return out;
}

// Takes the line first, as the expected lists are written, while CompileError stores the column
// first. The swap happens here and nowhere else in the table.
CompileError E(int line, int column, const std::string& message) { return CompileError{column, line, message}; }

}  // namespace

// A statement that cannot be finished often gives two errors: the cause, then kMsgBadEnd at the
// token where reading stopped. In "Y:X+1;" the unknown X is at column 3 and the bad end at the
// plus, column 4. Wrong arguments to a call are also reported twice, at the call and at the start
// of the output: "X:MA(CLOSE);" gives columns 3 and 1.
TEST(ParserErrors, EveryTextWithItsPosition) {
    // Held as std::string so that + appends the name; the other composed texts are wrapped for the
    // same reason.
    const std::string undefinedName = kMsgUndefinedName;
    // Expected errors stand in recording order, which is not always position order: in the
    // unclosed "SH600000$CLOSE" call, the missing parenthesis at column 21 comes before the
    // reference error at column 3.
    const ErrorCase cases[] = {
        {"", {E(1, 1, kMsgNoOutput)}},
        {"  // only a comment\n", {E(2, 1, kMsgNoOutput)}},
        {";X:C;", {E(1, 2, kMsgBadEnd)}},
        {"INPUT:N(5);N;", {E(1, 12, kMsgParamAsVariable), E(1, 12, kMsgBadEnd)}},
        {"INPUT:N(5);\r\nN:=1;", {E(2, 1, kMsgParamAsVariable), E(2, 1, kMsgBadEnd)}},
        {"IF THEN X:=1;", {E(1, 4, kMsgSyntaxError), E(1, 9, kMsgBadIfCondition)}},
        {"WHILE C DO X:=1;", {E(1, 7, kMsgWhileSingleValue)}},
        {"X:1;X:2;", {E(1, 6, kMsgSyntaxError), E(1, 7, kMsgBadEnd)}},
        {"X:*2;", {E(1, 3, kMsgSyntaxError), E(1, 4, kMsgBadEnd)}},
        {"FOR I 1 TO 3 DO X:=I;", {E(1, 7, kMsgSyntaxError)}},
        {"MA:=5;", {E(1, 3, kMsgReservedWord), E(1, 3, kMsgBadEnd)}},
        {"X:MA(C,5;", {E(1, 9, kMsgBadArguments)}},
        {"VARIABLE:A:=1;X:A[1];", {E(1, 17, kMsgScalarSubscript), E(1, 17, kMsgBadEnd)}},
        {"X[2]:=3;", {E(1, 1, kMsgNoSubscript)}},
        {"VARIABLE:B[3]:=0;X:B;", {E(1, 20, std::string(kMsgVariablePrefix) + "B" + kMsgIsArray), E(1, 20, kMsgBadEnd)}},
        {"Y:X+1;", {E(1, 3, undefinedName + "X"), E(1, 4, kMsgBadEnd)}},
        {"Y:FOO(1);", {E(1, 3, std::string(kMsgUndefinedFunction) + "FOO" + kMsgFullWidthBang), E(1, 6, kMsgBadEnd)}},
        {"VARIABLE:;", {E(1, 10, kMsgBadArrayDecl)}},
        {"VARIABLE:B[C]:=0;", {E(1, 12, kMsgBadArrayDecl), E(1, 14, kMsgBadEnd)}},
        {"VARIABLE:B[3];", {E(1, 14, kMsgBadArrayDecl), E(1, 14, kMsgBadEnd)}},
        {"INPUT:5;", {E(1, 7, kMsgBadArrayDecl), E(1, 7, kMsgBadEnd)}},
        {"VARIABLE:A:=1,A:=2;", {E(1, 15, kMsgVariableExists)}},
        {"VARIABLE:A;", {E(1, 11, kMsgBadVariableDecl), E(1, 11, kMsgBadEnd)}},
        {"VARIABLE:A:=C;", {E(1, 13, kMsgBadVariableDecl), E(1, 13, kMsgBadEnd)}},
        {"VARIABLE:A:=1 B:=2;", {E(1, 15, kMsgDeclSyntax), E(1, 15, kMsgBadEnd)}},
        {"INPUT:N(5) M(1);", {E(1, 12, kMsgDeclSyntax), E(1, 12, kMsgBadEnd)}},
        {"INPUT:N(5),N(6);", {E(1, 12, kMsgParamExists), E(1, 12, kMsgBadEnd)}},
        {"INPUT:N 5;", {E(1, 9, kMsgBadParamDecl), E(1, 9, kMsgBadEnd)}},
        {"INPUT:N(A);", {E(1, 9, kMsgBadParamDecl), E(1, 9, kMsgBadEnd)}},
        {"INPUT:N(5;6);", {E(1, 10, kMsgBadParamDecl), E(1, 10, kMsgBadEnd)}},
        {"X:C,THEN;", {E(1, 5, kMsgSyntaxError), E(1, 5, kMsgBadEnd)}},
        {"X:C,COLORXYZ;", {E(1, 5, kMsgBadColor)}},
        {"X:C,DOTLINE;", {E(1, 5, std::string(kMsgBadLineStyle) + "DOTLINE")}},
        {"X:\"SH600000$CLOSE\"(1;", {E(1, 21, kMsgBadRefArguments), E(1, 3, kMsgDollarArgs)}},
        {"X:\"$CLOSE\";", {E(1, 3, kMsgDollarRef)}},
        {"X:\"SH600000$PRICE\";", {E(1, 3, kMsgDollarField)}},
        {"X:\"SH600000$close\"(5);", {E(1, 3, kMsgDollarArgs)}},
        {"X:\"A.B.C\";", {E(1, 3, kMsgDotRef)}},
        {"X:\"KDJ#\";", {E(1, 3, kMsgHashRef)}},
        {"X:\"A.B#\";", {E(1, 3, kMsgHashRef)}},
        {"X:\"NOSUCH\";", {E(1, 3, kMsgNoIndicator)}},
        {"X:'A'+1;", {E(1, 1, kMsgBadOperandType)}},
        {"X:NOT('A');", {E(1, 1, kMsgBadOperandType)}},
        {"X:MA(CLOSE);", {E(1, 3, std::string("MA") + kMsgBadArgCount), E(1, 1, std::string("MA") + kMsgBadArgCount)}},
        {"X:MA('A',5);", {E(1, 3, std::string("MA") + kMsgBadArgType), E(1, 1, std::string("MA") + kMsgBadArgType)}},
        {"X:FINANCE(1,2);",
         {E(1, 3, std::string("FINANCE") + kMsgBadArgCount), E(1, 1, std::string("FINANCE") + kMsgBadArgCount)}},
        {"X:C#;", {E(1, 4, kMsgUnknownChar), E(1, 4, kMsgBadEnd)}},
    };
    for (const ErrorCase& c : cases) {
        // A fresh compile for each row, so no error or name carries over from the previous
        // formula.
        Compiled compiled(c.formula);
        // The whole list is compared, so an additional follow-up error fails the row just as a
        // missing one does. Changing how the parser recovers after an error therefore usually
        // means updating several rows.
        EXPECT_EQ(Join(compiled.errors), Join(c.expected)) << "formula: " << c.formula;
    }
}

// The parameter, A and X are all valid and come before the faulty Y, yet none of them may remain.
// The unit itself still exists after the failure and answers as if empty: counts of 0, no variable
// and a null first statement.
TEST(ParserErrors, FailedFormulaKeepsNothing) {
    Compiled c("INPUT:N(5);A:=1;X:A+N;Y:NOSUCH;");
    ASSERT_FALSE(c.Ok());
    EXPECT_EQ(c.unit->GetParameterCount(), 0);
    EXPECT_EQ(c.unit->GetOutputCount(), 0);
    EXPECT_FALSE(c.unit->HasVariable("A"));
    EXPECT_EQ(c.unit->GetFirstStatement(), nullptr);
}
