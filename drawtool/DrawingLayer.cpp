#include "drawtool/DrawingLayer.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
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
  // shift: the horizontal move of every bar since the kept picture; the second hash takes each
  // x back by it, so a figure that only moved with the bars hashes as it did then.
  FigureSignature(gfx::CDC* measure, int shift) : measure_(measure), shift_(shift) {}

  static void MixInto(uint64_t& hash, uint64_t v) {
    hash ^= v + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2);
    hash *= 0xFF51AFD7ED558CCDull;
  }
  void Mix(uint64_t v) {
    MixInto(hash_, v);
    MixInto(shifted_, v);
  }
  void MixPoint(gfx::CPoint p) {
    MixInto(hash_, (uint64_t(uint32_t(p.x)) << 32) | uint32_t(p.y));
    MixInto(shifted_, (uint64_t(uint32_t(p.x - shift_)) << 32) | uint32_t(p.y));
  }
  void MixRect(const gfx::CRect& r) {
    MixPoint(gfx::CPoint(r.left, r.top));
    MixPoint(gfx::CPoint(r.right, r.bottom));
  }
  // Starts one drawing's own hashes and bounds.
  void Begin() {
    hash_ = shifted_ = 0xCBF29CE484222325ull;
    bounds_ = gfx::CRect();
  }
  uint64_t Shifted() const { return shifted_; }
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
    // A mitred join reaches up to five widths past its corner.
    for (gfx::CPoint p : points) {
      MixPoint(p);
      Touch(p.x, p.y, p.x, p.y, 4 * margin_);
    }
  }
  void Ellipse(const gfx::CRect& box, FigurePen pen) override {
    Mix(20 + static_cast<uint64_t>(pen));
    MixRect(box);
    TouchBox(box, margin_);
  }
  void Arc(const gfx::CRect& box, gfx::CPoint start, gfx::CPoint end, FigurePen pen) override {
    Mix(30 + static_cast<uint64_t>(pen));
    MixRect(box);
    MixPoint(start);
    MixPoint(end);
    TouchBox(box, margin_);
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
    TouchBox(AnchoredRect(rect, format), 1);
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
    TouchBox(rect, 0);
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
  // A box a tool gives upside down or right to left (a point dragged past the other) covers
  // the same pixels.
  void TouchBox(const gfx::CRect& r, int margin) {
    Touch(std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right), std::max(r.top, r.bottom), margin);
  }
  void Touch(int64_t l, int64_t t, int64_t r, int64_t b, int margin) {
    const gfx::CRect box(static_cast<int>(std::clamp<int64_t>(l - margin, INT32_MIN / 2, INT32_MAX / 2)),
                         static_cast<int>(std::clamp<int64_t>(t - margin, INT32_MIN / 2, INT32_MAX / 2)),
                         static_cast<int>(std::clamp<int64_t>(r + margin + 1, INT32_MIN / 2, INT32_MAX / 2)),
                         static_cast<int>(std::clamp<int64_t>(b + margin + 1, INT32_MIN / 2, INT32_MAX / 2)));
    if (bounds_.IsRectEmpty()) bounds_ = box;
    else bounds_.UnionRect(bounds_, box);
  }

  gfx::CDC* measure_;
  int shift_ = 0;
  uint64_t hash_ = 0xCBF29CE484222325ull;
  uint64_t shifted_ = 0xCBF29CE484222325ull;
  gfx::CRect bounds_;
  int margin_ = 4;
};

}  // namespace

void CDrawingLayer::Release() {
  picture_.Destroy();
  drawn_.clear();
  valid_ = false;
}

