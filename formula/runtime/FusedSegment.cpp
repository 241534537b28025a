/*
 * Translates statements into a graph of fused nodes, computes the graph in one run and stores the
 * results in the unit's variables and outputs. TryAdd compiles each statement bottom-up, and every
 * compiled expression becomes either a number, folded at once where possible, or a node of the
 * graph. While statements are being added no target is written: m_locals holds what a name means
 * inside the segment and m_assignments the pending stores, which Run carries out. Expressions
 * without a fused form are evaluated early through Opaque, provided they are pure and read no name
 * the segment has assigned.
 */
#include "formula/runtime/FusedSegment.h"

#include <algorithm>

#include "formula/lang/FunctionIds.h"
#include "formula/lang/Keywords.h"
#include "formula/lang/SyntaxTree.h"
#include "formula/runtime/AccessCore.h"
#include "formula/runtime/BuiltinDispatch.h"
#include "formula/runtime/BuiltinRegistry.h"
#include "formula/runtime/CompileUnit.h"
#include "formula/runtime/FormulaRegistry.h"
#include "formula/runtime/FusedProgram.h"
#include "formula/runtime/Operators.h"

namespace {

// Binary operators that may become a kBinary node. KW_NOT is absent because CompileOperator
// handles it separately as the one unary operator.
bool IsFusedOperator(int code) {
    switch (code) {
    case KW_PLUS: case KW_MINUS: case KW_MUL: case KW_DIV: case KW_EQ: case KW_NE:
    case KW_GT: case KW_LT: case KW_GE: case KW_LE: case KW_AND: case KW_OR: return true;
    default: return false;
    }
}

// Gives the name under which the provider is asked for the series; null sends the call to Opaque
// instead.
const char* PriceField(int32_t id) {
    switch (id) {
    case FID_HIGH: return "HIGH";
    case FID_LOW: return "LOW";
    case FID_OPEN: return "OPEN";
    case FID_CLOSE: return "CLOSE";
    case FID_AMOUNT: return "AMOUNT";
    case FID_VOL: return "VOL";
    default: return nullptr;
    }
}

// Expressions the evaluator computes the same way whenever it is asked, with nothing else
// changed: evaluating one early, or twice, is then harmless.
bool IsPure(Expression* e) {
    // A missing index or left operand counts as pure. A null call argument does not, which is why
    // the argument loop below tests for it separately.
    if (!e) return true;
    switch (e->GetExpressionKind()) {
    case EXPR_CONST: return true;
    case EXPR_INDICATOR: return IsPure(static_cast<IndicatorExpression*>(e)->GetIndex());
    case EXPR_OPER: {
        auto* op = static_cast<OperExpression*>(e);
        return IsPure(op->GetLeft()) && IsPure(op->GetRight());
    }
    case EXPR_FUNC: {
        auto* call = static_cast<FuncExpression*>(e);
        FunctionRef f = FindBuiltinFunction(call->GetName());
        // An unknown function counts as impure. FID_DRAWNULL is admitted by its id, in addition to
        // what IsPureBuiltin accepts.
        if (!f || !(IsPureBuiltin(f->GetId()) || f->GetId() == FID_DRAWNULL)) return false;
        if (const ExpressionList& args = call->GetArguments())
            for (Expression* a : *args)
                if (!a || !IsPure(a)) return false;
        return true;
    }
    default: return false;
    }
}

}  // namespace

FusedSegment::FusedSegment(AstVisitor& visitor, ICompileUnit* unit, int32_t dataId, int64_t bars)
    : m_visitor(visitor), m_unit(unit), m_dataId(dataId), m_bars(bars) {
    // The range is read once, at construction; without a provider m_range keeps its initial value.
    if (std::shared_ptr<DataProvider> p = GetDataProvider(dataId)) m_range = {p->GetDataStart(), p->GetDataEnd()};
}

FusedSegment::~FusedSegment() = default;

