// The chart area of the trading page: the main chart and the four small charts, the chart head
// (period, pane count, zoom, drawing tools, price alerts, product information, compare, display
// menu, position badge) and the quote header above the chart, with the chart area's pop-ups.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "alarm/CAlarmDataMgr.h"
#include "alarm/XMarketAlarmWnd.h"
#include "app/CDravikApp.h"
#include "app/XMainWnd.h"
#include "base/AppMessages.h"
#include "base/StrCoding.h"
#include "base/UserDataMgr.h"
#include "chart/BlockKLine.h"
#include "chart/ChartEx.h"
#include "chartwnd/ChartWndApi.h"
#include "chartwnd/SChartWnd.h"
#include "chartwnd/XChartCompareWnd.h"
#include "chartwnd/XChartWnd.h"
#include "chartwnd/XF10Dlg.h"
#include "drawtool/CDlgDrawToolWnd.h"
#include "net/CUATracker.h"
#include "net/QuoteRecord.h"
#include "platform/kit/Events.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/kit/controls/SMenu.h"
#include "platform/kit/controls/STabCtrl.h"
#include "platform/win/Window.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/GoodsFieldId.h"
#include "quote/IGoods.h"
#include "trade/CPositionDataMgr.h"
#include "trade/CTradeCatalogMgr.h"

namespace {

// The entries of the head's period box, in order. Their positions are not period numbers: "M1" is
// entry 0 here but period 2 in kPeriodCodes, so the two are matched by name through PeriodIndex.
const wchar_t* const kPeriodNames[] = {L"M1", L"M5", L"M15", L"M30", L"H1", L"H4", L"D1", L"W1"};
// The position in this table is the period number handed to the charts. The loop in PeriodIndex
// and the range test in ShowChartPeriod rely on its eleven entries, so all three change together.
const wchar_t* const kPeriodCodes[] = {L"1S", L"5S", L"M1", L"M5", L"M15", L"M30", L"H1", L"H4", L"D1", L"W1", L"MN"};

// "1S" 0 ... "MN" 10; any other name is a day.
int PeriodIndex(const std::wstring& name) {
  for (int i = 0; i < 11; ++i)
    if (name == kPeriodCodes[i]) return i;
  return 8;
}

std::wstring W(const std::u16string& s) { return kit::Utf8ToW(WideToUtf8(s)); }

using ua::Track;

// Places a pop-up's window over the middle of another window.
void CentreOn(win::HWND popup, win::HWND over) {
  // Works in screen coordinates and keeps the pop-up's size. Over a window from 100 to 1100, a
  // pop-up 400 wide gets its left edge at 100 + (1000 - 400) / 2 = 400.
  win::RECT outer{}, own{};
  win::GetWindowRect(over, &outer);
  win::GetWindowRect(popup, &own);
  const int w = own.right - own.left, h = own.bottom - own.top;
  win::SetWindowPos(popup, nullptr, outer.left + (outer.right - outer.left - w) / 2,
                    outer.top + (outer.bottom - outer.top - h) / 2, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER);
}

std::string SkinOfPanes(int count) {
  char skin[32];
  std::snprintf(skin, sizeof skin, "skin_btn_chart%d", count);
  return skin;
}

}  // namespace

