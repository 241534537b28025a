#pragma once
// Syntax tree of one indicator formula. The parser creates every node with new;
// a node owns its children, never the node its next link points to: whoever holds
// a list (the compile unit for the top level, a statement for its branches)
// deletes it element by element (DeleteStatementList).
//
// Value types are the codes of CPZVariant: 17 number, 18 string, 19 float series,
// 20 string series, 21 float array, 22 colour, 23 empty or not yet known.
// Operator codes are the keyword ids of Keywords.h.

#include <cstdint>
#include <string>
#include <vector>

#include "formula/lang/Token.h"
#include "formula/runtime/AutoPtr2.h"

class CPZVariant;

class IAstVisitor;

class INode {
public:
    virtual ~INode() = default;
    // Dispatches to the visitor's Visit for the node's own class and returns its result.
    virtual int Accept(IAstVisitor* visitor, CPZVariant& result, int number) = 0;
    virtual class AbstractNode* GetNext() const = 0;
    virtual void SetNext(class AbstractNode* next) = 0;
};

class AbstractNode : public INode {
public:
    AbstractNode() = default;
    AbstractNode(const AbstractNode&) = delete;
    AbstractNode& operator=(const AbstractNode&) = delete;
    AbstractNode* GetNext() const override { return next_; }
    void SetNext(AbstractNode* next) override { next_ = next; }

private:
    AbstractNode* next_ = nullptr;
};

enum ExpressionKind : int32_t {
    EXPR_BASE = 0,
    EXPR_FUNC = 1,
    EXPR_COLOR = 2,
    EXPR_CONST = 3,
    EXPR_INDICATOR = 4,
    EXPR_INVOKE_STRING = 5,
    EXPR_OPER = 6,
    EXPR_PARAM = 7,
    EXPR_VAR = 8,
};

class Expression : public AbstractNode {
public:
    int32_t GetValueType() const { return valueType_; }
    void SetValueType(int32_t type) { valueType_ = type; }
    virtual int32_t GetExpressionKind() const { return EXPR_BASE; }

private:
    int32_t valueType_ = 23;
};

using ExpressionList = CAutoPtr2<std::vector<Expression*>>;
using NameList = CAutoPtr2<std::vector<std::string>>;
using TokenHolder = CAutoPtr2<Token>;

// A call of a built-in, also a bare built-in name such as CLOSE (empty argument holder).
class FuncExpression : public Expression {
public:
    explicit FuncExpression(std::string name) : name_(std::move(name)) {}
    ~FuncExpression() override;
    int Accept(IAstVisitor* visitor, CPZVariant& result, int number) override;
    int32_t GetExpressionKind() const override { return EXPR_FUNC; }

    const std::string& GetName() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    // Empty holder when the call has no parentheses or no arguments.
    const ExpressionList& GetArguments() const { return args_; }
    // Appends an argument, chaining it behind the previous one through next.
    void AddArgument(Expression* arg);
    size_t GetArgumentCount() const { return args_ ? args_->size() : 0; }

private:
    std::string name_;
    ExpressionList args_;
};

// A colour value; the parser never builds one.
class ColorExpression : public Expression {
public:
    explicit ColorExpression(std::string name) : name_(std::move(name)) {}
    int Accept(IAstVisitor* visitor, CPZVariant& result, int number) override;
    int32_t GetExpressionKind() const override { return EXPR_COLOR; }
    const std::string& GetName() const { return name_; }

private:
    std::string name_;
};

// A literal: a number (text empty, type 17) or a single-quoted text (value empty, type 18).
class ConstExpression : public Expression {
public:
    ConstExpression();
    ConstExpression(std::string text, float value);
    int Accept(IAstVisitor* visitor, CPZVariant& result, int number) override;
    int32_t GetExpressionKind() const override { return EXPR_CONST; }
    const std::string& GetText() const { return text_; }
    void SetText(std::string text) { text_ = std::move(text); }
    float GetValue() const { return value_; }
    void SetValue(float value) { value_ = value; }

private:
    std::string text_;
    float value_;
};

