/*
 * Runs a compiled formula over one data set by walking its syntax tree and hands the values to a
 * result set. Calculate binds the parameters, marks the unit busy, saves its values, runs the
 * statements, collects outputs and elements and then restores the unit, in that order. The walk
 * shares the current bar inside an IF over a series, the break and continue flags, and the series
 * kept for repeated calls. Quoted references run another unit through a second visitor or read
 * from the data provider.
 */
#include "formula/runtime/AccessCore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "formula/lang/DateSeries.h"
#include "formula/lang/Indicator.h"
#include "formula/lang/Parameter.h"
#include "formula/lang/Token.h"
#include "formula/runtime/BuiltinRegistry.h"
#include "formula/runtime/CompileUnit.h"
#include "formula/lang/FunctionIds.h"
#include "formula/runtime/FormulaRegistry.h"
#include "formula/runtime/FusedProgram.h"
#include "formula/runtime/Operators.h"
#include "formula/runtime/ResultSet.h"
#include "formula/runtime/RuntimeTexts.h"

namespace {

// Cuts a value towards zero for use as a subscript or size: 2.9 gives 2. Empty values and values
// beyond the int32 range give INT32_MIN, which the callers' tests for k < 1 and n > 0 turn away.
int32_t Trunc(float v) {
    if (IsEmptyValue(v)) return INT32_MIN;
    double t = std::trunc(static_cast<double>(v));
    if (t < INT32_MIN || t > INT32_MAX) return INT32_MIN;
    return static_cast<int32_t>(t);
}

// A value outside the parameter's range is replaced by the default, not moved to the nearest
// limit: with range 1 to 100 and default 20, 150 gives 20.
float ChooseParam(const Parameter* p, const float* supplied) {
    if (!supplied) return p->GetDefault();
    float v = *supplied;
    if (IsEmptyValue(v) || v < p->GetMin() || v > p->GetMax()) return p->GetDefault();
    return v;
}

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Splits at the first occurrence of `sep`, both pieces trimmed of spaces.
std::pair<std::string, std::string> SplitAt(const std::string& text, char sep) {
    size_t p = text.find(sep);
    if (p == std::string::npos) return {Trim(text), {}};
    return {Trim(text.substr(0, p)), Trim(text.substr(p + 1))};
}

// Finds the calls of a unit that evaluate to the same series every time within one run: a
// pure built-in whose arguments are numbers, texts, INPUT parameters, operators over them and
// other such calls. Such a call made in several places (BOLL's STD(CLOSE,N) twice, KDJ's
// LLV(LOW,N) twice) is computed once per run.
class RepeatedCalls {
public:
    // Use a fresh object for each Collect, as PrepareTopLevel does: counts and written names would
    // add up.
    explicit RepeatedCalls(ICompileUnit* unit) : m_unit(unit) {}

    // The calls whose key occurs at least twice, with their keys.
    std::unordered_map<const FuncExpression*, std::string> Collect(Statement* first) {
        // The whole tree is walked before filtering, because a write further down also rules out
        // an earlier call that reads the name.
        Statements(first);
        std::unordered_map<const FuncExpression*, std::string> out;
        for (auto& [node, key] : m_keys) {
            // A parameter the formula writes to (should the parser ever let one through) is
            // not constant.
            bool constant = true;
            for (const std::string& name : m_reads[node]) constant = constant && !m_writtenNames.count(name);
            // The count is of places in the tree, not of executions, so a call written once inside
            // a loop is not kept.
            if (constant && m_count[key] >= 2) out.emplace(node, std::move(key));
        }
        return out;
    }

private:
    // Gathers the names written during a run and passes the expressions to Key. The keys returned
    // are ignored here; what matters is what Key leaves in m_keys, m_count and m_reads.
    void Statements(Statement* s) {
        for (; s; s = s->GetNextStatement()) {
            if (auto* a = dynamic_cast<AssignStatement*>(s)) {
                Key(a->GetValue());
                if (auto* t = dynamic_cast<IndicatorExpression*>(a->GetTarget())) {
                    m_writtenNames.insert(t->GetName());
                    Key(t->GetIndex());
                }
            } else if (auto* o = dynamic_cast<OutputStatement*>(s)) {
                Key(o->GetExpression());
            } else if (auto* e = dynamic_cast<ExpressionStatement*>(s)) {
                Key(e->GetExpression());
            } else if (auto* i = dynamic_cast<IfElseStatement*>(s)) {
                Key(i->GetCondition());
                Statements(i->GetThen());
                Statements(i->GetElse());
            } else if (auto* w = dynamic_cast<WhileDoStatement*>(s)) {
                Key(w->GetCondition());
                Statements(w->GetBody());
            } else if (auto* f = dynamic_cast<ForStatement*>(s)) {
                m_writtenNames.insert(f->GetVariable());
                Key(f->GetStart());
                Key(f->GetEnd());
                Statements(f->GetBody());
            } else if (auto* d = dynamic_cast<DeclareStatement*>(s)) {
                if (const auto& names = d->GetNames())
                    for (const std::string& n : *names) m_writtenNames.insert(n);
                Keys(d->GetSizes());
                Keys(d->GetInitialValues());
            }
        }
    }

    void Keys(const ExpressionList& list) {
        if (list)
            for (Expression* e : *list) Key(e);
    }

