/*
 * Keeps what the windows of a program share: resources, colours, sizes, fonts, skins, language
 * tables and the set of open hosts. InitEnv reads the UI definition of the base folder and
 * SetTheme lays the colours and skins of another over it, both through ApplyUiDef. Resources are
 * looked up in the base folder before the theme. Language changes tell the hosts themselves, while
 * a theme change is announced by a separate call to NotifyThemeChanged. The object is made on
 * first use and lives until Reset, which closes the windows still open.
 */
#include "platform/kit/SApplication.h"

#include <algorithm>
#include <sstream>

#include <pugixml.hpp>

#include "platform/kit/SHostWnd.h"
#include "platform/kit/SLogger.h"
#include "platform/kit/Text.h"
#include "platform/kit/UiDefExtras.h"
#include "platform/win/InstallFault.h"
#include "platform/win/PlainFile.h"
#include "platform/win/Window.h"

namespace kit {

void RegisterStandardClasses(SObjectFactory& factory);  // StandardClasses.cpp
std::shared_ptr<IRenderFactory> CreateDefaultRenderFactory();  // RenderGfx.cpp

namespace {

SApplication* g_app = nullptr;

// The file in the message is this one, and the line is passed in because __LINE__ here would name
// this function. A long message is cut to the buffer.
void LogUiDef(const char* msg, const char* where, int line) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "%s %s %s:%d", msg, where, __FILE__, line);
  SLogger::Get().Log(LogLevel::Warn, "soui", buf);
}

}  // namespace

SApplication& SApplication::Get() {
  // g_app is set after the constructor returns, so nothing the constructor runs may call Get(): it
  // would start building a second application.
  if (!g_app) g_app = new SApplication();
  return *g_app;
}

namespace {
std::string g_defaultUnit = "px";
// Kept outside the application object, so it survives Reset until the next base definition is
// read.
CaretInfo g_caret;
}  // namespace

const std::string& GetDefaultUnit() { return g_defaultUnit; }
const CaretInfo& GetCaretInfo() { return g_caret; }

// Looks in the pool of the theme in use and nowhere else; without such a pool the result is null.
SkinPtr GetBuiltinSkin(const std::string& name) {
  SSkinPool* pool = SApplication::Get().GetThemeSkinPool();
  return pool ? pool->GetSkin(name) : nullptr;
}

COLORREF ThemeColor(std::string_view name, COLORREF fallback) {
  return SApplication::Get().GetNamedColor(name).value_or(fallback);
}

void SApplication::Reset() {
  // The pointer is cleared after the delete, because windows closing in the destructor may still
  // call Get() and must reach this object rather than create a new one.
  delete g_app;
  g_app = nullptr;
}

SApplication::SApplication() { RegisterStandardClasses(); }
SApplication::~SApplication() {
  // A window still open, and the tips the factory still holds, leave the set of hosts at their
  // end: they go while it is there.
  CloseOpenWindows();
  m_toolTipFactory.reset();
}

void SApplication::RegisterStandardClasses() { kit::RegisterStandardClasses(m_factory); }

IRenderFactory* SApplication::GetRenderFactory() const {
  // A factory already set is kept; otherwise the default one is made at the first request. The
  // cast lets const callers such as MeasureText trigger that. The pointer belongs to the
  // application.
  if (!m_renderFactory) const_cast<SApplication*>(this)->m_renderFactory = CreateDefaultRenderFactory();
  return m_renderFactory.get();
}

CSize SApplication::MeasureText(const std::wstring& text, const FontDesc& font) const {
  return GetRenderFactory()->MeasureText(text, font);
}

// An id of type "file" names a path and is not looked for in the folders. For other types the base
// folder wins over the theme when both have the name.
std::optional<std::string> SApplication::LoadResource(std::string_view resId) const {
  auto [type, name] = SplitResId(resId);
  if (EqualsNoCase(type, "file")) {
    win::PlainFile file = win::ReadPlainFile(name, win::FileKind::kResource);
    if (!file) return std::nullopt;
    return std::move(file.bytes);
  }
  if (m_defaultProvider && m_defaultProvider->HasResource(type, name)) return m_defaultProvider->GetRawBuffer(type, name);
  if (m_themeProvider && m_themeProvider->HasResource(type, name)) return m_themeProvider->GetRawBuffer(type, name);
  return std::nullopt;
}

