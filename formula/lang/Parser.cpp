/*
 * Builds a statement chain from the lexer's tokens by recursive descent and records variables,
 * parameters, outputs and painting elements in a CompileUnit. Parse starts it, ParseStatementList
 * links what ParseStatement returns, and expressions descend from ParseExpression through one
 * method per operator level to ParsePrimary. CheckExpression works out value types from the
 * operands up. A statement that fails while retry_ is set is read once more as an unnamed output.
 * Errors gather in errors_ with their position, and a list stops after the first failing
 * statement. The parser owns the unit until TakeCompileUnit hands it out.
 */
#include "formula/lang/Parser.h"

#include <cstdlib>

#include "formula/lang/ColorNames.h"
#include "formula/lang/DateSeries.h"
#include "formula/lang/FormulaTexts.h"
#include "formula/lang/Indicator.h"
#include "formula/lang/Keywords.h"
#include "formula/lang/Parameter.h"
#include "formula/runtime/BuiltinRegistry.h"
#include "formula/runtime/CompileUnit.h"
#include "formula/runtime/FormulaRegistry.h"

namespace {

// Restores the nesting counter on every way out of a scope, optionally counting one level.
struct DepthGuard {
    // A step of 1 counts a recursive level at once; with 0 the guard only remembers the counter,
    // so the operator loops can raise depth_ per operator and have it all undone on return.
    DepthGuard(int& depth, int step) : depth_(depth), saved_(depth) { depth_ += step; }
    ~DepthGuard() { depth_ = saved_; }
    int& depth_;
    int saved_;
};

// 17 is the type given to number constants, 19 the one given to references in double quotes; an
// operation mixing the two yields 19.
bool IsSeriesOrNumber(int32_t t) { return t == 17 || t == 19; }

const char* const kPeriodNames[] = {"MIN1", "MIN5", "MIN15", "MIN30", "MIN60", "DAY", "WEEK", "MONTH", "YEAR"};

bool IsPeriodName(const std::string& text) {
    for (const char* p : kPeriodNames)
        if (text == p) return true;
    return false;
}

// Splits at every occurrence of the character, keeping trimmed non-empty pieces.
std::vector<std::string> SplitTrimmed(const std::string& text, char c) {
    CAutoPtr2<std::vector<std::string>> raw(new std::vector<std::string>());
    SplitAny(text, std::string(1, c), raw);
    std::vector<std::string> pieces;
    for (std::string piece : *raw)
        if (!TrimSpaces(piece).empty()) pieces.push_back(piece);
    return pieces;
}

// An output of another indicator: the unit must hold a value of that name of kind 19.
bool HasOutput(ICompileUnit* unit, const std::string& output) {
    return unit && unit->HasVariable(output) && unit->GetVariableKind(output) == PZ_KIND_OUTPUT;
}

}  // namespace

// ---- AbstractParser: matching and semantic checks ----

AbstractParser::AbstractParser(ILexer* lexer) : lexer_(lexer), unit_(new CompileUnit()) {}

AbstractParser::~AbstractParser() { delete unit_; }

void AbstractParser::AddError(int32_t column, int32_t line, std::string message) {
    errors_.push_back(CompileError{column, line, std::move(message)});
}

void AbstractParser::AddError(const TokenPtr& at, std::string message) {
    AddError(at->GetColumn(), at->GetLine(), std::move(message));
}

// Consumes the current token only if it has the wanted kind. A different kind is left in place
// without an error, so a caller that must have the token checks Kind() itself; only TK_UNKNOWN is
// reported here.
void AbstractParser::Match(int32_t kind) {
    TokenPtr t = lexer_->Current();
    if (t->GetKind() == TK_UNKNOWN) {
        AddError(t, kMsgUnknownChar);
        return;
    }
    if (t->GetKind() == kind) lexer_->Next();
}

// Returns the value type of a tree: 17 for a number constant, 18 for quoted text, 23 for no usable
// value, which is also the answer for null. Children come before their parent, so a bad operand is
// found at the innermost operator. Line and column stand in the opposite order to AddError, which
// takes the column first.
int32_t AbstractParser::CheckExpression(Expression* e, int32_t line, int32_t column) {
    if (!e) return 23;
    switch (e->GetExpressionKind()) {
    case EXPR_CONST:
    case EXPR_INDICATOR:
    case EXPR_PARAM:
    case EXPR_VAR:
        return e->GetValueType();
    case EXPR_INVOKE_STRING:
        return 19;
    case EXPR_OPER: {
        auto* op = static_cast<OperExpression*>(e);
        int32_t r = CheckExpression(op->GetRight(), line, column);
        // NOT has only a right operand; the left one is null and would give 23.
        if (op->GetOperator() == KW_NOT) {
            if (!IsSeriesOrNumber(r)) AddError(column, line, kMsgBadOperandType);
            return r;
        }
        int32_t l = CheckExpression(op->GetLeft(), line, column);
        int32_t result = 23;
        // A single value mixed with a series widens to 19, while text combines only with text. For
        // 18 with 17 no case fits and the result stays 23.
        if (l == 17 && r == 17) result = 17;
        else if (IsSeriesOrNumber(l) && IsSeriesOrNumber(r)) result = 19;
        else if (l == 18 && r == 18) result = 18;
        op->SetValueType(result);
        if (result == 23) {
            AddError(column, line, kMsgBadOperandType);
            // The error is recorded, so the left type is passed up and an enclosing operator can
            // go on checking with it.
            return l;
        }
        return result;
    }
    case EXPR_FUNC: {
        auto* call = static_cast<FuncExpression*>(e);
        std::vector<int32_t> types;
        if (const ExpressionList& args = call->GetArguments()) {
            for (Expression* arg : *args) {
                int32_t t = CheckExpression(arg, line, column);
                arg->SetValueType(t);
                types.push_back(t);
            }
        }
        FunctionRef function = FindBuiltinFunction(call->GetName());
        if (!function) {
            AddError(column, line, std::string(kMsgUndefinedFunction) + call->GetName() + kMsgFullWidthBang);
            return 23;
        }
        int32_t n = int32_t(types.size());
        int32_t kind = function->GetKind();
        // A drawing call has no value: even a correct one returns 23, which fits no operator, so
        // it cannot serve as an operand. Only its argument count is compared; the types are not
        // passed to Check.
        if (kind == BK_DRAWING) {
            call->SetValueType(23);
            if (n != function->GetArgCount()) AddError(column, line, call->GetName() + kMsgBadArgCount);
            return 23;
        }
        // These take one or three arguments, whatever GetArgCount says; with the kinds handled
        // below the count has to match exactly.
        if (kind == BK_FINANCE) {
            if (n != 1 && n != 3) {
                AddError(column, line, call->GetName() + kMsgBadArgCount);
                return 23;
            }
        } else if (n != function->GetArgCount()) {
            AddError(column, line, call->GetName() + kMsgBadArgCount);
            return 23;
        }
        CheckInfoHolder info = function->Check(types);
        if (!info || info->error != 0) {
            AddError(column, line, call->GetName() + kMsgBadArgType);
            return 23;
        }
        call->SetValueType(info->resultType);
        return info->resultType;
    }
    default:
        return 23;
    }
}