    // The canonical text of a constant expression; empty when the expression is not constant.
    // Records the keys of pure calls met on the way.
    std::string Key(Expression* e, std::vector<std::string>* reads = nullptr) {
        if (!e) return {};
        switch (e->GetExpressionKind()) {
        case EXPR_CONST: {
            auto* c = static_cast<ConstExpression*>(e);
            char buf[32];
            // Hexadecimal notation loses no digits, so different numbers do not share a key; the
            // added quotes keep a text apart from a number.
            std::snprintf(buf, sizeof buf, "%a", static_cast<double>(c->GetValue()));
            return IsEmptyValue(c->GetValue()) ? "\"" + c->GetText() + "\"" : std::string(buf);
        }
        case EXPR_INDICATOR: {
            auto* v = static_cast<IndicatorExpression*>(e);
            // A subscripted value is not constant, yet its index may contain calls worth keeping,
            // so the index is still walked.
            if (v->GetIndex()) {
                Key(v->GetIndex());
                return {};
            }
            // Other kinds of variable can change during the run, so they give no key. The name
            // goes into reads for Collect to compare with the written names.
            if (m_unit->GetVariableKind(v->GetName()) != PZ_KIND_PARAMETER) return {};
            if (reads) reads->push_back(v->GetName());
            return "$" + v->GetName();
        }
        case EXPR_OPER: {
            auto* op = static_cast<OperExpression*>(e);
            std::string l = Key(op->GetLeft(), reads), r = Key(op->GetRight(), reads);
            // An absent left operand is allowed, as for NOT; one that is present but not constant
            // spoils the whole operation.
            if ((op->GetLeft() && l.empty()) || r.empty()) return {};
            return "(" + l + " " + std::to_string(op->GetOperator()) + " " + r + ")";
        }
        case EXPR_FUNC: {
            auto* call = static_cast<FuncExpression*>(e);
            FunctionRef f = FindBuiltinFunction(call->GetName());
            std::vector<std::string> ownReads;
            // The key joins the built-in's id, the node's value type and the argument keys. Were
            // CLOSE id 3 and STD id 40, both typed 19, STD(CLOSE,N) would give 40:19(3:19(),$N,).
            std::string key = f ? std::to_string(f->GetId()) + ":" + std::to_string(call->GetValueType()) + "("
                                : std::string();
            bool pure = f && IsPureBuiltin(f->GetId());
            if (const ExpressionList& args = call->GetArguments())
                for (Expression* a : *args) {
                    // The walk goes on after an argument that is not constant, because pure calls
                    // nested in later ones must still be counted.
                    std::string k = Key(a, &ownReads);
                    pure = pure && !k.empty();
                    key += k + ",";
                }
            if (!pure) return {};
            key += ")";
            m_keys[call] = key;
            ++m_count[key];
            m_reads[call] = ownReads;
            // An enclosing call depends on what its arguments read, so the names are passed up to
            // it.
            if (reads) reads->insert(reads->end(), ownReads.begin(), ownReads.end());
            return key;
        }
        case EXPR_INVOKE_STRING:
            // Arguments of a quoted reference may be evaluated under another period: none of
            // their calls is kept.
            return {};
        default:
            return {};
        }
    }

    ICompileUnit* m_unit;
    std::unordered_map<const FuncExpression*, std::string> m_keys;
    std::unordered_map<const FuncExpression*, std::vector<std::string>> m_reads;
    std::unordered_map<std::string, int> m_count;
    std::set<std::string> m_writtenNames;
};

}  // namespace

// Stores the chosen number in the parameter itself and as a label of the result. Null parameters
// are skipped, so positions in the returned vector can differ from those in the unit's list. A
// name missing from params gets its default.
std::vector<float> BindParameters(ICompileUnit* unit, const ParamValues* params, CResultSet* result) {
    result->ClearLabels();
    std::vector<float> values;
    ParameterList parameters = unit->GetParameters();
    for (Parameter* p : *parameters) {
        if (!p) continue;
        const float* supplied = nullptr;
        if (params && !params->empty()) {
            auto it = params->find(p->NameRef());
            if (it != params->end()) supplied = &it->second;
        }
        float v = ChooseParam(p, supplied);
        p->SetNumber(v);
        result->AddLabel(p->GetName(), v);
        values.push_back(v);
    }
    return values;
}

// Old lines and elements are cleared first, so a reused result set holds this run alone. Calculate
// calls this before RestoreValues, while the outputs still hold what the run gave them.
void CollectResult(ICompileUnit* unit, CResultSet* result) {
    result->ClearLines();
    OutputList outputs = unit->GetOutputs();
    for (OutputLine* o : *outputs) result->AddLine(o);
    result->ClearElements();
    UnitElementList elements = unit->GetElements();
    for (IPaintingElement* e : *elements) result->AddElement(e);
}

bool AccessCore::CalculateByName(int32_t dataId, const std::string& name,
                                 const ParamValues* params, CResultSet* result) {
    ICompileUnit* unit = GetIndicatorCompileUnit(name);
    if (!unit) {
        m_error = kMsgIndicatorNotFound;
        return false;
    }
    return Calculate(dataId, unit, params, 1, result);
}

