/*
 * Shows up to three instruments side by side, each with a chart, a period selector and the prices
 * of its latest day bar. Choosing an instrument through SetGoods hands it to the panel's chart,
 * resets the stored bar to placeholders, renews the quote subscription and asks the server for the
 * last two day bars. The reply replaces the whole bar, while each quote moves its close and
 * stretches its high and low; both work on the same bars_ entry, which UpdateSlotLabels turns into
 * label text. Panels are numbered from 1 in every call and in the layout names, while the arrays
 * are indexed from 0.
 */
#include "chartwnd/XChartCompareWnd.h"

#include <set>

#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "base/KLinePeriod.h"
#include "base/NumberUtil.h"
#include "base/TimeUtil.h"
#include "chart/BarText.h"
#include "chart/BlockKLine.h"
#include "chartwnd/ChartWndShell.h"
#include "chartwnd/SBlockHost.h"
#include "chartwnd/SChildWnd.h"
#include "net/CUATracker.h"
#include "net/XHttpClient.h"
#include "net/XNetClient.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/win/Window.h"
#include "quote/IGoods.h"
#include "quote/XSymbolComboBox.h"

namespace {

// Set once the window has been created and cleared by the destructor, so GetInstance makes a new
// window after the old one has gone.
XChartCompareWnd* g_instance = nullptr;

using ua::Track;

// Widens byte by byte without decoding, so it suits plain ASCII such as price digits.
std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The stored price text, else the number with the bar's decimals; coloured against the
// previous close.
void SetPrice(kit::SWindow* w, const KData& bar, const std::u16string& text, double value) {
  if (!w) return;
  const std::string shown = text.empty() ? chart::FormatPrice(value, bar.decimals) : std::string(text.begin(), text.end());
  w->SetWindowText(shown);
  const std::u16string color = chart::ColorOf(bar, value);
  w->SetAttribute("colorText", std::string(color.begin(), color.end()));
}

}  // namespace

// The pointer is stored before WM_INITDIALOG is sent, so Existing() already finds the window while
// OnInit runs. When creation fails the object is deleted here and nothing is stored, so a later
// call tries again.
XChartCompareWnd* XChartCompareWnd::GetInstance() {
  if (g_instance) return g_instance;
  auto* wnd = new XChartCompareWnd();
  if (!wnd->Create(AppServices::GetMainHwnd(), win::WS_POPUP | win::WS_CLIPCHILDREN, win::WS_EX_TOOLWINDOW)) {
    delete wnd;
    return nullptr;
  }
  g_instance = wnd;
  wnd->SendMessageToSelf(win::WM_INITDIALOG, 0, 0);
  return wnd;
}

XChartCompareWnd* XChartCompareWnd::Existing() { return g_instance; }

XChartCompareWnd::XChartCompareWnd() : kit::SHostWnd("LAYOUT:XML_COMPARE_WND") {
  OnEvent(kit::EVT_CMD, "ck_expand", [this](kit::EventArgs* e) {
    OnExpand(e->idFrom, e->sender->IsChecked());
    return true;
  });
  // One handler serves the symbol fields of all panels: OnInit gives each field its panel number
  // as ID, and that number arrives here as idFrom.
  OnEvent(kit::EVT_CMD, "cb_symbol", [this](kit::EventArgs* e) {
    OnSymbolClick(e->idFrom);
    return true;
  });
  OnCommandId(2, [this] { OnClose(); });
}

XChartCompareWnd::~XChartCompareWnd() {
  // Dropping the flag first makes callbacks that still hold a guard on it see the window as gone.
  flag_.reset();
  if (g_instance == this) g_instance = nullptr;
}

kit::SWindow* XChartCompareWnd::Panel(int n) const { return FindChildByName("wnd_chart_" + std::to_string(n)); }
kit::SWindow* XChartCompareWnd::Title(int n) const { return FindChildByName("wnd_title_" + std::to_string(n)); }

// An out-of-range panel gives null here, whereas GetBar clamps it to the nearest panel: 0 reads
// panel 1 and 5 reads panel 3.
IGoods* XChartCompareWnd::GetGoods(int n) const { return n >= 1 && n <= kPanels ? goods_[n - 1] : nullptr; }
const CompareBar& XChartCompareWnd::GetBar(int n) const { return bars_[std::clamp(n, 1, kPanels) - 1]; }

// Null when the panel, its chart host or the block within it is absent, so callers test the result
// before use.
chart::CBlockKLine* XChartCompareWnd::GetBlock(int n) const {
  kit::SWindow* panel = Panel(n);
  auto* host = panel ? dynamic_cast<SBlockHost*>(panel->FindChildByName("xChartWnd")) : nullptr;
  return host ? host->GetBlock() : nullptr;
}

