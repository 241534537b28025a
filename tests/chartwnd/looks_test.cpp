// One picture per chart window in both themes, compared with the stored references: the small
// host, the parameter dialog, the colour dialog, the compare window, the statistics box, the product information
// dialog and the loading overlay.
#include "tests/chartwnd/ChartWndEnv.h"

#include "chartwnd/CKLineLoadingWnd.h"
#include "chartwnd/XChartCompareWnd.h"
#include "chartwnd/XChartWnd.h"
#include "chartwnd/XColorDlg.h"
#include "chartwnd/XF10Dlg.h"
#include "chartwnd/XIndParamDlg.h"
#include "chartwnd/XStatBoxDlg.h"

namespace {

class Looks : public chartwndtest::ChartWndEnv, public ::testing::WithParamInterface<const char*> {
 protected:
  // The theme is set after the base environment is up but before a test creates its window, so the
  // window is built with that theme.
  void SetUp() override {
    ChartWndEnv::SetUp();
    chartwndtest::UseTheme(GetParam());
  }
  // The theme is part of the file name, for example "small_chart_black.png", so each theme has a
  // reference of its own.
  std::string Name(const char* window) const { return std::string(window) + "_" + GetParam() + ".png"; }
};

TEST_P(Looks, SmallHost) {
  XChartWnd wnd;
  wnd.Create(host_, win::WS_CHILD | win::WS_VISIBLE, 0, 0, 0, 460, 320);
  // The window is created directly as a child, so the initialising message is sent by hand before
  // it gets an instrument.
  wnd.SendMessageToSelf(win::WM_INITDIALOG);
  wnd.UpdateWindowNow();
  wnd.SetGoods(Goods("XAUUSD"));
  wnd.Activate(1);
  // The picture includes indicator lines, so it must wait for their calculation.
  ASSERT_TRUE(WaitCalculated(wnd.GetBlock()));
  ExpectMatchesReference(wnd, Name("small_chart"));
}

TEST_P(Looks, ParameterDialog) {
  OpenMainChart("XAUUSD");
  XIndParamDlg dlg(static_cast<SChartWnd*>(chartWnd_.get())->GetBlock()->GetPanes()[1]);
  driver_->Open(dlg);
  dlg.UpdateWindowNow();
  ExpectMatchesReference(dlg, Name("ind_param"));
  // The same dialog gives two pictures, one for each page, so the first must be taken before this
  // click.
  driver_->Click(dlg.FindChildByName("v_params_2"));
  ExpectMatchesReference(dlg, Name("ind_param_lines"));
}

TEST_P(Looks, ColourDialog) {
  XColorDlg dlg(gfx::RGB(0xE0, 0x40, 0xFB));
  driver_->Open(dlg);
  dlg.UpdateWindowNow();
  // The dialog starts with a colour of its own; the click makes the picture show a picked swatch.
  driver_->Click(dlg.FindChildByID(XColorDlg::kFirstSwatch + 29));
  ExpectMatchesReference(dlg, Name("color_dlg"));
}

TEST_P(Looks, CompareWindow) {
  XChartCompareWnd* wnd = XChartCompareWnd::GetInstance();
  ASSERT_TRUE(wnd);
  wnd->ShowWindow(win::SW_SHOW);
  wnd->UpdateWindowNow();
  wnd->SetGoods(Goods("XAUUSD"), 1);
  wnd->SetGoods(Goods("EURUSD"), 2);
  // Both panels need a first bar before their charts can be waited for, and the labels are
  // refreshed only after that.
  ASSERT_TRUE(PumpUntil([&] { return wnd->GetBar(1).start && wnd->GetBar(2).start; }));
  for (int panel : {1, 2}) ASSERT_TRUE(WaitCalculated(wnd->GetBlock(panel)));
  wnd->UpdateAllLabels();
  ExpectMatchesReference(*wnd, Name("compare"));
  // The window is a shared instance and not a local of the test, so it is closed explicitly.
  wnd->OnClose();
}

TEST_P(Looks, StatisticsBox) {
  SChartWnd* chart = OpenMainChart("XAUUSD");
  chart::CBlockKLine* block = chart->GetBlock();
  const int last = block->GetKLineContext()->GetBarCount() - 1;
  // Marks the bars from last - 30 to last - 3, which is 28 bars with both ends counted, away from
  // the newest bar.
  ASSERT_TRUE(block->SetSelectEnd(last - 3));
  ASSERT_TRUE(block->SetSelectBegin(last - 30));
  block->ShowStatistics(0, 0);
  auto* box = dynamic_cast<XStatBoxDlg*>(block->GetStatBox());
  ASSERT_TRUE(box);
  ExpectMatchesReference(*box, Name("stat_box"));
}

TEST_P(Looks, ProductInformation) {
  SignIn();
  XF10Dlg dlg;
  ASSERT_TRUE(dlg.CreateHidden(main_));
  dlg.SetGoods(Goods("XAUUSD"));
  dlg.ShowWindow(win::SW_SHOW);
  // The company name and the parameter rows are filled separately, so a picture taken after only
  // one of them could be half empty.
  ASSERT_TRUE(PumpUntil([&] {
    return !dlg.FindChildByName("companyName")->GetWindowText().empty() &&
           !dlg.FindChildByName("params_wnd")->GetChild(0)->FindChildByName("lb_value")->GetWindowText().empty();
  }));
  ExpectMatchesReference(dlg, Name("f10"));
}

TEST_P(Looks, LoadingOverlay) {
  CKLineLoadingWnd overlay;
  // Created without WS_VISIBLE, so showing it is left to ShowReload.
  overlay.Create(host_, win::WS_CHILD, 0, 0, 0, 220, 90);
  overlay.ShowReload();
  ExpectMatchesReference(overlay, Name("loading_reload"));
}

// Runs each test above once per theme; the value becomes part of the reference's file name.
INSTANTIATE_TEST_SUITE_P(Themes, Looks, ::testing::Values("black", "white"));

}  // namespace
