#pragma once
// What elements draw on. The host window hands its elements a render target over a 32-bit
// surface of the drawing layer; elements never see the surface itself, so the kit stays the same
// under every display backend.

#include <memory>
#include <string>

#include "platform/kit/Attr.h"
#include "platform/kit/Types.h"

namespace kit {

// Text format flags, as the kit's DrawText takes them.
inline constexpr uint32_t DT_LEFT = 0x0000, DT_CENTER = 0x0001, DT_RIGHT = 0x0002, DT_VCENTER = 0x0004,
                         DT_BOTTOM = 0x0008, DT_WORDBREAK = 0x0010, DT_SINGLELINE = 0x0020,
                         DT_CALCRECT = 0x0400, DT_END_ELLIPSIS = 0x8000;

enum PenStyle { PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4 };

// An image the kit can draw: shared, immutable pixels held by the drawing layer.
class IBitmap {
 public:
  virtual ~IBitmap() = default;
  virtual CSize Size() const = 0;
};
using BitmapPtr = std::shared_ptr<const IBitmap>;

// Coordinates, sizes, pen widths and font sizes are in units, the layout's pixels. A target of a
// dense display holds more device pixels a unit (GetScale, percent): text and shapes come out
// sharp at its resolution, and a bitmap's source rectangle is in the bitmap's own pixels.
class IRenderTarget {
 public:
  virtual ~IRenderTarget() = default;
  virtual CSize GetSize() const = 0;  // in units
  virtual int GetScale() const { return 100; }
  // Clips are intersected with the current one; every push is popped.
  virtual void PushClipRect(const CRect& rc) = 0;
  virtual void PopClip() = 0;
  virtual CRect GetClipBox() const = 0;
  virtual void SetOrigin(CPoint origin) = 0;  // added to every coordinate
  virtual CPoint GetOrigin() const = 0;

  virtual void FillSolidRect(const CRect& rc, COLORREF cr) = 0;
  virtual void DrawRectangle(const CRect& rc, COLORREF cr, int width = 1, PenStyle style = PS_SOLID) = 0;
  virtual void DrawLine(CPoint a, CPoint b, COLORREF cr, int width = 1, PenStyle style = PS_SOLID) = 0;
  virtual void FillEllipse(const CRect& rc, COLORREF cr) = 0;
  virtual void DrawText(const std::wstring& text, const CRect& rc, uint32_t format, const FontDesc& font,
                        COLORREF cr) = 0;
  virtual CSize MeasureText(const std::wstring& text, const FontDesc& font) = 0;
  // Size of the text broken into lines no wider than width (between words only; a word wider
  // than the width is drawn shortened to it).
  virtual CSize MeasureTextWrapped(const std::wstring& text, int width, const FontDesc& font) = 0;
  // Width of the text's widest word: the narrowest its lines can be with every word whole.
  virtual int MeasureWidestWord(const std::wstring& text, const FontDesc& font) = 0;
  // Draws src of the bitmap stretched into dst with a constant alpha.
  virtual void DrawBitmap(const CRect& dst, const IBitmap& bmp, const CRect& src, uint8_t alpha = 255) = 0;
  // Copies (alpha < 255: blends) the part of another target starting at srcPt into dst.
  virtual void BitBlt(const CRect& dst, IRenderTarget& src, CPoint srcPt, uint8_t alpha = 255) = 0;
  // Blends rows of 32-bit premultiplied pixels drawn by another library (0xAARRGGBB, stride in
  // bytes; a page of the web engine) into dst, one pixel of the rows a unit, from srcPt of the
  // rows. The rows are only read during the call.
  virtual void DrawPixels(const CRect& dst, const uint32_t* bits, CSize size, int stride, CPoint srcPt,
                          uint8_t alpha = 255) = 0;
  // New pixels, same state; false when the size is refused.
  virtual bool Resize(CSize size) = 0;
};

// Creates render targets and decodes images; the host windows use it for their back buffers.
class IRenderFactory {
 public:
  virtual ~IRenderFactory() = default;
  // size in units; scale: device pixels a unit, in percent.
  virtual std::unique_ptr<IRenderTarget> CreateRenderTarget(CSize size, int scale = 100) = 0;
  virtual BitmapPtr LoadBitmap(const std::string& bytes) = 0;  // null when the data is no image
  virtual CSize MeasureText(const std::wstring& text, const FontDesc& font) = 0;
  virtual CSize MeasureTextWrapped(const std::wstring& text, int width, const FontDesc& font) = 0;
};

}  // namespace kit
