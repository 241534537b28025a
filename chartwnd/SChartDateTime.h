// "cdtime": the time strip under a chart: the time labels of a chart context's time axis and,
// while the context's price tip is on, a tip with the full time of the bar under the crosshair.
// Clicks and mouse moves are taken and ignored. It draws only its background and top line until
// it has both a context and labels; the host refreshes the labels after every change of the bars.
//
// User-interface thread only; the context is not owned.
#pragma once

#include <vector>

#include "chart/AxeGrid.h"
#include "platform/kit/SWindow.h"

namespace chart {
class CChartContext;
}

class SChartDateTime : public kit::SWindow {
 public:
  static constexpr const char* kClassName = "cdtime";
  const char* GetObjectClass() const override { return kClassName; }

  void SetContext(chart::CChartContext* context) { context_ = context; }
  // Label x positions in this control's coordinates.
  void SetLabels(const std::vector<chart::AxisLabel>& labels) { labels_ = labels; }
  const std::vector<chart::AxisLabel>& GetLabels() const { return labels_; }
  // What to add to the context's bar positions to land in this control.
  void SetOffset(int dx) { offset_ = dx; }

  void OnPaint(kit::IRenderTarget* rt) override;
  void OnLButtonDown(kit::CPoint, unsigned) override {}
  void OnLButtonDblClk(kit::CPoint, unsigned) override {}
  void OnMouseMove(kit::CPoint, unsigned) override {}

 private:
  chart::CChartContext* context_ = nullptr;
  std::vector<chart::AxisLabel> labels_;
  int offset_ = 0;
};
