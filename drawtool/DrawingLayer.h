// The drawings that stand still, kept as one transparent picture of the plot. A repaint lays
// every figure out again (cheap integer arithmetic that also renews what the hit test reads) and
// folds what the figures would paint into a signature: the pens, every line, shape and label
// with its place, colour and font. While the signature stays the same (the crosshair moves, a
// tick leaves the scale alone, another drawing follows the mouse) the picture is laid over the
// chart as it is; when it changes the figures are painted into the picture again. So a chart
// with hundreds of drawings repaints at the cost of one picture, and nothing drawn can be stale:
// whatever would change a pixel changes the signature.
//
// Threads: user-interface thread. Owned by a chart's drawing-tool manager.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/gfx/Canvas.h"
#include "platform/gfx/Surface.h"

class CBoxTool;

class CDrawingLayer {
 public:
  // Paints `tools` (all but `skip`) in the plot rectangle of dc, in their order.
  void Paint(gfx::CDC* dc, const gfx::CRect& plot, std::span<const std::unique_ptr<CBoxTool>> tools,
             const CBoxTool* skip);
  // Lets the picture go (no drawings left to keep).
  void Release();
  // For tests and the benchmark: how many paints rendered the picture afresh.
  int GetRenderCount() const { return renders_; }

 private:
  gfx::Surface picture_;
  gfx::Surface measure_;  // a pixel to measure labels on
  gfx::CRect plot_;
  gfx::CRect inked_;  // the part of the picture painted, in its own pixels
  uint64_t signature_ = 0;
  bool valid_ = false;
  int renders_ = 0;
};
