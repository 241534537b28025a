/*
 * Runs pixel operations in two stages: Blocks handles whole 16-byte blocks with SSE2 and returns
 * the bytes done, then a scalar loop continues from there with the same formula. Without SSE2 the
 * count is 0 and the scalar loop does the whole job. The HSL, mirror, flip, premultiply and scale
 * functions are scalar only. A change to a formula that has both forms must be made in both, or
 * pixels at the end of a buffer differ from the rest.
 */
#include "ctrls/PixelOps.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define DRAVIK_PIXEL_SSE2 1
#endif

namespace {

inline uint8_t* Bytes(void* p) { return static_cast<uint8_t*>(p); }

// Mean of three bytes, exact for every sum up to 765: (sum * 0xAAAB) >> 17.
inline uint32_t Mean3(uint32_t sum) { return (sum * 0xAAABu) >> 17; }

// Applies op to each whole pixel. memcpy lets the buffer have any alignment, and a length below 4,
// negative ones included, runs no step.
template <class Op>
void PerPixel(void* pixels, ptrdiff_t bytes, Op op) {
  auto* p = Bytes(pixels);
  for (ptrdiff_t i = 0; i + 4 <= bytes; i += 4) {
    uint32_t v;
    std::memcpy(&v, p + i, 4);
    v = op(v);
    std::memcpy(p + i, &v, 4);
  }
}

// Whole 16-byte blocks through the vector loop; returns how many bytes it did.
template <class Vec>
ptrdiff_t Blocks(void* pixels, ptrdiff_t bytes, Vec vec) {
#if DRAVIK_PIXEL_SSE2
  auto* p = Bytes(pixels);
  ptrdiff_t done = 0;
  // The unaligned load and store accept any address. 40 bytes give 32 done here and leave 8 to the
  // caller.
  for (; done + 16 <= bytes; done += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + done));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + done), vec(v));
  }
  return done;
#else
  (void)pixels, (void)bytes, (void)vec;
  return 0;
#endif
}

// op 0 is xor, 1 is and, anything else or.
void Bitwise(uint32_t value, void* pixels, ptrdiff_t bytes, int op) {
  if (bytes <= 0) return;
  auto combine = [op](uint8_t a, uint8_t b) -> uint8_t { return op == 0 ? a ^ b : op == 1 ? a & b : a | b; };
#if DRAVIK_PIXEL_SSE2
  const __m128i m = _mm_set1_epi32(static_cast<int>(value));
  ptrdiff_t done = Blocks(pixels, bytes, [&](__m128i v) {
    return op == 0 ? _mm_xor_si128(v, m) : op == 1 ? _mm_and_si128(v, m) : _mm_or_si128(v, m);
  });
#else
  ptrdiff_t done = 0;
#endif
  auto* p = Bytes(pixels);
  // done is a multiple of 16, so i % 4 still picks the matching byte of value: with 0x44332211,
  // byte 5 is combined with 0x22.
  for (ptrdiff_t i = done; i < bytes; ++i) p[i] = combine(p[i], static_cast<uint8_t>(value >> (8 * (i % 4))));
}

}  // namespace

void PixelFill(void* pixels, uint32_t value, ptrdiff_t bytes) {
  if (bytes <= 0) return;
#if DRAVIK_PIXEL_SSE2
  const __m128i m = _mm_set1_epi32(static_cast<int>(value));
  ptrdiff_t done = Blocks(pixels, bytes, [&](__m128i) { return m; });
#else
  ptrdiff_t done = 0;
#endif
  PerPixel(Bytes(pixels) + done, bytes - done, [value](uint32_t) { return value; });
}

void PixelCopy(void* dst, const void* src, ptrdiff_t bytes) {
  // memmove allows source and destination to overlap.
  if (bytes > 0) std::memmove(dst, src, static_cast<size_t>(bytes));
}

void PixelXor(uint32_t value, void* pixels, ptrdiff_t bytes) { Bitwise(value, pixels, bytes, 0); }
// And and or round the length down to whole pixels, 10 bytes to 8, while xor also changes the
// trailing bytes.
void PixelAnd(uint32_t value, void* pixels, ptrdiff_t bytes) { Bitwise(value, pixels, bytes & ~ptrdiff_t(3), 1); }
void PixelOr(uint32_t value, void* pixels, ptrdiff_t bytes) { Bitwise(value, pixels, bytes & ~ptrdiff_t(3), 2); }

