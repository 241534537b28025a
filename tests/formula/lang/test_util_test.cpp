// Definitions of the shared helpers (in a *_test.cpp so the test program picks them up).
#include "FormulaTestUtil.h"

#include "base/StrCoding.h"

namespace {
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new FormulaRegistriesEnv());
}

std::string Show(const std::string& gbk) { return AnsiToUtf8(gbk); }

std::string Compiled::ErrorList() const {
    std::string out;
    for (const CompileError& e : errors)
        out += "(" + std::to_string(e.line) + "," + std::to_string(e.column) + ") " + Show(e.message) + "\n";
    return out;
}
