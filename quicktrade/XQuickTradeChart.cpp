// The quick-trade window's mini chart: its period, zoom, display menu, maximise and restore, the
// labels and price block of the current instrument, and the quick positions it marks.
#include <tuple>

#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "base/UserDataMgr.h"
#include "chart/BlockKLine.h"
#include "chart/ChartEx.h"
#include "ctrls/SGuild.h"
#include "net/XNetClient.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/kit/controls/SMenu.h"
#include "platform/win/Window.h"
#include "quicktrade/QuickCodeAdapter.h"
#include "quicktrade/XQuickTradeWnd.h"
#include "quote/GoodsFieldId.h"
#include "quote/IGoods.h"
#include "trade/CQuickPositionDataMgr.h"
#include "ctrls/PopupUi.h"

namespace {

// Widens unit by unit, which keeps surrogate pairs whole where wchar_t has 16 bits, as on Windows.
std::string NarrowCode(const std::u16string& text) { return kit::WToUtf8(std::wstring(text.begin(), text.end())); }

// The period codes of "cb_period" as KLinePeriod indexes; any other text is one day.
int ToPeriodIndex(const std::wstring& code) {
  // The place in this array is the number handed to SetPeriod, so the order must not change: "M15"
  // gives 4 and "D1" gives 8, the same as the fallback below.
  static const wchar_t* const kCodes[] = {L"1S", L"5S", L"M1", L"M5", L"M15", L"M30", L"H1", L"H4", L"D1", L"W1", L"MN"};
  for (int i = 0; i < 11; ++i)
    if (code == kCodes[i]) return i;
  return 8;
}

// An empty colour leaves the label in the colour it had before.
void ShowColoured(kit::SWindow* label, const FormattedValue& value, const std::string& color) {
  if (!label) return;
  if (!color.empty()) label->SetAttribute("colorText", color);
  label->SetWindowText(kit::Utf8ToW(NarrowCode(value.text)));
}

}  // namespace

// Reads the period from the text of the chosen row, not from its position, so the rows of
// "cb_period" may be reordered without touching this method.
bool XQuickTradeWnd::OnPeriodChanged(kit::EventArgs* e) {
  auto* combo = dynamic_cast<kit::SComboBox*>(e->sender);
  if (!combo || combo->GetCurSel() < 0) return true;
  combo->RequestRelayout();
  chart::CBlockKLine* chart = GetChart();
  if (!chart) return true;
  const int period = ToPeriodIndex(combo->GetWindowText(true));
  chart->SetPeriod(period);
  // Reset for each period, so that leaving the one-second bars also drops the line type 3 set for
  // them below.
  chart->SetKLineType(0);
  if (chart->GetHwnd()) win::SetFocus(chart->GetHwnd());
  // Indexed by period: "M5" (3) holds nullptr and is not tracked, and periods above 4 lie outside
  // the table.
  static const char* const kEvents[] = {"18_3_2", "18_3_3", "18_3_4", nullptr, "18_3_5"};
  if (period == 0) chart->SetKLineType(3);  // one-second bars have a line of their own
  if (period >= 0 && period <= 4 && kEvents[period]) popup_ui::Track(kEvents[period]);
  return true;
}

void XQuickTradeWnd::OnZoom(bool in) {
  if (chart::CBlockKLine* chart = GetChart()) in ? chart->ZoomIn() : chart->ZoomOut();
}

void XQuickTradeWnd::ApplyDisplayOptions() {
  if (chart::CBlockKLine* chart = GetChart()) chart->SetDisplayOptions(options_);
}

