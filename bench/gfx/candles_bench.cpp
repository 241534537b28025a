// Painting cost of a full-screen chart: 10,000 candles into a 1920x1080 canvas.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/gfx/Canvas.h"

namespace {

// Times chart drawing on a surface in memory: candles, an anti-aliased close line and axis labels.
// MakeCandles feeds the first two with a random walk held directly in pixel rows, so no price
// scaling is measured. Both clear the whole canvas in each iteration, and that fill is part of
// their time.
struct Candle {
  int x, open, close, high, low;
};

std::vector<Candle> MakeCandles(int count, int width, int height) {
  std::vector<Candle> out;
  out.reserve(count);
  uint32_t seed = 12345;
  auto next = [&seed](int range) {
    // Unsigned arithmetic wraps at 2^32 by definition; the shift drops the low bits, which repeat
    // soonest in such a generator.
    seed = seed * 1664525u + 1013904223u;
    return int((seed >> 8) % uint32_t(range));
  };
  int price = height / 2;
  for (int i = 0; i < count; ++i) {
    const int open = price, close = std::clamp(price + next(61) - 30, 40, height - 40);
    const int high = std::max(open, close) + next(25), low = std::min(open, close) - next(25);
    // At width 1920, x wraps after 319 candles: index 318 sits at 1908 and index 319 at 0, so
    // 10,000 candles overlap about 31 deep.
    out.push_back({(i * 6) % (width - 6), open, close, std::min(high, height - 1), std::max(low, 0)});
    price = close;
  }
  return out;
}

void BM_DrawCandles(benchmark::State& state) {
  constexpr int kWidth = 1920, kHeight = 1080;
  gfx::Surface surface(kWidth, kHeight);
  gfx::CDC dc(&surface);
  const std::vector<Candle> candles = MakeCandles(10000, kWidth, kHeight);
  gfx::CPen up(gfx::PS_SOLID, 1, gfx::RGB(255, 60, 60)), down(gfx::PS_SOLID, 1, gfx::RGB(0, 200, 120));
  gfx::CBrush upBody(gfx::RGB(255, 60, 60)), downBody(gfx::RGB(0, 200, 120));
  for (auto _ : state) {
    dc.FillSolidRect(gfx::CRect(0, 0, kWidth, kHeight), gfx::RGB(16, 16, 24));
    for (const Candle& c : candles) {
      const bool rising = c.close >= c.open;
      dc.SelectObject(rising ? &up : &down);
      dc.SelectObject(rising ? &upBody : &downBody);
      const int mid = c.x + 2;
      dc.MoveTo(mid, c.high);
      dc.LineTo(mid, c.low);
      // The extra row keeps a candle with equal open and close from being empty: 540 and 540 give
      // 540 to 541.
      dc.Rectangle(c.x, std::min(c.open, c.close), c.x + 5, std::max(c.open, c.close) + 1);
    }
    benchmark::DoNotOptimize(surface.Bits());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(candles.size()));
}
BENCHMARK(BM_DrawCandles)->Unit(benchmark::kMillisecond);

// The close line of a line-style chart: one anti-aliased point per visible bar.
void BM_AntialiasedCloseLine(benchmark::State& state) {
  constexpr int kWidth = 1920, kHeight = 1080;
  gfx::Surface surface(kWidth, kHeight);
  gfx::CDC dc(&surface);
  dc.SetAntialias(true);
  const std::vector<Candle> candles = MakeCandles(int(state.range(0)), kWidth, kHeight);
  std::vector<gfx::PointF> points;
  // The index is spread over the width because Candle's x wraps: 640 points lie 3 pixels apart,
  // 1920 points 1 pixel.
  for (size_t i = 0; i < candles.size(); ++i)
    points.emplace_back(float(i) * kWidth / float(candles.size()), float(candles[i].close));
  gfx::CPen pen(gfx::PS_SOLID, 1, gfx::RGB(240, 200, 80));
  dc.SelectObject(&pen);
  for (auto _ : state) {
    dc.FillSolidRect(gfx::CRect(0, 0, kWidth, kHeight), gfx::RGB(16, 16, 24));
    dc.Polyline(points.data(), int(points.size()));
    benchmark::DoNotOptimize(surface.Bits());
  }
}
BENCHMARK(BM_AntialiasedCloseLine)->Arg(640)->Arg(1920)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// Price and time labels of one chart repaint.
void BM_AxisLabels(benchmark::State& state) {
  gfx::Surface surface(1920, 1080);
  gfx::CDC dc(&surface);
  gfx::CFont font;
  font.CreateFont(-12);
  dc.SelectObject(&font);
  dc.SetBkMode(gfx::TRANSPARENT);
  char text[32];
  for (auto _ : state) {
    for (int i = 0; i < 200; ++i) {
      std::snprintf(text, sizeof text, "%.2f", 3500.0 + i * 0.25);
      // Boxes 16 rows high start 5 rows apart, so neighbours overlap; the last ends at row 1011.
      gfx::CRect r(1840, i * 5, 1918, i * 5 + 16);
      dc.DrawText(text, &r, gfx::DT_SINGLELINE | gfx::DT_RIGHT | gfx::DT_VCENTER);
    }
  }
  state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_AxisLabels)->Unit(benchmark::kMillisecond);

}  // namespace
