/*
 * Embeds a native chart window in a dialog drawn by the layout kit, and turns the head controls'
 * events into chart calls, tracked events and remembered choices. Bind fills the period list, so
 * it has to run before the first Show for the new block to start on the selected period. Show
 * stores the instrument that the quote labels read later, and Place keeps the child window over
 * its layout element. Each menu goes through build, pop up and apply, so a choice can also be
 * applied without the menu. The block may be missing at any time, and choices made then are still
 * tracked and kept.
 */
#include "trade/OrderChart.h"

#include <string>

#include "base/KLinePeriod.h"
#include "base/UserDataMgr.h"
#include "chart/BlockKLine.h"
#include "chart/ChartApi.h"
#include "chart/ChartEx.h"
#include "net/CUATracker.h"
#include "platform/kit/Events.h"
#include "platform/kit/SHostWnd.h"
#include "platform/kit/SWindow.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/kit/controls/SMenu.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "quote/GoodsFieldId.h"
#include "quote/IGoods.h"
#include "quote/SymbolDataAdapter.h"

namespace {

// Shares its index with kPeriodEvents: entry 4, H1, is tracked as "8_2_9". Both lists must change
// together, along with the bound of 8 in OnPeriodChosen.
const wchar_t* const kPeriods[] = {L"M1", L"M5", L"M15", L"M30", L"H1", L"H4", L"D1", L"W1"};
constexpr int kFirstPeriod = 6;  // D1
const char* const kPeriodEvents[] = {"8_2_5", "8_2_6", "8_2_7", "8_2_8", "8_2_9", "8_2_10", "8_2_11", "8_2_12"};
const char* const kPaneEvents[] = {"8_2_16", "8_2_17", "8_2_18"};

int PeriodOf(const std::wstring& name) { return ToPeriodIndex(kit::WToUtf8(name)); }

using ua::Track;

// Copies unit by unit, which keeps surrogate pairs intact because wchar_t is 16 bits on Windows.
std::wstring W(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }

}  // namespace

OrderChart::OrderChart(kit::SHostWnd& host) : host_(host) {}

// Defined here because the header only forward-declares CBlockKLine, and unique_ptr needs the
// complete type to delete it.
OrderChart::~OrderChart() = default;

void OrderChart::Bind() {
  if (bound_) return;
  bound_ = true;
  host_.OnCommand("x_zoom_in", [this] { Zoom(true); });
  host_.OnCommand("x_zoom_out", [this] { Zoom(false); });
  host_.OnCommand("x_charts", [this] { ChoosePanes(); });
  host_.OnCommand("bt_show", [this] { ChooseDisplay(); });
  host_.OnEvent(kit::EVT_CB_SELCHANGE, "cb_period", [this](kit::EventArgs* e) {
    OnPeriodChosen(static_cast<kit::EventCBSelChange*>(e)->nCurSel);
    return true;
  });
  if (auto* periods = host_.FindChildByName2<kit::SComboBox>("cb_period")) {
    // While this is set OnPeriodChosen returns at once, so selecting the default is neither
    // tracked as a trader's choice nor takes the focus.
    fillingPeriods_ = true;
    periods->ResetContent();
    for (const wchar_t* name : kPeriods) periods->AddString(name);
    periods->SetCurSel(kFirstPeriod);
    fillingPeriods_ = false;
  }
}

void OrderChart::Show(IGoods* goods) {
  if (!goods) return;
  // Borrowed, not owned: UpdateQuoteLabels reads it on later calls, so the instrument must outlive
  // its use here.
  goods_ = goods;
  if (kit::SWindow* code = host_.FindChildByName("x_kline_code")) code->SetWindowText(W(goods->GetNameText()));
  if (block_) {
    block_->SetGoods(goods->GetId());
  } else if (kit::SWindow* element = host_.FindChildByName("xTrialChart"); element && host_.GetHwnd()) {
    // The layout is brought up to date first, so that the block is created from the element's
    // current rectangle.
    host_.UpdateLayout();
    const kit::CRect& rc = element->GetWindowRect();
    // Stays daily when the period list is missing or has nothing selected.
    int period = kPeriodDay;
    if (auto* periods = host_.FindChildByName2<kit::SComboBox>("cb_period"); periods && periods->GetCurSel() >= 0)
      period = PeriodOf(periods->GetLBText(periods->GetCurSel()));
    block_ = chart::CreateKLineChart(host_.GetHwnd(), gfx::CRect(rc.left, rc.top, rc.right, rc.bottom), goods->GetId(),
                                     period, "BlockTrialKLine");
    Place();
  }
  UpdateQuoteLabels();
}

