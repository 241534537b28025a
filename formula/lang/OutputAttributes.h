#pragma once
// Drawing attributes written after an output or assignment ("X:MA(C,5),COLORRED,LINETHICK2;").
// The parser fills one fresh record per statement; output lines and painting
// elements take the fields they use.

#include <cstdint>

struct OutputAttributes {
    int32_t align = 1;
    int32_t thick = 1;
    int32_t noAxis = 0;
    uint32_t color = 0x1FFFFFF;  // no colour given
    int32_t precision = 3;
    int32_t pixelOffset = 0;  // positive moves up, negative down
    int32_t shift = 0;
    int32_t style = 1;
    int32_t timeFilter = 0;
};
