// The compare overlay: in the main pane of a chart that compares instruments, one line per
// instrument in percent on a common scale, a percent axis at the plot's left edge and each line
// labelled with its instrument's code at its last point. Reads the context's compare series;
// owned by the main pane's indicator layer. User-interface thread only.
#pragma once

#include <vector>

#include "chart/ChartContext.h"

namespace chart {

class CCChartOverlay : public IChartEventNotify {
 public:
  explicit CCChartOverlay(CChartContext* context);
  ~CCChartOverlay() override;

  void OnDataChanged() override { UpdateRange(); }
  void SetRect(const gfx::CRect& rect);
  const gfx::CRect& GetRect() const { return rect_; }
  // Scale of all series' points widened by 1 % away from zero, in at most 7 round ticks.
  void UpdateRange();
  void Draw(gfx::CDC* dc);

  int ValueToY(double value) const;
  int TimeToX(int64_t time) const;
  const std::vector<double>& GetTicks() const { return ticks_; }
  int GetDecimals() const { return decimals_; }
  double GetTop() const { return top_; }
  double GetBottom() const { return bottom_; }
  // The ticks from at or below a to the first above b, at most n of them.
  void BuildTicks(double a, double b, int n);

 private:
  void DrawAxis(gfx::CDC* dc);
  void DrawLines(gfx::CDC* dc);

  CChartContext* context_;
  gfx::CRect rect_;
  double top_ = 0.5;
  double bottom_ = -0.5;
  std::vector<double> ticks_;
  int decimals_ = 1;
};

}  // namespace chart
