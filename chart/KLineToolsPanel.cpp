/*
 * Answers the drawing tools' questions about a K-line block by forwarding them: bar columns, times
 * and widths go to the block's K-line context, prices and the plot rectangle to its main pane.
 * Nothing is cached here, so an answer reflects the block's present state. Without a main pane,
 * prices and rows come back as 0 and the rectangle is empty.
 */
#include "chart/KLineToolsPanel.h"

#include <algorithm>

#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "chart/BlockKLine.h"
#include "chart/ChartEx.h"
#include "chart/ChartKLineContext.h"
#include "platform/win/Input.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"

namespace chart {

namespace {

// A bar's value, 0 outside the bars.
template <class F>
double BarValue(CBlockKLine& block, int index, F f) {
  const KData* bar = block.GetKLineContext()->GetBar(index);
  return bar ? f(*bar) : 0.0;
}

}  // namespace

int CKLineToolsPanel::XToBarIndex(int x) { return block_.GetKLineContext()->XToDataIndex(x); }

int CKLineToolsPanel::BarIndexToX(int index) { return block_.GetKLineContext()->DataIndexToX(index); }

double CKLineToolsPanel::YToPrice(int y) {
  CChartEx* pane = block_.GetMainPane();
  return pane ? pane->GetPriceAxis().PosToValue(y) : 0.0;
}

int CKLineToolsPanel::PriceToY(double price) {
  CChartEx* pane = block_.GetMainPane();
  return pane ? pane->ValueToY(price) : 0;
}

int64_t CKLineToolsPanel::XToBarKey(int x) {
  const int index = XToBarIndex(x);
  // A key of -1 stands for no bar; the context is not asked for the time of a negative index.
  if (index < 0) return -1;
  return block_.GetKLineContext()->GetBarTime(index);
}

int CKLineToolsPanel::BarKeyToX(int64_t key) {
  const CChartKLineContext* context = block_.GetKLineContext();
  const std::vector<KData>& bars = context->GetBars();
  // A binary search, so the bars must be in ascending order of start. A key between two bars takes
  // the later one: with starts 100, 200 and 300, key 150 finds 200, while key 301 finds none and
  // is mapped as index -1.
  auto at = std::lower_bound(bars.begin(), bars.end(), key,
                             [](const KData& bar, int64_t k) { return bar.start < k; });
  if (at == bars.end()) return BarIndexToX(-1);
  return BarIndexToX(static_cast<int>(at - bars.begin()) + context->GetDataBegin());
}

double CKLineToolsPanel::GetBarOpen(int index) { return BarValue(block_, index, [](const KData& b) { return b.open; }); }
double CKLineToolsPanel::GetBarHigh(int index) { return BarValue(block_, index, [](const KData& b) { return b.high; }); }
double CKLineToolsPanel::GetBarLow(int index) { return BarValue(block_, index, [](const KData& b) { return b.low; }); }
double CKLineToolsPanel::GetBarClose(int index) {
  return BarValue(block_, index, [](const KData& b) { return b.close; });
}
double CKLineToolsPanel::GetBarValue(int) { return 0.0; }

win::HWND CKLineToolsPanel::GetHwnd() { return block_.GetHwnd(); }

gfx::CRect CKLineToolsPanel::GetChartRect() {
  CChartEx* pane = block_.GetMainPane();
  return pane ? pane->GetAxisRect() : gfx::CRect();
}

double CKLineToolsPanel::GetBarWidth() { return block_.GetKLineContext()->GetBarWidth(); }

int CKLineToolsPanel::GetGoodsId() { return block_.GetGoodsId(); }

// Expects first <= last, since each end is checked against one limit only.
bool CKLineToolsPanel::IsBarRangeValid(int first, int last) {
  const CChartKLineContext* context = block_.GetKLineContext();
  return first >= context->GetDataBegin() && last < context->GetBarCount();
}

void CKLineToolsPanel::ClipCursorToChart(bool on) {
  // The drawing flag follows the request even when no clip can be placed below.
  block_.GetKLineContext()->SetDrawing(on ? 1 : 0);
  const gfx::CRect r = GetChartRect();
  if (!on || r.IsRectEmpty() || !GetHwnd()) {
    win::ClipCursor(nullptr);
    return;
  }
  // ClipCursor takes screen coordinates, while the chart rectangle is in the window's client
  // coordinates.
  win::POINT tl{r.left, r.top}, br{r.right, r.bottom};
  win::ClientToScreen(GetHwnd(), &tl);
  win::ClientToScreen(GetHwnd(), &br);
  const win::RECT clip{tl.x, tl.y, br.x, br.y};
  win::ClipCursor(&clip);
}

void CKLineToolsPanel::NotifyToolbar() {
  win::HWND main = AppServices::GetMainHwnd();
  // Posting returns without waiting for the main window to handle the message; wParam carries the
  // block's window.
  if (main && win::IsWindow(main))
    win::PostMessage(main, WM_DRAWTOOL_COMMAND, reinterpret_cast<win::WPARAM>(GetHwnd()), 0);
}

std::wstring CKLineToolsPanel::GetPeriodName() {
  static const wchar_t* const kNames[] = {L"sec1", L"sec5", L"min1", L"min5", L"min15", L"min30",
                                          L"min60", L"hr4", L"day", L"week", L"month"};
  const int period = block_.GetKLineContext()->GetPeriod();
  // The bound 10 is the table's last index and must grow with it; other periods give an empty
  // name.
  return period >= 0 && period <= 10 ? kNames[period] : L"";
}

}  // namespace chart
