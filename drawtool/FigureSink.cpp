/*
 * Paints the lines, shapes and labels that a tool describes onto a device context, clipped to the
 * chart rectangle. The constructor builds four pens and saves the context before setting it up;
 * the destructor restores it, so the context must outlive the sink. Stroking calls go through Use,
 * which remembers the selected pen, while labels pass through AnchoredRect and put back any colour
 * or font they change. The measuring functions stand outside the class so that another sink can
 * lay out labels by the same rules.
 */
#include "drawtool/FigureSink.h"

#include <algorithm>

#include "drawtool/DrawToolPainter.h"
#include "drawtool/DrawToolTheme.h"

// Left and top alignment are the fallback branches. For example, a left-aligned label with left
// 100 and right 60 gets right 100 + 16384 = 16484, and a right-aligned one keeps 60 and gets left
// -16324. Centred labels just have their edges swapped, since both edges matter to them.
gfx::CRect AnchoredRect(const gfx::CRect& rect, unsigned format) {
  // The tools give some label rectangles upside down or right to left (a point dragged past the
  // other); the text keeps to the edge its alignment names.
  constexpr int kFar = 1 << 14;
  gfx::CRect r = rect;
  if (r.right < r.left) {
    if (format & gfx::DT_RIGHT) r.left = r.right - kFar;
    else if (format & gfx::DT_CENTER) std::swap(r.left, r.right);
    else r.right = r.left + kFar;
  }
  if (r.bottom < r.top) {
    if (format & gfx::DT_BOTTOM) r.top = r.bottom - kFar;
    else if (format & gfx::DT_VCENTER) std::swap(r.top, r.bottom);
    else r.bottom = r.top + kFar;
  }
  return r;
}

DcFigureSink::DcFigureSink(gfx::CDC* dc, const gfx::CRect& chart, const Pens& pens)
    : dc_(dc), chart_(chart), pens_(pens) {
  style_.CreateDashPen(pens.styleColour & 0x00FFFFFFu, static_cast<float>(pens.styleWidth) + 0.5f,
                       DashPattern(pens.styleKind));
  dash_.CreateDashPen(pens.styleColour & 0x00FFFFFFu, static_cast<float>(pens.styleWidth) + 0.5f, DashPattern(1));
  pen_.CreatePen(pens.penStyle, pens.penWidth, pens.penColour & 0x00FFFFFFu);
  dot_.CreatePen(gfx::PS_DOT, 1, pens.penColour & 0x00FFFFFFu);
  // Saved before the clip, colours, font and brush are changed, so that the destructor can undo
  // them together.
  saved_ = dc_->SaveDC();
  dc_->IntersectClipRect(chart_);
  dc_->SetBkMode(gfx::TRANSPARENT);
  dc_->SetTextColor(pens.textColour & 0x00FFFFFFu);
  dc_->SelectObject(drawtheme::ChartFont("font_number_12"));
  dc_->SelectStockObject(gfx::NULL_BRUSH);
}

// Runs before the pen members are destroyed, so the context no longer holds one of them when they
// go.
DcFigureSink::~DcFigureSink() { dc_->RestoreDC(saved_); }

// Smoothing and pen change together and are skipped when mode_ already matches; code that alters
// either elsewhere must reset mode_.
void DcFigureSink::Use(FigurePen pen) {
  if (mode_ == static_cast<int>(pen)) return;
  mode_ = static_cast<int>(pen);
  const bool painter = pen == FigurePen::Style || pen == FigurePen::StyleDash;
  dc_->SetAntialias(painter);
  dc_->SelectObject(pen == FigurePen::Style ? &style_ : pen == FigurePen::StyleDash ? &dash_ : pen == FigurePen::Pen ? &pen_ : &dot_);
}

// Tests the bounding box only, with corners in either order; the clip handles the rest. With
// styleWidth 1 the margin is 3, so at a chart right edge of 200 a line starting at x 202 is kept
// and one at 203 is skipped.
bool DcFigureSink::Visible(int l, int t, int r, int b) const {
  // A wide pen reaches a few pixels past its line.
  const int m = pens_.styleWidth + 2;
  return std::min(l, r) - m < chart_.right && std::max(l, r) + m >= chart_.left && std::min(t, b) - m < chart_.bottom &&
         std::max(t, b) + m >= chart_.top;
}

