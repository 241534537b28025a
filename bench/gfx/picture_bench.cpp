// A row of a list as the kit draws it from kept pictures: each cell's text is a see-through
// picture drawn at its own size, and an icon beside it, inside the row's clip.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "platform/gfx/Canvas.h"

namespace {

void BM_DrawKeptPictures(benchmark::State& state) {
  gfx::Surface row(600, 24);
  gfx::Surface text(70, 16, gfx::PixelFormat::Argb32), icon(16, 16, gfx::PixelFormat::Argb32);
  {
    gfx::CDC dc(&text);
    gfx::CFont font;
    font.CreateFont(-12);
    dc.SelectObject(&font);
    dc.SetBkMode(gfx::TRANSPARENT);
    dc.SetTextColor(gfx::RGB(230, 230, 230));
    gfx::CRect box(0, 0, 70, 16);
    dc.DrawText(std::string_view("1.08345"), &box, gfx::DT_SINGLELINE | gfx::DT_LEFT);
  }
  {
    gfx::CDC dc(&icon);
    dc.FillSolidRect(gfx::CRect(3, 3, 13, 13), gfx::RGB(40, 160, 90));
  }
  gfx::CDC dc(&row);
  gfx::CRgn clip;
  clip.CreateRectRgn(0, 0, 600, 24);
  dc.SelectClipRgn(&clip);
  for (auto _ : state) {
    row.Fill(gfx::RGB(16, 16, 24));
    for (int cell = 0; cell < 6; ++cell) {
      const int x = cell * 100;
      dc.DrawImage(icon, gfx::CRect(x + 2, 4, x + 18, 20), nullptr, 255, gfx::Filter::Nearest);
      dc.DrawImage(text, gfx::CRect(x + 24, 4, x + 94, 20), nullptr, 255, gfx::Filter::Nearest);
    }
    benchmark::DoNotOptimize(row.Bits());
  }
  state.SetItemsProcessed(state.iterations() * 12);
}
BENCHMARK(BM_DrawKeptPictures)->Unit(benchmark::kMicrosecond);

// A large picture at its own size: an opaque panel image, or a half-transparent shade over it.
void BM_DrawLargePicture(benchmark::State& state) {
  const bool shade = state.range(0) != 0;
  gfx::Surface target(600, 200);
  gfx::Surface picture(600, 200, gfx::PixelFormat::Argb32);
  uint32_t* bits = picture.Bits();
  for (int i = 0; i < 600 * 200; ++i) {
    const uint32_t a = shade ? 0x80u : 0xFFu;
    const uint32_t c = uint32_t(i % 251) * a / 255;
    bits[i] = a << 24 | c << 16 | (a - c / 2) << 8 | c / 3;
  }
  picture.MarkDirty();
  target.Fill(gfx::RGB(16, 16, 24));
  gfx::CDC dc(&target);
  for (auto _ : state) {
    dc.DrawImage(picture, gfx::CRect(0, 0, 600, 200), nullptr, 255, gfx::Filter::Nearest);
    benchmark::DoNotOptimize(target.Bits());
  }
  state.SetItemsProcessed(state.iterations() * 600 * 200);
}
BENCHMARK(BM_DrawLargePicture)->ArgName("shade")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