// Works on a copy of options_ that is written back at the end, so a menu dismissed without a
// choice changes neither the options, the stored setting nor the chart.
void XQuickTradeWnd::OnShowMenu() {
  kit::SWindow* button = FindChildByName("bt_show");
  if (!button) return;
  kit::CRect rc = button->GetWindowRect();
  kit::CPoint at(rc.left, rc.bottom + 2);
  ClientToScreen(at);
  kit::SMenu menu;
  if (!menu.LoadMenu("SMenu:show_qc")) return;
  CUserDataMgr& store = CUserDataMgr::GetInstance();
  chart::ChartDisplayOptions o = options_;
  o.mainPaneFlag = o.showAlerts = o.mainHeadBar = 0;
  o.singlePane = o.popupFlag = 1;
  // The bar style comes from the stored setting, not from options_: empty reads as 0, anything
  // else as 2. The tick below goes to item 302 for 2 and to 301 otherwise.
  o.secondWord = store.GetUserValue("OHLC").empty() ? 0 : 2;
  menu.CheckMenuItem(o.secondWord == 2 ? 302 : 301, true);
  menu.CheckMenuItem(101, o.clickCrosshair != 0);
  menu.CheckMenuItem(102, o.showQuickTags != 0);
  menu.CheckMenuItem(103, o.showTakeProfitTags != 0);
  menu.CheckMenuItem(104, o.showStopLossTags != 0);
  // With TPM_RETURNCMD the chosen id is the return value, and 0 means that nothing was chosen.
  const int command = menu.TrackPopupMenu(kit::TPM_RETURNCMD, at.x, at.y, m_hWnd);
  if (command <= 0) return;
  struct Toggle {
    int id;
    uint8_t chart::ChartDisplayOptions::*flag;
    const char* on;
    const char* off;
  };
  static const Toggle kToggles[] = {{101, &chart::ChartDisplayOptions::clickCrosshair, "18_4_1", "18_4_2"},
                                    {102, &chart::ChartDisplayOptions::showQuickTags, "18_4_3", "18_4_4"},
                                    {103, &chart::ChartDisplayOptions::showTakeProfitTags, "18_4_5", "18_4_6"},
                                    {104, &chart::ChartDisplayOptions::showStopLossTags, "18_4_7", "18_4_8"}};
  for (const Toggle& t : kToggles)
    if (command == t.id) {
      // The flag is flipped first, so the event tracked is that of the new state: 101 on a set
      // clickCrosshair clears it and tracks "18_4_2".
      o.*t.flag = o.*t.flag ? 0 : 1;
      popup_ui::Track(o.*t.flag ? t.on : t.off);
    }
  if (command == 302) {
    o.secondWord = 2;
    chart::CChartEx::OhlcBars() = true;
  } else if (command == 301) {
    o.secondWord = 4;
    chart::CChartEx::OhlcBars() = false;
  }
  // Written after any command. A toggle such as 101 stores the style read above again, while 301
  // stores an empty text, which the next opening reads as 0.
  store.SetUserValue("OHLC", o.secondWord == 2 ? "1" : "");
  options_ = o;
  ApplyDisplayOptions();
}

// Maximise and restore are opposites, so one of them shows at a time. Each pair is switched only
// when both its windows exist, which keeps a layout with just one of them unchanged.
void XQuickTradeWnd::ShowSidePanels(bool show) {
  kit::SWindow* max = FindChildByName("btn_kline_max");
  kit::SWindow* restore = FindChildByName("btn_kine_restore");
  if (max && restore) {
    max->SetVisible(show, true);
    restore->SetVisible(!show, true);
  }
  kit::SWindow* left = FindChildByName("wnd_left");
  kit::SWindow* bill = FindChildByName("wnd_panel_bill");
  if (left && bill) {
    left->SetVisible(show, true);
    bill->SetVisible(show, true);
  }
  popup_ui::Show(GetRoot(), "wnd_acct_panel", show);
}

void XQuickTradeWnd::OnMaximizeChart() {
  popup_ui::Track("18_3_9");
  ShowSidePanels(false);
  // Its panel is being hidden, so an open account guide goes too and is stored as done;
  // OnShowAccountGuide then does not bring it back.
  if (auto* guide = FindChildByName2<SGuild>("acct_wnd_guild"); guide && guide->IsVisible()) {
    guide->HideGuide();
    CUserDataMgr::GetInstance().SetUserValue("quick_acct_click", "1");
  }
}

void XQuickTradeWnd::OnRestoreChart() {
  popup_ui::Track("18_3_10");
  ShowSidePanels(true);
}

