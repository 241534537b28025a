#pragma once
// CResourceManager: the named colours, fonts and images that chart drawing takes outside the
// kit's skins, from three tables of the skin folder: "FontTable.xml" and "ImageTable.xml" (read
// once by LoadTables) and "colortable.xml" (one element per theme, read by LoadColorTable after
// every theme switch). Names are compared without regard to case.
//
// GetColor answers 0xFF00FF (magenta) for a name it does not hold. A font lives as long as the
// manager; an image only until the next theme change, so callers fetch images again after one.
// One instance per process; UI thread only.

#include <map>
#include <memory>
#include <string>

#include "platform/gfx/Canvas.h"
#include "platform/gfx/Surface.h"

class CResourceManager {
 public:
  static constexpr win::COLORREF kMissingColor = 0xFF00FF;

  static CResourceManager& GetInstance();
  static void ReleaseInstance();

  CResourceManager();
  virtual ~CResourceManager();

  // False, reading nothing, when the folder is the one already loaded.
  bool LoadTables(const std::string& folder);
  // Nothing when that theme's colours are already loaded; otherwise drops the cached images.
  void LoadColorTable(const std::string& theme);

  win::COLORREF GetColor(const std::string& name) const;
  // Null for an empty name; the default font for a name the table does not hold.
  gfx::CFont* GetFont(const std::string& name);
  // Null for an empty name or before the first theme; otherwise an image that may be empty
  // (IsNull) when the name or its file is missing; a missing file is tried again next time.
  gfx::Surface* GetImage(const std::string& name);
  const std::string& GetThemeName() const;

 private:
  struct ThemeResource;
  void LoadFontTable();
  void LoadImageTable();

  std::map<std::string, std::string> m_imagePaths;
  std::map<std::string, std::unique_ptr<gfx::CFont>> m_fonts;
  gfx::CFont m_defaultFont;
  std::string m_folder;
  std::unique_ptr<ThemeResource> m_theme;
};