// Returns false, with result and unit untouched, when either is null or the unit is busy. True
// means that the run took place; a failed statement does not change it, since RunTopLevel reports
// nothing.
bool AccessCore::Calculate(int32_t dataId, ICompileUnit* unit, const ParamValues* params,
                           int32_t runFlag, CResultSet* result) {
    if (!unit || !result) {
        m_error = kMsgUnitOrResultMissing;
        return false;
    }
    if (!unit->IsIdle()) {
        m_error = kMsgUnitBusy;
        return false;
    }
    SeriesPoolCalculation calculation;
    BindParameters(unit, params, result);
    // While the unit is marked busy, EvaluateIndicatorOutput refuses a reference back to it, which
    // would otherwise recurse without end.
    unit->SetIdle(0);
    unit->SaveValues();
    {
        DataProviderPin pin(dataId);
        AstVisitor visitor(dataId, unit, runFlag);
        visitor.SetFusion(m_fusion);
        visitor.RunTopLevel(unit->GetFirstStatement());
    }
    CollectResult(unit, result);
    unit->RestoreValues();
    unit->SetIdle(1);
    return true;
}

AstVisitor::AstVisitor(int32_t dataId, ICompileUnit* unit, int32_t runFlag)
    : m_runFlag(runFlag), m_unit(unit), m_dataId(dataId) {}

void AstVisitor::RunTopLevel(Statement* first) {
    if (m_fusion) {
        RunFusedProgram(*this, first);
        return;
    }
    PrepareTopLevel(first);
    for (Statement* s = first; s; s = s->GetNextStatement()) RunStatement(s);
}

// Kept series hold for one data set and one set of parameter values, so results of an earlier run
// are dropped.
void AstVisitor::PrepareTopLevel(Statement* first) {
    m_callKeys = RepeatedCalls(m_unit).Collect(first);
    m_callResults.clear();
}

// Accept's result is ignored, so a failed statement does not stop the ones after it. The 0 passed
// down gives way to a statement's own element or output number where it has one.
void AstVisitor::RunStatement(Statement* statement) {
    CPZVariant value;
    statement->Accept(this, value, 0);
    // A BREAK outside any loop ends only its own statement; left set, it would silently cut
    // short every later branch and loop of the run.
    m_break = 0;
    m_continue = 0;
}

// Leaves the break and continue flags set on return, so that they reach the loop around the IF,
// where RunLoopBody clears them.
void AstVisitor::RunBranch(Statement* first, int number) {
    for (Statement* s = first; s; s = s->GetNextStatement()) {
        CPZVariant value;
        s->Accept(this, value, number);
        if (m_break || m_continue) return;
    }
}

// Returns false when the loop must end. The innermost loop clears the flag it acts on, so a BREAK
// there leaves an outer loop running.
bool AstVisitor::RunLoopBody(Statement* first, int number) {
    for (Statement* s = first; s; s = s->GetNextStatement()) {
        CPZVariant value;
        s->Accept(this, value, number);
        if (m_break) {
            m_break = 0;
            return false;
        }
        if (m_continue) {
            m_continue = 0;
            return true;
        }
    }
    return true;
}

// An empty value counts as true; the IF visit applies the same rule to the bars of a series.
bool AstVisitor::ConditionHolds(const CPZVariant& cond) const {
    float v = cond.ToNumber();
    return IsEmptyValue(v) || v != 0.0f;
}

int AstVisitor::Visit(WhileDoStatement* node, CPZVariant&, int number) {
    CPZVariant cond;
    if (!node->GetCondition() || !node->GetCondition()->Accept(this, cond, number)) return 1;
    // The pass limit ends a loop whose condition stays true. After a CONTINUE RunLoopBody returns
    // true, so the condition is evaluated again.
    for (int64_t pass = 0; ConditionHolds(cond) && pass < kMaxLoopPasses; ++pass) {
        if (!RunLoopBody(node->GetBody(), number)) break;
        // A visit can succeed without setting its result, as TakeCallResult shows; the reset keeps
        // the previous pass's value from being tested again.
        cond = CPZVariant();
        if (!node->GetCondition()->Accept(this, cond, number)) break;
    }
    return 1;
}

// A number picks a branch once, a series picks one per bar: for 1, 0, empty, THEN runs at bars 0
// and 2 and ELSE at bar 1. With a failed condition or another type neither branch runs.
int AstVisitor::Visit(IfElseStatement* node, CPZVariant&, int number) {
    CPZVariant cond;
    if (!node->GetCondition() || !node->GetCondition()->Accept(this, cond, number)) return 1;
    if (cond.GetType() == PZ_NUMBER) {
        if (ConditionHolds(cond))
            RunBranch(node->GetThen(), number);
        else if (node->GetElse())
            RunBranch(node->GetElse(), number);
        return 1;
    }
    if (cond.GetType() != PZ_SERIES) return 1;
    FloatSeries s = cond.GetSeries();
    if (!s) return 1;
    auto holds = [](float v) { return IsEmptyValue(v) || v != 0.0f; };
    // An IF nested in another's bar loop looks at the current bar alone; a loop of its own would
    // reset m_barIndex under the outer one. If its series is too short for that bar, neither
    // branch runs.
    if (m_barIndex >= 0) {
        if (static_cast<size_t>(m_barIndex) >= s->size()) return 1;
        if (holds((*s)[m_barIndex]))
            RunBranch(node->GetThen(), number);
        else if (node->GetElse())
            RunBranch(node->GetElse(), number);
        return 1;
    }
    for (size_t i = 0; i < s->size(); ++i) {
        // The bar index changes what a branch does: assignments to a series write this one
        // element, and built-ins get series arguments cut after this bar.
        m_barIndex = static_cast<int32_t>(i);
        if (holds((*s)[i]))
            RunBranch(node->GetThen(), number);
        else if (node->GetElse())
            RunBranch(node->GetElse(), number);
        // Ends the walk over the remaining bars but leaves the flag set for an enclosing loop;
        // outside a loop RunStatement clears it.
        if (m_break || m_continue) break;
    }
    // With -1 statements work on whole series again; left at a bar, later assignments would write
    // a single element.
    m_barIndex = -1;
    return 1;
}