// Counts the current instrument's positions in the chosen account. With no instrument the count is
// 0, and a count of 0 hides the label.
void XQuickTradeWnd::RefreshPositionCount() {
  const int n = goods_ ? CQuickPositionDataMgr::Instance().CountBySymbol(goods_->GetCode(), demo_) : 0;
  kit::SWindow* count = FindChildByName("x_kline_p_num");
  if (!count) return;
  count->SetWindowText(QuickCountText(n));
  count->SetVisible(n >= 1, true);
}

void XQuickTradeWnd::OnPositionCount() {
  if (goods_) AppServices::BroadcastMessage(WM_QUICK_SYMBOL_SELECTED, static_cast<win::WPARAM>(goods_->GetId()), 0);
  popup_ui::Track("18_3_1");
}

void XQuickTradeWnd::RefreshPriceBlock() {
  kit::SWindow* block = FindChildByName("wnd_k_price");
  // A hidden price block is skipped, so quotes cost nothing while it is not on show.
  if (!goods_ || !block || !block->IsVisible()) return;
  // While trading is closed, fixed colours replace those that come with the formatted values.
  const bool closed = goods_->IsTradingClosed();
  const FormattedValue bid = goods_->Format(GoodsFieldId::kBid);
  ShowColoured(block->FindChildByName("lb_bid"), bid, closed ? std::string("@color/x_text_medium") : NarrowCode(bid.color));
  if (kit::SWindow* change = FindChildByName("lb_zd")) {
    const FormattedValue value = goods_->Format(GoodsFieldId::kChange);
    const FormattedValue percent = goods_->Format(GoodsFieldId::kChangePercent);
    const std::string color = closed ? std::string("#7989A9") : NarrowCode(value.color);
    if (!color.empty()) change->SetAttribute("colorText", color);
    change->SetWindowText(kit::Utf8ToW(NarrowCode(value.text) + "(" + NarrowCode(percent.text) + ")"));
  }
}

void XQuickTradeWnd::RefreshChartPositions() {
  chart::CBlockKLine* chart = GetChart();
  if (!goods_ || !chart) return;
  std::vector<QuickPositionPtr> positions;
  CQuickPositionDataMgr::Instance().GetPositions(AccountIndex() == 1, goods_->GetCode(), 0, positions);
  std::vector<chart::ChartQuickPosition> marks;
  for (const QuickPositionPtr& p : positions) {
    chart::ChartQuickPosition m;
    m.id = p->id;
    m.contract = p->contract;
    m.createPrice = p->createPriceValue;
    m.createTime = p->createTime;
    m.buyType = p->buyType;
    m.stopLossPrice = p->stopLossPriceValue;
    m.stopProfitPrice = p->stopProfitPriceValue;
    m.amount = p->amount;
    m.aboutClose = p->aboutClose != 0;
    marks.push_back(std::move(m));
  }
  // The store is refreshed four times a second: the chart is told only of a different set.
  std::vector<std::tuple<int64_t, double, double, double, std::string, bool>> key;
  // Only these fields decide whether the chart is told again. A mark field that can change while a
  // position is open must be added here, or its change alone will not reach the chart.
  for (const chart::ChartQuickPosition& m : marks)
    key.emplace_back(m.id, m.createPrice, m.stopLossPrice, m.stopProfitPrice, m.amount, m.aboutClose);
  // The chart is compared as well, so a newly created one gets the marks even when the set of
  // positions is the same.
  if (chart == markedChart_ && key == markedKey_) return;
  markedChart_ = chart;
  markedKey_ = std::move(key);
  chart->UpdateQuickPositionMarks(marks);
}

void XQuickTradeWnd::OnSelectPosition(win::WPARAM low, win::LPARAM high) {
  // A 64-bit id arrives in two halves, and the mask keeps the upper bits of a wide WPARAM out of
  // the result. Low 5 and high 1 give 4294967301.
  const int64_t id = static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | (static_cast<uint64_t>(low) & 0xFFFFFFFFu));
  if (chart::CBlockKLine* chart = GetChart()) {
    chart->SelectQuickPosition(id);
    chart->Invalidate();
  }
}

// The instrument's display name may differ after a reload, so the label is read again.
void XQuickTradeWnd::OnCatalogReloaded() {
  if (goods_) popup_ui::SetText(GetRoot(), "lb_webName", kit::Utf8ToW(goods_->GetWebName()));
}
