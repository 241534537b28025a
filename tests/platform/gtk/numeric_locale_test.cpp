#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "DisplayTestEnv.h"

namespace gtk::test {
namespace {

// A user whose desktop writes numbers with a decimal comma: the display takes the user's
// locale for texts, but numbers are still read and written with a point ("1.08345" is not 1).
// Runs in a process of its own: GTK reads the locale once, when the display opens.
TEST(NumericLocaleTest, NumbersKeepTheirPointUnderALocaleWithADecimalComma) {
  if (!DisplayAvailable()) GTEST_SKIP() << "no display (DISPLAY is not set)";
  if (GetDisplayBackend()) GTEST_SKIP() << "the display was opened before in this process";
  const char* tmp = std::getenv("TMPDIR");
  const std::filesystem::path dir = std::filesystem::path(tmp ? tmp : ".") / "numeric-locale";
  std::filesystem::create_directories(dir);
  const std::string make = "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0 && !std::filesystem::exists(dir / "de_DE.UTF-8"))
    GTEST_SKIP() << "no German locale can be made here (localedef or its sources are missing)";
  setenv("LOCPATH", dir.c_str(), 1);
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  UsePrivateDisplay();
  const bool opened = UseDisplayBackend();
  unsetenv("LC_ALL");
  unsetenv("LOCPATH");
  ASSERT_TRUE(opened);
  const std::string ctype = setlocale(LC_CTYPE, nullptr);

  double read = 0;
  const int fields = std::sscanf("1.08345", "%lf", &read);
  char written[32];
  std::snprintf(written, sizeof written, "%.2f", 1.5);
  const std::string toString = std::to_string(0.25);
  setlocale(LC_ALL, "C");  // the cases after this one in a whole-binary run
  std::filesystem::remove_all(dir);

  EXPECT_EQ(ctype, "de_DE.UTF-8") << "the display took the user's locale for texts";
  EXPECT_EQ(fields, 1);
  EXPECT_DOUBLE_EQ(read, 1.08345);
  EXPECT_STREQ(written, "1.50");
  EXPECT_EQ(toString, "0.250000");
}

}  // namespace
}  // namespace gtk::test
