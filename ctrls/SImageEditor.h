#pragma once
// "imgedit": the crop view of the avatar dialog. SetImage fits a picture so its shorter side fills
// the view and centres it; the wheel or ZoomIn/ZoomOut zoom it between 1x and 3x in 0.1 steps
// from its top-left corner; dragging moves it without limits. ExportPngBase64 gives the part of
// the picture inside the view as a PNG of the view's size (transparent where the picture does not
// cover it), in Base64. CanZoomIn/CanZoomOut turn false when a step was clamped at a limit.
// UI thread only.

#include <memory>
#include <string>

#include "platform/gfx/Surface.h"
#include "platform/kit/SWindow.h"

namespace kit { class GfxBitmap; }

class SImageEditor : public kit::SWindow {
 public:
  static constexpr const char* kClassName = "imgedit";
  const char* GetObjectClass() const override { return kClassName; }

  // Null clears the view.
  void SetImage(const gfx::Surface* source);
  void ZoomIn() { SetZoom(m_zoom + 0.1f); }
  void ZoomOut() { SetZoom(m_zoom - 0.1f); }
  void SetZoom(float zoom);
  bool CanZoomIn() const { return m_canZoomIn; }
  bool CanZoomOut() const { return m_canZoomOut; }
  float GetZoom() const { return m_zoom; }
  kit::CPoint GetOffset() const { return m_offset; }
  // Size of the picture as shown (0, 0 without one).
  kit::CSize GetShownSize() const;
  std::string ExportPngBase64() const;

  void OnPaint(kit::IRenderTarget* rt) override;
  bool OnMouseWheel(int delta, kit::CPoint pt) override;
  void OnLButtonDown(kit::CPoint pt, unsigned flags) override;
  void OnLButtonUp(kit::CPoint pt, unsigned flags) override;
  void OnMouseMove(kit::CPoint pt, unsigned flags) override;

 private:
  std::shared_ptr<const kit::GfxBitmap> m_base, m_shown;
  float m_zoom = 1.0f;
  kit::CPoint m_offset, m_last;
  bool m_dragging = false;
  bool m_canZoomIn = true, m_canZoomOut = true;
};
