#include "chartwnd/SChartWnd.h"

#include "base/AppMessages.h"
#include "chart/BlockKLine.h"
#include "chart/ChartKLineContext.h"
#include "chartwnd/SBlockHost.h"
#include "chartwnd/SChartDateTime.h"
#include "platform/win/Window.h"
#include "quote/IGoods.h"

namespace {

kit::SWindow* FindControl(kit::SWindow* root, const kit::SWindow* wanted) {
  if (!root || !wanted) return nullptr;
  if (root == wanted) return root;
  for (int i = 0; i < root->GetChildrenCount(); ++i)
    if (kit::SWindow* found = FindControl(root->GetChild(i), wanted)) return found;
  return nullptr;
}

}  // namespace

SChartWnd::SChartWnd(std::string layout) : XWnd(std::move(layout)) {}

SChartWnd::~SChartWnd() { Detach(); }

chart::CBlockKLine* SChartWnd::GetBlock() const {
  auto* host = FindChildByName2<SBlockHost>("xChartWnd");
  return host ? host->GetBlock() : nullptr;
}

chart::CChartKLineContext* SChartWnd::GetContext() const {
  chart::CBlockKLine* block = GetBlock();
  return block ? block->GetKLineContext() : nullptr;
}

void SChartWnd::OnInit() {
  Attach();
  if (chart::CBlockKLine* block = GetBlock()) block->SetPeriod(period_);
  if (auto* strip = FindChildByName2<SChartDateTime>("wnd_chart_time")) strip->SetContext(GetContext());
}

void SChartWnd::Attach() {
  chart::CChartContext* context = GetContext();
  if (context == listened_) return;
  Detach();
  if (context) context->AddListener(this);
  listened_ = context;
}

void SChartWnd::Detach() {
  if (listened_) listened_->RemoveListener(this);
  listened_ = nullptr;
}

void SChartWnd::SetGoods(IGoods* goods) {
  if (!goods) return;  // an unknown id: the chart keeps what it shows
  XWnd::SetGoods(goods);
  Attach();
  chart::CBlockKLine* block = GetBlock();
  if (!block) return;
  if (!block->SetGoods(goods->GetId())) block->Reload(true);
  Reload();
}

void SChartWnd::SetPeriod(int period) {
  if (period < 0 || period > 10) return;
  period_ = period;
  chart::CBlockKLine* block = GetBlock();
  if (!block) return;
  block->SetPeriod(period);
  // Seconds show as a close line, without the high and low marks of candles.
  block->SetKLineType(period <= 1 ? 3 : 4);
  if (chart::CChartKLineContext* context = GetContext()) context->SetShowHighLow(period > 1);
  Reload();
}

void SChartWnd::ZoomIn() {
  if (chart::CBlockKLine* block = GetBlock()) block->ZoomIn();
  RefreshTimeStrip();
}

void SChartWnd::ZoomOut() {
  if (chart::CBlockKLine* block = GetBlock()) block->ZoomOut();
  RefreshTimeStrip();
}

void SChartWnd::Reload() {
  if (!GetGoods()) return;
  if (GetHwnd()) win::InvalidateRect(GetHwnd(), nullptr, win::TRUE);
  RefreshTimeStrip();
}

void SChartWnd::RefreshTimeStrip() {
  auto* strip = FindChildByName2<SChartDateTime>("wnd_chart_time");
  chart::CChartKLineContext* context = GetContext();
  if (!strip || !context) return;
  strip->SetContext(context);
  // The block's axis labels are in the block's coordinates; the strip draws in its own.
  std::vector<chart::AxisLabel> labels = context->GetAxeX().GetLabels();
  if (auto* host = FindChildByName("xChartWnd")) {
    const int dx = host->GetWindowRect().left - strip->GetWindowRect().left;
    for (auto& l : labels) l.x += dx;
    strip->SetOffset(dx);
  }
  strip->SetLabels(labels);
  strip->Invalidate();
}

bool SChartWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                     win::LRESULT& result) {
  switch (msg) {
    case win::WM_INITDIALOG:
      OnInit();
      result = 0;
      return true;
    case win::WM_DESTROY:
      Detach();
      break;
    case win::WM_MOUSEWHEEL:
      if (win::GET_WHEEL_DELTA_WPARAM(wp) <= 0) ZoomOut();
      else ZoomIn();
      break;
    case chart::WM_CHART_SET_PERIOD:
      SetPeriod(static_cast<int>(wp));
      result = 0;
      return true;
    case WM_RISE_FALL_COLOR_CHANGED:
      // The chart elements reload the colours and paint the charts again.
      GetRoot()->OnColorizeOrThemeChanged();
      result = 0;
      return true;
    case WM_LOGGED_OUT:
      // The chart drops what belonged to the account that signed out (its drawings, its
      // selection) at once, not at the next sign-in.
      if (chart::CBlockKLine* block = GetBlock()) win::SendMessage(block->GetHwnd(), msg, wp, lp);
      result = 0;
      return true;
    case WM_CHART_CONTEXT_NOTIFY:
      RefreshTimeStrip();
      result = 0;
      return true;
    case WM_KCHART_REDRAW:
      // The control may have gone since the render posted: only one still in the layout repaints.
      if (kit::SWindow* control = FindControl(GetRoot(), reinterpret_cast<const kit::SWindow*>(wp))) control->Invalidate();
      result = 0;
      return true;
    default:
      break;
  }
  return XWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}
