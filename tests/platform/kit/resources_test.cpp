/*
 * Checks how SApplication finds layouts, skins, colours, fonts and translated texts, mostly
 * against small resource folders written to the temporary directory. InitEnv installs the default
 * folder, and SetTheme then puts a theme beside it: layouts come from the default folder first,
 * skins from the theme first. SetLanguage picks a text table, and SetFallbackLanguage names the
 * one that fills its gaps. The application object is shared by the whole process, so each test
 * begins with Reset or test::FreshApp.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "KitTestEnv.h"
#include "platform/kit/SHostWnd.h"
#include "platform/kit/SLogger.h"
#include "platform/kit/STranslator.h"
#include "platform/kit/TestDriver.h"
#include "platform/kit/Text.h"

namespace kit {
namespace {

namespace fs = std::filesystem;

// A theme folder written for the test: index, UI definition and one layout.
class ThemeFolder {
 public:
  explicit ThemeFolder(const std::string& name, const std::string& uidef, const std::string& layoutText) {
    // The process id keeps parallel test runs apart. Within one process the name alone tells
    // folders apart, so two that are alive together need different names.
    dir = fs::temp_directory_path() / ("kit_theme_" + name + "_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Both layout names lead to the same file. XML_SHARED exists in every folder and shows which
    // one is asked first, while a name such as XML_ONLY_black can be answered by a single folder.
    Write("uires.idx", R"(<resource><uidef><file name="xml_init" path="init.xml"/></uidef>
        <LAYOUT><file name="XML_SHARED" path="shared.xml"/><file name="XML_ONLY_)" + name + R"(" path="shared.xml"/></LAYOUT></resource>)");
    // With an empty definition the index still names init.xml but the file is not there, which is
    // how a test gets a folder without a UI definition.
    if (!uidef.empty()) Write("init.xml", uidef);
    Write("shared.xml", "<SOUI><root><text name=\"who\">" + layoutText + "</text></root></SOUI>");
  }
  ~ThemeFolder() { fs::remove_all(dir); }
  // Replaces the file if it exists. The temporary stream closes at the end of the statement, so
  // the text is on disk when the call returns.
  void Write(const std::string& file, const std::string& text) { std::ofstream(dir / file) << text; }
  std::string Path() const { return dir.string(); }
  fs::path dir;
};

std::wstring WhoIn(const std::string& layout) {
  SHostWnd host;
  if (!host.SetLayout(layout)) return L"<none>";
  return host.FindChildByName("who")->GetWindowText();
}

TEST(Resources, DefaultFolderAnswersFirstThenTheTheme) {
  SApplication::Reset();
  ThemeFolder def("default", R"(<uidef><font size="13"/></uidef>)", "default");
  ThemeFolder black("black", R"(<uidef><color defText="#010101"/><skin><colorrect name="sk" normal="#FF0000"/></skin></uidef>)", "black");
  ThemeFolder white("white", R"(<uidef><color defText="#FEFEFE"/><skin><colorrect name="sk" normal="#00FF00"/></skin></uidef>)", "white");
  SApplication& app = SApplication::Get();
  EXPECT_FALSE(app.InitEnv("/no/such/folder"));
  ASSERT_TRUE(app.InitEnv(def.Path()));
  EXPECT_EQ(app.GetDefaultFont().size, 13);
  ASSERT_TRUE(app.SetTheme(black.Path()));
  EXPECT_EQ(WhoIn("LAYOUT:XML_SHARED"), L"default") << "the default folder wins";
  EXPECT_EQ(WhoIn("LAYOUT:XML_ONLY_black"), L"black") << "what only the theme holds comes from the theme";
  EXPECT_EQ(app.GetNamedColor("defText"), RGBA(1, 1, 1));
  // Holding this pointer keeps the first skin alive, so the comparisons below cannot be fooled by
  // a new skin that happens to get the same address.
  SkinPtr blackSkin = app.GetSkin("sk");
  ASSERT_NE(blackSkin, nullptr);

  ASSERT_TRUE(app.SetTheme(white.Path()));
  EXPECT_EQ(app.GetNamedColor("defText"), RGBA(0xFE, 0xFE, 0xFE));
  EXPECT_NE(app.GetSkin("sk"), blackSkin);
  EXPECT_EQ(WhoIn("LAYOUT:XML_ONLY_black"), L"<none>") << "the previous theme no longer answers";

  // Back to black: colours again, the skins it made the first time.
  ASSERT_TRUE(app.SetTheme(black.Path()));
  EXPECT_EQ(app.GetNamedColor("defText"), RGBA(1, 1, 1));
  EXPECT_EQ(app.GetSkin("sk"), blackSkin);

  // A skin added in code shadows the theme's of the same name.
  auto mine = app.GetFactory().CreateSkin("colorrect");
  ASSERT_TRUE(app.AddSkin("sk", mine));
  EXPECT_EQ(app.GetSkin("sk"), mine);
  EXPECT_FALSE(app.AddSkin("sk", mine)) << "a name is added once per scale";
}

// The default folder styles every field white; the dark theme restyles it (a field's text in
// the theme's light colour on the default's white would be unreadable).
TEST(Resources, AThemesSkinRestylesTheDefaultFoldersOfTheSameName) {
  SApplication::Reset();
  ThemeFolder def("default", R"(<uidef><skin><colorrect name="field" normal="#FFFFFF"/><colorrect name="only_default" normal="#0000FF"/></skin></uidef>)",
                  "default");
  ThemeFolder black("black", R"(<uidef><skin><colorrect name="field" normal="#0F131C"/></skin></uidef>)", "black");
  SApplication& app = SApplication::Get();
  ASSERT_TRUE(app.InitEnv(def.Path()));
  SkinPtr white = app.GetSkin("field");
  ASSERT_NE(white, nullptr) << "without a theme the default folder's skin answers";
  ASSERT_TRUE(app.SetTheme(black.Path()));
  SkinPtr dark = app.GetSkin("field");
  ASSERT_NE(dark, nullptr);
  EXPECT_NE(dark, white) << "the default folder's skin shadowed the theme's";
  // Asking the theme's pool directly shows where the skin came from, not merely that it differs
  // from the default one.
  EXPECT_EQ(dark, app.GetThemeSkinPool()->GetSkin("field"));
  EXPECT_NE(app.GetSkin("only_default"), nullptr) << "what only the default folder defines still answers";
}

TEST(Resources, ThemeWithoutUsableUidefFailsAndSaysWhy) {
  SApplication::Reset();
  ThemeFolder none("none", "", "x");
  ThemeFolder broken("broken", "<uidef><oops", "x");
  ThemeFolder wrongRoot("wrong", "<notuidef/>", "x");
  std::vector<std::string> lines;
  // The sink replaced here is handed back, so that it can be put in place again at the end.
  auto old = SLogger::Get().SetSink([&](LogLevel, const std::string& tag, const std::string& line) {
    if (tag == "soui") lines.push_back(line);
  });
  SApplication& app = SApplication::Get();
  EXPECT_TRUE(app.InitEnv(none.Path())) << "the default folder may lack a UI definition";
  EXPECT_FALSE(app.SetTheme(none.Path()));
  EXPECT_FALSE(app.SetTheme(broken.Path()));
  EXPECT_FALSE(app.SetTheme(wrongRoot.Path()));
  // Restored before the checks: a failing ASSERT leaves the test at once, and the temporary sink
  // refers to the local list of lines.
  SLogger::Get().SetSink(old);
  // One line for each of the four calls, in order: InitEnv without a definition, then SetTheme
  // with the missing, the broken and the wrongly rooted one. InitEnv succeeds and still logs.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[0].find("uidef was not found in the specified resprovider"), std::string::npos);
  EXPECT_NE(lines[0].find("SApplication::InitEnv"), std::string::npos);
  EXPECT_NE(lines[2].find("load uidef as xml document failed"), std::string::npos);
  EXPECT_NE(lines[3].find("\"uidef\" element is not the root element of uidef xml"), std::string::npos);
}

TEST(SkinPool, LargestScaleNotAboveTheRequestWins) {
  test::FreshApp();
  SSkinPool pool;
  auto s100 = SApplication::Get().GetFactory().CreateSkin("colorrect");
  auto s150 = SApplication::Get().GetFactory().CreateSkin("colorrect");
  pool.AddSkin("a", s100, 100);
  pool.AddSkin("a", s150, 150);
  EXPECT_EQ(pool.GetSkin("a", 150), s150) << "the skin made for 150 % serves 150 %";
  // With entries for 100 and 150, a request for 200 gets 150 and one for 125 gets 100. For 50 each
  // entry is too large, so the result is null.
  EXPECT_EQ(pool.GetSkin("a", 200), s150);
  EXPECT_EQ(pool.GetSkin("a", 125), s100);
  EXPECT_EQ(pool.GetSkin("a", 50), nullptr);
  EXPECT_EQ(pool.GetSkin("A", 100), nullptr) << "skin names are compared exactly";
}

TEST(Resources, ThemeThatFailedOnceGetsItsSkinsWhenRepaired) {
  SApplication::Reset();
  ThemeFolder def("default2", R"(<uidef/>)", "default");
  ThemeFolder theme("repaired", "<uidef><oops", "x");
  SApplication& app = SApplication::Get();
  auto old = SLogger::Get().SetSink([](LogLevel, const std::string&, const std::string&) {});
  ASSERT_TRUE(app.InitEnv(def.Path()));
  EXPECT_FALSE(app.SetTheme(theme.Path()));
  // Repairs the definition under the same path, so the second SetTheme names the very folder that
  // failed. A failure remembered for that path would leave the theme without its skins.
  theme.Write("init.xml", R"(<uidef><skin><colorrect name="sk" normal="#FF0000"/></skin></uidef>)");
  EXPECT_TRUE(app.SetTheme(theme.Path()));
  EXPECT_NE(app.GetSkin("sk"), nullptr);
  SLogger::Get().SetSink(old);
}

TEST(Translator, TablesContextsAndPlaceholders) {
  test::FreshApp();
  SApplication& app = SApplication::Get();
  EXPECT_EQ(app.Translate(L"3_52"), L"3_52") << "no table yet: ids show as they are";
  ASSERT_TRUE(app.SetLanguage("en"));
  EXPECT_EQ(app.GetTranslator().Language(), "en");
  EXPECT_EQ(app.Translate(L"3_52"), L"Open positions: &value&") << "placeholders stay for the caller";
  EXPECT_EQ(app.Translate(L"3_10"), L"Profit per point &value& &value2&");
  // An id can have a text of its own in a context: here "1_1" is "Confirm" in the menu, while
  // outside it the same id gives "OK".
  EXPECT_EQ(app.GetTranslator().Translate(L"1_1", "menu"), L"Confirm");
  EXPECT_EQ(app.GetTranslator().Translate(L"1_2", "menu"), L"Cancel") << "falls back to the global context";
  EXPECT_EQ(app.Translate(L"plain text"), L"plain text");
  EXPECT_FALSE(app.SetLanguage("xx"));
  EXPECT_EQ(app.Translate(L"1_1"), L"OK") << "a missing table keeps the previous one";
  STranslator broken;
  EXPECT_FALSE(broken.LoadXml("<language><item"));
}

// Tables of three languages behind one index: English whole, German lagging behind it, French
// named in the index with its file gone, Portuguese broken.
class LanguageFolder {
 public:
  LanguageFolder() : theme_("langs", "<uidef/>", "x") {
    // Replaces the index that the ThemeFolder constructor wrote, so it has to come after it. The
    // init.xml written there stays in use.
    theme_.Write("uires.idx", R"(<resource><uidef><file name="xml_init" path="init.xml"/></uidef><LANG>
        <file name="en-US" path="en.xml"/><file name="de-DE" path="de.xml"/>
        <file name="fr-FR" path="fr.xml"/><file name="pt-PT" path="pt.xml"/></LANG></resource>)");
    // The &amp; in the XML becomes a plain & when parsed, so the text of "fmt" reads "Close
    // &value&?".
    theme_.Write("en.xml", R"(<language name="en-US"><item src="save">Save</item><item src="ok">OK</item>
        <item src="only_en">Load more</item><item src="fmt">Close &amp;value&amp;?</item>
        <context name="menu"><item src="ok">Confirm</item><item src="menu_only">Move to top</item></context></language>)");
    theme_.Write("de.xml", R"(<language name="de-DE"><item src="save">Speichern</item><item src="ok">Übernehmen</item>
        <item src="fmt">&amp;value&amp; schließen?</item></language>)");
    // The closing language tag is left out, so the file exists but is not well-formed and cannot
    // serve as a table.
    theme_.Write("pt.xml", R"(<language name="pt-PT"><item src="save">Guardar</item>)");
  }
  std::string Path() const { return theme_.Path(); }

 private:
  ThemeFolder theme_;
};

TEST(Translator, ATextMissingFromTheChosenTableComesInEnglishNeverAsItsId) {
  SApplication::Reset();
  LanguageFolder folder;
  SApplication& app = SApplication::Get();
  ASSERT_TRUE(app.InitEnv(folder.Path()));
  ASSERT_TRUE(app.SetFallbackLanguage("en-US"));
  // The refused call must leave en-US in place, since the cases below rely on English as the
  // fallback.
  EXPECT_FALSE(app.SetFallbackLanguage("fr-FR")) << "a fallback without a file is refused";
  // hasTable is what SetLanguage has to return. The chosen language is searched through the
  // context and then the global texts before the fallback is asked: "ok" in "menu" gives the
  // global German text although English has a menu entry. If no table has the id, the id itself is
  // shown.
  const struct {
    const char* language;
    bool hasTable;
    const wchar_t* id;
    const char* context;
    const wchar_t* shown;
  } cases[] = {
      {"de-DE", true, L"save", "", L"Speichern"},
      {"de-DE", true, L"only_en", "", L"Load more"},              // missing from German
      {"de-DE", true, L"fmt", "", L"&value& schließen?"},         // placeholders stay for the caller
      {"de-DE", true, L"ok", "menu", L"Übernehmen"},               // German in a wider context beats English
      {"de-DE", true, L"menu_only", "menu", L"Move to top"},      // English in its context
      {"de-DE", true, L"×", "", L"×"},                            // no table has it: a plain text
      {"fr-FR", false, L"save", "", L"Save"},                     // its file is gone: English whole
      {"fr-FR", false, L"ok", "menu", L"Confirm"},
      {"pt-PT", false, L"save", "", L"Save"},                     // broken: English whole
      {"xx-XX", false, L"only_en", "", L"Load more"},             // not in the index at all
      {"en-US", true, L"ok", "menu", L"Confirm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + WToUtf8(c.id));
    ASSERT_TRUE(app.SetLanguage("de-DE"));  // each case starts from another language
    EXPECT_EQ(app.SetLanguage(c.language), c.hasTable);
    EXPECT_EQ(app.GetTranslator().Translate(c.id, c.context), c.shown);
    if (!c.hasTable) {
      EXPECT_EQ(app.GetTranslator().Language(), "en-US") << "the fallback is installed whole";
    }
  }
  app.UninstallTranslator();
  EXPECT_EQ(app.Translate(L"save"), L"save") << "uninstalled, the fallback goes too";
}

TEST(Translator, AFallbackSetAfterTheLanguageFillsItsGaps) {
  SApplication::Reset();
  LanguageFolder folder;
  SApplication& app = SApplication::Get();
  ASSERT_TRUE(app.InitEnv(folder.Path()));
  ASSERT_TRUE(app.SetLanguage("de-DE"));
  EXPECT_EQ(app.Translate(L"only_en"), L"only_en") << "no fallback yet";
  // The German table is already installed, so the fallback has to join it without another
  // SetLanguage call.
  ASSERT_TRUE(app.SetFallbackLanguage("en-US"));
  EXPECT_EQ(app.Translate(L"only_en"), L"Load more");
  EXPECT_EQ(app.Translate(L"save"), L"Speichern") << "the chosen language stays in front";
}

TEST(Resources, FilesFontsAndUninstalledTranslations) {
  test::FreshApp();
  SApplication& app = SApplication::Get();
  // The "file:" prefix reads a path straight from disk, with no entry in an index.
  auto text = app.LoadResource("file:" + test::ThemeDir() + "/lang/en.xml");
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("<language"), std::string::npos);
  EXPECT_FALSE(app.LoadResource("file:/no/such/file"));
  EXPECT_EQ(app.GetFont("size:16,weight:700").size, 16);
  // What the description leaves out, here the face, is taken from the default font. A size that is
  // no number, as below, gives the default font as a whole.
  EXPECT_EQ(app.GetFont("size:16,weight:700").face, app.GetDefaultFont().face);
  EXPECT_EQ(app.GetFont("size:huge"), app.GetDefaultFont());
  ASSERT_TRUE(app.SetLanguage("en"));
  app.UninstallTranslator();
  EXPECT_EQ(app.Translate(L"1_1"), L"1_1");
}

TEST(Translator, LanguageChangeRedrawsEveryWindowInTheNewLanguage) {
  test::FreshApp();
  TestDriver driver;
  ASSERT_TRUE(SApplication::Get().SetLanguage("en"));
  SHostWnd host("LAYOUT:XML_KIT_DIALOG");
  ASSERT_NE(driver.Open(host), nullptr);
  SWindow* ok = host.FindChildByName("btn_ok");
  EXPECT_EQ(ok->GetWindowText(), L"OK");
  // The button keeps the id "1_1" as its own text and shows the translation of it, which is why a
  // later change of language can still reach it.
  EXPECT_EQ(ok->GetWindowText(true), L"1_1");
  int paints = host.PaintCount();
  ASSERT_TRUE(SApplication::Get().SetLanguage("cn"));
  // The repaint happens while messages are pumped, so the paint count is compared only afterwards.
  driver.PumpUntilIdle();
  EXPECT_EQ(ok->GetWindowText(), L"确定");
  EXPECT_GT(host.PaintCount(), paints);
  host.DestroyWindow();
}

}  // namespace
}  // namespace kit
