// "imgedit": the avatar editor. Shows a picture that fills the view (its shorter side fits), lets
// the user drag it and zoom it (1.0 to 3.0 in steps of 0.1, about the view's centre), and gives
// what the view shows as a PNG in Base64: 32-bit with alpha, the view's size, transparent where
// the picture does not reach.
//
// User-interface thread only.
#pragma once

#include <string>

#include "platform/kit/IRenderTarget.h"
#include "platform/kit/SWindow.h"

class SImageEditor : public kit::SWindow {
 public:
  static constexpr const char* kClassName = "imgedit";
  const char* GetObjectClass() const override { return kClassName; }

  // Fits the picture to the view, centres it and resets the zoom; null clears it.
  void SetImage(kit::BitmapPtr image);
  bool HasImage() const { return image_ != nullptr; }
  void ZoomIn();
  void ZoomOut();
  bool CanZoomIn() const;
  bool CanZoomOut() const;
  double GetZoom() const { return zoom_; }
  // The picture's top-left corner in view coordinates and its shown size.
  kit::CRect PictureRect() const;
  // Empty without a picture.
  std::string GetImageBase64() const;

  void OnPaint(kit::IRenderTarget* rt) override;
  void OnLButtonDown(kit::CPoint pt, unsigned flags) override;
  void OnLButtonUp(kit::CPoint pt, unsigned flags) override;
  void OnMouseMove(kit::CPoint pt, unsigned flags) override;
  std::string GetCursorName(kit::CPoint) const override { return "sizeall"; }

 protected:
  void OnSize() override;

 private:
  double Scale() const;
  void SetZoom(double zoom);

  kit::BitmapPtr image_;
  double zoom_ = 1.0;
  double offsetX_ = 0, offsetY_ = 0;  // picture's top-left relative to the view
  bool dragging_ = false;
  kit::CPoint dragFrom_;
  bool fitPending_ = false;
};