// A resource that is not there just returns false; one that is there but does not parse is also
// reported through NoteDamaged.
bool SApplication::LoadXmlResource(std::string_view resId, pugi::xml_document& doc) const {
  auto buf = LoadResource(resId);
  if (!buf) return false;
  const pugi::xml_parse_result parsed = doc.load_buffer(buf->data(), buf->size());
  if (!parsed) NoteDamaged(resId, parsed.description());
  return static_cast<bool>(parsed);
}

void SApplication::NoteDamaged(std::string_view resId, const std::string& why) const {
  auto [type, name] = SplitResId(resId);
  std::optional<std::string> path;
  // The order of LoadResource, so the path reported is that of the file it would read. Without a
  // path the resource id itself is named.
  const SResProviderFiles* providers[] = {m_defaultProvider.get(), m_themeProvider};
  for (const SResProviderFiles* provider : providers)
    if (!path && provider && provider->HasResource(type, name)) path = provider->PathOf(type, name);
  win::NoteInstallFault((path ? *path : std::string(resId)) + " is damaged (" + why + ")");
}

BitmapPtr SApplication::LoadImage(std::string_view src) const {
  std::optional<std::string> bytes;
  // A colon without a slash marks a resource id: "img:logo" is looked up as one, while "logo.png"
  // and "/tmp/a:b.png" are read as files.
  if (src.find(':') != std::string_view::npos && src.find('/') == std::string_view::npos) {
    bytes = LoadResource(src);
  } else {
    win::PlainFile file = win::ReadPlainFile(std::string(src), win::FileKind::kPicture);
    if (file) bytes = std::move(file.bytes);
  }
  if (!bytes) return nullptr;
  return GetRenderFactory()->LoadBitmap(*bytes);
}

std::optional<COLORREF> SApplication::GetNamedColor(std::string_view name) const {
  auto it = m_colors.find(std::string(name));
  if (it == m_colors.end()) return std::nullopt;
  return it->second;
}

namespace {

// Searches the entries below the root element, ignoring case, and returns the first match. A
// section that was not loaded gives an empty node. The node points into the document, so it must
// not be used after a new definition has replaced that document.
pugi::xml_node FindNamed(const std::unique_ptr<pugi::xml_document>& doc, std::string_view name) {
  if (!doc) return {};
  for (pugi::xml_node n : doc->first_child().children())
    if (EqualsNoCase(n.attribute("name").as_string(), name)) return n;
  return {};
}

}  // namespace

pugi::xml_node SApplication::GetStyle(std::string_view name) const { return FindNamed(m_styles, name); }

std::string SApplication::GetTemplate(std::string_view name) const {
  pugi::xml_node n = FindNamed(m_templates, name);
  if (!n) return {};
  std::ostringstream ss;
  // Writes the entry's content as XML text without its own element and without indentation, so
  // that callers can parse it again. An unknown name gives an empty string.
  for (pugi::xml_node c : n.children()) c.print(ss, "", pugi::format_raw);
  return ss.str();
}

// Entries here are matched by their element name, not by a "name" attribute as styles and
// templates are.
pugi::xml_node SApplication::GetObjAttr(std::string_view tag) const {
  if (!m_objattrs) return {};
  for (pugi::xml_node n : m_objattrs->first_child().children())
    if (EqualsNoCase(n.name(), tag)) return n;
  return {};
}

std::optional<int> SApplication::GetDim(std::string_view name) const {
  auto it = m_dims.find(std::string(name));
  if (it == m_dims.end()) return std::nullopt;
  return it->second;
}

SkinPtr SApplication::GetSkin(const std::string& name, int scale) {
  // The order decides which skin wins: those added through AddSkin, then the theme's, then the
  // base folder's. A theme can thus replace a skin of the base folder but not one the program
  // added.
  for (SSkinPool* pool : {&m_defaultPool, m_themePool.get(), &m_folderPool})
    if (pool && pool->GetSkin(name, scale)) return pool->GetScaledSkin(name, scale);
  return nullptr;
}

// Finds the pool by the skin object itself rather than by its name, so an equally named skin of
// another pool is not returned by mistake. A skin that no pool holds gives null.
SkinPtr SApplication::GetScaledSkin(const ISkinObj& skin, int scale) {
  for (SSkinPool* pool : {&m_defaultPool, m_themePool.get(), &m_folderPool})
    if (pool && pool->Holds(skin)) return pool->GetScaledSkin(skin.GetName(), scale, &skin);
  // A skin of a theme switched away from, still held by an element until it looks again.
  for (auto& [folder, pool] : m_themePools)
    if (pool->Holds(skin)) return pool->GetScaledSkin(skin.GetName(), scale, &skin);
  return nullptr;
}