// All or nothing: compiling can add nodes for the left part of an expression before the right part
// turns out to be unsupported, so a refusal must undo them. Sizes are enough to cut back the graph
// and the assignments, but m_locals is copied whole because an entry can be replaced in place.
bool FusedSegment::TryAdd(Statement* statement) {
    const int32_t nodes = m_graph.Size();
    const size_t assignments = m_assignments.size();
    std::map<std::string, FusedOperand> locals = m_locals;
    if (statement && AddStatement(statement)) {
        ++m_statements;
        return true;
    }
    m_graph.Truncate(nodes);
    m_assignments.resize(assignments);
    m_locals = std::move(locals);
    return false;
}

bool FusedSegment::AddStatement(Statement* statement) {
    switch (statement->GetStatementKind()) {
    case STMT_ASSIGN: {
        auto* a = static_cast<AssignStatement*>(statement);
        auto* target = dynamic_cast<IndicatorExpression*>(a->GetTarget());
        // An assignment to a single element, or to anything that is not a plain name, is refused.
        if (!a->GetValue() || !target || target->GetIndex()) return false;
        CPZVariant* var = m_unit->GetVariable(target->GetName());
        if (!var) return false;
        Value v = Compile(a->GetValue());
        if (!v) return false;
        auto local = m_locals.find(target->GetName());
        // An earlier assignment in this segment decides the type, because the variable itself
        // still has its old one until Run. If X was a number, X:=CLOSE makes it a series here, and
        // a following X:=1 is then filled to 1 at every bar.
        const int32_t type = local != m_locals.end() ? (local->second.IsSeries() ? PZ_SERIES : PZ_NUMBER)
                                                     : var->GetType();
        // A series variable given a number becomes that number at every bar.
        if (type == PZ_SERIES && !v->IsSeries()) v = Fill(v->number);
        else if (type == PZ_STRING_SERIES || type == PZ_ARRAY) return false;
        Assign(var, *v);
        return true;
    }
    case STMT_OUTPUT: {
        auto* o = static_cast<OutputStatement*>(statement);
        CPZVariant* output = m_unit->GetVariable(o->GetName());
        if (!output || !o->GetExpression()) return false;
        Value v = Compile(o->GetExpression());
        if (!v) return false;
        // Unlike an assignment, an output takes a number as it is, without widening it to a
        // series.
        Assign(output, *v);
        return true;
    }
    case STMT_EXPRESSION: {
        auto* s = static_cast<ExpressionStatement*>(statement);
        Expression* e = s->GetExpression();
        if (!e) return false;
        // Drawing calls are refused before compiling, so that the evaluator runs them in their
        // place.
        if (e->GetExpressionKind() == EXPR_FUNC &&
            GetBuiltinFunctionKind(static_cast<FuncExpression*>(e)->GetName()) == BK_DRAWING)
            return false;
        Value v = Compile(e);
        if (!v) return false;
        // Statement numbers start one above output indexes: number 1 asks for output 0. If there
        // is no such output, the statement is still accepted and its value is dropped.
        if (OutputLine* out = m_unit->GetOutput(s->GetNumber() - 1)) Assign(out, *v);
        return true;
    }
    default: return false;
    }
}

void FusedSegment::Assign(CPZVariant* target, FusedOperand value) {
    m_assignments.push_back({target, value});
    const std::string& name = target->NameRef();
    // The name is recorded only if looking it up in the unit gives this very target. Otherwise
    // later reads of the name would get this value instead of the variable they really refer to.
    if (!name.empty() && m_unit->GetVariable(name) == target) m_locals[name] = value;
}

FusedOperand FusedSegment::Add(FusedNode node) { return FusedOperand::Series(m_graph.Add(std::move(node))); }

// Turns a number into a node with that value at every bar, for places that must yield a series; an
// empty number gives an all-empty series.
FusedOperand FusedSegment::Fill(float number) {
    FusedNode n;
    n.op = FusedOp::kFill;
    n.args[0] = FusedOperand::Number(number);
    return Add(std::move(n));
}