void XChartCompareWnd::OnInit() {
  goods_.fill(nullptr);
  ChartWndShell::Get().Register(GetHwnd());
  UpdateTitlePrefixes();
  for (int n = 1; n <= kPanels; ++n)
    if (kit::SWindow* panel = Panel(n))
      if (kit::SWindow* symbol = panel->FindChildByName("cb_symbol")) symbol->SetID(n);
  // A fresh flag takes over before any instrument is set, and the requests and subscriptions made
  // from here on are tied to it.
  flag_ = std::make_shared<nbase::WeakFlag>();
  // Only the first two panels are set up at the start; OnExpand does the same for whichever panel
  // is toggled, the third included.
  SetupChart(1);
  SetupChart(2);
}

// Links the panel's period selector to its chart, which also applies the period now selected
// there. It may run repeatedly, as OnExpand calls it on every toggle.
void XChartCompareWnd::SetupChart(int n) {
  chart::CBlockKLine* block = GetBlock(n);
  if (!block) return;
  if (kit::SWindow* panel = Panel(n))
    if (auto* slot = dynamic_cast<SChildWnd*>(panel->FindChildByName("xPeriod")))
      if (auto* period = dynamic_cast<XComparePeriodWnd*>(slot->GetWnd())) period->SetChart(block);
  block->SetChartMode(2);
}

// The new instrument must be in goods_ before Subscribe and RequestLatestBar run: the first
// collects its codes from that array, and the reply to the second is accepted only while the array
// still holds the same instrument.
void XChartCompareWnd::SetGoods(IGoods* goods, int n) {
  if (!goods || n < 1 || n > kPanels || goods_[n - 1] == goods) return;
  goods_[n - 1] = goods;
  kit::SWindow* panel = Panel(n);
  if (kit::SWindow* symbol = panel ? panel->FindChildByName("cb_symbol") : nullptr) symbol->SetWindowText(goods->GetName());
  if (chart::CBlockKLine* block = GetBlock(n)) block->SetGoods(goods->GetId());
  CompareBar& bar = bars_[n - 1];
  bar = CompareBar();
  // The dashes stand in for the numbers, which are still the defaults of a new bar, because
  // SetPrice prefers a text that is not empty.
  bar.openText = bar.highText = bar.lowText = bar.closeText = u"---";
  // With the flag down, the next quote starts a new range instead of being compared with the reset
  // low and high.
  seeded_[n - 1] = false;
  if (kit::SWindow* title = Title(n))
    if (kit::SWindow* code = title->FindChildByName("lb_codeName")) code->SetWindowText(goods->GetName());
  Subscribe();
  UpdateAllLabels();
  RequestLatestBar(n, goods);
}

// Passes the codes of all panels, not just the changed one. The set merges duplicates, so two
// panels on the same instrument contribute one code.
void XChartCompareWnd::Subscribe() {
  std::set<std::string> codes;
  for (IGoods* g : goods_)
    if (g) codes.insert(g->GetCode());
  XNetClient::GetInstance().SubscribeCodes(codes, flag_, [this] { OnQuote(); });
}

void XChartCompareWnd::RequestLatestBar(int n, IGoods* goods) {
  Json::Value params(Json::objectValue);
  params["code"] = goods->GetCode();
  params["type"] = "day";
  // Two bars are requested because the one before the latest supplies the previous close.
  params["count"] = 2;
  // The latest bar always comes from the program's own API host, not the discovered one.
  XHttpClient::GetInstance().PostAsync(
      AppServices::GetDefaultApiAddress() + "/api/quotation/kchat/latest", params, flag_,
      [this, n, goods](const XResponse& reply) { OnLatestBar(n, goods, reply); }, true);
}

