#include "drawtool/DrawingLayer.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <functional>
#include <string_view>

#include "drawtool/CDrawTool.h"
#include "drawtool/DrawToolTheme.h"
#include "drawtool/FigureSink.h"

namespace {

// Folds everything a figure would paint into one number and the rectangle it would touch.
class FigureSignature : public IFigureSink {
 public:
  explicit FigureSignature(gfx::CDC* measure) : measure_(measure) {}

  void Mix(uint64_t v) {
    hash_ ^= v + 0x9E3779B97F4A7C15ull + (hash_ << 6) + (hash_ >> 2);
    hash_ *= 0xFF51AFD7ED558CCDull;
  }
  void MixPoint(gfx::CPoint p) { Mix((uint64_t(uint32_t(p.x)) << 32) | uint32_t(p.y)); }
  void MixRect(const gfx::CRect& r) {
    MixPoint(gfx::CPoint(r.left, r.top));
    MixPoint(gfx::CPoint(r.right, r.bottom));
  }
  void MixFont(const gfx::CFont* font) {
    if (!font) return Mix(0);
    const gfx::LOGFONT lf = font->GetLogFont();
    Mix(uint64_t(uint32_t(lf.lfHeight)) << 32 | uint32_t(lf.lfWeight));
    Mix(uint64_t(lf.lfItalic) | uint64_t(lf.lfUnderline) << 1 | uint64_t(lf.lfStrikeOut) << 2);
    Mix(std::hash<std::string_view>()(lf.lfFaceName));
  }
  void MixPens(const DcFigureSink::Pens& pens) {
    Mix(uint64_t(pens.styleColour) << 32 | uint32_t(pens.styleWidth));
    Mix(uint64_t(uint32_t(pens.styleKind)) << 32 | pens.penColour);
    Mix(uint64_t(uint32_t(pens.penStyle)) << 32 | uint32_t(pens.penWidth));
    Mix(pens.textColour);
    // A wide pen reaches past its line.
    margin_ = std::max(pens.styleWidth, pens.penWidth) + 3;
  }
  uint64_t Hash() const { return hash_; }
  const gfx::CRect& Bounds() const { return bounds_; }

  void Line(gfx::CPoint a, gfx::CPoint b, FigurePen pen) override {
    Mix(1 + static_cast<uint64_t>(pen));
    MixPoint(a);
    MixPoint(b);
    Touch(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y), margin_);
  }
  void Polyline(std::span<const gfx::CPoint> points, FigurePen pen) override {
    Mix(10 + static_cast<uint64_t>(pen));
    Mix(points.size());
    for (gfx::CPoint p : points) {
      MixPoint(p);
      Touch(p.x, p.y, p.x, p.y, margin_);
    }
  }
  void Ellipse(const gfx::CRect& box, FigurePen pen) override {
    Mix(20 + static_cast<uint64_t>(pen));
    MixRect(box);
    Touch(box.left, box.top, box.right, box.bottom, margin_);
  }
  void Arc(const gfx::CRect& box, gfx::CPoint start, gfx::CPoint end, FigurePen pen) override {
    Mix(30 + static_cast<uint64_t>(pen));
    MixRect(box);
    MixPoint(start);
    MixPoint(end);
    Touch(box.left, box.top, box.right, box.bottom, margin_);
  }
  void Text(const std::wstring& text, const gfx::CRect& rect, unsigned format, std::optional<gfx::COLORREF> colour,
            FigureFont font) override {
    if (text.empty()) return;
    Mix(40);
    Mix(std::hash<std::wstring_view>()(text));
    MixRect(rect);
    Mix(uint64_t(format) << 32 | (colour ? *colour : 0xFFFFFFFFu));
    MixFont(font.font);
    // Labels are clipped to their rectangles.
    const gfx::CRect r = AnchoredRect(rect, format);
    Touch(r.left, r.top, r.right, r.bottom, 1);
  }
  gfx::CSize MeasureText(const std::wstring& text, FigureFont font) override {
    return MeasureFigureText(measure_, text, font);
  }
  gfx::CSize MeasureWrapped(const std::wstring& text, int width, FigureFont font) override {
    return MeasureFigureWrapped(measure_, text, width, font);
  }
  void Fill(const gfx::CRect& rect, gfx::COLORREF colour) override {
    Mix(50 + (uint64_t(colour) << 8));
    MixRect(rect);
    Touch(rect.left, rect.top, rect.right, rect.bottom, 0);
  }
  void Arrow(int x, int y, int shape, gfx::COLORREF colour, double width, double height) override {
    Mix(60 + (uint64_t(colour) << 8));
    MixPoint(gfx::CPoint(x, y));
    Mix(uint64_t(uint32_t(shape)));
    Mix(std::bit_cast<uint64_t>(width));
    Mix(std::bit_cast<uint64_t>(height));
    // The arrow's points lie within three thirds of its size each way, six below its tip.
    const int w = static_cast<int>(std::clamp(std::max(1.0, width / 3) * 3, 0.0, 1e6));
    const int h = static_cast<int>(std::clamp(std::max(1.0, height / 3) * 6, 0.0, 1e6));
    Touch(x - w, y, x + w, y + h, 2);
  }