// Ties the chart head's buttons to their actions. Some act directly; the badge, alert and product
// buttons post a message instead, so the work starts after the click handler has returned. Zoom
// reaches the main chart only.
void XMainWnd::BindChartControls() {
  OnCommand("btn_sv", [this] { ShowSingleChart(); });
  OnCommand("btn_mv", [this] { ShowMultipleCharts(); });
  OnCommand("x_main_zoom_in", [this] {
    if (chart::CBlockKLine* block = MainChartBlock()) block->ZoomIn();
  });
  OnCommand("x_main_zoom_out", [this] {
    if (chart::CBlockKLine* block = MainChartBlock()) block->ZoomOut();
  });
  OnCommand("x_charts", [this] { ChoosePaneCount(); });
  OnCommand("x_draw_tool", [this] { PlaceDrawToolPalette(); });
  OnCommand("x_kline_p_num", [this] {
    if (currentGoods_) win::PostMessage(m_hWnd, WM_SYMBOL_LIST_CHANGED, static_cast<win::WPARAM>(currentGoods_->GetId()), 0);
  });
  OnCommand("x_alarm", [this] {
    if (!currentGoods_) return;
    Track("1_2_31");
    // The last argument must be zero or a heap string: OnOpenPriceAlert takes ownership of it.
    // Zero means no guide text.
    win::PostMessage(m_hWnd, WM_OPEN_PRICE_ALERT, static_cast<win::WPARAM>(currentGoods_->GetId()), 0);
  });
  OnCommand("x_f10", [this] { win::PostMessage(m_hWnd, WM_OPEN_PRODUCT_INFO, 0, 0); });
  OnCommand("btn_vs", [this] { OpenCompare(); });
  OnCommand("bt_show", [this] { ShowDisplayMenu(); });
  OnEvent(kit::EVT_CB_SELCHANGE, "cb_period", [this](kit::EventArgs*) {
    auto* period = FindChildByName2<kit::SComboBox>("cb_period");
    // The selection is -1 when ShowChartPeriod names a period the box does not list, and there is
    // then no entry to read.
    if (!period || period->GetCurSel() < 0) return true;
    chartwnd::SetPeriod(PaneWindow("xChartWnd"), PeriodIndex(period->GetLBText(period->GetCurSel())));
    // Gives the keyboard back to the chart, which would otherwise stay with the box after a
    // choice.
    if (kit::SHostWnd* chart = PaneWindow("xChartWnd")) win::SetFocus(chart->GetHwnd());
    return true;
  });
}

// Fills the box and brings the chart to the same period. D1 is entry 6 of the box but period 8 for
// the chart, hence the two different numbers.
void XMainWnd::FillPeriodCombo() {
  auto* period = FindChildByName2<kit::SComboBox>("cb_period");
  if (!period) return;
  for (const wchar_t* name : kPeriodNames) period->AddString(name);
  period->SetCurSel(6);  // D1, the period the chart opens with
  chartwnd::SetPeriod(PaneWindow("xChartWnd"), PeriodIndex(L"D1"));
}

// The way back from the chart to the box: a period number is turned into the entry of the same
// name. Period 5, "M30", selects entry 3. Numbers outside 0 to 10 are ignored, which also keeps
// the table lookup at the end in range.
void XMainWnd::ShowChartPeriod(int period) {
  auto* combo = FindChildByName2<kit::SComboBox>("cb_period");
  if (!combo || period < 0 || period > 10) return;
  for (int i = 0; i < combo->GetCount(); ++i) {
    if (PeriodIndex(combo->GetLBText(i)) == period) {
      combo->SetCurSel(i);
      return;
    }
  }
  // The seconds periods are chosen from the chart's menu only: the box names them unselected.
  combo->SetCurSel(-1);
  combo->SetWindowText(std::wstring_view(kPeriodCodes[period]));
}

// Null while the main chart's pane has no window or holds one of another class. Callers test the
// result each time and do not keep it in a member.
chart::CBlockKLine* XMainWnd::MainChartBlock() const {
  auto* chart = dynamic_cast<SChartWnd*>(PaneWindow("xChartWnd"));
  return chart ? chart->GetBlock() : nullptr;
}

// Page 1 of the tab holds the four charts. Without the tab control the answer is false, so callers
// fall back to the single chart.
bool XMainWnd::MultipleChartsShown() const {
  auto* charts = FindChildByName2<kit::STabCtrl>("tb_kline");
  return charts && charts->GetCurSel() == 1;
}

// Shows page 0 and brings back the head parts that ShowMultipleCharts hides; the two name lists
// must stay the same. If the tab or the button is missing nothing changes.
void XMainWnd::ShowSingleChart() {
  auto* charts = FindChildByName2<kit::STabCtrl>("tb_kline");
  if (!charts || !FindChildByName("btn_sv")) return;
  charts->SetCurSel(0);
  for (const char* name : {"k_title_panel", "lb_chart_prc_title", "lb_webName", "cb_period"})
    if (kit::SWindow* w = FindChildByName(name)) w->SetVisible(true, true);
  SetCheckPair("btn_sv", "btn_mv");
  // An instrument chosen while the four charts stood went to them alone: a main chart that has
  // shown none yet shows it, rather than an empty chart.
  if (!chartGoods_ && currentGoods_) ShowInChartArea(currentGoods_);
}

