// Definitions of the shared helpers (in a *_test.cpp so the test program picks them up).
#include "FormulaTestUtil.h"

#include <cstdio>

namespace {
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new FormulaRegistriesEnv());
}

std::string Show(const std::string& gbk) {
    std::string out;
    for (unsigned char c : gbk) {
        if (c < 0x80) {
            out.push_back(char(c));
        } else {
            char buf[5];
            std::snprintf(buf, sizeof(buf), "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

std::string Compiled::ErrorList() const {
    std::string out;
    for (const CompileError& e : errors)
        out += "(" + std::to_string(e.line) + "," + std::to_string(e.column) + ") " + Show(e.message) + "\n";
    return out;
}
