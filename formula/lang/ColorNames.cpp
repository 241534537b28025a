/*
 * Maps the words after a formula output to line-style codes and colour values by linear search in
 * constant tables. IsLineStyleName folds ASCII case itself, while the two lookup functions compare
 * the text exactly and so need it already upper-cased.
 */
#include "formula/lang/ColorNames.h"

#include <cctype>
#include <cstdlib>


namespace {

// GBK spellings of the Chinese line-style aliases.
#define CIRCLE_LINE "\xD0\xA1\xD4\xB2\xC8\xA6\xCF\xDF"                 // small circles
#define COLOR_STICK_LINE "\xB2\xCA\xC9\xAB\xB0\xF4\xD7\xB4\xCF\xDF"    // coloured sticks
#define LONG_DASH "\xB3\xA4\xD0\xE9\xCF\xDF"                            // long dashes
#define SHORT_DASH "\xB6\xCC\xD0\xE9\xCF\xDF"                           // short dashes
#define DASH_DOT "\xB3\xA4\xB6\xCC\xD0\xE9\xCF\xDF"                     // dash-dot
#define DOT_LINE "\xB5\xE3\xD7\xB4\xCF\xDF"                             // dots
#define STICK_INDICATOR "\xB0\xF4\xD7\xB4\xD6\xB8\xB1\xEA\xCF\xDF"      // line with sticks
#define STICK_LINE "\xB0\xF4\xD7\xB4\xCF\xDF"                           // sticks
#define VOLUME_STICK "\xB3\xC9\xBD\xBB\xC1\xBF\xD6\xF9\xD7\xB4\xCF\xDF" // volume bars

// Names accepted as a line style; the codes are kept apart in kLineStyleCodes, so a new style
// needs an entry in both tables.
const char* const kLineStyleNames[] = {
    "CIRCLEDOT", "COLORSTICK", "CROSSDOT",   "LINEDASH", "LINEDASHDOT", "LINEDOT",         "LINESTICK", "POINTDOT",
    "STICK",     "VOLSTICK",   CIRCLE_LINE,  COLOR_STICK_LINE, LONG_DASH, SHORT_DASH, DASH_DOT, DOT_LINE,
    STICK_INDICATOR, STICK_LINE, VOLUME_STICK, "COLOR3D", "NODRAW",  "DRAWNULL",
};

// Several spellings may share a code: the English and the GBK name of a style, or NODRAW and
// DRAWNULL.
const struct {
    const char* name;
    int32_t code;
} kLineStyleCodes[] = {
    {"CIRCLEDOT", LS_CIRCLEDOT},   {CIRCLE_LINE, LS_CIRCLEDOT},      {"COLORSTICK", LS_COLORSTICK},
    {COLOR_STICK_LINE, LS_COLORSTICK}, {"LINEDASH", LS_LINEDASH},    {LONG_DASH, LS_LINEDASH},
    {"LINEDASHDOT", LS_LINEDASHDOT}, {DASH_DOT, LS_LINEDASHDOT},     {"LINEDOT", LS_LINEDOT},
    {SHORT_DASH, LS_LINEDOT},      {"LINESTICK", LS_LINESTICK},      {STICK_INDICATOR, LS_LINESTICK},
    {"POINTDOT", LS_POINTDOT},     {DOT_LINE, LS_POINTDOT},          {"STICK", LS_STICK},
    {STICK_LINE, LS_STICK},        {"VOLSTICK", LS_VOLSTICK},        {VOLUME_STICK, LS_VOLSTICK},
    {"COLOR3D", LS_COLOR3D},       {"NODRAW", LS_NODRAW},            {"DRAWNULL", LS_NODRAW},
};

// Values are 0xBBGGRR, so COLORRED is 0x0000FF. The bare word COLOR has its own entry because it
// is too short for the hex branch of ColorFromName.
const struct {
    const char* name;
    uint32_t value;
} kColors[] = {
    {"COLORBLUE", 0xFF0000},  {"COLORBLACK", 0x000000},   {"COLORCYAN", 0xFFFF00}, {"COLORGRAY", 0x808080},
    {"COLORGREEN", 0x00FF00}, {"COLORMAGENTA", 0xFF00FF}, {"COLORRED", 0x0000FF},  {"COLORWHITE", 0xFFFFFF},
    {"COLORYELLOW", 0x00FFFF}, {"COLORBROWN", 0x800000},  {"COLOR", 0x000000},
};

// Reads a two-byte pair the way strtol reads "0x" + pair: stops at the first non-hex byte.
uint32_t HexPair(char a, char b) {
    // The result stays within 0 to 255: "1G" gives 1, and "G1" gives 0 because only the leading
    // zero is read.
    char buf[5] = {'0', 'x', a, b, 0};
    return uint32_t(std::strtoul(buf, nullptr, 16));
}

}  // namespace

bool IsLineStyleName(const std::string& text) {
    std::string upper = text;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    for (const char* name : kLineStyleNames)
        if (upper == name) return true;
    return false;
}

int32_t LineStyleFromName(const std::string& text) {
    for (const auto& e : kLineStyleCodes)
        if (text == e.name) return e.code;
    // An unmatched text is not an error here; it gets the plain style.
    return LS_PLAIN;
}

uint32_t ColorFromName(const std::string& text) {
    for (const auto& e : kColors)
        if (text == e.name) return e.value;
    // Five letters and six digits make 11 characters; COLORSTICK has 10 and ends here with
    // kColorNone.
    if (text.size() < 11) return kColorNone;
    // "COLOR0080FF" gives 0 * 65536 + 128 * 256 + 255 = 0x0080FF.
    return HexPair(text[5], text[6]) * 65536 + HexPair(text[7], text[8]) * 256 + HexPair(text[9], text[10]);
}
