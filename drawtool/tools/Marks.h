// Tools that mark one place: the point (the base of the other two), the text note (word-wrapped
// at 168 px from point 1) and the symbol at point 2: an up or down arrow as tall as a bar is
// wide, a price label with its leader, or one of forty glyphs. A plain click places them.
#pragma once

#include <string>

#include "drawtool/CDrawTool.h"

// "point".
class CPointTool : public CBoxTool {
 public:
  CPointTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CPointTool>(*this); }
  bool IsValid() const override { return true; }
  void DrawSelection(gfx::CDC* dc) override;
  int HitTest(int x, int y) override;
};

// "text".
class CTextTool : public CPointTool {
 public:
  static constexpr int kWrapWidth = 168;

  CTextTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CTextTool>(*this); }
  void DrawSelection(gfx::CDC* dc) override;
  void DrawFigure(FigureContext& fc) override;
  bool HitTestOutline(int x, int y) override;
  bool SaveJson(Json::Value& obj) const override;
  bool LoadJson(const Json::Value& obj) override;

  const std::wstring& GetText() const { return text_; }
  void SetText(const std::wstring& text) { text_ = text; }
  int GetFontSize() const { return fontSize_; }
  void SetFontSize(int size) { fontSize_ = size; }
  // Where the text starts (point 1), in chart pixels as last converted.
  gfx::CPoint GetAnchor() const { return points_.TopLeft(); }
  const gfx::CRect& GetTextRect() const { return textRect_; }

 private:
  std::wstring text_;
  gfx::CRect textRect_;
  int fontSize_ = 16;
};

// "symbol": kind 0 up arrow, 1 down arrow, 1000 price label, 2 to 41 a glyph; others nothing.
class CSymbolTool : public CPointTool {
 public:
  static constexpr int kPriceLabel = 1000;
  static constexpr int kGlyphCount = 40;

  CSymbolTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CSymbolTool>(*this); }
  void DrawFigure(FigureContext& fc) override;
  bool HitTestOutline(int x, int y) override;
  bool SaveJson(Json::Value& obj) const override;
  bool LoadJson(const Json::Value& obj) override;

  // The kind; the arrows also take the up or down colour.
  void SetSymbol(int kind);
  int GetSymbol() const { return kind_; }
  const gfx::CRect& GetSymbolRect() const { return symbolRect_; }
  // Glyph n (0 to 39).
  static const std::wstring& Glyph(int n);

 private:
  int kind_ = -1;
  gfx::CRect symbolRect_;
};
