// The private messages of the copy-trading windows: each list or dialog posts them to itself
// from its cards' clicks (wParam 1, lParam the card's index; 3200 the index in wParam), so the
// pop-ups open once the click has been handled.
#pragma once

#include "platform/win/Types.h"

inline constexpr win::UINT WM_COPY_SHOW_KLINE = 3115;
inline constexpr win::UINT WM_COPY_SHOW_POSITIONS = 3116;
inline constexpr win::UINT WM_COPY_ORDER = 3117;
inline constexpr win::UINT WM_COPY_OPEN_DETAIL = 3200;
// Broadcast by the main window after sign-in and after its copy-state reply.
inline constexpr win::UINT WM_COPY_STATE_RELOAD = 3128;
