/*
 * Checks how built-in functions are found by name, matched against argument types and run by id.
 * The fixture registers the functions, then the tests look up a record and use it: Check turns a
 * list of type codes into an error flag and a result type, and Call writes into a result variant.
 * The last test needs no registry and reads arguments through BuiltinCall directly.
 */
#include "TestBars.h"
#include "base/StrCoding.h"
#include "formula/lang/FunctionIds.h"
#include "formula/runtime/BuiltinDispatch.h"
#include "formula/runtime/BuiltinRegistry.h"
#include "formula/runtime/PaintingElement.h"

namespace {

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterBuiltinFunctions(); }
};

TEST_F(RegistryTest, EveryNameFindsItsSharedRecord) {
    // Both totals are exact, so a new function changes the two of them, while a new alias for an
    // existing function changes just the name total below.
    EXPECT_EQ(GetBuiltinFunctions().size(), 170u);
    size_t names = 0;
    for (const FunctionRef& f : GetBuiltinFunctions()) names += f->GetNames()->size();
    EXPECT_EQ(names, 331u);
    struct {
        const char* alias;
        const char* primary;
    } cases[] = {{"H", "HIGH"},         {"EXPMA", "EMA"},      {"EXPMEMA", "EMA"},
                 {"CORR", "RELATE"},    {"HSL", "TURNOVERRATE"}, {"RGB", "COLORRGB"},
                 {"BUY", "DRAWBUY"},    {"DRAWIMAGE", "DRAWBMP"}, {"DRAWBAND", "FILLRGN"},
                 {"STKMARKET", "MARKETLABEL"}};
    for (const auto& c : cases) {
        // Two unknown names would both give an empty reference and compare equal, so the alias has
        // to be found before the comparison means anything.
        ASSERT_TRUE(FindBuiltinFunction(c.alias)) << c.alias;
        EXPECT_EQ(FindBuiltinFunction(c.alias), FindBuiltinFunction(c.primary)) << c.alias;
    }
    // Names are stored as GBK bytes, so the UTF-8 literal is converted before the lookup.
    EXPECT_EQ(FindBuiltinFunction(Utf8ToGbk("最高价")), FindBuiltinFunction("HIGH"));
    EXPECT_EQ(FindBuiltinFunction("HIGH")->GetId(), FID_HIGH);
}

TEST_F(RegistryTest, KindsAndUnknownNames) {
    EXPECT_EQ(GetBuiltinFunctionKind("RAND"), 254);
    EXPECT_EQ(GetBuiltinFunctionKind("DRAWTEXT"), 10);
    EXPECT_FALSE(IsBuiltinFunction("ma"));
    EXPECT_TRUE(IsBuiltinFunction("MA"));
    EXPECT_FALSE(FindBuiltinFunction("SYSPARAM"));
}

// The result type depends on the function: MAX and IF give a series as soon as one argument is a
// series, while MOD follows its first argument, so {N, S} stays a number.
TEST_F(RegistryTest, SignatureChecks) {
    const int N = PZ_NUMBER, S = PZ_SERIES, T = PZ_STRING;
    struct {
        const char* name;
        std::vector<int32_t> args;
        int error, type;
    } cases[] = {
        {"MAX", {N, N}, 0, N},      {"MAX", {S, N}, 0, S},      {"MOD", {N, S}, 0, N},
        {"MOD", {S, N}, 0, S},      {"IF", {N, N, N}, 0, N},    {"IF", {N, S, N}, 0, S},
        {"STRCMP", {T, N}, 1, 0},   {"NUMTOSTR", {N}, 0, T},    {"NUMTOSTR", {T}, 1, 0},
        {"MA", {S}, 1, 0},          {"MA", {PZ_ARRAY, N}, 1, 0}, {"COLORRED", {}, 0, S},
        {"DRAWTEXT", {S, S, T, N}, 0, S},
    };
    for (const auto& c : cases) {
        CheckInfoHolder info = FindBuiltinFunction(c.name)->Check(c.args);
        EXPECT_EQ(info->error, c.error) << c.name;
        // On an error the expected type in the table is just a filler 0 and is not compared.
        if (c.error == 0) {
            EXPECT_EQ(info->resultType, c.type) << c.name;
        }
    }
}

TEST_F(RegistryTest, DispatchRejectsIdsOutsideTheTable) {
    for (int id : {0, 181}) {
        CFunction f(BK_MATH, FunctionNames(new std::vector<std::string>{"X"}), {}, id, nullptr);
        // The result starts with a number and the output kind, so the checks below prove that a
        // rejected call resets both.
        CPZVariant result(3.0f);
        result.SetKind(PZ_KIND_OUTPUT);
        EXPECT_FALSE(f.Call(0, result, {}, nullptr)) << id;
        EXPECT_EQ(result.GetType(), PZ_EMPTY);
        EXPECT_EQ(result.GetKind(), PZ_KIND_PLAIN);
    }
    CFunction drawing(BK_DRAWING, FunctionNames(new std::vector<std::string>{"D"}), {}, FID_DRAWTEXT, nullptr);
    CPZVariant result;
    EXPECT_TRUE(drawing.Call(0, result, {}, nullptr)) << "known ids always dispatch";
}

// Arguments count from 1, so I(1) reads args[0]. Empty values and numbers beyond the int32 range,
// such as 3e10, become INT32_MIN. Asking a number for its text gives an empty string, and asking
// it for a series gives none.
TEST(BuiltinCall, IntegerFormTruncatesTowardZero) {
    std::vector<CPZVariant> args{CPZVariant(2.9f), CPZVariant(-2.9f), CPZVariant(E),
                                 CPZVariant(3e10f), CPZVariant(std::string("ABC"))};
    CPZVariant result;
    BuiltinCall call(1, 0, args, nullptr, result);
    EXPECT_EQ(call.I(1), 2);
    EXPECT_EQ(call.I(2), -2);
    EXPECT_EQ(call.I(3), INT32_MIN);
    EXPECT_EQ(call.I(4), INT32_MIN);
    EXPECT_EQ(call.T(5), "ABC");
    EXPECT_EQ(call.T(1), "");
    EXPECT_FALSE(call.S(1));
}

}  // namespace