FusedSegment::Value FusedSegment::ReadName(const std::string& name) {
    // The segment's own value must come first, since the variable still holds what it had before
    // the segment.
    auto local = m_locals.find(name);
    if (local != m_locals.end()) return local->second;
    CPZVariant* var = m_unit->GetVariable(name);
    if (!var) return std::nullopt;
    // The number can be fixed now: a later assignment in this segment goes through m_locals and
    // does not touch this operand.
    if (var->GetType() == PZ_NUMBER) return FusedOperand::Number(var->ToNumber());
    if (var->GetType() != PZ_SERIES) return std::nullopt;
    const FloatSeries& s = var->SeriesHolder();
    // Tiles are addressed by bar number, so a series of any other length cannot be an input.
    if (!s || static_cast<int64_t>(s->size()) != m_bars) return std::nullopt;
    FusedNode n;
    n.input = s;
    return Add(std::move(n));
}

// Errs on the side of yes, as CollectNames reports each name mentioned without telling how it is
// used.
bool FusedSegment::ReadsLocal(Expression* e) const {
    std::set<std::string> names;
    CollectNames(e, names);
    for (const std::string& name : names)
        if (m_locals.count(name)) return true;
    return false;
}

// Evaluates the expression now, through the visitor, and feeds the result to the graph as a number
// or an input node. It runs before the segment's pending stores, so it must not read a name
// assigned here, and its result may be thrown away if the statement is refused, so it must be
// pure.
FusedSegment::Value FusedSegment::Opaque(Expression* e) {
    if (!IsPure(e) || ReadsLocal(e)) return std::nullopt;
    CPZVariant v;
    if (!e->Accept(&m_visitor, v, 0)) return std::nullopt;
    if (v.GetType() == PZ_NUMBER) return FusedOperand::Number(v.ToNumber());
    if (v.GetType() != PZ_SERIES || !v.SeriesHolder() || static_cast<int64_t>(v.SeriesData()->size()) != m_bars)
        return std::nullopt;
    FusedNode n;
    n.input = v.SeriesHolder();
    return Add(std::move(n));
}

// No value means the expression cannot be part of this segment; the refusal travels up to TryAdd
// unless an enclosing call can be evaluated whole through Opaque.
FusedSegment::Value FusedSegment::Compile(Expression* e) {
    if (!e) return std::nullopt;
    switch (e->GetExpressionKind()) {
    case EXPR_CONST: {
        const float v = static_cast<ConstExpression*>(e)->GetValue();
        if (IsEmptyValue(v)) return std::nullopt;  // a text
        return FusedOperand::Number(v);
    }
    case EXPR_INDICATOR: {
        auto* named = static_cast<IndicatorExpression*>(e);
        // Indexed reads have no node of their own. If the name was assigned in this segment,
        // Opaque refuses, which makes RunFusedProgram run the segment and try again.
        if (named->GetIndex()) return Opaque(e);
        return ReadName(named->GetName());
    }
    case EXPR_OPER: return CompileOperator(static_cast<OperExpression*>(e));
    case EXPR_FUNC: return CompileCall(static_cast<FuncExpression*>(e));
    default: return std::nullopt;
    }
}

