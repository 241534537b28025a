// The kit on a dense display: a window keeps its size and layout in units while its back buffer
// holds as many more pixels as the display's scale; a skin is copied once for that scale and kept
// in its pool, and a theme's own pictures for the scale are drawn pixel for pixel, not stretched.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include <pugixml.hpp>

#include "KitTestEnv.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/Surface.h"
#include "platform/kit/RenderGfx.h"
#include "platform/kit/SHostWnd.h"
#include "platform/kit/SSkin.h"
#include "platform/kit/TestDriver.h"
#include "platform/win/WindowBackend.h"

namespace kit {
namespace {

namespace fs = std::filesystem;

// Opaque colours as a surface reads them back (no alpha byte).
constexpr COLORREF Opaque(int r, int g, int b) { return RGBA(r, g, b) & 0x00FFFFFFu; }
constexpr COLORREF kRed = Opaque(220, 0, 0), kBlue = Opaque(0, 0, 220), kGreen = Opaque(0, 180, 0),
                   kWhite = Opaque(255, 255, 255), kBlack = Opaque(0, 0, 0);

// A picture whose pixel (x, y) has the colour paint gives it.
gfx::Surface Picture(int w, int h, const std::function<COLORREF(int, int)>& paint) {
  gfx::Surface s(w, h, gfx::PixelFormat::Argb32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const COLORREF c = paint(x, y);
      s.Bits()[y * w + x] = 0xFF000000u | GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c);
    }
  s.MarkDirty();
  return s;
}

// Red and blue columns one pixel wide: stretched to twice the size they would be two wide.
gfx::Surface Stripes(int w, int h) {
  return Picture(w, h, [](int x, int) { return x % 2 ? kBlue : kRed; });
}

// A nine-patch picture: corners red, edges green, the centre blue.
gfx::Surface Frame(int size, int margin) {
  return Picture(size, size, [size, margin](int x, int y) {
    const bool edgeX = x < margin || x >= size - margin, edgeY = y < margin || y >= size - margin;
    return edgeX && edgeY ? kRed : edgeX || edgeY ? kGreen : kBlue;
  });
}

constexpr const char* kLayout = R"(<SOUI size="60,40"><root colorBkgnd="#FFFFFF">
  <img name="art" pos="0,0,@8,@8" skin="art"/>
  <img name="blocks" pos="10,0,@8,@8" skin="blocks"/>
  <window name="frame" pos="0,10,@40,@20" skin="frame"/>
  <window name="box" pos="45,10,@10,@10" colorBorder="#000000"/>
</root></SOUI>)";

// A theme with pictures made for 100 % and, for "art" and "frame", for 200 % as well.
class ScaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SApplication::Reset();
    dir_ = fs::temp_directory_path() / ("kit_scale_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    ASSERT_TRUE(gfx::SavePng(Stripes(8, 8), (dir_ / "art.png").string()));
    ASSERT_TRUE(gfx::SavePng(Stripes(16, 16), (dir_ / "art2x.png").string()));
    ASSERT_TRUE(gfx::SavePng(Picture(8, 8, [](int x, int) { return x < 4 ? kRed : kGreen; }), (dir_ / "blocks.png").string()));
    ASSERT_TRUE(gfx::SavePng(Frame(12, 4), (dir_ / "frame.png").string()));
    ASSERT_TRUE(gfx::SavePng(Frame(24, 8), (dir_ / "frame2x.png").string()));
    std::ofstream(dir_ / "uires.idx") << R"(<resource><uidef><file name="xml_init" path="init.xml"/></uidef><IMG>
      <file name="art" path="art.png"/><file name="art@2x" path="art2x.png"/><file name="blocks" path="blocks.png"/>
      <file name="frame" path="frame.png"/><file name="frame@2x" path="frame2x.png"/></IMG></resource>)";
    std::ofstream(dir_ / "init.xml") << R"(<uidef><skin>
      <imglist name="art" src="IMG:art"/>
      <imglist name="art" scale="200" src="IMG:art@2x"/>
      <imglist name="blocks" src="IMG:blocks"/>
      <imgframe name="frame" src="IMG:frame" margin="4,4,4,4"/>
      <imgframe name="frame" scale="200" src="IMG:frame@2x" margin="8,8,8,8"/>
    </skin></uidef>)";
    driver_ = std::make_unique<TestDriver>(test::ThemeDir());
    ASSERT_TRUE(SApplication::Get().SetTheme(dir_.string()));
  }
  void TearDown() override {
    SetDisplayScale(100);
    driver_.reset();
    SApplication::Reset();
    fs::remove_all(dir_);
  }
  static void SetDisplayScale(int percent) {
    auto headless = std::dynamic_pointer_cast<win::HeadlessBackend>(win::GetWindowBackend());
    ASSERT_NE(headless, nullptr);
    headless->SetDisplayScale(percent);
  }
  static COLORREF At(SHostWnd& host, int x, int y) { return host.GetBackBuffer()->Surface().GetPixel(x, y); }

  fs::path dir_;
  std::unique_ptr<TestDriver> driver_;
};

