/*
 * Loads font, image and colour tables with TinyXML and answers lookups by lower-cased name.
 * LoadTables has to run before LoadColorTable, because a new theme copies the folder and image
 * paths held at that moment. Images are decoded on first request and cached in the theme, so
 * replacing the theme frees them, while fonts stay in the manager. The tables are filled with
 * try_emplace, so the first of two entries with one name wins.
 */
#include "ctrls/CResourceManager.h"

#include <tinyxml.h>

#include <cstdio>

#include "platform/gfx/Image.h"
#include "platform/win/InstallFault.h"
#include "platform/win/PlainFile.h"

namespace {

// Returns the holder itself, not the manager, so GetInstance can fill it and ReleaseInstance empty
// it. A GetInstance after a release builds a new manager with no tables loaded.
std::unique_ptr<CResourceManager>& Instance() {
  static std::unique_ptr<CResourceManager> instance;
  return instance;
}

// Only ASCII A to Z change, whatever the locale; bytes above 0x7F stay as they are.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// A missing attribute reads as empty, because a std::string must not be built from a null pointer.
std::string Attr(const TiXmlElement* e, const char* name) {
  const char* v = e->Attribute(name);
  return v ? v : "";
}

// An attribute that is present and an integer; absent or malformed reads as fallback.
int IntAttr(const TiXmlElement* e, const char* name, int fallback) {
  int v = 0;
  return e->QueryIntAttribute(name, &v) == TIXML_SUCCESS ? v : fallback;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  // e is the index of the last kept character, hence the + 1.
  return s.substr(b, e - b + 1);
}

// One of the skin's tables, read whole: the skin is the installation's, so a table that is missing,
// no plain file (a folder there ended the start in an allocation failure) or no XML is noted as a
// fault of the installation. False then.
bool LoadTable(const std::string& path, TiXmlDocument* doc) {
  const win::PlainFile file = win::ReadPlainFile(path, win::FileKind::kResource);
  if (!file) {
    win::NoteInstallFault(path + " " + file.why);
    return false;
  }
  doc->Parse(file.bytes.c_str());
  // Text can parse without an error and still hold no element, such as a lone comment, so the root
  // is tested too.
  if (doc->Error() || !doc->RootElement()) {
    win::NoteInstallFault(path + " is damaged (" + (doc->Error() ? doc->ErrorDesc() : "empty") + ")");
    return false;
  }
  return true;
}

// Each argument is cut to its low byte, so callers may pass a shifted value with higher bits still
// set.
constexpr win::COLORREF Rgb(unsigned r, unsigned g, unsigned b) { return (r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16; }

// The face name of the tables' authoring machine, as its code page 936 bytes.
constexpr char kYaHeiGbk[] = "\xCE\xA2\xC8\xED\xD1\xC5\xBA\xDA";

}  // namespace

// What belongs to one theme and is dropped with it. File names are appended to folder directly, so
// folder has to end with a separator.
struct CResourceManager::ThemeResource {
  std::string name;
  std::string folder;
  std::map<std::string, std::string> imagePaths;
  std::map<std::string, std::unique_ptr<gfx::Surface>> images;
  std::map<std::string, win::COLORREF> colors;

