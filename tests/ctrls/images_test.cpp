#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <json/json.h>
#include <unistd.h>

#include "CtrlsTestEnv.h"
#include "base/Base64.h"
#include "base/Md5.h"
#include "ctrls/SImageEditor.h"
#include "ctrls/SUrlImage.h"
#include "net/XImageManager.h"
#include "platform/gfx/Image.h"
#include "platform/kit/RenderGfx.h"
#include "platform/kit/TestDriver.h"
#include "platform/win/Types.h"
#include "tests/support/WaitLimit.h"

using namespace kit;
using win::RGB;

namespace {

namespace fs = std::filesystem;

// The image cache answers addresses it already holds at once once it has looked at their
// files; the tests seed it with pictures and let it look.
struct CachedImages {
  std::string folder;
  std::string Url(const std::string& name) const { return "https://img.dravik.example/" + name; }
  CachedImages() {
    folder = (fs::temp_directory_path() / ("ctrls_avatar_" + std::to_string(::getpid()))).string() + "/";
    fs::create_directories(folder);
    Json::Value index(Json::arrayValue);
    auto add = [&](const std::string& name, win::COLORREF color, int w, int h) {
      gfx::Surface s(w, h, gfx::PixelFormat::Argb32);
      s.Fill(color);
      gfx::SavePng(s, folder + Md5Hex(Url(name)));
      Json::Value e;
      e["remote"] = Url(name);
      e["local"] = Md5Hex(Url(name));
      index.append(e);
    };
    add("red.png", RGB(255, 0, 0), 40, 40);
    add("blue.png", RGB(0, 0, 255), 40, 20);
    std::ofstream(folder + "cfg.json") << index.toStyledString();
    std::ofstream(folder + Md5Hex(Url("broken.png"))) << "not a picture";
    XImageManager& images = XImageManager::GetInstance();
    images.Init(folder, 1000, 1);
    auto owner = std::make_shared<nbase::WeakFlag>();
    int looked = 0;
    for (const char* name : {"red.png", "blue.png"})
      images.RequestImage(Url(name), owner, [&looked](const std::string&, const XImageManager::Picture&) { ++looked; });
    const auto until = std::chrono::steady_clock::now() + dravik_test::WaitLimit();
    while (looked < 2 && std::chrono::steady_clock::now() < until) {
      images.Process();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ~CachedImages() {
    XImageManager::GetInstance().Uninit();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

const CachedImages& Cache() {
  static CachedImages cache;
  return cache;
}

class ImagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctrls_test::FreshApp();
    Cache();
  }
  static win::COLORREF Pixel(SHostWnd& host, int x, int y) {
    host.PaintAll();
    return host.GetBackBuffer()->Surface().GetPixel(x, y);
  }
  TestDriver driver;
};

constexpr const char* kLayout = R"(<SOUI size="200,100"><root colorBkgnd="#000000">
  <httpImg name="http" pos="0,0,@40,@40"/>
  <roundImg name="round" pos="50,0,@40,@40" img="IMG:icon_success"/>
  <roundImg name="oval" pos="100,0,@80,@40"/>
</root></SOUI>)";

TEST_F(ImagesTest, HttpImageShowsTheLastAddressAndKeepsItForBlankOnes) {
  SHostWnd host(kLayout);
  driver.Open(host);
  auto* http = host.FindChildByName2<SHttpImage>("http");
  http->SetUrl("  " + Cache().Url("red.png") + "\r\n");
  EXPECT_EQ(Pixel(host, 20, 20), RGB(255, 0, 0));
  http->SetUrl(" \t\r\n");
  EXPECT_EQ(Pixel(host, 20, 20), RGB(255, 0, 0)) << "a blank address keeps the picture";
  http->SetAttribute("url", Cache().Url("blue.png"));
  EXPECT_EQ(Pixel(host, 20, 20), RGB(0, 0, 255));
}

// A list row bound to another record: the picture of the record before is gone at once, not
// shown until the new one comes.
TEST_F(ImagesTest, HttpImageGivenAnotherAddressDropsThePictureOfTheOneBefore) {
  SHostWnd host(kLayout);
  driver.Open(host);
  auto* http = host.FindChildByName2<SHttpImage>("http");
  http->SetUrl(Cache().Url("red.png"));
  ASSERT_EQ(Pixel(host, 20, 20), RGB(255, 0, 0));
  http->SetUrl(Cache().Url("red.png"));
  EXPECT_EQ(Pixel(host, 20, 20), RGB(255, 0, 0)) << "the same address again keeps its picture";
  http->SetUrl(Cache().Url("not-fetched-yet.png"));  // not in the cache: its picture is on its way
  EXPECT_FALSE(http->GetPicture());
  EXPECT_EQ(Pixel(host, 20, 20), RGB(0, 0, 0)) << "the picture of the address before stayed";
}

TEST_F(ImagesTest, RoundImageCutsAnEllipseAndDecodesAPathOnce) {
  SHostWnd host(kLayout);
  driver.Open(host);
  auto* round = host.FindChildByName2<SRoundImage>("round");
  ASSERT_TRUE(round->GetCutImage()) << "the \"img\" picture shows for the empty address";
  round->SetUrl(Cache().Url("red.png"));
  EXPECT_EQ(Pixel(host, 50 + 20, 20), RGB(255, 0, 0)) << "centre";
  EXPECT_EQ(Pixel(host, 50 + 1, 1), RGB(0, 0, 0)) << "corners stay outside the circle";
  const int decodes = round->DecodeCount();
  round->SetUrl(Cache().Url("red.png"));
  EXPECT_EQ(round->DecodeCount(), decodes) << "the same path is not decoded again";

  auto* oval = host.FindChildByName2<SRoundImage>("oval");
  oval->SetUrl(Cache().Url("blue.png"));
  EXPECT_EQ(Pixel(host, 100 + 5, 20), RGB(0, 0, 255)) << "an ellipse, not a circle, in a wide control";
  auto cut = oval->GetCutImage();
  oval->Move(CRect(100, 0, 100, 0));
  EXPECT_EQ(oval->GetCutImage(), cut) << "a size of 0 keeps the cut picture";
  oval->Move(CRect(100, 0, 180, 40));
  EXPECT_EQ(oval->GetCutImage(), cut) << "the former size reuses it";
}

// Windows that fill rows give an avatar its address as the "url" attribute, as they do for the
// plain picture: the layout's fallback shows until it comes, and again for an empty address.
TEST_F(ImagesTest, RoundImageTakesItsAddressFromTheUrlAttribute) {
  SHostWnd host(kLayout);
  driver.Open(host);
  auto* round = host.FindChildByName2<SRoundImage>("round");
  const win::COLORREF fallback = Pixel(host, 50 + 20, 20);
  round->SetAttribute("url", " " + Cache().Url("red.png") + " ");
  EXPECT_EQ(Pixel(host, 50 + 20, 20), RGB(255, 0, 0)) << "the avatar's address was not asked for";
  round->SetAttribute("url", "");
  EXPECT_EQ(Pixel(host, 50 + 20, 20), fallback) << "an empty address shows the fallback";
}

TEST_F(ImagesTest, RoundImageFollowsAChangedFallback) {
  SHostWnd host(kLayout);
  driver.Open(host);
  auto* round = host.FindChildByName2<SRoundImage>("round");
  round->SetUrl("");
  auto before = round->GetCutImage();
  round->SetAttribute("img", "IMG:icon_failed");
  EXPECT_NE(round->GetCutImage(), before) << "a new fallback picture must show";
  win::COLORREF failed = *SApplication::Get().GetNamedColor("danger") & 0xFFFFFF;
  win::COLORREF shown = Pixel(host, 50 + 20, 20 - 8);
  EXPECT_NEAR(int(shown & 0xFF), int(failed & 0xFF), 40) << "the failed icon is red";
}

TEST_F(ImagesTest, AvatarEditorFitsZoomsDragsAndExports) {
  SHostWnd host(R"(<SOUI size="100,100"><root><imgedit name="ed" pos="0,0,-0,-0"/></root></SOUI>)");
  driver.Open(host);
  auto* ed = host.FindChildByName2<SImageEditor>("ed");
  gfx::Surface wide(400, 200, gfx::PixelFormat::Argb32), tall(200, 400, gfx::PixelFormat::Argb32);
  wide.Fill(RGB(0, 200, 0));
  tall.Fill(RGB(0, 200, 0));

  ed->SetImage(&wide);
  EXPECT_EQ(ed->GetShownSize(), CSize(200, 100));
  EXPECT_EQ(ed->GetOffset(), CPoint(-50, 0));
  ed->SetImage(&tall);
  EXPECT_EQ(ed->GetShownSize(), CSize(100, 200));
  EXPECT_EQ(ed->GetOffset(), CPoint(0, -50));

  struct Step {
    int zoomIns;
    int percent;
  };
  for (const Step& s : {Step{9, 190}, Step{5, 239}, Step{6, 299}}) {
    for (int i = 0; i < s.zoomIns; ++i) ed->ZoomIn();
    EXPECT_EQ(ed->GetShownSize().cx, 100 * s.percent / 100) << s.percent;
  }
  EXPECT_TRUE(ed->CanZoomIn());
  ed->ZoomIn();
  EXPECT_FALSE(ed->CanZoomIn()) << "the clamped step clears the flag";
  EXPECT_EQ(ed->GetShownSize().cx, 299) << "and changes nothing else";
  ed->ZoomOut();
  EXPECT_TRUE(ed->CanZoomIn());
  EXPECT_TRUE(ed->CanZoomOut());
  EXPECT_EQ(ed->GetOffset(), CPoint(0, -50)) << "zooming keeps the top-left corner";

  ed->SetImage(&wide);
  driver.Wheel(ed, -120);
  EXPECT_FALSE(ed->CanZoomOut()) << "wheel down at 1x is clamped";

  // The export is the view: the picture where it covers it, transparent elsewhere.
  win::SendMessage(host.GetHwnd(), win::WM_LBUTTONDOWN, win::MK_LBUTTON, win::MAKELPARAM(50, 50));
  win::SendMessage(host.GetHwnd(), win::WM_MOUSEMOVE, win::MK_LBUTTON, win::MAKELPARAM(50 + 100, 50));
  win::SendMessage(host.GetHwnd(), win::WM_LBUTTONUP, 0, win::MAKELPARAM(150, 50));
  EXPECT_EQ(ed->GetOffset(), CPoint(50, 0));
  std::string png = Base64Decode(ed->ExportPngBase64());
  auto image = gfx::DecodeImage(std::span(reinterpret_cast<const uint8_t*>(png.data()), png.size()));
  ASSERT_TRUE(image);
  const gfx::Surface& out = image->frames[0].pixels;
  EXPECT_EQ(out.Width(), 100);
  EXPECT_EQ(out.Height(), 100);
  EXPECT_EQ(out.GetPixelA(10, 50) >> 24, 0u) << "left of the picture: transparent";
  EXPECT_EQ(out.GetPixel(80, 50), RGB(0, 200, 0));

  ed->SetImage(nullptr);
  EXPECT_EQ(ed->ExportPngBase64(), "");
}

}  // namespace
