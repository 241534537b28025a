// 500 drawings on a full-screen K-line chart (1920x1080, 200 bars in view): the cost they add to
// a repaint (the manager's paint over the chart, against the chart's own full frame) and a hit
// test under the pointer, as the cursor and a press ask it. The drawings are a trader's mix of
// segments, trend lines, rays, horizontal lines, boxes, Fibonacci levels, channels and notes,
// spread over the bars in view.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <thread>

#include <json/json.h>

#include "base/JsonUtil.h"
#include "chart/ChartApi.h"
#include "chart/ChartColors.h"
#include "chart/ChartEx.h"
#include "chart/ChartKLineContext.h"
#include "drawtool/CDrawToolData.h"
#include "drawtool/CDrawToolManager.h"
#include "formula/runtime/Technique.h"
#include "net/XHttpClient.h"
#include "net/XNetClient.h"
#include "platform/gfx/Surface.h"
#include "platform/kit/TestDriver.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/CGoodsNew.h"
#include "bench/support/ChartBenchData.h"

namespace {

using benchdata::Bars;
using benchdata::Goods;

// `count` drawings over the bars in view, as the drawing file would hold them.
std::string DrawingSet(int count, int firstBar, int lastBar) {
  static const char* const kKinds[] = {"line", "qsline", "shexian", "shuiping", "box", "goldline",
                                       "line", "chuizhi", "text", "line", "newpxx", "hgdline"};
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> bar(firstBar, lastBar);
  std::uniform_real_distribution<double> price(1.08, 1.12);
  Json::Value list(Json::arrayValue);
  for (int i = 0; i < count; ++i) {
    Json::Value tool;
    const std::string kind = kKinds[i % std::size(kKinds)];
    tool["dt"] = kind;
    tool["l"] = Json::Int64(1765500000 + 60 * int64_t(bar(rng)));
    tool["r"] = Json::Int64(1765500000 + 60 * int64_t(bar(rng)));
    tool["t"] = price(rng);
    tool["b"] = price(rng);
    tool["color"] = 0x00FF6229u;
    tool["size"] = 1 + i % 2;
    tool["style"] = i % 3;
    if (kind == "text") tool["txt"] = "support " + std::to_string(i);
    if (kind == "newpxx") {
      tool["lt2"] = 1;
      tool["lc"] = 2;
      for (const char* item : {"0", "1"}) {
        tool[std::string("l") + item] = Json::Int64(1765500000 + 60 * int64_t(bar(rng)));
        tool[std::string("r") + item] = Json::Int64(1765500000 + 60 * int64_t(bar(rng)));
        tool[std::string("t") + item] = price(rng);
        tool[std::string("b") + item] = price(rng);
      }
    }
    list.append(tool);
  }
  Json::Value root;
  root["min1"] = list;
  return JsonToString(root);
}

struct DrawnChart {
  explicit DrawnChart(int drawings) {
    static kit::TestDriver driver(DRAVIK_SOURCE_DIR "/theme/default");
    chart::LoadIndicatorStore(DRAVIK_BINARY_DIR "/formulasys.dat");
    chart::ChartColors::Get().Reload(1);
    folder = std::filesystem::temp_directory_path() / "drawtool-bench";
    CDrawToolData::GetInstance()->LoadIndex(folder.string());
    goods = Goods();
    host = win::CreateWindowEx(0, "", "bench", win::WS_POPUP | win::WS_VISIBLE, 0, 0, 1920, 1080, nullptr);
    block = chart::CreateKLineChart(host, gfx::CRect(0, 0, 1920, 1080), goods->GetId(), 2, "BlockKLine", &http, &quotes);
    block->GetContext()->SetVisibleCount(200);
    block->GetContext()->SetBars(Bars(5000));
    Settle();
    CDrawToolData::GetInstance()->SetDrawing("BENCH", "min1", DrawingSet(drawings, 4800, 4999));
    block->GetToolManager()->ResetKey();
    block->GetToolManager()->LoadDrawings();
    Settle();
  }
  ~DrawnChart() {
    block.reset();
    win::DestroyWindow(host);
    CDrawToolData::GetInstance()->LoadIndex("");
    std::filesystem::remove_all(folder);
  }
  void Settle() {
    for (;;) {
      win::PumpPendingMessages();
      bool busy = false;
      for (chart::CChartEx* p : block->GetPanes()) busy |= p->IsCalculating();
      if (!busy) break;
      std::this_thread::yield();
    }
    win::PumpPendingMessages();
    block->UpdateNow();
  }
  std::filesystem::path folder;
  XHttpClient http;
  XNetClient quotes;
  IGoods* goods = nullptr;
  win::HWND host = nullptr;
  std::unique_ptr<chart::CBlockKLine> block;
};

// The chart's own full frame, drawings included (0 or 500).
void BM_ChartFrame(benchmark::State& state) {
  DrawnChart chart(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    chart.block->CBlockChart::Invalidate(true);
    chart.block->UpdateNow();
  }
  state.counters["drawings"] = static_cast<double>(chart.block->GetToolManager()->GetTools().size());
}
BENCHMARK(BM_ChartFrame)->Arg(0)->Arg(500)->Unit(benchmark::kMillisecond);

// A frame after a one-bar scroll to and fro, or after a zoom step in and out (two frames an
// iteration), with 0 or 500 drawings: the difference is what the drawings cost after a scroll
// or a zoom.
void BM_ScrollFrame(benchmark::State& state) {
  DrawnChart chart(static_cast<int>(state.range(0)));
  chart::CChartContext* context = chart.block->GetContext();
  const int end = context->GetBarCount();
  const CDrawingLayer& layer = chart.block->GetToolManager()->GetLayer();
  const int renders = layer.GetRenderCount(), partial = layer.GetPartialRenderCount();
  int step = 0;
  for (auto _ : state) {
    const int back = ++step % 2;
    context->SetVisibleRange(end - 200 - back, end - back);
    chart.Settle();
  }
  state.counters["renders"] = double(layer.GetRenderCount() - renders) / double(state.iterations());
  state.counters["partial"] = double(layer.GetPartialRenderCount() - partial) / double(state.iterations());
}
BENCHMARK(BM_ScrollFrame)->Arg(0)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZoomFrames(benchmark::State& state) {
  DrawnChart chart(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    chart.block->ZoomIn();
    chart.Settle();
    chart.block->ZoomOut();
    chart.Settle();
  }
}
BENCHMARK(BM_ZoomFrames)->Arg(0)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the drawings add to a frame: the manager's paint over a 1920x1080 picture. Arg 0: nothing
// they show changed (the crosshair moved, a tick kept the scale), so their kept picture is laid
// over the chart; arg 1: one drawing is recoloured before each frame, so every drawing is painted
// afresh, as after a scroll or a zoom.
void BM_DrawingsPaint(benchmark::State& state) {
  DrawnChart chart(500);
  CDrawToolManager* tools = chart.block->GetToolManager();
  gfx::Surface surface;
  surface.Create(1920, 1080, gfx::PixelFormat::Rgb32);
  const bool change = state.range(0) != 0;
  const int before = tools->GetLayer().GetRenderCount();
  int frame = 0;
  for (auto _ : state) {
    if (change) tools->GetTools().front()->SetColor(++frame % 2 ? 0x00FF6229u : 0x002962FFu);
    gfx::CDC dc(&surface);
    tools->Draw(&dc);
  }
  state.counters["drawings"] = static_cast<double>(tools->GetTools().size());
  state.counters["repainted"] = static_cast<double>(tools->GetLayer().GetRenderCount() - before);
}
BENCHMARK(BM_DrawingsPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A hit test under the pointer (the cursor's question), at points all over the plot.
void BM_HitTest(benchmark::State& state) {
  DrawnChart chart(static_cast<int>(state.range(0)));
  CDrawToolManager* tools = chart.block->GetToolManager();
  const gfx::CRect plot = tools->GetPanel()->GetChartRect();
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> x(plot.left, plot.right - 1), y(plot.top, plot.bottom - 1);
  std::vector<gfx::CPoint> points(1024);
  for (gfx::CPoint& p : points) p = gfx::CPoint(x(rng), y(rng));
  size_t i = 0;
  for (auto _ : state) {
    const gfx::CPoint p = points[i++ % points.size()];
    benchmark::DoNotOptimize(tools->GetCursor(p.x, p.y));
  }
}
BENCHMARK(BM_HitTest)->Arg(500)->Unit(benchmark::kMicrosecond);

}  // namespace
