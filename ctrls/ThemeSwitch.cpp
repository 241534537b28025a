#include "ctrls/ThemeSwitch.h"

#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "ctrls/CResourceManager.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/Text.h"

namespace {
std::string& Current() {
  static std::string name;
  return name;
}
}  // namespace

bool SwitchTheme(const std::string& themeRoot, const std::string& name) {
  const std::string lower = kit::ToLowerAscii(name);
  if (lower == Current()) return true;
  std::string folder = themeRoot;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  if (!kit::SApplication::Get().SetTheme(folder + name)) return false;
  Current() = lower;
  CResourceManager::GetInstance().LoadColorTable(name);
  kit::SApplication::Get().NotifyThemeChanged();
  AppServices::BroadcastMessage(WM_THEME_CHANGED, 0, 0);
  return true;
}

const std::string& CurrentThemeName() { return Current(); }

void ResetThemeName() { Current().clear(); }