void CDrawingLayer::Paint(gfx::CDC* dc, const gfx::CRect& plot, std::span<const std::unique_ptr<CBoxTool>> tools,
                          const CBoxTool* skip, const BarFrame& frame) {
  if (!dc || plot.IsRectEmpty()) return;
  if (measure_.IsNull()) measure_.Create(1, 1, gfx::PixelFormat::Rgb32);
  gfx::CDC measureDc(&measure_);
  gfx::CFont* font = drawtheme::ChartFont("font_number_12");
  measureDc.SelectObject(font);

  // The bars moved sideways by a whole number of pixels since the picture was painted, and
  // kept their width: a scroll, which the picture can follow by moving its pixels.
  const double move = frame.firstX - frame_.firstX;
  const bool sameWidth = frame.barWidth == frame_.barWidth && frame.barWidth > 0;
  const int shift = sameWidth && std::fabs(move) < plot.Width() && move == std::floor(move) ? int(move) : 0;
  const bool canShift = valid_ && sameWidth && (shift != 0 || move == 0);

  FigureSignature signature(&measureDc, shift);
  signature.MixRect(plot);
  signature.MixFont(font);
  const uint64_t setting = signature.Hash();
  std::vector<Drawn> now;
  now.reserve(tools.size());
  gfx::CRect all;
  for (const auto& tool : tools) {
    if (tool.get() == skip) continue;
    signature.Begin();
    signature.MixPens(tool->GetPens(false));
    tool->LayOut(signature, true, false);
    gfx::CRect box;
    box.IntersectRect(signature.Bounds(), plot);
    now.push_back({tool.get(), signature.Hash(), signature.Shifted(), box});
    if (!box.IsRectEmpty()) all.UnionRect(all, box);
  }
  gfx::CRect inked = all;
  inked.OffsetRect(-plot.left, -plot.top);

  // What has to be painted again, in the picture's pixels: the strip a scroll uncovers and,
  // for every drawing that did more than move with the bars, where it was and where it is.
  bool whole = !valid_ || plot != plot_ || setting != setting_ || now.size() != drawn_.size() ||
               picture_.Width() != plot.Width() || picture_.Height() != plot.Height();
  std::vector<gfx::CRect> dirty;
  if (!whole) {
    if (shift > 0) dirty.push_back(gfx::CRect(0, 0, shift, plot.Height()));
    if (shift < 0) dirty.push_back(gfx::CRect(plot.Width() + shift, 0, plot.Width(), plot.Height()));
    int64_t area = 0;
    for (size_t i = 0; i < now.size() && !whole; ++i) {
      const Drawn& was = drawn_[i];
      if (now[i].tool != was.tool) whole = true;
      else if ((canShift ? now[i].shifted : now[i].hash) != was.hash || !canShift) {
        gfx::CRect old = was.box, box = now[i].box;
        old.OffsetRect(shift - plot.left, -plot.top);
        box.OffsetRect(-plot.left, -plot.top);
        for (const gfx::CRect& r : {old, box})
          if (!r.IsRectEmpty()) {
            dirty.push_back(r);
            area += int64_t(r.Width()) * r.Height();
          }
      }
    }
    // Past a third of the picture a whole repaint costs no more.
    if (area > int64_t(plot.Width()) * plot.Height() / 3) whole = true;
  }

  if (whole) {
    if (inked.IsRectEmpty()) {
      drawn_ = std::move(now);
      valid_ = false;
      return;
    }
    if (picture_.Width() != plot.Width() || picture_.Height() != plot.Height() ||
        picture_.Format() != gfx::PixelFormat::Argb32) {
      // Create keeps a picture that exists: the old one must go first, or the clearing below
      // runs past its pixels once the plot has grown.
      picture_.Destroy();
      if (!picture_.Create(plot.Width(), plot.Height(), gfx::PixelFormat::Argb32)) return;
      inked_ = gfx::CRect();  // new pixels are clear
    }
    // Only the part painted last time holds ink.
    if (!picture_.Bits()) return;
    Clear(inked_);
    {
      gfx::CDC layer(&picture_);
      layer.SetViewportOrg(-plot.left, -plot.top);
      for (const auto& tool : tools)
        if (tool.get() != skip) tool->Draw(&layer, false, 0);
    }
    inked_ = inked;
    ++renders_;
  } else if (shift != 0 || !dirty.empty()) {
    Move(shift);
    gfx::CRgn region;
    region.CreateRectRgn(0, 0, 0, 0);
    for (const gfx::CRect& r : dirty) {
      gfx::CRect c;
      if (!c.IntersectRect(r, gfx::CRect(0, 0, picture_.Width(), picture_.Height()))) continue;
      Clear(c);
      gfx::CRgn part;
      part.CreateRectRgnIndirect(c);
      region.CombineRgn(&region, &part, gfx::RGN_OR);
    }
    {
      gfx::CDC layer(&picture_);
      layer.SetViewportOrg(-plot.left, -plot.top);
      layer.SelectClipRgn(&region);
      size_t i = 0;
      for (const auto& tool : tools) {
        if (tool.get() == skip) continue;
        gfx::CRect box = now[i++].box;
        box.OffsetRect(-plot.left, -plot.top);
        if (!box.IsRectEmpty() && region.RectInRegion(box)) tool->Draw(&layer, false, 0);
      }
    }
    inked_.UnionRect(inked_, inked);
    inked_.IntersectRect(inked_, gfx::CRect(0, 0, picture_.Width(), picture_.Height()));
    ++renders_;
    ++partialRenders_;
  }
  plot_ = plot;
  frame_ = frame;
  setting_ = setting;
  for (Drawn& d : now) d.shifted = 0;
  drawn_ = std::move(now);
  valid_ = true;
  if (inked_.IsRectEmpty()) return;
  gfx::CRect target = inked_;
  target.OffsetRect(plot.left, plot.top);
  dc->DrawImage(picture_, target, &inked_, 255, gfx::Filter::Nearest);
}

void CDrawingLayer::Clear(const gfx::CRect& area) {
  uint32_t* bits = picture_.Bits();
  gfx::CRect c;
  if (!bits || !c.IntersectRect(area, gfx::CRect(0, 0, picture_.Width(), picture_.Height()))) return;
  for (int y = c.top; y < c.bottom; ++y)
    std::memset(bits + size_t(y) * picture_.Width() + c.left, 0, size_t(c.Width()) * 4);
  picture_.MarkDirty();
}

void CDrawingLayer::Move(int shift) {
  uint32_t* bits = picture_.Bits();
  if (!bits || shift == 0 || inked_.IsRectEmpty()) return;
  const int w = picture_.Width();
  for (int y = inked_.top; y < inked_.bottom; ++y) {
    uint32_t* row = bits + size_t(y) * w;
    if (shift > 0) std::memmove(row + shift, row, size_t(w - shift) * 4);
    else std::memmove(row, row - shift, size_t(w + shift) * 4);
  }
  // The uncovered strip is cleared with the rest of what is painted again.
  inked_.OffsetRect(shift, 0);
  inked_.UnionRect(inked_, shift > 0 ? gfx::CRect(0, inked_.top, shift, inked_.bottom)
                                     : gfx::CRect(w + shift, inked_.top, w, inked_.bottom));
  inked_.IntersectRect(inked_, gfx::CRect(0, 0, w, picture_.Height()));
  picture_.MarkDirty();
}
