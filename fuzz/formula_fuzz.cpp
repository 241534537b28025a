// Feeds arbitrary bytes to the formula lexer and parser (as a formula text, through the
// catalogue's compile step with references resolvable) and to the store-record reader.
// Any crash, sanitizer report, leak or hang is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "formula/lang/IndicatorManager.h"
#include "formula/lang/Lexer.h"
#include "formula/lang/Parser.h"
#include "formula/runtime/BuiltinRegistry.h"
#include "formula/runtime/CompileUnit.h"
#include "formula/runtime/FormulaRegistry.h"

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
