#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "CtrlsTestEnv.h"
#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "platform/gfx/Surface.h"
#include "platform/kit/Attr.h"
#include "platform/kit/RenderGfx.h"
#include "platform/kit/TestDriver.h"
#include "platform/kit/controls/SMenu.h"

using namespace kit;

namespace {

constexpr const char* kPanel = R"(<SOUI size="160,80"><root colorBkgnd="@color/panel" layout="vbox" padding="8">
  <text name="lb" class="cls_body">EURUSD</text>
  <button name="btn" height="28" class="cls_btn_primary">Buy</button>
</root></SOUI>)";

COLORREF PixelAt(SHostWnd& host, int x, int y) {
  host.PaintAll();
  return host.GetBackBuffer()->Surface().GetPixel(x, y);
}

class ThemeTest : public ::testing::Test {
 protected:
  void SetUp() override { ctrls_test::FreshApp("black"); }
  void TearDown() override { AppServices::SetBroadcaster(nullptr); }
  TestDriver driver;
};

TEST_F(ThemeTest, SwitchRepaintsEveryOpenWindowInTheNewColours) {
  SHostWnd a(kPanel), b(kPanel);
  driver.Open(a);
  driver.Open(b);
  int broadcasts = 0;
  AppServices::SetBroadcaster([&](win::UINT msg, win::WPARAM, win::LPARAM) { broadcasts += msg == WM_THEME_CHANGED; });
  const COLORREF blackPanel = *SApplication::Get().GetNamedColor("panel");
  EXPECT_EQ(PixelAt(a, 2, 2), blackPanel & 0xFFFFFF);
  auto skinBefore = a.FindChildByName("btn")->GetSkin();

  const int paintsA = a.PaintCount(), paintsB = b.PaintCount();
  ASSERT_TRUE(SwitchTheme(ctrls_test::ThemeRoot(), "white"));
  driver.PumpUntilIdle();
  EXPECT_GT(a.PaintCount(), paintsA);
  EXPECT_GT(b.PaintCount(), paintsB);
  EXPECT_EQ(broadcasts, 1);
  const COLORREF whitePanel = *SApplication::Get().GetNamedColor("panel");
  ASSERT_NE(whitePanel, blackPanel);
  EXPECT_EQ(PixelAt(a, 2, 2), whitePanel & 0xFFFFFF);
  EXPECT_EQ(PixelAt(b, 2, 2), whitePanel & 0xFFFFFF);
  EXPECT_NE(a.FindChildByName("btn")->GetSkin(), skinBefore) << "skins are looked up again";
  EXPECT_EQ(CResourceManager::GetInstance().GetThemeName(), "white");

  EXPECT_TRUE(SwitchTheme(ctrls_test::ThemeRoot(), "WHITE"));
  EXPECT_EQ(broadcasts, 1) << "switching to the current theme does nothing";
  ASSERT_TRUE(SwitchTheme(ctrls_test::ThemeRoot(), "black"));
  driver.PumpUntilIdle();
  EXPECT_EQ(PixelAt(a, 2, 2), blackPanel & 0xFFFFFF);
}

TEST_F(ThemeTest, ThemeThatFailsToLoadLeavesThePreviousOneWorking) {
  SHostWnd a(kPanel);
  driver.Open(a);
  const COLORREF panel = *SApplication::Get().GetNamedColor("panel");
  ASSERT_TRUE(SApplication::Get().GetSkin("skn_btn_primary"));

  EXPECT_FALSE(SwitchTheme(ctrls_test::ThemeRoot(), "missing"));
  EXPECT_EQ(CurrentThemeName(), "black");
  EXPECT_TRUE(SApplication::Get().GetSkin("skn_btn_primary")) << "the black skins are still served";
  EXPECT_EQ(*SApplication::Get().GetNamedColor("panel"), panel);
  EXPECT_TRUE(SApplication::Get().LoadResource("IMG:btn_primary")) << "the black images are still served";
  EXPECT_EQ(PixelAt(a, 2, 2), panel & 0xFFFFFF);
}