// If a bound fails or is empty, or the variable is unknown, the body does not run, yet the visit
// returns 1.
int AstVisitor::Visit(ForStatement* node, CPZVariant&, int number) {
    CPZVariant start, end;
    if (!node->GetStart() || !node->GetStart()->Accept(this, start, number)) return 1;
    if (!node->GetEnd() || !node->GetEnd()->Accept(this, end, number)) return 1;
    CPZVariant* var = m_unit->GetVariable(node->GetVariable());
    if (!var) return 1;
    float endValue = end.ToNumber();
    if (IsEmptyValue(start.ToNumber()) || IsEmptyValue(endValue)) return 1;
    // A double counter stays exact far beyond where a float stops counting (16777216).
    double counter = start.ToNumber();
    const bool up = node->IsAscending() != 0;
    for (int64_t pass = 0; pass < kMaxLoopPasses; ++pass) {
        if (IsEmptyValue(endValue)) break;
        if (up ? !(counter <= endValue) : !(counter >= endValue)) break;
        // The variable is set afresh from counter, so a body that assigns to it does not change
        // the number of passes. After counting from 1 to 3 it stays at 3, not 4, unless the body
        // writes it.
        var->SetNumber(static_cast<float>(counter));
        if (!RunLoopBody(node->GetBody(), number)) break;
        CPZVariant again;
        // The end is evaluated again after a pass, so the body can move it; an end that fails or
        // becomes empty stops the loop.
        if (!node->GetEnd()->Accept(this, again, number)) break;
        endValue = again.ToNumber();
        counter += up ? 1.0 : -1.0;
    }
    return 1;
}

int AstVisitor::Visit(BreakStatement*, CPZVariant&, int) {
    m_break = 1;
    return 1;
}

int AstVisitor::Visit(ContinueStatement*, CPZVariant&, int) {
    m_continue = 1;
    return 1;
}

// The value is evaluated with the statement's element number, so a drawing call on the right-hand
// side finds its painting element. A failing value, target or subscript returns 0 and leaves the
// variable unchanged.
int AstVisitor::Visit(AssignStatement* node, CPZVariant&, int number) {
    const int n = node->GetElementNumber() != -1 ? node->GetElementNumber() : number;
    CPZVariant value;
    if (!node->GetValue() || !node->GetValue()->Accept(this, value, n)) return 0;
    auto* target = dynamic_cast<IndicatorExpression*>(node->GetTarget());
    if (!target) return 0;
    CPZVariant* var = m_unit->GetVariable(target->GetName());
    if (!var) return 0;
    const int32_t type = var->GetType();
    if (target->GetIndex()) {
        CPZVariant index;
        if (!target->GetIndex()->Accept(this, index, n)) return 0;
        int32_t k = Trunc(index.ToNumber());
        // Subscripts count from 1: with length 10, 1 to 10 are valid and k - 1 is the element. An
        // empty subscript, turned into INT32_MIN by Trunc, fails here too.
        if (k < 1 || k > var->GetLength()) return 0;
        // Other values, such as a kept call result, may hold the same vector; writing in place
        // would change them as well.
        var->MakeSeriesUnique();
        if (type == PZ_SERIES || type == PZ_ARRAY)
            (*var->SeriesData())[k - 1] = value.ToNumber();
        else if (type == PZ_STRING_SERIES)
            (*var->StringData())[k - 1] = value.GetString();
        return 1;
    }
    switch (type) {
    case PZ_SERIES:
        // Inside a bar loop one element changes. A series value supplies its element at the same
        // bar, or empty if it is too short; a text changes nothing.
        if (m_barIndex >= 0) {
            var->MakeSeriesUnique();
            FloatVector* target = var->SeriesData();
            if (!target || static_cast<size_t>(m_barIndex) >= target->size()) return 1;
            if (value.GetType() == PZ_NUMBER) {
                (*target)[m_barIndex] = value.ToNumber();
            } else if (FloatVector* src = value.SeriesData(); src && value.GetType() == PZ_SERIES) {
                (*target)[m_barIndex] = static_cast<size_t>(m_barIndex) < src->size()
                                            ? (*src)[m_barIndex]
                                            : EmptyValue();
            }
        } else if (value.GetType() == PZ_NUMBER) {
            var->FillSeries(m_dataId, value.ToNumber());
        } else if (value.GetType() == PZ_SERIES && value.SeriesHolder()) {
            var->Assign(value);
        }
        return 1;
    // Without a subscript, a string series or an array gets the one value in each element and
    // keeps its length.
    case PZ_STRING_SERIES:
        var->MakeSeriesUnique();
        if (auto* v = var->StringData()) std::fill(v->begin(), v->end(), value.GetString());
        return 1;
    case PZ_ARRAY:
        var->MakeSeriesUnique();
        if (auto* v = var->SeriesData()) std::fill(v->begin(), v->end(), value.ToNumber());
        return 1;
    default:
        var->Assign(value);
        return 1;
    }
}

