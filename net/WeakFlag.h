// Weak guard of asynchronous work. An owner keeps a std::shared_ptr<WeakFlag>
// (std::make_shared) and hands out std::weak_ptr guards; renewing or dropping the
// owner's pointer cancels every callback that still holds an old guard.
#pragma once

#include <memory>

namespace nbase {

class WeakFlag {};

using WeakFlagPtr = std::shared_ptr<WeakFlag>;
using WeakFlagGuard = std::weak_ptr<WeakFlag>;

} // namespace nbase