bool SApplication::AddSkin(const std::string& name, SkinPtr skin, int scale) {
  return m_defaultPool.AddSkin(name, std::move(skin), scale);
}

bool SApplication::InitEnv(const std::string& folder) {
  auto provider = std::make_unique<SResProviderFiles>();
  if (!provider->Init(folder)) return false;
  // Stored before the definition is read, because NoteDamaged asks this provider for paths.
  // Problems in the definition are logged but do not make InitEnv fail; a folder that cannot be
  // opened does, and leaves the former provider in place.
  m_defaultProvider = std::move(provider);
  ApplyUiDef(m_defaultProvider.get(), false, false, "SApplication::InitEnv");
  return true;
}

// Pools and providers are kept by folder, so going back to an earlier theme uses the skins it
// already has. The new pool and provider are put in place first, since ApplyUiDef loads into them,
// and are taken back on failure.
bool SApplication::SetTheme(const std::string& folder) {
  bool newPool = false;
  // A theme that fails to load leaves the one in use working.
  std::shared_ptr<SSkinPool> prevPool = m_themePool;
  SResProviderFiles* prevProvider = m_themeProvider;
  auto pit = m_themePools.find(folder);
  if (pit != m_themePools.end()) {
    m_themePool = pit->second;
  } else {
    m_themePool = std::make_shared<SSkinPool>();
    m_themePools[folder] = m_themePool;
    newPool = true;
  }
  // A pool made for a theme that then fails to load is not kept: kept empty, the theme would
  // never get its skins, even once its folder is repaired.
  auto forgetNewPool = [&] {
    if (newPool) m_themePools.erase(folder);
    m_themePool = prevPool;
    m_themeProvider = prevProvider;
    return false;
  };
  auto it = m_themeProviders.find(folder);
  if (it != m_themeProviders.end()) {
    m_themeProvider = it->second.get();
  } else {
    auto provider = std::make_unique<SResProviderFiles>();
    if (!provider->Init(folder)) return forgetNewPool();
    m_themeProvider = provider.get();
    m_themeProviders[folder] = std::move(provider);
  }
  // ApplyUiDef returns false before it changes colours or skins, so putting pool and provider back
  // is enough to restore the former theme.
  if (!ApplyUiDef(m_themeProvider, true, newPool, "SApplication::SetTheme")) return forgetNewPool();
  return true;
}

// Reads one section of the UI definition: inline, or from the resource named by its "src".
static bool Section(IResProvider* provider, const pugi::xml_node& uidef, const char* name, pugi::xml_document& out) {
  pugi::xml_node n = uidef.child(name);
  if (!n) return false;
  std::string src = n.attribute("src").as_string();
  if (!src.empty()) {
    // The resource is taken from the provider given, not through LoadResource, so a theme's
    // section comes from the theme even if the base folder has one of that name.
    auto [type, rname] = SplitResId(src);
    auto buf = provider->GetRawBuffer(type, rname);
    if (!buf) return false;
    if (!out.load_buffer(buf->data(), buf->size()) || !out.child(name)) {
      win::NoteInstallFault(src + " is damaged (no " + name + " section)");
      return false;
    }
    return true;
  }
  // Copied in as the root, so that out has the same shape as a section loaded from its own
  // resource: callers read it through first_child() in both cases.
  out.append_copy(n);
  return true;
}

