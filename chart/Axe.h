// Value-to-pixel axes. CAxe holds the range, the scale mode and the tick calculation; CAxeY is a
// pane's price or value axis (labels in a column beside the plot, horizontal grid lines);
// CAxeX is the time axis of a chart context (time labels and vertical grid lines at bars).
// Owned by their pane or context; user-interface thread only. Every operation tolerates an
// empty rectangle and a zero range (positions then answer the middle or the left edge).
#pragma once

#include <string>
#include <vector>

#include "chart/AxeGrid.h"
#include "platform/gfx/Canvas.h"

namespace chart {

class CChartContext;

class CAxe {
 public:
  explicit CAxe(CChartContext* owner) : owner_(owner) {}
  virtual ~CAxe() = default;

  virtual double ValueToPos(double value, bool clamp) const = 0;
  virtual double PosToValue(double pos) const = 0;
  virtual int GetLength() const { return rect_.Height(); }
  virtual void Draw(gfx::CDC*) {}
  virtual void SetRect(const gfx::CRect& rect) { rect_ = rect; }

  void SetRange(double maxValue, double minValue) {
    maxValue_ = maxValue;
    minValue_ = minValue;
  }
  double GetMax() const { return maxValue_; }
  double GetMin() const { return minValue_; }
  void SetScaleMode(int mode) { scaleMode_ = mode; }
  void SetDecimals(int decimals) { decimals_ = decimals; }
  void SetReference(double reference) { reference_ = reference; }
  void SetBase(double base) { base_ = base; }
  const gfx::CRect& GetRect() const { return rect_; }

  // Tick step, label step and label scale for the range and height; may widen a range that is
  // too narrow to divide.
  void CalcTicks();
  // printf format of the labels.
  std::string GetLabelFormat() const;
  double ToPos(double value, bool clamp) const { return ValueToPos(value, clamp); }
  // Everything the axis is drawn from, appended to key: a picture of it stays right while the
  // key stays the same.
  virtual void AppendKey(std::vector<double>* key) const;

  double GetStep() const { return step_; }
  double GetLabelStep() const { return labelStep_; }
  int GetTicksPerLabel() const { return ticksPerLabel_; }
  int GetScale() const { return scale_; }

 protected:
  double reference_ = 0.0;
  CChartContext* owner_;
  double step_ = 0.0;
  double maxValue_ = 1.0;
  double minValue_ = 0.0;
  double base_ = 0.0;
  gfx::CRect rect_;
  int scaleMode_ = 0;  // 0 linear, 1 percent of base, 2 logarithmic, 3 percent of reference
  int inverted_ = 0;
  double percentMax_ = 1.5;
  double percentMin_ = 0.5;
  int decimals_ = -1;
  int scale_ = 1;
  double labelStep_ = 0.0;
  int ticksPerLabel_ = 1;
};

class CAxeY : public CAxe {
 public:
  explicit CAxeY(CChartContext* owner);

  double ValueToPos(double value, bool clamp) const override;
  double PosToValue(double pos) const override;
  // Horizontal grid lines at the label positions, then the label texts in the label column.
  void Draw(gfx::CDC* dc) override;
  // labelArea = rect; the axis is rect less labelWidth on the left and labelOffset on the right.
  void SetRect(const gfx::CRect& rect) override;
  void AppendKey(std::vector<double>* key) const override;

  void SetRightSide(bool right) { rightSide_ = right; }
  void SetLabelArea(int width, int offset) {
    labelWidth_ = width;
    labelOffset_ = offset;
  }
  const gfx::CRect& GetLabelArea() const { return labelArea_; }
  const CAxeGrid& GetGrid() const { return grid_; }

 private:
  bool rightSide_ = false;
  CAxeGrid grid_;
  std::vector<double> labels_;  // the value of each grid line
  gfx::CRect labelArea_;
  int labelWidth_ = 75;
  int labelOffset_ = 0;
};

class CAxeX : public CAxe {
 public:
  explicit CAxeX(CChartContext* owner) : CAxe(owner) {}
  double ValueToPos(double value, bool clamp) const override;
  double PosToValue(double pos) const override;

  // Rebuilds the labels of the visible bars (the context calls it after every data change).
  void CalcLabels();
  const std::vector<AxisLabel>& GetLabels() const { return labels_; }
  // Vertical grid lines at the labels: minor dashed 1 on 3 off, major 3 on 1 off.
  void DrawGrid(gfx::CDC* dc, const gfx::CRect& rect) const;

 private:
  std::vector<AxisLabel> labels_;
};

}  // namespace chart
