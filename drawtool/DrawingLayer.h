// The drawings that stand still, kept as one transparent picture of the plot. A repaint lays
// every figure out again (cheap integer arithmetic that also renews what the hit test reads) and
// folds what each figure would paint into a signature of its own: the pens, every line, shape
// and label with its place, colour and font, and the rectangle it touches. While the signatures
// stay the same (the crosshair moves, a tick leaves the scale alone, another drawing follows the
// mouse) the picture is laid over the chart as it is. When the bars moved sideways by whole
// pixels (a scroll), the picture's pixels move with them, and a figure that did nothing but move
// with the bars is not painted again; where a figure changed, and in the strip a scroll
// uncovers, the picture is cleared and the figures reaching there are painted again, clipped to
// it. Any other change (the plot, the price scale, the bars' width) paints the picture afresh.
// So nothing drawn can be stale: whatever would change a pixel changes a signature.
//
// Threads: user-interface thread. Owned by a chart's drawing-tool manager.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/gfx/Canvas.h"
#include "platform/gfx/Surface.h"

class CBoxTool;

class CDrawingLayer {
 public:
  // Where the bars stand: the x of a fixed bar and their width.
  struct BarFrame {
    double firstX = 0;
    double barWidth = 0;
  };
  // Paints `tools` (all but `skip`) in the plot rectangle of dc, in their order.
  void Paint(gfx::CDC* dc, const gfx::CRect& plot, std::span<const std::unique_ptr<CBoxTool>> tools,
             const CBoxTool* skip, const BarFrame& frame);
  // Lets the picture go (no drawings left to keep).
  void Release();
  // For tests and the benchmark: how many paints rendered the picture (whole or in part), and
  // how many of them only in part.
  int GetRenderCount() const { return renders_; }
  int GetPartialRenderCount() const { return partialRenders_; }

 private:
  struct Drawn {
    const CBoxTool* tool;
    uint64_t hash;
    uint64_t shifted;
    gfx::CRect box;  // what it touches inside the plot, in chart pixels
  };
  // Clears pixels of the picture.
  void Clear(const gfx::CRect& area);
  // Moves the picture's pixels sideways.
  void Move(int shift);

  gfx::Surface picture_;
  gfx::Surface measure_;  // a pixel to measure labels on
  gfx::CRect plot_;
  gfx::CRect inked_;  // the part of the picture painted, in its own pixels
  BarFrame frame_;
  uint64_t setting_ = 0;  // the plot and the labels' font
  std::vector<Drawn> drawn_;
  bool valid_ = false;
  int renders_ = 0;
  int partialRenders_ = 0;
};