FusedSegment::Value FusedSegment::CompileOperator(OperExpression* e) {
    const int code = e->GetOperator();
    // A missing left operand marks a unary operator, and NOT is the only one accepted.
    if (!e->GetLeft()) {
        if (code != KW_NOT) return std::nullopt;
        Value r = Compile(e->GetRight());
        if (!r) return std::nullopt;
        if (r->IsSeries()) {
            FusedNode n;
            n.op = FusedOp::kNot;
            n.args[0] = *r;
            return Add(std::move(n));
        }
        CPZVariant operand(r->number), out;
        ApplyOperator(nullptr, &operand, KW_NOT, out);
        return FusedOperand::Number(out.ToNumber());
    }
    if (!IsFusedOperator(code)) return std::nullopt;
    Value l = Compile(e->GetLeft());
    if (!l) return std::nullopt;
    Value r = Compile(e->GetRight());
    if (!r) return std::nullopt;
    // Two numbers need no node: in (2 * 3) + CLOSE the product becomes 6 here, and only the
    // addition enters the graph.
    if (!l->IsSeries() && !r->IsSeries()) return FusedOperand::Number(ApplyScalarOperator(l->number, r->number, code));
    // An empty number empties every bar of the series.
    if ((!l->IsSeries() && IsEmptyValue(l->number)) || (!r->IsSeries() && IsEmptyValue(r->number)))
        return Fill(EmptyValue());
    FusedNode n;
    n.op = FusedOp::kBinary;
    n.code = code;
    n.args[0] = *l;
    n.args[1] = *r;
    return Add(std::move(n));
}

