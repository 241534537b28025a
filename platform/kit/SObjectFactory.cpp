/*
 * Maps lower-cased XML tags to creator functions for windows and skins, so layouts can name
 * classes in text. Window entries also carry a base tag, and these links form the chain that
 * IsKindOf climbs.
 */
#include "platform/kit/SObjectFactory.h"

#include "platform/kit/SSkin.h"
#include "platform/kit/SWindow.h"
#include "platform/kit/Text.h"

namespace kit {

SObjectFactory::SObjectFactory() = default;

void SObjectFactory::RegisterWindowClass(std::string_view tag, WindowCreator creator, std::string_view baseTag) {
  m_windows[ToLowerAscii(tag)] = Entry{std::move(creator), ToLowerAscii(baseTag)};
}

void SObjectFactory::RegisterSkinClass(std::string_view tag, SkinCreator creator) {
  m_skins[ToLowerAscii(tag)] = std::move(creator);
}

bool SObjectFactory::UnregisterWindowClass(std::string_view tag) { return m_windows.erase(ToLowerAscii(tag)) != 0; }

SWindow* SObjectFactory::CreateWindow(std::string_view tag) const {
  auto it = m_windows.find(ToLowerAscii(tag));
  return it == m_windows.end() ? nullptr : it->second.create();
}

SkinPtr SObjectFactory::CreateSkin(std::string_view tag) const {
  auto it = m_skins.find(ToLowerAscii(tag));
  return it == m_skins.end() ? nullptr : it->second();
}

// Tags are compared before the lookup, so a tag is a kind of itself even when unregistered, and a
// chain may end at a base nobody registered. A tag that is its own base ends the walk, and the
// limit of 32 steps ends longer cycles.
bool SObjectFactory::IsKindOf(std::string_view tag, std::string_view ancestor) const {
  std::string t = ToLowerAscii(tag), a = ToLowerAscii(ancestor);
  for (int guard = 0; guard < 32; ++guard) {
    if (t == a) return true;
    auto it = m_windows.find(t);
    if (it == m_windows.end() || it->second.base == t) return false;
    t = it->second.base;
  }
  return false;
}

}  // namespace kit
