// Curve and period tools of two points: the circle and ellipse around point 1, the half-ellipse
// arc, the Fibonacci arcs around point 2, the sine line, the parabola with its vertex at point 1;
// and vertical time lines: equal periods ("periodline", which keeps its period in bars in the
// file as "prd"), Fibonacci time periods ("f_sjzq") and Fibonacci time lines ("f_perline").
#pragma once

#include "drawtool/tools/Lines.h"
#include "drawtool/tools/Measures.h"

// "circle".
class CCircleTool : public CBoxTool {
 public:
  CCircleTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CCircleTool>(*this); }
  void DrawFigure(FigureContext& fc) override;
  bool HitTestOutline(int x, int y) override;
};

// "ellipse".
class CEllipseTool : public CBoxTool {
 public:
  CEllipseTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CEllipseTool>(*this); }
  void DrawFigure(FigureContext& fc) override;
  bool HitTestOutline(int x, int y) override;
};

// "arc": the half of an ellipse from point 1 through point 2 to point 1's mirror.
class CArcTool : public CBoxTool {
 public:
  CArcTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CArcTool>(*this); }
  void DrawFigure(FigureContext& fc) override;
  bool HitTestOutline(int x, int y) override;
};

// "f_arc": half circles around point 2 at the speed ratios of the distance, toward point 1.
class CF_ArcTool : public CSZTool {
 public:
  CF_ArcTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CF_ArcTool>(*this); }
  void DrawFigure(FigureContext& fc) override;
  bool HitTestOutline(int x, int y) override;
};

// "sinline": crosses its axis at point 2 with a crest or trough at point 1.
class CSinLineTool : public CBoxTool {
 public:
  CSinLineTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CSinLineTool>(*this); }
  void DrawFigure(FigureContext& fc) override;
  bool HitTestOutline(int x, int y) override;
};

// "pwx".
class CPWXTool : public CSinLineTool {
 public:
  CPWXTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CPWXTool>(*this); }
  void DrawFigure(FigureContext& fc) override;
};

// "periodline": a line every `period` bars from point 1's bar to the chart's right side.
class CPeriodLineTool : public CDCLineTool {
 public:
  CPeriodLineTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CPeriodLineTool>(*this); }
  void DrawFigure(FigureContext& fc) override;
  bool HitTestOutline(int x, int y) override;
  void ScreenToData(int which) override;
  void DataToScreen(int which) override;
  bool SaveJson(Json::Value& obj) const override;
  bool LoadJson(const Json::Value& obj) override;
  int GetPeriod() const { return period_; }
  // The x of every full-height line as last drawn.
  const std::vector<int>& GetLines() const { return values_; }

 protected:
  // Point 1's bar and the bar `period` from it, in order; false when either has no index.
  bool Bars(int* a, int* b) const;
  void PeriodCount(FigureContext& fc, int x, int period);
  int16_t period_ = 0;
};

// "f_sjzq": lines at one, two and three periods and dotted ones at the Fibonacci ratios.
class CF_SJZQTool : public CPeriodLineTool {
 public:
  CF_SJZQTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CF_SJZQTool>(*this); }
  void DrawFigure(FigureContext& fc) override;
};

// "f_perline": lines at Fibonacci bar offsets from point 2's bar.
class CF_PerLineTool : public CDCLineTool {
 public:
  CF_PerLineTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CF_PerLineTool>(*this); }
  void DrawSelection(gfx::CDC* dc) override;
  void DrawFigure(FigureContext& fc) override;
  bool HitTestOutline(int x, int y) override;
};