void PixelGray(void* pixels, ptrdiff_t bytes) {
  if (bytes <= 0) return;
  auto gray = [](uint32_t v) {
    // Bytes 10, 20 and 40 sum to 70, and 70 * 0xAAAB >> 17 is 23.
    uint32_t m = Mean3((v & 0xFF) + ((v >> 8) & 0xFF) + ((v >> 16) & 0xFF));
    return (v & 0xFF000000u) | m << 16 | m << 8 | m;
  };
#if DRAVIK_PIXEL_SSE2
  const __m128i lowByte = _mm_set1_epi32(0xFF), fourth = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i mul = _mm_set1_epi32(0xAAAB);
  ptrdiff_t done = Blocks(pixels, bytes, [&](__m128i v) {
    __m128i sum = _mm_add_epi32(_mm_add_epi32(_mm_and_si128(v, lowByte), _mm_and_si128(_mm_srli_epi32(v, 8), lowByte)),
                                _mm_and_si128(_mm_srli_epi32(v, 16), lowByte));
    // 32-bit products of the even and odd lanes (sum * 0xAAAB fits 32 bits).
    __m128i even = _mm_mul_epu32(sum, mul);
    // _mm_mul_epu32 multiplies only lanes 0 and 2, so lanes 1 and 3 are moved down for a second
    // product.
    __m128i odd = _mm_mul_epu32(_mm_srli_si128(sum, 4), mul);
    // Takes the low half of each product and interleaves them back into lane order 0, 1, 2, 3.
    __m128i prod = _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                                      _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
    __m128i m = _mm_srli_epi32(prod, 17);
    __m128i rgb = _mm_or_si128(_mm_or_si128(m, _mm_slli_epi32(m, 8)), _mm_slli_epi32(m, 16));
    return _mm_or_si128(rgb, _mm_and_si128(v, fourth));
  });
#else
  ptrdiff_t done = 0;
#endif
  PerPixel(Bytes(pixels) + done, bytes - done, gray);
}

void PixelToggleAlpha(void* pixels, ptrdiff_t bytes) {
  if (bytes <= 0) return;
#if DRAVIK_PIXEL_SSE2
  const __m128i fourth = _mm_set1_epi32(static_cast<int>(0xFF000000u)), zero = _mm_setzero_si128();
  ptrdiff_t done = Blocks(pixels, bytes, [&](__m128i v) {
    // The comparison yields all ones where the fourth byte is 0, and the mask cuts that to
    // 0xFF000000. The colour bytes are lost either way.
    return _mm_and_si128(_mm_cmpeq_epi32(_mm_and_si128(v, fourth), zero), fourth);
  });
#else
  ptrdiff_t done = 0;
#endif
  PerPixel(Bytes(pixels) + done, bytes - done, [](uint32_t v) { return (v & 0xFF000000u) == 0 ? 0xFF000000u : 0u; });
}

void PixelColorKey(void* pixels, ptrdiff_t bytes, uint32_t key) {
  if (bytes <= 0) return;
  // The key's fourth byte must go, since it is compared with pixels whose fourth byte is masked
  // out.
  key &= 0xFFFFFF;
#if DRAVIK_PIXEL_SSE2
  const __m128i low = _mm_set1_epi32(0xFFFFFF), k = _mm_set1_epi32(static_cast<int>(key));
  ptrdiff_t done = Blocks(pixels, bytes, [&](__m128i v) {
    return _mm_andnot_si128(_mm_cmpeq_epi32(_mm_and_si128(v, low), k), v);
  });
#else
  ptrdiff_t done = 0;
#endif
  PerPixel(Bytes(pixels) + done, bytes - done, [key](uint32_t v) { return (v & 0xFFFFFF) == key ? 0u : v; });
}

uint32_t PixelRgbToHsl(uint32_t rgb) {
  const int r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = (rgb >> 16) & 0xFF;
  const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
  const int l = (mx + mn) >> 1;
  int s = 0, h = 0;
  // Neither divisor can be 0: a nonzero l means mx + mn is at least 2, and with unequal bytes the
  // sum is at most 509. Pure red gives 65280 / 255 = 256, which is why the result is capped at
  // 255.
  if (l != 0 && mx != mn) s = l <= 128 ? ((mx - mn) << 8) / (mx + mn) : ((mx - mn) << 8) / (512 - mx - mn);
  s = std::min(s, 255);
  if (mx != mn) {
    if (r == mx) h = (g - b) * 60 / (mx - mn);
    else if (g == mx) h = (b - r) * 60 / (mx - mn) + 120;
    else h = (r - g) * 60 / (mx - mn) + 240;
    // Hue is negative when red is largest and blue exceeds green: (255, 0, 128) gives -30, stored
    // as 330.
    if (h < 0) h += 360;
    h = std::min(h, 360);
  }
  return static_cast<uint32_t>(h) << 16 | static_cast<uint32_t>(s) << 8 | static_cast<uint32_t>(l);
}

