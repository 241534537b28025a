/*
 * Keeps a picture, a zoom factor and an offset relative to the view, and derives the shown
 * rectangle from them. Painting and export both use that rectangle, so the exported image matches
 * the screen. Dragging changes only the offset, while zooming changes the factor and corrects the
 * offset. A new picture is centred as soon as the view has a size.
 */
#include "account/SImageEditor.h"

#include <algorithm>
#include <cmath>

#include "base/Base64.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/Surface.h"
#include "platform/kit/RenderGfx.h"

namespace {
constexpr double kMinZoom = 1.0, kMaxZoom = 3.0, kStep = 0.1;
}

double SImageEditor::Scale() const {
  if (!image_) return 1.0;
  kit::CSize size = image_->Size();
  const kit::CRect& rc = GetWindowRect();
  if (size.cx <= 0 || size.cy <= 0 || rc.Width() <= 0 || rc.Height() <= 0) return 1.0;
  // The larger ratio makes the picture cover the view: 400x200 in a 200x200 view gives max(0.5,
  // 1.0) = 1.0, shown 400 wide with the sides cut off. The test above keeps zero sizes out of the
  // division.
  return std::max(double(rc.Width()) / size.cx, double(rc.Height()) / size.cy) * zoom_;
}

kit::CRect SImageEditor::PictureRect() const {
  if (!image_) return {};
  kit::CSize size = image_->Size();
  double s = Scale();
  int x = static_cast<int>(std::lround(offsetX_)), y = static_cast<int>(std::lround(offsetY_));
  return kit::CRect(x, y, x + static_cast<int>(std::lround(size.cx * s)), y + static_cast<int>(std::lround(size.cy * s)));
}

void SImageEditor::SetImage(kit::BitmapPtr image) {
  image_ = std::move(image);
  zoom_ = 1.0;
  offsetX_ = offsetY_ = 0;
  // The view may have no size yet. The flag keeps the centring pending until OnSize finds a
  // non-empty view, at once or after a later layout.
  fitPending_ = true;
  OnSize();
  Invalidate();
}

void SImageEditor::OnSize() {
  if (!fitPending_ || !image_ || GetWindowRect().IsRectEmpty()) return;
  // Centring happens once per picture, so a later resize does not discard the user's dragging.
  fitPending_ = false;
  kit::CSize size = image_->Size();
  double s = Scale();
  // A picture shown 400 wide in a view of 200 gets the offset -100, hiding 100 pixels on each
  // side.
  offsetX_ = (GetWindowRect().Width() - size.cx * s) / 2;
  offsetY_ = (GetWindowRect().Height() - size.cy * s) / 2;
}

void SImageEditor::SetZoom(double zoom) {
  // Rounding to tenths stops repeated steps from accumulating floating-point error, and makes the
  // equality test below dependable.
  zoom = std::clamp(std::round(zoom * 10) / 10, kMinZoom, kMaxZoom);
  if (!image_ || zoom == zoom_) {
    zoom_ = zoom;
    return;
  }
  // The picture point under the view's centre stays there.
  double cx = GetWindowRect().Width() / 2.0, cy = GetWindowRect().Height() / 2.0;
  // Scale reads zoom_, so the old value must be taken before the assignment.
  double old = Scale();
  zoom_ = zoom;
  double now = Scale();
  // With the centre at 100, an offset of -100 and the scale doubled, the new offset is 100 - 200 *
  // 2 = -300.
  offsetX_ = cx - (cx - offsetX_) * now / old;
  offsetY_ = cy - (cy - offsetY_) * now / old;
  Invalidate();
}

void SImageEditor::ZoomIn() { SetZoom(zoom_ + kStep); }
void SImageEditor::ZoomOut() { SetZoom(zoom_ - kStep); }
bool SImageEditor::CanZoomIn() const { return zoom_ < kMaxZoom - 1e-9; }
bool SImageEditor::CanZoomOut() const { return zoom_ > kMinZoom + 1e-9; }

void SImageEditor::OnPaint(kit::IRenderTarget* rt) {
  DrawBackground(rt, GetWindowRect());
  if (!image_) return;
  kit::CRect pic = PictureRect();
  // The picture rectangle is relative to the view, but drawing uses the window's coordinates.
  pic.OffsetRect(GetWindowRect().left, GetWindowRect().top);
  kit::CSize size = image_->Size();
  rt->PushClipRect(GetWindowRect());
  rt->DrawBitmap(pic, *image_, kit::CRect(0, 0, size.cx, size.cy));
  rt->PopClip();
}

void SImageEditor::OnLButtonDown(kit::CPoint pt, unsigned flags) {
  SWindow::OnLButtonDown(pt, flags);
  dragging_ = image_ != nullptr;
  dragFrom_ = pt;
  // Capturing the mouse keeps the drag going when the pointer leaves the view.
  if (dragging_) SetCapture();
}

void SImageEditor::OnLButtonUp(kit::CPoint pt, unsigned flags) {
  if (dragging_) ReleaseCapture();
  dragging_ = false;
  SWindow::OnLButtonUp(pt, flags);
}

void SImageEditor::OnMouseMove(kit::CPoint pt, unsigned flags) {
  SWindow::OnMouseMove(pt, flags);
  if (!dragging_) return;
  // Each move adds the distance since the previous one. The offset has no limits, so the picture
  // can leave parts of the view uncovered.
  offsetX_ += pt.x - dragFrom_.x;
  offsetY_ += pt.y - dragFrom_.y;
  dragFrom_ = pt;
  Invalidate();
}

std::string SImageEditor::GetImageBase64() const {
  // Export reads pixels directly, so it needs this bitmap type; another type gives an empty text.
  auto* bitmap = dynamic_cast<const kit::GfxBitmap*>(image_.get());
  const kit::CRect& view = GetWindowRect();
  if (!bitmap || view.IsRectEmpty()) return {};
  kit::CRect pic = PictureRect();
  if (pic.IsRectEmpty()) return {};
  gfx::Surface out(view.Width(), view.Height(), gfx::PixelFormat::Argb32);
  out.Clear();
  gfx::Surface scaled = gfx::ScaleSurface(bitmap->Surface(), pic.Width(), pic.Height());
  if (scaled.IsNull()) return {};
  // In this format the top byte is not alpha, so it is set to 255 below; otherwise the pixels
  // could come out transparent.
  bool opaque = bitmap->Surface().Format() == gfx::PixelFormat::Rgb32;
  const uint32_t* src = scaled.Bits();
  uint32_t* dst = out.Bits();
  // Only the overlap of picture and view is copied. With pic.left at -100, view column 0 reads
  // picture column 100.
  for (int y = std::max(0, pic.top); y < std::min(view.Height(), pic.bottom); ++y)
    for (int x = std::max(0, pic.left); x < std::min(view.Width(), pic.right); ++x) {
      uint32_t p = src[(y - pic.top) * scaled.Width() + (x - pic.left)];
      dst[y * out.Width() + x] = opaque ? (p | 0xFF000000u) : p;
    }
  out.MarkDirty();
  std::vector<uint8_t> png;
  if (!gfx::EncodePng(out, &png)) return {};
  return Base64Encode(std::string(png.begin(), png.end()));
}
