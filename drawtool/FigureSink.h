// Where a drawing tool's figure goes: a tool describes its figure as lines, labels and shapes in
// chart pixels, and a sink paints them (DcFigureSink) or keeps them for a test (a recorder of
// the test's own). So the geometry of every tool is plain integer arithmetic over its points and
// the chart rectangle, and painting is one thin layer.
//
// Pens of a figure: Style is the tool's own line style (colour, width, dashes; anti-aliased),
// StyleDash the same colour and width in long dashes, Pen the tool's thin auxiliary pen and Dot its dotted 1-pixel twin, both in the auxiliary
// colour, or the highlight colour while the tool is highlighted.
//
// User-interface thread only.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "platform/gfx/Canvas.h"

enum class FigurePen { Style, StyleDash, Pen, Dot };

// Fonts of labels: the chart's 12-pixel fonts, or a font of its own (the text tool).
struct FigureFont {
  const gfx::CFont* font = nullptr;  // null: the chart's 12-pixel font
};

class IFigureSink {
 public:
  virtual ~IFigureSink() = default;
  virtual void Line(gfx::CPoint a, gfx::CPoint b, FigurePen pen) = 0;
  virtual void Polyline(std::span<const gfx::CPoint> points, FigurePen pen) = 0;
  // Outline of the ellipse inscribed in box.
  virtual void Ellipse(const gfx::CRect& box, FigurePen pen) = 0;
  // Counter-clockwise along the ellipse of box, from the ray through start to the ray through end.
  virtual void Arc(const gfx::CRect& box, gfx::CPoint start, gfx::CPoint end, FigurePen pen) = 0;
  // Text in rect with DrawText's format; colour: the figure's text colour when none is given.
  virtual void Text(const std::wstring& text, const gfx::CRect& rect, unsigned format,
                    std::optional<gfx::COLORREF> colour = std::nullopt, FigureFont font = {}) = 0;
  virtual gfx::CSize MeasureText(const std::wstring& text, FigureFont font = {}) = 0;
  // Height and width a text takes when wrapped at width (DT_WORDBREAK).
  virtual gfx::CSize MeasureWrapped(const std::wstring& text, int width, FigureFont font) = 0;
  virtual void Fill(const gfx::CRect& rect, gfx::COLORREF colour) = 0;
  // The symbol tool's filled arrow (DrawArrowSymbol).
  virtual void Arrow(int x, int y, int shape, gfx::COLORREF colour, double width, double height) = 0;
};

// The rectangle a label is drawn in: one given upside down or right to left keeps the edge its
// alignment anchors to (top or bottom, left or right) and reaches far the other way.
gfx::CRect AnchoredRect(const gfx::CRect& rect, unsigned format);

// A label's extent on dc, in dc's font unless the label has its own (DcFigureSink measures so).
gfx::CSize MeasureFigureText(gfx::CDC* dc, const std::wstring& text, FigureFont font);
// Width and height of the label wrapped at width.
gfx::CSize MeasureFigureWrapped(gfx::CDC* dc, const std::wstring& text, int width, FigureFont font);

// Paints a figure on a DC clipped to the chart rectangle: Style lines through DrawToolPainter,
// the thin pens aliased, text transparent. Lines wholly outside the chart are skipped.
class DcFigureSink : public IFigureSink {
 public:
  struct Pens {
    gfx::COLORREF styleColour = 0;
    int styleWidth = 1;
    int styleKind = 0;
    gfx::COLORREF penColour = 0;  // the auxiliary pens' colour
    int penStyle = 0;
    int penWidth = 1;
    gfx::COLORREF textColour = 0;
  };
  DcFigureSink(gfx::CDC* dc, const gfx::CRect& chart, const Pens& pens);
  ~DcFigureSink() override;

  void Line(gfx::CPoint a, gfx::CPoint b, FigurePen pen) override;
  void Polyline(std::span<const gfx::CPoint> points, FigurePen pen) override;
  void Ellipse(const gfx::CRect& box, FigurePen pen) override;
  void Arc(const gfx::CRect& box, gfx::CPoint start, gfx::CPoint end, FigurePen pen) override;
  void Text(const std::wstring& text, const gfx::CRect& rect, unsigned format, std::optional<gfx::COLORREF> colour,
            FigureFont font) override;
  gfx::CSize MeasureText(const std::wstring& text, FigureFont font) override;
  gfx::CSize MeasureWrapped(const std::wstring& text, int width, FigureFont font) override;
  void Fill(const gfx::CRect& rect, gfx::COLORREF colour) override;
  void Arrow(int x, int y, int shape, gfx::COLORREF colour, double width, double height) override;

 private:
  void Use(FigurePen pen);
  bool Visible(int l, int t, int r, int b) const;

  gfx::CDC* dc_;
  gfx::CRect chart_;
  Pens pens_;
  gfx::CPen style_, dash_, pen_, dot_;
  int mode_ = -1;  // the FigurePen selected now
  int saved_ = 0;
};
