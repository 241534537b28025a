/*
 * These tests pin down the lookup tables of the formula language: keyword ids, function id names,
 * colours and line styles. Ids and codes are compared with literal numbers, so inserting or
 * reordering entries shows up here. The keyword table has to be filled before any lookup.
 */
#include <gtest/gtest.h>

#include "formula/lang/ColorNames.h"
#include "formula/lang/FunctionIds.h"
#include "formula/lang/Keywords.h"

// Lookup is case-sensitive, and unknown or empty text gives -1. Symbol and word forms share an id,
// so the way back yields a single spelling: 39 gives "&&" and 40 gives "OR".
TEST(Keywords, LookupIsExactAndSharesOperatorIds) {
    FillKeywordTable();
    struct Case {
        const char* text;
        int16_t id;
    } cases[] = {{"IF", 3},   {"if", -1},  {"&&", 39}, {"AND", 39}, {"||", 40},  {"OR", 40},   {"NOT", 44},
                 {":=", 23},  {"<>", 29},  {"REFLINE", 17}, {"DOWNTO", 14}, {".", 43}, {"MA", -1}, {"", -1}};
    for (const Case& c : cases) EXPECT_EQ(GetKeywordId(c.text), c.id) << c.text;
    EXPECT_EQ(GetKeywordName(9), "");
    EXPECT_EQ(GetKeywordName(39), "&&");
    EXPECT_EQ(GetKeywordName(40), "OR");
    EXPECT_TRUE(IsKeyword("BEGIN"));
    EXPECT_FALSE(IsKeyword("begin"));
    // Filling twice keeps exactly one entry per text.
    FillKeywordTable();
    EXPECT_EQ(GetKeywordId("WHILE"), 7);
}

TEST(FunctionIds, NamesByPosition) {
    EXPECT_STREQ(FidNames[FID_NONE], "FID_NONE");
    EXPECT_STREQ(FidNames[FID_MA], "FID_MA");
    EXPECT_EQ(FID_MA, 55);
    EXPECT_EQ(FID_IF, 69);
    EXPECT_STREQ(FidNames[155], "FID_DECLINE");
    EXPECT_EQ(FID_ZIG, 156);
    EXPECT_EQ(FID_BKNAME, 179);
    // The id 156 exists as FID_ZIG but has no name. GetFidName returns an empty string there and
    // for negative ids, where indexing FidNames directly would not be checked.
    EXPECT_STREQ(GetFidName(156), "");
    EXPECT_STREQ(GetFidName(-1), "");
}

// Six hex digits after COLOR are taken as written, and anything beyond them is ignored. Fewer
// digits, as in COLORABC, give kColorNone. Each pair is read up to its first bad character, so
// "B!" counts as 0B and "GG" as 00. Named red is 0x0000FF, with red in the low byte.
TEST(ColorNames, Colours) {
    struct Case {
        const char* text;
        uint32_t value;
    } cases[] = {
        {"COLORRED", 0x0000FF},      {"COLORBLUE", 0xFF0000},       {"COLORBROWN", 0x800000},
        {"COLOR", 0x000000},         {"COLORFF0000", 0xFF0000},     {"COLOR0000FF", 0x0000FF},
        {"COLORABC", kColorNone},    {"COLOR00FF00XYZ", 0x00FF00},  {"COLORGG0000", 0x000000},
        {"COLORB!0000", 0x0B0000},   {"COLORred", kColorNone},
    };
    for (const Case& c : cases) EXPECT_EQ(ColorFromName(c.text), c.value) << c.text;
}

TEST(ColorNames, LineStyles) {
    struct Case {
        const char* text;
        bool isName;
        int32_t code;
    } cases[] = {
        {"LINEDASH", true, 5},
        {"linedash", true, 1},  // accepted as a name, but codes compare exactly (the lexer upper-cases first)
        {"\xB3\xA4\xD0\xE9\xCF\xDF", true, 5},  // Chinese alias of LINEDASH
        {"CROSSDOT", true, 1},
        {"CIRCLEDOT", true, 2},
        {"COLORSTICK", true, 3},
        {"COLOR3D", true, 12},
        {"NODRAW", true, 13},
        {"DRAWNULL", true, 13},
        {"VOLSTICK", true, 11},
        {"DOTTED", false, 1},
    };
    // Both functions are checked because code 1 is also the fallback: DOTTED is no style name yet
    // still yields 1, just like the valid CROSSDOT.
    for (const Case& c : cases) {
        EXPECT_EQ(IsLineStyleName(c.text), c.isName) << c.text;
        EXPECT_EQ(LineStyleFromName(c.text), c.code) << c.text;
    }
}