// A named value of the formula (parameter, variable or output), optionally subscripted.
class IndicatorExpression : public Expression {
public:
    explicit IndicatorExpression(std::string name) : name_(std::move(name)) {}
    ~IndicatorExpression() override;
    int Accept(IAstVisitor* visitor, CPZVariant& result, int number) override;
    int32_t GetExpressionKind() const override { return EXPR_INDICATOR; }
    const std::string& GetName() const { return name_; }
    Expression* GetIndex() const { return index_; }
    // Takes ownership; deletes a previous index.
    void SetIndex(Expression* index);

private:
    std::string name_;
    Expression* index_ = nullptr;
};

// Reference kinds of a double-quoted reference.
enum ReferenceKind : int32_t {
    REF_UNRESOLVED = 0,
    REF_GOODS_DATA = 1,        // CODE$FIELD
    REF_INDICATOR_PERIOD = 2,  // NAME#PERIOD
    REF_OUTPUT = 3,            // NAME.OUTPUT
    REF_OUTPUT_PERIOD = 4,     // NAME.OUTPUT#PERIOD
    REF_PLAIN = 5,             // NAME, or a named date series
};

// A double-quoted reference to data outside the formula.
class InvokeStringExpression : public Expression {
public:
    explicit InvokeStringExpression(std::string text) : text_(std::move(text)) {}
    ~InvokeStringExpression() override;
    int Accept(IAstVisitor* visitor, CPZVariant& result, int number) override;
    int32_t GetExpressionKind() const override { return EXPR_INVOKE_STRING; }
    const std::string& GetText() const { return text_; }
    int32_t GetReferenceKind() const { return refKind_; }
    void SetReferenceKind(int32_t kind) { refKind_ = kind; }
    const ExpressionList& GetArguments() const { return args_; }
    void AddArgument(Expression* arg);
    size_t GetArgumentCount() const { return args_ ? args_->size() : 0; }

private:
    std::string text_;
    int32_t refKind_ = REF_UNRESOLVED;
    ExpressionList args_;
};

// A binary operation; NOT has only a right operand, a leading minus is 0 - operand.
class OperExpression : public Expression {
public:
    OperExpression() = default;
    OperExpression(int16_t op, Expression* left, Expression* right) : op_(op), left_(left), right_(right) {}
    ~OperExpression() override;
    int Accept(IAstVisitor* visitor, CPZVariant& result, int number) override;
    int32_t GetExpressionKind() const override { return EXPR_OPER; }
    int16_t GetOperator() const { return op_; }
    void SetOperator(int16_t op) { op_ = op; }
    Expression* GetLeft() const { return left_; }
    Expression* GetRight() const { return right_; }
    void SetLeft(Expression* left);
    void SetRight(Expression* right);

private:
    int16_t op_ = -1;
    Expression* left_ = nullptr;
    Expression* right_ = nullptr;
};

// A parameter by name; the parser never builds one.
class ParamExpression : public Expression {
public:
    explicit ParamExpression(std::string name) : name_(std::move(name)) {}
    int Accept(IAstVisitor* visitor, CPZVariant& result, int number) override;
    int32_t GetExpressionKind() const override { return EXPR_PARAM; }
    const std::string& GetName() const { return name_; }

private:
    std::string name_;
};

// A variable by name; the parser never builds one.
class VarExpression : public Expression {
public:
    explicit VarExpression(std::string name) : name_(std::move(name)) {}
    int Accept(IAstVisitor* visitor, CPZVariant& result, int number) override;
    int32_t GetExpressionKind() const override { return EXPR_VAR; }
    const std::string& GetName() const { return name_; }

private:
    std::string name_;
};

enum StatementKind : int32_t {
    STMT_BASE = 1,
    STMT_ASSIGN = 2,
    STMT_BREAK = 3,
    STMT_CONTINUE = 4,
    STMT_DECLARE = 5,
    STMT_EXPRESSION = 6,
    STMT_FOR = 7,
    STMT_IF_ELSE = 8,
    STMT_OUTPUT = 9,
    STMT_WHILE_DO = 10,
};

