// The evaluator: AccessCore binds parameters, guards the unit with its idle flag, runs the
// statements and collects outputs and painting elements into a result set; AstVisitor gives
// every node its meaning over whole series, or over one bar inside an IF over a series.
// Runs on the calculation thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "formula/lang/SyntaxTree.h"
#include "formula/runtime/PZVariant.h"

class ICompileUnit;
class CResultSet;

using ParamValues = std::map<std::string, float>;

class IAccessCore {
public:
    virtual ~IAccessCore() = default;
    virtual int Reserved1(int, int) { return 1; }
    virtual void Reserved2() {}
    virtual bool CalculateByName(int32_t dataId, const std::string& name, const ParamValues* params,
                                 CResultSet* result) = 0;
    virtual bool Calculate(int32_t dataId, ICompileUnit* unit, const ParamValues* params,
                           int32_t runFlag, CResultSet* result) = 0;
    virtual std::string GetError() const = 0;
};

class AccessCore : public IAccessCore {
public:
    bool CalculateByName(int32_t dataId, const std::string& name, const ParamValues* params,
                         CResultSet* result) override;
    // False (with GetError) when the unit or the result set is missing or the unit is busy.
    bool Calculate(int32_t dataId, ICompileUnit* unit, const ParamValues* params, int32_t runFlag,
                   CResultSet* result) override;
    std::string GetError() const override { return m_error; }
    // Off: every operator and built-in makes its own pass over the whole series, as the
    // evaluator always did (the reference the fused passes are checked against). On by default.
    void SetFusion(bool on) { m_fusion = on; }

private:
    std::string m_error;
    bool m_fusion = true;
};

// Gives the unit's parameters the values a run uses (the supplied value within the parameter's
// range, else its default), lists them as the result's labels and returns them in order.
std::vector<float> BindParameters(ICompileUnit* unit, const ParamValues* params, CResultSet* result);
// Moves the unit's outputs (their series) and copies its painting elements into the result.
void CollectResult(ICompileUnit* unit, CResultSet* result);

// Loop passes one WHILE or FOR may make before it is cut off: a condition that never turns
// 0 must not hang the calculation thread.
inline constexpr int64_t kMaxLoopPasses = 1000000;

class AstVisitor : public IAstVisitor {
public:
    AstVisitor(int32_t dataId, ICompileUnit* unit, int32_t runFlag);

    int Visit(WhileDoStatement* node, CPZVariant& result, int number) override;
    int Visit(OutputStatement* node, CPZVariant& result, int number) override;
    int Visit(IfElseStatement* node, CPZVariant& result, int number) override;
    int Visit(ForStatement* node, CPZVariant& result, int number) override;
    int Visit(ExpressionStatement* node, CPZVariant& result, int number) override;
    int Visit(DeclareStatement* node, CPZVariant& result, int number) override;
    int Visit(ContinueStatement* node, CPZVariant& result, int number) override;
    int Visit(BreakStatement* node, CPZVariant& result, int number) override;
    int Visit(AssignStatement* node, CPZVariant& result, int number) override;
    int Visit(VarExpression* node, CPZVariant& result, int number) override;
    int Visit(ParamExpression* node, CPZVariant& result, int number) override;
    int Visit(OperExpression* node, CPZVariant& result, int number) override;
    int Visit(InvokeStringExpression* node, CPZVariant& result, int number) override;
    int Visit(IndicatorExpression* node, CPZVariant& result, int number) override;
    int Visit(ConstExpression* node, CPZVariant& result, int number) override;
    int Visit(ColorExpression* node, CPZVariant& result, int number) override;
    int Visit(FuncExpression* node, CPZVariant& result, int number) override;

    // Runs the unit's top-level statements; BREAK and continuation end with their statement.
    // With fusion on, stretches of statements that can run fused run in one pass over the
    // bars (FusedProgram.h), the others one by one.
    void RunTopLevel(Statement* first);
    void SetFusion(bool on) { m_fusion = on; }
    // RunTopLevel in pieces: Prepare once for the statement list, then each statement in order.
    void PrepareTopLevel(Statement* first);
    void RunStatement(Statement* statement);
    int32_t GetBarIndex() const { return m_barIndex; }
    int32_t GetDataId() const { return m_dataId; }
    ICompileUnit* GetUnit() const { return m_unit; }

    // Quoted references (another instrument, indicator or period).
    bool EvaluateIndicatorOutput(const std::string& name, const std::string& output,
                                 const ExpressionList& args, CPZVariant& result);
    bool AlignToPeriod(CPZVariant& result, int32_t period, int32_t saved);
    bool ReadInstrumentField(const std::string& code, const std::string& field, CPZVariant& result);
    bool ReadDateSeries(const std::string& name, CPZVariant& result);

private:
    // Runs a branch; stops after a statement that set BREAK or a continuation.
    void RunBranch(Statement* first, int number);
    // Runs one loop pass; false when BREAK ended the loop.
    bool RunLoopBody(Statement* first, int number);
    bool ConditionHolds(const CPZVariant& cond) const;

    // The key of a call whose result this evaluation keeps (null when it keeps none).
    const std::string* CachedCallKey(const FuncExpression* node) const;
    // Gives a call's value its node's type (number, series or text).
    static void TakeCallResult(const FuncExpression* node, const CPZVariant& out, CPZVariant& result);

    int32_t m_runFlag;
    bool m_fusion = true;
    // Calls the unit makes more than once with the same pure arguments, and their results.
    std::unordered_map<const FuncExpression*, std::string> m_callKeys;
    std::unordered_map<std::string, FloatSeries> m_callResults;
    int32_t m_break = 0;
    int32_t m_continue = 0;
    ICompileUnit* m_unit;
    int32_t m_barIndex = -1;
    int32_t m_word = 0;
    int32_t m_dataId;
};

// Period code of a reference's period word ("DAY" 8, ...); -1 for an unknown word.
int32_t ReferencePeriodCode(const std::string& word);
// Maps values with times T onto own bars O: the first of theirs not before each own bar,
// and after their last bar the last exact match carries on.
FloatSeries AlignByTime(const FloatVector& values, const std::vector<int64_t>& their,
                        const std::vector<int64_t>& own);