// ---- Parser: statements ----

CompileUnit* Parser::TakeCompileUnit() {
    CompileUnit* unit = unit_;
    unit_ = nullptr;
    return unit;
}

void Parser::Parse() {
    lexer_->Tokenize();
    if (Kind() == TK_END) {
        AddError(lexer_->Current(), kMsgNoOutput);
        return;
    }
    Statement* first = ParseStatementList();
    // The list also stops at an END without BEGIN or after an error, so anything but the end token
    // here means unread text.
    if (Kind() != TK_END) AddError(lexer_->Current(), kMsgBadEnd);
    if (unit_) {
        // The chain goes to the unit before the error test; with errors Clear is then called on
        // the unit, and the formula bytes are released only after a parse without errors.
        unit_->SetFirstStatement(first);
        if (!errors_.empty()) unit_->Clear();
        else lexer_->ReleaseInput();
    } else {
        DeleteStatementList(first);
    }
}

bool Parser::TooDeep() {
    // A depth of exactly kMaxNesting is still allowed. The limit bounds the recursion here and in
    // walks over the finished tree, such as CheckExpression.
    if (depth_ <= kMaxNesting) return false;
    TokenPtr t = lexer_->Current();
    AddError(t, kMsgSyntaxError);
    return true;
}

Statement* Parser::ParseStatementList() {
    size_t errorsBefore = errors_.size();
    Statement* first = ParseStatement();
    if (!first) return nullptr;
    // A BEGIN block comes back as a whole chain, so the tail has to be found first; linking at its
    // head would cut off the rest of the block.
    Statement* last = first;
    while (last->GetNextStatement()) last = last->GetNextStatement();
    // END is left for the caller that opened the block. A null result without a new error, as from
    // a stray semicolon, is skipped.
    while (Kind() != TK_END && Kind() != KW_END && errors_.size() == errorsBefore) {
        Statement* s = ParseStatement();
        if (!s) continue;
        last->SetNext(s);
        last = s;
        while (last->GetNextStatement()) last = last->GetNextStatement();
    }
    return first;
}

Statement* Parser::ParseStatement() {
    DepthGuard guard(depth_, 1);
    if (TooDeep()) {
        lexer_->Next();
        return nullptr;
    }
    // Everything needed for a second reading is kept: the token index, the error count and the
    // retry state of the enclosing statement, since nested statements share retry_.
    int32_t index = lexer_->GetIndex();
    int32_t savedRetry = retry_;
    size_t errorsBefore = errors_.size();
    retry_ = 1;
    TokenPtr start = lexer_->Current();
    Statement* result = ParseStatementBody(start);
    // Example: "MA(C,5);" with MA a built-in function makes the body add an error while retry_ is
    // still 1. The error is cut off, the cursor goes back to MA and ParseUnnamedOutput reads the
    // expression. With retry_ at 0 the statement has shown its kind, and its own errors stay.
    if (errors_.size() > errorsBefore && retry_ != 0) {
        // The statement's own errors are dropped and it is read again as an output.
        errors_.resize(errorsBefore);
        lexer_->SetIndex(index);
        DeleteStatementList(result);
        result = ParseUnnamedOutput();
    }
    retry_ = savedRetry;
    return result;
}

Statement* Parser::ParseStatementBody(const TokenPtr& start) {
    switch (start->GetKind()) {
    case KW_IF:
        return ParseIf();
    case KW_WHILE:
        // No expression can start with WHILE, FOR, VARIABLE or INPUT, so a second reading as an
        // output would only replace a precise error by a vague one.
        retry_ = 0;
        return ParseWhile();
    case KW_FOR:
        retry_ = 0;
        return ParseFor();
    case KW_VARIABLE:
        retry_ = 0;
        return ParseVariable();
    case KW_INPUT:
        retry_ = 0;
        return ParseInput();
    case KW_BREAK: {
        auto* s = new BreakStatement(start);
        Match(KW_BREAK);
        Match(KW_SEMICOLON);
        return s;
    }
    case KW_BEGIN: {
        // A block has no node of its own; the chain of its statements is returned, and the
        // semicolon after END is optional.
        Match(KW_BEGIN);
        Statement* list = ParseStatementList();
        Match(KW_END);
        if (Kind() == KW_SEMICOLON) Match(KW_SEMICOLON);
        return list;
    }
    case KW_END:
        Match(KW_END);
        return nullptr;
    case KW_SEMICOLON:
        Match(KW_SEMICOLON);
        return nullptr;
    case TK_IDENTIFIER:
        return ParseIdentifierStatement();
    default:
        // For a statement that starts with a function, number or parenthesis this error is only
        // the signal for the second reading in ParseStatement.
        AddError(start, kMsgBadStatementStart);
        lexer_->Next();
        return nullptr;
    }
}

