/*
 * Draws what elements ask for in layout units onto a pixel surface of the drawing layer, and makes
 * the targets, bitmaps and fonts this takes. A drawing call adds the origin, scales to device
 * pixels and paints through m_dc, or straight through cairo where pixels are cleared or wrapped.
 * m_dc stays attached to m_surface, so a new size or scale detaches it, changes the surface and
 * attaches it again. Single-line texts drawn repeatedly come from a cache of ready pictures. Fonts
 * and text pictures are shared by the targets of a thread, while measuring works at the font's
 * given size, without the scale.
 */
#include "platform/kit/RenderGfx.h"

#include <cairo.h>

#include <cmath>
#include <map>
#include <tuple>
#include <unordered_map>

#include "platform/gfx/Image.h"
#include "platform/kit/TextPictureCache.h"

namespace kit {

namespace {

// Drops the alpha byte. FillDev given such a colour paints it opaque, since Alpha reads 0 as 255.
gfx::COLORREF Rgb(COLORREF c) { return c & 0x00FFFFFFu; }
// Colours from win's RGB() carry no alpha byte; they are meant opaque.
uint8_t Alpha(COLORREF c) { return GetAValue(c) == 0 ? 255 : static_cast<uint8_t>(GetAValue(c)); }

// Pen styles are translated by name, so the kit's values and the drawing layer's may differ; an
// unknown style draws solid.
int GfxPen(PenStyle s) {
  switch (s) {
    case PS_DASH: return gfx::PS_DASH;
    case PS_DOT: return gfx::PS_DOT;
    case PS_DASHDOT: return gfx::PS_DASHDOT;
    case PS_DASHDOTDOT: return gfx::PS_DASHDOTDOT;
    default: return gfx::PS_SOLID;
  }
}

gfx::CRect G(const CRect& r) { return gfx::CRect(r.left, r.top, r.right, r.bottom); }

}  // namespace

// The cache owns the fonts and drops none while the thread runs, so callers may keep the pointer
// selected but must not delete it. A size of 0 or less is made as 12. Fonts belong to the thread
// that asked for them.
gfx::CFont* KitFont(const FontDesc& f) {
  using Key = std::tuple<std::string, int, int, bool, bool, bool>;
  static thread_local std::map<Key, std::unique_ptr<gfx::CFont>> cache;
  Key key{f.face, f.size, f.weight, f.italic, f.underline, f.strike};
  auto it = cache.find(key);
  if (it != cache.end()) return it->second.get();
  gfx::LOGFONT lf;
  lf.lfHeight = -(f.size > 0 ? f.size : 12);
  lf.lfWeight = f.weight;
  lf.lfItalic = f.italic;
  lf.lfUnderline = f.underline;
  lf.lfStrikeOut = f.strike;
  lf.lfFaceName = f.face;
  auto font = std::make_unique<gfx::CFont>();
  font->CreateFontIndirect(lf);
  return cache.emplace(key, std::move(font)).first->second.get();
}

GfxRenderTarget::GfxRenderTarget(CSize size, bool seeThrough, int scale)
    : m_size(std::max(1, size.cx), std::max(1, size.cy)), m_scale(scale > 0 ? scale : 100) {
  CreateSurface(seeThrough);
}

// Detached by hand, so that m_dc has let go of the surface before the members are destroyed.
GfxRenderTarget::~GfxRenderTarget() { m_dc.Detach(); }

// Expects m_size and m_scale to be set already. The format counts for the first creation; later
// calls resize the surface that is there. Saved clip levels belong to the old attachment, so they
// are forgotten, and a PopClip left over from before does nothing.
bool GfxRenderTarget::CreateSurface(bool seeThrough) {
  m_dc.Detach();
  const gfx::PixelFormat format = seeThrough ? gfx::PixelFormat::Argb32 : gfx::PixelFormat::Rgb32;
  const int w = std::max(1, Px(m_size.cx)), h = std::max(1, Px(m_size.cy));
  bool ok = m_surface.IsNull() ? m_surface.Create(w, h, format) : m_surface.Resize(w, h);
  m_dc.Attach(&m_surface);
  m_dc.SetBkMode(gfx::TRANSPARENT);
  m_saved.clear();
  return ok;
}

bool GfxRenderTarget::Resize(CSize size) {
  m_size = CSize(std::max(1, size.cx), std::max(1, size.cy));
  return CreateSurface(IsSeeThrough());
}

// The same scale again keeps the pixels; another one replaces them, so the caller has to paint
// anew.
bool GfxRenderTarget::SetScale(int scale) {
  if (scale <= 0) return false;
  if (scale == m_scale) return true;
  m_scale = scale;
  return CreateSurface(IsSeeThrough());
}

// Edges are scaled one by one, so that neighbouring rectangles stay neighbours.
int GfxRenderTarget::Px(int units) const {
  // At 125 percent a box from 3 to 6 covers pixels 4 to 8 and its neighbour from 6 to 9 covers 8
  // to 11: the widths differ, but no gap or overlap appears. Scaling a width by itself would lose
  // that.
  return m_scale == 100 ? units : static_cast<int>(std::lround(units * (m_scale / 100.0)));
}

// A line or border at least one pixel thick.
int GfxRenderTarget::Thickness(int units) const { return units <= 0 ? units : std::max(1, Px(units)); }

// The origin is added before scaling, so the sum is rounded once. At 125 percent, origin 1 and x 1
// give Px(2) = 3, while scaling them apart would give 1 + 1 = 2.
CPoint GfxRenderTarget::Dev(CPoint pt) const { return {Px(pt.x + m_origin.x), Px(pt.y + m_origin.y)}; }

CRect GfxRenderTarget::Dev(const CRect& rc) const {
  return CRect(Px(rc.left + m_origin.x), Px(rc.top + m_origin.y), Px(rc.right + m_origin.x), Px(rc.bottom + m_origin.y));
}

FontDesc GfxRenderTarget::DevFont(const FontDesc& font) const {
  FontDesc f = font;
  // The missing size is filled in before scaling, with the same 12 that KitFont uses; at 100
  // percent it is left for KitFont to fill in.
  if (m_scale != 100) f.size = Px(font.size > 0 ? font.size : 12);
  return f;
}

void GfxRenderTarget::PushClipRect(const CRect& rc) {
  // The level SaveDC returns is kept, so PopClip goes back to exactly this state even if something
  // saved on top of it.
  m_saved.push_back(m_dc.SaveDC());
  m_dc.IntersectClipRect(G(Dev(rc)));
}

void GfxRenderTarget::PopClip() {
  if (m_saved.empty()) return;
  m_dc.RestoreDC(m_saved.back());
  m_saved.pop_back();
}

CRect GfxRenderTarget::GetClipBox() const {
  gfx::CRect box;
  m_dc.GetClipBox(&box);
  // Every unit the clip touches.
  auto down = [this](int px) { return static_cast<int>(std::floor(px * 100.0 / m_scale)); };
  // Rounds outwards: at 150 percent a clip from pixel 1 to 4 is reported as units 0 to 3. The
  // origin is taken off afterwards, so the box is in the coordinates callers draw with now.
  auto up = [this](int px) { return static_cast<int>(std::ceil(px * 100.0 / m_scale)); };
  return CRect(down(box.left) - m_origin.x, down(box.top) - m_origin.y, up(box.right) - m_origin.x,
               up(box.bottom) - m_origin.y);
}

// Counts for later calls; clips already pushed are held in device pixels and stay where they are.
void GfxRenderTarget::SetOrigin(CPoint origin) { m_origin = origin; }

void GfxRenderTarget::ClearRect(const CRect& rc) {
  cairo_t* cr = m_dc.Native();
  if (!cr) return;
  const CRect d = Dev(rc);
  // Save and restore keep the clearing operator from leaking into later drawing on the same
  // context.
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_rectangle(cr, d.left, d.top, d.Width(), d.Height());
  cairo_fill(cr);
  cairo_restore(cr);
  m_surface.MarkDirty();
}

// Takes device pixels, already scaled. A colour with alpha 128 is blended through a brush; alpha 0
// or 255 takes the plain opaque fill.
void GfxRenderTarget::FillDev(const CRect& rc, COLORREF cr) {
  uint8_t a = Alpha(cr);
  if (a == 255) {
    m_dc.FillSolidRect(G(rc), Rgb(cr));
  } else {
    gfx::CBrush brush;
    brush.CreateSolidBrushAlpha(gfx::WithAlpha(Rgb(cr), a));
    m_dc.FillRect(G(rc), &brush);
  }
}

void GfxRenderTarget::FillSolidRect(const CRect& rc, COLORREF cr) { FillDev(Dev(rc), cr); }

void GfxRenderTarget::DrawRectangle(const CRect& rc, COLORREF cr, int width, PenStyle style) {
  if (m_scale != 100 && style == PS_SOLID) {
    // The frame lies inside the rectangle, as a one-unit pen draws it, as thick as the scale.
    const CRect d = Dev(rc);
    // A box of 10 by 10 units at 150 percent is 15 pixels wide, with a frame of 2: rows 0 and 1,
    // rows 13 and 14, and between them two columns on either side. The side strips leave out the
    // corners, and the min and max keep strips inside a box thinner than the frame.
    const int t = Thickness(std::max(1, width));
    const COLORREF c = Rgb(cr);
    FillDev(CRect(d.left, d.top, d.right, std::min(d.bottom, d.top + t)), c);
    FillDev(CRect(d.left, std::max(d.top, d.bottom - t), d.right, d.bottom), c);
    FillDev(CRect(d.left, d.top + t, std::min(d.right, d.left + t), d.bottom - t), c);
    FillDev(CRect(std::max(d.left, d.right - t), d.top + t, d.right, d.bottom - t), c);
    return;
  }
  gfx::CPen pen(GfxPen(style), Thickness(width), Rgb(cr));
  gfx::CPen* oldPen = m_dc.SelectObject(&pen);
  // The null brush leaves the inside unpainted. The old pen and brush go back before the local pen
  // is destroyed, since m_dc outlives this call.
  gfx::CGdiObject* oldBrush = m_dc.SelectStockObject(gfx::NULL_BRUSH);
  m_dc.Rectangle(G(Dev(rc)));
  m_dc.SelectObject(oldPen);
  if (oldBrush) m_dc.SelectObject(static_cast<gfx::CBrush*>(oldBrush));
}

void GfxRenderTarget::DrawLine(CPoint a, CPoint b, COLORREF cr, int width, PenStyle style) {
  if (m_scale != 100 && style == PS_SOLID && (a.x == b.x || a.y == b.y)) {
    // A straight line is the band of units it covers, its end left out as a pen leaves it.
    const int w = std::max(1, width), lo = -(w - 1) / 2, hi = w / 2 + 1;
    CRect band = a.y == b.y ? CRect(std::min(a.x, b.x), a.y + lo, std::max(a.x, b.x), a.y + hi)
                            : CRect(a.x + lo, std::min(a.y, b.y), a.x + hi, std::max(a.y, b.y));
    FillDev(Dev(band), Rgb(cr));
    return;
  }
  gfx::CPen pen(GfxPen(style), Thickness(width), Rgb(cr));
  gfx::CPen* old = m_dc.SelectObject(&pen);
  const CPoint da = Dev(a), db = Dev(b);
  m_dc.MoveTo(da.x, da.y);
  m_dc.LineTo(db.x, db.y);
  m_dc.SelectObject(old);
}

void GfxRenderTarget::FillEllipse(const CRect& rc, COLORREF cr) {
  gfx::CBrush brush(Rgb(cr));
  gfx::CBrush* oldBrush = m_dc.SelectObject(&brush);
  // Without a pen the ellipse has no outline of its own. Smoothing is switched on for this shape
  // and then put back as it was, because other drawing shares m_dc.
  gfx::CGdiObject* oldPen = m_dc.SelectStockObject(gfx::NULL_PEN);
  bool aa = m_dc.SetAntialias(true);
  m_dc.Ellipse(G(Dev(rc)));
  m_dc.SetAntialias(aa);
  m_dc.SelectObject(oldBrush);
  if (oldPen) m_dc.SelectObject(static_cast<gfx::CPen*>(oldPen));
}

namespace {

TextPictureCache& TextCache() {
  static thread_local TextPictureCache cache;
  return cache;
}

}  // namespace

namespace {

// Held in a function so that it exists at first use, whether the setter or DrawText comes first.
TextDrawObserver& TextObserver() {
  static TextDrawObserver observer;
  return observer;
}

}  // namespace

void SetTextDrawObserver(TextDrawObserver observer) { TextObserver() = std::move(observer); }

void GfxRenderTarget::DrawText(const std::wstring& text, const CRect& rc, uint32_t format, const FontDesc& font,
                               COLORREF cr) {
  if (text.empty()) return;
  // The observer is called before scaling, so box, clip and font are in units. A call that just
  // calculates a rectangle draws nothing and is not reported.
  if (TextObserver() && !(format & DT_CALCRECT)) TextObserver()(*this, text, rc, GetClipBox(), format, font);
  // Shaped at the display's resolution: a font as many pixels tall as the scale makes it.
  DrawTextDev(text, Dev(rc), format, DevFont(font), cr);
}

void GfxRenderTarget::DrawTextDev(const std::wstring& text, const CRect& rc, uint32_t format, const FontDesc& font,
                                  COLORREF cr) {
  // Pictures serve plain single lines. Wrapped text, rectangle calculation and texts with tabs go
  // through the drawing layer's own layout below.
  const bool single = (format & DT_SINGLELINE) && !(format & (DT_WORDBREAK | DT_CALCRECT));
  if (single && text.find(L'\t') == std::wstring::npos) {
    // Colour and device font size are part of the key because they are baked into the picture;
    // position and alignment are not, so one picture serves different boxes.
    TextPictureCache::Key key{text, font.face, font.size, font.weight,
                              (font.italic ? 1u : 0u) | (font.underline ? 2u : 0u) | (font.strike ? 4u : 0u), Rgb(cr)};
    auto& cache = TextCache();
    TextPictureCache::Entry& entry = cache.Use(std::move(key));
    // The first use counts to 1 and draws directly; the second reaches 2 and makes the picture, so
    // a text shown once costs none. The count then rests at 2, and a picture that could not be
    // made is not tried again for this entry.
    if (entry.uses < 2 && ++entry.uses == 2) {
      CSize size = MeasureText(text, font);
      auto pic = std::make_shared<gfx::Surface>();
      if (size.cx > 0 && size.cy > 0 && pic->Create(size.cx, size.cy, gfx::PixelFormat::Argb32)) {
        gfx::CDC dc(pic.get());
        dc.SetBkMode(gfx::TRANSPARENT);
        dc.SelectObject(KitFont(font));
        dc.SetTextColor(Rgb(cr));
        gfx::CRect r(0, 0, size.cx, size.cy);
        dc.DrawText(std::wstring_view(text), &r, gfx::DT_LEFT | gfx::DT_SINGLELINE | gfx::DT_NOPREFIX);
        cache.SetPicture(entry, std::move(pic));
      }
    }
    const std::shared_ptr<gfx::Surface>& pic = entry.pic;
    // A text wider than its box that must end in an ellipsis is shaped for the box instead.
    if (pic && (!(format & DT_END_ELLIPSIS) || pic->Width() <= rc.Width())) {
      // In a box from 10 to 110 a picture 40 wide starts at 40 when centred and at 70 when set
      // right. One wider than the box gets a start that sticks out, which the clip below cuts off.
      int x = format & DT_CENTER ? rc.left + (rc.Width() - pic->Width()) / 2 : format & DT_RIGHT ? rc.right - pic->Width() : rc.left;
      int y = format & DT_VCENTER ? rc.top + (rc.Height() - pic->Height()) / 2 : format & DT_BOTTOM ? rc.bottom - pic->Height() : rc.top;
      m_dc.SaveDC();
      m_dc.IntersectClipRect(G(rc));
      m_dc.DrawImage(*pic, gfx::CRect(x, y, x + pic->Width(), y + pic->Height()), nullptr, 255, gfx::Filter::Nearest);
      m_dc.RestoreDC(-1);
      return;
    }
  }
  gfx::CFont* old = m_dc.SelectObject(KitFont(font));
  m_dc.SetTextColor(Rgb(cr));
  gfx::CRect r = G(rc);
  // The format goes through unchanged, so the kit's text flags must have the values of the drawing
  // layer's. With DT_NOPREFIX an ampersand is drawn as a character. The call may change r, which
  // is why it works on a copy.
  m_dc.DrawText(std::wstring_view(text), &r, format | gfx::DT_NOPREFIX);
  m_dc.SelectObject(old);
}

// Uses the font as given, without DevFont: a caller's font in units yields units, and DrawTextDev,
// passing its device font, gets pixels.
CSize GfxRenderTarget::MeasureText(const std::wstring& text, const FontDesc& font) {
  gfx::CFont* old = m_dc.SelectObject(KitFont(font));
  gfx::CSize s = m_dc.GetTextExtent(std::wstring_view(text));
  m_dc.SelectObject(old);
  return {s.cx, s.cy};
}

CSize GfxRenderTarget::MeasureTextWrapped(const std::wstring& text, int width, const FontDesc& font) {
  gfx::CFont* old = m_dc.SelectObject(KitFont(font));
  // A width below 1 is measured as 1. The calculation writes the size it needs into r, which
  // becomes the result.
  gfx::CRect r(0, 0, std::max(1, width), 0);
  m_dc.DrawText(std::wstring_view(text), &r, gfx::DT_WORDBREAK | gfx::DT_CALCRECT | gfx::DT_NOPREFIX | gfx::DT_EDITCONTROL);
  m_dc.SelectObject(old);
  return {r.Width(), r.Height()};
}

int GfxRenderTarget::MeasureWidestWord(const std::wstring& text, const FontDesc& font) {
  gfx::CFont* old = m_dc.SelectObject(KitFont(font));
  const int widest = m_dc.GetWidestWord(std::wstring_view(text));
  m_dc.SelectObject(old);
  return widest;
}

void GfxRenderTarget::BitBlt(const CRect& dst, IRenderTarget& src, CPoint srcPt, uint8_t alpha) {
  // A target of another implementation has no surface to read, so nothing is drawn. The source's
  // origin is not applied: srcPt counts from the corner of its surface.
  auto* g = dynamic_cast<GfxRenderTarget*>(&src);
  if (!g || dst.IsRectEmpty()) return;
  // The source's units at its own scale; pixels are copied as they are when both scales agree.
  auto px = [g](int units) { return g->Px(units); };
  gfx::CRect s(px(srcPt.x), px(srcPt.y), px(srcPt.x + dst.Width()), px(srcPt.y + dst.Height()));
  m_dc.DrawImage(g->Surface(), G(Dev(dst)), &s, alpha, g->m_scale == m_scale ? gfx::Filter::Nearest : gfx::Filter::Bilinear);
}

void GfxRenderTarget::DrawPixels(const CRect& dst, const uint32_t* bits, CSize size, int stride, CPoint srcPt,
                                 uint8_t alpha) {
  cairo_t* cr = m_dc.Native();
  if (!cr || !bits || dst.IsRectEmpty() || alpha == 0 || size.cx <= 0 || size.cy <= 0) return;
  // Read in place: the rows are only wrapped, never copied.
  cairo_surface_t* rows = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(bits)), CAIRO_FORMAT_ARGB32, size.cx, size.cy, stride);
  if (cairo_surface_status(rows) == CAIRO_STATUS_SUCCESS) {
    // A pixel of the rows a unit: on a denser target they are stretched to their place.
    const CRect d = Dev(dst);
    const double k = m_scale / 100.0;
    cairo_save(cr);
    // The clip is set in device pixels, so it has to come before the translation and scaling that
    // move to the pixels of the rows.
    cairo_rectangle(cr, d.left, d.top, d.Width(), d.Height());
    cairo_clip(cr);
    cairo_translate(cr, d.left, d.top);
    cairo_scale(cr, k, k);
    // The negative offset puts pixel srcPt of the rows on the top left corner of dst. Set after
    // cairo_scale, it is measured in pixels of the rows.
    cairo_set_source_surface(cr, rows, -srcPt.x, -srcPt.y);
    // Past the rows (a page not yet drawn at its new size) nothing is drawn.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_NONE);
    if (alpha == 255) cairo_paint(cr);
    else cairo_paint_with_alpha(cr, alpha / 255.0);
    // Also drops the source pattern, so the context keeps no hold on the caller's memory after the
    // call.
    cairo_restore(cr);
  }
  cairo_surface_destroy(rows);
  m_surface.MarkDirty();
}