class Statement : public AbstractNode {
public:
    int32_t GetStatementKind() const { return kind_; }
    Statement* GetNextStatement() const { return static_cast<Statement*>(GetNext()); }

protected:
    explicit Statement(int32_t kind) : kind_(kind) {}

private:
    int32_t kind_;
};

// Deletes a chain of statements linked through next, each exactly once.
void DeleteStatementList(Statement* first);
// Number of statements in a chain.
int CountStatementList(const Statement* first);

// target := value (or target : value for a known array).
class AssignStatement : public Statement {
public:
    AssignStatement(Expression* target, Expression* value) : Statement(STMT_ASSIGN), value_(value), target_(target) {}
    ~AssignStatement() override;
    int Accept(IAstVisitor* visitor, CPZVariant& result, int number) override;
    Expression* GetValue() const { return value_; }
    Expression* GetTarget() const { return target_; }
    // 1-based position of the painting element when the value is a drawing call; -1 otherwise.
    int32_t GetElementNumber() const { return elementNumber_; }
    void SetElementNumber(int32_t n) { elementNumber_ = n; }

private:
    Expression* value_;
    int32_t elementNumber_ = -1;
    Expression* target_;
};

class BreakStatement : public Statement {
public:
    explicit BreakStatement(TokenHolder token) : Statement(STMT_BREAK), token_(std::move(token)) {}
    ~BreakStatement() override;
    int Accept(IAstVisitor* visitor, CPZVariant& result, int number) override;
    const TokenHolder& GetToken() const { return token_; }

private:
    TokenHolder token_;
};

// A loop continuation; the parser never builds one.
class ContinueStatement : public Statement {
public:
    explicit ContinueStatement(TokenHolder token) : Statement(STMT_CONTINUE), token_(std::move(token)) {}
    ~ContinueStatement() override;
    int Accept(IAstVisitor* visitor, CPZVariant& result, int number) override;
    const TokenHolder& GetToken() const { return token_; }

private:
    TokenHolder token_;
};

// The arrays of one VARIABLE statement (entry i of each vector belongs together);
// also the empty result of an INPUT statement.
class DeclareStatement : public Statement {
public:
    DeclareStatement();
    ~DeclareStatement() override;
    int Accept(IAstVisitor* visitor, CPZVariant& result, int number) override;
    const ExpressionList& GetSizes() const { return sizes_; }
    const ExpressionList& GetInitialValues() const { return initialValues_; }
    const NameList& GetNames() const { return names_; }
    void AddSize(Expression* size) { sizes_->push_back(size); }
    void AddInitialValue(Expression* value) { initialValues_->push_back(value); }
    void AddName(std::string name) { names_->push_back(std::move(name)); }

private:
    ExpressionList sizes_;
    ExpressionList initialValues_;
    NameList names_;
};

// An output without a name, or a drawing call.
class ExpressionStatement : public Statement {
public:
    explicit ExpressionStatement(Expression* expr) : Statement(STMT_EXPRESSION), expression_(expr) {}
    ~ExpressionStatement() override;
    int Accept(IAstVisitor* visitor, CPZVariant& result, int number) override;
    // 1-based position of its output line, or of its painting element for a drawing call.
    int32_t GetNumber() const { return number_; }
    void SetNumber(int32_t n) { number_ = n; }
    Expression* GetExpression() const { return expression_; }

private:
    int32_t number_ = -1;
    Expression* expression_;
};