TEST_F(ScaleTest, ADenseDisplayGetsTwiceThePixelsAndTheThemesOwnPicturesPixelForPixel) {
  SetDisplayScale(200);
  SHostWnd host(kLayout);
  ASSERT_NE(driver_->Open(host), nullptr);
  host.PaintAll();
  const gfx::Surface& pixels = host.GetBackBuffer()->Surface();
  EXPECT_EQ(host.GetBackBuffer()->GetSize(), CSize(60, 40)) << "the window keeps its size in units";
  EXPECT_EQ(pixels.Width(), 120);
  EXPECT_EQ(pixels.Height(), 80);
  EXPECT_EQ(host.FindChildByName("frame")->GetWindowRect(), CRect(0, 10, 40, 30)) << "the layout is the same";

  // The theme's own picture for 200 %: one-pixel stripes, which no stretching of the 100 % one
  // gives.
  for (int x = 0; x < 16; ++x) EXPECT_EQ(At(host, x, 7), x % 2 ? kBlue : kRed) << "column " << x;

  // The nine-patch keeps its corners at four units, eight pixels, from its own 200 % picture.
  struct Probe {
    int x, y;
    COLORREF colour;
  };
  for (const Probe& p : {Probe{0, 20, kRed}, Probe{7, 27, kRed}, Probe{8, 20, kGreen}, Probe{71, 20, kGreen},
                         Probe{79, 59, kRed}, Probe{72, 52, kRed}, Probe{40, 40, kBlue}, Probe{0, 40, kGreen}})
    EXPECT_EQ(At(host, p.x, p.y), p.colour) << "(" << p.x << ", " << p.y << ")";

  // A one-unit border is two pixels thick, inside the box.
  EXPECT_EQ(At(host, 90, 30), kBlack);
  EXPECT_EQ(At(host, 91, 30), kBlack);
  EXPECT_EQ(At(host, 92, 30), kWhite);
  EXPECT_EQ(At(host, 109, 30), kBlack);
  EXPECT_EQ(At(host, 108, 30), kBlack);
  EXPECT_EQ(At(host, 107, 30), kWhite);

  // A skin without a picture for 200 %: copied once, kept in the theme's pool, and drawn from
  // that copy's pixels.
  SSkinPool* pool = SApplication::Get().GetThemeSkinPool();
  auto copy = std::dynamic_pointer_cast<SSkinImgList>(pool->GetSkin("blocks", 200));
  ASSERT_NE(copy, nullptr) << "drawing made no copy for the display's scale";
  EXPECT_EQ(copy->GetScale(), 200);
  EXPECT_EQ(copy->GetSkinSize(), CSize(8, 8)) << "the copy keeps the size in units";
  EXPECT_EQ(copy->GetImage()->Size(), CSize(16, 16));
  EXPECT_EQ(SApplication::Get().GetSkin("blocks", 200), copy) << "made once";
  EXPECT_EQ(At(host, 22, 8), kRed);
  EXPECT_EQ(At(host, 33, 8), kGreen);

  std::filesystem::create_directories(std::filesystem::path(DRAVIK_BINARY_DIR) / "screens");
  EXPECT_TRUE(TestDriver::SavePng(host, std::string(DRAVIK_BINARY_DIR) + "/screens/kit_scale_200.png"));
  host.DestroyWindow();
}