void XMainWnd::ShowMultipleCharts() {
  auto* charts = FindChildByName2<kit::STabCtrl>("tb_kline");
  if (!charts || !FindChildByName("btn_mv")) return;
  charts->SetCurSel(1);
  UpdateLayout();  // the small charts are made when their page first shows
  // The head's period box is the hidden main chart's: over the four charts, each with a box of
  // its own, it would name a period none of them shows.
  for (const char* name : {"k_title_panel", "lb_chart_prc_title", "lb_webName", "cb_period"})
    if (kit::SWindow* w = FindChildByName(name)) w->SetVisible(false, true);
  SetCheckPair("btn_mv", "btn_sv");
  // False refills all four charts from the catalogue, including those that already show an
  // instrument.
  FillSmallCharts(false);
}

// Gives the first four known catalogue instruments to the small charts in two passes: first decide
// which elements show, then, after a layout has made their windows, set the instruments. With
// onlyEmpty, charts that already have an instrument are left alone.
void XMainWnd::FillSmallCharts(bool onlyEmpty) {
  std::vector<IGoods*> listed;
  // Symbols the goods manager does not know are skipped, so the charts close up without gaps.
  for (const TradeSymbol& symbol : CTradeCatalogMgr::Instance().GetTradeSymbols())
    if (IGoods* g = CGoodsManagerNew::GetInstance().FindGoodsA(symbol.code)) listed.push_back(g);
  bool filled[4] = {};
  bool touched = false;
  for (int n = 1; n <= 4; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "xSimpleChartWnd%d", n);
    kit::SWindow* element = FindChildByName(name);
    auto* small = dynamic_cast<XChartWnd*>(PaneWindow(name));
    // A chart passed over here keeps filled at false, which makes the second pass skip it too. A
    // chart whose window does not exist yet counts as empty.
    if (!element || (onlyEmpty && small && small->GetGoods())) continue;
    // With three instruments listed, charts 1 to 3 are shown and chart 4 is hidden.
    filled[n - 1] = n <= static_cast<int>(listed.size());
    // A chart that is about to be hidden counts as a change as well, so visibility is read before
    // it is set below.
    touched = touched || filled[n - 1] || element->IsVisible();
    element->SetVisible(filled[n - 1], true);
  }
  if (!touched) return;  // nothing to show: no layout at each new list
  // A row left without charts gives its room to the other.
  for (const char* first : {"xSimpleChartWnd1", "xSimpleChartWnd3"}) {
    // Charts 1 and 3 serve only to find their parent rows. A row stays visible as long as one of
    // its children is.
    kit::SWindow* element = FindChildByName(first);
    kit::SWindow* row = element ? element->GetParent() : nullptr;
    if (!row) continue;
    bool any = false;
    for (int i = 0; i < row->GetChildrenCount(); ++i) any = any || row->GetChild(i)->IsVisible();
    row->SetVisible(any, true);
  }
  UpdateLayout();  // a chart shown for the first time makes its window now
  for (int n = 1; n <= 4; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "xSimpleChartWnd%d", n);
    // Looked up again, since the layout above may just have made this window.
    auto* small = dynamic_cast<XChartWnd*>(PaneWindow(name));
    if (!small || !filled[n - 1]) continue;
    small->SetGoods(listed[n - 1]);
    // Makes the first chart active when none is. ShowInChartArea sends a chosen instrument to the
    // active chart, and without one the choice would reach no small chart.
    if (!XChartWnd::GetActive() && n == 1) small->Activate(1);
  }
}

// Sets both buttons explicitly, so the pair shows exactly one choice whatever was checked before.
void XMainWnd::SetCheckPair(const char* on, const char* off) {
  if (kit::SWindow* b = FindChildByName(on)) b->SetCheck(true);
  if (kit::SWindow* b = FindChildByName(off)) b->SetCheck(false);
}

// The menu's command ids are the pane counts themselves, 1 to 3, so the id serves both as the tick
// and as the result. Anything else, such as a dismissed menu, changes nothing.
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
  if (chart::CBlockKLine* block = MainChartBlock()) block->SetPaneCount(id);
}

// Updates only the remembered count and the button's picture, for example "skin_btn_chart2" for
// two panes. The chart itself is told separately, as ChoosePaneCount does.
void XMainWnd::SetPaneCount(int count) {
  paneCount_ = count;
  if (FindChildByName("main_chart_head"))
    if (kit::SWindow* button = FindChildByName("x_charts")) button->SetAttribute("skin", SkinOfPanes(count));
}

