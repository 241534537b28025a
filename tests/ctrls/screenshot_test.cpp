/*
 * Draws message boxes, tips, a guide bubble and a page of controls in the black and the white
 * theme and compares each picture with a stored reference. Each test builds its window and passes
 * it to ExpectLooksLikeReference under a name made of family and theme. Modal boxes are captured
 * from inside their own loop and then closed there. The dense display test also compares the drawn
 * icon with the theme's picture file, pixel by pixel.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "CtrlsTestEnv.h"
#include "base/AppServices.h"
#include "ctrls/STipCtrl2.h"
#include "ctrls/XGuildWnd.h"
#include "ctrls/XMsgBox.h"
#include "ctrls/XTipsWnd.h"
#include "platform/gfx/Image.h"
#include "platform/kit/TestDriver.h"
#include "platform/kit/RenderGfx.h"
#include "platform/win/Window.h"
#include "platform/win/WindowBackend.h"

using namespace kit;

namespace {

// Each visible family drawn in both themes must match its stored picture within a small
// tolerance (font rasterisation differs slightly between machines). KIT_UPDATE_SCREENSHOTS=1
// rewrites the references.
void ExpectLooksLikeReference(SHostWnd& host, const std::string& name) {
  // Both paths end in the same file name: the new picture goes to the output folder, and the
  // reference is read from the data folder.
  const std::string actual = ctrls_test::OutDir() + "/" + name + ".png";
  const std::string reference = ctrls_test::DataDir() + "/" + name + ".png";
  // A failed ASSERT leaves only this helper. The caller carries on, so a modal box still reaches
  // its EndDialog.
  ASSERT_TRUE(TestDriver::SavePng(host, actual));
  // The new picture replaces the reference before the comparison, which then reads two copies of
  // one file and matches.
  if (std::getenv("KIT_UPDATE_SCREENSHOTS")) {
    std::filesystem::create_directories(ctrls_test::DataDir());
    std::filesystem::copy_file(actual, reference, std::filesystem::copy_options::overwrite_existing);
  }
  auto want = gfx::LoadImageFile(reference);
  auto got = gfx::LoadImageFile(actual);
  ASSERT_TRUE(want) << "missing " << reference;
  ASSERT_TRUE(got);
  std::string why;
  // Compares the first frame of each file; the reason for a mismatch comes back in why and goes
  // into the failure text.
  EXPECT_TRUE(gfx::ImagesMatch(want->frames[0].pixels, got->frames[0].pixels, 48, 200, &why)) << name << ": " << why;
}

// The parameter is the theme's name. It selects the theme in SetUp and becomes part of each
// picture's name, so the themes have separate references.
class ScreenshotTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { ctrls_test::FreshApp(GetParam()); }
  // For the family "msgbox" and the theme "black" this gives "msgbox_black".
  std::string Name(const char* family) { return std::string(family) + "_" + GetParam(); }
  TestDriver driver;
};

TEST_P(ScreenshotTest, MessageBox) {
  XMsgBox box(L"Dravik", L"Close position", L"Close 1.00 lot of XAUUSD at the market price? The order cannot be undone.",
              "skin_icon_warn", XMsgBox::kYesNo);
  // In a yes-no box the second text goes to Yes, so "Close" stands there, while the empty first
  // text leaves No as the layout has it.
  box.SetButtonText(L"", L"Close");
  driver.RunLater([&] {
    ExpectLooksLikeReference(box, Name("msgbox"));
    box.EndDialog(win::IDNO);
  });
  box.DoModal();
}

// On a display of twice the density the box keeps its size in units and is drawn with twice
// the pixels: its icon is the theme's picture made for 200 %, pixel for pixel, not the 100 %
// one stretched.
TEST_P(ScreenshotTest, MessageBoxOnADenseDisplay) {
  // The display scale can be set only through the headless backend, so the test stops here if
  // another one is in use.
  auto headless = std::dynamic_pointer_cast<win::HeadlessBackend>(win::GetWindowBackend());
  ASSERT_NE(headless, nullptr);
  // Set before the box is created, so that its back buffer is made for the dense display from the
  // start.
  headless->SetDisplayScale(200);
  XMsgBox box(L"Dravik", L"Close position", L"Close 1.00 lot of XAUUSD at the market price? The order cannot be undone.",
              "skin_icon_warn", XMsgBox::kYesNo);
  box.SetButtonText(L"", L"Close");
  driver.RunLater([&] {
    ExpectLooksLikeReference(box, Name("msgbox_200"));
    const gfx::Surface& pixels = box.GetBackBuffer()->Surface();
    // GetSize() counts units and the surface counts pixels: a box 400 units wide must have 800
    // pixels across.
    EXPECT_EQ(pixels.Width(), 2 * box.GetBackBuffer()->GetSize().cx);
    const CRect icon = box.FindChildByName("msgicon")->GetWindowRect();
    auto art = gfx::LoadImageFile(ctrls_test::ThemeRoot() + "/" + GetParam() + "/image/icon_warn@2x.png");
    // Covers both a file that does not load and one of the wrong width, for which the comparison
    // below would be meaningless. The box is closed before the return because DoModal is still
    // waiting for it.
    if (!art || art->frames[0].pixels.Width() != 2 * icon.Width()) {
      ADD_FAILURE() << "the theme has no icon picture for 200 % of the icon's size";
      box.EndDialog(win::IDNO);
      return;
    }
    const gfx::Surface& want = art->frames[0].pixels;
    // The picture over the box's background, as the box composes it.
    const COLORREF bg = pixels.GetPixel(2 * icon.left - 1, 2 * icon.top);
    // Counts colour channels, not pixels, so one wrong pixel can add 3. The background is a single
    // sample, taken one pixel left of the icon's top corner, which assumes an even colour behind
    // the icon.
    int off = 0;
    for (int y = 0; y < want.Height(); ++y)
      for (int x = 0; x < want.Width(); ++x) {
        const uint32_t p = want.Bits()[y * want.Width() + x];  // premultiplied
        const int a = p >> 24;
        const COLORREF got = pixels.GetPixel(2 * icon.left + x, 2 * icon.top + y);
        const int back[3] = {int(GetRValue(bg)), int(GetGValue(bg)), int(GetBValue(bg))};
        // The picture's channels are already multiplied by alpha, so they are added as they are
        // and only the background is weighted. With alpha 128, a picture channel of 100 and a
        // background of 40 the result is 100 + 40 * 127 / 255 = 119.
        const int expect[3] = {int(p >> 16 & 0xFF) + back[0] * (255 - a) / 255,
                               int(p >> 8 & 0xFF) + back[1] * (255 - a) / 255, int(p & 0xFF) + back[2] * (255 - a) / 255};
        const int have[3] = {int(GetRValue(got)), int(GetGValue(got)), int(GetBValue(got))};
        // A channel may differ by up to 2, because blending in whole numbers can round in more
        // than one way.
        for (int c = 0; c < 3; ++c)
          if (std::abs(expect[c] - have[c]) > 2) ++off;
      }
    EXPECT_EQ(off, 0) << "the icon is not the theme's picture for 200 %";
    box.EndDialog(win::IDNO);
  });
  box.DoModal();
  // The backend outlives this test, so the scale goes back to 100 for the tests that follow.
  headless->SetDisplayScale(100);
}

TEST_P(ScreenshotTest, TipsAndToast) {
  win::HWND main = win::CreateWindowEx(0, "TestMain", "", win::WS_POPUP, 100, 100, 900, 600, nullptr,
                                       [](win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) {
                                         return win::DefWindowProc(h, m, w, l);
                                       });
  // ShowTipsWnd is given no window, so the main window is registered before the call; ShowToast
  // takes it as an argument.
  AppServices::SetMainHwnd(main);
  ShowTipsWnd("skin_icon_success", L"Order filled", L"Bought 0.10 lot XAUUSD at 2031.45", L"$5.00");
  ExpectLooksLikeReference(*XTipsWnd::Current(), Name("tips"));
  CreateToast();
  ShowToast(main, L"Added to favourites");
  ExpectLooksLikeReference(*GetToast(), Name("toast"));
  DestroyToast();
  // Moves the driver's time on by 2100 ms, so timers due by then run while the main window still
  // exists.
  driver.Advance(std::chrono::milliseconds(2100));
  AppServices::SetMainHwnd(nullptr);
  win::DestroyWindow(main);
}

// One page holds many control families, so a change here alters the reference pictures of both
// themes. The three text2 elements share the same colour attributes and differ only in the sign of
// their text. The splitbar finds its neighbours by name, so "top" and "bottom" must match
// prev_window and next_window.
constexpr const char* kGallery = R"(<SOUI size="420,250"><root colorBkgnd="@color/bg" layout="vbox" padding="16" interval="12">
  <window layout="hbox" height="20" interval="16">
    <text class="cls_muted" width="70">Change</text>
    <text2 name="up" width="70" crUp="@color/rise" crDown="@color/fall" crEq="@color/flat">+1.25%</text2>
    <text2 name="down" width="70" crUp="@color/rise" crDown="@color/fall" crEq="@color/flat">-0.48%</text2>
    <text2 name="flat" width="70" crUp="@color/rise" crDown="@color/fall" crEq="@color/flat">0.00%</text2>
  </window>
  <window layout="hbox" height="32" interval="8">
    <radiogroup layout="hbox" width="wrap" height="32" interval="8">
      <radio2 name="r1" width="90" height="32" skin="skn_card" checked="1"><text pos="0,0,-0,-0" align="center">Market</text></radio2>
      <radio2 name="r2" width="90" height="32" skin="skn_card"><text pos="0,0,-0,-0" align="center">Limit</text></radio2>
    </radiogroup>
    <check2 width="90" height="32" skin="skn_card" checked="1"/>
    <check name="chk" width="90" height="32" checked="1">Confirm</check>
  </window>
  <window layout="hbox" height="24" interval="12">
    <gifplayer skin="skn_loading_strip" width="24" height="24"/>
    <scrolltext class="cls_body" width="200" height="24">XAUUSD 2031.45  EURUSD 1.08421  USOIL 78.12  BTCUSD 43120.5</scrolltext>
  </window>
  <window layout="hbox" height="60" interval="12">
    <roundImg width="48" height="48" img="IMG:icon_info"/>
    <window layout="vbox" width="200" height="60">
      <window name="top" height="24" colorBkgnd="@color/panel"/>
      <splitbar height="4" colorBkgnd="@color/divider" prev_window="top" next_window="bottom" min_prev_width="10" min_next_width="10"/>
      <window name="bottom" height="24" colorBkgnd="@color/panel_alt"/>
    </window>
  </window>
</root></SOUI>)";

TEST_P(ScreenshotTest, ControlFamilies) {
  SHostWnd host(kGallery);
  driver.Open(host);
  // No time is advanced after opening, so the gifplayer and the scrolltext are caught at their
  // start.
  ExpectLooksLikeReference(host, Name("controls"));
}

TEST_P(ScreenshotTest, GuideBubbleAndToolTip) {
  XGuildWnd bubble;
  ASSERT_TRUE(bubble.Create(nullptr, win::WS_POPUP, 0, 0, 0, 0, 0));
  // This window is opened neither by the driver nor by DoModal, so the test sends WM_INITDIALOG
  // itself before showing it.
  win::SendMessage(bubble.GetHwnd(), win::WM_INITDIALOG, 0, 0);
  bubble.ShowAt(400, 300, 3, L"Tap the price to open a quick order.", L"Next", nullptr);
  ExpectLooksLikeReference(bubble, Name("guild"));

  SToolTipFactory factory;
  // The cast relies on this factory making an STipCtrl2. The tip goes back to the same factory to
  // be destroyed.
  auto* tip = static_cast<STipCtrl2*>(factory.CreateToolTip(nullptr));
  ASSERT_NE(tip, nullptr);
  // The doubled backslash hands the control a backslash and an n as two characters, not a newline.
  tip->UpdateTip(TIPID{1, 2}, CRect(0, 0, 10, 10), L"Spread\\nin points", 100);
  tip->ShowTip(true);
  ExpectLooksLikeReference(*tip, Name("tooltip"));
  factory.DestroyToolTip(tip);
}

// Runs each test above once per theme. A theme added here needs its own set of reference pictures.
INSTANTIATE_TEST_SUITE_P(Themes, ScreenshotTest, ::testing::Values("black", "white"));

}  // namespace
