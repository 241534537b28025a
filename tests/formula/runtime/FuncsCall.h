// Calls the built-ins of the finance, drawing, time, SAR/chip and market-data families
// directly by function id, the way the dispatcher hands them their arguments.
#pragma once

#include <string>
#include <vector>

#include "TestBars.h"
#include "formula/runtime/BuiltinDispatch.h"
#include "formula/runtime/FuncFamilies.h"
#include "formula/runtime/PaintingElement.h"

inline CPZVariant Num(float v) { return CPZVariant(v); }
inline CPZVariant Text(const std::string& s) { return CPZVariant(s); }
inline CPZVariant Ser(std::initializer_list<float> values) { return CPZVariant(Series(values)); }
inline CPZVariant NoSeries() { return CPZVariant(FloatSeries()); }

inline CPZVariant CallFunc(int32_t id, int32_t dataId, std::vector<CPZVariant> args = {},
                           IPaintingElement* element = nullptr) {
    static const BuiltinImplTable table = [] {
        BuiltinImplTable t;
        RegisterFuncFinance(t);
        RegisterFuncDrawing(t);
        RegisterFuncTime(t);
        RegisterFuncSarWinnerCost(t);
        RegisterFuncMarketData(t);
        return t;
    }();
    CPZVariant result;
    BuiltinImpl impl = table.Get(id);
    EXPECT_TRUE(impl != nullptr) << "no implementation for id " << id;
    if (impl) {
        BuiltinCall call(id, dataId, args, element, result);
        impl(call);
    }
    return result;
}

// Binds the set under a fresh key of the given market and chart period.
inline int32_t BindBarsAs(const CKLineSet& set, int32_t market, const std::string& code,
                          int16_t period, int32_t dataStart = 0, int32_t dataEnd = -1) {
    static int counter = 0;
    DataKey key;
    key.market = market;
    key.code = code;
    key.goodsId = 900000 + ++counter;
    return BindDataProvider("FUNCS", &set, nullptr, nullptr, key, 0, period, nullptr, dataStart,
                            dataEnd < 0 ? set.Count() : dataEnd);
}

// A data id that has no provider.
inline constexpr int32_t kNoProvider = 2000000000;

inline std::vector<tagElementPosition> Positions(IPaintingElement& e) {
    PositionHolder p = e.GetPositions();
    return p ? *p : std::vector<tagElementPosition>();
}
