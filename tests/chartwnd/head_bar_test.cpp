// The head bar of each chart pane: the indicator choice offered per pane, the line values that
// follow the crosshair in their lines' colours, and the settings button's dialog.
#include "tests/chartwnd/ChartWndEnv.h"

#include "chartwnd/XChartHeadWnd.h"
#include "chartwnd/XIndParamDlg.h"
#include "platform/kit/controls/SComboBox.h"

namespace {

class HeadBar : public chartwndtest::ChartWndEnv {
 protected:
  static XChartHeadWnd* Head(chart::CChartEx* pane) { return dynamic_cast<XChartHeadWnd*>(pane->GetHead()); }
  static std::wstring Label(XChartHeadWnd* head, int n) {
    kit::SWindow* w = head->FindChildByName("lb_p_" + std::to_string(n));
    return w ? w->GetWindowText() : L"<none>";
  }
  void Key(chart::CBlockKLine* block, unsigned vk) {
    win::SendMessage(block->GetHwnd(), win::WM_KEYDOWN, vk, 0);
    block->UpdateNow();
  }
};

TEST_F(HeadBar, EachPaneOffersItsIndicators) {
  SChartWnd* wnd = OpenMainChart("XAUUSD");
  const auto& panes = wnd->GetBlock()->GetPanes();
  ASSERT_EQ(panes.size(), 2u);
  const std::vector<std::string> overlays = {"SMA", "EMA", "BOLL", "SAR", "BBI", "ENE"};
  std::vector<std::string> all = overlays;
  for (const char* name : {"MACD", "KDJ", "RSI", "ATR", "CCI", "BIAS", "WR"}) all.push_back(name);
  ASSERT_TRUE(Head(panes[0]) && Head(panes[1]));
  EXPECT_EQ(Head(panes[0])->GetEntries(), overlays) << "the price pane offers the overlays";
  EXPECT_EQ(Head(panes[1])->GetEntries(), all);
  EXPECT_EQ(Head(panes[0])->FindChildByName("cb_ind")->GetWindowText(), L"SMA") << "MA shows as SMA";
  EXPECT_EQ(Head(panes[1])->FindChildByName("cb_ind")->GetWindowText(), L"MACD");

  auto* combo = Head(panes[1])->FindChildByName2<kit::SComboBox>("cb_ind");
  ASSERT_TRUE(driver_->Select(combo, 8));
  EXPECT_EQ(panes[1]->GetIndicatorName(), L"RSI");
  ASSERT_TRUE(driver_->Select(combo, 0));
  EXPECT_EQ(panes[1]->GetIndicatorName(), L"MA") << "SMA stands for MA";
  ASSERT_TRUE(WaitCalculated(wnd->GetBlock()));
  EXPECT_EQ(Label(Head(panes[1]), 1).substr(0, 4), L"MA1=");
}

TEST_F(HeadBar, ValuesFollowTheCrosshair) {
  SChartWnd* wnd = OpenMainChart("XAUUSD");
  chart::CBlockKLine* block = wnd->GetBlock();
  chart::CChartEx* macd = block->GetPanes()[1];
  XChartHeadWnd* head = Head(macd);
  const int last = block->GetKLineContext()->GetBarCount() - 1;
  std::vector<std::wstring> expected;
  macd->GetLineLabels(expected, last);
  ASSERT_EQ(expected.size(), 3u);
  EXPECT_EQ(Label(head, 1), expected[0]) << "without a crosshair the newest bar";

  Key(block, win::VK_LEFT);  // the crosshair on the newest bar
  for (int step = 0; step < 20; ++step) Key(block, win::VK_LEFT);
  const int cross = block->GetKLineContext()->GetCrossIndex();
  ASSERT_EQ(cross, last - 20);
  expected.clear();
  macd->GetLineLabels(expected, cross);
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(Label(head, n), expected[static_cast<size_t>(n - 1)]) << "line " << n;
  EXPECT_EQ(Label(head, 4), L"") << "labels past the lines stay empty";
  EXPECT_NE(Label(head, 1).find(L"DIFF="), std::wstring::npos);
}

// A recalculation empties the pane until its answer is taken in, and a paint in between shows
// the head without values; an answer that draws every line as it stands must still bring them back.
TEST_F(HeadBar, ValuesComeBackWithAnAnswerThatRedrawsNoLine) {
  SChartWnd* wnd = OpenMainChart("XAUUSD");
  chart::CBlockKLine* block = wnd->GetBlock();
  chart::CChartEx* macd = block->GetPanes()[1];
  XChartHeadWnd* head = Head(macd);
  std::vector<std::wstring> expected;
  macd->GetLineLabels(expected, block->GetKLineContext()->GetBarCount() - 1);
  ASSERT_EQ(expected.size(), 3u);
  ASSERT_EQ(Label(head, 1), expected[0]);

  // The same parameters again, and the chart painted before the answer is taken in, as a busy
  // machine may do: the answer only ever lands on the next pass of the message loop.
  macd->Recalculate();
  block->UpdateNow();
  ASSERT_EQ(Label(head, 1), L"") << "painted while the pane waits for its answer";
  ASSERT_TRUE(WaitCalculated(block));
  std::vector<std::wstring> now;
  macd->GetLineLabels(now, block->GetKLineContext()->GetBarCount() - 1);
  ASSERT_EQ(now, expected) << "the same lines again";
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(Label(head, n), expected[static_cast<size_t>(n - 1)]) << "line " << n;
}

TEST_F(HeadBar, LabelsKeepTheirLinesStyle) {
  SChartWnd* wnd = OpenMainChart("XAUUSD");
  XChartHeadWnd* head = Head(wnd->GetBlock()->GetPanes()[1]);
  IndicatorSettingsModel settings;
  const struct {
    bool enable;
    uint32_t colour;
  } styles[] = {{true, 0x563412}, {false, 0x00FF00}, {true, 0x0000FF}};
  for (const auto& st : styles) {
    IndStyleModel m;
    m.enable = st.enable;
    m.colorValue = st.colour;
    settings.styles.push_back(m);
  }
  head->UpdateLineLabels(settings, {L"O_2_33=12.5\u2191", L"", L"plain text", L"K=3"});
  const struct {
    int n;
    std::wstring text;
    bool visible;
    std::string colour;
  } rows[] = {
      {1, L"Period=12.5\u2191", true, "#123456FF"},  // "O_" dropped, the id translated, red in the low byte
      {2, L"", false, "#00ff00FF"},                   // a line without a value keeps its place
      {3, L"plain text", true, "#ff0000FF"},          // the third line keeps the third style
      {4, L"K=3", true, ""},                          // past the styles: no colour of its own
  };
  for (const auto& r : rows) {
    kit::SWindow* label = head->FindChildByName("lb_p_" + std::to_string(r.n));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->GetWindowText(), r.text) << r.n;
    EXPECT_EQ(label->IsVisible(), r.visible) << r.n;
    if (!r.colour.empty()) {
      EXPECT_EQ(label->GetAttribute("colorText"), r.colour) << r.n;
    }
  }
  head->UpdateLineLabels(settings, {L"A=1"});
  EXPECT_EQ(Label(head, 2), L"") << "labels past the texts are emptied";
  EXPECT_EQ(Label(head, 4), L"");
}

