#pragma once
// Shared set-up of the kit tests: the default theme of the source tree.

#include <string>

#include "platform/kit/SApplication.h"

namespace kit::test {

inline std::string ThemeDir() { return std::string(DRAVIK_SOURCE_DIR) + "/theme/default"; }
inline std::string DataDir() { return std::string(DRAVIK_SOURCE_DIR) + "/tests/platform/kit/data"; }

// A fresh application object with the default theme loaded.
inline void FreshApp() {
  SApplication::Reset();
  SApplication::Get().InitEnv(ThemeDir());
}

}  // namespace kit::test
