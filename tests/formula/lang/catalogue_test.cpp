/*
 * These tests file indicator definitions in a catalogue manager and check what comes back: compile
 * units, errors, parameter slots, output names, listings and listener events. A definition is
 * built from a name and a formula text, then filed in the first or second map according to a flag.
 * Formulas that quote another indicator are resolved through a catalogue published globally, so
 * those tests publish their local manager before they compile anything. The formulas also need the
 * built-in functions to be registered, which is why the singleton test registers them again after
 * its release.
 */
#include <atomic>
#include <thread>

#include "FormulaTestUtil.h"
#include "formula/lang/FormulaTexts.h"
#include "formula/lang/IndicatorManager.h"
#include "formula/runtime/FormulaRegistry.h"

namespace {

// Returns a raw pointer. The tests pass accepted definitions to a manager and never delete them,
// while refused or unfiled ones are held in a unique_ptr.
CPZIndicator* Make(const std::string& name, const std::string& formula, int kind = 3) {
    auto* indicator = new CPZIndicator();
    indicator->SetNameAndFormula(name, formula);
    indicator->SetKind(kind);
    return indicator;
}

// Publishes a catalogue to the runtime for the length of a test.
struct Published {
    // Declare this after the manager it publishes: locals die in reverse order, so the global
    // pointer is cleared while the manager still exists. The destructor sets null and does not
    // restore an earlier catalogue, so two of these must not be nested.
    explicit Published(CIndicatorManager& m) { SetIndicatorCatalog(&m); }
    ~Published() { SetIndicatorCatalog(nullptr); }
};

// Copies the name while the event is being delivered, so the list can still be compared once the
// definition has been removed.
struct Recorder : IIndicatorListener {
    std::vector<std::pair<int, std::string>> events;
    void OnIndicatorChanged(int event, CPZIndicator* indicator, int) override {
        events.emplace_back(event, indicator->GetName());
    }
};

}  // namespace

TEST(IndicatorParam, ValuesNamesAndSelection) {
    IndicatorParam p;
    EXPECT_FALSE(p.IsSet());
    p.minimum = 1;
    p.maximum = 300;
    // Values are clamped to the bounds as set above: 500 becomes 300, and -5 below becomes 1.
    p.SetValue(0, 500);
    EXPECT_EQ(p.GetValue(0), 300.0f);
    p.SetValue(1, -5);
    EXPECT_EQ(p.GetValue(1), 1.0f);
    p.SetValue(7, 50);  // ignored
    p.SetSelected(1);
    p.SetSelected(9);  // refused
    EXPECT_EQ(p.GetSelected(), 1);
    EXPECT_EQ(p.GetValue(4), 1.0f);
    // Names are cut to 31 characters, and a null name leaves the previous one in place, as the
    // last check shows by still finding 31.
    p.SetName(std::string(40, 'N').c_str());
    EXPECT_EQ(p.GetName(), std::string(31, 'N'));
    p.SetName(nullptr);
    EXPECT_EQ(p.GetName().size(), 31u);
}

TEST(Catalogue, CompileFillsParameterSlots) {
    // The numbers after each input are default, minimum and maximum, so A(5,1,300) must give slot
    // 0 a default of 5 and a range of 1 to 300.
    std::unique_ptr<CPZIndicator> ind(Make("T3", "INPUT:A(5,1,300),B(10,2,100),C1(3,0,9);X:MA(C,A)+B+C1;"));
    // A leftover in slot 5, beyond the three inputs of the formula. Compiling must reset it, or a
    // parameter from an older text would survive.
    IndicatorParam junk;
    junk.SetName("OLD");
    junk.defaultValue = 42;
    ind->SetParam(5, junk);
    ind->GetParam(0)->values[2] = 7;  // values and selection survive a compile
    // The slots are read only after this call, because compiling is what fills them from the text.
    ASSERT_NE(ind->GetCompileUnit(), nullptr) << Show(ind->GetCompileError());
    EXPECT_EQ(ind->CountParams(), 3);
    EXPECT_EQ(ind->GetParam(0)->GetName(), "A");
    EXPECT_EQ(ind->GetParam(0)->defaultValue, 5.0f);
    EXPECT_EQ(ind->GetParam(0)->minimum, 1.0f);
    EXPECT_EQ(ind->GetParam(0)->maximum, 300.0f);
    EXPECT_EQ(ind->GetParam(0)->values[2], 7.0f);
    EXPECT_EQ(ind->GetParam(2)->GetName(), "C1");
    EXPECT_FALSE(ind->GetParam(5)->IsSet());
    EXPECT_EQ(ind->GetParam(5)->defaultValue, 0.0f);
    EXPECT_EQ(ind->GetParam(20), nullptr);
    std::map<std::string, float> values;
    ind->GetParamValues(values);
    // A yields its default 5, not the 7 stored at values[2].
    EXPECT_EQ(values, (std::map<std::string, float>{{"A", 5}, {"B", 10}, {"C1", 3}}));
    std::vector<std::string> outputs;
    ind->GetOutputNames(outputs);
    EXPECT_EQ(outputs, std::vector<std::string>{"X"});
}