// Every chart paint hands the bar its labels; with quotes flowing most are the ones it shows.
TEST_F(HeadBar, RepaintsOnlyWhenItsLabelsChange) {
  SChartWnd* wnd = OpenMainChart("XAUUSD");
  chart::CBlockKLine* block = wnd->GetBlock();
  XChartHeadWnd* head = Head(block->GetPanes()[1]);
  ASSERT_TRUE(WaitCalculated(block));
  driver_->PumpUntilIdle();
  const int painted = head->PaintCount();
  const int chartPainted = block->FullPaintCount();
  for (int i = 0; i < 3; ++i) {
    block->Invalidate();
    block->UpdateNow();
    driver_->PumpUntilIdle();
  }
  ASSERT_GT(block->FullPaintCount(), chartPainted);
  EXPECT_EQ(head->PaintCount(), painted) << "the chart repainted with the same values";

  IndicatorSettingsModel settings;
  head->UpdateLineLabels(settings, {L"A=1"});
  driver_->PumpUntilIdle();
  EXPECT_GT(head->PaintCount(), painted) << "a new value shows";
  EXPECT_EQ(Label(head, 1), L"A=1");
}

TEST_F(HeadBar, TheSettingsButtonOpensTheDialogAndOkShowsTheTips) {
  std::vector<std::wstring> tips;
  ChartWndShell::Get().tips = [&](const std::string&, const std::wstring& title) { tips.push_back(title); };
  SChartWnd* wnd = OpenMainChart("XAUUSD");
  XChartHeadWnd* head = Head(wnd->GetBlock()->GetPanes()[1]);
  for (const char* button : {"bt_cancel", "bt_ok"}) {
    bool seen = false;
    std::function<void()> press = [&] {
      XIndParamDlg* dlg = XIndParamDlg::GetRunning();
      if (!dlg) return driver_->RunWhenIdle(press);
      seen = dlg->GetOpened().name == "MACD";
      driver_->Click(std::string(button) == "bt_ok" ? dlg->FindChildByName("bt_ok") : dlg->FindChildByID(2));
    };
    driver_->RunWhenIdle(press);
    driver_->Click(head->FindChildByName("btn_setting"));
    driver_->PumpUntilIdle();
    EXPECT_TRUE(seen) << button;
    EXPECT_EQ(tips.size(), std::string(button) == "bt_ok" ? 1u : 0u) << button;
  }
  ASSERT_EQ(tips.size(), 1u);
  EXPECT_EQ(tips[0], L"9_ind_saved");
}

}  // namespace
