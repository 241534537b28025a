// Wave and pattern tools: one stroke draws the first leg and the tool adds the rest at once from
// its table of leg formulas (each leg as wide as the first, rising or falling by a multiple of
// its height). After placement the legs are ordinary line items: saved, loaded, hit and dragged
// like every CTriangleTool's, and the formulas play no part.
#pragma once

#include <vector>

#include "drawtool/CTriangleTool.h"

// "3lang": three waves; the base of the other wave and pattern tools.
class C3LANGTool : public CTriangleTool {
 public:
  struct CFormulaItem {
    double ratio;    // the new leg's height as a multiple of the source leg's
    int sourceLeg;   // 0 in every table
  };

  C3LANGTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<C3LANGTool>(*this); }
  void OnLButtonUp() override;
  gfx::CRect GetRect(int x, int y) override;
  void DrawLineItem(int index, FigureContext& fc) override;
  // Appends one placed leg per formula.
  void GenerateLegs();

 protected:
  // Names and formula table of a subclass; the tool starts again with one unplaced leg.
  void Setup(const char* typeName, const char* displayName, std::initializer_list<double> ratios);
  // The first leg whose `perLeg` recorded segments pass within 3 px of (x, y).
  gfx::CRect PickLeg(int x, int y, int perLeg);

  std::vector<CFormulaItem> formulas_;
};

// "5lang".
class C5LANGTool : public C3LANGTool {
 public:
  C5LANGTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<C5LANGTool>(*this); }
};

// "8lang".
class C8LANGTool : public C3LANGTool {
 public:
  C8LANGTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<C8LANGTool>(*this); }
};

// "tjx": head and shoulders.
class CTJXTool : public C3LANGTool {
 public:
  CTJXTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CTJXTool>(*this); }
};

// "wtmd": W bottom / M top.
class CWTMDTool : public C3LANGTool {
 public:
  CWTMDTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CWTMDTool>(*this); }
};

// "mjbl": each leg drawn as a right triangle, labelled with its area as a multiple of the first.
class CMJBLTool : public C3LANGTool {
 public:
  CMJBLTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CMJBLTool>(*this); }
  gfx::CRect GetRect(int x, int y) override;
  void DrawLineItem(int index, FigureContext& fc) override;
};