  void LoadColors() {
    TiXmlDocument doc;
    if (!LoadTable(folder + "colortable.xml", &doc)) return;
    const TiXmlElement* root = doc.RootElement();
    const TiXmlElement* theme = root ? root->FirstChildElement(name.c_str()) : nullptr;
    if (!theme) return;
    // The order matters: a "ref" in a later set finds colours that an earlier set has defined.
    for (const char* set : {"standard", "system", "window"}) {
      const TiXmlElement* group = theme->FirstChildElement(set);
      if (!group) continue;
      const bool standard = std::string(set) == "standard", window = std::string(set) == "window";
      for (const TiXmlElement* c = group->FirstChildElement(); c; c = c->NextSiblingElement()) {
        std::string key = Lower(Attr(c, "name"));
        std::string rgb = Trim(Attr(c, "rgb"));
        win::COLORREF color = 0;
        if (size_t hash = rgb.find('#'); hash != std::string::npos) {
          unsigned long v = std::strtoul(rgb.c_str() + 1, nullptr, 16);
          // In the window set the hex value is already a COLORREF, elsewhere it is red, green,
          // blue from the top. "#FF0000" is therefore blue (0xFF0000) in the window set and red
          // (0x0000FF) in the others.
          color = window ? static_cast<win::COLORREF>(v) : Rgb(v >> 16, v >> 8, v);
        } else if (!standard && rgb.find(',') == std::string::npos) {
          // A reference to a colour not read yet defines it as black from then on.
          color = colors.try_emplace(Lower(Attr(c, "ref")), 0).first->second;
        } else {
          // Parts that sscanf does not reach stay 0: "10,20" gives red 10, green 20, blue 0.
          int r = 0, g = 0, b = 0;
          std::sscanf(rgb.c_str(), "%d,%d,%d", &r, &g, &b);
          color = Rgb(static_cast<unsigned>(r), static_cast<unsigned>(g), static_cast<unsigned>(b));
        }
        colors.try_emplace(key, color);
      }
    }
  }
};

CResourceManager& CResourceManager::GetInstance() {
  auto& instance = Instance();
  if (!instance) instance = std::make_unique<CResourceManager>();
  return *instance;
}

void CResourceManager::ReleaseInstance() { Instance().reset(); }

// The default font must exist before a table is read: LoadFontTable starts from its LOGFONT and
// GetFont falls back to it.
CResourceManager::CResourceManager() { m_defaultFont.CreateFont(-12); }

CResourceManager::~CResourceManager() = default;

bool CResourceManager::LoadTables(const std::string& folder) {
  if (folder == m_folder) return false;
  // The folder is remembered before reading, so a table that failed is not read again by a second
  // call with the same folder.
  m_folder = folder;
  LoadFontTable();
  LoadImageTable();
  return true;
}

void CResourceManager::LoadFontTable() {
  TiXmlDocument doc;
  if (!LoadTable(m_folder + "FontTable.xml", &doc)) return;
  const TiXmlElement* root = doc.RootElement();
  if (!root) return;
  for (const TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
    std::string face = Attr(e, "fontname");
    const std::string fallbackFace = Attr(e, "fontnamedefault");
    // The face is compared byte for byte, so the swap happens only when the parsed name is in that
    // code page's bytes.
    if (face == kYaHeiGbk) face = fallbackFace.empty() ? "宋体" : fallbackFace;
    gfx::LOGFONT lf = m_defaultFont.GetLogFont();
    lf.lfHeight = IntAttr(e, "height", 0);
    // An explicit weight wins over "bold", which only chooses between 700 and 400.
    lf.lfWeight = IntAttr(e, "weight", IntAttr(e, "bold", 0) ? 700 : 400);
    // Only the low byte counts for these flags, so 1 and 255 switch one on while 256 reads as off.
    lf.lfItalic = (IntAttr(e, "italic", 0) & 0xFF) != 0;
    lf.lfUnderline = (IntAttr(e, "underline", 0) & 0xFF) != 0;
    lf.lfStrikeOut = (IntAttr(e, "strikeout", 0) & 0xFF) != 0;
    lf.lfFaceName = face;
    auto font = std::make_unique<gfx::CFont>();
    // The font is stored even when neither face could be created, so GetFont then returns this
    // object and not the default font.
    if (!font->CreateFontIndirect(lf) && !fallbackFace.empty()) {
      lf.lfFaceName = fallbackFace;
      font->CreateFontIndirect(lf);
    }
    m_fonts.try_emplace(Lower(Attr(e, "name")), std::move(font));
  }
}

void CResourceManager::LoadImageTable() {
  m_imagePaths.clear();
  TiXmlDocument doc;
  if (!LoadTable(m_folder + "ImageTable.xml", &doc)) return;
  const TiXmlElement* root = doc.RootElement();
  if (!root) return;
  for (const TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement())
    m_imagePaths.try_emplace(Lower(Attr(e, "name")), Attr(e, "path"));
}

void CResourceManager::LoadColorTable(const std::string& theme) {
  if (m_theme && m_theme->name == theme) return;
  // The new theme takes effect before its colours are read. If the table or the theme's element is
  // missing, colours answer kMissingColor, while images still load through the copied paths.
  m_theme = std::make_unique<ThemeResource>();
  m_theme->name = theme;
  m_theme->folder = m_folder;
  m_theme->LoadColors();
  m_theme->imagePaths = m_imagePaths;
}

win::COLORREF CResourceManager::GetColor(const std::string& name) const {
  if (name.empty() || !m_theme) return kMissingColor;
  auto it = m_theme->colors.find(Lower(name));
  return it == m_theme->colors.end() ? kMissingColor : it->second;
}

gfx::CFont* CResourceManager::GetFont(const std::string& name) {
  if (name.empty()) return nullptr;
  auto it = m_fonts.find(Lower(name));
  return it == m_fonts.end() ? &m_defaultFont : it->second.get();
}

gfx::Surface* CResourceManager::GetImage(const std::string& name) {
  if (name.empty() || !m_theme) return nullptr;
  std::string key = Lower(name);
  // An unknown name gets a slot too, so the caller receives an empty surface instead of null.
  auto& image = m_theme->images[key];
  if (!image) image = std::make_unique<gfx::Surface>();
  // Pixels are moved into the existing Surface, so a pointer handed out while the image was empty
  // shows the picture once a later call loads it.
  if (image->IsNull()) {
    auto path = m_theme->imagePaths.find(key);
    if (path != m_theme->imagePaths.end()) {
      // The decoder hands back premultiplied pixels, as the chart code draws them.
      if (auto decoded = gfx::LoadImageFile(m_theme->folder + path->second); decoded && !decoded->frames.empty())
        *image = std::move(decoded->frames[0].pixels);
    }
  }
  return image.get();
}

const std::string& CResourceManager::GetThemeName() const {
  // The static gives the returned reference something to refer to while no theme is loaded.
  static const std::string none;
  return m_theme ? m_theme->name : none;
}
