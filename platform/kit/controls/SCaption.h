#pragma once
// "caption": dragging it moves the host window.

#include "platform/kit/SWindow.h"

namespace kit {

class SCaption : public SWindow {
 public:
  static constexpr const char* kClassName = "caption";
  const char* GetObjectClass() const override { return kClassName; }
  void OnLButtonDown(CPoint pt, unsigned flags) override;
  void OnMouseMove(CPoint pt, unsigned flags) override;
  void OnLButtonUp(CPoint pt, unsigned flags) override;

 private:
  bool m_drag = false;
  CPoint m_grab;  // screen point of the press
  CPoint m_origin;  // window position at the press
};

}  // namespace kit
