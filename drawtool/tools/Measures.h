// Measuring tools: figures that show a distance on the chart (bars, a price difference, a
// percentage) or lines at fixed ratios of a distance the trader draws. Two-point tools on
// CBoxTool; "zyfsx", "zqc" and "bolang" take two strokes on CTriangleTool. Bar numbers of the
// time rulers are 16-bit, as the drawing files have always counted them.
#pragma once

#include <vector>

#include "drawtool/CTriangleTool.h"

// "dcline": vertical lines at both points and at point 2's mirror about point 1.
class CDCLineTool : public CBoxTool {
 public:
  CDCLineTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CDCLineTool>(*this); }
  void DrawFigure(FigureContext& fc) override;

 protected:
  // The x of each line drawn; the level tools keep their permille levels here.
  std::vector<int> values_;
};

// "sjc": the bars between the points.
class CSJCTool : public CBoxTool {
 public:
  CSJCTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CSJCTool>(*this); }
  void DrawFigure(FigureContext& fc) override;
};

// "fdc": price difference and percentage between two levels.
class CFDCTool : public CBoxTool {
 public:
  CFDCTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CFDCTool>(*this); }
  void DrawFigure(FigureContext& fc) override;
};

// "ldmb": two levels and their projections at 100% and 200% below the lower one.
class CLDMBTool : public CBoxTool {
 public:
  CLDMBTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CLDMBTool>(*this); }
  void DrawFigure(FigureContext& fc) override;
};

// "skjx": a box with its bar count, price difference and percentage.
class CSKJXTool : public CBoxTool {
 public:
  CSKJXTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CSKJXTool>(*this); }
  void DrawFigure(FigureContext& fc) override;
};

// "jnx": the Gann box: quarter grid and fan rays from its left corners.
class CJNXTool : public CBoxTool {
 public:
  CJNXTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CJNXTool>(*this); }
  void DrawFigure(FigureContext& fc) override;
};

// "zybl": levels at ratios of the diagonal (0.382, 0.618, 0.809) and its 1.382 extension.
class CZYBLTool : public CBoxTool {
 public:
  CZYBLTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CZYBLTool>(*this); }
  void DrawFigure(FigureContext& fc) override;
  const std::vector<double>& GetRatios() const { return ratios_; }

 protected:
  std::vector<double> ratios_;
};

// "zzc": the first leg mirrored about point 2, with ratio ticks.
class CZZCTool : public CZYBLTool {
 public:
  CZZCTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CZZCTool>(*this); }
  void DrawFigure(FigureContext& fc) override;
  virtual void DrawTickedSegment(FigureContext& fc, const gfx::CRect& segment);
};

// "zyfsx": vertical lines at Fibonacci-like bar offsets from A (bars A-B, then A-C).
class CZyfsxTool : public CTriangleTool {
 public:
  CZyfsxTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CZyfsxTool>(*this); }
  void DrawLineItem(int index, FigureContext& fc) override;
  int HitTest(int x, int y) override;
};

// "zqc": the period A-B repeated from C, with its 0.382 and 0.618 marks.
class CZQCTool : public CTriangleTool {
 public:
  CZQCTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CZQCTool>(*this); }
  void DrawLineItem(int index, FigureContext& fc) override;
};

// "bolang": the move A-B projected from C at 0% to 261.8%.
class CBoLangTool : public CTriangleTool {
 public:
  CBoLangTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CBoLangTool>(*this); }
  void DrawLineItem(int index, FigureContext& fc) override;

 private:
  std::vector<int> levels_;  // permille of the move A-B
};