void OrderChart::Place() {
  if (!block_ || !block_->GetHwnd() || !win::IsWindow(block_->GetHwnd())) return;
  kit::SWindow* element = host_.FindChildByName("xTrialChart");
  host_.UpdateLayout();
  // An element that is hidden, or laid out with no area, hides the chart window too: the layout
  // does not do that for a native child window.
  const bool shown = element && element->IsVisible(true) && !element->GetWindowRect().IsRectEmpty();
  if (shown) {
    const kit::CRect& rc = element->GetWindowRect();
    win::MoveWindow(block_->GetHwnd(), rc.left, rc.top, rc.Width(), rc.Height(), win::TRUE);
  }
  // SW_SHOWNA shows the window without activating it, so a layout change does not take activation
  // from the dialog.
  win::ShowWindow(block_->GetHwnd(), shown ? win::SW_SHOWNA : win::SW_HIDE);
}

void OrderChart::Destroy() { block_.reset(); }

void OrderChart::UpdateQuoteLabels() {
  kit::SWindow* header = host_.FindChildByName("wnd_k_price");
  if (!goods_ || !header || !header->IsVisible(true)) return;
  SymbolDataAdapter::EnsureRowColors();
  const bool closed = goods_->IsTradingClosed();
  for (auto [name, field] : {std::pair{"lb_bid", GoodsFieldId::kBid}, std::pair{"lb_ask", GoodsFieldId::kAsk}}) {
    kit::SWindow* label = header->FindChildByName(name);
    if (!label) continue;
    const FormattedValue value = goods_->Format(field);
    const std::string color = closed ? "@color/x_text_medium" : kit::WToUtf8(W(value.color));
    // With an empty colour the label keeps the one it had.
    if (!color.empty()) label->SetAttribute("colorText", color);
    label->SetWindowText(W(value.text));
  }
}

void OrderChart::OnPeriodChosen(int index) {
  if (fillingPeriods_ || index < 0) return;
  auto* periods = host_.FindChildByName2<kit::SComboBox>("cb_period");
  if (!periods) return;
  periods->RequestRelayout();
  // Tracked before the block is checked, so a choice made without a chart still counts.
  if (index < 8) Track(kPeriodEvents[index]);
  if (!block_) return;
  // Posted, so this returns before the chart has handled the new period.
  win::PostMessage(block_->GetHwnd(), chart::WM_CHART_SET_PERIOD, PeriodOf(periods->GetLBText(index)), 0);
  win::SetFocus(block_->GetHwnd());
}

void OrderChart::Zoom(bool in) {
  Track(in ? "8_2_13" : "8_2_14");
  if (!block_) return;
  if (in) {
    block_->ZoomIn();
  } else {
    block_->ZoomOut();
  }
}

// Turns the button's client coordinates into screen ones: left 40 and bottom 30 give (40, 32),
// which a client area starting at (100, 200) makes (140, 232). TPM_RETURNCMD hands the chosen id
// back as the result.
int OrderChart::PopUnder(const char* button, kit::SMenu& menu) {
  kit::SWindow* b = host_.FindChildByName(button);
  if (!b) return 0;
  const kit::CRect& rc = b->GetWindowRect();
  win::POINT pt{rc.left, rc.bottom + 2};
  win::ClientToScreen(host_.GetHwnd(), &pt);
  return menu.TrackPopupMenu(kit::TPM_RETURNCMD, pt.x, pt.y, host_.GetHwnd());
}

