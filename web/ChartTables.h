// The process-wide colours, fonts and cursors the charts and drawing tools paint with. Colours
// follow the theme (LoadChartColors after every theme switch); fonts and cursors are loaded once
// at start-up. Readers take the values directly (user-interface thread).
//
// Sources: skin colours and fonts come from the skin tables (the shell installs the resource
// manager's look-ups; until then the kit's named colours and default font answer), kit colours
// from the theme's UI definition ("@color/..."). A name no table holds gives 0xFF00FF.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "platform/kit/Attr.h"
#include "platform/kit/Types.h"

struct ChartColorTable {
  kit::COLORREF statLine, curVolume, borderLineDark, borderLineLight, amount, valueExplain, title, xTitle, stockName,
      stockCode, rise, fall, equal, volume, text, fontTxt12, line, frame, background, picBar, picText, picInd, green,
      red, chartEqual, chartDynamic, chartAverage, chartClose, lineShadeBegin, lineShadeEnd, chartHeadBackground,
      price, average, littleBorder, dateTime, picAxe, picBar2, picInd2, picText2, picTool, tipsBackground, colorGray,
      crossLine;
};

struct ChartFontTable {
  kit::FontDesc txt16, txt14, txt11, txt12, txt11U, txt11Again, txt16B, txt14B, txt12B, txt11B, number16, number14, number12,
      number11, number16B, number14B, number12B, number11B, number16U, number11U, number16BU, number11BU;
};

// Cursor ids as the window core takes them (IDC_* or the program's cursor resources).
using ChartCursorTable = std::array<int, 13>;

inline ChartColorTable ChartColors{};
inline ChartFontTable ChartFonts{};
inline ChartCursorTable ChartCursors{};

struct ChartTableSources {
  std::function<kit::COLORREF(const std::string& name)> skinColor;
  std::function<kit::FontDesc(const std::string& name)> skinFont;
  static ChartTableSources& Get();
};

void LoadChartColors();
void LoadChartFonts();
void LoadChartCursors();
// Entry (line mod 20) of the line colours: positions 0 to 14 hold "high_sel_text+1" to "+15".
kit::COLORREF GetChartLineColor(int line);