TEST_F(ThemeTest, BothThemesDefineTheSameNames) {
  for (const char* theme : {"black", "white"}) {
    SCOPED_TRACE(theme);
    ASSERT_TRUE(SwitchTheme(ctrls_test::ThemeRoot(), theme));
    for (const char* color : {"bg", "panel", "text", "text_muted", "rise", "fall", "accent", "tip_text", "toast_text",
                              "x_btn_text_normal", "x_btn_text_disable"})
      EXPECT_TRUE(SApplication::Get().GetNamedColor(color)) << color;
    for (const char* skin : {"skn_btn_primary", "skn_btn_secondary", "skin_icon_success", "skin_icon_failed",
                             "skn_dialog_bg", "skn_tips_bg", "skn_toast_bg", "skn_tooltips_bg"})
      EXPECT_TRUE(SApplication::Get().GetSkin(skin)) << skin;
  }
}

TEST_F(ThemeTest, MenusOpenInTheThemesColours) {
  SMenu menu;
  ASSERT_TRUE(menu.LoadMenuXml(R"(<menu><item id="1" text="Edit"/><sep/><item id="2" text="Close"/></menu>)"));
  COLORREF background = 0, border = 0;
  driver.RunWhenIdle([&] {
    SHostWnd* popup = SMenu::GetActivePopup();
    ASSERT_NE(popup, nullptr);
    background = PixelAt(*popup, 4, popup->GetRoot()->GetWindowRect().Height() / 2);
    border = PixelAt(*popup, 0, 0);
    driver.Click(popup->FindChildByID(2));
  });
  EXPECT_EQ(menu.TrackPopupMenu(0, 100, 100, nullptr), 2);
  EXPECT_EQ(background, *SApplication::Get().GetNamedColor("panel") & 0xFFFFFF) << "a light menu in the black theme";
  EXPECT_EQ(border, *SApplication::Get().GetNamedColor("border") & 0xFFFFFF);
}

// The bill lists popped out, and the dialogs that open over the chart (the indicator's settings
// and their colour picker, the order dialogs, the order confirmation), stand over the main window
// in its own colours: only their edge parts them from it, so the edge is of a colour of its own,
// well apart from the panels', on every side, in both themes. The indicator's settings, and the
// order dialog in the light theme, had the chart's colour on both sides of their border; the
// compare window had none to see in the dark theme, and "Why this order?" none at all, so in the
// light theme it ran into the order dialog under it.
TEST_F(ThemeTest, TheWindowsOverTheMainWindowHaveAnEdgeThatPartsThemFromIt) {
  auto apart = [](COLORREF a, COLORREF b) {
    return std::abs(int(GetRValue(a)) - int(GetRValue(b))) + std::abs(int(GetGValue(a)) - int(GetGValue(b))) +
           std::abs(int(GetBValue(a)) - int(GetBValue(b)));
  };
  for (const char* theme : {"black", "white"}) {
    ASSERT_TRUE(SwitchTheme(ctrls_test::ThemeRoot(), theme));
    const COLORREF edge = *SApplication::Get().GetNamedColor("float_edge") & 0xFFFFFF;
    for (const char* under : {"panel", "bg", "border"})
      EXPECT_GE(apart(edge, *SApplication::Get().GetNamedColor(under) & 0xFFFFFF), 60) << theme << ": the edge is near " << under;
    for (const char* layout : {"LAYOUT:XML_POP_HISTORY", "LAYOUT:XML_QUICK_TRADE_POP_HISTORY", "LAYOUT:XML_IND_PARAM",
                               "LAYOUT:XML_COLOR_DLG", "LAYOUT:XML_TRADE_WND", "LAYOUT:XML_TRIAL_DLG",
                               "LAYOUT:XML_COPY_TRADE_WND", "LAYOUT:XML_ODER_CREATE_DLG", "LAYOUT:XML_COMPARE_WND",
                               "LAYOUT:XML_COPY_REASON_DLG"}) {
      SCOPED_TRACE(std::string(theme) + " " + layout);
      SHostWnd pop(layout);
      ASSERT_NE(driver.Open(pop), nullptr);
      const CRect r = pop.GetRoot()->GetWindowRect();
      const std::pair<int, int> sides[] = {{0, r.Height() / 2}, {r.Width() - 1, r.Height() / 2}, {r.Width() / 2, 0},
                                           {r.Width() / 2, r.Height() - 1}};
      for (const auto& [x, y] : sides) EXPECT_EQ(PixelAt(pop, x, y), edge) << "at " << x << "," << y;
      pop.DestroyWindow();
    }
  }
}

