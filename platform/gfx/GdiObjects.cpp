// Pens, brushes, fonts, regions and memory bitmaps.

#include <cairo.h>

#include <cmath>

#include "platform/gfx/Canvas.h"
#include "platform/gfx/CanvasInternal.h"
#include "platform/gfx/TextEngine.h"

namespace gfx {

// ---- CPen ---------------------------------------------------------------------------------

bool CPen::CreatePen(int style, int width, COLORREF color) {
  // Styles outside PS_SOLID to PS_NULL are refused before the reset below, so a failed call leaves
  // the pen as it was.
  if (style < PS_SOLID || style > PS_NULL) return false;
  *this = CPen();
  created_ = true;
  style_ = style;
  width_ = float(std::max(width, 0));
  // Keeps the three colour bytes and drops whatever the caller had in the top byte.
  color_ = color & 0x00FFFFFFu;
  return true;
}

bool CPen::CreateDashPen(COLORREF color, float width, std::span<const float> pattern) {
  // Written as a negated comparison so that NaN is refused along with negative widths; the same
  // form checks the dashes below. The length test matters because std::copy further down trusts
  // the pattern to fit in dashes_.
  if (!(width >= 0) || pattern.size() > std::size(dashes_)) return false;
  for (float d : pattern)
    if (!(d >= 0)) return false;
  *this = CPen();
  created_ = true;
  style_ = PS_SOLID;
  width_ = width;
  color_ = color & 0x00FFFFFFu;
  // The dashes are carried by this flag and dashes_, not by the style, which stays PS_SOLID. An
  // empty pattern passes the checks and leaves dashCount_ at 0.
  customDash_ = true;
  dashCount_ = int(pattern.size());
  std::copy(pattern.begin(), pattern.end(), dashes_);
  return true;
}

// ---- CBrush -------------------------------------------------------------------------------

bool CBrush::CreateSolidBrush(COLORREF color) { return CreateSolidBrushAlpha(WithAlpha(color, 255)); }

// Starting from a fresh CBrush drops what an earlier gradient or texture left behind, including
// its hold on an image. Unlike CreateSolidBrush, the alpha byte is taken as given.
bool CBrush::CreateSolidBrushAlpha(ACOLORREF color) {
  *this = CBrush();
  kind_ = Kind::Solid;
  color_ = color;
  return true;
}

bool CBrush::CreateHollowBrush() {
  *this = CBrush();
  kind_ = Kind::Hollow;
  return true;
}

bool CBrush::CreateLinearGradient(PointF from, ACOLORREF c1, PointF to, ACOLORREF c2) {
  *this = CBrush();
  kind_ = Kind::LinearGradient;
  from_ = from;
  to_ = to;
  color_ = c1;
  color2_ = c2;
  return true;
}

bool CBrush::CreateTextureBrush(std::shared_ptr<const Surface> image, RectF mapTo, bool clamp) {
  // Both size tests are negated so that a NaN width or height fails too. They run before the
  // reset, so a refused texture leaves the old brush in place.
  if (!image || image->IsNull() || !(mapTo.Width > 0) || !(mapTo.Height > 0)) return false;
  *this = CBrush();
  kind_ = Kind::Texture;
  // The brush shares ownership of the surface; the pixels are not copied.
  image_ = std::move(image);
  mapTo_ = mapTo;
  clamp_ = clamp;
  return true;
}

// ---- CFont --------------------------------------------------------------------------------

bool CFont::CreateFontIndirect(const LOGFONT& lf) {
  // Builds new FontData instead of changing the current one, so anything still sharing the old
  // pointer keeps the font it had.
  data_ = std::make_shared<FontData>(lf);
  return true;
}

bool CFont::CreateFont(int height, int weight, bool italic, bool underline, std::string_view face) {
  LOGFONT lf;
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfItalic = italic;
  lf.lfUnderline = underline;
  lf.lfFaceName = std::string(face);
  return CreateFontIndirect(lf);
}

bool CFont::CreatePointFont(int pointSizeTenths, std::string_view face) {
  // A size of 90, nine points, becomes 90 * 96 / 720 = 12 and is passed on as -12: a negative
  // LOGFONT height asks for the character height, a positive one for the cell height.
  if (pointSizeTenths <= 0) return false;
  // 96 dots per inch, 72 points per inch.
  return CreateFont(-int(std::lround(pointSizeTenths * 96.0 / 720.0)), FW_NORMAL, false, false, face);
}

LOGFONT CFont::GetLogFont() const { return data_ ? data_->lf : DefaultFontData().lf; }

// ---- CRgn ---------------------------------------------------------------------------------

CRgn::CRgn(const CRgn& other) {
  // Copies the region itself, since each Impl destroys the one it holds; two of them on one
  // pointer would release it twice.
  if (other.impl_) impl_ = std::make_unique<Impl>(cairo_region_copy(other.impl_->region));
}

CRgn& CRgn::operator=(const CRgn& other) {
  // Without this test, assigning a region to itself would free it at the reset before it could be
  // copied.
  if (this != &other) {
    impl_.reset();
    if (other.impl_) impl_ = std::make_unique<Impl>(cairo_region_copy(other.impl_->region));
  }
  return *this;
}

// These are defaulted here because destroying the held Impl needs its full definition, which comes
// from CanvasInternal.h.
CRgn::CRgn() = default;
CRgn::CRgn(CRgn&&) noexcept = default;
CRgn& CRgn::operator=(CRgn&&) noexcept = default;
CRgn::~CRgn() = default;

void CRgn::DeleteObject() { impl_.reset(); }

bool CRgn::CreateRectRgn(int l, int t, int r, int b) {
  CRect rc(l, t, r, b);
  // Swapped corners are put in order, as cairo expects a width and height that are not negative. A
  // rectangle without area still gets an Impl, so it counts as an empty region rather than a
  // missing one.
  rc.NormalizeRect();
  cairo_rectangle_int_t cr{rc.left, rc.top, rc.Width(), rc.Height()};
  impl_ = std::make_unique<Impl>(cairo_region_create_rectangle(&cr));
  return true;
}

bool CRgn::CreatePolygonRgn(const CPoint* points, int count, int fillMode) {
  if (!points || count < 3) return false;
  // The bounding box sizes the mask, and its top left corner becomes the mask's origin.
  int minX = points[0].x, maxX = minX, minY = points[0].y, maxY = minY;
  for (int i = 1; i < count; ++i) {
    minX = std::min<int>(minX, points[i].x);
    maxX = std::max<int>(maxX, points[i].x);
    minY = std::min<int>(minY, points[i].y);
    maxY = std::max<int>(maxY, points[i].y);
  }
  cairo_region_t* region = cairo_region_create();
  const int w = maxX - minX, h = maxY - minY;
  // A polygon whose box has no area skips the mask and gives an empty region. The product is taken
  // in 64 bits so the limit test itself cannot overflow; a box of 8192 by 8192 just fits.
  if (w > 0 && h > 0 && int64_t(w) * h <= (int64_t(1) << 26)) {
    // Rasterise like a polygon fill (pixel centres inside), then collect the runs of each row.
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_t* cr = cairo_create(mask);
    // Without anti-aliasing a mask byte is either zero or full, so the nonzero test below means
    // inside; partly covered edge pixels would otherwise count as well.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_fill_rule(cr, fillMode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_move_to(cr, points[0].x - minX, points[0].y - minY);
    for (int i = 1; i < count; ++i) cairo_line_to(cr, points[i].x - minX, points[i].y - minY);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_destroy(cr);
    // Cairo must finish its drawing before the bytes are read directly.
    cairo_surface_flush(mask);
    const unsigned char* data = cairo_image_surface_get_data(mask);
    // Rows are stepped by the stride, since cairo pads them: an A8 row 5 pixels wide takes 8
    // bytes.
    const int stride = cairo_image_surface_get_stride(mask);
    for (int y = 0; y < h; ++y) {
      const unsigned char* row = data + size_t(y) * stride;
      for (int x = 0; x < w;) {
        if (!row[x]) { ++x; continue; }
        int x0 = x;
        while (x < w && row[x]) ++x;
        // A row 0 1 1 1 0 gives x0 = 1 and x = 4, a run 3 wide and 1 high; adding minX and minY
        // moves it back to the caller's coordinates.
        cairo_rectangle_int_t run{minX + x0, minY + y, x - x0, 1};
        cairo_region_union_rectangle(region, &run);
      }
    }
    cairo_surface_destroy(mask);
  }
  // The Impl takes over the region, and the one held before is destroyed.
  impl_ = std::make_unique<Impl>(region);
  return true;
}

bool CRgn::RectInRegion(const CRect& rect) const {
  if (!impl_) return false;
  CRect rc = rect;
  rc.NormalizeRect();
  if (rc.IsRectEmpty()) return false;
  cairo_rectangle_int_t cr{rc.left, rc.top, rc.Width(), rc.Height()};
  // Partial overlap is enough for true. An empty rectangle has already returned false.
  return cairo_region_contains_rectangle(impl_->region, &cr) != CAIRO_REGION_OVERLAP_OUT;
}

bool CRgn::PtInRegion(int x, int y) const {
  return impl_ && cairo_region_contains_point(impl_->region, x, y);
}

// The box is optional. The result follows the number of rectangles: none is NULLREGION, one is
// SIMPLEREGION, more is COMPLEXREGION, while an object without a region gives RGN_ERROR.
int CRgn::GetRgnBox(CRect* box) const {
  if (!impl_) return RGN_ERROR;
  cairo_rectangle_int_t e;
  cairo_region_get_extents(impl_->region, &e);
  if (box) *box = CRect(e.x, e.y, e.x + e.width, e.y + e.height);
  const int n = cairo_region_num_rectangles(impl_->region);
  return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

std::vector<CRect> CRgn::Rects() const {
  std::vector<CRect> out;
  if (!impl_) return out;
  const int n = cairo_region_num_rectangles(impl_->region);
  out.reserve(n);
  for (int i = 0; i < n; ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(impl_->region, i, &r);
    out.emplace_back(r.x, r.y, r.x + r.width, r.y + r.height);
  }
  return out;
}

int CRgn::CombineRgn(const CRgn* a, const CRgn* b, int mode) {
  if (!a || !b || !a->impl_ || !b->impl_) return RGN_ERROR;
  // The work is done on a copy, so this object may itself be a or b, and it keeps its region if
  // the operation fails.
  cairo_region_t* out = cairo_region_copy(a->impl_->region);
  cairo_status_t status = CAIRO_STATUS_SUCCESS;
  switch (mode) {
    case RGN_AND: status = cairo_region_intersect(out, b->impl_->region); break;
    case RGN_OR: status = cairo_region_union(out, b->impl_->region); break;
    case RGN_XOR: status = cairo_region_xor(out, b->impl_->region); break;
    case RGN_DIFF: status = cairo_region_subtract(out, b->impl_->region); break;
    default: status = CAIRO_STATUS_INVALID_STATUS; break;
  }
  if (status != CAIRO_STATUS_SUCCESS) {
    cairo_region_destroy(out);
    return RGN_ERROR;
  }
  impl_ = std::make_unique<Impl>(out);
  const int n = cairo_region_num_rectangles(out);
  return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// ---- CBitmap ------------------------------------------------------------------------------

bool CBitmap::CreateCompatibleBitmap(CDC* reference, int width, int height) {
  // Rgb32 is the fallback when there is no reference or it has no surface.
  PixelFormat f = PixelFormat::Rgb32;
  if (reference && reference->GetSurface()) f = reference->GetSurface()->Format();
  return Create(width, height, f);
}

}  // namespace gfx
