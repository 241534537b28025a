// The copy-trading page with its cards, the trader detail, the copied positions, the trader
// search and the reason dialog in both themes must match their stored pictures in
// tests/copytrade/ref within a small tolerance; KIT_UPDATE_SCREENSHOTS=1 rewrites the references.
#include "base/UserDataMgr.h"
#include "copytrade/CopyTradeMessages.h"
#include "copytrade/XCopyDetailDlg.h"
#include "copytrade/XCopyReasonDlg.h"
#include "platform/kit/controls/SEdit.h"
#include "platform/kit/controls/SMCListView.h"
#include "tests/copytrade/CopyTradeEnv.h"
#include "tests/support/ReferenceShot.h"

namespace {

class CopyScreenshots : public copytest::CopyTradeEnv, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    CopyTradeEnv::SetUp();
    kit::SApplication::Get().SetTheme(std::string(DRAVIK_SOURCE_DIR) + "/theme/" + GetParam());
  }
  void Shoot(kit::SHostWnd& host, const std::string& window) {
    driver_->PumpUntilIdle();
    testsupport::ExpectLooksLikeReference(host, "copytrade", window + "_" + GetParam() + ".png");
  }
};

TEST_P(CopyScreenshots, Windows) {
  // An order the trader published, so the newest card is the trader's own.
  ASSERT_NE(PublishOrder("EURUSD"), 0);
  // A copy of Kenji Hara's order, so the cards show the trader's own copies.
  broker_->WithState([](broker::Market&, broker::Book& book) {
    for (const broker::Spec& spec : book.Specs())
      if (spec.code == "GBPUSD") {
        book.Open(spec.id, broker::kBuy, 1, 0, 0, 9000000001LL);
        return;
      }
  });
  ReloadPositions();

  XDocumentaryWnd page;
  ASSERT_NE(page.Create(main_, win::WS_POPUP | win::WS_CLIPCHILDREN, 0, 0, 0, 1280, 700), nullptr);
  registered_.insert(page.GetHwnd());
  win::SendMessage(page.GetHwnd(), win::WM_INITDIALOG, 0, 0);
  win::ShowWindow(page.GetHwnd(), win::SW_SHOW);
  Settle();
  win::SendMessage(page.GetHwnd(), WM_FOLLOW_NOTIFY, 0, 0);
  driver_->PumpUntilIdle();
  const std::filesystem::path shots = std::filesystem::path(DRAVIK_BINARY_DIR) / "copytrade-shots";
  std::filesystem::create_directories(shots);
  // The page holds the list and the search box as windows of their own: looked at, not compared.
  kit::TestDriver::SavePngWithChildren(page, (shots / (std::string("follow-page_") + GetParam() + ".png")).string());
  XCopyTradeWnd* list = page.CopyList();
  ASSERT_NE(list, nullptr);
  Shoot(*list, "copy-list");

  int copied = -1;
  JsonRecord card;
  for (int i = 0; copied < 0 && list->Records().GetAt(static_cast<size_t>(i), card); ++i)
    if (card.GetInt64("orderId") == 9000000001LL) copied = i;
  ASSERT_GE(copied, 0);
  win::SendMessage(list->GetHwnd(), WM_COPY_SHOW_POSITIONS, 0, copied);
  driver_->PumpUntilIdle();
  Shoot(list->PositionsPopup(), "copied-positions");
  win::ShowWindow(list->PositionsPopup().GetHwnd(), win::SW_HIDE);

  XSearchInput* search = page.Search();
  ASSERT_NE(search, nullptr);
  driver_->Type(search->FindChildByName("et_search_code"), L"a");
  Settle();
  ASSERT_GT(search->Popup().Results().size(), 1u);
  // A list without a header still shows its one column.
  auto* rows = search->Popup().FindChildByName2<kit::SMCListView>("mclv_code");
  ASSERT_NE(rows, nullptr);
  ASSERT_NE(rows->GetItemPanel(0), nullptr);
  EXPECT_TRUE(rows->GetItemPanel(0)->FindChildByName("lb_code")->IsVisible());
  Shoot(search->Popup(), "trader-search");
  page.DestroyWindow();

  // German words are the longest on a card ("Verkaufen", "Eröffnung").
  ASSERT_TRUE(kit::SApplication::Get().SetLanguage("de-DE"));
  {
    XCopyTradeWnd german;
    ASSERT_NE(german.Create(main_, win::WS_POPUP | win::WS_CLIPCHILDREN, 0, 0, 0, 1000, 560), nullptr);
    win::SendMessage(german.GetHwnd(), win::WM_INITDIALOG, 0, 0);
    Settle();
    Shoot(german, "copy-list-de");
    german.DestroyWindow();
  }
  kit::SApplication::Get().SetLanguage("en-US");

  JsonRecord r;
  XCopyTradeWnd cards;
  ASSERT_NE(cards.Create(main_, win::WS_POPUP | win::WS_CLIPCHILDREN, 0, 0, 0, 1000, 560), nullptr);
  win::SendMessage(cards.GetHwnd(), win::WM_INITDIALOG, 0, 0);
  Settle();
  ASSERT_TRUE(cards.Records().GetAt(1, r));
  XCopyDetailDlg detail;
  XCopyDetailDlg::UpdateOpen(r);
  ASSERT_NE(driver_->Open(detail, main_), nullptr);
  Shoot(detail, "copy-detail");
  detail.DestroyWindow();
  cards.DestroyWindow();

  CUserDataMgr::GetInstance().SetMasterVoucher("$0.50");
  XCopyReasonDlg reason;
  reason.SetOrderInfo(9100000000001ULL, L"Order placed", L"EURUSD @ 1.08500", L"+$1.50");
  ASSERT_NE(driver_->Open(reason, main_), nullptr);
  driver_->Type(reason.FindChildByName("et_copy_reason"), L"Breakout above the range high");
  Shoot(reason, "copy-reason");
  reason.DestroyWindow();
  CUserDataMgr::GetInstance().SetMasterVoucher("");
}

INSTANTIATE_TEST_SUITE_P(Themes, CopyScreenshots, ::testing::Values("black", "white"));

}  // namespace
