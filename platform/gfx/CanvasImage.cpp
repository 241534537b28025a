// Blits and image drawing on the canvas.

#include <cairo.h>
#include <pixman.h>

#include <cmath>

#include "platform/gfx/Canvas.h"
#include "platform/gfx/CanvasInternal.h"

namespace gfx {

namespace {

cairo_filter_t ToCairo(Filter f) {
  switch (f) {
    case Filter::Nearest: return CAIRO_FILTER_NEAREST;
    case Filter::Best: return CAIRO_FILTER_BEST;
    default: return CAIRO_FILTER_BILINEAR;
  }
}

// Paints src (image pixels) into dst (logical) on cr; the edges of src are padded, not blended
// with what lies beyond it in the image.
void PaintPart(cairo_t* cr, cairo_surface_t* image, const CRect& src, const CRect& dst, double alpha,
               cairo_filter_t filter, cairo_operator_t op) {
  // An empty rectangle on either side ends here, which also keeps the scale below from dividing by
  // zero. DrawNinePart relies on this for zero margins and a collapsed centre.
  if (src.IsRectEmpty() || dst.IsRectEmpty()) return;
  cairo_surface_t* part = cairo_surface_create_for_rectangle(image, src.left, src.top, src.Width(), src.Height());
  cairo_pattern_t* p = cairo_pattern_create_for_surface(part);
  cairo_matrix_t m;
  // A pattern matrix maps canvas coordinates back to image coordinates, so the ratio is source
  // over destination, and the translation added next is applied before the scale. With a source 20
  // wide drawn at 100 to 140 the scale is 0.5, and x = 120 reads source column (120 - 100) * 0.5 =
  // 10.
  cairo_matrix_init_scale(&m, double(src.Width()) / dst.Width(), double(src.Height()) / dst.Height());
  cairo_matrix_translate(&m, -dst.left, -dst.top);
  cairo_pattern_set_matrix(p, &m);
  cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(p, filter);
  // The clip, operator and source set below are undone by the restore, so the shared context keeps
  // its own state for the next drawing call.
  cairo_save(cr);
  cairo_set_operator(cr, op);
  cairo_set_source(cr, p);
  cairo_rectangle(cr, dst.left, dst.top, dst.Width(), dst.Height());
  cairo_clip(cr);
  if (alpha >= 1) cairo_paint(cr);
  else cairo_paint_with_alpha(cr, alpha);
  cairo_restore(cr);
  cairo_pattern_destroy(p);
  cairo_surface_destroy(part);
}

CRect ImageBounds(const Surface& s) { return CRect(0, 0, s.Width(), s.Height()); }

}  // namespace

// Returns false before touching a pixel, so DrawImage can fall back to PaintPart. Opacity is not
// looked at here; the caller must ask only for full opacity. No filter is needed because source
// and destination have equal sizes.
bool CDC::BlendDirect(const Surface& image, const CRect& src, const CRect& dst) {
  // Cairo's set-up for one picture (a sub-surface, a pattern, a clip, a saved state) costs more
  // than blending a text's or an icon's pixels, and a paint draws hundreds of those. The blend
  // is the one cairo would ask pixman for.
  if (&image == target_ || src.Width() != dst.Width() || src.Height() != dst.Height()) return false;
  const uint32_t* from = image.Bits();
  PixelWriter w = Writer(false);
  if (!from || !w.bits) return false;
  auto format = [](const Surface& s) { return s.Format() == PixelFormat::Rgb32 ? PIXMAN_x8r8g8b8 : PIXMAN_a8r8g8b8; };
  pixman_image_t* source = pixman_image_create_bits(format(image), image.Width(), image.Height(),
                                                    const_cast<uint32_t*>(from), image.Stride());
  pixman_image_t* into = pixman_image_create_bits(format(*target_), target_->Width(), target_->Height(), w.bits,
                                                  target_->Stride());
  if (!source || !into) {
    if (source) pixman_image_unref(source);
    if (into) pixman_image_unref(into);
    return false;
  }
  // Cairo's origin and clip do not apply to a direct write, so the rectangle is moved to device
  // coordinates and cut against each clip rectangle by hand.
  const CRect d = ToDeviceRect(dst.left, dst.top, dst.right, dst.bottom);
  for (const CRect& c : *w.clip) {
    CRect r;
    if (!r.IntersectRect(c, d)) continue;
    // The source start moves by as much as the clip cut off: with d.left = 10, r.left = 14 and
    // src.left = 3, reading begins at column 7.
    pixman_image_composite32(PIXMAN_OP_OVER, source, nullptr, into, src.left + (r.left - d.left),
                             src.top + (r.top - d.top), 0, 0, r.left, r.top, r.Width(), r.Height());
  }
  pixman_image_unref(into);
  pixman_image_unref(source);
  // The pixels changed without cairo taking part, so the surface has to be told.
  target_->MarkDirty();
  return true;
}

bool CDC::BitBlt(int x, int y, int width, int height, CDC* source, int sx, int sy, DWORD rop) {
  if (!source || !source->target_) return false;
  return StretchBlt(x, y, width, height, source, sx, sy, width, height, rop);
}

bool CDC::StretchBlt(int x, int y, int width, int height, CDC* source, int sx, int sy, int sw, int sh, DWORD rop) {
  if (!Ready() || !source || !source->target_ || rop != SRCCOPY) return false;
  if (width <= 0 || height <= 0 || sw <= 0 || sh <= 0) return false;
  // Source coordinates are logical coordinates of the source DC.
  CRect src(sx + source->origin_.x, sy + source->origin_.y, sx + source->origin_.x + sw, sy + source->origin_.y + sh);
  CRect dst(x, y, x + width, y + height);
  // Parts of the source outside its surface are not copied; shrink both rectangles alike.
  CRect inside;
  // A source wholly outside its surface leaves nothing to copy, which counts as success.
  if (!inside.IntersectRect(src, ImageBounds(*source->target_))) return true;
  const double kx = double(width) / sw, ky = double(height) / sh;
  // Edges are rounded rather than widths, each measured from the unclipped source. With x = 100,
  // width = 40, src.left = -5 and sw = 20, kx is 2; clipping to columns 0 to 15 gives a
  // destination of 110 to 140.
  dst = CRect(x + int(std::lround((inside.left - src.left) * kx)), y + int(std::lround((inside.top - src.top) * ky)),
              x + int(std::lround((inside.right - src.left) * kx)), y + int(std::lround((inside.bottom - src.top) * ky)));
  source->target_->MarkDirty();
  // Declared at function level because `image` may point into it and must stay valid until
  // PaintPart has finished.
  Surface copy;
  cairo_surface_t* image = source->target_->Native();
  if (source->target_ == target_) {
    // Reading and writing the same pixels: read from a copy.
    copy = target_->Clone();
    image = copy.Native();
  }
  cairo_t* cr = Context();
  // The SOURCE operator replaces the destination pixels, alpha included, instead of blending over
  // them.
  PaintPart(cr, image, inside, dst, 1.0, CAIRO_FILTER_NEAREST, CAIRO_OPERATOR_SOURCE);
  return true;
}

bool CDC::DrawImage(const Surface& image, const CRect& dst, const CRect* src, BYTE alpha, Filter filter) {
  if (!Ready() || image.IsNull()) return false;
  CRect s = src ? *src : ImageBounds(image);
  CRect clipped;
  if (!clipped.IntersectRect(s, ImageBounds(image)) || clipped != s) {
    if (clipped.IsRectEmpty()) return false;
    s = clipped;
  }
  if (dst.IsRectEmpty() || alpha == 0) return true;
  // The direct blend is tried first; scaled, translucent or self-sourced drawing goes through
  // cairo.
  if (alpha == 255 && BlendDirect(image, s, dst)) return true;
  cairo_t* cr = Context();
  PaintPart(cr, image.Native(), s, dst, alpha / 255.0, ToCairo(filter), CAIRO_OPERATOR_OVER);
  return true;
}

bool CDC::DrawNinePart(const Surface& image, const CRect& src, const CRect& margins, const CRect& dst, BYTE alpha,
                       Filter filter) {
  if (!Ready() || image.IsNull()) return false;
  CRect s;
  // Unlike DrawImage, a source reaching past the image is refused rather than cut, since the
  // margins are measured from its edges.
  if (!s.IntersectRect(src, ImageBounds(image)) || s != src) return false;
  if (dst.IsRectEmpty() || alpha == 0) return true;
  // The right margin gets only what the left one leaves, so the centre is never negative: in a
  // source 10 wide, margins 8 and 5 become 8 and 2.
  int ml = std::clamp<int>(margins.left, 0, s.Width()), mr = std::clamp<int>(margins.right, 0, s.Width() - ml);
  int mt = std::clamp<int>(margins.top, 0, s.Height()), mb = std::clamp<int>(margins.bottom, 0, s.Height() - mt);
  // A target narrower than both corners shrinks the corners in proportion.
  int dl = ml, dr = mr, dt = mt, db = mb;
  if (dl + dr > dst.Width()) {
    // With margins 6 and 3 and a target 6 wide, dl = 6 * 6 / 9 = 4 and dr = 2. Taking dr as the
    // remainder makes the corners fill the width exactly despite integer division. The divisor
    // cannot be zero, because the sum exceeds a positive width.
    dl = ml * dst.Width() / (ml + mr);
    dr = dst.Width() - dl;
  }
  if (dt + db > dst.Height()) {
    dt = mt * dst.Height() / (mt + mb);
    db = dst.Height() - dt;
  }
  // Four cut positions per axis bound three columns and three rows. Neighbouring parts share a
  // cut, so they meet without gap or overlap.
  const int sx[4] = {int(s.left), int(s.left) + ml, int(s.right) - mr, int(s.right)};
  const int sy[4] = {int(s.top), int(s.top) + mt, int(s.bottom) - mb, int(s.bottom)};
  const int dx[4] = {int(dst.left), int(dst.left) + dl, int(dst.right) - dr, int(dst.right)};
  const int dy[4] = {int(dst.top), int(dst.top) + dt, int(dst.bottom) - db, int(dst.bottom)};
  cairo_t* cr = Context();
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col)
      PaintPart(cr, image.Native(), CRect(sx[col], sy[row], sx[col + 1], sy[row + 1]),
                CRect(dx[col], dy[row], dx[col + 1], dy[row + 1]), alpha / 255.0, ToCairo(filter),
                CAIRO_OPERATOR_OVER);
  return true;
}

}  // namespace gfx
