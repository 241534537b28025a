// A full-screen K-line chart (1920x1080) with an MA price pane and a MACD pane: full repaint,
// one live tick from the quote to the repainted pane with its indicators recalculated, and
// scroll and zoom steps at growing bar counts (which should cost the same). The plain candle
// loop of bench/gfx is the drawing reference.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "chart/ChartApi.h"
#include "chart/ChartColors.h"
#include "chart/ChartEx.h"
#include "chart/ChartKLineContext.h"
#include "formula/runtime/Technique.h"
#include "net/XHttpClient.h"
#include "net/XNetClient.h"
#include "platform/kit/TestDriver.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/CGoodsNew.h"
#include "bench/support/ChartBenchData.h"

namespace {

using benchdata::Bars;
using benchdata::Goods;

struct Chart {
  explicit Chart(int bars, int visible) {
    static kit::TestDriver driver(DRAVIK_SOURCE_DIR "/theme/default");
    chart::LoadIndicatorStore(DRAVIK_BINARY_DIR "/formulasys.dat");
    chart::ChartColors::Get().Reload(1);
    goods = Goods();
    host = win::CreateWindowEx(0, "", "bench", win::WS_POPUP | win::WS_VISIBLE, 0, 0, 1920, 1080, nullptr);
    block = chart::CreateKLineChart(host, gfx::CRect(0, 0, 1920, 1080), goods->GetId(), 2, "BlockKLine", &http, &quotes);
    block->GetContext()->SetVisibleCount(visible);
    block->GetContext()->SetBars(Bars(bars));
    Settle();
  }
  ~Chart() {
    block.reset();
    win::DestroyWindow(host);
  }
  // Until every pane's calculation is back and the window is painted. Asleep while waiting, the
  // user-interface thread's processor time is the work it does.
  void Settle(bool sleep = false) {
    for (;;) {
      win::PumpPendingMessages();
      bool busy = false;
      for (chart::CChartEx* p : block->GetPanes()) busy |= p->IsCalculating();
      if (!busy) break;
      if (sleep) std::this_thread::sleep_for(std::chrono::microseconds(50));
      else std::this_thread::yield();
    }
    win::PumpPendingMessages();
    block->UpdateNow();
  }
  XHttpClient http;
  XNetClient quotes;
  IGoods* goods = nullptr;
  win::HWND host = nullptr;
  std::unique_ptr<chart::CBlockKLine> block;
};

void BM_FullRepaint(benchmark::State& state) {
  Chart chart(10000, static_cast<int>(state.range(0)));
  const int bases = chart.block->BasePaintCount() + chart.block->KeptBasePaintCount();
  for (auto _ : state) {
    chart.block->CBlockChart::Invalidate(true);
    chart.block->UpdateNow();
  }
  state.counters["visible"] = static_cast<double>(chart.block->GetContext()->GetVisibleCount());
  state.counters["bases"] =
      double(chart.block->BasePaintCount() + chart.block->KeptBasePaintCount() - bases) / double(state.iterations());
}
BENCHMARK(BM_FullRepaint)->Arg(200)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Ticks on the newest bar, each settled to the pixels; uiThreadOnly: the user-interface thread's
// share alone (see BM_LiveTickUiThread).
// painted: the pixels a tick painted, on average.
void TickTheNewestBar(benchmark::State& state, Chart& chart, bool uiThreadOnly) {
  auto* context = static_cast<chart::CChartKLineContext*>(chart.block->GetContext());
  int64_t t = context->GetBar(context->GetLoadedCount() - 1)->start + 1;
  int step = 0;
  double painted = 0;
  for (auto _ : state) {
    chart.goods->SetValue(step++ % 2 ? "1.10012" : "1.09987", GoodsFieldId::kBid);
    chart.goods->SetQuoteTime(t);
    context->OnQuote(chart.goods);
    chart.Settle(uiThreadOnly);
    painted += static_cast<double>(chart.block->LastPaintedArea());
  }
  state.counters["painted"] = painted / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}

void BM_LiveTick(benchmark::State& state) {
  Chart chart(static_cast<int>(state.range(0)), 200);
  TickTheNewestBar(state, chart, false);
}
BENCHMARK(BM_LiveTick)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same tick, timed as the user-interface thread's processor time: the quote taken in, the
// indicators' answer taken in and the pixels painted, without the calculation thread's share.
void BM_LiveTickUiThread(benchmark::State& state) {
  Chart chart(static_cast<int>(state.range(0)), 200);
  TickTheNewestBar(state, chart, true);
  state.counters["full"] = chart.block->FullPaintCount();
  state.counters["ticks"] = chart.block->TickPaintCount();
}
BENCHMARK(BM_LiveTickUiThread)->Arg(5000)->Unit(benchmark::kMillisecond);

// A one-bar scroll to and fro with `visible` bars in view: every repaint draws the base layer
// (axes, grid, time strip) again, as a scroll, a zoom or a resize does.
void BM_RepaintNewBase(benchmark::State& state) {
  const int visible = static_cast<int>(state.range(0));
  const int bars = 10001;
  Chart chart(bars, visible);
  chart::CChartContext* context = chart.block->GetContext();
  const int before = chart.block->BasePaintCount();
  int step = 0;
  for (auto _ : state) {
    const int back = ++step % 2;
    context->SetVisibleRange(bars - visible - back, bars - back);
    chart.Settle();
  }
  state.counters["bases"] = double(chart.block->BasePaintCount() - before) / double(state.iterations());
}
BENCHMARK(BM_RepaintNewBase)->Arg(200)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScrollStep(benchmark::State& state) {
  const int bars = static_cast<int>(state.range(0));
  Chart chart(bars, 200);
  chart::CChartContext* context = chart.block->GetContext();
  int offset = 0;
  for (auto _ : state) {
    offset = (offset + 1) % 100;
    context->SetVisibleRange(bars - 200 - offset, bars - offset);
    chart.Settle();
  }
}
BENCHMARK(BM_ScrollStep)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ZoomStep(benchmark::State& state) {
  Chart chart(static_cast<int>(state.range(0)), 200);
  for (auto _ : state) {
    chart.block->ZoomIn();
    chart.Settle();
    chart.block->ZoomOut();
    chart.Settle();
  }
}
BENCHMARK(BM_ZoomStep)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
