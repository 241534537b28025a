// Tools computed from the bars between their two points: the least-squares line of the closes
// ("xxhgline"), the band of the farthest highs and lows around it ("hgdline"), both extended
// to the chart's right side ("hgsxline"), the band alone ("sxtd"), and the statistics box with
// its one-line summary of the bars it spans ("xtx"). Nothing is cached between paints but the
// last fit, from which the bands are drawn when the range leaves the loaded bars.
#pragma once

#include <array>

#include "drawtool/tools/Lines.h"

struct RegressionFit {
  double start = 0, end = 0;    // the line at the first and the last bar
  double above = 0, below = 0;  // farthest high above it, lowest low below it (negative)
};

// "xxhgline".
class CXXHGLineTool : public CLineTool {
 public:
  CXXHGLineTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CXXHGLineTool>(*this); }
  void DrawFigure(FigureContext& fc) override;
  // The fit of the closes of bars first..last; false (fit unchanged) outside the loaded bars.
  virtual bool CalcRegression(int first, int last, RegressionFit& fit);
  const RegressionFit& GetFit() const { return fit_; }

 protected:
  // Fits the bars under the points and moves the pixel points onto the line; false without a fit.
  bool FitPoints(FigureContext& fc, bool rangeLines, FigurePen rangePen);
  // The band line at `offset` from the fit, left end first.
  std::array<gfx::CPoint, 2> BandLine(double offset) const;

  int first_ = 0, last_ = 0;
  RegressionFit fit_;
};

// "hgdline".
class CHGDLineTool : public CXXHGLineTool {
 public:
  CHGDLineTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CHGDLineTool>(*this); }
  void DrawFigure(FigureContext& fc) override;
  bool HitTestOutline(int x, int y) override;

 protected:
  void DrawBand(FigureContext& fc);
  std::array<gfx::CPoint, 2> upper_{}, lower_{};
};

// "hgsxline".
class CHGSXLineTool : public CHGDLineTool {
 public:
  CHGSXLineTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CHGSXLineTool>(*this); }
  void DrawFigure(FigureContext& fc) override;
  bool HitTestOutline(int x, int y) override;

 protected:
  // The extension of a line (left end first) to the chart's right side; false when vertical.
  bool Extend(FigureContext& fc, const std::array<gfx::CPoint, 2>& line, int which, FigurePen pen);
  bool RayNear(int which, int x, int y) const;
  // Right-side ends of the main line's, the upper line's and the lower line's extensions.
  std::array<gfx::CPoint, 3> rayEnds_{};
  std::array<gfx::CPoint, 3> rayStarts_{};
  std::array<bool, 3> rays_{};
};

// "sxtd".
class CSXTDTool : public CHGSXLineTool {
 public:
  CSXTDTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CSXTDTool>(*this); }
  void DrawFigure(FigureContext& fc) override;
  bool HitTestOutline(int x, int y) override;
};

// "xtx".
class CXTXTool : public CBoxTool {
 public:
  CXTXTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CXTXTool>(*this); }
  void DrawFigure(FigureContext& fc) override;
  bool HitTestOutline(int x, int y) override;
  // The summary of the bars between the points as last drawn.
  const std::wstring& GetSummary() const { return summary_; }

 private:
  std::wstring summary_;
};