Statement* Parser::ParseIdentifierStatement() {
    TokenPtr name = lexer_->Current();
    const std::string& text = name->Text();
    // Refused whatever follows, and without a second reading, which could accept the parameter as
    // an expression and lose this message.
    if (unit_->HasVariable(text) && unit_->GetVariableKind(text) == PZ_KIND_PARAMETER) {
        AddError(name, kMsgParamAsVariable);
        retry_ = 0;
        return nullptr;
    }
    int32_t next = NextKind();
    int32_t type = unit_->GetVariableType(text);
    bool known = unit_->HasVariable(text);
    if ((known && (type == PZ_STRING_SERIES || type == PZ_ARRAY)) || next == KW_ASSIGN || next == KW_LBRACKET)
        return ParseAssignment();
    if (next == KW_COLON) return ParseNamedOutput();
    // "X+1;" with a known X ends here; the error makes ParseStatement read it as an unnamed
    // output.
    AddError(name, kMsgBadStatementStart);
    return nullptr;
}

// Takes over the value in every case: it goes to the unit, or is deleted when the name is empty or
// taken. Callers must not touch the pointer afterwards.
void Parser::Register(const std::string& name, CPZVariant* value) {
    if (!value) return;
    if (name.empty() || unit_->HasVariable(name)) {
        delete value;
        return;
    }
    unit_->SetVariable(name, value);
}

Statement* Parser::ParseAssignment() {
    TokenPtr name = lexer_->Current();
    const std::string text = name->Text();
    // The first assignment declares the name. It must be known before ParseIdentifierReference,
    // which rejects unknown names.
    if (!unit_->HasVariable(text)) {
        auto* variable = new CPZVariant();
        variable->SetName(text);
        variable->SetKind(PZ_KIND_VARIABLE);
        Register(text, variable);
    } else if (unit_->GetVariableKind(text) == PZ_KIND_PARAMETER) {
        AddError(name, kMsgParamNotVariable);
        return nullptr;
    }
    Expression* target = ParseIdentifierReference();
    if (!target) {
        AddError(lexer_->Current(), kMsgBadAssignTarget);
        return nullptr;
    }
    if (Kind() != KW_COLON && Kind() != KW_ASSIGN) {
        AddError(lexer_->Current(), kMsgBadAssignSymbol);
        delete target;
        return nullptr;
    }
    // Past the assignment sign the statement can be nothing else, so its errors are final from
    // here on.
    retry_ = 0;
    lexer_->Next();
    Expression* value = ParseExpression();
    int32_t type = CheckExpression(value, name->GetLine(), name->GetColumn());
    target->SetValueType(type);
    // ParseIdentifierReference returns nothing but an IndicatorExpression or null, which makes the
    // cast valid. Only a whole assignment sets the variable's type; "X[3]:=1" stores one element
    // and leaves the type of X as it was.
    if (!static_cast<IndicatorExpression*>(target)->GetIndex()) {
        if (CPZVariant* variable = unit_->GetVariable(text)) variable->SetType(type);
    }
    auto* statement = new AssignStatement(target, value);
    OutputAttributes attrs;
    if (Kind() == KW_COMMA) {
        Match(KW_COMMA);
        ParseAttributes(attrs);
    }
    if (IsDrawingCall(value)) {
        if (IPaintingElement* element = MakeElement(value, attrs)) {
            // The count is read after adding, so numbers start at 1 for the first element.
            unit_->AddElement(element);
            statement->SetElementNumber(unit_->GetElementCount());
        }
    }
    Match(KW_SEMICOLON);
    return statement;
}

Statement* Parser::ParseNamedOutput() {
    TokenPtr name = lexer_->Current();
    const std::string text = name->Text();
    if (unit_->HasVariable(text)) {
        int32_t kind = unit_->GetVariableKind(text);
        if (kind == PZ_KIND_PARAMETER) {
            AddError(name, kMsgParamNotVariable);
            return nullptr;
        }
        if (kind == PZ_KIND_OUTPUT) {
            AddError(name, kMsgDuplicateOutput);
            return nullptr;
        }
        // A variable of that name becomes the output.
        unit_->DeleteVariable(text);
    }
    // The line enters the unit only after its expression is parsed, so an output that names itself
    // gets an undefined-name error.
    auto* line = new OutputLine();
    line->SetName(text);
    auto* statement = new OutputStatement(text, nullptr);
    Match(TK_IDENTIFIER);
    if (Kind() == KW_COLON) retry_ = 0;
    Match(KW_COLON);
    Expression* expr = ParseExpression();
    statement->SetExpression(expr);
    OutputAttributes attrs;
    bool attributed = false;
    if (Kind() == KW_COMMA) {
        Match(KW_COMMA);
        attributed = ParseAttributes(attrs);
    }
    if (attributed) {
        line->SetColor(attrs.color);
        line->SetStyle(attrs.style);
        line->SetPrecision(attrs.precision);
        line->SetThick(attrs.thick);
    } else {
        line->SetStyle(1);
        line->SetPrecision(3);
        line->SetThick(1);
    }
    if (IsDrawingCall(expr)) {
        if (IPaintingElement* element = MakeElement(expr, attrs)) {
            unit_->AddElement(element);
            statement->SetElementNumber(unit_->GetElementCount());
        }
    }
    Match(KW_SEMICOLON);
    line->SetType(CheckExpression(expr, name->GetLine(), name->GetColumn()));
    unit_->SetVariable(text, line);
    unit_->AddOutput(line);
    return statement;
}