TEST(Catalogue, CompileErrorsStayWithTheDefinition) {
    CIndicatorManager m;
    CPZIndicator* empty = Make("EMPTY", "");
    // Filing succeeds even when the text cannot be compiled. Callers learn of the failure from the
    // definition's error or from a null compile unit, not from this result.
    EXPECT_TRUE(m.AddIndicator(empty, false));
    EXPECT_EQ(empty->GetCompileError(), std::string(kMsgNoFormulaText) + "EMPTY");
    EXPECT_EQ(m.GetCompileUnit("EMPTY"), nullptr);

    CPZIndicator* bad = Make("BAD", "X:NOSUCH;");
    EXPECT_TRUE(m.AddIndicator(bad, false));
    // Two levels of error are kept: a summary that ends in the indicator's name, and the parser's
    // own list, whose first entry names the unknown identifier.
    EXPECT_EQ(bad->GetCompileError(), std::string(kMsgParseFailed) + "BAD");
    ASSERT_FALSE(bad->GetErrors().empty());
    EXPECT_EQ(bad->GetErrors()[0].message, std::string(kMsgUndefinedName) + "NOSUCH");
    EXPECT_EQ(bad->EnsureCompileUnit(), nullptr);
}

TEST(Catalogue, FilingLookupAndRemoval) {
    CIndicatorManager m;
    Recorder recorder;
    m.AddListener(&recorder);
    // Registered twice on purpose: the event list at the end holds each event once, so a repeated
    // listener must not be notified twice.
    m.AddListener(&recorder);
    CPZIndicator* ma = Make("MA", BuiltinFormulaText("MA"));
    EXPECT_TRUE(m.AddIndicator(ma, false));
    EXPECT_TRUE(m.AddIndicator(ma, false));  // the very same definition: compiled again, kept
    // A different object under a name already taken is refused, so the test still owns it and the
    // unique_ptr frees it.
    std::unique_ptr<CPZIndicator> twin(Make("MA", "X:C;"));
    EXPECT_FALSE(m.AddIndicator(twin.get(), false));
    std::unique_ptr<CPZIndicator> nameless(Make("", "X:C;"));
    EXPECT_FALSE(m.AddIndicator(nameless.get(), false));
    EXPECT_FALSE(m.AddIndicator(nullptr, false));

    EXPECT_EQ(m.FindIndicator("MA", false), ma);
    EXPECT_EQ(m.FindIndicator("MA", true), nullptr);
    EXPECT_TRUE(m.HasIndicator("MA"));
    EXPECT_NE(m.GetCompileUnit("MA"), nullptr);

    CPZIndicator* kdj = Make("KDJ", BuiltinFormulaText("KDJ"));
    EXPECT_TRUE(m.AddIndicator(kdj, true));
    m.RemoveIndicator("KDJ");  // only the first map is searched
    EXPECT_EQ(m.FindIndicator("KDJ", true), kdj);
    m.RemoveIndicator("MA");
    EXPECT_FALSE(m.HasIndicator("MA"));
    // Only three calls leave a trace, with 0 for filing and 1 for removal. Filing the same object
    // again, the refused definitions and the removal that found nothing in the first map send no
    // event.
    EXPECT_EQ(recorder.events,
              (std::vector<std::pair<int, std::string>>{{0, "MA"}, {0, "KDJ"}, {1, "MA"}}));
    // The recorder is declared after the manager and so is destroyed first. Unregistering it keeps
    // the manager from holding a dangling listener.
    m.RemoveListener(&recorder);
}

TEST(Catalogue, AliasNamesTheFirstUnnamedOutputOfKindTwo) {
    CIndicatorManager m;
    // Neither output has a name in the text. For kind 2 the first becomes VOLUME and the second
    // stays empty.
    CPZIndicator* vol = Make("VOL", "VOL,VOLSTICK;MA(VOL,5);", 2);
    ASSERT_TRUE(m.AddIndicator(vol, false));
    std::vector<std::string> names;
    vol->GetOutputNames(names);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "VOLUME");
    EXPECT_EQ(names[1], "");
    CPZIndicator* other = Make("OBV", "C;", 3);  // kind 3: left alone
    ASSERT_TRUE(m.AddIndicator(other, false));
    names.clear();
    other->GetOutputNames(names);
    EXPECT_EQ(names, std::vector<std::string>{""});
}

