// Channel and fork tools of three points (A-B in the first stroke, C in the second): parallel
// lines, the parallelogram, the fence, the multi-channel, the pitchfork and the curve through
// three points; and the logarithmic spiral of two points.
#pragma once

#include "drawtool/CTriangleTool.h"
#include "drawtool/tools/Measures.h"

// "newpxx": the line through A and B across the chart and its parallel through C.
class CNewPXXTool : public CTriangleTool {
 public:
  CNewPXXTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CNewPXXTool>(*this); }
  void DrawLineItem(int index, FigureContext& fc) override;
  virtual void DrawLineAcross(FigureContext& fc, const gfx::CRect& line);
};

// "pxsbx": the parallelogram A, B, C, A + (C - B).
class CPxsbxTool : public CTriangleTool {
 public:
  CPxsbxTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CPxsbxTool>(*this); }
  void DrawLineItem(int index, FigureContext& fc) override;
  gfx::CRect GetRect(int x, int y) override;
};

// "zlx": the fence of parallels to A-B spaced by the distance to C, filling the chart.
class CZLXTool : public CNewPXXTool {
 public:
  CZLXTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CZLXTool>(*this); }
  void DrawLineItem(int index, FigureContext& fc) override;
};

// "ddtd": A-B across the chart and five parallels up to C.
class CDTDXTool : public CZLXTool {
 public:
  CDTDXTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CDTDXTool>(*this); }
  void DrawLineItem(int index, FigureContext& fc) override;
};

// "adlycx": the pitchfork: the median from A through the middle of B-C and its parallels.
class CADLYCXTool : public CTriangleTool {
 public:
  CADLYCXTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CADLYCXTool>(*this); }
  void DrawLineItem(int index, FigureContext& fc) override;
};

// "sdqx": the parabola through A, B and C.
class CSDQXTool : public CTriangleTool {
 public:
  CSDQXTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CSDQXTool>(*this); }
  void DrawLineItem(int index, FigureContext& fc) override;
};

// "dslx": a logarithmic spiral around point 2 that starts near point 1.
class CDSLXTool : public CJNXTool {
 public:
  CDSLXTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CDSLXTool>(*this); }
  void DrawFigure(FigureContext& fc) override;
  void DrawLogSpiral(FigureContext& fc, int x1, int y1, int x2, int y2);
};