// Routes an instrument, which must not be null, to the chart area. Over the four charts it goes to
// the active one and chartGoods_ stays as it was; on the single page it becomes chartGoods_, and
// choosing the same one again skips the reload.
void XMainWnd::ShowInChartArea(IGoods* goods) {
  if (MultipleChartsShown()) {
    if (XChartWnd* active = XChartWnd::GetActive()) active->SetGoods(goods);
  } else if (chartGoods_ != goods) {
    // Set before the calls below, because the position marks, the alerts and the quote header all
    // read chartGoods_ rather than the argument.
    chartGoods_ = goods;
    // Type 6 is the one with product information: it alone shows the button, and OpenProductInfo
    // makes the same test.
    const bool product = goods->GetType() == 6;
    if (product && f10Dialog_) f10Dialog_->SetGoods(goods);
    if (kit::SWindow* f10 = FindChildByName("x_f10")) f10->SetVisible(product, true);
    if (kit::SWindow* code = FindChildByName("x_kline_code")) code->SetWindowText(W(goods->GetNameText()));
    if (kit::SWindow* name = FindChildByName("lb_webName")) name->SetWindowText(W(goods->GetWebNameText()));
    chartwnd::ShowInstrument(PaneWindow("xChartWnd"), goods->GetId());
    UpdateChartPositionMarks();
    ShowChartAlerts();
    RefreshQuoteHeader();
  }
  // Runs on both pages and reads currentGoods_, so the caller has to set that before calling for
  // the badges to match.
  UpdateChartHeadBadges();
  if (kit::SHostWnd* other = PaneWindow("sChart")) chartwnd::ShowInstrument(other, goods->GetId());
}

