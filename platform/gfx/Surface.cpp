/*
 * Owns one cairo image surface and keeps its size, format and optional saved pixels in step with
 * it. Create and Resize check the size and allocate through the same helpers, and a null surface
 * always has width and height 0. Code that writes pixels takes them from Bits, which flushes
 * cairo's pending drawing, and then calls MarkDirty so that cairo notices the change. The only
 * state shared between surfaces is the atomic count of pixels dropped by Resize.
 */
#include "platform/gfx/Surface.h"

#include <cairo.h>

#include <atomic>
#include <cstring>

namespace gfx {

namespace {

std::atomic<uint64_t> g_droppedPixels{0};

// Beyond this a window or image is not plausible, and cairo refuses more than 32767 a side.
constexpr int kMaxSide = 32767;
// 16384 x 16384 is exactly this limit and passes; at 4 bytes a pixel that is 1 GiB. The product is
// taken in 64 bits.
constexpr int64_t kMaxPixels = int64_t(1) << 28;

bool SizeAccepted(int w, int h) {
  return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && int64_t(w) * h <= kMaxPixels;
}

cairo_surface_t* MakeSurface(int w, int h, PixelFormat f) {
  cairo_surface_t* s =
      cairo_image_surface_create(f == PixelFormat::Argb32 ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, w, h);
  // On failure cairo returns an error surface, not null, so the status decides. The stride must be
  // w * 4 because Fill, Clear and the copies treat the pixels as one unbroken block.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS || cairo_image_surface_get_stride(s) != w * 4) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  return s;
}

}  // namespace

Surface::Surface(int width, int height, PixelFormat format) { Create(width, height, format); }

Surface::~Surface() { Destroy(); }

Surface::Surface(Surface&& o) noexcept
    : surface_(o.surface_), width_(o.width_), height_(o.height_), format_(o.format_), copy_(std::move(o.copy_)) {
  // The source becomes a null surface, so its destructor frees nothing and Create works on it
  // again.
  o.surface_ = nullptr;
  o.width_ = o.height_ = 0;
}

Surface& Surface::operator=(Surface&& o) noexcept {
  if (this != &o) {
    Destroy();
    surface_ = o.surface_;
    width_ = o.width_;
    height_ = o.height_;
    format_ = o.format_;
    copy_ = std::move(o.copy_);
    o.surface_ = nullptr;
    o.width_ = o.height_ = 0;
  }
  return *this;
}

bool Surface::Create(int width, int height, PixelFormat format) {
  if (surface_ || !SizeAccepted(width, height)) return false;
  surface_ = MakeSurface(width, height, format);
  if (!surface_) return false;
  width_ = width;
  height_ = height;
  format_ = format;
  return true;
}

bool Surface::Resize(int width, int height) {
  if (!surface_ || !SizeAccepted(width, height)) return false;
  // Made before the old surface is released, so a failed allocation leaves pixels, size and saved
  // copy as they were.
  cairo_surface_t* s = MakeSurface(width, height, format_);
  if (!s) return false;
  cairo_surface_destroy(surface_);
  g_droppedPixels.fetch_add(uint64_t(width_) * uint64_t(height_), std::memory_order_relaxed);
  surface_ = s;
  width_ = width;
  height_ = height;
  // The copy has the old size; RestoreCopy would copy the new ByteSize() from it.
  copy_.reset();
  return true;
}

uint64_t Surface::PixelsDroppedByResizeForTesting() { return g_droppedPixels.load(std::memory_order_relaxed); }

void Surface::Destroy() {
  if (surface_) cairo_surface_destroy(surface_);
  surface_ = nullptr;
  width_ = height_ = 0;
  copy_.reset();
}

uint32_t* Surface::Bits() {
  if (!surface_) return nullptr;
  cairo_surface_flush(surface_);
  return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface_));
}

const uint32_t* Surface::Bits() const {
  if (!surface_) return nullptr;
  cairo_surface_flush(surface_);
  return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface_));
}

void Surface::MarkDirty() {
  if (surface_) cairo_surface_mark_dirty(surface_);
}

void Surface::Fill(COLORREF color) {
  uint32_t* p = Bits();
  if (!p) return;
  // COLORREF holds red in its low byte, the pixel holds blue there: RGB(1, 2, 3) becomes
  // 0xFF010203.
  const uint32_t v = 0xFF000000u | (GetRValue(color) << 16) | (GetGValue(color) << 8) | GetBValue(color);
  std::fill(p, p + size_t(width_) * height_, v);
  MarkDirty();
}

void Surface::Clear() {
  uint32_t* p = Bits();
  if (!p) return;
  std::memset(p, 0, ByteSize());
  MarkDirty();
}

COLORREF Surface::GetPixel(int x, int y) const {
  if (!surface_ || x < 0 || y < 0 || x >= width_ || y >= height_) return CLR_INVALID;
  return GetPixelA(x, y) & 0x00FFFFFFu;
}

ACOLORREF Surface::GetPixelA(int x, int y) const {
  if (!surface_ || x < 0 || y < 0 || x >= width_ || y >= height_) return CLR_INVALID;
  const uint32_t v = Bits()[size_t(y) * width_ + x];
  unsigned a = format_ == PixelFormat::Rgb32 ? 255 : v >> 24;
  unsigned r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
  if (a == 0) return 0;
  if (a < 255) {
    // Undoes premultiplication, rounding to nearest: a = 128 with stored r = 64 gives (16320 + 64)
    // / 128 = 128. The cap covers a component larger than its alpha.
    r = std::min(255u, (r * 255 + a / 2) / a);
    g = std::min(255u, (g * 255 + a / 2) / a);
    b = std::min(255u, (b * 255 + a / 2) / a);
  }
  return WithAlpha(RGB(r, g, b), BYTE(a));
}

bool Surface::SaveCopy() {
  if (!surface_) return false;
  // An existing buffer is reused; it still fits, since Resize and Destroy drop it.
  if (!copy_) copy_ = std::make_unique<uint8_t[]>(ByteSize());
  std::memcpy(copy_.get(), Bits(), ByteSize());
  return true;
}

bool Surface::RestoreCopy() {
  if (!surface_ || !copy_) return false;
  std::memcpy(Bits(), copy_.get(), ByteSize());
  MarkDirty();
  return true;
}

// The saved copy is not cloned. The result is null if this surface is null or the allocation
// fails.
Surface Surface::Clone() const {
  Surface s;
  if (surface_ && s.Create(width_, height_, format_)) {
    std::memcpy(s.Bits(), Bits(), ByteSize());
    s.MarkDirty();
  }
  return s;
}

}  // namespace gfx