int AstVisitor::Visit(DeclareStatement* node, CPZVariant&, int number) {
    const auto& names = node->GetNames();
    if (!names) return 1;
    const auto& sizes = node->GetSizes();
    const auto& inits = node->GetInitialValues();
    for (size_t i = 0; i < names->size(); ++i) {
        CPZVariant* var = m_unit->GetVariable((*names)[i]);
        if (!var) continue;
        CPZVariant size, init;
        bool ok = sizes && i < sizes->size() && (*sizes)[i] && (*sizes)[i]->Accept(this, size, number);
        ok = ok && inits && i < inits->size() && (*inits)[i] && (*inits)[i]->Accept(this, init, number);
        // An entry needs both its size and its initial value. If either is missing or fails, that
        // variable's series is cleared and the next name is handled.
        if (!ok) {
            var->ClearSeries();
            continue;
        }
        int32_t n = Trunc(size.ToNumber());
        // A size of 10.7 makes 10 elements; a negative or empty size makes none.
        size_t count = n > 0 ? static_cast<size_t>(n) : 0;
        if (var->GetType() == PZ_STRING_SERIES)
            var->SetStringHolder(StringSeries(new std::vector<std::string>(count, init.GetString())));
        else if (var->GetType() == PZ_ARRAY)
            var->SetSeriesHolder(MakeFilledFloatSeries(count, init.ToNumber()));
    }
    return 1;
}

int AstVisitor::Visit(OutputStatement* node, CPZVariant&, int number) {
    const int n = node->GetElementNumber() != -1 ? node->GetElementNumber() : number;
    CPZVariant* output = m_unit->GetVariable(node->GetName());
    CPZVariant value;
    // The expression is evaluated even when the output is unknown. If it fails, the output is
    // cleared, so that an earlier series does not pass for this run's result.
    bool ok = node->GetExpression() && node->GetExpression()->Accept(this, value, n);
    if (!output) return 1;
    if (ok)
        output->Assign(value);
    else
        output->ClearSeries();
    return 1;
}

int AstVisitor::Visit(ExpressionStatement* node, CPZVariant&, int) {
    Expression* expr = node->GetExpression();
    if (!expr) return 1;
    const int n = node->GetNumber();
    if (expr->GetExpressionKind() == EXPR_FUNC &&
        GetBuiltinFunctionKind(static_cast<FuncExpression*>(expr)->GetName()) == BK_DRAWING) {
        // EvaluateIndicatorOutput runs with flag 0, so unnamed drawing calls of a referenced
        // formula are skipped.
        if (m_runFlag == 0) return 1;
        CPZVariant dropped;
        expr->Accept(this, dropped, n);
        return 1;
    }
    CPZVariant value;
    // On failure the output line keeps what it had, unlike a named output, which is cleared.
    if (expr->Accept(this, value, n)) {
        if (OutputLine* out = m_unit->GetOutput(n - 1)) out->Assign(value);
    }
    return 1;
}

int AstVisitor::Visit(VarExpression*, CPZVariant&, int) { return 1; }
int AstVisitor::Visit(ParamExpression*, CPZVariant&, int) { return 1; }

int AstVisitor::Visit(ConstExpression* node, CPZVariant& result, int) {
    if (IsEmptyValue(node->GetValue()))
        result.SetString(node->GetText());
    else
        result.SetNumber(node->GetValue());
    return 1;
}

int AstVisitor::Visit(ColorExpression* node, CPZVariant& result, int) {
    result.SetString(node->GetName());
    result.SetType(PZ_COLOR);
    return 1;
}

// Returns 0 for an unknown name, a subscript outside 1 to the length, or a subscript on a value
// that is neither series nor array. Inside a bar loop the whole series is still returned;
// assignments and built-in calls apply the bar themselves.
int AstVisitor::Visit(IndicatorExpression* node, CPZVariant& result, int number) {
    CPZVariant* var = m_unit->GetVariable(node->GetName());
    if (!node->GetIndex()) {
        if (!var) return 0;
        result.ShareFrom(var);
        return 1;
    }
    CPZVariant index;
    if (!node->GetIndex()->Accept(this, index, number)) return 0;
    if (!var) return 0;
    int32_t k = Trunc(index.ToNumber());
    if (k < 1 || k > var->GetLength()) return 0;
    switch (var->GetType()) {
    case PZ_SERIES:
    case PZ_ARRAY: result.SetNumber((*var->SeriesData())[k - 1]); return 1;
    case PZ_STRING_SERIES: result.SetString((*var->StringData())[k - 1]); return 1;
    default: return 0;
    }
}

int AstVisitor::Visit(OperExpression* node, CPZVariant& result, int number) {
    CPZVariant left, right;
    bool hasLeft = node->GetLeft() && node->GetLeft()->Accept(this, left, number);
    bool hasRight = node->GetRight() && node->GetRight()->Accept(this, right, number);
    // An operand that is missing or fails goes in as null, so NOT arrives without a left one. The
    // bar index passed along is -1 outside a bar loop.
    return ApplyOperator(hasLeft ? &left : nullptr, hasRight ? &right : nullptr,
                         node->GetOperator(), result, m_barIndex);
}

