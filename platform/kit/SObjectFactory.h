#pragma once
// Creates elements and skins by XML tag. The kit registers its standard controls; the program
// registers its own tags before the first layout loads. Tags are case-insensitive; registering a
// tag again replaces the earlier creator.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/kit/Fwd.h"

namespace kit {

class SObjectFactory {
 public:
  using WindowCreator = std::function<SWindow*()>;
  using SkinCreator = std::function<std::shared_ptr<ISkinObj>()>;

  SObjectFactory();
  // baseTag names the class it derives from, so IsClass("button") holds for an "imgbtn".
  void RegisterWindowClass(std::string_view tag, WindowCreator creator, std::string_view baseTag = "window");
  template <class T>
  void RegisterWindowClass(std::string_view baseTag = "window") {
    RegisterWindowClass(T::kClassName, [] { return static_cast<SWindow*>(new T()); }, baseTag);
  }
  void RegisterSkinClass(std::string_view tag, SkinCreator creator);
  bool UnregisterWindowClass(std::string_view tag);

  // Null for an unknown tag.
  SWindow* CreateWindow(std::string_view tag) const;
  std::shared_ptr<ISkinObj> CreateSkin(std::string_view tag) const;
  bool IsKindOf(std::string_view tag, std::string_view ancestor) const;

 private:
  struct Entry {
    WindowCreator create;
    std::string base;
  };
  std::map<std::string, Entry> m_windows;
  std::map<std::string, SkinCreator> m_skins;
};

}  // namespace kit
