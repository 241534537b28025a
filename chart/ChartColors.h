// The chart's colour and font tables: every colour the chart engine paints with, by the names the
// skins use ("line", "text", "tips_background", "@color/x_color_up", ...). Reload() reads them
// from the current theme's named colours; a name the theme does not define falls back to the
// chart palette that matches the theme's background (dark or light), so a chart is readable in
// every theme. The up and down colours follow the user's "rise_fall_color" swap, read by Reload.
//
// Threads: user-interface thread (reloaded on start and on every theme change).
#pragma once

#include <string_view>

#include "platform/gfx/Canvas.h"

namespace chart {

using gfx::GetBValue;
using gfx::GetGValue;
using gfx::GetRValue;
using gfx::RGB;

class ChartColors {
 public:
  static ChartColors& Get();

  // Re-reads the theme's colours and the user's swap. dark < 0 decides by the theme's background.
  void Reload(int dark = -1);
  bool IsDark() const { return dark_; }
  // Swaps up and down (the per-user "rise_fall_color" = "1").
  void SetRiseFallSwapped(bool swapped);

  // A colour by skin name, with or without the "@color/" prefix; black for an unknown name.
  gfx::COLORREF Color(std::string_view name) const;
  gfx::COLORREF Up() const;
  gfx::COLORREF Down() const;
  // Default colour of indicator line `index` (taken modulo 20; entries 15..19 repeat 0..4).
  gfx::COLORREF LineColor(int index) const;
  // The colour line `index` is drawn in when the trader's style stores `styled`: the line's
  // default of either theme (what the parameter dialog stores unless a colour is picked) and 0
  // follow the theme shown; a colour the trader picked stays.
  gfx::COLORREF StyledLineColor(int index, gfx::COLORREF styled) const;

  // "font_number_12", "font_txt_11", "font_txt_12"; any other name gives the 12-pixel font.
  gfx::CFont* Font(std::string_view name) const;
  // Counts the reloads and swaps: a picture drawn at one count has the colours of that count.
  uint64_t Generation() const { return generation_; }

 private:
  ChartColors();
  uint64_t generation_ = 0;
  bool dark_ = true;
  bool swapped_ = false;
  mutable gfx::CFont number12_, text11_, text12_;
};

}  // namespace chart
