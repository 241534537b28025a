#pragma once
// The kit's render target over a surface of the drawing layer. Host windows keep one as their
// back buffer; tests read its surface to save or compare a window's pixels.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/Canvas.h"
#include "platform/gfx/Surface.h"
#include "platform/kit/IRenderTarget.h"

namespace kit {

class GfxBitmap : public IBitmap {
 public:
  explicit GfxBitmap(gfx::Surface s) : m_surface(std::move(s)) {}
  CSize Size() const override { return {m_surface.Width(), m_surface.Height()}; }
  const gfx::Surface& Surface() const { return m_surface; }

 private:
  gfx::Surface m_surface;
};

// A bitmap resampled to size (pixels) with the best filter; null when bmp is not the drawing
// layer's.
BitmapPtr ScaleBitmap(const BitmapPtr& bmp, CSize size);

// For tests that look for cut texts: sees every text a target draws, with its box, the clip in
// force (both in the target's coordinates) and the format. One for the process; null for none.
using TextDrawObserver = std::function<void(IRenderTarget& target, const std::wstring& text, const CRect& box,
                                            const CRect& clip, uint32_t format, const FontDesc& font)>;
void SetTextDrawObserver(TextDrawObserver observer);

class GfxRenderTarget : public IRenderTarget {
 public:
  // size in units. A see-through target (Argb32) keeps what is not painted transparent: a layered
  // window's. The surface holds size × scale / 100 pixels.
  explicit GfxRenderTarget(CSize size, bool seeThrough = false, int scale = 100);
  ~GfxRenderTarget() override;
  bool Resize(CSize size) override;
  // New pixels for another display scale, same size in units; false when refused.
  bool SetScale(int scale);
  gfx::Surface& Surface() { return m_surface; }

  CSize GetSize() const override { return m_size; }
  int GetScale() const override { return m_scale; }
  void PushClipRect(const CRect& rc) override;
  void PopClip() override;
  CRect GetClipBox() const override;
  void SetOrigin(CPoint origin) override;
  CPoint GetOrigin() const override { return m_origin; }
  void FillSolidRect(const CRect& rc, COLORREF cr) override;
  // Makes the rectangle transparent (opaque black on a target that is not see-through).
  void ClearRect(const CRect& rc);
  bool IsSeeThrough() const { return m_surface.Format() == gfx::PixelFormat::Argb32; }
  void DrawRectangle(const CRect& rc, COLORREF cr, int width, PenStyle style) override;
  void DrawLine(CPoint a, CPoint b, COLORREF cr, int width, PenStyle style) override;
  void FillEllipse(const CRect& rc, COLORREF cr) override;
  void DrawText(const std::wstring& text, const CRect& rc, uint32_t format, const FontDesc& font,
                COLORREF cr) override;
  CSize MeasureText(const std::wstring& text, const FontDesc& font) override;
  CSize MeasureTextWrapped(const std::wstring& text, int width, const FontDesc& font) override;
  int MeasureWidestWord(const std::wstring& text, const FontDesc& font) override;
  void DrawBitmap(const CRect& dst, const IBitmap& bmp, const CRect& src, uint8_t alpha) override;
  void BitBlt(const CRect& dst, IRenderTarget& src, CPoint srcPt, uint8_t alpha) override;
  void DrawPixels(const CRect& dst, const uint32_t* bits, CSize size, int stride, CPoint srcPt,
                  uint8_t alpha) override;

 private:
  // Units of the current origin to device pixels.
  int Px(int units) const;
  int Thickness(int units) const;
  CPoint Dev(CPoint pt) const;
  CRect Dev(const CRect& rc) const;
  FontDesc DevFont(const FontDesc& font) const;
  void DrawTextDev(const std::wstring& text, const CRect& rc, uint32_t format, const FontDesc& font, COLORREF cr);
  void FillDev(const CRect& rc, COLORREF cr);
  bool CreateSurface(bool seeThrough);

  gfx::Surface m_surface;
  gfx::CDC m_dc;
  std::vector<int> m_saved;
  CPoint m_origin;
  CSize m_size;
  int m_scale = 100;
};

// The font cache is shared by every target of the thread.
gfx::CFont* KitFont(const FontDesc& font);

}  // namespace kit
