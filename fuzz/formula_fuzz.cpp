// Feeds arbitrary bytes to the formula lexer and parser (as a formula text, through the
// catalogue's compile step with references resolvable), runs what compiles over a small bar
// series through the evaluator and the built-ins, and feeds the bytes to the store-record
// reader. Any crash, sanitizer report, leak or hang is a finding.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "formula/lang/IndicatorManager.h"
#include "formula/lang/Lexer.h"
#include "formula/lang/Parser.h"
#include "formula/runtime/AccessCore.h"
#include "formula/runtime/BuiltinRegistry.h"
#include "formula/runtime/CompileUnit.h"
#include "formula/runtime/FormulaRegistry.h"
#include "formula/runtime/KLineSet.h"
#include "formula/runtime/ResultSet.h"

namespace {

CIndicatorManager& Catalogue() {
    static CIndicatorManager* catalogue = [] {
        RegisterBuiltinFunctions();
        auto* m = new CIndicatorManager();
        for (const char* name : {"MACD", "KDJ", "MA"}) {
            auto* ind = new CPZIndicator();
            ind->SetNameAndFormula(name, BuiltinFormulaText(name));
            m->AddIndicator(ind, true);
        }
        // Names the fuzzer may reach through references back into itself.
        auto* self = new CPZIndicator();
        self->SetNameAndFormula("SELF", "X:\"SELF.X\"+\"FUZZ.Y\";");
        m->AddIndicator(self, false);
        SetIndicatorCatalog(m);
        return m;
    }();
    return *catalogue;
}

// Forty bars of a rising and falling price, registered once.
int32_t BarsId() {
    static CKLineSet* set = new CKLineSet();
    static int32_t id = [] {
        set->Resize(40);
        for (int i = 0; i < 40; ++i) {
            float c = 100.0f + float((i * 7) % 13) - float(i % 5);
            KLineBar bar{};
            bar.time = 1700000000 + 60LL * i;
            bar.open = c - 1;
            bar.high = c + 2;
            bar.low = c - 2;
            bar.close = c;
            bar.volume = 1000 + i;
            bar.amount = 100000 + i;
            set->SetBar(i, bar);
        }
        DataKey key;
        key.code = "FUZZ";
        return BindDataProvider("FUZZ", set, nullptr, nullptr, key, 0, 0, nullptr, 0, 40);
    }();
    return id;
}

// Loops may legitimately run their full pass limit, and nested ones multiply it: those
// formulas are compiled but not run.
bool HasLoop(const std::string& text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    auto word = [](unsigned char c) { return std::isalnum(c) || c == '_'; };
    for (const char* keyword : {"WHILE", "FOR"}) {
        const size_t n = std::strlen(keyword);
        for (size_t at = upper.find(keyword); at != std::string::npos; at = upper.find(keyword, at + 1)) {
            const bool before = at > 0 && word(static_cast<unsigned char>(upper[at - 1]));
            const bool after = at + n < upper.size() && word(static_cast<unsigned char>(upper[at + n]));
            if (!before && !after) return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CIndicatorManager& catalogue = Catalogue();
    std::string text(reinterpret_cast<const char*>(data), size);

    {
        Lexer lexer(ReaderPtr(new CBufferReader(text)));
        Parser parser(&lexer);
        parser.Parse();
        if (parser.GetErrors().empty()) {
            CompileUnit* unit = parser.TakeCompileUnit();
            (void)unit->GetStatementCount();
            if (!HasLoop(text)) {
                CResultSet result;
                AccessCore core;
                core.Calculate(BarsId(), unit, nullptr, 1, &result);
            }
            delete unit;
        }
    }

    // The same text as a catalogue definition that other definitions may refer to.
    auto* fuzzed = new CPZIndicator();
    fuzzed->SetNameAndFormula("FUZZ", text);
    if (!catalogue.AddIndicator(fuzzed, false)) delete fuzzed;
    catalogue.GetCompileUnit("SELF");
    catalogue.RemoveIndicator("FUZZ");

    // The bytes as a plain store record of each slot layout.
    for (int16_t version : {int16_t(0), int16_t(2), int16_t(5)}) {
        CPZIndicator record;
        record.Deserialize(text.data(), int32_t(text.size()), version);
    }
    return 0;
}
