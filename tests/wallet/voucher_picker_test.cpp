// The voucher picker: which rows can be ticked, how ticks change the chosen set, and what comes
// back on confirmation.
#include "WalletTestEnv.h"
#include "wallet/CVoucherDlg.h"

namespace wallettest {
namespace {

// Clicks tick boxes in an open picker and compares the dialog result and the chosen set with what
// each case expects. Every action is a Step handed to RunModal, because that call holds the thread
// until the dialog ends; Tick therefore finds its box when the step runs, not when it is made. The
// set and the list are handed in before the dialog opens, and the set is read after it has closed.
VoucherModel Voucher(const char* id, const char16_t* amount, bool inUse) {
  VoucherModel v;
  v.voucherId = id;
  v.amount = amount;
  v.title = u"Voucher";
  v.inUse = inUse;
  return v;
}

class VoucherPickerTest : public WalletEnv {
 protected:
  kit::SWindow* Box(CVoucherDlg& dlg, int row) {
    kit::SItemPanel* panel = Row(dlg, "lv_yhq", row);
    return panel ? panel->FindChildByName("ck_sel") : nullptr;
  }
  Step Tick(CVoucherDlg& dlg, int row) {
    return Do([this, &dlg, row] { driver_->Click(Box(dlg, row)); });
  }
};

TEST_F(VoucherPickerTest, TicksChangeTheChosenSetOnlyForVouchersThatCanPay) {
  struct Case {
    const char* name;
    std::set<std::string> handedIn;
    std::vector<int> ticks;  // rows clicked, in order
    int button;              // 1 confirms, 2 cancels
    win::INT_PTR result;
    std::set<std::string> chosen;
  };
  // Rows 0 to 3 are A, B, C and C, and B cannot pay. Each click toggles an id at once: rows 2 and
  // 3 add C and then remove it, leaving nothing, and a cancelled dialog still holds A.
  const Case cases[] = {
      {"tick one", {}, {0}, 1, 1, {"A"}},
      {"tick then untick", {"B"}, {0, 0}, 1, 1, {"B"}},
      {"untick one handed in", {"A"}, {0}, 1, 1, {}},
      {"a voucher that cannot pay does not tick", {}, {1}, 1, 1, {}},
      {"an id matching no voucher comes back", {"GONE"}, {2}, 1, 1, {"GONE", "C"}},
      {"two vouchers of one id share the tick", {}, {2, 3}, 1, 1, {}},
      {"cancelled", {}, {0}, 2, 2, {"A"}},  // the caller does not read the set then
  };
  for (const Case& c : cases) {
    CVoucherDlg dlg("EURUSD");
    dlg.SetSelectedVouchers(c.handedIn);
    dlg.SetVoucherList({Voucher("A", u"5", true), Voucher("B", u"3", false), Voucher("C", u"2", true),
                        Voucher("C", u"2", true)});
    std::vector<Step> steps;
    for (int row : c.ticks) steps.push_back(Tick(dlg, row));
    steps.push_back(Do([&] {
      // Four vouchers fill rows 0 to 3, so row 4 is the trailing one.
      EXPECT_FALSE(Row(dlg, "lv_yhq", 4)->IsVisible()) << c.name << ": the trailing row stays hidden";
      EXPECT_TRUE(Row(dlg, "lv_yhq", 1)->IsDisabled()) << c.name;
    }));
    steps.push_back(Do([&] { driver_->Click(dlg.FindChildByID(c.button)); }));
    EXPECT_EQ(RunModal(dlg, steps), c.result) << c.name;
    EXPECT_EQ(dlg.GetSelectedVouchers(), c.chosen) << c.name;
  }
}

TEST_F(VoucherPickerTest, AnEmptyListConfirmsTheSetItWasGiven) {
  CVoucherDlg dlg("EURUSD");
  dlg.SetSelectedVouchers({"X"});
  dlg.SetVoucherList({});
  EXPECT_EQ(RunModal(dlg, {Do([&] {
                             // The one row is the trailing row, which an empty list has too.
                             EXPECT_EQ(Count(dlg, "lv_yhq"), 1);
                             EXPECT_TRUE(Visible(dlg, "lb_empty"));
                             driver_->Click(dlg.FindChildByID(1));
                           })}),
            1);
  EXPECT_EQ(dlg.GetSelectedVouchers(), (std::set<std::string>{"X"}));
}

}  // namespace
}  // namespace wallettest