void GfxRenderTarget::DrawBitmap(const CRect& dst, const IBitmap& bmp, const CRect& src, uint8_t alpha) {
  auto* g = dynamic_cast<const GfxBitmap*>(&bmp);
  if (!g) return;
  // The source rectangle is not scaled, as it counts the bitmap's own pixels; the target's scale
  // applies to dst alone.
  gfx::CRect s = G(src);
  m_dc.DrawImage(g->Surface(), G(Dev(dst)), &s, alpha);
}

BitmapPtr ScaleBitmap(const BitmapPtr& bmp, CSize size) {
  // A null bitmap ends here too, since the cast of a null pointer gives null.
  auto* g = dynamic_cast<const GfxBitmap*>(bmp.get());
  if (!g || g->Surface().IsNull() || size.cx <= 0 || size.cy <= 0) return nullptr;
  gfx::Surface scaled = gfx::ScaleSurface(g->Surface(), size.cx, size.cy, true);
  return scaled.IsNull() ? nullptr : std::make_shared<GfxBitmap>(std::move(scaled));
}

namespace {

// Measures on a target of one unit made at the first request and kept. It has scale 100, so the
// sizes are in units whatever the scale of the targets later drawn on.
class GfxRenderFactory : public IRenderFactory {
 public:
  std::unique_ptr<IRenderTarget> CreateRenderTarget(CSize size, int scale) override {
    return std::make_unique<GfxRenderTarget>(size, false, scale);
  }
  BitmapPtr LoadBitmap(const std::string& bytes) override {
    auto image = gfx::DecodeImage(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    if (!image || image->frames.empty()) return nullptr;
    // The first frame alone is kept, so an animated image becomes a still one.
    return std::make_shared<GfxBitmap>(std::move(image->frames[0].pixels));
  }
  CSize MeasureText(const std::wstring& text, const FontDesc& font) override {
    if (!m_measure) m_measure = std::make_unique<GfxRenderTarget>(CSize(1, 1));
    return m_measure->MeasureText(text, font);
  }
  CSize MeasureTextWrapped(const std::wstring& text, int width, const FontDesc& font) override {
    if (!m_measure) m_measure = std::make_unique<GfxRenderTarget>(CSize(1, 1));
    return m_measure->MeasureTextWrapped(text, width, font);
  }

 private:
  std::unique_ptr<GfxRenderTarget> m_measure;
};

}  // namespace

std::shared_ptr<IRenderFactory> CreateDefaultRenderFactory() { return std::make_shared<GfxRenderFactory>(); }

}  // namespace kit
