// Plain colours the drawing tests paint with and look for.
#pragma once

#include "platform/gfx/Canvas.h"

namespace gfx::test_colours {

inline constexpr COLORREF kWhite = RGB(255, 255, 255);
inline constexpr COLORREF kRed = RGB(255, 0, 0);
inline constexpr COLORREF kGreen = RGB(0, 255, 0);
inline constexpr COLORREF kBlue = RGB(0, 0, 255);

}  // namespace gfx::test_colours
