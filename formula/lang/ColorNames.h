#pragma once
// Colour and line-style words of the attribute list after an output. Texts arrive
// as the lexer made them: ASCII upper-cased, GBK bytes unchanged.

#include <cstdint>
#include <string>

// Colour value of "no colour given or recognised".
inline constexpr uint32_t kColorNone = 0x1FFFFFF;

// Line-style codes; no name gives 4.
enum LineStyle : int32_t {
    LS_PLAIN = 1,
    LS_CIRCLEDOT = 2,
    LS_COLORSTICK = 3,
    LS_LINEDASH = 5,
    LS_LINEDASHDOT = 6,
    LS_LINEDOT = 7,
    LS_LINESTICK = 8,
    LS_POINTDOT = 9,
    LS_STICK = 10,
    LS_VOLSTICK = 11,
    LS_COLOR3D = 12,
    LS_NODRAW = 13,
};

// True when the text, ASCII upper-cased, is one of the 22 line-style names.
bool IsLineStyleName(const std::string& text);
// The code of an exact line-style name; 1 for any other text.
int32_t LineStyleFromName(const std::string& text);
// A colour name or "COLOR" + BBGGRR hex pairs as a Windows colour (red in the low byte);
// 0x1FFFFFF when the text is no colour.
uint32_t ColorFromName(const std::string& text);