// Null means that the call is not repeated or must not be kept now. The pointer leads into
// m_callKeys and holds until the next PrepareTopLevel.
const std::string* AstVisitor::CachedCallKey(const FuncExpression* node) const {
    // Inside an IF over a series the arguments are cut at the current bar: nothing is kept.
    if (m_barIndex >= 0 || m_callKeys.empty()) return nullptr;
    auto it = m_callKeys.find(node);
    return it == m_callKeys.end() ? nullptr : &it->second;
}

// Looks for a kept series first; otherwise evaluates the arguments, fits them to the declared
// types, cuts series at the current bar and calls the built-in. An unknown name, or an argument
// that fails or does not fit, returns 0.
int AstVisitor::Visit(FuncExpression* node, CPZVariant& result, int number) {
    const std::string* key = CachedCallKey(node);
    if (key) {
        auto kept = m_callResults.find(*key);
        if (kept != m_callResults.end()) {
            CPZVariant out;
            out.SetSeries(kept->second);
            TakeCallResult(node, out, result);
            return 1;
        }
    }
    FunctionRef f = FindBuiltinFunction(node->GetName());
    if (!f) return 0;
    std::vector<CPZVariant> args;
    if (const ExpressionList& list = node->GetArguments(); list && !list->empty()) {
        const std::vector<int32_t>& declared = f->GetArgTypes();
        args.reserve(list->size() + 2);
        for (size_t i = 0; i < list->size(); ++i) {
            CPZVariant v;
            Expression* arg = (*list)[i];
            if (!arg) return 0;
            // Built-ins never change their arguments, so a named value passed straight in is
            // shared rather than deep-copied as other reads are.
            auto* named = arg->GetExpressionKind() == EXPR_INDICATOR
                              ? static_cast<IndicatorExpression*>(arg)
                              : nullptr;
            if (named && !named->GetIndex()) {
                CPZVariant* var = m_unit->GetVariable(named->GetName());
                if (!var) return 0;
                v.Assign(*var);
            } else if (!arg->Accept(this, v, 0)) {
                return 0;
            }
            // Arguments past the declared list (FINANCE's second and third) pass unconverted.
            if (i < declared.size()) {
                const int32_t t = v.GetType();
                // Where a series is declared, a number becomes a one-element series and a text an
                // empty one. Where a number is declared, the series 5, 6, 7 gives 7, its last
                // element, and an empty series fails. A colour is passed as a number.
                switch (declared[i]) {
                case PZ_SERIES:
                    if (t == PZ_NUMBER)
                        v.SetSeries(MakeFilledFloatSeries(1, v.ToNumber()));
                    else if (t == PZ_STRING)
                        v.SetSeries(FloatSeries(new FloatVector()));
                    else if (t != PZ_SERIES)
                        return 0;
                    break;
                case PZ_NUMBER:
                    if (t == PZ_SERIES) {
                        const FloatVector* s = v.SeriesData();
                        if (!s || s->empty()) return 0;
                        v.SetNumber(s->back());
                    } else if (t != PZ_NUMBER) {
                        return 0;
                    }
                    break;
                case PZ_STRING:
                    if (t != PZ_STRING) return 0;
                    break;
                case PZ_COLOR:
                    if (t != PZ_NUMBER) return 0;
                    break;
                default: break;
                }
            }
            args.push_back(std::move(v));
        }
    }
    if (f->GetKind() == BK_FINANCE && args.size() == 1) {
        args.emplace_back(-1.0f);
        args.emplace_back(-1.0f);
    }
    IPaintingElement* element = f->GetKind() == BK_DRAWING ? m_unit->GetElement(number - 1) : nullptr;
    if (m_barIndex >= 0) {
        // At bar 4 a series of 10 keeps elements 0 to 4, so later bars cannot influence the call.
        // The cut builds a new vector because the old one may be shared with a variable.
        const size_t keep = static_cast<size_t>(m_barIndex) + 1;
        for (CPZVariant& a : args) {
            if (a.GetType() != PZ_SERIES || !a.SeriesData() || a.SeriesData()->size() <= keep) continue;
            const FloatVector& s = *a.SeriesData();
            a.SetSeries(FloatSeries(new FloatVector(s.begin(), s.begin() + static_cast<long>(keep))));
        }
    }
    CPZVariant out;
    if (!f->Call(m_dataId, out, std::move(args), element)) return 0;
    // The raw series is stored, before TakeCallResult fits it to the node. Calls that return a
    // number or text are not kept and are made again.
    if (key && out.GetType() == PZ_SERIES && out.SeriesData())
        m_callResults.emplace(*key, out.SeriesHolder());
    TakeCallResult(node, out, result);
    return 1;
}

// For a node typed as number the series 5, 6, 7 gives 5, its first element, and an empty series
// gives the empty value. If the node is typed neither number nor series, a series leaves result
// unset.
void AstVisitor::TakeCallResult(const FuncExpression* node, const CPZVariant& out, CPZVariant& result) {
    const int32_t nodeType = node->GetValueType();
    switch (out.GetType()) {
    case PZ_SERIES:
        if (nodeType == PZ_NUMBER) {
            const FloatVector* s = out.SeriesData();
            result.SetNumber(s && !s->empty() ? s->front() : EmptyValue());
        } else if (nodeType == PZ_SERIES) {
            result.SetSeries(out.GetSeries());
        }
        break;
    case PZ_NUMBER: result.SetNumber(out.ToNumber()); break;
    case PZ_STRING: result.SetString(out.GetString()); break;
    default: break;
    }
}

