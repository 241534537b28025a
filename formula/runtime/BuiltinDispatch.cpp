/*
 * Turns a built-in's function id into a call of the code registered for it. The table is built on
 * the first request, with each family writing its own ids into it; Call clears the result, wraps
 * the arguments in a BuiltinCall and runs the entry. The accessors also answer for an argument
 * that was not passed, so an implementation can read an optional one without checking the count.
 */
#include "formula/runtime/BuiltinDispatch.h"

#include <cmath>
#include <limits>

#include "formula/runtime/BuiltinRegistry.h"
#include "formula/runtime/FuncFamilies.h"

namespace {

BuiltinImplTable BuildTable() {
    BuiltinImplTable table;
    // One line per family of built-ins.
    RegisterFuncPriceMath(table);
    RegisterFuncMovingAverage(table);
    RegisterFuncLogical(table);
    RegisterFuncStatistics(table);
    RegisterFuncCounting(table);
    RegisterFuncFinance(table);
    RegisterFuncDrawing(table);
    RegisterFuncTime(table);
    RegisterFuncSarWinnerCost(table);
    RegisterFuncMarketData(table);
    return table;
}

}  // namespace

// Never destroyed: a calculation still running while the process exits calls through it.
const BuiltinImplTable& GetBuiltinImplTable() {
    static const BuiltinImplTable* table = new BuiltinImplTable(BuildTable());
    return *table;
}

// The range is tested in double, where both limits are exact: 2147483648 would not fit the cast
// and gives INT32_MIN, while -2.7 gives -2.
int32_t TruncToInt(float value) {
    if (IsEmptyValue(value)) return std::numeric_limits<int32_t>::min();
    double t = std::trunc(static_cast<double>(value));
    if (t < std::numeric_limits<int32_t>::min() || t > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(t);
}

FloatSeries BuiltinCall::S(size_t k) const {
    return k >= 1 && k <= m_args.size() ? m_args[k - 1].GetSeries() : FloatSeries();
}

int32_t BuiltinCall::I(size_t k) const {
    return TruncToInt(k >= 1 && k <= m_args.size() ? m_args[k - 1].ToNumber() : EmptyValue());
}

// -0.5 truncates to zero and passes the range test; -1 and 4294967296 fall outside it and give 0,
// as an empty or absent argument does.
uint32_t BuiltinCall::U(size_t k) const {
    float v = k >= 1 && k <= m_args.size() ? m_args[k - 1].ToNumber() : EmptyValue();
    if (IsEmptyValue(v)) return 0;
    double t = std::trunc(static_cast<double>(v));
    if (t < 0 || t > std::numeric_limits<uint32_t>::max()) return 0;
    return static_cast<uint32_t>(t);
}

float BuiltinCall::F(size_t k) const {
    return k >= 1 && k <= m_args.size() ? m_args[k - 1].ToNumber() : EmptyValue();
}

std::string BuiltinCall::T(size_t k) const {
    return k >= 1 && k <= m_args.size() ? m_args[k - 1].GetString() : std::string();
}

bool CFunction::Call(int32_t dataId, CPZVariant& result, std::vector<CPZVariant> args,
                     IPaintingElement* element) const {
    // Cleared first, so a refused id and an id without an implementation both leave an empty plain
    // value; the second case still returns true.
    result.SetType(PZ_EMPTY);
    result.SetKind(PZ_KIND_PLAIN);
    if (m_id < 1 || m_id > BuiltinImplTable::kMaxId) return false;
    if (BuiltinImpl impl = GetBuiltinImplTable().Get(m_id)) {
        BuiltinCall call(m_id, dataId, args, element, result);
        impl(call);
    }
    return true;
}
