/*
 * Tests how colours, fonts and images are looked up by name in XML tables. The fixture writes the
 * tables and a small picture to a temporary folder and loads them; colours and images then wait
 * until LoadColorTable picks a theme, while fonts are available at once. Lookups ignore the casing
 * of names. A name that is not found gives kMissingColor, an image that is null inside, or the
 * default font.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ctrls/CResourceManager.h"
#include "platform/gfx/Image.h"
#include "platform/win/Types.h"

using win::COLORREF;
using win::RGB;

namespace {

namespace fs = std::filesystem;

class ResourceManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so tests running side by side in separate processes do
    // not share a folder.
    dir_ = fs::temp_directory_path() / ("ctrls_skin_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    // The order of entries matters. "both" is defined twice, and "dangling" refers to "later",
    // which is defined only in the section after it.
    Write("colortable.xml", R"(<?xml version="1.0"?>
<colortable>
  <black>
    <standard>
      <c name="Red" rgb=" #FF0000 "/>
      <c name="pair" rgb="12,34"/>
      <c name="wide" rgb="300,0,0"/>
      <c name="both" rgb="#00FF00"/>
      <c name="lone" rgb="77"/>
    </standard>
    <system>
      <c name="sysred" rgb="#FF0000"/>
      <c name="copy" ref="RED"/>
      <c name="dangling" ref="later"/>
    </system>
    <window>
      <c name="winred" rgb="#FF0000"/>
      <c name="both" rgb="#0000FF"/>
      <c name="later" rgb="#123456"/>
      <c name="wincopy" ref="sysred"/>
    </window>
  </black>
  <white><standard><c name="red" rgb="#EE0000"/></standard></white>
</colortable>)");
    Write("FontTable.xml", R"(<?xml version="1.0"?>
<fonts>
  <f name="Title" fontname="DejaVu Sans" height="-16" bold="1"/>
  <f name="plain" fontname="DejaVu Sans"/>
</fonts>)");
    // "missing" is listed although its file is never written, so a listed picture that cannot be
    // loaded is tested apart from a name that is not listed.
    Write("ImageTable.xml", R"(<?xml version="1.0"?><images><i name="Dot" path="dot.png"/><i name="missing" path="none.png"/></images>)");
    gfx::Surface dot(2, 2, gfx::PixelFormat::Argb32);
    dot.Fill(RGB(255, 0, 0));
    gfx::SavePng(dot, (dir_ / "dot.png").string());
    // Runs last, since the tables must be on disk when they are read.
    rm_.LoadTables(dir_.string() + "/");
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before a later step reads it.
  void Write(const char* name, const char* text) { std::ofstream(dir_ / name) << text; }

  fs::path dir_;
  CResourceManager rm_;
};

TEST_F(ResourceManagerTest, ColourSetsReadTheirOwnNotations) {
  rm_.LoadColorTable("black");
  struct Case {
    const char* name;
    COLORREF want;
  };
  // Worked values: 300 is 0x12C, and its low byte 0x2C is 44. COLORREF keeps red in the lowest
  // byte, so 0xFF0000 taken as a plain number is blue. "dangling" registers "later" as 0, and as
  // the first definition wins, the #123456 that follows is ignored.
  const Case cases[] = {
      {"red", RGB(255, 0, 0)},          // #RRGGBB, trimmed, any casing
      {"RED", RGB(255, 0, 0)},
      {"pair", RGB(12, 34, 0)},         // a missing number counts 0
      {"wide", RGB(44, 0, 0)},          // each number keeps its low byte
      {"lone", RGB(77, 0, 0)},          // "standard" has no references: a lone number is red
      {"sysred", RGB(255, 0, 0)},
      {"copy", RGB(255, 0, 0)},         // a reference in another casing
      {"winred", RGB(0, 0, 255)},       // "window" reads the number as stored: #FF0000 is blue
      {"both", RGB(0, 255, 0)},         // the first definition wins
      {"dangling", 0},                  // a reference to a colour not read yet is black
      {"later", 0},                     // ... and defines it from then on
      {"wincopy", RGB(255, 0, 0)},
      {"nothing", CResourceManager::kMissingColor},
      {"", CResourceManager::kMissingColor},
  };
  for (const auto& c : cases) EXPECT_EQ(rm_.GetColor(c.name), c.want) << c.name;
}

TEST_F(ResourceManagerTest, ColoursAndImagesFollowTheTheme) {
  EXPECT_EQ(rm_.GetColor("red"), CResourceManager::kMissingColor) << "no theme loaded yet";
  // Before a theme is chosen the pointer itself is null. Afterwards even an unknown name gives a
  // valid pointer, to a surface whose IsNull() is true, so callers must tell the two apart.
  EXPECT_EQ(rm_.GetImage("dot"), nullptr);
  rm_.LoadColorTable("black");
  gfx::Surface* dot = rm_.GetImage("DOT");
  ASSERT_NE(dot, nullptr);
  ASSERT_FALSE(dot->IsNull());
  EXPECT_EQ(dot->GetPixel(1, 1), RGB(255, 0, 0));
  EXPECT_TRUE(rm_.GetImage("missing")->IsNull());
  EXPECT_TRUE(rm_.GetImage("unknown")->IsNull());

  rm_.LoadColorTable("black");  // the same theme keeps its cache
  // The same pointer shows that surfaces already handed out stay valid when the current theme is
  // loaded again.
  EXPECT_EQ(rm_.GetImage("dot"), dot);
  rm_.LoadColorTable("white");
  EXPECT_EQ(rm_.GetColor("red"), RGB(0xEE, 0, 0));
  // "pair" exists only in the black theme, so finding it here would mean that old colours were
  // left behind.
  EXPECT_EQ(rm_.GetColor("pair"), CResourceManager::kMissingColor);
  EXPECT_FALSE(rm_.GetImage("dot")->IsNull());
  rm_.LoadColorTable("sepia");  // not in the table: no colours at all
  EXPECT_EQ(rm_.GetColor("red"), CResourceManager::kMissingColor);
}

TEST_F(ResourceManagerTest, FontsByNameWithTheDefaultForOthers) {
  gfx::CFont* title = rm_.GetFont("title");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->GetLogFont().lfHeight, -16);
  EXPECT_EQ(title->GetLogFont().lfWeight, 700);
  EXPECT_EQ(rm_.GetFont("TITLE"), title);
  // "plain" follows "Title" in the table, so a value carried over would show up as -16.
  EXPECT_EQ(rm_.GetFont("plain")->GetLogFont().lfHeight, 0) << "an absent height is 0, not the previous font's";
  EXPECT_EQ(rm_.GetFont("plain")->GetLogFont().lfWeight, 400);
  EXPECT_EQ(rm_.GetFont(""), nullptr);
  gfx::CFont* other = rm_.GetFont("axis");
  ASSERT_NE(other, nullptr);
  EXPECT_FALSE(other->IsNull());
  EXPECT_EQ(rm_.GetFont("other"), other) << "every unknown name answers the one default font";
  EXPECT_FALSE(rm_.LoadTables(dir_.string() + "/")) << "the same folder is not read twice";
}

}  // namespace