// Rebuilds the whole list of marks for the main chart's instrument. It is passed on even when
// empty, so the chart also hears that the last position is gone.
void XMainWnd::UpdateChartPositionMarks() {
  chart::CBlockKLine* block = MainChartBlock();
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

void XMainWnd::ShowChartAlerts() {
  chart::CBlockKLine* block = MainChartBlock();
  if (!block || !chartGoods_) return;
  CAlarmDataMgr::GetInstance().GetAlarms(chartGoods_->GetCode(), weakFlag_,
                                         [block](bool, const std::vector<AlarmItem>& alerts) {
                                           block->UpdateAlertLines(alerts);
                                         });
}

// Updates the position count and the alert button for currentGoods_, which can differ from the
// main chart's instrument while the four charts are shown.
void XMainWnd::UpdateChartHeadBadges() {
  if (!currentGoods_) return;
  if (kit::SWindow* badge = FindChildByName("x_kline_p_num")) {
    const int n = CPositionDataMgr::Instance().CountBySymbol(currentGoods_->GetName());
    // 9 positions read "9", 10 or more read "9+", and at 0 the badge is hidden.
    badge->SetWindowText(n >= 10 ? std::wstring(L"9+") : std::to_wstring(n));
    badge->SetVisible(n > 0, true);
    // The badge may have appeared, gone or changed its text, so its neighbours are placed again.
    if (kit::SWindow* parent = badge->GetParent()) parent->UpdateChildrenPosition();
  }
  if (kit::SWindow* alarm = FindChildByName("x_alarm")) {
    ReminderSetting setting;
    // Alerts are offered only for an instrument with a reminder setting whose point list is not
    // empty. Otherwise the button is disabled and its tooltip text changes.
    const bool takesAlerts = CUserDataMgr::GetInstance().FindReminderSetting(currentGoods_->GetCode(), &setting) &&
                             !setting.pointListStr.empty();
    alarm->EnableWindow(takesAlerts, true);
    alarm->SetToolTipText(CDravikApp::FormatText(takesAlerts ? L"2_65" : L"2_83"));
  }
}

void XMainWnd::RefreshQuoteHeader() {
  kit::SWindow* header = FindChildByName("wnd_k_price");
  // A hidden header is not kept up to date, so whoever shows it must call this afterwards, as
  // ShowDisplayMenu does.
  if (!header || !header->IsVisible(true)) return;
  auto show = [this](const char* name, int16_t field) {
    kit::SWindow* label = FindChildByName(name);
    if (!label) return;
    FormattedValue value;
    if (chartGoods_) value = chartGoods_->Format(field);
    std::u16string color = value.color;
    // Closed trading overrides the price's own colour. With no instrument the colour stays empty
    // and the label keeps the one it had.
    if (chartGoods_ && chartGoods_->IsTradingClosed()) color = u"@color/x_text_medium";
    if (!color.empty()) label->SetAttribute("colorText", std::string(color.begin(), color.end()));
    label->SetWindowText(W(value.text));
  };
  show("lb_bid", GoodsFieldId::kBid);
  show("lb_ask", GoodsFieldId::kAsk);
}

// ---- pop-ups of the chart area ------------------------------------------------------------------

void XMainWnd::CreateChartPopups() {
  const win::DWORD style = win::WS_POPUP | win::WS_CLIPCHILDREN;
  drawToolWnd_ = std::make_unique<CDlgDrawToolWnd>();
  // The system sends WM_INITDIALOG only to real dialogs. The palette is created as a plain pop-up,
  // so the message is sent by hand.
  if (drawToolWnd_->Create(m_hWnd, style, win::WS_EX_TOOLWINDOW))
    win::SendMessage(drawToolWnd_->GetHwnd(), win::WM_INITDIALOG, 0, 0);
  else
    drawToolWnd_.reset();
  f10Dialog_ = std::make_unique<XF10Dlg>();
  // A pop-up that could not be created is dropped, so the member is null and the functions that
  // use it test for that.
  if (!f10Dialog_->CreateHidden(m_hWnd)) f10Dialog_.reset();
  marketAlarm_ = std::make_unique<XMarketAlarmWnd>();
  if (!marketAlarm_->CreateHidden(m_hWnd)) marketAlarm_.reset();
}

// Destroys the windows only; the three objects stay in their members until those are reset or the
// main window object goes.
void XMainWnd::DestroyChartPopups() {
  if (drawToolWnd_ && drawToolWnd_->GetHwnd()) drawToolWnd_->DestroyWindow();
  if (f10Dialog_ && f10Dialog_->GetHwnd()) f10Dialog_->DestroyWindow();
  if (marketAlarm_ && marketAlarm_->GetHwnd()) marketAlarm_->DestroyWindow();
  if (XChartCompareWnd* compare = XChartCompareWnd::Existing(); compare && compare->GetHwnd())
    compare->DestroyWindow();
}

// Returns true for messages dealt with here and false for the rest, which the caller has to handle
// itself.
bool XMainWnd::HandleChartMessage(win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  switch (msg) {
    case WM_DRAWTOOL_NOTIFY:
    case WM_DRAWTOOL_COMMAND:
      // Sent, not posted, so the chart has finished with the command before the palette's
      // selection is reset below.
      if (chart::CBlockKLine* block = MainChartBlock()) win::SendMessage(block->GetHwnd(), msg, wp, lp);
      if (msg == WM_DRAWTOOL_COMMAND && drawToolWnd_) drawToolWnd_->ResetSelection();
      return true;
    case WM_OPEN_PRODUCT_INFO:
      OpenProductInfo();
      return true;
    case WM_OPEN_PRICE_ALERT:
      OnOpenPriceAlert(wp, lp);
      return true;
    case WM_ALERTS_CHANGED:
      ShowChartAlerts();
      // A delete or an add changes the rows under the tab at once, not at the next list.
      ShowAlertTabCount();
      return true;
    case WM_DELETE_ALERTS:
      CAlarmDataMgr::GetInstance().DeleteAlarms({static_cast<int32_t>(wp)}, "", "", nullptr);
      return true;
    default:
      return false;
  }
}

// Shows the palette near the chart's top right corner. For a chart from 200 to 1200 and a palette
// 60 wide, the left edge is 1200 - 75 - 60 = 1065. On a chart too narrow for that it starts at the
// chart's left edge.
void XMainWnd::PlaceDrawToolPalette() {
  kit::SHostWnd* chart = PaneWindow("xChartWnd");
  if (!drawToolWnd_ || !drawToolWnd_->GetHwnd() || !chart || !chart->GetHwnd()) return;
  win::RECT rc{}, palette{};
  win::GetWindowRect(chart->GetHwnd(), &rc);
  win::GetWindowRect(drawToolWnd_->GetHwnd(), &palette);
  // The palette ends where the chart's 75-pixel price axis begins, so the axis labels stay in
  // sight while a drawing is placed against them.
  const int left = std::max<int>(rc.left, rc.right - 75 - (palette.right - palette.left));
  win::SetWindowPos(drawToolWnd_->GetHwnd(), nullptr, left, rc.top + 24, 0, 0, win::SWP_NOSIZE | win::SWP_SHOWWINDOW);
}

void XMainWnd::HideDrawToolPalette() {
  if (drawToolWnd_ && drawToolWnd_->GetHwnd()) win::ShowWindow(drawToolWnd_->GetHwnd(), win::SW_HIDE);
}

void XMainWnd::OpenProductInfo() {
  // Tracked before the tests, so a request counts even when no dialog opens.
  Track("1_2_32");
  if (!chartGoods_ || chartGoods_->GetType() != 6 || !f10Dialog_) return;
  win::HWND dialog = f10Dialog_->GetHwnd();
  // A dialog already on screen is left where it is.
  if (!dialog || win::IsWindowVisible(dialog)) return;
  f10Dialog_->SetGoods(chartGoods_);
  CentreOn(dialog, m_hWnd);
  win::ShowWindow(dialog, win::SW_SHOW);
}

// Compares against the main chart's instrument, not the one last chosen for a small chart.
void XMainWnd::OpenCompare() {
  Track("1_2_33");
  Track("1_42_1");
  XChartCompareWnd* compare = XChartCompareWnd::GetInstance();
  if (!compare || !compare->GetHwnd()) return;
  win::ShowWindow(compare->GetHwnd(), win::SW_SHOW);
  CentreOn(compare->GetHwnd(), m_hWnd);
  compare->SetGoods(chartGoods_, 1);
}

void XMainWnd::OnOpenPriceAlert(win::WPARAM wp, win::LPARAM lp) {
  // The sender gives the string away with the message. Adopting it on the first line frees it on
  // every path, including the early returns.
  const std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(lp));
  IGoods* goods = CGoodsManagerNew::GetInstance().GetGoods(static_cast<int32_t>(wp), 0);
  if (!goods || !marketAlarm_ || !marketAlarm_->GetHwnd()) return;
  marketAlarm_->SetGoods(goods);
  Track("1_28_1");
  // Centred only when it comes up from hidden; an open window keeps its place and just changes its
  // instrument.
  if (!win::IsWindowVisible(marketAlarm_->GetHwnd())) CentreOn(marketAlarm_->GetHwnd(), m_hWnd);
  win::ShowWindow(marketAlarm_->GetHwnd(), win::SW_SHOW);
  // Set every time, so a text from an earlier request does not stay when this one brings none.
  marketAlarm_->SetGuideText(text ? kit::Utf8ToW(*text) : std::wstring());
}