// The skins and named colours that the layouts and the lists' code ask for by name. A name one
// theme lacks draws nothing there: a missing image, or a light default left in the black theme.
std::set<std::string> NamesIn(const std::vector<std::string>& folders, const std::string& extension,
                              const std::regex& pattern) {
  std::set<std::string> names;
  for (const std::string& folder : folders)
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(DRAVIK_SOURCE_DIR) + "/" + folder)) {
      if (!entry.is_regular_file() || entry.path().extension() != extension) continue;
      std::ifstream in(entry.path());
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
        for (size_t group = 1; group < it->size(); ++group)
          if ((*it)[group].matched) names.insert((*it)[group]);
    }
  return names;
}

TEST_F(ThemeTest, EverySkinAndColourNamedByTheLayoutsAndListsExistsInBothThemes) {
  const std::vector<std::string> layouts = {"theme/default/layout"}, code = {"quote", "trade", "account"};
  std::set<std::string> skins = NamesIn(layouts, ".xml", std::regex(R"re((?:skin|iconSkin|itemskin)="([A-Za-z_][\w.]*)")re"));
  // A literal followed by "+" is the front of a name made in code, not a name.
  skins.merge(NamesIn(code, ".cpp", std::regex(R"re("((?:skn|skin)_\w+)"(?!\s*\+))re")));
  const std::regex color(R"(@color/(\w+))");
  std::set<std::string> colors = NamesIn(layouts, ".xml", color);
  colors.merge(NamesIn(code, ".cpp", color));
  // The scan finds what a layout and the code name (or it would prove nothing).
  ASSERT_TRUE(skins.count("skn_btn_primary") && skins.count("skn_icon_buy") && colors.count("panel"));
  for (const char* theme : {"black", "white"}) {
    SCOPED_TRACE(theme);
    ASSERT_TRUE(SwitchTheme(ctrls_test::ThemeRoot(), theme));
    for (const std::string& skin : skins)
      EXPECT_TRUE(SApplication::Get().GetSkin(skin)) << "skin " << skin;
    for (const std::string& color : colors) EXPECT_TRUE(SApplication::Get().GetNamedColor(color)) << "colour " << color;
  }
}

// A text id given twice in one table shows whichever the loader reads last, so one of the windows
// that use it reads the wrong text.
TEST_F(ThemeTest, EveryLanguageTableGivesEachTextIdOnce) {
  int tables = 0;
  for (const auto& entry : std::filesystem::directory_iterator(ctrls_test::ThemeRoot() + "/default/lang")) {
    if (entry.path().extension() != ".xml") continue;
    ++tables;
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(entry.path().c_str())) << entry.path();
    std::map<std::string, int> uses;  // "context|id"
    for (pugi::xpath_node found : doc.select_nodes("/language//item | /language//string")) {
      const pugi::xml_node item = found.node();
      const pugi::xml_node parent = item.parent();
      const std::string context = std::string(parent.name()) == "context" ? parent.attribute("name").as_string() : "";
      const pugi::xml_attribute id = item.attribute("src") ? item.attribute("src") : item.attribute("id");
      ++uses[context + "|" + id.as_string()];
    }
    EXPECT_GT(uses.size(), 100u) << entry.path() << ": the scan read no table";
    for (const auto& [key, count] : uses)
      EXPECT_EQ(count, 1) << entry.path().filename() << " gives text id " << key << " " << count << " times";
  }
  EXPECT_GE(tables, 2);
}