Statement* Parser::ParseUnnamedOutput() {
    TokenPtr first = lexer_->Current();
    // Nothing is added to the unit until the whole statement has been read without a new error, so
    // a failed reading only has to free its own objects.
    size_t errorsBefore = errors_.size();
    Expression* expr = ParseExpression();
    if (!expr) return nullptr;
    OutputAttributes attrs;
    bool attributed = false;
    if (Kind() == KW_COMMA) {
        Match(KW_COMMA);
        attributed = ParseAttributes(attrs);
    }
    IPaintingElement* element = nullptr;
    OutputLine* line = nullptr;
    if (IsDrawingCall(expr)) {
        element = MakeElement(expr, attrs);
    } else {
        line = new OutputLine();
        if (attributed) {
            line->SetColor(attrs.color);
            line->SetStyle(attrs.style);
            line->SetPrecision(attrs.precision);
            line->SetThick(attrs.thick);
        }
    }
    Match(KW_SEMICOLON);
    if (errors_.size() > errorsBefore) {
        delete element;
        delete expr;
        delete line;
        return nullptr;
    }
    auto* statement = new ExpressionStatement(expr);
    if (!line) {
        if (element) {
            unit_->AddElement(element);
            statement->SetNumber(unit_->GetElementCount());
        }
        return statement;
    }
    line->SetType(CheckExpression(expr, first->GetLine(), first->GetColumn()));
    // Added before the key is formed, because the key and the statement number use the new count.
    // After one earlier output this line becomes number 2 with the key "Line#2".
    unit_->AddOutput(line);
    // The line keeps no name of its own; its key contains "#", which no formula name can.
    std::string key = "Line#" + std::to_string(unit_->GetOutputCount());
    unit_->SetVariable(key, line);
    statement->SetNumber(unit_->GetOutputCount());
    return statement;
}

Statement* Parser::ParseIf() {
    TokenPtr ifToken = lexer_->Current();
    Match(KW_IF);
    // IF also names a function. "IF(C>O,1,0);" is tried as a statement first: the condition ends
    // at the comma, no THEN follows, and the branch fails on the comma. retry_ is still 1, so
    // ParseStatement reads it again as an expression. Without a parenthesis after IF, or once THEN
    // is seen, only the statement is possible.
    if (Kind() != KW_LPAREN) retry_ = 0;
    Expression* condition = ParseExpression();
    if (!condition) {
        retry_ = 0;
        AddError(lexer_->Current(), kMsgBadIfCondition);
    }
    CheckExpression(condition, ifToken->GetLine(), ifToken->GetColumn());
    if (Kind() == KW_THEN) retry_ = 0;
    Match(KW_THEN);
    // The branch consumes its own semicolon, so one may stand before ELSE. An ELSE belongs to the
    // nearest IF, whose ParseIf sees it first.
    Statement* thenBranch = ParseStatement();
    Statement* elseBranch = nullptr;
    if (Kind() == KW_ELSE) {
        Match(KW_ELSE);
        elseBranch = ParseStatement();
    }
    return new IfElseStatement(condition, thenBranch, elseBranch);
}

Statement* Parser::ParseWhile() {
    Match(KW_WHILE);
    TokenPtr at = lexer_->Current();
    Expression* condition = ParseExpression();
    if (CheckExpression(condition, at->GetLine(), at->GetColumn()) != 17) AddError(at, kMsgWhileSingleValue);
    Match(KW_DO);
    Statement* body = ParseStatement();
    return new WhileDoStatement(condition, body);
}

Statement* Parser::ParseFor() {
    Match(KW_FOR);
    std::string variable = lexer_->Current()->GetText();
    // Declares an unknown loop variable before the bounds and body are read, since both may use
    // it. It stays in the unit after the loop.
    if (!unit_->HasVariable(variable)) {
        auto* value = new CPZVariant();
        value->SetName(variable);
        value->SetType(PZ_NUMBER);
        Register(variable, value);
    }
    Match(TK_IDENTIFIER);
    if (Kind() == KW_EQ || Kind() == KW_ASSIGN) lexer_->Next();
    else AddError(lexer_->Current(), kMsgSyntaxError);
    Expression* start = ParseExpression();
    int32_t ascending = Kind() == KW_TO ? 1 : 0;
    lexer_->Next();
    Expression* end = ParseExpression();
    Match(KW_DO);
    Statement* body = ParseStatement();
    return new ForStatement(variable, start, end, ascending, body);
}

