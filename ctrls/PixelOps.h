#pragma once
// Operations on 32-bit pixels (4 bytes each: blue, green, red, a fourth byte) in memory, as the
// chart canvas keeps them. Lengths are in bytes; a length that is not positive does nothing, and
// the per-pixel operations ignore a trailing part of fewer than 4 bytes. Whole 16-byte blocks run
// through SSE2 where the processor has it; both paths give the same result.

#include <cstddef>
#include <cstdint>

void PixelFill(void* pixels, uint32_t value, ptrdiff_t bytes);
void PixelCopy(void* dst, const void* src, ptrdiff_t bytes);
// Byte i is combined with byte i mod 4 of value.
void PixelXor(uint32_t value, void* pixels, ptrdiff_t bytes);
void PixelAnd(uint32_t value, void* pixels, ptrdiff_t bytes);
void PixelOr(uint32_t value, void* pixels, ptrdiff_t bytes);
// Blue, green and red become their mean (b + g + r) / 3; the fourth byte stays.
void PixelGray(void* pixels, ptrdiff_t bytes);
// A fourth byte of 0 becomes 0xFF; any other pixel becomes 0.
void PixelToggleAlpha(void* pixels, ptrdiff_t bytes);
// Pixels whose low 24 bits equal those of key become 0.
void PixelColorKey(void* pixels, ptrdiff_t bytes, uint32_t key);

// One pixel (byte 0 red, 1 green, 2 blue) to H << 16 | S << 8 | L (H 0..360, S and L 0..255),
// and back; integer arithmetic.
uint32_t PixelRgbToHsl(uint32_t rgb);
uint32_t PixelHslToRgb(uint32_t hsl);
// hue >= 0 sets the hue (taken mod 361), a negative hue keeps each pixel's; saturation and
// lightness >= 0 scale by value / 256 (256 keeps), negative keeps. The fourth byte stays.
void PixelAdjustHsl(void* pixels, ptrdiff_t bytes, int hue, int saturation, int lightness);

void PixelMirrorRows(uint32_t* pixels, int width, int height);
void PixelFlipRows(uint32_t* pixels, int width, int height);
// Alpha (fourth byte) 0 gives 0, 255 keeps, else each colour byte * alpha >> 8.
uint32_t PixelPremultiply(uint32_t pixel);
// Nearest-pixel resampling with 10-bit fixed-point steps.
void PixelScale(const uint32_t* src, int srcWidth, int srcHeight, uint32_t* dst, int dstWidth, int dstHeight);
