// Level tools: horizontal levels at fixed fractions of the height between the points, across the
// whole chart ("goldline", "bdline", "bfbline", in permille), or between the points' columns at
// golden-section ratios counted from point 2 ("hjfgx_a") or from point 1 ("hjfgx_b"). The
// tables are constants of each class and are never saved.
#pragma once

#include "drawtool/tools/Measures.h"

// "goldline": 0, 19.1, 38.2, 50, 61.8 and 100 percent; valid once more than 5 px high.
class CGoldLineTool : public CDCLineTool {
 public:
  CGoldLineTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CGoldLineTool>(*this); }
  bool IsValid() const override;
  void DrawFigure(FigureContext& fc) override;
  bool HitTestOutline(int x, int y) override;
  const std::vector<int>& GetLevels() const { return values_; }
};

// "bdline": 0, 25, 33.3, 50 and 100 percent.
class CBDLineTool : public CGoldLineTool {
 public:
  CBDLineTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CBDLineTool>(*this); }
};

// "bfbline": eighths and thirds from 0 to 100 percent.
class CBFBLineTool : public CGoldLineTool {
 public:
  CBFBLineTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CBFBLineTool>(*this); }
};

// "hjfgx_a": levels at 0.618, 0.5, 0.382, 1.382, 1.5 and 1.618, counted from point 2.
class CHJFGX_ATool : public CZYBLTool {
 public:
  CHJFGX_ATool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CHJFGX_ATool>(*this); }
  void DrawFigure(FigureContext& fc) override;

 protected:
  void LevelLabel(LevelLabels& labels, double ratio, int y);
};

// "hjfgx_b": the same ratios counted from point 1, with both points' levels.
class CHJFGX_BTool : public CHJFGX_ATool {
 public:
  CHJFGX_BTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CHJFGX_BTool>(*this); }
  void DrawFigure(FigureContext& fc) override;
};