Statement* Parser::ParseVariable() {
    Match(KW_VARIABLE);
    Match(KW_COLON);
    // Only arrays go into this statement, with size, name and initial value. Plain variables get
    // their value here during parsing and leave no trace in it.
    auto* statement = new DeclareStatement();
    for (;;) {
        TokenPtr name = lexer_->Current();
        if (name->GetKind() != TK_IDENTIFIER) {
            AddError(name, kMsgBadArrayDecl);
            lexer_->Next();
            break;
        }
        const std::string text = name->Text();
        // Parsing goes on after this error; Register later finds the name taken and deletes the
        // new variable.
        if (unit_->HasVariable(text)) AddError(name, kMsgVariableExists);
        auto* variable = new CPZVariant();
        variable->SetName(text);
        variable->SetKind(PZ_KIND_VARIABLE);
        Match(TK_IDENTIFIER);
        bool failed = false;
        if (Kind() == KW_LBRACKET) {
            lexer_->Next();
            TokenPtr sizeAt = lexer_->Current();
            Expression* size = ParseExpression();
            if (!size || CheckExpression(size, sizeAt->GetLine(), sizeAt->GetColumn()) != 17) {
                AddError(sizeAt, kMsgBadArrayDecl);
                failed = true;
            }
            // The statement owns the size from here on, failed or not.
            if (size) statement->AddSize(size);
            statement->AddName(text);
            Match(KW_RBRACKET);
            Expression* initial = nullptr;
            if (!failed) {
                if (Kind() == KW_ASSIGN || Kind() == KW_EQ) {
                    lexer_->Next();
                    TokenPtr initAt = lexer_->Current();
                    initial = ParseExpression();
                    int32_t t = initial ? CheckExpression(initial, initAt->GetLine(), initAt->GetColumn()) : 23;
                    // The initial value decides the element type: "A[10]:=0" makes a PZ_ARRAY,
                    // "S[10]:='x'" a PZ_STRING_SERIES. There is no default, so leaving it out is
                    // an error.
                    if (t == 17) variable->SetType(PZ_ARRAY);
                    else if (t == 18) variable->SetType(PZ_STRING_SERIES);
                    else {
                        AddError(initAt, kMsgBadArrayDecl);
                        failed = true;
                    }
                } else {
                    AddError(lexer_->Current(), kMsgBadArrayDecl);
                    failed = true;
                }
            }
            // Also done after a type error, so that the statement owns the expression and it is
            // not lost.
            if (initial) statement->AddInitialValue(initial);
        } else {
            if (Kind() == KW_ASSIGN || Kind() == KW_EQ) {
                lexer_->Next();
                TokenPtr value = lexer_->Current();
                if (value->GetKind() == TK_QUOTED) {
                    variable->SetString(value->Text());
                    lexer_->Next();
                } else if (value->GetKind() == TK_NUMBER) {
                    variable->SetNumber(value->GetNumber());
                    lexer_->Next();
                } else if (value->GetKind() == KW_MINUS && NextKind() == TK_NUMBER) {
                    // The lexer has no negative numbers; "-3" arrives as a minus token and 3, so
                    // the sign is applied here.
                    lexer_->Next();
                    variable->SetNumber(-lexer_->Current()->GetNumber());
                    lexer_->Next();
                } else {
                    AddError(value, kMsgBadVariableDecl);
                    failed = true;
                }
            } else {
                AddError(lexer_->Current(), kMsgBadVariableDecl);
                failed = true;
            }
        }
        if (failed) {
            delete variable;
            break;
        }
        Register(text, variable);
        if (Kind() == KW_COMMA) {
            lexer_->Next();
            continue;
        }
        if (Kind() == KW_SEMICOLON) Match(KW_SEMICOLON);
        else AddError(lexer_->Current(), kMsgDeclSyntax);
        break;
    }
    return statement;
}

Statement* Parser::ParseInput() {
    Match(KW_INPUT);
    Match(KW_COLON);
    for (;;) {
        TokenPtr name = lexer_->Current();
        if (name->GetKind() != TK_IDENTIFIER) {
            AddError(name, kMsgBadArrayDecl);
            break;
        }
        const std::string text = name->Text();
        if (unit_->HasVariable(text)) {
            AddError(name, kMsgParamExists);
            break;
        }
        Match(TK_IDENTIFIER);
        if (Kind() != KW_LPAREN) {
            AddError(lexer_->Current(), kMsgBadParamDecl);
            break;
        }
        lexer_->Next();
        // Default, lower bound, upper bound and step, in the order written. "N(5,1,100)" fills the
        // first three and leaves the step at 1; "N(5)" also leaves both bounds at 0.
        float values[4] = {0, 0, 0, 1.0f};
        bool failed = false;
        for (int i = 0; i < 4; ++i) {
            TokenPtr t = lexer_->Current();
            if (t->GetKind() == TK_NUMBER) {
                values[i] = t->GetNumber();
                lexer_->Next();
            } else if (t->GetKind() == KW_MINUS && NextKind() == TK_NUMBER) {
                lexer_->Next();
                values[i] = -lexer_->Current()->GetNumber();
                lexer_->Next();
            } else {
                AddError(t, kMsgBadParamDecl);
                failed = true;
                break;
            }
            if (i == 3) {
                Match(KW_RPAREN);
                break;
            }
            if (Kind() == KW_RPAREN) {
                lexer_->Next();
                break;
            }
            if (Kind() != KW_COMMA) {
                AddError(lexer_->Current(), kMsgBadParamDecl);
                failed = true;
                break;
            }
            lexer_->Next();
        }
        if (failed) break;
        auto* parameter = new Parameter();
        parameter->SetName(text);
        parameter->SetNumber(values[0]);
        parameter->SetDefault(values[0]);
        parameter->SetMin(values[1]);
        parameter->SetMax(values[2]);
        parameter->SetStep(values[3]);
        unit_->DeleteVariable(text);
        unit_->AddParameter(parameter);
        parameter->SetIndex(unit_->GetParameterCount());
        unit_->SetVariable(text, parameter);
        if (Kind() == KW_COMMA) {
            lexer_->Next();
            continue;
        }
        if (Kind() == KW_SEMICOLON) Match(KW_SEMICOLON);
        else if (Kind() != TK_END) AddError(lexer_->Current(), kMsgDeclSyntax);
        break;
    }
    // The node stays empty, but null must not be returned: ParseStatementList ends at once when
    // the first statement is null, and INPUT may well be the first.
    return new DeclareStatement();
}

int32_t Parser::NextKind() {
    TokenPtr t = lexer_->TokenAt(lexer_->GetIndex() + 1);
    return t ? t->GetKind() : int32_t(TK_END);
}

