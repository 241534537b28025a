#pragma once
// The kit's application object: one per process, used on the user-interface thread. It holds
// the object factory, the resource providers (the default folder first, then the current theme),
// the UI definition's fonts, colours, styles and templates, the skin pools, the translator, the
// real-window handler and the render factory that host windows paint with.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include <pugixml.hpp>

#include "platform/kit/Attr.h"
#include "platform/kit/Fwd.h"
#include "platform/kit/IRenderTarget.h"
#include "platform/kit/IToolTip.h"
#include "platform/kit/SObjectFactory.h"
#include "platform/kit/SResProvider.h"
#include "platform/kit/SSkin.h"
#include "platform/kit/STranslator.h"
#include "platform/kit/Types.h"
#include "platform/win/Types.h"

namespace kit {

class SApplication {
 public:
  static SApplication& Get();
  // Drops everything (providers, skins, tables, handlers) and registers the standard controls
  // again; for tests and for shutdown. Windows still open are closed first (CloseOpenWindows).
  static void Reset();

  SObjectFactory& GetFactory() { return m_factory; }

  // ---- resources --------------------------------------------------------------------------
  // Opens folder as the default provider and applies the theme-independent sections of its UI
  // definition ("font", "dim", "objattr", "style", "template", and "color"/"skin" when no
  // theme is set). False only when the folder cannot be opened.
  bool InitEnv(const std::string& folder);
  // Makes folder the current theme: its provider (opened once and kept) and its skin pool (made
  // and filled once). False when the folder cannot be opened or has no readable UI definition;
  // then the previous theme stays current and no pool is kept for the folder, so a later
  // successful call loads its skins.
  bool SetTheme(const std::string& folder);
  IResProvider* GetDefaultProvider() const { return m_defaultProvider.get(); }
  IResProvider* GetThemeProvider() const { return m_themeProvider; }
  // "TYPE:NAME" from the default provider, else the current theme's; "file:PATH" reads the file
  // system directly.
  std::optional<std::string> LoadResource(std::string_view resId) const;
  // Parses an XML resource; false when missing or malformed.
  // A resource found and no XML is noted as a fault of the installation (win::NoteInstallFault).
  bool LoadXmlResource(std::string_view resId, pugi::xml_document& doc) const;
  // Notes the resource (by its file, when one of the folders holds it) as damaged.
  void NoteDamaged(std::string_view resId, const std::string& why) const;
  // "IMG:name", "PNG:name" and other typed ids, or a file path.
  BitmapPtr LoadImage(std::string_view src) const;

  // ---- UI definition --------------------------------------------------------------------
  std::optional<COLORREF> GetNamedColor(std::string_view name) const;
  void SetNamedColor(const std::string& name, COLORREF color) { m_colors[name] = color; }
  const FontDesc& GetDefaultFont() const { return m_defaultFont; }
  // A font from a description such as "size:12" or "size:16,weight:700" over the default font;
  // the default font when the description is malformed.
  FontDesc GetFont(std::string_view desc) const;
  void SetDefaultFont(const FontDesc& f) { m_defaultFont = f; }
  // The attributes of a style ("class" attribute); an empty node when there is none.
  pugi::xml_node GetStyle(std::string_view name) const;
  // A template's XML text ("template" section), or empty.
  std::string GetTemplate(std::string_view name) const;
  // Default attributes per element class ("objattr" section); an empty node when none.
  pugi::xml_node GetObjAttr(std::string_view tag) const;
  std::optional<int> GetDim(std::string_view name) const;

  // ---- skins ----------------------------------------------------------------------------
  // The default pool (skins added in code) first, then the current theme's pool, then the
  // default folder's own: a theme restyles what the default folder defines. The first pool that
  // has the name answers with its skin for exactly that scale (percent), copied from its closest
  // smaller one when it has none yet (ISkinObj::Scale; the copy is kept in that pool).
  SkinPtr GetSkin(const std::string& name, int scale = 100);
  // The copy of this skin for another scale, from the pool that holds it (the current pools
  // first, then every theme's); null when no pool holds it.
  SkinPtr GetScaledSkin(const ISkinObj& skin, int scale);
  bool AddSkin(const std::string& name, SkinPtr skin, int scale = 100);
  SSkinPool& GetDefaultSkinPool() { return m_defaultPool; }
  SSkinPool* GetThemeSkinPool() const { return m_themePool.get(); }