// A text sized to its words keeps them whole on a dense display: its glyphs there are a little
// wider than twice the small ones, and the room measured must be the room drawn.
TEST_F(ScaleTest, ATextAsWideAsItsWordsIsWideEnoughForThemAtEveryScale) {
  constexpr const char* kWords = R"(<SOUI size="300,40"><root layout="hbox" colorBkgnd="#FFFFFF">
    <text name="price" width="wrap" font="weight:700">$1083.75</text>
    <text name="kind" width="wrap">Contract</text>
    <text name="wallet" width="wrap" font="size:12">My wallet</text>
  </root></SOUI>)";
  for (int scale : {100, 150, 200}) {
    SetDisplayScale(scale);
    SHostWnd host(kWords);
    ASSERT_NE(driver_->Open(host), nullptr);
    host.PaintAll();
    for (const char* name : {"price", "kind", "wallet"}) {
      SWindow* text = host.FindChildByName(name);
      FontDesc font = text->GetFont();  // as drawn: its size in pixels at the scale
      font.size = static_cast<int>(std::lround((font.size > 0 ? font.size : 12) * scale / 100.0));
      const CSize drawn = host.GetBackBuffer()->MeasureText(text->GetWindowText(), font);
      EXPECT_GE(text->GetWindowRect().Width() * scale, drawn.cx * 100) << name << " at " << scale << " %";
    }
    host.DestroyWindow();
  }
}

TEST_F(ScaleTest, AWindowFollowsItsDisplaysScaleAtItsNextPaint) {
  SHostWnd host(kLayout);
  ASSERT_NE(driver_->Open(host), nullptr);
  host.PaintAll();
  EXPECT_EQ(host.GetBackBuffer()->Surface().Width(), 60);
  EXPECT_EQ(At(host, 0, 7), kRed);
  EXPECT_EQ(At(host, 1, 7), kBlue);

  for (int scale : {200, 300, 100}) {
    SetDisplayScale(scale);
    host.PaintAll();
    EXPECT_EQ(host.GetScale(), scale);
    EXPECT_EQ(host.GetBackBuffer()->GetSize(), CSize(60, 40)) << scale;
    EXPECT_EQ(host.GetBackBuffer()->Surface().Width(), 60 * scale / 100) << scale;
    // The box's border is always one unit: its outer pixel column is black at every scale.
    EXPECT_EQ(At(host, 45 * scale / 100, 15 * scale / 100), kBlack) << scale;
    EXPECT_EQ(At(host, 46 * scale / 100 + 1, 15 * scale / 100), kWhite) << scale;
  }
  // 300 % has no picture of the theme's own: the closest smaller one (200 %) was copied.
  auto copy = std::dynamic_pointer_cast<SSkinImgList>(SApplication::Get().GetThemeSkinPool()->GetSkin("art", 300));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetScale(), 300);
  EXPECT_EQ(copy->GetImage()->Size(), CSize(24, 24));
  host.DestroyWindow();
}