bool Parser::IsDrawingCall(Expression* e) const {
    if (!e || e->GetExpressionKind() != EXPR_FUNC) return false;
    return GetBuiltinFunctionKind(static_cast<FuncExpression*>(e)->GetName()) == BK_DRAWING;
}

IPaintingElement* Parser::MakeElement(Expression* call, const OutputAttributes& attrs) {
    FunctionRef function = FindBuiltinFunction(static_cast<FuncExpression*>(call)->GetName());
    if (!function) return nullptr;
    FunctionNames names = function->GetNames();
    if (!names || names->empty()) return nullptr;
    // The element is chosen by the function's first name, whichever of its names the formula used.
    return CreatePaintingElementForCall(names->front(), &attrs);
}

// ---- Parser: expressions ----

Expression* Parser::ParseExpression() {
    // This is the OR level, the loosest one. ParseComparison already takes AND and OR after an
    // ordinary operand, so this loop and the one in ParseAndTerm see them mainly after NOT( … ),
    // as in "NOT(A) OR B".
    DepthGuard guard(depth_, 0);
    if (TooDeep()) return nullptr;
    Expression* left = ParseAndTerm();
    while (left && Kind() == KW_OR) {
        // Each operator puts the tree built so far under a new node, so a long flat chain grows as
        // deep as a nested expression and must be counted too.
        ++depth_;
        if (TooDeep()) break;
        lexer_->Next();
        left = new OperExpression(KW_OR, left, ParseAndTerm());
    }
    return left;
}

Expression* Parser::ParseAndTerm() {
    DepthGuard guard(depth_, 0);
    Expression* left = ParseNotTerm();
    while (left && Kind() == KW_AND) {
        ++depth_;
        if (TooDeep()) break;
        lexer_->Next();
        left = new OperExpression(KW_AND, left, ParseNotTerm());
    }
    return left;
}

Expression* Parser::ParseNotTerm() {
    DepthGuard guard(depth_, 1);
    if (TooDeep()) return nullptr;
    // NOT is an operator only with a parenthesis; "NOT A" falls through to ParsePrimary and is a
    // syntax error there.
    if (Kind() == KW_NOT && NextKind() == KW_LPAREN) {
        lexer_->Next();
        Match(KW_LPAREN);
        Expression* operand = ParseNotTerm();
        Match(KW_RPAREN);
        return new OperExpression(KW_NOT, nullptr, operand);
    }
    return ParseComparison();
}

Expression* Parser::ParseComparison() {
    DepthGuard guard(depth_, 0);
    Expression* left = ParseRelation();
    while (left) {
        // For "A AND B OR C", A is read, AND is taken, and ParseNotTerm returns B OR C as one
        // operand, giving A AND (B OR C). For "A=B AND C=D" the chain gives (A=B) AND (C=D).
        int32_t kind = Kind();
        if (kind != KW_EQ && kind != KW_NE && kind != KW_AND && kind != KW_OR) break;
        ++depth_;
        if (TooDeep()) break;
        lexer_->Next();
        // AND and OR inside a chain take everything to their right (stored formulas rely on it).
        Expression* right = kind == KW_AND ? ParseNotTerm() : kind == KW_OR ? ParseAndTerm() : ParseRelation();
        left = new OperExpression(int16_t(kind), left, right);
    }
    // A NOT( … ) directly after an operand has no meaning here; it is read and dropped.
    if (left && Kind() == KW_NOT && NextKind() == KW_LPAREN) delete ParseNotTerm();
    return left;
}

Expression* Parser::ParseRelation() {
    DepthGuard guard(depth_, 0);
    Expression* left = ParseSum();
    // Binds tighter than = and <>, so "A>B=C>D" compares the results of A>B and C>D.
    while (left) {
        int32_t kind = Kind();
        if (kind != KW_LT && kind != KW_GT && kind != KW_GE && kind != KW_LE) break;
        ++depth_;
        if (TooDeep()) break;
        lexer_->Next();
        left = new OperExpression(int16_t(kind), left, ParseSum());
    }
    return left;
}

Expression* Parser::ParseSum() {
    DepthGuard guard(depth_, 0);
    Expression* left = ParseProduct();
    // Works from left to right: 10-4-3 becomes (10-4)-3, which is 3.
    while (left) {
        int32_t kind = Kind();
        if (kind != KW_PLUS && kind != KW_MINUS) break;
        ++depth_;
        if (TooDeep()) break;
        lexer_->Next();
        left = new OperExpression(int16_t(kind), left, ParseProduct());
    }
    return left;
}

Expression* Parser::ParseProduct() {
    DepthGuard guard(depth_, 0);
    Expression* left = ParsePrimary();
    while (left) {
        int32_t kind = Kind();
        if (kind != KW_MUL && kind != KW_DIV) break;
        ++depth_;
        if (TooDeep()) break;
        lexer_->Next();
        left = new OperExpression(int16_t(kind), left, ParsePrimary());
    }
    return left;
}

