#pragma once
// An off-screen 32-bit pixel surface: width x height pixels, rows top-down, 4 bytes a pixel in the
// order blue, green, red, fourth byte (a uint32 reads 0xAARRGGBB), row stride exactly width x 4.
// Rgb32 surfaces are opaque and ignore the fourth byte; Argb32 surfaces carry premultiplied alpha.
// A surface may keep one saved copy of its pixels, so that an overlay can be drawn and taken away
// again without repainting what lies under it. Single-threaded: one thread draws a surface at a time.

#include <cstdint>
#include <memory>

#include "platform/gfx/Geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace gfx {

enum class PixelFormat { Rgb32, Argb32 };

inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;

class Surface {
 public:
  Surface() = default;
  // Null when the size is not positive or too large.
  Surface(int width, int height, PixelFormat format = PixelFormat::Rgb32);
  ~Surface();
  Surface(Surface&& other) noexcept;
  Surface& operator=(Surface&& other) noexcept;
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  // False without change when the surface already exists or the size is refused. New pixels are 0.
  bool Create(int width, int height, PixelFormat format = PixelFormat::Rgb32);
  // False when the surface does not exist. Pixels become 0 and the saved copy is dropped.
  bool Resize(int width, int height);
  void Destroy();
  // Pixels of the surfaces that Resize has replaced in this process so far (any thread).
  static uint64_t PixelsDroppedByResizeForTesting();

  bool IsNull() const { return surface_ == nullptr; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  PixelFormat Format() const { return format_; }
  int Stride() const { return width_ * 4; }
  size_t ByteSize() const { return size_t(width_) * size_t(height_) * 4; }

  // Direct pixel access; call MarkDirty() after writing through it.
  uint32_t* Bits();
  const uint32_t* Bits() const;
  void MarkDirty();

  // Every pixel set to the opaque colour.
  void Fill(COLORREF color);
  // Every byte set to 0 (transparent on Argb32, black on Rgb32).
  void Clear();
  // The colour at (x, y), CLR_INVALID outside. GetPixelA gives 0xAABBGGRR, not premultiplied.
  COLORREF GetPixel(int x, int y) const;
  ACOLORREF GetPixelA(int x, int y) const;

  // Saved copy: SaveCopy false when null; RestoreCopy false when null or nothing saved.
  bool SaveCopy();
  bool RestoreCopy();
  bool HasCopy() const { return copy_ != nullptr; }

  Surface Clone() const;

  // The cairo surface, for the display backend and for code in this library.
  cairo_surface_t* Native() const { return surface_; }

 private:
  cairo_surface_t* surface_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  PixelFormat format_ = PixelFormat::Rgb32;
  std::unique_ptr<uint8_t[]> copy_;
};

}  // namespace gfx