// A button that takes no press (Place order while its order is under way, a copy card's button
// while its market is closed, a voucher not usable yet) shows its skin's faded face, and its text
// still reads over it: at 4.5:1 at least, on every ground the windows give it, in both themes.
// White text kept on a face faded to pale pink or blue could hardly be read in the white theme.
// The text of a button that takes presses is its own colour still.
double Luminance(COLORREF c) {
  auto lin = [](int v) {
    const double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin(GetRValue(c)) + 0.7152 * lin(GetGValue(c)) + 0.0722 * lin(GetBValue(c));
}

std::string Hex(COLORREF c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
  return text;
}

double Contrast(COLORREF a, COLORREF b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST_F(ThemeTest, AButtonThatTakesNoPressKeepsItsTextLegibleOverItsFadedFace) {
  struct Case {
    const char* what;
    const char* attributes;
    const char* text;
    const char* enabledText;  // the text's colour while it takes presses
  };
  const Case cases[] = {
      {"a primary button (a copy card's)", R"(class="cls_btn_primary")", "Your order", "@color/text_on_accent"},
      {"Place order on the sell side", R"(skin="skn_btn_sell" colorText="#FFFFFF" font="size:16,weight:700")",
       "Sending…", "#FFFFFF"},
      {"Place order on the buy side", R"(skin="skn_btn_buy" colorText="#FFFFFF" font="size:16,weight:700")",
       "Sending…", "#FFFFFF"},
      {"quick trade's account button", R"(skin="skn_def_btn" colorText="@color/text_on_accent")", "Deposit",
       "@color/text_on_accent"},
      {"a wallet voucher not valid yet", R"(skin="skn_btn_o" colorText="@color/x_text_8" colorTextDisable="@color/text_disable_color")",
       "Use", "@color/x_text_8"},
  };
  for (const char* theme : {"black", "white"}) {
    ASSERT_TRUE(SwitchTheme(ctrls_test::ThemeRoot(), theme));
    for (const char* ground : {"panel", "panel_alt", "bg"}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(theme) + ", on " + ground + ": " + c.what);
        const std::string layout = std::string(R"(<SOUI size="200,60"><root colorBkgnd="@color/)") + ground +
                                   R"(" layout="vbox" padding="12"><button name="btn" height="36" )" + c.attributes +
                                   ">" + c.text + "</button></root></SOUI>";
        SHostWnd host(layout);
        ASSERT_NE(driver.Open(host), nullptr);
        SWindow* button = host.FindChildByName("btn");
        ASSERT_NE(button, nullptr);
        // The face beside the words, and of the words' pixels the one that stands out most from
        // it (a stem's whole pixel is the text's colour).
        auto read = [&](COLORREF* face, COLORREF* ink) {
          host.PaintAll();
          const gfx::Surface& shot = host.GetBackBuffer()->Surface();
          const CRect rc = button->GetWindowRect();
          *face = shot.GetPixel(rc.left + 8, (rc.top + rc.bottom) / 2);
          *ink = *face;
          for (int y = rc.top + 4; y < rc.bottom - 4; ++y)
            for (int x = rc.left + 12; x < rc.right - 12; ++x)
              if (Contrast(shot.GetPixel(x, y), *face) > Contrast(*ink, *face)) *ink = shot.GetPixel(x, y);
        };
        COLORREF face = 0, ink = 0;
        read(&face, &ink);
        // A thin glyph may cover no pixel whole: near its colour is its colour.
        const COLORREF own = *ParseColor(c.enabledText);
        EXPECT_LE(std::abs(int(GetRValue(ink)) - int(GetRValue(own))) + std::abs(int(GetGValue(ink)) - int(GetGValue(own))) +
                      std::abs(int(GetBValue(ink)) - int(GetBValue(own))),
                  24)
            << "the text of a button that takes presses is " << Hex(ink) << ", not its own colour";
        const COLORREF ready = face;
        button->EnableWindow(false, true);
        read(&face, &ink);
        ASSERT_NE(face, ready) << "the button shows no face of its own when it takes no press";
        EXPECT_GE(Contrast(ink, face), 4.5) << "text " << Hex(ink) << " over the faded face " << Hex(face);
        host.DestroyWindow();
      }
    }
  }
}

}  // namespace
