// The chart area of the trading page: the main chart and the four small charts, the period,
// pane count and zoom of the chart head, and the quote header above the chart.
#include <cstdio>

#include "app/CDravikApp.h"
#include "app/XMainWnd.h"
#include "base/AppMessages.h"
#include "base/StrCoding.h"
#include "chart/BlockKLine.h"
#include "chartwnd/ChartWndApi.h"
#include "chartwnd/SChartWnd.h"
#include "chartwnd/XChartWnd.h"
#include "net/CUATracker.h"
#include "net/QuoteRecord.h"
#include "quote/GoodsFieldId.h"
#include "platform/kit/Events.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/kit/controls/SMenu.h"
#include "platform/kit/controls/STabCtrl.h"
#include "platform/win/Window.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/IGoods.h"
#include "trade/CPositionDataMgr.h"
#include "trade/CTradeCatalogMgr.h"

namespace {

const wchar_t* const kPeriodNames[] = {L"M1", L"M5", L"M15", L"M30", L"H1", L"H4", L"D1", L"W1"};

// "1S" 0 ... "MN" 10; any other name is a day.
int PeriodIndex(const std::wstring& name) {
  static const wchar_t* const kAll[] = {L"1S", L"5S", L"M1", L"M5", L"M15", L"M30",
                                        L"H1", L"H4", L"D1", L"W1", L"MN"};
  for (int i = 0; i < 11; ++i)
    if (name == kAll[i]) return i;
  return 8;
}

std::wstring W(const std::u16string& s) { return kit::Utf8ToW(WideToUtf8(s)); }

}  // namespace

void XMainWnd::BindChartControls() {
  OnCommand("btn_sv", [this] { ShowSingleChart(); });
  OnCommand("btn_mv", [this] { ShowMultipleCharts(); });
  OnCommand("x_main_zoom_in", [this] {
    if (auto* chart = dynamic_cast<SChartWnd*>(PaneWindow("xChartWnd"))) chart->ZoomIn();
  });
  OnCommand("x_main_zoom_out", [this] {
    if (auto* chart = dynamic_cast<SChartWnd*>(PaneWindow("xChartWnd"))) chart->ZoomOut();
  });
  OnCommand("x_charts", [this] { ChoosePaneCount(); });
  OnEvent(kit::EVT_CB_SELCHANGE, "cb_period", [this](kit::EventArgs*) {
    auto* period = FindChildByName2<kit::SComboBox>("cb_period");
    if (!period || period->GetCurSel() < 0) return true;
    chartwnd::SetPeriod(PaneWindow("xChartWnd"), PeriodIndex(period->GetLBText(period->GetCurSel())));
    if (kit::SHostWnd* chart = PaneWindow("xChartWnd")) win::SetFocus(chart->GetHwnd());
    return true;
  });
}

void XMainWnd::FillPeriodCombo() {
  auto* period = FindChildByName2<kit::SComboBox>("cb_period");
  if (!period) return;
  for (const wchar_t* name : kPeriodNames) period->AddString(name);
  period->SetCurSel(6);  // D1, the period the chart opens with
  chartwnd::SetPeriod(PaneWindow("xChartWnd"), PeriodIndex(L"D1"));
}

bool XMainWnd::MultipleChartsShown() const {
  auto* charts = FindChildByName2<kit::STabCtrl>("tb_kline");
  return charts && charts->GetCurSel() == 1;
}

void XMainWnd::ShowSingleChart() {
  auto* charts = FindChildByName2<kit::STabCtrl>("tb_kline");
  if (!charts || !FindChildByName("btn_sv")) return;
  charts->SetCurSel(0);
  for (const char* name : {"lb_chart_prc_title", "k_title_panel"})
    if (kit::SWindow* w = FindChildByName(name)) w->SetVisible(true, true);
  SetCheckPair("btn_sv", "btn_mv");
}

