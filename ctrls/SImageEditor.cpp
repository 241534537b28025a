/*
 * Keeps two scaled copies of a picture: m_base at 1x, made once by SetImage, and m_shown at the
 * current zoom. The wheel goes through ZoomIn or ZoomOut to SetZoom, which replaces m_shown;
 * dragging changes only m_offset. OnPaint and ExportPngBase64 both read m_shown and m_offset, so
 * the exported crop follows what is on screen.
 */
#include "ctrls/SImageEditor.h"

#include <cmath>
#include <vector>

#include "base/Base64.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Image.h"
#include "platform/kit/RenderGfx.h"

using namespace kit;

void SImageEditor::SetImage(const gfx::Surface* source) {
  m_base.reset();
  m_shown.reset();
  if (source && !source->IsNull()) {
    const CRect client = GetClientRect();
    const int W = client.Width(), H = client.Height();
    const int w = source->Width(), h = source->Height();
    int newW = W, newH = H;
    // The picture's shorter side takes the view's length on that axis. A 400 x 300 picture in a
    // 200 x 200 view gives s = 1.5 and newW = 266.
    if (h < w) {
      const double s = double(h) / H;
      newW = static_cast<int>(w / s);
    } else {
      const double s = double(w) / W;
      newH = static_cast<int>(h / s);
    }
    m_zoom = 1.0f;
    m_last = CPoint();
    if (newW > 0 && newH > 0) {
      m_shown = std::make_shared<GfxBitmap>(gfx::ScaleSurface(*source, newW, newH, false));
      m_base = m_shown;
    }
    // Negative when the picture is larger than the view: (200 - 266) / 2 = -33 hides 33 pixels on
    // the left.
    m_offset = CPoint((W - newW) / 2, (H - newH) / 2);
  }
  Invalidate();
  UpdateNow();
}

void SImageEditor::SetZoom(float zoom) {
  m_canZoomIn = m_canZoomOut = true;
  if (zoom < 1.0f) {
    m_canZoomOut = false;
    zoom = 1.0f;
  }
  if (zoom > 3.0f) {
    m_canZoomIn = false;
    zoom = 3.0f;
  }
  // The limit flags are already updated here, so a step clamped at a limit still changes them
  // without rescaling.
  if (std::fabs(zoom - m_zoom) < 0.000001f) return;
  m_zoom = zoom;
  m_shown.reset();
  // Scaling starts from m_base, not from the last m_shown, so repeated zooming does not add up
  // resampling losses.
  if (m_base) {
    const int percent = static_cast<int>(m_zoom * 100);
    const CSize base = m_base->Size();
    const int w = base.cx * percent / 100, h = base.cy * percent / 100;
    if (w > 0 && h > 0) m_shown = std::make_shared<GfxBitmap>(gfx::ScaleSurface(m_base->Surface(), w, h, false));
  }
  Invalidate();
  UpdateNow();
}

CSize SImageEditor::GetShownSize() const { return m_shown ? m_shown->Size() : CSize(); }

void SImageEditor::OnPaint(IRenderTarget* rt) {
  if (!m_shown) return;
  const CRect client = GetClientRect();
  const CSize size = m_shown->Size();
  rt->DrawBitmap(CRect(client.left + m_offset.x, client.top + m_offset.y, client.left + m_offset.x + size.cx,
                       client.top + m_offset.y + size.cy),
                 *m_shown, CRect(0, 0, size.cx, size.cy), 255);
}

bool SImageEditor::OnMouseWheel(int delta, CPoint) {
  if (delta > 0) ZoomIn();
  else ZoomOut();
  return true;
}

void SImageEditor::OnLButtonDown(CPoint pt, unsigned) {
  m_last = pt;
  m_dragging = true;
  SetCapture();
}

void SImageEditor::OnLButtonUp(CPoint, unsigned) {
  m_dragging = false;
  ReleaseCapture();
  Invalidate();
  UpdateNow();
}

void SImageEditor::OnMouseMove(CPoint pt, unsigned flags) {
  SWindow::OnMouseMove(pt, flags);
  if (!m_dragging) return;
  m_offset = CPoint(m_offset.x + pt.x - m_last.x, m_offset.y + pt.y - m_last.y);
  m_last = pt;
  Invalidate();
  UpdateNow();
}

std::string SImageEditor::ExportPngBase64() const {
  if (!m_shown) return {};
  const CRect client = GetClientRect();
  gfx::Surface canvas(client.Width(), client.Height(), gfx::PixelFormat::Argb32);
  if (canvas.IsNull()) return {};
  canvas.Clear();
  {
    gfx::CDC dc(&canvas);
    const CSize size = m_shown->Size();
    // The canvas starts at (0, 0), so client.left and client.top, which OnPaint adds, are left
    // out.
    const gfx::CRect dst(m_offset.x, m_offset.y, m_offset.x + size.cx, m_offset.y + size.cy);
    dc.DrawImage(m_shown->Surface(), dst, nullptr, 255, gfx::Filter::Nearest);
  }
  std::vector<uint8_t> png;
  if (!gfx::EncodePng(canvas, &png)) return {};
  return Base64Encode(std::string(png.begin(), png.end()));
}