 private:
  void Touch(int64_t l, int64_t t, int64_t r, int64_t b, int margin) {
    const gfx::CRect box(static_cast<int>(std::clamp<int64_t>(l - margin, INT32_MIN / 2, INT32_MAX / 2)),
                         static_cast<int>(std::clamp<int64_t>(t - margin, INT32_MIN / 2, INT32_MAX / 2)),
                         static_cast<int>(std::clamp<int64_t>(r + margin + 1, INT32_MIN / 2, INT32_MAX / 2)),
                         static_cast<int>(std::clamp<int64_t>(b + margin + 1, INT32_MIN / 2, INT32_MAX / 2)));
    if (bounds_.IsRectEmpty()) bounds_ = box;
    else bounds_.UnionRect(bounds_, box);
  }

  gfx::CDC* measure_;
  uint64_t hash_ = 0xCBF29CE484222325ull;
  gfx::CRect bounds_;
  int margin_ = 4;
};

}  // namespace

void CDrawingLayer::Release() {
  picture_.Destroy();
  valid_ = false;
}

void CDrawingLayer::Paint(gfx::CDC* dc, const gfx::CRect& plot, std::span<const std::unique_ptr<CBoxTool>> tools,
                          const CBoxTool* skip) {
  if (!dc || plot.IsRectEmpty()) return;
  if (measure_.IsNull()) measure_.Create(1, 1, gfx::PixelFormat::Rgb32);
  gfx::CDC measureDc(&measure_);
  gfx::CFont* font = drawtheme::ChartFont("font_number_12");
  measureDc.SelectObject(font);

  FigureSignature signature(&measureDc);
  signature.MixRect(plot);
  signature.MixFont(font);
  for (const auto& tool : tools) {
    if (tool.get() == skip) continue;
    signature.MixPens(tool->GetPens(false));
    tool->LayOut(signature, true, false);
  }
  gfx::CRect inked;
  inked.IntersectRect(signature.Bounds(), plot);
  if (inked.IsRectEmpty()) return;
  inked.OffsetRect(-plot.left, -plot.top);

  if (!valid_ || signature.Hash() != signature_ || plot != plot_) {
    if (picture_.Width() != plot.Width() || picture_.Height() != plot.Height() ||
        picture_.Format() != gfx::PixelFormat::Argb32) {
      // Create keeps a picture that exists: the old one must go first, or the clearing below
      // runs past its pixels once the plot has grown.
      picture_.Destroy();
      if (!picture_.Create(plot.Width(), plot.Height(), gfx::PixelFormat::Argb32)) return;
      inked_ = gfx::CRect();  // new pixels are clear
    }
    // Only the part painted last time holds ink.
    uint32_t* bits = picture_.Bits();
    if (!bits) return;
    inked_.IntersectRect(inked_, gfx::CRect(0, 0, picture_.Width(), picture_.Height()));
    for (int y = inked_.top; y < inked_.bottom; ++y)
      std::memset(bits + size_t(y) * picture_.Width() + inked_.left, 0, size_t(inked_.Width()) * 4);
    picture_.MarkDirty();
    {
      gfx::CDC layer(&picture_);
      layer.SetViewportOrg(-plot.left, -plot.top);
      for (const auto& tool : tools)
        if (tool.get() != skip) tool->Draw(&layer, false, 0);
    }
    plot_ = plot;
    inked_ = inked;
    signature_ = signature.Hash();
    valid_ = true;
    ++renders_;
  }
  gfx::CRect target = inked_;
  target.OffsetRect(plot.left, plot.top);
  dc->DrawImage(picture_, target, &inked_, 255, gfx::Filter::Nearest);
}