// The bar is filled aside and stored in one piece, so a failed or empty reply leaves the panel's
// present values alone. The server's texts are kept beside the parsed numbers: the labels show the
// texts, and the numbers serve comparison and colouring.
void XChartCompareWnd::OnLatestBar(int n, IGoods* goods, const XResponse& reply) {
  // A reply for an instrument the panel has since left would show the wrong prices.
  if (goods_[n - 1] != goods || !reply.IsSuccess()) return;
  const Json::Value data = reply.GetData();
  if (!data.isArray() || data.empty()) return;
  const Json::Value& last = data[data.size() - 1];
  CompareBar bar;
  const std::string h = last["h"].asString(), l = last["l"].asString(), o = last["o"].asString(),
                    c = last["c"].asString();
  bar.highText = U16(h);
  bar.lowText = U16(l);
  bar.openText = U16(o);
  bar.closeText = U16(c);
  StringToDouble(h, &bar.high);
  StringToDouble(l, &bar.low);
  StringToDouble(o, &bar.open);
  StringToDouble(c, &bar.close);
  bar.start = last["u"].asInt64();
  bar.decimals = goods->GetDecimals();
  // With two bars, index 1 is the latest and index 0 gives the previous close; with a single bar
  // prevClose keeps its default.
  if (data.size() >= 2) StringToDouble(data[data.size() - 2]["c"].asString(), &bar.prevClose);
  bars_[n - 1] = bar;
  // From now on quotes widen the server's range rather than open their own.
  seeded_[n - 1] = true;
}

// A changed number has its text cleared, since SetPrice would otherwise go on showing the old
// text. With low 10 and high 12, a quote of 13 sets close and high to 13 and clears those two
// texts, while the low keeps the text it had.
void XChartCompareWnd::OnQuote() {
  for (int i = 0; i < kPanels; ++i) {
    IGoods* g = goods_[i];
    if (!g) continue;
    CompareBar& bar = bars_[i];
    const double x = g->GetValue(7);
    bar.close = x;
    bar.closeText.clear();
    // Before the day's bar has come the first quote opens the range, so low does not stay 0.
    if (!seeded_[i]) {
      bar.low = bar.high = x;
      bar.lowText.clear();
      bar.highText.clear();
      seeded_[i] = true;
    }
    if (x < bar.low) {
      bar.low = x;
      bar.lowText.clear();
    }
    if (x > bar.high) {
      bar.high = x;
      bar.highText.clear();
    }
  }
  UpdateAllLabels();
}

// Panels without a chart block are passed over.
void XChartCompareWnd::UpdateAllLabels() {
  for (int n = 1; n <= kPanels; ++n)
    if (GetBlock(n)) UpdateSlotLabels(n);
}

void XChartCompareWnd::UpdateSlotLabels(int n) {
  IGoods* goods = GetGoods(n);
  kit::SWindow* panel = Panel(n);
  if (!goods || !panel) return;
  // Works on a copy, so the decimals filled in for display do not alter the stored bar. Zero
  // counts as not set and is replaced by the instrument's own number of decimals.
  CompareBar bar = bars_[n - 1];
  bar.decimals = bar.decimals ? bar.decimals : goods->GetDecimals();
  SetPrice(panel->FindChildByName("lb_open"), bar, bar.openText, bar.open);
  SetPrice(panel->FindChildByName("lb_high"), bar, bar.highText, bar.high);
  SetPrice(panel->FindChildByName("lb_low"), bar, bar.lowText, bar.low);
  SetPrice(panel->FindChildByName("lb_close"), bar, bar.closeText, bar.close);
  if (kit::SWindow* web = panel->FindChildByName("lb_webName")) {
    web->SetWindowText(goods->GetWebName());
    web->SetToolTipText(L"");
  }
  // A bar without a start time, as after SetGoods or when only quotes have come, shows an empty
  // date.
  if (kit::SWindow* date = panel->FindChildByName("lb_dt")) date->SetWindowText(bar.start ? FormatDate(bar.start) : std::string());
}

void XChartCompareWnd::UpdateTitlePrefixes() {
  for (int n = 1; n <= kPanels; ++n) {
    kit::SWindow* title = Title(n);
    kit::SWindow* prefix = title ? title->FindChildByName("lb_prefix") : nullptr;
    if (!prefix) continue;
    std::wstring text = kit::SApplication::Get().Translate(L"2_156");
    const std::wstring value = std::to_wstring(n);
    // The placeholder is 7 characters long, and its replacement is only digits, so the loop ends.
    // For panel 2 a text "A&value&" becomes "A2", then "A2-" with the dash.
    for (size_t at; (at = text.find(L"&value&")) != std::wstring::npos;) text.replace(at, 7, value);
    prefix->SetWindowText(text + L"-");
  }
}

void XChartCompareWnd::OnLanguageChanged() {
  kit::SHostWnd::OnLanguageChanged();
  // The prefixes are composed in code with the panel number, so they have to be built again from
  // the newly translated text.
  UpdateTitlePrefixes();
}