// ---- quoted references ----

int32_t ReferencePeriodCode(const std::string& word) {
    // Code 2 has no word here. An unknown word gives -1, for which Visit takes the provider's
    // current reference period.
    static const struct {
        const char* word;
        int32_t code;
    } kPeriods[] = {{"MIN1", 0},     {"MIN5", 1},    {"MIN15", 3}, {"MIN30", 4},  {"MIN60", 5},
                    {"MIN120", 6},   {"MIN240", 7},  {"DAY", 8},   {"WEEK", 9},   {"MONTH", 10},
                    {"SEASON", 11},  {"HALFYEAR", 12}, {"YEAR", 13}};
    const std::string w = Upper(word);
    for (const auto& p : kPeriods)
        if (w == p.word) return p.code;
    return -1;
}

// Gives an own time the value of the first foreign bar at or after it. With foreign times 5 and 10
// holding 1.5 and 2.5, own times 4, 5, 6, 10, 11 get 1.5, 1.5, 2.5, 2.5, 2.5. Both time lists must
// ascend, because i moves forward only.
FloatSeries AlignByTime(const FloatVector& values, const std::vector<int64_t>& their,
                        const std::vector<int64_t>& own) {
    FloatSeries out = MakeFloatSeries(own.size());
    // Own times past the last foreign bar get the value of the latest exact time match, or empty
    // without one: in the example above, without own time 10, time 11 would get 1.5.
    float carried = EmptyValue();
    size_t i = 0;
    const size_t n = std::min(values.size(), their.size());
    for (size_t j = 0; j < own.size(); ++j) {
        while (i < n && their[i] < own[j]) ++i;
        if (i < n) {
            (*out)[j] = values[i];
            if (their[i] == own[j]) carried = values[i];
        } else {
            (*out)[j] = carried;
        }
    }
    return out;
}

int AstVisitor::Visit(InvokeStringExpression* node, CPZVariant& result, int) {
    std::shared_ptr<DataProvider> provider = GetDataProvider(m_dataId);
    if (!provider) return 0;
    const std::string& text = node->GetText();
    auto firstOutputOf = [](const std::string& name) {
        ICompileUnit* unit = GetIndicatorCompileUnit(name);
        OutputLine* first = unit ? unit->GetOutput(0) : nullptr;
        return first ? first->GetName() : std::string();
    };
    auto inPeriod = [&](const std::string& name, const std::string& output, const std::string& word) {
        int32_t p = ReferencePeriodCode(word);
        // The reference period is state of the provider, so it is put back whether or not the
        // evaluation succeeds; left changed, the rest of the calling formula would read another
        // period.
        const int32_t saved = provider->GetRefPeriod();
        if (p < 0) p = saved;
        provider->SetRefPeriod(p);
        bool ok = EvaluateIndicatorOutput(name, output, node->GetArguments(), result);
        provider->SetRefPeriod(saved);
        return ok && AlignToPeriod(result, p, saved);
    };
    switch (node->GetReferenceKind()) {
    case REF_GOODS_DATA: {
        auto [code, field] = SplitAt(text, '$');
        return ReadInstrumentField(code, Upper(field), result) ? 1 : 0;
    }
    case REF_INDICATOR_PERIOD: {
        auto [name, period] = SplitAt(text, '#');
        name = Upper(name);
        // Held from the lookup of the first output's name to the end of the evaluation, so both
        // use the same unit. EvaluateIndicatorOutput locks again, hence the recursive mutex.
        std::lock_guard<std::recursive_mutex> lock(FormulaCompileMutex());
        return inPeriod(name, firstOutputOf(name), period) ? 1 : 0;
    }
    case REF_OUTPUT: {
        auto [name, output] = SplitAt(text, '.');
        return EvaluateIndicatorOutput(Upper(name), output, node->GetArguments(), result) ? 1 : 0;
    }
    case REF_OUTPUT_PERIOD: {
        // "MACD.DIF#WEEK" splits into "MACD" and "DIF#WEEK", then into "DIF" and "WEEK".
        auto [name, rest] = SplitAt(text, '.');
        auto [output, period] = SplitAt(rest, '#');
        return inPeriod(Upper(name), output, period) ? 1 : 0;
    }
    case REF_PLAIN: {
        const std::string name = Upper(Trim(text));
        std::lock_guard<std::recursive_mutex> lock(FormulaCompileMutex());
        // An indicator wins over a date series of the same name. The date series is looked up as
        // written, not upper-cased.
        if (HasIndicatorNamed(name))
            return EvaluateIndicatorOutput(name, firstOutputOf(name), node->GetArguments(), result) ? 1 : 0;
        return ReadDateSeries(Trim(text), result) ? 1 : 0;
    }
    default: return 0;
    }
}

