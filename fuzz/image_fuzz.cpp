// Image files as they come from the network (avatars, banners, icons): PNG, APNG, JPEG and GIF
// through the decoder. Whatever decodes must be a whole animation of one size in valid
// premultiplied pixels, and its first frame must survive PNG encoding and decoding again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/gfx/Image.h"

namespace {

bool Premultiplied(const gfx::Surface& s) {
  const uint32_t* p = s.Bits();
  for (size_t i = 0, n = size_t(s.Width()) * s.Height(); i < n; ++i) {
    const uint32_t a = p[i] >> 24;
    if (((p[i] >> 16) & 0xFF) > a || ((p[i] >> 8) & 0xFF) > a || (p[i] & 0xFF) > a) return false;
  }
  return true;
}

// Premultiplied channels may move by one through un-premultiplied PNG and back.
bool Close(const gfx::Surface& a, const gfx::Surface& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  const uint32_t* pa = a.Bits();
  const uint32_t* pb = b.Bits();
  for (size_t i = 0, n = size_t(a.Width()) * a.Height(); i < n; ++i)
    for (int shift = 0; shift < 32; shift += 8)
      if (std::abs(int((pa[i] >> shift) & 0xFF) - int((pb[i] >> shift) & 0xFF)) > 1) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  const auto image = gfx::DecodeImage(std::span<const uint8_t>(data, size), &error);
  if (!image) {
    if (error.empty()) fuzz::Broken("a refused image gives no reason");
    return 0;
  }
  if (image->frames.empty()) fuzz::Broken("a decoded image has no frame");
  for (const gfx::ImageFrame& frame : image->frames) {
    if (frame.pixels.IsNull() || frame.pixels.Width() != image->Width() || frame.pixels.Height() != image->Height())
      fuzz::Broken("the frames of an animation differ in size");
    if (frame.pixels.Format() != gfx::PixelFormat::Argb32 || !Premultiplied(frame.pixels))
      fuzz::Broken("a frame's pixels are not premultiplied");
    if (frame.delayMs < 0) fuzz::Broken("a frame shows for a negative time");
  }

  const gfx::Surface& first = image->frames[0].pixels;
  if (size_t(first.Width()) * first.Height() <= 512 * 512) {
    std::vector<uint8_t> png;
    if (!gfx::EncodePng(first, &png)) fuzz::Broken("a decoded frame cannot be written as PNG");
    const auto again = gfx::DecodeImage(png, &error);
    if (!again || again->frames.size() != 1 || !Close(again->frames[0].pixels, first))
      fuzz::Broken("a decoded frame changes through PNG", error);
    gfx::ScaleSurface(first, 7, 5);
  }
  return 0;
}
