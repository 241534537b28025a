/*
 * Checks the formula operators at two levels: ApplyScalarOperator on single floats, then
 * ApplyOperator on whole variants. ApplyOperator returns 1 and puts its answer in the result
 * argument, or returns 0 for operands it does not support. The answer may live in the left
 * operand's own series, so an operand is not a fixed input once a call has used it.
 */
#include "TestBars.h"
#include "formula/lang/Keywords.h"
#include "formula/runtime/Operators.h"

namespace {

// Values closer than a small tolerance count as equal, and a divisor that close to zero counts as
// zero. So 1 / 0.000004 is empty while 1 / 0.00001 is 100000, and 3 against 3.000004 is equal but
// against 3.00001 is not. An empty operand makes the answer empty, even for KW_EQ and KW_AND.
TEST(Operators, ScalarRulesWithToleranceAndEmptyValues) {
    struct {
        float a, b;
        int code;
        float expected;
    } cases[] = {
        {1, 0, KW_DIV, E},          {1, 0.000004f, KW_DIV, E},   {1, 0.00001f, KW_DIV, 100000},
        {3, 3.000004f, KW_EQ, 1},   {3, 3.00001f, KW_EQ, 0},     {3, 3.000004f, KW_NE, 0},
        {3, 3.000004f, KW_GT, 0},   {3.00001f, 3, KW_GT, 1},     {3, 3.000004f, KW_GE, 1},
        {3, 3.000004f, KW_LT, 0},   {3, 3.00001f, KW_LT, 1},     {3.000004f, 3, KW_LE, 1},
        {2, 0.000001f, KW_AND, 0},  {2, -1, KW_AND, 1},          {0, 0.000004f, KW_OR, 0},
        {0, 2, KW_OR, 1},           {7, 2, KW_MINUS, 5},         {E, 2, KW_EQ, E},
        {2, E, KW_PLUS, E},         {E, E, KW_AND, E},
    };
    for (const auto& c : cases) {
        float r = ApplyScalarOperator(c.a, c.b, c.code);
        // The empty value is a NaN, which equals nothing, not even itself, so it needs its own
        // check.
        if (IsEmptyValue(c.expected))
            EXPECT_TRUE(IsEmptyValue(r)) << c.a << " op" << c.code << " " << c.b << " gave " << r;
        else
            EXPECT_FLOAT_EQ(r, c.expected) << c.a << " op" << c.code << " " << c.b;
    }
}

TEST(Operators, SeriesKeepOrderLengthAndSharing) {
    CPZVariant five(Series({1, 2, 3, 4, 5}));
    CPZVariant three(Series({1, 1, 1}));
    CPZVariant result;
    // Unequal lengths pair up from the first element: 1-1, 2-1, 3-1, and the surplus 4 and 5 stay
    // as they were.
    ASSERT_EQ(ApplyOperator(&five, &three, KW_MINUS, result), 1);
    EXPECT_TRUE(SeriesEq(result.GetSeries(), {0, 1, 2, 4, 5}));
    EXPECT_TRUE(result.SeriesHolder().SharesWith(five.SeriesHolder())) << "the left series is reused";

    CPZVariant ten(10.0f), close(Series({1, 2, 3}));
    ASSERT_EQ(ApplyOperator(&ten, &close, KW_MINUS, result), 1);
    EXPECT_TRUE(SeriesEq(result.GetSeries(), {9, 8, 7}));
    // A fresh series keeps the expected values independent of whatever the call before did to its
    // operand.
    CPZVariant close2(Series({1, 2, 3}));
    ASSERT_EQ(ApplyOperator(&close2, &ten, KW_MINUS, result), 1);
    EXPECT_TRUE(SeriesEq(result.GetSeries(), {-9, -8, -7}));
    CPZVariant close3(Series({1, 2, 3})), empty(E);
    ASSERT_EQ(ApplyOperator(&close3, &empty, KW_PLUS, result), 1);
    EXPECT_TRUE(SeriesEq(result.GetSeries(), {E, E, E}));
}

TEST(Operators, BarByBarChangesOnlyThatBar) {
    CPZVariant a(Series({1, 5, 1})), b(Series({2, 2, 2})), result;
    // With a bar index only that element is computed: 5 > 2 gives 1 at bar 1, while bars 0 and 2
    // keep the left values. A whole-series compare would give 0, 1, 0.
    ASSERT_EQ(ApplyOperator(&a, &b, KW_GT, result, 1), 1);
    EXPECT_TRUE(SeriesEq(result.GetSeries(), {1, 1, 1}));
    CPZVariant n(Series({0, E, 3})), notResult;
    ASSERT_EQ(ApplyOperator(nullptr, &n, KW_NOT, notResult, 1), 1);
    EXPECT_TRUE(SeriesEq(notResult.GetSeries(), {0, 0, 3})) << "an empty element gives 0 at the bar";
}

TEST(Operators, NotStringsAndUnsupportedPairs) {
    CPZVariant empty(E), zero(0.0f), result;
    ASSERT_EQ(ApplyOperator(nullptr, &empty, KW_NOT, result), 1);
    EXPECT_EQ(result.ToNumber(), 0);
    ASSERT_EQ(ApplyOperator(nullptr, &zero, KW_NOT, result), 1);
    EXPECT_EQ(result.ToNumber(), 1);
    CPZVariant s(Series({0, E, 2}));
    // Over a whole series NOT leaves an empty element empty, unlike NOT of an empty number, which
    // is 0.
    ASSERT_EQ(ApplyOperator(nullptr, &s, KW_NOT, result), 1);
    EXPECT_TRUE(SeriesEq(result.GetSeries(), {1, E, 0}));

    // Two strings are joined whatever the operator is, even for KW_MUL and KW_GT.
    for (int code : {KW_PLUS, KW_MUL, KW_GT}) {
        CPZVariant ab(std::string("ab")), cd(std::string("cd")), r;
        ASSERT_EQ(ApplyOperator(&ab, &cd, code, r), 1);
        EXPECT_EQ(r.GetString(), "abcd");
    }
    // The 7 is a marker: a refused pair must leave the result as it was.
    CPZVariant text(std::string("x")), number(1.0f), untouched(7.0f);
    EXPECT_EQ(ApplyOperator(&text, &number, KW_PLUS, untouched), 0);
    EXPECT_EQ(untouched.ToNumber(), 7);
    CPZVariant array;
    array.SetType(PZ_ARRAY);
    EXPECT_EQ(ApplyOperator(&array, &number, KW_PLUS, untouched), 0);
    EXPECT_EQ(ApplyOperator(&number, nullptr, KW_PLUS, untouched), 0);
    EXPECT_EQ(ApplyOperator(nullptr, &number, KW_PLUS, untouched), 0);
}

}  // namespace