// A missing or unreadable definition is a failure for a theme, but the base folder may do without
// one, hence the returned !theme. Keep these returns above the first change to the application's
// state, as SetTheme relies on it.
bool SApplication::ApplyUiDef(IResProvider* provider, bool theme, bool newPool, const char* where) {
  auto buf = provider->GetRawBuffer("uidef", "xml_init");
  if (!buf || buf->empty()) {
    LogUiDef("warning!!!! uidef was not found in the specified resprovider", where, __LINE__);
    return !theme;
  }
  pugi::xml_document doc;
  if (!doc.load_buffer(buf->data(), buf->size())) {
    NoteDamaged("uidef:xml_init", "no XML");
    LogUiDef("warning!!! load uidef as xml document failed", where, __LINE__);
    return !theme;
  }
  pugi::xml_node uidef = doc.child("uidef");
  if (!uidef) {
    LogUiDef("warning!!! \"uidef\" element is not the root element of uidef xml", where, __LINE__);
    return !theme;
  }
  // Font, sizes, caret, attributes, styles and templates come from the base definition alone; a
  // theme brings colours and skins.
  if (!theme) {
    FontDesc f;
    f.face = "Tahoma";
    if (pugi::xml_node fn = uidef.child("font")) {
      f.size = fn.attribute("size").as_int(12);
      // An explicit weight wins over bold: bold alone gives 700, bold with weight 600 gives 600,
      // and neither gives 400.
      f.weight = fn.attribute("weight").as_int(fn.attribute("bold").as_bool() ? 700 : 400);
      f.italic = fn.attribute("italic").as_bool();
      f.underline = fn.attribute("underline").as_bool();
      f.strike = fn.attribute("strike").as_bool();
      std::string face = fn.attribute("face").as_string();
      if (!face.empty()) f.face = face;
    }
    m_defaultFont = f;
    pugi::xml_document sec;
    if (Section(provider, uidef, "dim", sec))
      for (pugi::xml_node d : sec.first_child().children())
        if (auto v = ParseInt(d.attribute("value").as_string())) m_dims[d.attribute("name").as_string()] = *v;
    // The slot is replaced only once the section has been read, so a definition without it leaves
    // the earlier document in use.
    auto keep = [&](const char* name, std::unique_ptr<pugi::xml_document>& slot) {
      auto d = std::make_unique<pugi::xml_document>();
      if (Section(provider, uidef, name, *d)) slot = std::move(d);
    };
    if (pugi::xml_node unit = uidef.child("unit")) {
      std::string u = unit.attribute("defUnit").as_string("px");
      g_defaultUnit = u == "px" ? u : std::string("px");
    }
    // Back to the defaults first, so that nothing of an earlier definition remains. A colour that
    // does not parse keeps the default, and the width is at least 1.
    g_caret = CaretInfo();
    if (pugi::xml_node caret = uidef.child("caret")) {
      if (auto c = ParseColor(caret.attribute("color").as_string())) g_caret.color = *c;
      g_caret.width = std::max(1, caret.attribute("width").as_int(1));
    }
    keep("objattr", m_objattrs);
    keep("style", m_styles);
    keep("template", m_templates);
  }
  pugi::xml_document colors;
  if (Section(provider, uidef, "color", colors)) {
    // A theme with a colour section replaces the whole set, including colours from the base folder
    // and the former theme. A theme without one leaves the colours as they are.
    if (theme) m_colors.clear();
    pugi::xml_node c = colors.first_child();
    // Colours come as attributes of the section or as child elements with name and value. The
    // children are read second, so they win for a name given in both forms. Values that do not
    // parse are skipped.
    for (pugi::xml_attribute a : c.attributes())
      if (auto v = ParseColor(a.value())) m_colors[a.name()] = *v;
    for (pugi::xml_node e : c.children())
      if (auto v = ParseColor(e.attribute("value").as_string())) m_colors[e.attribute("name").as_string()] = *v;
  }
  pugi::xml_document skins;
  if (Section(provider, uidef, "skin", skins)) {
    // A theme seen before already has its skins in its pool, so they are loaded for a new pool
    // only. The base folder's skins get a pool of their own, apart from those the program adds.
    if (theme && newPool) m_themePool->LoadSkins(skins.first_child());
    else if (!theme) m_folderPool.LoadSkins(skins.first_child());
  }
  return true;
}

namespace {

// Null for both a missing and an unreadable table, but only the unreadable one is reported as
// damage.
std::shared_ptr<STranslator> LoadLanguageTable(const SApplication& app, const std::string& code) {
  auto buf = app.LoadResource("LANG:" + code);
  if (!buf) return nullptr;
  auto table = std::make_shared<STranslator>();
  if (table->LoadXml(*buf)) return table;
  // A table the installation has and cannot be read would show ids in place of texts.
  app.NoteDamaged("LANG:" + code, "no language table");
  return nullptr;
}

}  // namespace

bool SApplication::SetFallbackLanguage(const std::string& code) {
  std::shared_ptr<STranslator> table = LoadLanguageTable(*this, code);
  if (!table) return false;
  m_fallbackTable = std::move(table);
  // The running translator gets the new fallback at once, so the language in use need not be
  // installed again. A table that fails to load leaves the former fallback untouched.
  m_translator.SetFallback(m_fallbackTable);
  NotifyLanguageChanged();
  return true;
}