// Ends in one of four ways: a new node, an operand that already exists, a result from Opaque, or
// no value. The cases below leave the switch with break when the argument shapes or values don't
// fit, which leads to Opaque at the end.
FusedSegment::Value FusedSegment::CompileCall(FuncExpression* e) {
    FunctionRef f = FindBuiltinFunction(e->GetName());
    if (!f) return std::nullopt;
    // A call typed as a number takes the first element of its series: the evaluator's business.
    if (e->GetValueType() != PZ_SERIES) return Opaque(e);
    const int32_t id = f->GetId();
    const ExpressionList& list = e->GetArguments();
    const size_t argc = list ? list->size() : 0;
    if (argc == 0) {
        const char* field = PriceField(id);
        std::shared_ptr<DataProvider> provider = field ? GetDataProvider(m_dataId) : nullptr;
        if (!provider) return Opaque(e);
        FloatSeries s = provider->GetOwnSeries(field);
        // A wrong length refuses the call outright, without trying the evaluator.
        if (!s || static_cast<int64_t>(s->size()) != m_bars) return std::nullopt;
        FusedNode n;
        n.input = s;
        n.field = field;
        return Add(std::move(n));
    }
    std::vector<FusedOperand> args;
    for (Expression* a : *list) {
        Value v = Compile(a);
        // One argument that cannot be fused sends the whole call to the evaluator. Nodes already
        // added for earlier arguments stay in the graph unless TryAdd cuts them off.
        if (!v) return Opaque(e);
        args.push_back(*v);
    }
    // Checks both the number of arguments and their kinds: true stands for a series, false for a
    // number. So {true, false} fits MA(CLOSE, 5) but not MA(CLOSE, N) with N a series.
    auto shape = [&](std::initializer_list<bool> series) {
        if (series.size() != argc) return false;
        size_t i = 0;
        for (bool s : series)
            if (args[i++].IsSeries() != s) return false;
        return true;
    };
    auto node = [&](FusedOp op, int32_t code = 0) {
        FusedNode n;
        n.op = op;
        n.code = code;
        for (size_t i = 0; i < argc && i < 3; ++i) n.args[i] = args[i];
        return n;
    };
    // EMA, SMA, MEMA and DMA all become the same node and differ only in the factor. The numeric
    // arguments are already contained in it, so their operand slots are cleared.
    auto recurrence = [&](float factor) -> FusedOperand {
        // An empty or negative factor leaves every bar empty.
        if (IsEmptyValue(factor) || factor < 0) return Fill(EmptyValue());
        FusedNode n = node(FusedOp::kRecurrence);
        n.args[1] = {};
        n.args[2] = {};
        n.factor = factor;
        return Add(std::move(n));
    };
    // Moves the window length from the second operand into period, leaving the series as the only
    // operand.
    auto windowed = [&](FusedOp op, int32_t k, int32_t code = 0) {
        FusedNode n = node(op, code);
        n.args[1] = {};
        n.period = k;
        return n;
    };
    switch (id) {
    case FID_MA: {
        if (!shape({true, false})) break;
        const int32_t k = TruncToInt(args[1].number);
        // MA with a window below one is an empty series, whereas the deviations below leave their
        // invalid windows to the evaluator.
        if (k <= 0) return Fill(EmptyValue());
        return Add(windowed(FusedOp::kMovingAverage, k));
    }
    case FID_EMA: {
        if (!shape({true, false})) break;
        const float n = args[1].number;
        // For N = 12 the factor is 2 / 13, about 0.1538, computed in double and then rounded to
        // float. N = 0 is let through and gives 2.
        return recurrence(IsEmptyValue(n) || n < 0 ? EmptyValue()
                                                   : static_cast<float>(2.0 / (static_cast<double>(n) + 1.0)));
    }
    case FID_SMA: {
        if (!shape({true, false, false})) break;
        const float n = args[1].number, m = args[2].number;
        // SMA(X, 3, 1) gets 1 / 3. N is the divisor and must be positive, while M may be zero.
        return recurrence(!IsEmptyValue(n) && !IsEmptyValue(m) && n > 0 && m >= 0 ? m / n : EmptyValue());
    }
    case FID_MEMA: {
        if (!shape({true, false})) break;
        const float n = args[1].number;
        return recurrence(!IsEmptyValue(n) && n > 0 ? 1.0f / n : EmptyValue());
    }
    case FID_DMA:
        if (!shape({true, false})) break;
        // The second argument is the factor itself; if it is a series, the shape test above has
        // already left the switch.
        return recurrence(args[1].number);
    case FID_REF: {
        if (!shape({true, false})) break;
        const int32_t k = TruncToInt(args[1].number);
        // Shifting by as many bars as there are leaves no bar with a source. With 100 bars, k = 99
        // still gives bar 99 the value of bar 0, while k = 100 gives nothing.
        if (k < 0 || k >= m_bars) return Fill(EmptyValue());
        // A shift of zero is the series itself, so no node is added.
        if (k == 0) return args[0];
        return Add(windowed(FusedOp::kRef, k));
    }
    case FID_HHV:
    case FID_LLV: {
        if (!shape({true, false})) break;
        const float n = args[1].number;
        if (n < 0) break;  // no series at all
        const int32_t k = n > 0 ? TruncToInt(n) : 0;
        if (k < 0) break;
        // A window longer than the bars reaches back to bar 0 anyway.
        const int32_t window = static_cast<int32_t>(std::min<int64_t>(k, m_bars));
        return Add(windowed(FusedOp::kExtreme, window, id == FID_HHV ? 1 : 0));
    }
    case FID_STD:
    case FID_STDP:
    case FID_VAR:
    case FID_VARP: {
        if (!shape({true, false})) break;
        // Bit 0 of the node's code marks STD and VAR, bit 1 marks STD and STDP: STD is 3, STDP 2,
        // VAR 1 and VARP 0. The kinds with bit 0 set need a window of at least two bars, the
        // others at least one.
        const int32_t sample = id == FID_STD || id == FID_VAR ? 1 : 0;
        const int32_t k = TruncToInt(args[1].number);
        if (k < (sample ? 2 : 1)) break;  // no series at all
        // The deviation takes its mean from a moving average of the same series and window, so
        // that node must be added first and linked through partner.
        const int32_t mean = Add(windowed(FusedOp::kMovingAverage, k)).node;
        FusedNode n = windowed(FusedOp::kDeviation, k, sample | (id == FID_STD || id == FID_STDP ? 2 : 0));
        n.partner = mean;
        return Add(std::move(n));
    }
    case FID_SUM: {
        if (!shape({true, false})) break;
        const float n = args[1].number;
        if (n < 0) break;  // no series at all
        // An empty N is passed on as period 0, the same as N = 0.
        const int32_t k = IsEmptyValue(n) ? 0 : TruncToInt(n);
        return Add(windowed(FusedOp::kSum, std::max(k, 0)));
    }
    case FID_MAX:
    case FID_MIN:
        // Either operand may be a number, but not both.
        if (argc != 2 || (!args[0].IsSeries() && !args[1].IsSeries())) break;
        return Add(node(FusedOp::kMaxMin, id == FID_MAX ? 1 : 0));
    case FID_ABS:
        if (!shape({true})) break;
        return Add(node(FusedOp::kAbs));
    case FID_CROSS:
        if (argc != 2 || (!args[0].IsSeries() && !args[1].IsSeries())) break;
        return Add(node(FusedOp::kCross));
    case FID_IF: {
        // Without a series among them, IF gives a single element.
        if (argc != 3 || (!args[0].IsSeries() && !args[1].IsSeries() && !args[2].IsSeries())) break;
        // The branches may each be a series or a number here; the node takes them as they are.
        if (args[0].IsSeries()) return Add(node(FusedOp::kIf));
        // A number condition picks one branch for every bar.
        if (IsEmptyValue(args[0].number)) return Fill(EmptyValue());
        // A condition of 0 picks the third argument and any other number the second. A chosen
        // series is passed on without a new node, a chosen number is filled.
        const FusedOperand& pick = args[0].number == 0.0f ? args[2] : args[1];
        return pick.IsSeries() ? pick : Fill(pick.number);
    }
    default: break;
    }
    return Opaque(e);
}

