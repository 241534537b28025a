// The offers the main window runs: the recharge offer with its countdown, the novice voucher and
// gift dialogs.
#include "MessageTestEnv.h"
#include "base/AppMessages.h"
#include "base/StrCoding.h"
#include "base/UserDataMgr.h"
#include "ctrls/XTipsWnd.h"
#include "message/XNoviceDlgs.h"
#include "message/XRechargePopDlg.h"
#include "platform/kit/RenderGfx.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/controls/SListView.h"
#include "ctrls/PopupUi.h"

namespace messagetest {
namespace {

// Builds the package handed to SetPackage in the recharge tests. The amount is a string, as it is
// in Gift() below.
Json::Value Package() {
  Json::Value p;
  p["rechargeAmount"] = "100";
  p["currency"] = "USD";
  p["packageId"] = "PKG-OFFER-1";
  return p;
}

// Passes the user data manager a config holding nothing but aboutYouStatus. In these tests 1
// stands for a complete profile and 0 for an incomplete one, and it is set before the dialog is
// built.
void SetAboutYou(int status) {
  Json::Value config(Json::objectValue);
  config["aboutYouStatus"] = status;
  CUserDataMgr::GetInstance().SetRechargeConfig(config);
}

// ---- recharge offer -----------------------------------------------------------------------------

using RechargeTest = MessageEnv;

// Drives a 2500 ms countdown in steps of one second until the dialog ends by itself. No step
// clicks a button, so the result of 1 comes from the clock alone.
TEST_F(RechargeTest, TheCountdownRunsOutOnTheClockAndAsksForANewOffer) {
  XRechargePopDlg dlg(L"3_120", L"3_120", L"pop_bonus_rate");
  dlg.SetTexts(L"Deposit $100", L"+", L"Bonus $20");
  dlg.SetCountdown(L"Deposit and get $120", 2500);
  dlg.SetPackage(Package());
  std::vector<std::wstring> clock;
  // Makes one script step: move the clock on a second, handle the messages that follow, then
  // record the text shown. Reading before the pump could record the previous second. The step runs
  // after tick() has returned, which is fine because dlg and clock belong to the test body.
  auto tick = [&] {
    return Do([&] {
      driver_->Advance(std::chrono::milliseconds(1000));
      win::PumpPendingMessages();
      clock.push_back(Shown(dlg, "wnd_clock"));
    });
  };
  win::INT_PTR result = RunModal(dlg, {Do([&] { EXPECT_EQ(Text(dlg, "lb_text3"), L"Bonus $20"); }), tick(), tick(),
                                       tick(), tick(), Do([&] { EXPECT_FALSE(Enabled(dlg, "btn_ok")); }),
                                       Do([&] {
                                         // A fifth second, after the button is already disabled,
                                         // is what ends the dialog.
                                         driver_->Advance(std::chrono::milliseconds(1000));
                                         win::PumpPendingMessages();
                                       })});
  // The 2500 ms shrink to 1500, shown as 00:00:01, then to 500, shown as 00:00:00. The third
  // second passes the end but still reads zero, and the fourth brings the 7_28 text.
  EXPECT_EQ(clock, (std::vector<std::wstring>{L"00:00:01", L"00:00:00", L"00:00:00", popup_ui::Tr(L"7_28")}));
  EXPECT_EQ(result, 1);
  EXPECT_EQ(Posted(), (Msgs{{WM_CHECK_RECHARGE_POPUP, 0}})) << "the main window asks for an offer again";
}

TEST_F(RechargeTest, NoRemainingTimeMeansNoCountdown) {
  XRechargePopDlg dlg(L"3_120", L"3_120", L"pop_bonus_rate");
  dlg.SetCountdown(L"go", 0);
  RunModal(dlg, {Do([&] {
                   // Compared with its own earlier text rather than a literal, so the layout may
                   // change its default without breaking the test.
                   const std::wstring before = Text(dlg, "wnd_clock");
                   driver_->Advance(std::chrono::milliseconds(3000));
                   win::PumpPendingMessages();
                   EXPECT_EQ(Text(dlg, "wnd_clock"), before) << "the layout's clock stays";
                   EXPECT_TRUE(Enabled(dlg, "btn_ok"));
                 }),
                 ClickId(dlg, 2)});
}

TEST_F(RechargeTest, TakingTheOfferHandsThePackageOnOrAsksForTheProfileFirst) {
  // One run of the dialog: the profile status and server state going in, the modal result and the
  // exact posted messages coming out. A successful offer and an ended one both return 1, so only
  // the message list tells them apart.
  struct Case {
    const char* name;
    int aboutYou;
    bool gone;
    win::INT_PTR result;
    Msgs sent;
  };
  const Case cases[] = {
      {"profile complete: the payment dialog", 1, false, 1, {{WM_OPEN_PAY_DIALOG, 0}}},
      {"profile incomplete: the profile page, the offer stays open", 0, false, 8, {{WM_OPEN_PROFILE_DOCUMENT, 0}}},
      {"the offer has ended", 1, true, 1, {}},
  };
  CreateToast();
  for (const Case& c : cases) {
    SetAboutYou(c.aboutYou);
    // Written in every case, including false, so that no case inherits the server state of the one
    // before.
    Server([&](broker::BrokerState& s) { s.rechargeOffer.gone = c.gone; });
    ClearMessages();
    XRechargePopDlg dlg(L"3_120", L"3_120", L"pop_bonus_rate");
    // A minute is far more than the script needs, so the click decides the result and not the
    // countdown.
    dlg.SetCountdown(L"go", 60000);
    dlg.SetPackage(Package());
    std::vector<Step> script{Click(dlg, "btn_ok")};
    // The comma keeps both steps under the if. Closing waits until a message is posted and the
    // button is enabled again; closing sooner could end the dialog before the profile request
    // shows up.
    if (c.result == 8)  // the offer stays open: the trader closes it
      script.push_back(Until([&] { return Enabled(dlg, "btn_ok") && !Posted().empty(); })), script.push_back(ClickId(dlg, 2));
    EXPECT_EQ(RunModal(dlg, script), c.result) << c.name;
    driver_->PumpUntilIdle();
    EXPECT_EQ(Posted(), c.sent) << c.name;
  }
  DestroyToast();
}

// ---- novice dialogs -----------------------------------------------------------------------------

RegVoucherModel Voucher(int status, int type = 0) {
  // The status is part of the id, so Voucher(4) becomes TV-4 and vouchers of different status get
  // different ids.
  RegVoucherModel v;
  v.voucherId = u"TV-" + Utf8ToUtf16(std::to_string(status));
  v.amount = u"100";
  v.remark = u"Trial order on us";
  v.title = u"Gold trial";
  v.endTimeText = u"31/12 23:59";
  v.status = status;
  v.voucherType = type;
  // Only status 1 carries the new mark, which is why the test looks for img_new in the first slot.
  v.isNewIcon = status == 1;
  return v;
}

RechargePackage Gift(const char* title, const char* link) {
  RechargePackage p;
  p.title = Utf8ToUtf16(title);
  p.amount = u"20";
  p.remark = u"Deposit $100, trade with $20 more";
  p.link = link;
  p.rechargeAmount = "100";
  p.currency = "USD";
  p.packageId = "PKG-1";
  p.rechargeSource = "7";
  return p;
}

using NoviceTest = MessageEnv;

TEST_F(NoviceTest, TheVoucherDialogFillsASlotPerVoucherAndItsButtonsSayWhatTheyDo) {
  // Three vouchers with different statuses, the last also of type 3, so each slot shows another
  // variant and the fourth slot has to stay hidden.
  CUserDataMgr::GetInstance().SetTrialVoucherList({Voucher(1), Voucher(4), Voucher(5, 3)});
  XNoviceQuanDlg dlg;
  win::INT_PTR result = RunModal(dlg, {Do([&] {
                                         EXPECT_TRUE(Visible(dlg, "trail_item_3"));
                                         EXPECT_FALSE(Visible(dlg, "trail_item_4"));
                                         // The slots repeat the same child names, so each control
                                         // is looked up inside its own slot.
                                         kit::SWindow* first = dlg.FindChildByName("trail_item_1");
                                         kit::SWindow* second = dlg.FindChildByName("trail_item_2");
                                         kit::SWindow* third = dlg.FindChildByName("trail_item_3");
                                         EXPECT_EQ(first->FindChildByName("bt_use")->GetWindowText(true), L"7_4");
                                         EXPECT_FALSE(first->FindChildByName("bt_use")->IsDisabled());
                                         EXPECT_TRUE(first->FindChildByName("img_new")->IsVisible());
                                         EXPECT_EQ(second->FindChildByName("bt_use")->GetWindowText(true), L"7_6");
                                         EXPECT_FALSE(second->FindChildByName("bt_use")->IsDisabled());
                                         EXPECT_EQ(third->FindChildByName("lb_title")->GetWindowText(), L"Gold trial")
                                             << "a voucher of type 3 shows its title";
                                         EXPECT_EQ(third->FindChildByName("lb_amt")->GetWindowText(), L"+$100");
                                       }),
                                       Click(dlg, "bt_use")});
  driver_->PumpUntilIdle();
  EXPECT_EQ(result, 8);
  EXPECT_EQ(Broadcast(), (Msgs{{WM_USE_TRIAL_VOUCHER, 701}})) << "the first voucher starts the trial order";
  EXPECT_TRUE(Posted().empty());

  // The voucher list is still set; this time the dialog is closed without using a voucher, and
  // that posts the gift change which the run above must not post.
  ClearMessages();
  XNoviceQuanDlg closing;
  RunModal(closing, {ClickId(closing, 2)});
  driver_->PumpUntilIdle();
  EXPECT_EQ(Posted(), (Msgs{{WM_NOVICE_GIFT_CHANGED, 0}}));
}

TEST_F(NoviceTest, TheGiftDialogOpensTheFirstPackagesPageAndPaysOnlyAPackageThatIsThere) {
  CUserDataMgr::GetInstance().SetRechargePackageList({Gift("Welcome gift", "zerkit://mywallet"), Gift("Second", "")});
  // With a complete profile, a missing WM_OPEN_PAY_DIALOG below cannot be put down to the profile
  // page being asked for first.
  SetAboutYou(1);
  XNoviceGiftDlg dlg;
  RunModal(dlg, {Do([&] {
                   EXPECT_TRUE(Visible(dlg, "trail_item_2"));
                   EXPECT_FALSE(Visible(dlg, "trail_item_3"));
                   EXPECT_EQ(dlg.FindChildByName("trail_item_1")->FindChildByName("lb_amt")->GetWindowText(), L"+$20");
                 }),
                 Do([&] { driver_->Click(dlg.FindChildByID(701)); })});
  driver_->PumpUntilIdle();
  EXPECT_EQ(links_, std::vector<std::string>{"mywallet"}) << "the in-app link without its scheme";
  EXPECT_EQ(Broadcast(), (Msgs{{WM_NOVICE_GIFT_CHANGED, 0}}));
  EXPECT_EQ(PostedCount(WM_NOVICE_GIFT_CHANGED), 1);

  ClearMessages();
  XNoviceGiftDlg third;
  // Rows are clicked by id, 701 for the first and 703 for the third, while the list still holds
  // only two packages.
  RunModal(third, {Do([&] { driver_->Click(third.FindChildByID(703)); })});
  driver_->PumpUntilIdle();
  EXPECT_FALSE(WasPosted(WM_OPEN_PAY_DIALOG)) << "there is no third package to pay";
  EXPECT_EQ(PostedCount(WM_NOVICE_GIFT_CHANGED), 1);
}

// A package's words wrap in its row: the stand-in's welcome gift was cut at "…get $20 to trade w"
// in every language, whatever the buttons beside it take.
TEST_F(NoviceTest, TheGiftsWordsShowWholeInEveryLanguage) {
  RechargePackage gift = Gift("Welcome gift", "");
  gift.remark = u"Deposit $100 and get $20 to trade with";
  // The same gift three times fills three rows, hence the three draws expected per language.
  CUserDataMgr::GetInstance().SetRechargePackageList({gift, gift, gift});
  const std::wstring words = L"Deposit $100 and get $20 to trade with";
  for (const char* language : {"en", "de", "es"}) {
    SCOPED_TRACE(language);
    kit::SApplication::Get().SetLanguage(language);
    std::vector<std::string> cut;
    int drawn = 0;
    // Sees the text as it is drawn and compares the size it needs with its box. Text with
    // DT_WORDBREAK is measured wrapped at the box width, other text as a single line. One pixel of
    // excess is tolerated: in a box 200 wide, 201 passes and 202 counts as cut.
    kit::SetTextDrawObserver([&](kit::IRenderTarget& target, const std::wstring& text, const kit::CRect& box,
                                 const kit::CRect&, uint32_t format, const kit::FontDesc& font) {
      if (text != words) return;
      ++drawn;
      const kit::CSize need = format & kit::DT_WORDBREAK ? target.MeasureTextWrapped(text, box.Width(), font)
                                                         : target.MeasureText(text, font);
      if (need.cx > box.Width() + 1 || need.cy > box.Height() + 1)
        cut.push_back(std::to_string(need.cx) + "x" + std::to_string(need.cy) + " in " + std::to_string(box.Width()) +
                      "x" + std::to_string(box.Height()));
    });
    XNoviceGiftDlg dlg;
    // Saving a picture makes the dialog draw itself and so feeds the observer; the image itself is
    // thrown away.
    RunModal(dlg, {Do([&] { kit::TestDriver::SavePng(dlg, "/dev/null"); }), ClickId(dlg, 2)});
    // The observer holds references to cut and drawn, which end with this pass of the loop, so it
    // has to be removed here.
    kit::SetTextDrawObserver(nullptr);
    EXPECT_EQ(drawn, 3) << "each package's words are drawn";
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(cut.empty()) << "the words are cut: " << cut.front();
  }
  // The language belongs to the application and not to the dialog, so it would otherwise stay
  // Spanish after this test.
  kit::SApplication::Get().SetLanguage("en");
}

}  // namespace
}  // namespace messagetest