void DcFigureSink::Line(gfx::CPoint a, gfx::CPoint b, FigurePen pen) {
  if (!Visible(a.x, a.y, b.x, b.y)) return;
  Use(pen);
  if (pen == FigurePen::Style || pen == FigurePen::StyleDash) {
    const gfx::PointF points[2] = {{float(a.x), float(a.y)}, {float(b.x), float(b.y)}};
    dc_->Polyline(points, 2);
  } else {
    dc_->MoveTo(a);
    dc_->LineTo(b);
  }
}

void DcFigureSink::Polyline(std::span<const gfx::CPoint> points, FigurePen pen) {
  if (points.size() < 2) return;
  Use(pen);
  dc_->Polyline(points.data(), static_cast<int>(points.size()));
}

void DcFigureSink::Ellipse(const gfx::CRect& box, FigurePen pen) {
  if (!Visible(box.left, box.top, box.right, box.bottom)) return;
  Use(pen);
  dc_->Ellipse(box);
}

void DcFigureSink::Arc(const gfx::CRect& box, gfx::CPoint start, gfx::CPoint end, FigurePen pen) {
  if (!Visible(box.left, box.top, box.right, box.bottom)) return;
  Use(pen);
  dc_->Arc(box, start, end);
}

void DcFigureSink::Text(const std::wstring& text, const gfx::CRect& rect, unsigned format,
                        std::optional<gfx::COLORREF> colour, FigureFont font) {
  if (text.empty()) return;
  gfx::COLORREF old = 0;
  if (colour) old = dc_->SetTextColor(*colour & 0x00FFFFFFu);
  gfx::CFont* oldFont = font.font ? dc_->SelectObject(const_cast<gfx::CFont*>(font.font)) : nullptr;
  gfx::CRect r = AnchoredRect(rect, format);
  // DT_NOPREFIX keeps an ampersand in the text as a plain character.
  dc_->DrawText(text, &r, format | gfx::DT_NOPREFIX);
  if (oldFont) dc_->SelectObject(oldFont);
  if (colour) dc_->SetTextColor(old);
}

gfx::CSize MeasureFigureText(gfx::CDC* dc, const std::wstring& text, FigureFont font) {
  gfx::CFont* oldFont = font.font ? dc->SelectObject(const_cast<gfx::CFont*>(font.font)) : nullptr;
  const gfx::CSize size = dc->GetTextExtent(text);
  if (oldFont) dc->SelectObject(oldFont);
  return size;
}

gfx::CSize MeasureFigureWrapped(gfx::CDC* dc, const std::wstring& text, int width, FigureFont font) {
  gfx::CFont* oldFont = font.font ? dc->SelectObject(const_cast<gfx::CFont*>(font.font)) : nullptr;
  gfx::CRect r(0, 0, width, 0);
  // DT_CALCRECT makes DrawText write the needed size into r without painting.
  dc->DrawText(text, &r, gfx::DT_CALCRECT | gfx::DT_WORDBREAK | gfx::DT_EDITCONTROL | gfx::DT_NOPREFIX);
  if (oldFont) dc->SelectObject(oldFont);
  return gfx::CSize(r.Width(), r.Height());
}

gfx::CSize DcFigureSink::MeasureText(const std::wstring& text, FigureFont font) {
  return MeasureFigureText(dc_, text, font);
}

gfx::CSize DcFigureSink::MeasureWrapped(const std::wstring& text, int width, FigureFont font) {
  return MeasureFigureWrapped(dc_, text, width, font);
}

void DcFigureSink::Fill(const gfx::CRect& rect, gfx::COLORREF colour) { dc_->FillSolidRect(rect, colour & 0x00FFFFFFu); }

void DcFigureSink::Arrow(int x, int y, int shape, gfx::COLORREF colour, double width, double height) {
  // Forgets the cached pen, because smoothing is switched off here directly. Otherwise a Style
  // line after an arrow would match the old mode and be drawn without smoothing.
  mode_ = -1;
  dc_->SetAntialias(false);
  DrawArrowSymbol(dc_, x, y, shape, colour, width, height);
}
