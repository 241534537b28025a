// The avatar dialog: zoom limits, the file choice, and the upload of what the editor shows.
#include "account/XModifyPortraitDlg.h"

#include "AccountWindowEnv.h"
#include "account/AccountShell.h"
#include "ctrls/SImageEditor.h"
#include "base/AppMessages.h"
#include "platform/gfx/Image.h"
#include "platform/win/FileDialog.h"
#include "tests/support/ChangeFaults.h"

namespace accounttest {
namespace {

class AvatarDialogTest : public AccountWindowEnv {
 protected:
  void SetUp() override {
    AccountWindowEnv::SetUp();
    SignInAs("demo", "demo1234");
    ClearMessages();
    AccountShell::Get().showTips = [this](const std::string& icon, const std::wstring& title, const std::wstring&) {
      tips_.push_back(icon + "|" + kit::WToUtf8(title));
    };
  }
  void TearDown() override {
    AccountShell::Get().showTips = nullptr;
    win::SetFileDialogHandler(nullptr);
    AccountWindowEnv::TearDown();
  }
  // Every call answered with the HTTP status; the upload's answer comes after the look at the
  // button. The dialog stays with Save usable and shows the tips; an upload in doubt (the server
  // may have taken it) leaves Save off until it can no longer land, and warns again then.
  void ExpectFailedUpload(int status, const std::string& tips, bool inDoubt) {
    broker::Misbehaviour failing = HttpStatus(status);
    failing.replyDelayMs = 300;
    failing.delayPath = "/api/user/info/update/avatar";
    XModifyPortraitDlg dlg("");
    EXPECT_EQ(RunModal(dlg, {Do([&] { broker_->SetMisbehaviour(failing); }), Click(dlg, "bt_save"),
                             Do([&] { EXPECT_FALSE(Enabled(dlg, "bt_save")) << "one upload at a time"; }),
                             Until([&] { return !tips_.empty(); }), Do([&] {
                               EXPECT_EQ(tips_, std::vector<std::string>{tips});
                               EXPECT_EQ(Enabled(dlg, "bt_save"), !inDoubt) << "the user may try again";
                               if (!inDoubt) return;
                               PastLateArrival();
                               win::PumpPendingMessages();  // the script's turns come before timers
                             }),
                             Until([&] { return tips_.size() == (inDoubt ? 2u : 1u); }), Do([&] {
                               if (inDoubt) {
                                 EXPECT_EQ(tips_[1], tips);
                               }
                               EXPECT_TRUE(Enabled(dlg, "bt_save")) << "the user may try again";
                               dlg.EndDialog(8);
                             })}),
              8);
  }
  SImageEditor* Editor(XModifyPortraitDlg& dlg) { return dlg.FindChildByName2<SImageEditor>("img_portrait"); }
  static bool HasPicture(SImageEditor* editor) { return editor && editor->GetShownSize().cx > 0; }
  std::vector<std::string> tips_;
};

TEST_F(AvatarDialogTest, ZoomStopsAtItsLimits) {
  XModifyPortraitDlg dlg("");
  std::vector<Step> steps = {Do([&] {
    ASSERT_NE(Editor(dlg), nullptr);
    EXPECT_TRUE(HasPicture(Editor(dlg))) << "the default picture without an avatar";
    EXPECT_TRUE(Enabled(dlg, "zoom_in"));
    EXPECT_TRUE(Enabled(dlg, "zoom_out")) << "opening does not touch the buttons";
  })};
  for (int i = 0; i < 21; ++i) steps.push_back(Click(dlg, "zoom_in"));
  steps.push_back(Do([&] {
    EXPECT_NEAR(Editor(dlg)->GetZoom(), 3.0, 1e-5);
    EXPECT_FALSE(Enabled(dlg, "zoom_in"));
  }));
  steps.push_back(Click(dlg, "zoom_out"));
  steps.push_back(Do([&] {
    EXPECT_NEAR(Editor(dlg)->GetZoom(), 2.9, 1e-5);
    EXPECT_TRUE(Enabled(dlg, "zoom_in"));
    gfx::Surface square(64, 64, gfx::PixelFormat::Argb32);
    Editor(dlg)->SetImage(&square);  // back to 1.0
  }));
  steps.push_back(Click(dlg, "zoom_out"));
  steps.push_back(Do([&] {
    EXPECT_NEAR(Editor(dlg)->GetZoom(), 1.0, 1e-5) << "never below 1";
    EXPECT_FALSE(Enabled(dlg, "zoom_out"));
    dlg.EndDialog(8);
  }));
  EXPECT_EQ(RunModal(dlg, steps), 8);
}

TEST_F(AvatarDialogTest, UploadsThePictureAsShown) {
  // A 100 x 50 picture: fitted to the 200 x 200 view it is 400 x 200, centred.
  gfx::Surface wide(100, 50, gfx::PixelFormat::Argb32);
  wide.Fill(win::RGB(200, 30, 30));
  std::string file = folder_.string() + "/wide.png";
  ASSERT_TRUE(gfx::SavePng(wide, file));
  int asked = 0;
  win::SetFileDialogHandler([&](const win::OPENFILENAME& request, std::string* path) {
    ++asked;
    EXPECT_EQ(request.filter, "(*.bmp;*.png;*.jpg)|*.bmp;*.png;*.jpg| All Files (*.*) |*.*||");
    if (asked == 1) return false;  // cancelled
    *path = file;
    return true;
  });
  XModifyPortraitDlg dlg("");
  EXPECT_EQ(RunModal(dlg, {Click(dlg, "bt_select"),
                           Do([&] { EXPECT_TRUE(HasPicture(Editor(dlg))) << "a cancel changes nothing"; }),
                           Click(dlg, "bt_select"), Do([&] {
                             EXPECT_EQ(Editor(dlg)->GetShownSize(), kit::CSize(400, 200));
                             EXPECT_EQ(Editor(dlg)->GetOffset(), kit::CPoint(-100, 0)) << "centred";
                           }),
                           Click(dlg, "bt_save")}),
            1);
  broker::BrokerAccount demo;
  ASSERT_TRUE(broker_->FindAccount("demo", &demo));
  auto image = gfx::DecodeImage(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(demo.avatarPng.data()),
                                                         demo.avatarPng.size()));
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->Width(), 200);
  EXPECT_EQ(image->Height(), 200);
  EXPECT_EQ(image->frames[0].pixels.GetPixel(100, 100), win::RGB(200, 30, 30));
  win::PumpPendingMessages();
  EXPECT_EQ(Broadcast(), (std::vector<std::pair<win::UINT, win::WPARAM>>{{WM_USER_INFO_CHANGED, 0}}));
}

// Refused, the upload failed; a server error may have stored it, and the account read again
// (failing too) cannot tell: the trader is warned, not told it failed.
TEST_F(AvatarDialogTest, AFailedUploadShowsTheTipsAndKeepsTheDialog) { ExpectFailedUpload(400, "skin_icon_failed|3_94", false); }

TEST_F(AvatarDialogTest, AnUploadInDoubtWarnsAndKeepsTheDialog) { ExpectFailedUpload(500, "skin_icon_warn|3_94", true); }

}  // namespace
}  // namespace accounttest
