// A quote row on a live tick: a price, its change and the clock, each a text not drawn before,
// measured and drawn as the quote board and the chart's price tags do.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>

#include "platform/gfx/Canvas.h"

namespace {

void BM_FreshPriceTexts(benchmark::State& state) {
  gfx::Surface surface(240, 20);
  gfx::CDC dc(&surface);
  gfx::CFont font;
  font.CreateFont(-12);
  dc.SelectObject(&font);
  dc.SetBkMode(gfx::TRANSPARENT);
  dc.SetTextColor(gfx::RGB(230, 230, 230));
  // Texts come back only after far more than the layouts kept, so each is new to the cache.
  int64_t tick = 0;
  char texts[3][32];
  for (auto _ : state) {
    ++tick;
    std::snprintf(texts[0], sizeof texts[0], "%.5f", 1.0 + double(tick) * 1e-5);
    std::snprintf(texts[1], sizeof texts[1], "%+.2f%%", double(tick % 20000 - 10000) / 100.0);
    std::snprintf(texts[2], sizeof texts[2], "%02d:%02d:%02d", int(tick / 3600 % 24), int(tick / 60 % 60), int(tick % 60));
    surface.Fill(gfx::RGB(16, 16, 24));
    for (int i = 0; i < 3; ++i) {
      const gfx::CSize size = dc.GetTextExtent(std::string_view(texts[i]));
      gfx::CRect box(i * 80, 0, i * 80 + 78, 20);
      dc.DrawText(std::string_view(texts[i]), &box, gfx::DT_SINGLELINE | gfx::DT_RIGHT | gfx::DT_VCENTER);
      benchmark::DoNotOptimize(size);
    }
    benchmark::DoNotOptimize(surface.Bits());
  }
  state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_FreshPriceTexts)->Unit(benchmark::kMicrosecond);

}  // namespace
