// Straight-line tools: the segment, the trend line across the chart, the ray, vertical and
// horizontal lines, the arrow and the segment with a constructed apex; and the fans that start at
// point 1: the Gann fan, the symmetric angle lines and the speed-resistance lines. All place two
// points with one press, drag and release.
#pragma once

#include <array>

#include "drawtool/CDrawTool.h"

// "line": the segment between the points.
class CLineTool : public CBoxTool {
 public:
  CLineTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CLineTool>(*this); }
  void DrawFigure(FigureContext& fc) override;
  bool HitTestOutline(int x, int y) override;
  // The segment as last drawn, the end with the smaller x first.
  const std::array<gfx::CPoint, 2>& GetSegment() const { return segment_; }

 protected:
  void SetSegment(gfx::CPoint a, gfx::CPoint b);
  std::array<gfx::CPoint, 2> segment_{};
};

// "qsline": the line through both points across the whole chart.
class CQSLineTool : public CLineTool {
 public:
  CQSLineTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CQSLineTool>(*this); }
  void DrawFigure(FigureContext& fc) override;
};

// "shexian": from point 1 through point 2 to the chart's side.
class CSHEXIANTool : public CBoxTool {
 public:
  CSHEXIANTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CSHEXIANTool>(*this); }
  void DrawFigure(FigureContext& fc) override;
};

// "chuizhi": a vertical line through point 2 with its bar number.
class CChuiZhiTool : public CBoxTool {
 public:
  CChuiZhiTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CChuiZhiTool>(*this); }
  void DrawSelection(gfx::CDC* dc) override;
  void DrawFigure(FigureContext& fc) override;
};

// "shuiping": a horizontal line through point 2 with its price, also while highlighted.
class CShuiPingTool : public CBoxTool {
 public:
  CShuiPingTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CShuiPingTool>(*this); }
  void DrawSelection(gfx::CDC* dc) override;
  void DrawFigure(FigureContext& fc) override;
};

// "jiantou": an arrow from point 1 to point 2, picked up only by its two points.
class CJianTouTool : public CBoxTool {
 public:
  CJianTouTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CJianTouTool>(*this); }
  void DrawFigure(FigureContext& fc) override;
};

// "jxd": the segment and two sides to an apex that makes angles of 105, 45 and 30 degrees.
class CJXDTool : public CBoxTool {
 public:
  CJXDTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CJXDTool>(*this); }
  void DrawFigure(FigureContext& fc) override;
};

// "gan": seven lines from point 1 to the chart's side: 1x1 through point 2, then 2, 1/2, 4,
// 1/4, 8 and 1/8 of its slope.
class CGanTool : public CBoxTool {
 public:
  CGanTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CGanTool>(*this); }
  void DrawFigure(FigureContext& fc) override;
  bool HitTestOutline(int x, int y) override;
  int GetEndCount() const { return count_; }
  const std::array<gfx::CPoint, 7>& GetEnds() const { return ends_; }

 protected:
  // Steps 1 to 4 of the fan: the 1x1 line (or the vertical one); false when vertical.
  bool DrawMainLine(FigureContext& fc, int* edge, int64_t* d);
  void AddEnd(FigureContext& fc, gfx::CPoint end, FigurePen pen);
  int count_ = 0;
  std::array<gfx::CPoint, 7> ends_{};
};

// "dcjdline": lines from point 1 to point 2, straight across to its height, and its mirror.
class CDCJDLineTool : public CGanTool {
 public:
  CDCJDLineTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CDCJDLineTool>(*this); }
  void DrawFigure(FigureContext& fc) override;
};

// "szline": the 1x1 line and five speed lines at 1/3, 0.382, 1/2, 0.618 and 2/3 of its slope.
class CSZTool : public CGanTool {
 public:
  CSZTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CSZTool>(*this); }
  void DrawFigure(FigureContext& fc) override;
  const std::array<double, 5>& GetRatios() const { return ratios_; }

 protected:
  std::array<double, 5> ratios_;
};
