#pragma once
// Image files: PNG (with APNG animation), JPEG and GIF (with animation) decoded into premultiplied
// Argb32 frames, PNG encoding, scaling, and a tolerance comparison of two pictures for tests.
// Every frame of an animation is the whole picture as it shows at that moment (disposal and
// blending already applied). Errors come back as an empty result with a reason; no call throws.
// Thread-safe: nothing is shared between calls.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/gfx/Surface.h"

namespace gfx {

struct ImageFrame {
  Surface pixels;   // Argb32, premultiplied
  int delayMs = 0;  // how long the frame shows; 0 when the file gives none
};

struct Image {
  std::vector<ImageFrame> frames;
  // The file ended (or broke off) before the picture did: an animation, GIF or JPEG shows what
  // arrived, which is no picture to keep.
  bool cutShort = false;
  int Width() const { return frames.empty() ? 0 : frames[0].pixels.Width(); }
  int Height() const { return frames.empty() ? 0 : frames[0].pixels.Height(); }
  bool IsAnimated() const { return frames.size() > 1; }
};

// Recognises the format by its signature.
std::optional<Image> DecodeImage(std::span<const uint8_t> bytes, std::string* error = nullptr);
std::optional<Image> LoadImageFile(const std::string& path, std::string* error = nullptr);

// PNG of the surface: RGBA for Argb32 (alpha un-premultiplied), RGB for Rgb32.
bool EncodePng(const Surface& surface, std::vector<uint8_t>* out);
bool SavePng(const Surface& surface, const std::string& path);

// A new surface of the given size with the picture scaled into it (same format).
Surface ScaleSurface(const Surface& source, int width, int height, bool highQuality = true);

struct ImageDiff {
  bool sameSize = false;
  int maxDelta = 0;            // largest difference of one channel (alpha included)
  size_t differingPixels = 0;  // pixels with a channel differing by more than the tolerance
  int firstX = -1, firstY = -1;
};

// Compares un-premultiplied colour and alpha; an Rgb32 pixel has alpha 255.
ImageDiff CompareImages(const Surface& a, const Surface& b, int tolerance);
// True when sizes match and at most allowedPixels differ by more than tolerance; otherwise
// *why (when given) says where and by how much.
bool ImagesMatch(const Surface& a, const Surface& b, int tolerance, size_t allowedPixels = 0,
                 std::string* why = nullptr);

}  // namespace gfx