TEST(SkinScale, ACopyScalesPicturesAndMarginsAndKeepsItsUnits) {
  test::FreshApp();
  SApplication& app = SApplication::Get();
  auto frame = std::dynamic_pointer_cast<SSkinImgFrame>(app.GetFactory().CreateSkin("imgframe"));
  ASSERT_NE(frame, nullptr);
  frame->SetName("f");
  frame->SetImage(std::make_shared<GfxBitmap>(Frame(12, 4)));
  ASSERT_EQ(frame->SetAttribute("margin", "4,4,4,4"), S_OK);
  ASSERT_TRUE(app.AddSkin("f", frame));

  SkinPtr copy = app.GetSkin("f", 150);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, frame);
  EXPECT_EQ(copy->GetScale(), 150);
  EXPECT_EQ(copy->GetName(), "f");
  EXPECT_EQ(copy->GetSkinSize(), CSize(12, 12));
  EXPECT_EQ(std::dynamic_pointer_cast<SSkinImgFrame>(copy)->GetImage()->Size(), CSize(18, 18));
  EXPECT_EQ(app.GetDefaultSkinPool().GetSkin("f", 150), copy) << "kept in the pool that holds the original";
  EXPECT_EQ(app.GetSkin("f", 100), frame);

  // Drawn on a target of 150 %, the corners keep four units (six pixels).
  GfxRenderTarget rt(CSize(40, 40), false, 150);
  frame->Draw(&rt, CRect(0, 0, 40, 40), 0);
  EXPECT_EQ(rt.Surface().GetPixel(1, 1), kRed);
  EXPECT_EQ(rt.Surface().GetPixel(58, 58), kRed);
  EXPECT_EQ(rt.Surface().GetPixel(30, 2), kGreen);
  EXPECT_EQ(rt.Surface().GetPixel(30, 30), kBlue);

  // A skin that says so is never copied: it is drawn stretched.
  auto fixed = app.GetFactory().CreateSkin("imglist");
  pugi::xml_document doc;
  doc.load_string(R"(<imglist name="fixed" enableScale="0"/>)");
  fixed->InitFromXml(doc.first_child());
  EXPECT_FALSE(fixed->IsScalable());
  ASSERT_TRUE(app.AddSkin("fixed", fixed));
  fixed->Draw(&rt, CRect(0, 0, 4, 4), 0);
  EXPECT_EQ(app.GetDefaultSkinPool().GetSkin("fixed", 150), fixed) << "no copy was made";
}

TEST(RenderScale, UnitsMapToPixelsWithTheOriginAndTheClip) {
  GfxRenderTarget rt(CSize(20, 10), false, 200);
  EXPECT_EQ(rt.GetSize(), CSize(20, 10));
  rt.FillSolidRect(CRect(0, 0, 20, 10), kWhite);
  rt.SetOrigin(CPoint(5, 2));
  rt.PushClipRect(CRect(0, 0, 4, 4));
  EXPECT_EQ(rt.GetClipBox(), CRect(0, 0, 4, 4)) << "the clip is told in units";
  rt.FillSolidRect(CRect(1, 1, 10, 10), kRed);  // clipped to (1, 1)-(4, 4) at the origin
  rt.PopClip();
  const gfx::Surface& s = rt.Surface();
  EXPECT_EQ(s.GetPixel(11, 5), kWhite);
  EXPECT_EQ(s.GetPixel(12, 6), kRed) << "(5 + 1) × 2, (2 + 1) × 2";
  EXPECT_EQ(s.GetPixel(17, 11), kRed);
  EXPECT_EQ(s.GetPixel(18, 12), kWhite);
  // A horizontal line of one unit is a band two pixels tall, its end left out.
  rt.DrawLine(CPoint(0, 6), CPoint(3, 6), kBlack, 1, PS_SOLID);
  EXPECT_EQ(s.GetPixel(10, 16), kBlack);
  EXPECT_EQ(s.GetPixel(15, 17), kBlack);
  EXPECT_EQ(s.GetPixel(16, 16), kWhite);
  EXPECT_EQ(s.GetPixel(10, 18), kWhite);
}

}  // namespace
}  // namespace kit
