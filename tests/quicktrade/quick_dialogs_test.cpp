// The small windows of quick trade: the close notices' pager, the close-position dialog and the
// demo account's introduction, each on the kit alone.
#include <gtest/gtest.h>

#include "platform/kit/TestDriver.h"
#include "quicktrade/XClosePositionDlg.h"
#include "quicktrade/XClosePositionPush.h"
#include "quicktrade/XDemoAcctDlg.h"
#include "tests/quicktrade/QuickTradeEnv.h"

namespace quicktest {
namespace {

// Drives the small windows with clicks, outside the full quick-trade page, and reads back what a
// trader would see. The pager test hands over three numbered notices, pages to both sides and
// closes them until none is left, so each expectation depends on the clicks before it. The dialog
// test runs each dialog modally and compares the value its loop returns with the button clicked.
class QuickDialogs : public ::testing::Test {
 protected:
  void SetUp() override { UseTheme("white"); }
  // Every value is derived from n but formatted differently, so a value landing in the wrong label
  // shows up: 1 gives $10, -$1, 1.08501 and $0.01.
  static Json::Value Notice(int n) {
    Json::Value v;
    v["title"] = "EURUSD closed " + std::to_string(n);
    v["amount"] = "$" + std::to_string(10 * n);
    v["loss"] = "-$" + std::to_string(n);
    v["closing_price"] = "1.0850" + std::to_string(n);
    v["handling_fee"] = "$0.0" + std::to_string(n);
    return v;
  }
  static std::wstring Text(kit::SHostWnd& w, const char* name) { return w.FindChildByName(name)->GetWindowText(); }
  kit::TestDriver driver_;
};

TEST_F(QuickDialogs, TheCloseNoticesPageAndEachValueShowsInItsOwnLabel) {
  auto* push = new XClosePositionPush();  // it deletes itself with its window
  ASSERT_NE(driver_.Open(*push), nullptr);
  push->SetNotices({Notice(1), Notice(2), Notice(3)});
  kit::SWindow* prev = push->FindChildByName("btn_prev");
  kit::SWindow* next = push->FindChildByName("btn_next");
  EXPECT_EQ(Text(*push, "lb_count"), L"1/3");
  EXPECT_TRUE(prev->IsDisabled());
  EXPECT_FALSE(next->IsDisabled());
  EXPECT_EQ(Text(*push, "amount"), L"$10");
  EXPECT_EQ(Text(*push, "loss"), L"-$1");
  EXPECT_EQ(Text(*push, "closing_price"), L"1.08501");
  EXPECT_EQ(Text(*push, "handling_fee"), L"$0.01");
  driver_.Click(next);
  driver_.Click(next);
  EXPECT_EQ(Text(*push, "lb_count"), L"3/3");
  EXPECT_TRUE(next->IsDisabled());
  // Called directly because the disabled button can't show that paging past the last notice stays
  // put.
  push->ShowNext();
  EXPECT_EQ(Text(*push, "lb_count"), L"3/3");
  driver_.Click(prev);
  EXPECT_EQ(Text(*push, "lb_title"), L"EURUSD closed 2");
  driver_.Click(push->FindChildByID(2));  // closes the notice on show
  // Notice 2 of 3 was closed, so 1 and 3 remain and the following one moves into its place.
  EXPECT_EQ(Text(*push, "lb_count"), L"2/2");
  EXPECT_EQ(Text(*push, "lb_title"), L"EURUSD closed 3");
  driver_.Click(push->FindChildByID(2));
  driver_.Click(push->FindChildByID(2));
  EXPECT_EQ(push->Count(), 0u);
  EXPECT_FALSE(win::IsWindowVisible(push->GetHwnd())) << "the last one closed hides the window";
  // The emptied window is only hidden; destroying it also frees push, which must not be used
  // afterwards.
  push->DestroyWindow();
}

TEST_F(QuickDialogs, TheDialogsEndWithTheirButtonsResults) {
  struct Case {
    const char* name;
    // A factory, so each case runs a fresh dialog.
    std::function<std::unique_ptr<XDlg>()> make;
    int button;
    int result;
  };
  const Case cases[] = {
      {"the close dialog's close button", [] { return std::make_unique<XClosePositionDlg>(); }, 2, win::IDCLOSE},
      {"the close dialog's OK", [] { return std::make_unique<XClosePositionDlg>(); }, 1, win::IDOK},
      {"the introduction's try", [] { return std::make_unique<XDemoAcctDlg>(); }, 1, win::IDOK},
      {"the introduction's not now", [] { return std::make_unique<XDemoAcctDlg>(); }, 2, win::IDCANCEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<XDlg> dlg = c.make();
    // Queued before DoModal, which doesn't return until the dialog ends; the click has to run
    // inside its loop.
    driver_.RunLater([&] {
      kit::SWindow* button = dlg->FindChildByID(c.button);
      ASSERT_NE(button, nullptr);
      driver_.Click(button);
    });
    EXPECT_EQ(dlg->DoModal(nullptr), c.result);
  }
}

}  // namespace
}  // namespace quicktest