class ForStatement : public Statement {
public:
    ForStatement(std::string variable, Expression* start, Expression* end, int32_t ascending, Statement* body)
        : Statement(STMT_FOR), ascending_(ascending), body_(body), variable_(std::move(variable)), end_(end), start_(start) {}
    ~ForStatement() override;
    int Accept(IAstVisitor* visitor, CPZVariant& result, int number) override;
    int32_t IsAscending() const { return ascending_; }
    Statement* GetBody() const { return body_; }
    const std::string& GetVariable() const { return variable_; }
    Expression* GetEnd() const { return end_; }
    Expression* GetStart() const { return start_; }

private:
    int32_t ascending_;
    Statement* body_;
    std::string variable_;
    Expression* end_;
    Expression* start_;
};

class IfElseStatement : public Statement {
public:
    IfElseStatement(Expression* condition, Statement* thenBranch, Statement* elseBranch)
        : Statement(STMT_IF_ELSE), condition_(condition), else_(elseBranch), then_(thenBranch) {}
    ~IfElseStatement() override;
    int Accept(IAstVisitor* visitor, CPZVariant& result, int number) override;
    Expression* GetCondition() const { return condition_; }
    Statement* GetElse() const { return else_; }
    Statement* GetThen() const { return then_; }

private:
    Expression* condition_;
    Statement* else_;
    Statement* then_;
};

// name : expression.
class OutputStatement : public Statement {
public:
    OutputStatement(std::string name, Expression* expr) : Statement(STMT_OUTPUT), expression_(expr), name_(std::move(name)) {}
    ~OutputStatement() override;
    int Accept(IAstVisitor* visitor, CPZVariant& result, int number) override;
    int32_t GetElementNumber() const { return elementNumber_; }
    void SetElementNumber(int32_t n) { elementNumber_ = n; }
    Expression* GetExpression() const { return expression_; }
    void SetExpression(Expression* expr) { expression_ = expr; }
    const std::string& GetName() const { return name_; }

private:
    int32_t elementNumber_ = -1;
    Expression* expression_;
    std::string name_;
};

class WhileDoStatement : public Statement {
public:
    WhileDoStatement(Expression* condition, Statement* body) : Statement(STMT_WHILE_DO), condition_(condition), body_(body) {}
    ~WhileDoStatement() override;
    int Accept(IAstVisitor* visitor, CPZVariant& result, int number) override;
    Expression* GetCondition() const { return condition_; }
    Statement* GetBody() const { return body_; }

private:
    Expression* condition_;
    Statement* body_;
};

// Tree walker (the evaluator). Every visit returns 1 for success and 0 for failure;
// number is the 1-based output or element number of the statement being evaluated.
class IAstVisitor {
public:
    virtual ~IAstVisitor() = default;
    virtual int Visit(WhileDoStatement* node, CPZVariant& result, int number) = 0;
    virtual int Visit(OutputStatement* node, CPZVariant& result, int number) = 0;
    virtual int Visit(IfElseStatement* node, CPZVariant& result, int number) = 0;
    virtual int Visit(ForStatement* node, CPZVariant& result, int number) = 0;
    virtual int Visit(ExpressionStatement* node, CPZVariant& result, int number) = 0;
    virtual int Visit(DeclareStatement* node, CPZVariant& result, int number) = 0;
    virtual int Visit(ContinueStatement* node, CPZVariant& result, int number) = 0;
    virtual int Visit(BreakStatement* node, CPZVariant& result, int number) = 0;
    virtual int Visit(AssignStatement* node, CPZVariant& result, int number) = 0;
    virtual int Visit(VarExpression* node, CPZVariant& result, int number) = 0;
    virtual int Visit(ParamExpression* node, CPZVariant& result, int number) = 0;
    virtual int Visit(OperExpression* node, CPZVariant& result, int number) = 0;
    virtual int Visit(InvokeStringExpression* node, CPZVariant& result, int number) = 0;
    virtual int Visit(IndicatorExpression* node, CPZVariant& result, int number) = 0;
    virtual int Visit(ConstExpression* node, CPZVariant& result, int number) = 0;
    virtual int Visit(ColorExpression* node, CPZVariant& result, int number) = 0;
    virtual int Visit(FuncExpression* node, CPZVariant& result, int number) = 0;
};
