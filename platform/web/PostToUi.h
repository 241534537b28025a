// Runs work later on the calling thread, from its message loop (a message-only window of the
// thread receives one message per item). Engines use it so that a client is never called
// from inside its own call into the view.
#pragma once

#include <functional>

namespace web {

void PostToUi(std::function<void()> fn);

}  // namespace web