// False does not mean that nothing changed: if there is a fallback table, its texts are now the
// ones shown. Without one the language stays as it was.
bool SApplication::SetLanguage(const std::string& code) {
  std::shared_ptr<STranslator> table = LoadLanguageTable(*this, code);
  if (table) {
    InstallTranslator(*table);
    return true;
  }
  // A language the installation has no table for reads as the fallback, never as ids.
  if (m_fallbackTable) InstallTranslator(*m_fallbackTable);
  return false;
}

void SApplication::InstallTranslator(const STranslator& tr) {
  m_translator = tr;
  // A translator that brings its own fallback keeps it. The address check stops the fallback table
  // from becoming its own fallback, so SetLanguage has to pass that very object and not a copy.
  if (!m_translator.Fallback() && m_fallbackTable.get() != &tr) m_translator.SetFallback(m_fallbackTable);
  NotifyLanguageChanged();
}

void SApplication::UninstallTranslator() {
  // Dropped first, since InstallTranslator would otherwise attach it to the empty translator.
  m_fallbackTable.reset();
  InstallTranslator(STranslator());
}

FontDesc SApplication::GetFont(std::string_view desc) const {
  // The default font serves twice: as the base the description is parsed against and as the result
  // when it cannot be read.
  return ParseFont(desc, m_defaultFont).value_or(m_defaultFont);
}

void SApplication::AddHost(SHostWnd* host, win::HWND hwnd) {
  m_hosts.insert(host);
  // A host without a window yet is in the set and gets the notices, but HostOf cannot find it.
  if (hwnd) m_hostOfWindow[hwnd] = host;
}

void SApplication::RemoveHost(SHostWnd* host, win::HWND hwnd) {
  m_hosts.erase(host);
  // The entry goes only if it still names this host, so removing a host late does not cut off
  // another one registered under the same handle.
  if (auto it = m_hostOfWindow.find(hwnd); it != m_hostOfWindow.end() && it->second == host) m_hostOfWindow.erase(it);
}

SHostWnd* SApplication::HostOf(win::HWND hwnd) const {
  auto it = m_hostOfWindow.find(hwnd);
  return it == m_hostOfWindow.end() ? nullptr : it->second;
}

void SApplication::CloseOpenWindows() {
  // Lists the hosts with a live window of one kind, child or not. It is called again after each
  // window destroyed, because a list made earlier could hold hosts that are gone by then.
  auto open = [this](bool children) {
    std::vector<SHostWnd*> found;
    for (SHostWnd* host : m_hosts) {
      const win::HWND h = host->GetHwnd();
      // A tip is destroyed by its factory, with the window it serves: destroyed alone, it would
      // be left in the factory's hands.
      if (!h || !win::IsWindow(h) || dynamic_cast<IToolTip*>(host)) continue;
      if (((win::GetWindowLongPtr(h, win::GWL_STYLE) & win::WS_CHILD) != 0) == children) found.push_back(host);
    }
    return found;
  };
  // Top-level windows go first and usually take their children along; the second pass ends the
  // child windows left over.
  for (bool children : {false, true}) {
    // Each end may take others with it (owned windows, children, a window closed by another's
    // end): only a host still registered with its window is destroyed.
    for (std::vector<SHostWnd*> hosts = open(children); !hosts.empty(); hosts = open(children)) {
      SHostWnd* host = hosts.front();
      // The handle is copied because the host may no longer exist after DestroyWindow, while the
      // handle can still be checked.
      const win::HWND h = host->GetHwnd();
      win::DestroyWindow(h);
      // A window that would not go ends the pass rather than looping on it.
      if (win::IsWindow(h)) return;
    }
  }
}

void SApplication::NotifyThemeChanged() {
  // Goes through a copy, because a host's handler may open or close windows and so change m_hosts
  // during the loop. A host added meanwhile is not told in this round.
  for (SHostWnd* host : std::set<SHostWnd*>(m_hosts)) host->OnThemeChanged();
}

void SApplication::NotifyLanguageChanged() {
  // Uses a copy of the set for the same reason as the theme notice.
  for (SHostWnd* host : std::set<SHostWnd*>(m_hosts)) host->OnLanguageChanged();
}

}  // namespace kit
