// The kit made afresh in a theme, set up as the chart windows need it.
#pragma once

#include <string>

#include "chart/ChartColors.h"
#include "chartwnd/ChartWndApi.h"
#include "platform/kit/SApplication.h"
#include "tests/quote/QuoteWindowEnv.h"
#include "web/WebControls.h"

namespace chartwndtest {

inline void UseTheme(const std::string& theme) {
  quotetest::FreshKit();
  kit::SApplication& app = kit::SApplication::Get();
  app.SetTheme(std::string(DRAVIK_SOURCE_DIR) + "/theme/" + theme);
  // The rise, fall and flat colours the shell publishes after every theme change.
  app.SetNamedColor("x_color_up", *app.GetNamedColor("rise"));
  app.SetNamedColor("x_color_down", *app.GetNamedColor("fall"));
  app.SetNamedColor("x_color_eq", *app.GetNamedColor("flat"));
  RegisterWebControls();
  chartwnd::RegisterChartControls();
  chartwnd::InstallChartHooks();
  chart::ChartColors::Get().Reload();
}

}  // namespace chartwndtest
