#pragma once
// Recursive-descent parser of one indicator formula: tokens in, a filled CompileUnit out.
// Errors are collected as CompileError records; a formula with any error keeps nothing
// (the unit is cleared). Bad input never throws or crashes: nesting deeper than
// kMaxNesting is reported as a syntax error instead of exhausting the stack.
// A parser belongs to the one thread that compiles the formula.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "formula/lang/Lexer.h"
#include "formula/lang/OutputAttributes.h"
#include "formula/lang/SyntaxTree.h"

class CompileUnit;
class CPZVariant;
class IPaintingElement;

class IParser {
public:
    virtual ~IParser() = default;
    virtual void Parse() = 0;
    virtual Expression* ParseExpression() = 0;
    virtual const std::vector<CompileError>& GetErrors() const = 0;
    virtual CompileUnit* GetCompileUnit() = 0;
};

// What every parser needs: the error list, the lexer and the unit under construction,
// plus token matching and the type check of expressions.
class AbstractParser : public IParser {
public:
    explicit AbstractParser(ILexer* lexer);
    ~AbstractParser() override;
    AbstractParser(const AbstractParser&) = delete;
    AbstractParser& operator=(const AbstractParser&) = delete;

    const std::vector<CompileError>& GetErrors() const override { return errors_; }

    // Consumes the current token when it has that kind; reports a character that is no
    // token and leaves it; otherwise does nothing.
    void Match(int32_t kind);
    // Value type of the expression after the semantic checks; errors are recorded at the
    // given position (the statement's).
    int32_t CheckExpression(Expression* e, int32_t line, int32_t column);

protected:
    void AddError(int32_t column, int32_t line, std::string message);
    void AddError(const TokenPtr& at, std::string message);

    std::vector<CompileError> errors_;
    ILexer* lexer_;
    CompileUnit* unit_;
};

class Parser : public AbstractParser {
public:
    // Parentheses, calls, nested statements and operator chains all count as nesting.
    static constexpr int kMaxNesting = 500;

    explicit Parser(ILexer* lexer) : AbstractParser(lexer) {}

    void Parse() override;
    Expression* ParseExpression() override;
    CompileUnit* GetCompileUnit() override { return unit_; }
    // Hands the unit over; the caller owns it.
    CompileUnit* TakeCompileUnit();
    void GetCalledFunctions(std::set<std::string>& names) const { names = calledFunctions_; }
    void GetReferencedIndicators(std::set<std::string>& names) const { names = referencedIndicators_; }

    // The attribute list after "," behind an expression; false after an empty word.
    bool ParseAttributes(OutputAttributes& attrs);
    // A double-quoted reference at the cursor; always returns the node.
    Expression* ParseQuotedReference();

private:
    Statement* ParseStatementList();
    Statement* ParseStatement();
    Statement* ParseStatementBody(const TokenPtr& start);
    Statement* ParseIdentifierStatement();
    Statement* ParseAssignment();
    Statement* ParseNamedOutput();
    Statement* ParseUnnamedOutput();
    Statement* ParseIf();
    Statement* ParseWhile();
    Statement* ParseFor();
    Statement* ParseVariable();
    Statement* ParseInput();

    Expression* ParseAndTerm();
    Expression* ParseNotTerm();
    Expression* ParseComparison();
    Expression* ParseRelation();
    Expression* ParseSum();
    Expression* ParseProduct();
    Expression* ParsePrimary();
    Expression* ParseCall(const std::string& name);
    Expression* ParseIdentifierReference();
    template <typename Node>
    void ParseArgumentList(Node* node);

    bool IsDrawingCall(Expression* e) const;
    IPaintingElement* MakeElement(Expression* call, const OutputAttributes& attrs);
    // Registers a value under its name; deletes it when the unit does not take it.
    void Register(const std::string& name, CPZVariant* value);
    bool TooDeep();
    int32_t Kind() { return lexer_->Current()->GetKind(); }
    // Kind of the token after the current one; TK_END past the last.
    int32_t NextKind();

    int32_t retry_ = 1;
    std::set<std::string> calledFunctions_;
    std::set<std::string> referencedIndicators_;
    int depth_ = 0;
};