// A checked box hides the panel and an unchecked one shows it; the second event name of each pair
// belongs to the checked state.
void XChartCompareWnd::OnExpand(int n, bool checked) {
  kit::SWindow* panel = Panel(n);
  if (!panel) return;
  panel->SetVisible(!checked, true);
  SetupChart(n);
  static const char* const kEvents[3][2] = {{"1_42_3", "1_42_4"}, {"1_42_7", "1_42_8"}, {"1_42_11", "1_42_12"}};
  if (n >= 1 && n <= kPanels) Track(kEvents[n - 1][checked ? 1 : 0]);
  UpdateAllLabels();
}

void XChartCompareWnd::OnSymbolClick(int n) {
  if (n < 1 || n > kPanels) return;
  static const char* const kEvents[] = {"1_42_5", "1_42_9", "1_42_13"};
  Track(kEvents[n - 1]);
  kit::SWindow* panel = Panel(n);
  kit::SWindow* field = panel ? panel->FindChildByName("cb_symbol") : nullptr;
  if (!field) return;
  // The list opens 4 units below the field's lower left corner, converted to screen coordinates
  // for the pop-up.
  kit::CPoint pt(field->GetWindowRect().left, field->GetWindowRect().bottom + 4);
  ClientToScreen(pt);
  SymbolComboParams params;
  params.layout = "LAYOUT:XML_SYMBOL_COMBOBOX_WND";
  // The selection can arrive after this window has been deleted, so the callback tests its own
  // guard before it touches any member.
  nbase::WeakFlagGuard alive = flag_;
  params.onSelect = [this, n, alive](IGoods* goods) {
    if (alive.expired()) return;
    Track("1_42_16");
    SetGoods(goods, n);
  };
  XSymbolComboBox::Open(params, GetHwnd(), pt.x, pt.y);
}

void XChartCompareWnd::OnClose() {
  Track("1_42_2");
  ChartWndShell::Get().Unregister(GetHwnd());
  // Destroying the window leads to OnFinalMessage, which deletes the object, so this has to stay
  // the last step.
  DestroyWindow();
}

// The base class runs first because no member may be used after the delete.
void XChartCompareWnd::OnFinalMessage(win::HWND hwnd) {
  kit::SHostWnd::OnFinalMessage(hwnd);
  delete this;
}

bool XChartCompareWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                            win::LRESULT& result) {
  switch (msg) {
    case win::WM_INITDIALOG:
      OnInit();
      result = 0;
      return true;
    case WM_COMPARE_REFRESH:
      UpdateAllLabels();
      result = 0;
      return true;
    case WM_SELECT_SYMBOL:
    case WM_CHART_ACTIVATE:
      result = 0;
      return true;
    case WM_RISE_FALL_COLOR_CHANGED:
      GetRoot()->OnColorizeOrThemeChanged();
      result = 0;
      return true;
    // Also covers a window destroyed without OnClose, for instance together with its owner. The
    // message still goes on to the base class.
    case win::WM_DESTROY:
      ChartWndShell::Get().Unregister(hwnd);
      break;
    default:
      break;
  }
  return kit::SHostWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

// ---- XComparePeriodWnd ---------------------------------------------------------------------------

XComparePeriodWnd::XComparePeriodWnd() : kit::SHostWnd("LAYOUT:XML_X_PERIOD") {
  OnEvent(kit::EVT_CB_SELCHANGE, "cb_period", [this](kit::EventArgs*) {
    OnPeriodChanged();
    return true;
  });
}

// Keeps the chart even when nothing is selected yet; its period is then left as it is until the
// trader picks one.
void XComparePeriodWnd::SetChart(chart::CBlockKLine* block) {
  block_ = block;
  auto* combo = FindChildByName2<kit::SComboBox>("cb_period");
  if (!combo || !block_ || combo->GetCurSel() < 0) return;
  const std::wstring text = combo->GetLBText(combo->GetCurSel());
  block_->SetPeriod(ToPeriodIndex(std::string(text.begin(), text.end())));
}

void XComparePeriodWnd::OnPeriodChanged() {
  auto* combo = FindChildByName2<kit::SComboBox>("cb_period");
  if (!combo || combo->GetCurSel() < 0) return;
  if (block_) {
    const std::wstring text = combo->GetLBText(combo->GetCurSel());
    block_->SetPeriod(ToPeriodIndex(std::string(text.begin(), text.end())));
    // Hands the keyboard focus from the selector to the chart whose period was changed.
    if (block_->GetHwnd()) win::SetFocus(block_->GetHwnd());
  }
  Track("1_42_6");
  Track("1_42_10");
  Track("1_42_14");
}

bool XComparePeriodWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                             win::LRESULT& result) {
  if (msg == win::WM_INITDIALOG) {
    result = 0;
    return true;
  }
  return kit::SHostWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}
