// Every family of drawing kinds as a trader places them with the mouse on a chart of
// DrawingChartEnv: each drawing one arming of its type id and its strokes (a drag, or a click
// for a point given twice), a text note typed into its window. Together the families hold every
// kind of the catalogue.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "drawtool/DrawToolWindows.h"
#include "drawtool/XDrawToolEditTextWnd.h"
#include "tests/drawtool/DrawingChartEnv.h"

namespace drawtest {

// A point of the plot as fractions of its width and height.
struct At {
  double fx, fy;
};
// One press-drag-release (a click when both ends are the same).
struct MouseStroke {
  At from, to;
};
struct Placement {
  int typeId;
  std::vector<MouseStroke> strokes;
  const wchar_t* text = nullptr;  // typed into the text window of a text note
};
struct Family {
  const char* name;
  std::vector<Placement> drawings;
};

// The top left of the plot holds the chart's Sell and Buy buttons, which take a press there:
// nothing is drawn in it.
inline const Family kFamilies[] = {
    {"lines",
     {{31, {{{0.05, 0.3}, {0.25, 0.22}}}},
      {35, {{{0.30, 0.85}, {0.45, 0.7}}}},
      {18, {{{0.55, 0.15}, {0.65, 0.25}}}},
      {14, {{{0.12, 0.5}, {0.14, 0.6}}}},
      {15, {{{0.7, 0.5}, {0.8, 0.55}}}},
      {16, {{{0.05, 0.9}, {0.2, 0.75}}}},
      {19, {{{0.35, 0.4}, {0.5, 0.35}}}}}},
    {"fans", {{32, {{{0.05, 0.8}, {0.15, 0.65}}}}, {33, {{{0.45, 0.5}, {0.55, 0.3}}}}, {34, {{{0.65, 0.2}, {0.75, 0.35}}}}}},
    {"levels",
     {{36, {{{0.4, 0.1}, {0.5, 0.45}}}},
      {29, {{{0.4, 0.55}, {0.6, 0.65}}}},
      {30, {{{0.7, 0.3}, {0.9, 0.4}}}},
      {37, {{{0.1, 0.75}, {0.3, 0.9}}}},
      {38, {{{0.6, 0.75}, {0.8, 0.9}}}}}},
    {"channels",
     {{12, {{{0.05, 0.55}, {0.25, 0.45}}, {{0.15, 0.7}, {0.15, 0.7}}}},
      {13, {{{0.35, 0.3}, {0.5, 0.25}}, {{0.55, 0.45}, {0.55, 0.45}}}},
      {57, {{{0.6, 0.6}, {0.7, 0.3}}, {{0.75, 0.7}, {0.75, 0.7}}}},
      {54, {{{0.05, 0.9}, {0.15, 0.7}}, {{0.25, 0.85}, {0.25, 0.85}}}},
      {11, {{{0.8, 0.2}, {0.95, 0.2}}, {{0.87, 0.05}, {0.87, 0.05}}}},
      {10, {{{0.3, 0.7}, {0.45, 0.85}}}}}},
    {"fences",
     {{58, {{{0.1, 0.5}, {0.3, 0.55}}, {{0.2, 0.65}, {0.2, 0.65}}}},
      {59, {{{0.5, 0.6}, {0.7, 0.5}}, {{0.6, 0.8}, {0.6, 0.8}}}},
      {53, {{{0.85, 0.3}, {0.8, 0.4}}}}}},
    {"rulers",
     {{66, {{{0.4, 0.1}, {0.45, 0.2}}}},
      {25, {{{0.05, 0.3}, {0.25, 0.4}}}},
      {26, {{{0.5, 0.2}, {0.6, 0.4}}}},
      {27, {{{0.7, 0.1}, {0.8, 0.25}}}},
      {20, {{{0.05, 0.6}, {0.2, 0.8}}}},
      {17, {{{0.4, 0.6}, {0.55, 0.85}}}}}},
    {"ratios",
     {{21, {{{0.05, 0.3}, {0.25, 0.55}}}},
      {28, {{{0.35, 0.2}, {0.45, 0.4}}}},
      {52, {{{0.6, 0.1}, {0.62, 0.2}}, {{0.65, 0.3}, {0.65, 0.3}}}},
      {55, {{{0.05, 0.65}, {0.1, 0.75}}, {{0.15, 0.7}, {0.15, 0.7}}}},
      {56, {{{0.5, 0.9}, {0.6, 0.7}}, {{0.7, 0.85}, {0.7, 0.85}}}}}},
    {"waves",
     {{60, {{{0.05, 0.3}, {0.1, 0.45}}}},
      {61, {{{0.25, 0.5}, {0.3, 0.4}}}},
      {62, {{{0.45, 0.5}, {0.48, 0.45}}}},
      {64, {{{0.05, 0.7}, {0.1, 0.8}}}},
      {65, {{{0.4, 0.8}, {0.45, 0.9}}}},
      {63, {{{0.75, 0.5}, {0.8, 0.6}}}}}},
    {"regression",
     {{39, {{{0.4, 0.5}, {0.5, 0.5}}}},
      {40, {{{0.05, 0.5}, {0.3, 0.5}}}},
      {47, {{{0.55, 0.5}, {0.62, 0.5}}}},
      {48, {{{0.62, 0.5}, {0.7, 0.5}}}},
      {41, {{{0.75, 0.5}, {0.92, 0.5}}}}}},
    {"curves",
     {{42, {{{0.1, 0.4}, {0.14, 0.5}}}},
      {43, {{{0.35, 0.3}, {0.45, 0.2}}}},
      {44, {{{0.5, 0.4}, {0.6, 0.2}}}},
      {45, {{{0.75, 0.1}, {0.8, 0.3}}}},
      {24, {{{0.1, 0.7}, {0.15, 0.75}}}},
      {46, {{{0.5, 0.6}, {0.6, 0.7}}}}}},
    {"periods",
     {{49, {{{0.05, 0.3}, {0.15, 0.3}}}}, {50, {{{0.2, 0.5}, {0.3, 0.5}}}}, {51, {{{0.4, 0.8}, {0.45, 0.8}}}}}},
    {"marks",
     {{22, {{{0.1, 0.3}, {0.1, 0.3}}}},
      {23, {{{0.3, 0.25}, {0.3, 0.25}}}, L"Breakout. 1.08345"},
      {100, {{{0.6, 0.3}, {0.6, 0.3}}}},
      {101, {{{0.65, 0.2}, {0.65, 0.2}}}},
      {102, {{{0.5, 0.6}, {0.5, 0.6}}}},
      {103, {{{0.2, 0.7}, {0.2, 0.7}}}},
      {127, {{{0.3, 0.7}, {0.3, 0.7}}}},
      {137, {{{0.4, 0.7}, {0.4, 0.7}}}}}},
};

inline void PrintTo(const Family& family, std::ostream* out) { *out << family.name; }

// A chart on which drawings are placed from the table.
class PlacingChartEnv : public DrawingChartEnv {
 protected:
  gfx::CPoint P(At a) const {
    const gfx::CRect r = Plot();
    return gfx::CPoint(r.left + static_cast<int>(a.fx * r.Width()), r.top + static_cast<int>(a.fy * r.Height()));
  }
  void Place(const Placement& p) {
    Arm(p.typeId);
    for (const MouseStroke& s : p.strokes) {
      if (s.from.fx == s.to.fx && s.from.fy == s.to.fy) Click(P(s.from));
      else Drag(P(s.from), P(s.to));
    }
    if (p.text) {
      XDrawToolEditTextWnd* editor = GetTextEditor();
      ASSERT_TRUE(editor) << "the text window opens for a new note";
      driver_->TypeChars(*editor, p.text);
      // The trader clicks back on the chart: the note is kept.
      Click(P({0.98, 0.98}));
    }
  }
};

}  // namespace drawtest