uint32_t PixelHslToRgb(uint32_t hsl) {
  const int h = static_cast<int>(hsl >> 16), s = (hsl >> 8) & 0xFF, l = hsl & 0xFF;
  if (s == 0) return static_cast<uint32_t>(l | l << 8 | l << 16);
  // m2 is the highest and m1 the lowest channel value. Integer rounding makes the round trip
  // inexact: pure red becomes H 0, S 255, L 127, and comes back as (253, 1, 1).
  const int m2 = l < 128 ? l + ((l * s) >> 8) : l + s - ((l * s) >> 8);
  const int m1 = 2 * l - m2;
  // The channels read one curve at hues 120 apart: it rises from m1 to m2 up to 60, holds to 180,
  // falls to 240, then stays at m1. The wrap brings h + 120 and h - 120 back into range.
  auto channel = [&](int hue) {
    if (hue < 0) hue += 360;
    if (hue > 360) hue -= 360;
    int v;
    if (hue < 60) v = m1 + (m2 - m1) * 6 * hue / 360;
    else if (hue < 180) v = m2;
    else if (hue < 240) v = m1 + (m2 - m1) * (240 - hue) * 6 / 360;
    else v = m1;
    return static_cast<uint32_t>(std::clamp(v, 0, 255));
  };
  return channel(h + 120) | channel(h) << 8 | channel(h - 120) << 16;
}

void PixelAdjustHsl(void* pixels, ptrdiff_t bytes, int hue, int saturation, int lightness) {
  // Modulo 361 keeps 360 as a hue of its own; 361 becomes 0.
  if (hue > 0) hue %= 361;
  PerPixel(pixels, bytes, [&](uint32_t v) {
    uint32_t hsl = PixelRgbToHsl(v);
    uint32_t h = hsl >> 16, s = (hsl >> 8) & 0xFF, l = hsl & 0xFF;
    if (hue >= 0) h = static_cast<uint32_t>(hue);
    // A saturation of 128 halves s, 200 to 100. Factors above 256 can exceed a byte, so the result
    // is capped before it is packed.
    if (saturation >= 0) s = std::min<uint32_t>((s * static_cast<uint32_t>(saturation)) >> 8, 255);
    if (lightness >= 0) l = std::min<uint32_t>((l * static_cast<uint32_t>(lightness)) >> 8, 255);
    return (PixelHslToRgb(h << 16 | s << 8 | l) & 0xFFFFFF) | (v & 0xFF000000u);
  });
}

// Rows are taken as contiguous, without padding. The size_t cast comes before the multiplication
// so that large offsets do not overflow int.
void PixelMirrorRows(uint32_t* pixels, int width, int height) {
  for (int y = 0; y < height; ++y) std::reverse(pixels + size_t(y) * width, pixels + size_t(y + 1) * width);
}

void PixelFlipRows(uint32_t* pixels, int width, int height) {
  // The two rows move towards each other, so the middle row of an odd height stays where it is.
  for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
    std::swap_ranges(pixels + size_t(top) * width, pixels + size_t(top + 1) * width, pixels + size_t(bottom) * width);
}

uint32_t PixelPremultiply(uint32_t pixel) {
  const uint32_t a = pixel >> 24;
  if (a == 0) return 0;
  // Full alpha needs its own exit: 255 * 255 >> 8 is 254, so opaque pixels would darken.
  if (a == 255) return pixel;
  uint32_t out = pixel & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) out |= ((((pixel >> shift) & 0xFF) * a) >> 8) << shift;
  return out;
}

void PixelScale(const uint32_t* src, int srcWidth, int srcHeight, uint32_t* dst, int dstWidth, int dstHeight) {
  if (srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0) return;
  // Steps are rounded down, so the last index stays inside the source. Widening 2 pixels to 3
  // gives step 682 and source columns 0, 0, 1. The 64-bit products keep large sizes from
  // overflowing.
  const int64_t stepX = int64_t(srcWidth) * 1024 / dstWidth, stepY = int64_t(srcHeight) * 1024 / dstHeight;
  for (int i = 0; i < dstHeight; ++i) {
    const uint32_t* row = src + size_t((stepY * i) >> 10) * srcWidth;
    for (int j = 0; j < dstWidth; ++j) dst[size_t(i) * dstWidth + j] = row[(stepX * j) >> 10];
  }
}