void XMainWnd::ShowMultipleCharts() {
  auto* charts = FindChildByName2<kit::STabCtrl>("tb_kline");
  if (!charts || !FindChildByName("btn_mv")) return;
  charts->SetCurSel(1);
  UpdateLayout();  // the small charts are made when their page first shows
  for (const char* name : {"lb_chart_prc_title", "k_title_panel"})
    if (kit::SWindow* w = FindChildByName(name)) w->SetVisible(false, true);
  SetCheckPair("btn_mv", "btn_sv");
  std::vector<IGoods*> listed;
  for (const TradeSymbol& symbol : CTradeCatalogMgr::Instance().GetTradeSymbols())
    if (IGoods* g = CGoodsManagerNew::GetInstance().FindGoodsA(symbol.code)) listed.push_back(g);
  for (int n = 1; n <= 4; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "xSimpleChartWnd%d", n);
    kit::SWindow* element = FindChildByName(name);
    auto* small = dynamic_cast<XChartWnd*>(PaneWindow(name));
    const bool has = n <= static_cast<int>(listed.size());
    if (small && has) {
      small->SetGoods(listed[n - 1]);
      if (!XChartWnd::GetActive() && n == 1) small->Activate(1);
    }
    if (element) element->SetVisible(has, true);
  }
}

void XMainWnd::SetCheckPair(const char* on, const char* off) {
  if (kit::SWindow* b = FindChildByName(on)) b->SetCheck(true);
  if (kit::SWindow* b = FindChildByName(off)) b->SetCheck(false);
}

void XMainWnd::ChoosePaneCount() {
  kit::SWindow* button = FindChildByName("x_charts");
  kit::SMenu menu;
  if (!button || !menu.LoadMenu("SMenu:charts")) return;
  menu.CheckMenuItem(paneCount_, true);
  kit::CRect rc = button->GetWindowRect();
  win::POINT pt{rc.left, rc.bottom + 2};
  win::ClientToScreen(m_hWnd, &pt);
  const int id = menu.TrackPopupMenu(0, pt.x, pt.y, m_hWnd);
  if (id < 1 || id > 3) return;
  SetPaneCount(id);
  if (auto* chart = dynamic_cast<SChartWnd*>(PaneWindow("xChartWnd")))
    if (chart::CBlockKLine* block = chart->GetBlock()) block->SetPaneCount(id);
}

void XMainWnd::SetPaneCount(int count) {
  paneCount_ = count;
  if (kit::SWindow* button = FindChildByName("x_charts")) button->SetWindowText(std::to_wstring(count));
}

void XMainWnd::ShowInChartArea(IGoods* goods) {
  if (MultipleChartsShown()) {
    if (XChartWnd* active = XChartWnd::GetActive()) active->SetGoods(goods);
    return;
  }
  if (chartGoods_ == goods) return;
  chartGoods_ = goods;
  if (kit::SWindow* f10 = FindChildByName("x_f10")) f10->SetVisible(goods->GetType() == 6, true);
  if (kit::SWindow* code = FindChildByName("x_kline_code")) code->SetWindowText(W(goods->GetNameText()));
  if (kit::SWindow* name = FindChildByName("lb_webName")) name->SetWindowText(W(goods->GetText(GoodsFieldId::kWebName)));
  chartwnd::ShowInstrument(PaneWindow("xChartWnd"), goods->GetId());
  UpdateChartPositionMarks();
  RefreshQuoteHeader();
}

void XMainWnd::UpdateChartPositionMarks() {
  auto* chart = dynamic_cast<SChartWnd*>(PaneWindow("xChartWnd"));
  chart::CBlockKLine* block = chart ? chart->GetBlock() : nullptr;
  if (!block || !chartGoods_) return;
  std::vector<PositionPtr> held;
  CPositionDataMgr::Instance().GetPositions(chartGoods_->GetName(), 0, held);
  std::vector<chart::ChartPosition> marks;
  for (const PositionPtr& p : held) {
    chart::ChartPosition m;
    m.orderId = p->orderId;
    m.createTime = p->createTime;
    m.code = p->code;
    m.createPrice = p->createPrice;
    m.type = p->type;
    marks.push_back(std::move(m));
  }
  block->UpdatePositionMarks(marks);
}

void XMainWnd::RefreshQuoteHeader() {
  kit::SWindow* header = FindChildByName("wnd_k_price");
  if (!header || !header->IsVisible(true)) return;
  auto show = [this](const char* name, int16_t field, const char* color) {
    kit::SWindow* label = FindChildByName(name);
    if (!label) return;
    const bool closed = chartGoods_ && chartGoods_->IsTradingClosed();
    label->SetAttribute("colorText", closed ? "@color/text_muted" : color);
    label->SetWindowText(chartGoods_ ? W(chartGoods_->GetText(field)) : std::wstring());
  };
  show("lb_bid", GoodsFieldId::kBid, "@color/fall");
  show("lb_ask", GoodsFieldId::kAsk, "@color/rise");
}