TEST(Catalogue, ListingsAndMapOperations) {
    CIndicatorManager m;
    auto add = [&](const char* name, int kind, const std::string& category, const char* group, bool second) {
        CPZIndicator* ind = Make(name, "X:C;", kind);
        ind->SetCategory(category);
        ind->SetGroup(group);
        // A failed ASSERT returns from the lambda only, so the test itself would carry on with the
        // next definition.
        ASSERT_TRUE(m.AddIndicator(ind, second));
    };
    add("A1", 1, kCategoryTechnical, "G1", true);
    add("A2", 1, kCategoryStockPicking, "G1", true);
    add("A3", 2, kCategoryTechnical, "G2", true);
    add("B1", 3, kCategoryOther, "G3", false);
    std::vector<std::string> names;
    m.GetNamesByKind(1, names);
    // A2 has the same kind, map and group as A1, but its stock-picking category keeps it out of
    // this list. The group listing below ignores the category and returns both.
    EXPECT_EQ(names, std::vector<std::string>{"A1"});
    names.clear();
    m.GetNamesByKind(3, names);
    EXPECT_EQ(names, std::vector<std::string>{"B1"});
    names.clear();
    m.GetNamesInGroup("G1", names);
    EXPECT_EQ(names, (std::vector<std::string>{"A1", "A2"}));
    std::vector<std::string> groups;
    m.GetGroupsOfCategory(kCategoryTechnical, groups);
    // G1 appears because of A1 alone, since A2 belongs to another category.
    EXPECT_EQ(groups, (std::vector<std::string>{"G1", "G2"}));
    m.RenameIndicator("B1", "B2");
    // Renaming changes the key in the map, not the definition, which still reports B1.
    EXPECT_EQ(m.FindInMap("B2", false)->GetName(), "B1");
    CIndicatorManager::IndicatorMap three;
    m.GetKindThreeMap(three);
    EXPECT_EQ(three.size(), 1u);
    m.ClearFirstMap();
    EXPECT_EQ(m.FindInMap("B2", false), nullptr);
    EXPECT_EQ(CategoryIndex(kCategoryColorKLine), 4);
    // An unknown category falls back to index 6, whose name is empty.
    EXPECT_EQ(CategoryIndex("whatever"), 6);
    EXPECT_EQ(CategoryName(6), "");
}

TEST(Catalogue, CopyAndDiffer) {
    std::unique_ptr<CPZIndicator> a(Make("KDJ", BuiltinFormulaText("KDJ")));
    a->SetText6("six");
    a->SetStoredName("stored");
    // Compiles the source first, so the checks below can show that a copy takes the texts and
    // parameters but not the compile unit.
    a->GetCompileUnit();
    CPZIndicator b;
    b.CopyFrom(*a);
    EXPECT_FALSE(b.Differs(a.get()));
    EXPECT_FALSE(b.HasCompileUnit());
    EXPECT_EQ(b.GetStoredName(), "stored");
    EXPECT_EQ(b.CountParams(), 3);
    b.SetText8("eight");
    EXPECT_TRUE(b.Differs(a.get()));
    // Comparing with null answers false, so false alone does not prove that an equal definition
    // exists.
    EXPECT_FALSE(b.Differs(nullptr));
}

// Covers the quoted forms: name.output, name#period, name.output#period and a bare name. Letter
// case does not matter, as "macd.DEA#MIN5" resolves, but a period must match a whole known word:
// WEEK passes while W and WEEKS fail. An unknown output gives the same error as an unknown
// indicator.
TEST(CatalogueReferences, OutputsPeriodsAndPlainNames) {
    CIndicatorManager m;
    Published published(m);
    ASSERT_TRUE(m.AddIndicator(Make("MACD", BuiltinFormulaText("MACD")), true));
    ASSERT_TRUE(m.AddIndicator(Make("KDJ", BuiltinFormulaText("KDJ")), true));
    struct Case {
        const char* formula;
        int32_t kind;  // 0: an error is expected
        const char* error;
    } cases[] = {
        {"X:\"MACD.DIFF\";", REF_OUTPUT, nullptr},
        {"X:\"MACD.diff\";", REF_OUTPUT, nullptr},
        {"X:\"MACD.XYZ\";", 0, kMsgNoIndicator},
        {"X:\"NOPE.DIFF\";", 0, kMsgNoIndicator},
        {"X:\"KDJ#WEEK\";", REF_INDICATOR_PERIOD, nullptr},
        {"X:\"KDJ#week\";", REF_INDICATOR_PERIOD, nullptr},
        {"X:\"KDJ#WEEKS\";", 0, kMsgHashPeriod},
        {"X:\"KDJ#W\";", 0, kMsgHashPeriod},
        {"X:\"MACD.DEA#DAY\";", REF_OUTPUT_PERIOD, nullptr},
        {"X:\"macd.DEA#MIN5\";", REF_OUTPUT_PERIOD, nullptr},
        {"X:\"MACD.DEA#HOUR\";", 0, kMsgHashPeriod},
        {"X:\"KDJ\";", REF_PLAIN, nullptr},
    };
    for (const Case& c : cases) {
        Compiled compiled(c.formula);
        if (c.error) {
            ASSERT_FALSE(compiled.Ok()) << c.formula;
            EXPECT_EQ(compiled.errors[0].message, c.error) << c.formula << "\n" << compiled.ErrorList();
            continue;
        }
        ASSERT_TRUE(compiled.Ok()) << c.formula << "\n" << compiled.ErrorList();
        Statement* s = compiled.unit->GetFirstStatement();
        // The casts hold only because every successful case is one output statement whose whole
        // expression is the quoted string. A case such as "MACD.DIFF"+1 would break them, so it is
        // compiled separately below.
        auto* ref = static_cast<InvokeStringExpression*>(static_cast<OutputStatement*>(s)->GetExpression());
        EXPECT_EQ(ref->GetReferenceKind(), c.kind) << c.formula;
    }
    Compiled withRef("X:\"MACD.DIFF\"+1;");
    std::set<std::string> referenced;
    withRef.parser->GetReferencedIndicators(referenced);
    // The reference is found inside the sum and reported by indicator name, without its output.
    EXPECT_EQ(referenced, std::set<std::string>{"MACD"});
}

