// The box a failed start-up shows: the program's text, the server's own error text under it,
// and OK (try again) or Cancel (quit). Modal on the user-interface thread.
#pragma once

#include <string>

#include "platform/win/Types.h"

namespace StartupFailBox {
// True when the user chose to try again.
bool Ask(win::HWND owner, const std::string& serverError);
}
