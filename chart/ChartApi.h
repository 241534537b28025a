// The small public entry point of the chart engine for the windows that host a chart.
//
//   chart::LoadIndicatorStore();                     // once at start-up ("formulasys.dat")
//   auto chart = chart::CreateKLineChart(parent, rect, goodsId, kPeriodMin15);
//   chart->SetPeriod(kPeriodHr4);  chart->SetGoods(otherId);  MoveWindow(chart->GetHwnd(), ...)
//
// The returned block owns its window; destroy it before its parent. User-interface thread only.
// Bars come from the program's HTTP client and quote channel (the main window's drain and quote
// pump must run); tests pass clients of their own.
#pragma once

#include <memory>
#include <string>

#include "chart/BlockKLine.h"

namespace chart {

// Host presets by element name: "BlockKLine" (the main chart), "BlockTrialKLine",
// "XChartPopWnd", "QuickKLine", "BlockMultiKLine", "BlockCompareKLine".
ChartDisplayOptions PresetOptions(const std::string& hostElement, short* chartMode, int* paneCount);

// Reads the indicator catalogue from the store (default: "formulasys.dat" beside the
// executable); false when it cannot be read. A second call reads nothing.
bool LoadIndicatorStore(const std::string& path = {});

// A K-line chart as a child window of parent for an instrument and period (KLinePeriod).
std::unique_ptr<CBlockKLine> CreateKLineChart(win::HWND parent, const gfx::CRect& rect, int goodsId, int period,
                                              const std::string& hostElement = "BlockKLine",
                                              XHttpClient* http = nullptr, XNetClient* quotes = nullptr);

}  // namespace chart
