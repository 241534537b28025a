#include "chartwnd/XChartWnd.h"

#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "base/KLinePeriod.h"
#include "chart/BlockKLine.h"
#include "chartwnd/SBlockHost.h"
#include "platform/kit/controls/ItemLocator.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/kit/controls/SListView.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "quote/IGoods.h"
#include "trade/CPositionDataMgr.h"

namespace {

XChartWnd* g_active = nullptr;
const char* const kPeriods[] = {"M1", "M5", "M15", "M30", "H1", "H4", "D1", "W1"};

}  // namespace

XChartWnd::XChartWnd(std::string layout) : kit::SHostWnd(layout.empty() ? "LAYOUT:XML_SIMPLE_CHART" : layout) {
  OnCommand("x_zoom_in", [this] { ZoomIn(); });
  OnCommand("x_zoom_out", [this] { ZoomOut(); });
  OnCommand("x_kline_p_num", [this] { OnPositionCountClick(); });
  OnEvent(kit::EVT_CB_SELCHANGE, "cb_period", [this](kit::EventArgs*) {
    OnPeriodChanged();
    return true;
  });
}

XChartWnd::~XChartWnd() {
  // The hosts live as long as the main window, but a destroyed active one must not be reached.
  if (g_active == this) g_active = nullptr;
}

XChartWnd* XChartWnd::GetActive() { return g_active; }

chart::CBlockKLine* XChartWnd::GetBlock() const {
  auto* host = FindChildByName2<SBlockHost>("xChartWnd");
  return host ? host->GetBlock() : nullptr;
}

void XChartWnd::OnInit() {
  period_ = FindChildByName2<kit::SComboBox>("cb_period");
  periods_->SetItems(std::vector<std::string>(std::begin(kPeriods), std::end(kPeriods)));
  if (!period_) return;
  if (kit::SListView* list = period_->GetListView()) list->SetItemLocator(std::make_shared<kit::SListViewItemLocatorFix>(24, 0));
  period_->SetAdapter(periods_);
  period_->SetCurSel(6);
  period_->RequestRelayout();
}

void XChartWnd::SetGoods(IGoods* goods) {
  if (!goods || goods == goods_) return;
  goods_ = goods;
  if (chart::CBlockKLine* block = GetBlock()) block->SetGoods(goods->GetId());
  UpdatePositionCount();
  if (kit::SWindow* code = FindChildByName("x_kline_code")) {
    code->SetWindowText(goods->GetName());
    code->RequestRelayout();
  }
}

void XChartWnd::SetDisplayOptions(const chart::ChartDisplayOptions& options) {
  if (chart::CBlockKLine* block = GetBlock()) block->SetDisplayOptions(options);
}

void XChartWnd::SetKLineType(int type) {
  if (chart::CBlockKLine* block = GetBlock()) block->SetKLineType(static_cast<short>(type));
}

void XChartWnd::ZoomIn() {
  if (chart::CBlockKLine* block = GetBlock()) block->ZoomIn();
}

void XChartWnd::ZoomOut() {
  if (chart::CBlockKLine* block = GetBlock()) block->ZoomOut();
}

void XChartWnd::UpdatePositionCount() {
  kit::SWindow* badge = FindChildByName("x_kline_p_num");
  if (!goods_ || !badge) return;
  const int n = CPositionDataMgr::Instance().CountBySymbol(goods_->GetName());
  if (n == 0) {
    badge->SetVisible(false, true);
    return;
  }
  badge->SetWindowText(n < 10 ? std::to_string(n) : std::string("9+"));
  badge->SetVisible(true, true);
}

void XChartWnd::OnPositionCountClick() {
  if (!goods_) return;
  const win::HWND main = AppServices::GetMainHwnd();
  if (main && win::IsWindow(main))
    win::PostMessage(main, WM_SHOW_SYMBOL_POSITIONS, static_cast<win::WPARAM>(goods_->GetId()), 0);
}

void XChartWnd::OnPeriodChanged() {
  if (!period_ || period_->GetCurSel() < 0) return;
  period_->RequestRelayout();
  chart::CBlockKLine* block = GetBlock();
  if (!block) return;
  const std::wstring text = period_->GetLBText(period_->GetCurSel());
  block->SetPeriod(ToPeriodIndex(std::string(text.begin(), text.end())));
}

void XChartWnd::Activate(int state) {
  if (kit::SWindow* frame = FindChildByName("wnd_kline")) {
    frame->SetCheck(state == 1);
    frame->SetAttribute("colorBorder", state == 1 ? "@color/accent" : "@color/border");
  }
  chart::CBlockKLine* block = GetBlock();
  if (state == 0 && block) block->ShowCrosshair(false);
  if (state == 1 && g_active != this) {
    if (g_active) g_active->Activate(0);
    g_active = this;
  }
  if (GetHwnd()) win::InvalidateRect(GetHwnd(), nullptr, win::TRUE);
}

bool XChartWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                     win::LRESULT& result) {
  switch (msg) {
    case win::WM_INITDIALOG:
      OnInit();
      result = 0;
      return true;
    case win::WM_LBUTTONDOWN:
      win::PostMessage(hwnd, WM_CHART_ACTIVATE, 1, 0);
      // The chart reports a press in it with a bare WM_LBUTTONDOWN, after the chart has had the
      // press and maybe its release too. Handed on, the kit took it for a press at (0, 0) and
      // held the mouse for a release that never came: the chart heard no more moves or clicks.
      if (!(wp & win::MK_LBUTTON)) {
        result = 0;
        return true;
      }
      break;  // a press on the host's own title line: the kit handles it as usual
    case win::WM_KEYDOWN:
    case win::WM_KEYUP:
      if (chart::CBlockKLine* block = GetBlock()) win::SendMessage(block->GetHwnd(), msg, wp, lp);
      result = 0;
      return true;
    case WM_LOGGED_OUT:
      // The chart drops what belonged to the account that signed out (its drawings, its
      // selection) at once, not at the next sign-in.
      if (chart::CBlockKLine* block = GetBlock()) win::SendMessage(block->GetHwnd(), msg, wp, lp);
      result = 0;
      return true;
    case WM_RISE_FALL_COLOR_CHANGED:
      GetRoot()->OnColorizeOrThemeChanged();
      result = 0;
      return true;
    case WM_POSITIONS_CHANGED:
      UpdatePositionCount();
      result = 0;
      return true;
    case WM_CHART_ACTIVATE: {
      // The block reports a press in it with itself as wParam: a click into this host.
      chart::CBlockKLine* block = GetBlock();
      const bool fromBlock = block && wp == reinterpret_cast<win::WPARAM>(static_cast<chart::CBlockChart*>(block));
      Activate(fromBlock ? 1 : static_cast<int>(wp));
      result = 0;
      return true;
    }
    default:
      break;
  }
  return kit::SHostWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}
