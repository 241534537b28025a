#pragma once
// Shared set-up of the controls tests: a fresh kit application over the source tree's themes,
// the program's controls registered and the black theme current.

#include <filesystem>
#include <string>

#include "ctrls/CResourceManager.h"
#include "ctrls/CtrlsRegistry.h"
#include "ctrls/ThemeSwitch.h"
#include "platform/kit/SApplication.h"

namespace ctrls_test {

inline std::string ThemeRoot() { return std::string(DRAVIK_SOURCE_DIR) + "/theme"; }
inline std::string SkinDir() { return std::string(DRAVIK_SOURCE_DIR) + "/skin/"; }
inline std::string DataDir() { return std::string(DRAVIK_SOURCE_DIR) + "/tests/ctrls/data"; }
inline std::string OutDir() {
  std::string dir = std::string(DRAVIK_BINARY_DIR) + "/ctrls_screens";
  std::filesystem::create_directories(dir);
  return dir;
}

inline void FreshApp(const std::string& theme = "black") {
  kit::SApplication::Reset();
  ResetThemeName();
  CResourceManager::ReleaseInstance();
  RegisterCtrls();
  kit::SApplication::Get().InitEnv(ThemeRoot() + "/default");
  kit::SApplication::Get().SetLanguage("en");
  CResourceManager::GetInstance().LoadTables(SkinDir());
  if (!theme.empty()) SwitchTheme(ThemeRoot(), theme);
}

}  // namespace ctrls_test