// Gives one entry per output, in the order of first assignment and with the last value: after A, B
// and A again, the list is A with its second value, then B. Variables are left out.
std::vector<FusedSegment::Assignment> FusedSegment::OutputAssignments() const {
    std::vector<Assignment> last;
    for (const Assignment& a : m_assignments) {
        if (a.target->GetKind() != PZ_KIND_OUTPUT) continue;
        auto it = std::find_if(last.begin(), last.end(), [&](const Assignment& l) { return l.target == a.target; });
        if (it == last.end())
            last.push_back(a);
        else
            it->value = a.value;
    }
    return last;
}

// Returns null when the kept values are all numbers, as nothing then needs computing. Otherwise it
// marks the nodes whose whole series will be stored.
std::unique_ptr<FusedExecutor> FusedSegment::MakeExecutor(const std::vector<Assignment>& kept) const {
    std::vector<bool> whole(static_cast<size_t>(m_graph.Size()), false);
    bool any = false;
    for (const Assignment& a : kept)
        if (a.value.IsSeries()) whole[static_cast<size_t>(a.value.node)] = any = true;
    if (!any) return nullptr;
    return std::make_unique<FusedExecutor>(m_graph, std::move(whole), m_range);
}

void FusedSegment::Run(const std::set<std::string>& readLater) {
    // The last assignment of each target decides its value; variables nobody reads later are
    // left as they were (the run restores them anyway).
    std::vector<Assignment> kept;
    for (const Assignment& a : m_assignments) {
        // Outputs are kept whether or not they are read later, since they are the formula's
        // results.
        if (a.target->GetKind() != PZ_KIND_OUTPUT && !readLater.count(a.target->NameRef())) continue;
        // Targets are compared by identity, not by name, so an unnamed output still gets its own
        // entry.
        auto it = std::find_if(kept.begin(), kept.end(), [&](const Assignment& k) { return k.target == a.target; });
        if (it == kept.end())
            kept.push_back(a);
        else
            it->value = a.value;
    }
    std::unique_ptr<FusedExecutor> executor = MakeExecutor(kept);
    if (executor) {
        executor->Start(m_bars);
        executor->Run(m_bars);
    }
    // Storing starts only after the whole run. The executor cannot be null in the series branch,
    // because MakeExecutor returns null only if this same list holds no series.
    for (const Assignment& a : kept) {
        if (a.value.IsSeries())
            a.target->Assign(CPZVariant(executor->Series(a.value.node)));
        else
            a.target->Assign(CPZVariant(a.value.number));
    }
}