bool OrderChart::BuildPaneMenu(kit::SMenu& menu) const {
  if (!menu.LoadMenu("SMenu:charts")) return false;
  // The menu's item ids are the pane counts themselves, 1 to 3.
  menu.CheckMenuItem(paneCount_, true);
  return true;
}

void OrderChart::ChoosePanes() {
  kit::SMenu menu;
  if (BuildPaneMenu(menu)) ApplyPaneChoice(PopUnder("x_charts", menu));
}

// Id 2 tracks "8_2_17", sets the skin "skin_btn_chart2" and asks for two panes.
void OrderChart::ApplyPaneChoice(int id) {
  if (id < 1 || id > 3) return;
  // The same count again is still recorded and applied: the trader asked for it.
  Track(kPaneEvents[id - 1]);
  paneCount_ = id;
  if (kit::SWindow* button = host_.FindChildByName("x_charts"))
    button->SetAttribute("skin", "skin_btn_chart" + std::to_string(id));
  if (block_) block_->SetPaneCount(id);
}

chart::ChartDisplayOptions OrderChart::DisplayCopy() const {
  chart::ChartDisplayOptions copy = options_;
  // Read afresh each time, so a change made through another chart is picked up. An empty setting
  // means candles.
  copy.secondWord = CUserDataMgr::GetInstance().GetUserValue("OHLC").empty() ? 0 : 2;
  return copy;
}

bool OrderChart::BuildDisplayMenu(kit::SMenu& menu) const {
  if (!menu.LoadMenu("SMenu:show_mv")) return false;
  const chart::ChartDisplayOptions copy = DisplayCopy();
  // Tests for 2 alone, since candles are 0 from DisplayCopy but 4 right after being chosen.
  menu.CheckMenuItem(copy.secondWord == 2 ? kMenuOhlc : kMenuCandles, true);
  if (copy.topBarMode == 1) menu.CheckMenuItem(kMenuPricesInChart, true);
  if (copy.topBarMode == 2) menu.CheckMenuItem(kMenuPricesAbove, true);
  menu.CheckMenuItem(kMenuCrosshair, copy.clickCrosshair != 0);
  menu.CheckMenuItem(kMenuIndicator, copy.mainPaneFlag != 0);
  menu.CheckMenuItem(kMenuPositions, copy.showPositions != 0);
  return true;
}

void OrderChart::ChooseDisplay() {
  kit::SMenu menu;
  if (BuildDisplayMenu(menu)) ApplyDisplayChoice(PopUnder("bt_show", menu));
}

void OrderChart::ApplyDisplayChoice(int id) {
  chart::ChartDisplayOptions copy = DisplayCopy();
  auto showHeader = [this](bool show) {
    if (kit::SWindow* header = host_.FindChildByName("wnd_k_price")) header->SetVisible(show, true);
    if (kit::SWindow* view = host_.FindChildByName("panel_main_view")) view->RequestRelayout();
  };
  switch (id) {
    case kMenuPricesAbove:
      copy.topBarMode = 2;
      showHeader(true);
      // Has to follow showHeader(true): the labels are not updated while the header is hidden.
      UpdateQuoteLabels();
      break;
    case kMenuPricesInChart:
      copy.topBarMode = 1;
      showHeader(false);
      break;
    case kMenuCrosshair: copy.clickCrosshair = !copy.clickCrosshair; break;
    case kMenuIndicator: copy.mainPaneFlag = !copy.mainPaneFlag; break;
    case kMenuPositions: copy.showPositions = !copy.showPositions; break;
    case kMenuCandles:
      copy.secondWord = 4;
      chart::CChartEx::OhlcBars() = false;
      break;
    case kMenuOhlc:
      copy.secondWord = 2;
      chart::CChartEx::OhlcBars() = true;
      break;
    default: return;  // dismissed: nothing changes
  }
  // Runs after every valid choice; a toggle writes back the bar style that DisplayCopy has just
  // read.
  CUserDataMgr::GetInstance().SetUserValue("OHLC", copy.secondWord == 2 ? "1" : "");
  options_ = copy;
  if (block_) block_->SetDisplayOptions(options_);
}
