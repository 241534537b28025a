#pragma once
// Shared helpers of the formula-language tests: the registries filled once, compiling a
// text, and GBK texts shown readably in failure messages.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "formula/lang/Lexer.h"
#include "formula/lang/Parser.h"
#include "formula/runtime/BuiltinRegistry.h"
#include "formula/runtime/CompileUnit.h"

// Fills the keyword table and the built-in registry before the first test.
class FormulaRegistriesEnv : public ::testing::Environment {
public:
    void SetUp() override { RegisterBuiltinFunctions(); }
};

// One compile of a formula text: the lexer, the parser and what they produced.
struct Compiled {
    std::unique_ptr<Lexer> lexer;
    std::unique_ptr<Parser> parser;
    std::vector<CompileError> errors;
    CompileUnit* unit = nullptr;  // owned by the parser

    explicit Compiled(const std::string& text) {
        lexer = std::make_unique<Lexer>(ReaderPtr(new CBufferReader(text)));
        parser = std::make_unique<Parser>(lexer.get());
        parser->Parse();
        errors = parser->GetErrors();
        unit = parser->GetCompileUnit();
    }
    bool Ok() const { return errors.empty(); }
    std::string ErrorList() const;
};

// A GBK text as UTF-8, so messages read in assertion output.
std::string Show(const std::string& gbk);