  // ---- translation ------------------------------------------------------------------------
  // Loads "LANG:<code>" as the table behind every language: texts a table lacks come from it,
  // and a language without a table of its own shows it whole. False (nothing changes) when
  // the table is missing or broken.
  bool SetFallbackLanguage(const std::string& code);
  // Loads "LANG:<code>" and installs it over the fallback. False when it is missing or broken:
  // then the fallback table is installed whole, or, with none, the previous table stays.
  bool SetLanguage(const std::string& code);
  // Installs tr over the fallback table.
  void InstallTranslator(const STranslator& tr);
  // Back to untranslated ids, the fallback table dropped.
  void UninstallTranslator();
  const STranslator& GetTranslator() const { return m_translator; }
  std::wstring Translate(std::wstring_view text) const { return m_translator.Translate(text); }
  // Tells every host window that the language changed, so their texts are drawn again.
  void NotifyLanguageChanged();
  // Tells every host window that the theme or its colours changed.
  void NotifyThemeChanged();

  // ---- collaborators --------------------------------------------------------------------
  void SetRealWndHandler(std::shared_ptr<IRealWndHandler> handler) { m_realWndHandler = std::move(handler); }
  IRealWndHandler* GetRealWndHandler() const { return m_realWndHandler.get(); }
  void SetRenderFactory(std::shared_ptr<IRenderFactory> factory) { m_renderFactory = std::move(factory); }
  // Host windows created from now on get their tooltips from it (null: the kit's own tip text).
  void SetToolTipFactory(std::shared_ptr<IToolTipFactory> factory) { m_toolTipFactory = std::move(factory); }
  IToolTipFactory* GetToolTipFactory() const { return m_toolTipFactory.get(); }
  IRenderFactory* GetRenderFactory() const;
  CSize MeasureText(const std::wstring& text, const FontDesc& font) const;

  // Host windows register themselves with their native window, for broadcasts and for the
  // look-up by window that every draw makes for each window it composites.
  void AddHost(SHostWnd* host, win::HWND hwnd);
  void RemoveHost(SHostWnd* host, win::HWND hwnd);
  const std::set<SHostWnd*>& Hosts() const { return m_hosts; }
  SHostWnd* HostOf(win::HWND hwnd) const;
  // Destroys the window of every host still open, top-level windows first; a tip goes with the
  // window it serves. A window that deletes itself when destroyed (a torn-off browser) is gone
  // afterwards, an owned host keeps its object, windowless. For the end of the program: a window
  // left open ends later, when the records it leaves at its end may be gone.
  void CloseOpenWindows();

 private:
  SApplication();
  ~SApplication();
  void RegisterStandardClasses();
  bool ApplyUiDef(IResProvider* provider, bool theme, bool newPool, const char* where);

  struct XmlSection;
  SObjectFactory m_factory;
  std::unique_ptr<SResProviderFiles> m_defaultProvider;
  std::map<std::string, std::unique_ptr<SResProviderFiles>> m_themeProviders;
  SResProviderFiles* m_themeProvider = nullptr;
  std::map<std::string, std::shared_ptr<SSkinPool>> m_themePools;
  std::shared_ptr<SSkinPool> m_themePool;
  SSkinPool m_defaultPool;
  SSkinPool m_folderPool;
  std::map<std::string, COLORREF> m_colors;
  std::map<std::string, int> m_dims;
  FontDesc m_defaultFont;
  std::unique_ptr<pugi::xml_document> m_styles, m_templates, m_objattrs;
  STranslator m_translator;
  std::shared_ptr<const STranslator> m_fallbackTable;
  std::shared_ptr<IRealWndHandler> m_realWndHandler;
  std::shared_ptr<IRenderFactory> m_renderFactory;
  std::shared_ptr<IToolTipFactory> m_toolTipFactory;
  std::set<SHostWnd*> m_hosts;
  std::unordered_map<win::HWND, SHostWnd*> m_hostOfWindow;
};

}  // namespace kit