Expression* Parser::ParsePrimary() {
    // Together with the level counted in ParseNotTerm, a pair of parentheses costs two levels of
    // depth.
    DepthGuard guard(depth_, 1);
    if (TooDeep()) {
        lexer_->Next();
        return nullptr;
    }
    TokenPtr t = lexer_->Current();
    switch (t->GetKind()) {
    case KW_IF:
        // IF arrives as a keyword token without text, so its function name is given here.
        return ParseCall("IF");
    case TK_FUNCTION:
        return ParseCall(t->Text());
    case TK_IDENTIFIER:
        return ParseIdentifierReference();
    case TK_NUMBER: {
        auto* e = new ConstExpression(std::string(), t->GetNumber());
        e->SetValueType(17);
        lexer_->Next();
        return e;
    }
    case TK_QUOTED: {
        auto* e = new ConstExpression();
        e->SetText(t->Text());
        e->SetValueType(18);
        lexer_->Next();
        return e;
    }
    case TK_STRING:
        return ParseQuotedReference();
    case KW_PLUS:
        lexer_->Next();
        return ParsePrimary();
    case KW_MINUS: {
        lexer_->Next();
        // A minus sign becomes a subtraction from zero and takes just the next primary: "-A*B" is
        // (0-A)*B.
        auto* zero = new ConstExpression(std::string(), 0.0f);
        zero->SetValueType(17);
        return new OperExpression(KW_MINUS, zero, ParsePrimary());
    }
    case KW_LPAREN: {
        Match(KW_LPAREN);
        Expression* e = ParseExpression();
        Match(KW_RPAREN);
        return e;
    }
    default:
        AddError(t, kMsgSyntaxError);
        lexer_->Next();
        return nullptr;
    }
}

template <typename Node>
void Parser::ParseArgumentList(Node* node) {
    // A failed argument has already left its error and is not added, so the nodes hold no null
    // arguments.
    Expression* first = ParseExpression();
    if (!first) return;
    node->AddArgument(first);
    while (Kind() == KW_COMMA) {
        lexer_->Next();
        if (Expression* arg = ParseExpression()) node->AddArgument(arg);
    }
}

Expression* Parser::ParseCall(const std::string& name) {
    TokenPtr at = lexer_->Current();
    auto* call = new FuncExpression(name);
    lexer_->Next();
    calledFunctions_.insert(name);
    // "MA:C;" gets here on the second reading of the statement: a function name cannot name an
    // output or a variable.
    if (Kind() == KW_COLON || Kind() == KW_ASSIGN) {
        delete call;
        AddError(lexer_->Current(), kMsgReservedWord);
        return nullptr;
    }
    // Parentheses may be left out, which makes a call without arguments.
    if (Kind() == KW_LPAREN) {
        Match(KW_LPAREN);
        if (Kind() != KW_RPAREN) ParseArgumentList(call);
        if (Kind() != KW_RPAREN) AddError(lexer_->Current(), kMsgBadArguments);
        lexer_->Next();
    }
    call->SetValueType(CheckExpression(call, at->GetLine(), at->GetColumn()));
    return call;
}

Expression* Parser::ParseIdentifierReference() {
    TokenPtr name = lexer_->Current();
    const std::string text = name->Text();
    bool known = unit_->HasVariable(text);
    int32_t type = unit_->GetVariableType(text);
    if (NextKind() == KW_LBRACKET) {
        if (!known) {
            AddError(name, std::string(kMsgUndefinedName) + text);
            return nullptr;
        }
        if (type == PZ_NUMBER || type == PZ_STRING) {
            AddError(name, kMsgScalarSubscript);
            return nullptr;
        }
        auto* e = new IndicatorExpression(text);
        e->SetValueType(type);
        lexer_->Next();
        Match(KW_LBRACKET);
        e->SetIndex(ParseExpression());
        // One element of a series or number array is a single number, type 17; one element of a
        // string series is text, type 18.
        if (type == PZ_SERIES || type == PZ_ARRAY) e->SetValueType(17);
        else if (type == PZ_STRING_SERIES) e->SetValueType(18);
        else AddError(name, kMsgNoSubscript);
        Match(KW_RBRACKET);
        return e;
    }
    if (known) {
        if (type == PZ_STRING_SERIES || type == PZ_ARRAY) {
            AddError(name, std::string(kMsgVariablePrefix) + text + kMsgIsArray);
            return nullptr;
        }
        auto* e = new IndicatorExpression(text);
        e->SetValueType(type);
        lexer_->Next();
        return e;
    }
    lexer_->Next();
    if (Kind() == KW_LPAREN) AddError(name, std::string(kMsgUndefinedFunction) + text + kMsgFullWidthBang);
    else AddError(name, std::string(kMsgUndefinedName) + text);
    return nullptr;
}

// ---- Output attributes ----

bool Parser::ParseAttributes(OutputAttributes& attrs) {
    for (;;) {
        TokenPtr t = lexer_->Current();
        int32_t kind = t->GetKind();
        // An empty place between commas is skipped, so "COLORRED,,LINETHICK2" is accepted. Digits
        // do not end a name in the lexer, so "LINETHICK2" arrives as one token.
        if (kind != KW_COMMA && kind != KW_SEMICOLON && kind != TK_END) {
            std::string word = t->GetText();
            word = UpperAscii(TrimSpaces(word));
            // Operator and keyword tokens carry no text, and this is the only way to return false.
            if (word.empty()) {
                AddError(t, kMsgSyntaxError);
                return false;
            }
            // The number begins after the prefix: with "LINETHICK2" and 9, atoi reads "2". It
            // gives 0 when no digits follow.
            auto number = [&](size_t prefix) { return std::atoi(word.c_str() + prefix); };
            if (IsLineStyleName(word)) {
                attrs.style = LineStyleFromName(word);
            } else if (TextStartsWith(word, "COLOR")) {
                attrs.color = ColorFromName(word);
                if (attrs.color == kColorNone) AddError(t, kMsgBadColor);
            } else if (TextStartsWith(word, "LINETHICK")) {
                int n = number(9);
                // The bare word gives 0, the values 0 to 8 are taken as they are, and anything
                // beyond falls back to 1, as with "LINETHICK12".
                attrs.thick = word.size() == 9 ? 0 : (n >= 0 && n <= 8 ? n : 1);
            } else if (TextStartsWith(word, "PRECISION")) {
                int n = number(9);
                attrs.precision = word.size() == 9 ? 0 : (n >= 0 && n <= 7 ? n : 7);
            } else if (TextStartsWith(word, "SHIFT")) {
                int n = number(5);
                attrs.shift = word.size() == 5 ? 0 : (n > 255 ? 255 : n);
            } else if (TextStartsWith(word, "ALIGN")) {
                int n = number(5);
                attrs.align = word.size() == 5 ? 0 : (n >= 0 && n <= 5 ? n : 0);
            } else if (TextStartsWith(word, "PXDN")) {
                int n = number(4);
                // Down is stored as negative: "PXDN5" gives -5 and "PXUP5" gives 5; above 127 both
                // give 0.
                attrs.pixelOffset = word.size() == 4 ? 0 : (n >= 0 && n <= 127 ? -n : 0);
            } else if (TextStartsWith(word, "PXUP")) {
                int n = number(4);
                attrs.pixelOffset = word.size() == 4 ? 0 : (n >= 0 && n <= 127 ? n : 0);
            } else if (word == "TFILTER") {
                attrs.timeFilter = 1;
            } else if (word == "NOAXIS") {
                attrs.noAxis = 1;
            } else {
                AddError(t, kMsgBadLineStyle + word);
            }
            lexer_->Next();
        }
        if (Kind() != KW_COMMA) return true;
        Match(KW_COMMA);
    }
}