void XMainWnd::RequestAlarmList(nbase::PollGate::Ticket ticket) {
  // The title follows the store whatever the load's outcome.
  CAlarmDataMgr::GetInstance().RequestAlarmList(weakFlag_,
                                                [this, ticket = std::move(ticket)](bool) { ShowAlertTabCount(); });
}

// ---- display options ------------------------------------------------------------------------------

void XMainWnd::ResetChartDisplayOptions() {
  // Starts from the default options with three switched on, then gives the same set to the
  // remembered copy, the main chart and whichever small charts already have windows.
  chart::ChartDisplayOptions options;
  options.showAlerts = 1;
  options.tradeButtons = 1;
  options.contextMenu = 1;
  *displayOptions_ = options;
  if (chart::CBlockKLine* block = MainChartBlock()) block->SetDisplayOptions(options);
  for (int n = 1; n <= 4; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "xSimpleChartWnd%d", n);
    if (auto* small = dynamic_cast<XChartWnd*>(PaneWindow(name))) small->SetDisplayOptions(options);
  }
}

// Builds the menu's ticks from a copy of the options, changes the copy by the choice and hands it
// to ApplyDisplayOptions. Dismissing the menu therefore leaves the options as they were.
void XMainWnd::ShowDisplayMenu() {
  kit::SWindow* button = FindChildByName("bt_show");
  if (!button) return;
  const bool multi = MultipleChartsShown();
  kit::SMenu menu;
  if (!menu.LoadMenu(multi ? "SMenu:show_mv" : "SMenu:show")) return;
  if (multi) Track("1_26_1");
  chart::ChartDisplayOptions options = *displayOptions_;
  // The four charts do not use the main chart's options: theirs are made from the defaults plus
  // the two flags remembered for them.
  if (multi) {
    options = chart::ChartDisplayOptions();
    options.clickCrosshair = multiClickCrosshair_;
    options.mainPaneFlag = multiMainPaneFlag_;
    options.showPositions = 0;
  }
  if (options.topBarMode == 1) {
    menu.CheckMenuItem(202, true);
    RefreshQuoteHeader();
  } else if (options.topBarMode == 2) {
    menu.CheckMenuItem(201, true);
  }
  // The bar style comes from the stored "OHLC" value, not from the options: empty gives 0 and
  // ticks 301, anything else gives 2 and ticks 302.
  options.secondWord = CUserDataMgr::GetInstance().GetUserValue("OHLC").empty() ? 0 : 2;
  menu.CheckMenuItem(options.secondWord == 2 ? 302 : 301, true);
  menu.CheckMenuItem(102, options.clickCrosshair != 0);
  menu.CheckMenuItem(104, options.mainPaneFlag != 0);
  menu.CheckMenuItem(103, options.showPositions != 0);
  menu.CheckMenuItem(105, options.showAlerts != 0);
  kit::CRect rc = button->GetWindowRect();
  win::POINT pt{rc.left, rc.bottom + 2};
  win::ClientToScreen(m_hWnd, &pt);
  const int id = menu.TrackPopupMenu(0, pt.x, pt.y, m_hWnd);
  if (id <= 0) return;
  // Flips the flag in place, then reports the code for its new state: from 1 it becomes 0 and the
  // off code is sent.
  auto toggle = [](uint8_t& flag, const char* on, const char* off) {
    flag = flag ? 0 : 1;
    Track(flag ? on : off);
  };
  switch (id) {
    case 201:
    case 202:
      options.topBarMode = id == 201 ? 2 : 1;
      if (kit::SWindow* header = FindChildByName("wnd_k_price")) header->SetVisible(id == 201, true);
      if (kit::SWindow* view = FindChildByName("panel_main_view")) view->UpdateChildrenPosition();
      // Refreshed after the header is made visible, because RefreshQuoteHeader returns at once on
      // a hidden one.
      if (id == 201) RefreshQuoteHeader();
      Track(id == 201 ? "1_26_1" : "1_26_2");
      break;
    case 102:
      toggle(options.clickCrosshair, multi ? "1_27_1" : "1_26_3", multi ? "1_27_2" : "1_26_4");
      break;
    case 104:
      toggle(options.mainPaneFlag, multi ? "1_27_3" : "1_26_7", multi ? "1_27_4" : "1_26_8");
      break;
    case 103:
      toggle(options.showPositions, "1_26_5", "1_26_6");
      break;
    case 105:
      toggle(options.showAlerts, "1_26_9", "1_26_10");
      break;
    case 301:
    case 302:
      // Style 4 is stored as an empty text below and so reads back as 0 at the next opening; both
      // tick 301.
      options.secondWord = id == 302 ? 2 : 4;
      chart::CChartEx::OhlcBars() = id == 302;
      Track(id == 302 ? "1_26_12" : "1_26_11");
      break;
    default:
      return;
  }
  // Written after every choice. For the other commands secondWord still holds what was read from
  // the store, so the bar style survives.
  CUserDataMgr::GetInstance().SetUserValue("OHLC", options.secondWord == 2 ? "1" : "");
  ApplyDisplayOptions(options, multi);
}

// For the four charts only the crosshair and main pane flags are remembered; the rest is fixed
// here and passed to the charts that have windows. The early return keeps the main chart and its
// stored options out of it.
void XMainWnd::ApplyDisplayOptions(const chart::ChartDisplayOptions& chosen, bool multi) {
  chart::ChartDisplayOptions options = chosen;
  if (multi) {
    multiClickCrosshair_ = options.clickCrosshair != 0;
    multiMainPaneFlag_ = options.mainPaneFlag != 0;
    options.tradeButtons = 1;
    options.compact = 1;
    options.contextMenu = 0;
    for (int n = 1; n <= 4; ++n) {
      char name[32];
      std::snprintf(name, sizeof name, "xSimpleChartWnd%d", n);
      if (auto* small = dynamic_cast<XChartWnd*>(PaneWindow(name))) small->SetDisplayOptions(options);
    }
    return;
  }
  *displayOptions_ = options;
  if (chart::CBlockKLine* block = MainChartBlock()) block->SetDisplayOptions(options);
}
