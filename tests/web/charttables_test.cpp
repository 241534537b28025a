/*
 * Checks the global chart tables, which the load functions fill from the current sources and the
 * tests then read directly. Colours come either from a source callback installed by the test or
 * from the application's named colours, so each test prepares its source before loading and loads
 * again after changing it.
 */
#include <string>

#include "WebTestEnv.h"
#include "web/ChartTables.h"

namespace web::test {
namespace {

class ChartTablesTest : public WebTest {
 protected:
  // The sources are process-wide; a callback left behind would feed its made-up colours to later
  // tests that rely on named colours.
  void TearDown() override {
    ChartTableSources::Get().skinColor = nullptr;
    ChartTableSources::Get().skinFont = nullptr;
    WebTest::TearDown();
  }
};

TEST_F(ChartTablesTest, LineColoursRepeatEveryTwentyLines) {
  ChartTableSources::Get().skinColor = [](const std::string& name) -> kit::COLORREF {
    const std::string prefix = "high_sel_text+";
    // Puts the number at the end of the name into the low bits, so a loaded colour shows which
    // name it came from.
    if (name.rfind(prefix, 0) == 0) return 0xFF000000u | std::stoul(name.substr(prefix.size()));
    return 0xFF0000FFu;
  };
  LoadChartColors();
  EXPECT_EQ(GetChartLineColor(0), 0xFF000001u);
  EXPECT_EQ(GetChartLineColor(14), 0xFF00000Fu);
  for (int line = 15; line < 20; ++line) EXPECT_EQ(GetChartLineColor(line), 0u) << line;
  EXPECT_EQ(GetChartLineColor(20), GetChartLineColor(0));
  EXPECT_EQ(ChartColors.rise, 0xFF0000FFu);
}

TEST_F(ChartTablesTest, ColoursFollowTheThemeAndMissingNamesShowMagenta) {
  kit::SApplication& app = kit::SApplication::Get();
  app.SetNamedColor("x_chart_background", kit::RGBA(255, 255, 255));
  app.SetNamedColor("rise", kit::RGBA(0, 170, 101));
  LoadChartColors();
  EXPECT_EQ(ChartColors.background, kit::RGBA(255, 255, 255));
  EXPECT_EQ(ChartColors.rise, kit::RGBA(0, 170, 101));
  EXPECT_EQ(ChartColors.tipsBackground, kit::RGBA(255, 0, 255));
  LoadChartFonts();
  LoadChartCursors();
  // A copy taken before the colours are reloaded, to show that loading colours leaves the fonts
  // alone.
  const kit::FontDesc font = ChartFonts.number12;
  app.SetNamedColor("x_chart_background", kit::RGBA(11, 14, 20));  // the black theme
  LoadChartColors();
  EXPECT_EQ(ChartColors.background, kit::RGBA(11, 14, 20));
  EXPECT_EQ(ChartFonts.number12, font);
  EXPECT_EQ(ChartCursors[0], win::IDC_ARROW);
  EXPECT_EQ(ChartCursors[7], win::IDC_HAND);
  EXPECT_EQ(ChartCursors[12], 351);
}

// The colours the table takes from the theme's own palette are named by both themes.
TEST_F(ChartTablesTest, BothThemesNameTheTablesOwnColours) {
  // Magenta is what a missing name yields, so being different is enough to prove the theme has the
  // name without fixing its actual colour.
  const kit::COLORREF magenta = kit::RGBA(255, 0, 255);
  for (const char* theme : {"black", "white"}) {
    // Stops here if a theme fails to load, as the checks below would otherwise not be about that
    // theme.
    ASSERT_TRUE(kit::SApplication::Get().SetTheme(std::string(DRAVIK_SOURCE_DIR) + "/theme/" + theme));
    LoadChartColors();
    EXPECT_NE(ChartColors.statLine, magenta) << theme << ": color_chart_stat_line";
    EXPECT_NE(ChartColors.background, magenta) << theme << ": x_chart_background";
    EXPECT_NE(ChartColors.green, magenta) << theme << ": green";
    EXPECT_NE(ChartColors.red, magenta) << theme << ": red";
  }
}

}  // namespace
}  // namespace web::test
