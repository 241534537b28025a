// Compiles formula texts through the formula language and runs them over small bar series.
#pragma once

#include <memory>
#include <string>

#include "TestBars.h"
#include "formula/lang/Indicator.h"
#include "formula/runtime/AccessCore.h"
#include "formula/runtime/BuiltinRegistry.h"
#include "formula/runtime/CompileUnit.h"
#include "formula/runtime/ResultSet.h"

// Holds one compiled formula and the result of its latest run. Check Unit() first: it is null when
// the text did not compile, and Error() then gives the reason.
class FormulaRun {
public:
    explicit FormulaRun(const std::string& formula, const std::string& name = "T") {
        // Finding MA stands for the whole table being registered, so this happens only once per
        // process.
        if (!FindBuiltinFunction("MA")) RegisterBuiltinFunctions();
        m_indicator.SetNameAndFormula(name, formula);
        m_unit = m_indicator.EnsureCompileUnit();
    }
    CompileUnit* Unit() const { return m_unit; }
    std::string Error() const { return m_indicator.GetCompileError(); }

    // Runs over the data id; false with the evaluator's error when refused.
    bool Run(int32_t dataId, const ParamValues& params = {}, int32_t runFlag = 1) {
        // Each run starts with a new result set, so pointers from Line() end with the next Run.
        m_result = std::make_unique<CResultSet>();
        AccessCore core;
        bool ok = core.Calculate(dataId, m_unit, &params, runFlag, m_result.get());
        m_error = core.GetError();
        return ok;
    }
    // Needs an earlier Run, since there is no result to refer to before it.
    CResultSet& Result() { return *m_result; }
    OutputLine* Line(const char* name) { return m_result ? m_result->FindLine(name) : nullptr; }
    // A missing line gives a null series, so a comparison fails instead of crashing here.
    FloatSeries Series(const char* name) {
        OutputLine* l = Line(name);
        return l ? l->GetSeries() : FloatSeries();
    }
    const std::string& RunError() const { return m_error; }

private:
    CPZIndicator m_indicator;
    CompileUnit* m_unit = nullptr;
    std::unique_ptr<CResultSet> m_result;
    std::string m_error;
};