// Resolving an output needs the other indicator's compile unit. SELF would need its own while it
// is still being built, and CYA and CYB would need each other's, so the lookup has to give up with
// an error rather than recurse.
TEST(CatalogueReferences, SelfAndCyclicReferencesFailInsteadOfLooping) {
    CIndicatorManager m;
    Published published(m);
    CPZIndicator* self = Make("SELF", "X:\"SELF.X\";");
    ASSERT_TRUE(m.AddIndicator(self, false));
    EXPECT_EQ(m.GetCompileUnit("SELF"), nullptr);
    ASSERT_FALSE(self->GetErrors().empty());
    EXPECT_EQ(self->GetErrors()[0].message, kMsgNoIndicator);

    CPZIndicator* a = Make("CYA", "X:\"CYB.Y\"+1;");
    CPZIndicator* b = Make("CYB", "Y:\"CYA.X\"+1;");
    ASSERT_TRUE(m.AddIndicator(a, false));
    ASSERT_TRUE(m.AddIndicator(b, false));
    EXPECT_EQ(m.GetCompileUnit("CYA"), nullptr);
    EXPECT_EQ(m.GetCompileUnit("CYB"), nullptr);

    // A reference to an indicator that compiles is fine.
    ASSERT_TRUE(m.AddIndicator(Make("BASE", "LINEA:C*2;"), false));
    ASSERT_TRUE(m.AddIndicator(Make("USER", "LINEB:\"BASE.LINEA\"+1;"), false));
    EXPECT_NE(m.GetCompileUnit("USER"), nullptr) << Show(m.FindIndicator("USER", false)->GetErrors().empty() ? "" : m.FindIndicator("USER", false)->GetErrors()[0].message);
}

TEST(Catalogue, TwoThreadsCompileOneDefinitionSafely) {
    CIndicatorManager m;
    Published published(m);
    ASSERT_TRUE(m.AddIndicator(Make("MACD", BuiltinFormulaText("MACD")), false));
    ASSERT_TRUE(m.AddIndicator(Make("REF", "R:\"MACD.DEA\"*2;"), false));
    CPZIndicator* macd = m.FindIndicator("MACD", false);
    std::atomic<int> failures{0};
    // Each round reaches MACD twice, directly and through the reference in REF. Failures go into
    // an atomic counter because both threads run this same lambda.
    auto work = [&] {
        for (int i = 0; i < 200; ++i) {
            if (!macd->GetCompileUnit()) ++failures;
            std::vector<std::string> names;
            macd->GetOutputNames(names);
            if (names.size() != 3) ++failures;
            if (!m.FindIndicator("REF", false)->GetCompileUnit()) ++failures;
        }
    };
    std::thread t1(work), t2(work);
    // Both joins must come before the locals go out of scope, since the lambda captures them by
    // reference.
    t1.join();
    t2.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(Catalogue, SingletonPublishesAndReleasesCleanly) {
    CIndicatorManager* m = CIndicatorManager::GetInstance();
    EXPECT_EQ(CIndicatorManager::GetInstance(), m);
    EXPECT_EQ(GetIndicatorCatalog(), m);
    // After this call m may only be treated as a stale address, and the published catalogue must
    // be null again.
    CIndicatorManager::ReleaseInstance();
    EXPECT_EQ(GetIndicatorCatalog(), nullptr);
    CIndicatorManager::ReleaseInstance();  // a second release does nothing
    // Later tests need the registries again.
    RegisterBuiltinFunctions();
}
