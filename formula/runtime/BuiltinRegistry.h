// The dictionary of built-in functions: one shared CFunction record per built-in, reachable
// under every one of its names (English or GBK Chinese, byte-exact). Filled once on the
// user-interface thread before any formula is parsed, only read afterwards; no lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formula/runtime/PZVariant.h"

class IPaintingElement;

struct CheckInfo {
    int32_t error = 0;       // 1 when the argument types are rejected
    int32_t resultType = 0;  // value type code of the call
};
using CheckInfoHolder = CAutoPtr2<CheckInfo>;
using SignatureCheck = CheckInfoHolder (*)(const std::vector<int32_t>& argTypes);
using FunctionNames = CAutoPtr2<std::vector<std::string>>;

// Function kinds of the registry.
enum BuiltinKind : int32_t {
    BK_DYNAMIC = 1,
    BK_FINANCE = 2,
    BK_TIME = 3,
    BK_REFERENCE = 4,
    BK_LOGICAL = 5,
    BK_STATISTICS = 6,
    BK_MATH = 7,
    BK_STRING = 8,
    BK_DATA_COUNT = 9,
    BK_DRAWING = 10,
    BK_COLOR = 11,
    BK_PRICE = 13,
    BK_STATISTICS2 = 14,
    BK_CHART = 15,
    BK_NONE = 254,
};

class CFunction {
public:
    CFunction(int32_t kind, FunctionNames names, std::vector<int32_t> argTypes, int32_t id,
              SignatureCheck check);

    int32_t GetKind() const { return m_kind; }
    int32_t GetArgCount() const { return m_argCount; }
    const std::vector<int32_t>& GetArgTypes() const { return m_argTypes; }
    FunctionNames GetNames() const { return m_names; }
    SignatureCheck GetChecker() const { return m_check; }
    int32_t GetId() const { return m_id; }

    // The entry's check on the actual argument types; no check accepts anything as a series.
    CheckInfoHolder Check(const std::vector<int32_t>& argTypes) const;
    // Runs the built-in (see BuiltinDispatch.h). False only for an id outside 1..180.
    bool Call(int32_t dataId, CPZVariant& result, std::vector<CPZVariant> args,
              IPaintingElement* element) const;

private:
    int32_t m_kind;
    FunctionNames m_names;
    int32_t m_argCount;
    std::vector<int32_t> m_argTypes;
    std::string m_unused;
    int32_t m_id;
    SignatureCheck m_check;
};

using FunctionRef = std::shared_ptr<CFunction>;

// Fills the keyword table, then rebuilds the whole registry.
void RegisterBuiltinFunctions();
void ClearBuiltinFunctions();
FunctionRef FindBuiltinFunction(const std::string& name);
int32_t GetBuiltinFunctionKind(const std::string& name);
bool IsBuiltinFunction(const std::string& name);
// Records in registration order.
std::vector<FunctionRef> GetBuiltinFunctions();
// Built-ins whose result depends only on their arguments and the chart's bars: the price,
// math, reference, moving-average, logical, counting and statistics families.
bool IsPureBuiltin(int32_t id);

// The signature checks, by their number in the registry table.
CheckInfoHolder Check1(const std::vector<int32_t>&);
CheckInfoHolder Check2(const std::vector<int32_t>&);
CheckInfoHolder Check3(const std::vector<int32_t>&);
CheckInfoHolder Check4(const std::vector<int32_t>&);
CheckInfoHolder Check5(const std::vector<int32_t>&);
CheckInfoHolder Check6(const std::vector<int32_t>&);
CheckInfoHolder Check7(const std::vector<int32_t>&);
CheckInfoHolder Check8(const std::vector<int32_t>&);
CheckInfoHolder Check9(const std::vector<int32_t>&);
CheckInfoHolder Check10(const std::vector<int32_t>&);
CheckInfoHolder Check11(const std::vector<int32_t>&);
CheckInfoHolder Check12(const std::vector<int32_t>&);
CheckInfoHolder Check13(const std::vector<int32_t>&);
CheckInfoHolder Check14(const std::vector<int32_t>&);
CheckInfoHolder Check15(const std::vector<int32_t>&);
CheckInfoHolder Check16(const std::vector<int32_t>&);
CheckInfoHolder Check17(const std::vector<int32_t>&);
CheckInfoHolder Check18(const std::vector<int32_t>&);
CheckInfoHolder Check19(const std::vector<int32_t>&);
CheckInfoHolder Check20(const std::vector<int32_t>&);
CheckInfoHolder Check21(const std::vector<int32_t>&);
CheckInfoHolder Check22(const std::vector<int32_t>&);
CheckInfoHolder Check23(const std::vector<int32_t>&);
CheckInfoHolder Check24(const std::vector<int32_t>&);
CheckInfoHolder Check25(const std::vector<int32_t>&);
