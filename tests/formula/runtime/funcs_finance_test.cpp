// Finance, data-count, instrument-text and string built-ins.
#include <cstring>

#include "FuncsCall.h"
#include "formula/lang/FunctionIds.h"

namespace {

// One table row: what labels the row in a failure message, since the loop reports the same source
// line for every row.
struct TextCase {
    const char* what;
    int32_t id;
    std::vector<CPZVariant> args;
    std::string expected;
};

// STRLEFT and STRRIGHT give the whole text when the count exceeds its length. A count of 0, an
// empty count for STRLEFT and a negative one for STRRIGHT give an empty string.
TEST(FuncsStrings, TextResults) {
    // STRMID counts from 1: start 2 with count 3 takes BCD from ABCDE, start 5 has only E left,
    // and starts 0 and 6 give nothing. NUMTOSTR prints three decimals and keeps the sign of a
    // value that rounds to zero. The literals are split after \xee because a hex escape takes in
    // every hex digit that follows, and the c of c1 is one.
    const std::vector<TextCase> cases = {
        {"STRLEFT longer than text", FID_STRLEFT, {Text("ABC"), Num(5)}, "ABC"},
        {"STRLEFT 0", FID_STRLEFT, {Text("ABC"), Num(0)}, ""},
        {"STRLEFT 2", FID_STRLEFT, {Text("ABC"), Num(2)}, "AB"},
        {"STRLEFT of empty", FID_STRLEFT, {Text(""), Num(3)}, ""},
        {"STRLEFT empty count", FID_STRLEFT, {Text("ABC"), Num(E)}, ""},
        {"STRRIGHT 2", FID_STRRIGHT, {Text("ABC"), Num(2)}, "BC"},
        {"STRRIGHT longer", FID_STRRIGHT, {Text("ABC"), Num(9)}, "ABC"},
        {"STRRIGHT negative", FID_STRRIGHT, {Text("ABC"), Num(-1)}, ""},
        {"STRMID 2 for 3", FID_STRMID, {Text("ABCDE"), Num(2), Num(3)}, "BCD"},
        {"STRMID past end", FID_STRMID, {Text("ABCDE"), Num(5), Num(3)}, "E"},
        {"STRMID start beyond", FID_STRMID, {Text("ABCDE"), Num(6), Num(1)}, ""},
        {"STRMID start 0", FID_STRMID, {Text("ABCDE"), Num(0), Num(2)}, ""},
        {"STRMID count 0", FID_STRMID, {Text("ABCDE"), Num(1), Num(0)}, ""},
        {"LTRIM spaces", FID_LTRIM, {Text("   A ")}, "A "},
        {"LTRIM keeps tab", FID_LTRIM, {Text("\tA")}, "\tA"},
        {"LTRIM only spaces", FID_LTRIM, {Text("   ")}, ""},
        {"RTRIM spaces", FID_RTRIM, {Text(" A  ")}, " A"},
        {"RTRIM keeps tab", FID_RTRIM, {Text("A\t")}, "A\t"},
        {"UPPERSTR ASCII only", FID_UPPERSTR, {Text("ab\xc9\xee" "c1")}, "AB\xc9\xee" "C1"},
        {"LOWERSTR ASCII only", FID_LOWERSTR, {Text("AB\xc9\xee" "Z")}, "ab\xc9\xee" "z"},
        {"NUMTOSTR 2", FID_NUMTOSTR, {Num(2)}, "2.000"},
        {"NUMTOSTR tiny negative", FID_NUMTOSTR, {Num(-0.0004f)}, "-0.000"},
        {"NUMTOSTR rounds", FID_NUMTOSTR, {Num(1.23456f)}, "1.235"},
    };
    for (const TextCase& c : cases) {
        // The calls pass no data provider: the string functions depend on their arguments alone.
        CPZVariant r = CallFunc(c.id, kNoProvider, c.args);
        EXPECT_EQ(r.GetType(), PZ_STRING) << c.what;
        EXPECT_EQ(r.GetString(), c.expected) << c.what;
    }
}

// Same layout as TextCase, but expected may be E, which means the result has to be the empty
// value.
struct NumberCase {
    const char* what;
    int32_t id;
    std::vector<CPZVariant> args;
    float expected;
};

// STRFIND returns a position counted from 1 at the start of the text, even when the search begins
// later: from 3, the second BC of ABCABC is found at 5. Zero means not found, and also covers a
// start outside the text and an empty needle. STRNCMP answers 1 for a match, where STRCMP answers
// 0; when both texts are shorter than the count it gives 1 as well.
TEST(FuncsStrings, NumberResults) {
    // STRTONUM reads the longest decimal number at the front and ignores the rest, so 7e gives 7
    // and 0x10 stops at the x with 0. No number at all gives 0, but an empty text or a value too
    // large for a float gives the empty value.
    const std::vector<NumberCase> cases = {
        {"STRFIND from 1", FID_STRFIND, {Text("ABCABC"), Text("BC"), Num(1)}, 2},
        {"STRFIND from 3", FID_STRFIND, {Text("ABCABC"), Text("BC"), Num(3)}, 5},
        {"STRFIND absent", FID_STRFIND, {Text("ABC"), Text("X"), Num(1)}, 0},
        {"STRFIND start beyond", FID_STRFIND, {Text("ABC"), Text("C"), Num(4)}, 0},
        {"STRFIND start 0", FID_STRFIND, {Text("ABC"), Text("A"), Num(0)}, 0},
        {"STRFIND empty needle", FID_STRFIND, {Text("ABC"), Text(""), Num(1)}, 0},
        {"STRCMP A B", FID_STRCMP, {Text("A"), Text("B")}, -1},
        {"STRCMP AB A", FID_STRCMP, {Text("AB"), Text("A")}, 1},
        {"STRCMP equal", FID_STRCMP, {Text("AB"), Text("AB")}, 0},
        // GBK bytes sort above ASCII: the comparison is on unsigned bytes.
        {"STRCMP high byte", FID_STRCMP, {Text("\xc9\xee"), Text("z")}, 1},
        {"STRNCMP equal prefix", FID_STRNCMP, {Text("ABX"), Text("ABY"), Num(2)}, 1},
        {"STRNCMP differ", FID_STRNCMP, {Text("ABX"), Text("ABY"), Num(3)}, 0},
        {"STRNCMP both short", FID_STRNCMP, {Text("A"), Text("B"), Num(3)}, 1},
        {"STRNCMP one short", FID_STRNCMP, {Text("ABC"), Text("A"), Num(2)}, 0},
        {"STRNCMP count 0", FID_STRNCMP, {Text("A"), Text("A"), Num(0)}, 0},
        {"STRLEN two GBK characters", FID_STRLEN, {Text("\xc9\xee\xdb\xda")}, 4},
        {"STRLEN empty", FID_STRLEN, {Text("")}, 0},
        {"STRTONUM leading number", FID_STRTONUM, {Text("12.5abc")}, 12.5f},
        {"STRTONUM white space and sign", FID_STRTONUM, {Text("  -3e2x")}, -300},
        {"STRTONUM letters", FID_STRTONUM, {Text("abc")}, 0},
        {"STRTONUM bare fraction", FID_STRTONUM, {Text("-.5x")}, -0.5f},
        {"STRTONUM trailing point", FID_STRTONUM, {Text("5.")}, 5},
        {"STRTONUM sign alone", FID_STRTONUM, {Text("-x")}, 0},
        {"STRTONUM lone exponent mark", FID_STRTONUM, {Text("7e")}, 7},
        {"STRTONUM not inf", FID_STRTONUM, {Text("inf")}, 0},
        {"STRTONUM not hexadecimal", FID_STRTONUM, {Text("0x10")}, 0},
        {"STRTONUM empty", FID_STRTONUM, {Text("")}, E},
        {"STRTONUM beyond float", FID_STRTONUM, {Text("1e400")}, E},
        {"STRTONUM underflow", FID_STRTONUM, {Text("1e-400")}, 0},
    };
    for (const NumberCase& c : cases) {
        CPZVariant r = CallFunc(c.id, kNoProvider, c.args);
        // Stops the test on a wrong type, because the number read below would mean nothing for
        // such a result.
        ASSERT_EQ(r.GetType(), PZ_NUMBER) << c.what;
        // Empty results are checked with IsEmptyValue, as in SeriesEqTo, and do not go through the
        // float comparison.
        if (IsEmptyValue(c.expected))
            EXPECT_TRUE(IsEmptyValue(r.ToNumber())) << c.what << ": " << r.ToNumber();
        else
            EXPECT_FLOAT_EQ(r.ToNumber(), c.expected) << c.what;
    }
}

TEST(FuncsData, ProviderValues) {
    // Parentheses matter here: braces would build a vector of the two values 250 and 10 instead of
    // 250 closes.
    CKLineSet set = MakeSet(std::vector<float>(250, 10.0f));
    set.SetCapital(1234.0f);
    // The same bars are bound three times with different market numbers and codes. The bindings
    // made with 18 and 19 must give SZ and SH, and the one made with 17 has no market label or
    // name.
    const int32_t sz = BindBarsAs(set, 18, "000001", 0);
    const int32_t sh = BindBarsAs(set, 19, "600000", 0);
    const int32_t other = BindBarsAs(set, 17, "EURUSD", 0);

    EXPECT_FLOAT_EQ(CallFunc(FID_DATACOUNT, sz).ToNumber(), 250);
    EXPECT_FLOAT_EQ(CallFunc(FID_DATACOUNT, kNoProvider).ToNumber(), 0);
    // FINANCE item 1 is empty with bound bars too, even though the set carries a capital.
    for (int32_t id : {sz, kNoProvider})
        EXPECT_TRUE(IsEmptyValue(CallFunc(FID_FINANCE, id, {Num(1)}).ToNumber()));

    EXPECT_EQ(CallFunc(FID_STKLABEL, sh).GetString(), "600000");
    // Without a provider the text functions return an empty string, DATACOUNT returns 0 and the
    // numeric lookups return the empty value.
    EXPECT_EQ(CallFunc(FID_STKLABEL, kNoProvider).GetString(), "");
    EXPECT_EQ(CallFunc(FID_MARKETLABEL, sz).GetString(), "SZ");
    EXPECT_EQ(CallFunc(FID_MARKETLABEL, sh).GetString(), "SH");
    EXPECT_EQ(CallFunc(FID_MARKETLABEL, other).GetString(), "");
    EXPECT_EQ(CallFunc(FID_MARKETLABEL, kNoProvider).GetString(), "");
    const std::string shenzhen = CallFunc(FID_MARKETNAME, sz).GetString();
    // The size is in bytes, the unit STRLEN counts in too.
    EXPECT_EQ(shenzhen.size(), 14u);
    // Written as byte escapes so that the expected text does not depend on the encoding of the
    // source.
    EXPECT_EQ(shenzhen, "\xc9\xee\xdb\xda\xd6\xa4\xc8\xaf\xbd\xbb\xd2\xd7\xcb\xf9");
    EXPECT_EQ(CallFunc(FID_MARKETNAME, sh).GetString(),
              "\xc9\xcf\xba\xa3\xd6\xa4\xc8\xaf\xbd\xbb\xd2\xd7\xcb\xf9");
    EXPECT_EQ(CallFunc(FID_MARKETNAME, other).GetString(), "");

    // The chart hands over no dynamic data set, so every dynamic item is empty.
    EXPECT_TRUE(IsEmptyValue(CallFunc(FID_DYNAINFO, sz, {Num(7)}).ToNumber()));
    EXPECT_TRUE(IsEmptyValue(CallFunc(FID_DYNAINFO, kNoProvider, {Num(7)}).ToNumber()));

    // Both functions turn the set's single capital into a series with one entry per bar. The
    // checks on type, series and size come first because the last of the 250 entries, index 249,
    // is read directly afterwards.
    for (int32_t id : {FID_CAPITAL, FID_CAPITALS}) {
        CPZVariant capital = CallFunc(id, sz);
        ASSERT_EQ(capital.GetType(), PZ_SERIES);
        ASSERT_TRUE(capital.GetSeries());
        ASSERT_EQ(capital.GetSeries()->size(), 250u);
        EXPECT_FLOAT_EQ((*capital.GetSeries())[249], 1234.0f);
        // Without a provider there is no series at all, rather than a series of empty values.
        EXPECT_FALSE(CallFunc(id, kNoProvider).GetSeries());
    }
    // Released while set is still in scope, so no binding outlasts the bars it was made from.
    for (int32_t id : {sz, sh, other}) ReleaseDataProvider(id);
}

}  // namespace