bool AstVisitor::EvaluateIndicatorOutput(const std::string& name, const std::string& output,
                                         const ExpressionList& args, CPZVariant& result) {
    // The catalogue's units may be compiled or replaced from the user-interface thread; the
    // compile mutex keeps this one alive while it runs here.
    std::lock_guard<std::recursive_mutex> lock(FormulaCompileMutex());
    ICompileUnit* unit = GetIndicatorCompileUnit(name);
    // A busy unit is in use by a run further up, so a formula that refers to itself, directly or
    // through others, fails here instead of recursing.
    if (!unit || !unit->IsIdle()) return false;

    std::vector<float> values;
    if (args) {
        // Arguments belong to the calling formula and are evaluated before the unit is marked
        // busy, so an argument may itself refer to the same indicator. One failing argument
        // discards the values gathered so far, and the parameters get their defaults.
        for (Expression* e : *args) {
            CPZVariant v;
            if (!e || !e->Accept(this, v, 0)) {
                values.clear();
                break;
            }
            if (v.GetType() == PZ_NUMBER) values.push_back(v.ToNumber());
        }
    }
    unit->SetIdle(0);
    unit->SaveValues();
    ParameterList parameters = unit->GetParameters();
    for (size_t i = 0; i < parameters->size(); ++i) {
        Parameter* p = (*parameters)[i];
        if (!p) continue;
        // Values match parameters by position: a single argument 12 for three parameters sets the
        // first, if in range, and leaves the others at their defaults.
        p->SetNumber(ChooseParam(p, i < values.size() ? &values[i] : nullptr));
    }
    {
        // A separate visitor leaves the caller's bar index, loop flags and kept calls untouched.
        AstVisitor inner(m_dataId, unit, 0);
        inner.SetFusion(m_fusion);
        inner.RunTopLevel(unit->GetFirstStatement());
    }
    const std::string wanted = Upper(output);
    bool matched = false;
    OutputList outputs = unit->GetOutputs();
    for (OutputLine* o : *outputs) {
        if (!o) continue;
        // A matching series output without data does not count as found, so the function can
        // return false for a known name.
        if (o->NameRef() == wanted && !(o->GetType() == PZ_SERIES && !o->SeriesHolder())) {
            result.Assign(*o);
            if (result.GetType() == PZ_NUMBER) {
                // The number is read before the type changes, then spread over a series, so the
                // caller gets a series either way.
                float number = result.ToNumber();
                result.SetType(PZ_SERIES);
                result.FillSeries(m_dataId, number);
            }
            matched = true;
        }
        // Lines are cleared whether they match or not, but after result has taken its value.
        o->ClearSeries();
    }
    unit->RestoreValues();
    unit->SetIdle(1);
    return matched;
}

bool AstVisitor::AlignToPeriod(CPZVariant& result, int32_t period, int32_t saved) {
    if (period == saved) return true;
    std::shared_ptr<DataProvider> provider = GetDataProvider(m_dataId);
    if (!provider) return false;
    const DataKey key = *provider->GetDataKey();
    auto times = [&](int32_t p) {
        return provider->GetTimes(key, provider->GetPeriod(), static_cast<int16_t>(p), 0,
                                  provider->GetDataStart(), provider->GetDataEnd());
    };
    TimeSeries their = times(period);
    TimeSeries own = times(saved);
    if (!their || !own) return false;
    const FloatVector* values = result.SeriesData();
    // Stands in for a missing series; AlignByTime then returns empty values for the whole length
    // of own.
    FloatVector none;
    result.SetSeries(AlignByTime(values ? *values : none, *their, *own));
    return true;
}

bool AstVisitor::ReadInstrumentField(const std::string& code, const std::string& field,
                                     CPZVariant& result) {
    result.SetType(PZ_SERIES);
    std::shared_ptr<DataProvider> provider = GetDataProvider(m_dataId);
    if (!provider) return false;
    DataKey key;
    // "SH123456" gives market 19 and code 123456. A code without a capital SZ or SH in front is
    // used whole, and the market keeps DataKey's initial value.
    if (code.compare(0, 2, "SZ") == 0) {
        key.market = 18;
        key.code = code.substr(2);
    } else if (code.compare(0, 2, "SH") == 0) {
        key.market = 19;
        key.code = code.substr(2);
    } else {
        key.code = code;
    }
    const int16_t period = provider->GetPeriod();
    const int16_t ref = static_cast<int16_t>(provider->GetRefPeriod());
    const int32_t start = provider->GetDataStart(), end = provider->GetDataEnd();
    TimeSeries own = provider->GetOwnTimes();
    FloatSeries theirs = provider->GetSeries(key, field, period, ref, 0, start, end);
    TimeSeries theirTimes = provider->GetTimes(key, period, ref, 0, start, end);
    // The series as read is the fallback: if either time list is missing, it is returned without
    // alignment.
    result.SetSeries(theirs);
    if (theirs && own && theirTimes) result.SetSeries(AlignByTime(*theirs, *theirTimes, *own));
    return result.SeriesHolder() ? true : false;
}

bool AstVisitor::ReadDateSeries(const std::string& name, CPZVariant& result) {
    std::shared_ptr<DataProvider> provider = GetDataProvider(m_dataId);
    if (!provider || !HasDateSeries(name)) return false;
    TimeSeries own = provider->GetOwnTimes();
    FloatSeries aligned = AlignDateSeries(name, own ? *own : std::vector<int64_t>());
    result.SetSeries(aligned);
    return aligned ? true : false;
}