// ---- Quoted references ----

Expression* Parser::ParseQuotedReference() {
    TokenPtr t = lexer_->Current();
    // The literal keeps the case as written; names and fields are upper-cased where compared.
    std::string text = t->GetLiteral();
    // The closing quote is missing when the literal ran into the end of its line or text, so each
    // end is tested on its own.
    if (!text.empty() && text.front() == '"') text.erase(0, 1);
    if (!text.empty() && text.back() == '"') text.pop_back();
    auto* node = new InvokeStringExpression(text);
    node->SetValueType(19);
    lexer_->Next();
    if (Kind() == KW_LPAREN) {
        Match(KW_LPAREN);
        // Arguments are read before the lock is taken; a quoted reference among them locks and
        // unlocks in its own call.
        if (Kind() != KW_RPAREN) ParseArgumentList(node);
        if (Kind() != KW_RPAREN) AddError(lexer_->Current(), kMsgBadRefArguments);
        lexer_->Next();
    }
    auto error = [&](const char* message) { AddError(t, message); };
    // Another definition's unit is read under the compile lock, so no other thread
    // recompiles (and frees) it while it is looked at.
    std::lock_guard lock(FormulaCompileMutex());
    bool hasDot = text.find('.') != std::string::npos;
    bool hasHash = text.find('#') != std::string::npos;
    // '$' is tested first, so a text containing it is goods data even if it has a '.' or '#' too.
    // The part after it has to be one of the six fields, in upper or lower case, and no arguments
    // are allowed.
    if (text.find('$') != std::string::npos) {
        node->SetReferenceKind(REF_GOODS_DATA);
        std::vector<std::string> pieces = SplitTrimmed(text, '$');
        if (pieces.size() != 2) {
            error(kMsgDollarRef);
        } else {
            static const char* const kFields[] = {"CLOSE", "OPEN", "LOW", "HIGH", "AMOUNT", "VOL"};
            std::string field = UpperAscii(pieces[1]);
            bool ok = false;
            for (const char* f : kFields) ok = ok || field == f;
            if (!ok) error(kMsgDollarField);
            else if (node->GetArgumentCount() > 0) error(kMsgDollarArgs);
        }
    } else if (hasDot && hasHash) {
        node->SetReferenceKind(REF_OUTPUT_PERIOD);
        // "ABC.X#week" splits at the point into "ABC" and "X#week", then the second part at '#'
        // into "X" and "week"; upper-casing makes the output name and the period comparable.
        std::vector<std::string> pieces = SplitTrimmed(text, '.');
        std::vector<std::string> tail;
        if (pieces.size() == 2) tail = SplitTrimmed(pieces[1], '#');
        if (pieces.size() != 2) {
            error(kMsgDotRef);
        } else if (tail.size() != 2) {
            error(kMsgHashRef);
        } else {
            std::string name = UpperAscii(pieces[0]);
            if (!HasOutput(GetIndicatorCompileUnit(name), UpperAscii(tail[0]))) error(kMsgNoIndicator);
            else if (!IsPeriodName(UpperAscii(tail[1]))) error(kMsgHashPeriod);
        }
    } else if (hasDot) {
        node->SetReferenceKind(REF_OUTPUT);
        std::vector<std::string> pieces = SplitTrimmed(text, '.');
        if (pieces.size() != 2) {
            error(kMsgDotRef);
        } else if (!HasIndicatorNamed(pieces[0])) {
            error(kMsgNoIndicator);
        } else {
            referencedIndicators_.insert(pieces[0]);
            if (!HasOutput(GetIndicatorCompileUnit(pieces[0]), UpperAscii(pieces[1]))) error(kMsgNoIndicator);
        }
    } else if (hasHash) {
        node->SetReferenceKind(REF_INDICATOR_PERIOD);
        std::vector<std::string> pieces = SplitTrimmed(text, '#');
        if (pieces.size() != 2) error(kMsgHashRef);
        else if (!HasIndicatorNamed(pieces[0])) error(kMsgNoIndicator);
        else if (!IsPeriodName(UpperAscii(pieces[1]))) error(kMsgHashPeriod);
    } else {
        node->SetReferenceKind(REF_PLAIN);
        if (!HasIndicatorNamed(text) && !HasDateSeries(text)) error(kMsgNoIndicator);
    }
    // The node is returned even after an error; the recorded error is what makes the formula fail.
    return node;
}
