/*
 * Compiles the program's own text of thirteen built-in formulas, printing name and errors on
 * failure.
 */
#include "FormulaTestUtil.h"
#include "formula/lang/Indicator.h"

TEST(Smoke, BuiltinTextsCompile) {
    for (const char* name : {"MA", "ATR", "BIAS", "BOLL", "CCI", "EMA", "KDJ", "MACD", "RSI", "WR", "SAR", "BBI", "ENE"}) {
        Compiled c(BuiltinFormulaText(name));
        EXPECT_TRUE(c.Ok()) << name << "\n" << c.ErrorList();
    }
}
