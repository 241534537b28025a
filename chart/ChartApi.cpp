/*
 * Turns a host element name into a ready chart window and loads the indicator catalogue that the
 * process shares. CreateKLineChart takes its options, chart mode and pane count from
 * PresetOptions, applies options and mode before the window exists, then sets period, panes and
 * line type, and names the instrument last.
 */
#include "chart/ChartApi.h"

#include "chart/ChartColors.h"
#include "formula/lang/IndicatorManager.h"
#include "platform/win/System.h"

namespace chart {

// Writes through both pointers unconditionally, so neither may be null.
ChartDisplayOptions PresetOptions(const std::string& host, short* chartMode, int* paneCount) {
  ChartDisplayOptions o;
  // Only these six flags are cleared; the others keep their ChartDisplayOptions defaults unless a
  // branch sets them.
  o.clickCrosshair = o.mainPaneFlag = o.showPositions = o.showAlerts = o.mainHeadBar = o.tradeButtons = 0;
  *chartMode = 0;
  *paneCount = 2;
  if (host == "BlockTrialKLine") {
    o.clickCrosshair = o.mainPaneFlag = o.mainHeadBar = o.singlePane = 1;
    *paneCount = 1;
  } else if (host == "XChartPopWnd") {
    o.topBarMode = 0;
    o.popupFlag = 1;
    *chartMode = 7;
    *paneCount = 1;
  } else if (host == "QuickKLine") {
    o.topBarMode = 0;
    o.clickCrosshair = o.singlePane = o.contextMenu = 1;
    o.showStopLossTags = o.showTakeProfitTags = o.showPriceLine = o.showQuickTags = 1;
    *paneCount = 1;
  } else if (host == "BlockMultiKLine") {
    o.clickCrosshair = o.mainPaneFlag = o.mainHeadBar = o.tradeButtons = o.compact = 1;
  } else if (host == "BlockCompareKLine") {
    o.topBarMode = 0;
    o.clickCrosshair = o.fixedCrosshair = 1;
    *paneCount = 1;
  } else {  // "BlockKLine"
    // Any unrecognised host name also lands here, with mode 0 and two panes.
    o.clickCrosshair = o.mainPaneFlag = o.showPositions = o.showAlerts = o.mainHeadBar = o.tradeButtons = 1;
    o.contextMenu = 1;
  }
  return o;
}

bool LoadIndicatorStore(const std::string& path) {
  static bool loaded = false;
  if (loaded) return true;
  const std::string file = path.empty() ? win::GetModuleDir() + "/formulasys.dat" : path;
  // A failed load leaves the flag false, so a later call tries again; after a success, a different
  // path is ignored.
  loaded = CIndicatorManager::GetInstance()->LoadFile(file.c_str(), true);
  return loaded;
}

std::unique_ptr<CBlockKLine> CreateKLineChart(win::HWND parent, const gfx::CRect& rect, int goodsId, int period,
                                              const std::string& hostElement, XHttpClient* http, XNetClient* quotes) {
  short mode = 0;
  int panes = 2;
  const ChartDisplayOptions options = PresetOptions(hostElement, &mode, &panes);
  auto block = std::make_unique<CBlockKLine>(hostElement == "QuickKLine", http, quotes);
  block->SetDisplayOptions(options);
  block->SetChartMode(mode);
  // On failure the unique_ptr destroys the block, and the caller must check for null.
  if (!block->Create(parent, rect)) return nullptr;
  ChartColors::Get().Reload();
  block->SetPeriod(period);
  // A preset of 2 is not passed on; the block then keeps its own pane count.
  if (panes == 1) block->SetPaneCount(1);
  if (hostElement == "QuickKLine") block->SetKLineType(3);
  block->SetGoods(goodsId);
  return block;
}

}  // namespace chart
